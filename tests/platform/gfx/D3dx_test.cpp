/*
 * Drives the sprite, line, render-to-surface and effect helpers on a null Direct3D device and
 * checks what they do to it. The evidence comes from two places: the device's text log of calls,
 * and device state read back through its Get methods. The log keeps growing, so a test clears it
 * after its own setup and then compares exact entries. Reference counts are checked too, because a
 * helper that keeps a texture or surface too long shows up as a Release result above the expected
 * one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "platform/gfx/d3dx/Effect.h"
#include "platform/gfx/d3dx/Line.h"
#include "platform/gfx/d3dx/RenderToSurface.h"
#include "platform/gfx/d3dx/Sprite.h"

namespace platform::gfx {
namespace {

// Gives each test its own null device with a 320x240 back buffer and an automatic depth buffer.
// The size matters to the render-to-surface test, which expects the viewport to return to 320x240.
struct Helpers : ::testing::Test {
    void SetUp() override {
        d3d = CreateNullDirect3D(DefaultNullConfig());
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 320;
        pp.BackBufferHeight = 240;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.Windowed = 1;
        pp.EnableAutoDepthStencil = 1;
        pp.AutoDepthStencilFormat = D3DFMT_D16;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &pp, &dev), D3D_OK);
    }
    // The device is released before the object that created it. Both counts must come out as zero,
    // so a reference to either that a test leaves behind fails here, after the test body.
    void TearDown() override {
        EXPECT_EQ(dev->Release(), 0u);
        EXPECT_EQ(d3d->Release(), 0u);
    }
    // The caller owns the one reference returned. The log identifies a texture by size and format,
    // so tests that check draw order must give their textures different sizes.
    IDirect3DTexture9* Tex(UINT w, UINT h) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(dev->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
                  D3D_OK);
        return t;
    }
    // The textures the log shows being set, in order.
    std::vector<std::string> TexturesSet() {
        std::vector<std::string> out;
        for (const auto& l : DeviceLog(dev)) {
            // Binding null is skipped, as it marks cleanup and not a draw. The prefix is 13
            // characters long, so "SetTexture 0 8x8 A8R8G8B8" is kept as "8x8 A8R8G8B8".
            if (l.rfind("SetTexture 0 ", 0) == 0 && l != "SetTexture 0 null")
                out.push_back(l.substr(13));
        }
        return out;
    }
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
};

TEST_F(Helpers, SpriteSortsBackToFrontAndRestoresStates) {
    IDirect3DTexture9* a = Tex(8, 8);
    IDirect3DTexture9* b = Tex(16, 16);
    IDirect3DTexture9* c = Tex(32, 32);
    ID3DXSprite* sprite = nullptr;
    ASSERT_EQ(D3DXCreateSprite(dev, &sprite), D3D_OK);
    // A caller's value that differs from the cull mode the sprite sets (none), so that the check
    // after End can tell a restored state from a leftover one.
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    dev->BeginScene();
    ClearDeviceLog(dev);
    ASSERT_EQ(sprite->Begin(D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_DEPTH_BACKTOFRONT), D3D_OK);
    // The draws are made in the order 0.1, 0.9, 0.5. Back to front means falling z, so b (16x16),
    // c (32x32) and a (8x8) must come out in that order.
    const D3DVECTOR near{10, 10, 0.1f}, mid{20, 20, 0.5f}, far{30, 30, 0.9f};
    sprite->Draw(a, nullptr, nullptr, &near, 0xFFFFFFFF);
    sprite->Draw(b, nullptr, nullptr, &far, 0xFFFFFFFF);
    sprite->Draw(c, nullptr, nullptr, &mid, 0xFFFFFFFF);
    // Sorting needs the whole batch, so Begin and Draw may not touch the device; the log was
    // cleared before Begin and must still be empty here.
    EXPECT_TRUE(DeviceLog(dev).empty()) << "nothing is drawn before End";
    ASSERT_EQ(sprite->End(), D3D_OK);
    const std::vector<std::string> order = {"16x16 A8R8G8B8", "32x32 A8R8G8B8", "8x8 A8R8G8B8"};
    EXPECT_EQ(TexturesSet(), order);
    auto log = DeviceLog(dev);
    // One sprite is a quad of two triangles. The three sprites use three textures, so none can
    // share a call: three calls of count=2.
    EXPECT_EQ(std::count(log.begin(), log.end(), "DrawPrimitiveUP TRIANGLELIST count=2 fvf=0x144"),
              3);
    DWORD cull = 0;
    dev->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, DWORD(D3DCULL_CW)) << "the sprite puts the caller's states back";
    // The first End closed the batch, so a second one without a new Begin is refused.
    EXPECT_EQ(sprite->End(), D3DERR_INVALIDCALL);
    dev->EndScene();
    sprite->Release();
    // The sprite held no texture after End.
    EXPECT_EQ(a->Release(), 0u);
    EXPECT_EQ(b->Release(), 0u);
    EXPECT_EQ(c->Release(), 0u);
}

// After End the device holds the caller's values of every state the sprite sets, its texture
// and its vertex input (a declaration and program included) again, and a flush formats no log
// text while the log is off; with DONOTSAVESTATE the sprite's own states stay.
TEST_F(Helpers, SpriteRestoresEveryStateItSets) {
    IDirect3DTexture9* mine = Tex(8, 8);
    IDirect3DTexture9* callers = Tex(4, 4);
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        D3DDECL_END(),
    };
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(dev->CreateVertexDeclaration(elements, &decl), D3D_OK);
    // The program is only set and read back by pointer; no draw in this test is made to check what
    // it computes.
    const DWORD tokens[] = {D3DVS_VERSION(1, 1), 0x0000001F, 0x80000000, 0x900F0000, 0x0000FFFF};
    IDirect3DVertexShader9* vs = nullptr;
    ASSERT_EQ(dev->CreateVertexShader(tokens, &vs), D3D_OK);
    // The order of these three lists matters: the values are handed out by walking them, and
    // expectCallers walks them again in the same order to know what to expect.
    const D3DRENDERSTATETYPE render[] = {
        D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,  D3DRS_DESTBLEND,        D3DRS_BLENDOP,
        D3DRS_ALPHATESTENABLE,  D3DRS_ALPHAREF,  D3DRS_ALPHAFUNC,        D3DRS_CULLMODE,
        D3DRS_LIGHTING,         D3DRS_ZENABLE,   D3DRS_ZWRITEENABLE,     D3DRS_FOGENABLE,
        D3DRS_FILLMODE,         D3DRS_CLIPPING,  D3DRS_COLORWRITEENABLE, D3DRS_SEPARATEALPHABLENDENABLE,
    };
    const D3DTEXTURESTAGESTATETYPE stage[] = {
        D3DTSS_COLOROP,   D3DTSS_COLORARG1, D3DTSS_COLORARG2,     D3DTSS_ALPHAOP,
        D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2, D3DTSS_TEXCOORDINDEX, D3DTSS_TEXTURETRANSFORMFLAGS,
    };
    const D3DSAMPLERSTATETYPE sampler[] = {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_MAGFILTER,
                                           D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER};
    // Values no sprite uses, a different one for every state.
    DWORD next = 7;
    // Counting up from 7, the 16 render states get 7 to 22, the 8 stage states get 23 to 30 on
    // stage 0 and 31 to 38 on stage 1, and the 5 sampler states get 39 to 43. A value restored to
    // the wrong state is therefore noticed.
    for (auto s : render)
        dev->SetRenderState(s, next++);
    for (DWORD st = 0; st < 2; ++st)
        for (auto s : stage)
            dev->SetTextureStageState(st, s, next++);
    for (auto s : sampler)
        dev->SetSamplerState(0, s, next++);
    dev->SetTexture(0, callers);
    dev->SetVertexDeclaration(decl);
    dev->SetVertexShader(vs);
    // Repeats the count from 7 over the same lists. A state added to a list is covered by both
    // walks without further change.
    const auto expectCallers = [&](const char* when) {
        DWORD want = 7, v = 0;
        for (auto s : render) {
            dev->GetRenderState(s, &v);
            EXPECT_EQ(v, want++) << when << ": render state " << RenderStateName(s);
        }
        for (DWORD st = 0; st < 2; ++st)
            for (auto s : stage) {
                dev->GetTextureStageState(st, s, &v);
                EXPECT_EQ(v, want++) << when << ": stage " << st << " " << TextureStageStateName(s);
            }
        for (auto s : sampler) {
            dev->GetSamplerState(0, s, &v);
            EXPECT_EQ(v, want++) << when << ": sampler " << SamplerStateName(s);
        }
        // The Get calls for objects add a reference. It is given back at once, or the zero counts
        // expected at the end of the test would not be reached.
        IDirect3DBaseTexture9* t = nullptr;
        dev->GetTexture(0, &t);
        EXPECT_EQ(t, static_cast<IDirect3DBaseTexture9*>(callers)) << when;
        if (t)
            t->Release();
        IDirect3DVertexDeclaration9* d = nullptr;
        dev->GetVertexDeclaration(&d);
        EXPECT_EQ(d, decl) << when;
        if (d)
            d->Release();
        IDirect3DVertexShader9* s = nullptr;
        dev->GetVertexShader(&s);
        EXPECT_EQ(s, vs) << when;
        if (s)
            s->Release();
    };
    ID3DXSprite* sprite = nullptr;
    ASSERT_EQ(D3DXCreateSprite(dev, &sprite), D3D_OK);
    dev->BeginScene();
    SetDeviceLogging(dev, false);
    // Taken after logging is switched off, so the later comparison covers the two sprite batches
    // and the read-backs between them.
    const size_t formatted = DeviceLogTextsFormatted();
    // Both the blended and the opaque setup must restore. The second round starts from what the
    // first one left, which expectCallers has just confirmed to be the caller's values.
    for (DWORD flags : {DWORD(D3DXSPRITE_ALPHABLEND), DWORD(0)}) {
        ASSERT_EQ(sprite->Begin(flags), D3D_OK);
        sprite->Draw(mine, nullptr, nullptr, nullptr, 0xFFFFFFFF);
        ASSERT_EQ(sprite->End(), D3D_OK);
        expectCallers(flags ? "blended" : "opaque");
    }
    EXPECT_EQ(DeviceLogTextsFormatted(), formatted);
    SetDeviceLogging(dev, true);

    // Without the save there is nothing to restore from, so the cull mode and vertex format read
    // below are the sprite's own.
    ASSERT_EQ(sprite->Begin(D3DXSPRITE_ALPHABLEND | D3DXSPRITE_DONOTSAVESTATE), D3D_OK);
    sprite->Draw(mine, nullptr, nullptr, nullptr, 0xFFFFFFFF);
    sprite->End();
    DWORD cull = 0, fvf = 0;
    dev->GetRenderState(D3DRS_CULLMODE, &cull);
    dev->GetFVF(&fvf);
    EXPECT_EQ(cull, DWORD(D3DCULL_NONE));
    EXPECT_EQ(fvf, DWORD(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1));
    dev->EndScene();
    sprite->Release();
    // The last batch restored nothing, so its texture may still be bound. Texture and program are
    // unbound first, since a reference held by the device would keep the counts below above zero.
    // The declaration needs no such step: setting a vertex format replaces it.
    dev->SetTexture(0, nullptr);
    dev->SetVertexShader(nullptr);
    EXPECT_EQ(vs->Release(), 0u);
    EXPECT_EQ(decl->Release(), 0u);
    EXPECT_EQ(mine->Release(), 0u);
    EXPECT_EQ(callers->Release(), 0u);
}

TEST_F(Helpers, SpriteSortedByTextureDrawsOneRunPerTexture) {
    IDirect3DTexture9* a = Tex(8, 8);
    IDirect3DTexture9* b = Tex(16, 16);
    ID3DXSprite* sprite = nullptr;
    D3DXCreateSprite(dev, &sprite);
    dev->BeginScene();
    ClearDeviceLog(dev);
    sprite->Begin(D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_TEXTURE);
    // Neither the partial source rectangle used for a nor the half-transparent colour used for b
    // may split a run; both travel in the vertices.
    RECT part{0, 0, 4, 4};
    for (int i = 0; i < 3; ++i) {
        sprite->Draw(a, &part, nullptr, nullptr, 0xFFFFFFFF);
        sprite->Draw(b, nullptr, nullptr, nullptr, 0x80FFFFFF);
    }
    sprite->End();
    const std::vector<std::string> order = {"8x8 A8R8G8B8", "16x16 A8R8G8B8"};
    EXPECT_EQ(TexturesSet(), order);
    auto log = DeviceLog(dev);
    // The draws alternate a, b, a, b, a, b. Grouped by texture they become two runs of three
    // sprites, and three quads make six triangles per call.
    EXPECT_EQ(std::count(log.begin(), log.end(), "DrawPrimitiveUP TRIANGLELIST count=6 fvf=0x144"),
              2);
    dev->EndScene();
    sprite->Release();
    a->Release();
    b->Release();
}

TEST_F(Helpers, RenderToSurfaceSwapsTargetsAndSurvivesReset) {
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(dev->CreateTexture(256, 256, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R5G6B5, D3DPOOL_DEFAULT,
                                 &target, nullptr),
              D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    // This takes a reference of its own, so surface and target both have to be released before the
    // reset below.
    target->GetSurfaceLevel(0, &surface);
    ID3DXRenderToSurface* rts = nullptr;
    ASSERT_EQ(D3DXCreateRenderToSurface(dev, 256, 256, D3DFMT_R5G6B5, 1, D3DFMT_D16, &rts), D3D_OK);
    ClearDeviceLog(dev);
    // A null viewport means the whole surface, hence the width of 256 read back next.
    ASSERT_EQ(rts->BeginScene(surface, nullptr), D3D_OK);
    D3DVIEWPORT9 vp{};
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 256u);
    EXPECT_EQ(dev->BeginScene(), D3DERR_INVALIDCALL) << "the scene is already open";
    ASSERT_EQ(rts->EndScene(0), D3D_OK);
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 320u);
    // The order is part of the check: targets are swapped outside the scene, and the viewport is
    // put back last because SetRenderTarget resets it to the full size of the new target. That
    // reset is also why no SetViewport appears on the way in. The refused BeginScene leaves no
    // entry.
    const std::vector<std::string> expected = {"SetRenderTarget 0 surface",
                                               "SetDepthStencilSurface surface",
                                               "BeginScene",
                                               "EndScene",
                                               "SetRenderTarget 0 backbuffer",
                                               "SetDepthStencilSurface auto",
                                               "SetViewport 0,0 320x240 z=0..1"};
    EXPECT_EQ(DeviceLog(dev), expected);
    // A wrongly sized surface is refused.
    IDirect3DSurface9* small = nullptr;
    // The format matches the helper's, so the size, 64x64 against 256x256, is what gets it
    // refused.
    dev->CreateRenderTarget(64, 64, D3DFMT_R5G6B5, D3DMULTISAMPLE_NONE, 0, 0, &small, nullptr);
    EXPECT_EQ(rts->BeginScene(small, nullptr), D3DERR_INVALIDCALL);
    small->Release();

    // On loss the object drops its default-pool depth buffer so that the reset can go ahead.
    LoseDevice(dev);
    AllowDeviceReset(dev);
    // Default-pool resources block a reset. With the test's own ones gone, the helper's depth
    // buffer is the remaining obstacle, so the first Reset fails and the one after OnLostDevice
    // succeeds.
    surface->Release();
    target->Release();
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 320;
    pp.BackBufferHeight = 240;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.Windowed = 1;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    EXPECT_EQ(dev->Reset(&pp), D3DERR_INVALIDCALL);
    rts->OnLostDevice();
    EXPECT_EQ(dev->Reset(&pp), D3D_OK);
    EXPECT_EQ(rts->OnResetDevice(), D3D_OK);
    rts->Release();
}

TEST_F(Helpers, LineDrawsStripsOrQuads) {
    ID3DXLine* line = nullptr;
    ASSERT_EQ(D3DXCreateLine(dev, &line), D3D_OK);
    // Three points make two segments. At the default width that is one line strip of count=2; at
    // width 3 each segment becomes a quad of two triangles, so count=4.
    const LinePoint pts[3] = {{0, 0}, {10, 0}, {10, 10}};
    dev->BeginScene();
    ClearDeviceLog(dev);
    line->Begin();
    EXPECT_EQ(line->Draw(pts, 3, 0xFFFFFFFF), D3D_OK);
    line->SetWidth(3);
    EXPECT_EQ(line->Draw(pts, 3, 0xFFFFFFFF), D3D_OK);
    // A single point has no segment to draw.
    EXPECT_EQ(line->Draw(pts, 1, 0xFFFFFFFF), D3DERR_INVALIDCALL);
    line->End();
    dev->EndScene();
    auto log = DeviceLog(dev);
    EXPECT_EQ(std::count(log.begin(), log.end(), "DrawPrimitiveUP LINESTRIP count=2 fvf=0x44"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "DrawPrimitiveUP TRIANGLELIST count=4 fvf=0x44"),
              1);
    line->Release();
}

TEST_F(Helpers, EffectTechniquesPassesAndParameters) {
    // The technique inside the comment must not be found. The texture names share a beginning, so
    // look-ups have to match whole names. VS is defined nowhere in this text, and creation is
    // still expected to succeed.
    const std::string source = R"(
        texture SrcMap;  texture Src;  texture Src1;
        float fBright = 0.5;
        sampler SrcSampler = sampler_state { Texture = <Src>; MinFilter = Linear; };
        /* technique Hidden { pass X {} } */
        technique TShader {
            pass P0 { VertexShader = compile vs_1_1 VS(); }
            pass P1 { }
            pass P2 { }  pass P3 { }  pass P4 { }  pass P5 { }
        }
    )";
    ID3DXEffect* fx = nullptr;
    ASSERT_EQ(D3DXCreateEffect(dev, source.data(), UINT(source.size()), nullptr, nullptr, 0,
                               nullptr, &fx, nullptr),
              D3D_OK);
    EXPECT_EQ(fx->GetTechniqueByName("Hidden"), nullptr);
    ASSERT_EQ(fx->SetTechnique("TShader"), D3D_OK);
    UINT passes = 0;
    ASSERT_EQ(fx->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(passes, 6u);
    // Passes are numbered from 0, so with six of them 6 is the first number out of range. The
    // refusal must leave the effect able to open pass 2.
    EXPECT_EQ(fx->BeginPass(6), D3DERR_INVALIDCALL);
    ASSERT_EQ(fx->BeginPass(2), D3D_OK);
    EXPECT_EQ(fx->CurrentPass(), 2);
    IDirect3DTexture9* t = Tex(4, 4);
    EXPECT_EQ(fx->SetTexture("Src", t), D3D_OK);
    EXPECT_EQ(fx->SetFloat("fBright", 0.3f), D3D_OK);
    // The name exists but belongs to a texture, so the type is checked as well as the name.
    EXPECT_EQ(fx->SetFloat("Src", 0.3f), D3DERR_INVALIDCALL);
    EXPECT_EQ(fx->SetFloat("Missing", 1.0f), D3DERR_INVALIDCALL);
    EXPECT_EQ(fx->CommitChanges(), D3D_OK);
    float bright = 0;
    fx->GetFloat("fBright", &bright);
    // An exact comparison is fine because the value is stored and read back without arithmetic. It
    // also shows that the two refused calls left fBright alone.
    EXPECT_EQ(bright, 0.3f);
    fx->EndPass();
    fx->End();
    // Pass P2 is empty and binds nothing to the device, so the one reference left is the effect's;
    // releasing the effect drops it.
    EXPECT_EQ(t->Release(), 1u) << "the effect holds the texture";
    fx->Release();

    const std::string broken = "float x; // no technique";
    EXPECT_EQ(D3DXCreateEffect(dev, broken.data(), UINT(broken.size()), nullptr, nullptr, 0,
                               nullptr, &fx, nullptr),
              D3DERR_INVALIDCALL);
}

// What a pass puts on the device: sampler states and textures on the units its samplers take
// (as assigned, else in the order the pixel function reads them), its stage states, and the
// effect's later texture changes while the pass lasts.
TEST_F(Helpers, EffectPassBindsSamplersTexturesAndStages) {
    // P0 assigns its samplers to units and P1 leaves them to the pixel function, which reads
    // SamplerSrc1 before SamplerSrc. The same two textures therefore land on swapped units. P2 has
    // no pixel program and uses a stage state instead.
    const std::string source = R"(
        texture SrcMap; texture Src; texture Src1; float fBright;
        sampler SamplerSrcMap = sampler_state { Texture = <SrcMap>; MinFilter = Linear; AddressU = Clamp; };
        sampler SamplerSrc = sampler_state { Texture = <Src>; AddressV = Clamp; };
        sampler SamplerSrc1 = sampler_state { Texture = <Src1>; MagFilter = Point; };
        float4 PS_Lerp(float2 T0 : TEXCOORD0) : COLOR {
            return lerp(tex2D(SamplerSrc1, T0), tex2D(SamplerSrc, T0), 0.3);
        }
        technique TShader {
            pass P0 { Sampler[0] = (SamplerSrc); Sampler[1] = (SamplerSrc1);
                      VertexShader = compile vs_1_1 VS_Copy1(); PixelShader = compile ps_1_1 PS_Lerp(); }
            pass P1 { VertexShader = compile vs_1_1 VS_Copy1(); PixelShader = compile ps_1_1 PS_Lerp(); }
            pass P2 { Sampler[0] = (SamplerSrcMap); ColorOp[0] = SelectArg1; ColorArg1[0] = Texture;
                      VertexShader = compile vs_1_1 VS_Copy1(); PixelShader = NULL; }
        }
    )";
    ID3DXEffect* fx = nullptr;
    ASSERT_EQ(D3DXCreateEffect(dev, source.data(), UINT(source.size()), nullptr, nullptr, 0,
                               nullptr, &fx, nullptr),
              D3D_OK);
    IDirect3DTexture9* map = Tex(4, 4);
    IDirect3DTexture9* src = Tex(4, 4);
    IDirect3DTexture9* src1 = Tex(4, 4);
    fx->SetTexture("SrcMap", map);
    fx->SetTexture("Src", src);
    fx->SetTexture("Src1", src1);
    // Returns the pointer for comparison only. The reference is given back at once; the test's own
    // references keep the texture alive.
    auto bound = [&](DWORD unit) {
        IDirect3DBaseTexture9* t = nullptr;
        dev->GetTexture(unit, &t);
        if (t)
            t->Release();
        return t;
    };
    auto sampler = [&](DWORD unit, D3DSAMPLERSTATETYPE type) {
        DWORD v = 0;
        dev->GetSamplerState(unit, type, &v);
        return v;
    };
    struct Case {
        UINT pass;
        IDirect3DBaseTexture9* unit0;
        IDirect3DBaseTexture9* unit1;
    };
    // Pass 0 follows its assignments, pass 1 the reading order of PS_Lerp, and pass 2 fills unit 0
    // alone.
    const Case cases[] = {{0, src, src1}, {1, src1, src}, {2, map, nullptr}};
    fx->SetTechnique("TShader");
    for (const Case& c : cases) {
        // Clears what the previous pass left bound, so a stale texture cannot satisfy a check. The
        // null expected on unit 1 in pass 2 depends on it.
        dev->SetTexture(0, nullptr);
        dev->SetTexture(1, nullptr);
        UINT passes = 0;
        fx->Begin(&passes, 0);
        ASSERT_EQ(fx->BeginPass(c.pass), D3D_OK);
        EXPECT_EQ(bound(0), c.unit0) << c.pass;
        EXPECT_EQ(bound(1), c.unit1) << c.pass;
        fx->EndPass();
        fx->End();
    }
    // These values date from pass 0 and are still there after End. Later passes put other samplers
    // on the same units, but those do not name these states, so they are left as they were.
    EXPECT_EQ(sampler(0, D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_CLAMP)) << "SamplerSrc on unit 0";
    EXPECT_EQ(sampler(1, D3DSAMP_MAGFILTER), DWORD(D3DTEXF_POINT)) << "SamplerSrc1 on unit 1";

    // Pass 2: its stage state, and a texture replaced inside the pass reaches the device.
    fx->Begin(nullptr, 0);
    fx->BeginPass(2);
    DWORD op = 0;
    dev->GetTextureStageState(0, D3DTSS_COLOROP, &op);
    EXPECT_EQ(op, DWORD(D3DTOP_SELECTARG1));
    EXPECT_EQ(sampler(0, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_CLAMP));
    // No CommitChanges is called here: while a pass is open, SetTexture itself has to pass the new
    // texture on to the device.
    fx->SetTexture("SrcMap", src1);
    EXPECT_EQ(bound(0), src1);
    fx->EndPass();
    fx->SetTexture("SrcMap", map);
    EXPECT_EQ(bound(0), src1) << "outside a pass the device keeps what it has";
    fx->End();
    fx->Release();
    // After the effect has gone, the device still holds src1 on unit 0. Both units are emptied so
    // that the test's reference is the last one for each texture.
    dev->SetTexture(0, nullptr);
    dev->SetTexture(1, nullptr);
    for (auto* t : {map, src, src1})
        EXPECT_EQ(t->Release(), 0u);
}

}  // namespace
}  // namespace platform::gfx
