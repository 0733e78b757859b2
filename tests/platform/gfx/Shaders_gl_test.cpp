// The GL backend's stand-in programs: game shader files chosen by name, and the glow effect's
// passes, drawn and read back from the back buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "platform/gfx/d3dx/Effect.h"
#include "GlTestDevice.h"

namespace platform::gfx {
namespace {

// Side of the square back buffer. With it, clip x from -1 to 0 covers pixels 0 to 31, so the tests
// read x = 16 for the left half, 48 for the right and 32 for the middle.
constexpr UINT kSize = 64;

// A vertex of the morph programs: four frames' positions, the colours and one coordinate set.
struct MorphVertex {
    // One position for each frame, at byte offsets 0, 12, 24 and 36; the colours follow at 48 and
    // 52, the coordinates at 56. The vertex declarations below repeat these offsets and have to
    // change with them.
    float p[4][3];
    D3DCOLOR diffuse, specular;
    float u, v;
};
// A token stream as the game's compiled files hold it; its content does not matter here.
const DWORD kVsTokens[] = {D3DVS_VERSION(1, 1), 0x0000FFFF};

// Gives each test a GL device whose lighting, culling and depth test are off, so that a pixel read
// back shows what the vertex program and the texture stages made of it. Shader makes a program by
// name, Identity fills a matrix in its constants, Split supplies two-coloured textures and Pixel
// reads the result.
struct GlShaders : ::testing::Test {
    void SetUp() override {
        d3d = CreateGlDirect3D();
        // A skip leaves both d3d and dev null, and TearDown still runs, which is why it tests each
        // before releasing.
        if (!d3d)
            GTEST_SKIP() << "no display with OpenGL 2.1";
        D3DPRESENT_PARAMETERS pp = SmallBackBuffer(kSize, false);
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
                                    &pp, &dev),
                  D3D_OK);
        dev->SetRenderState(D3DRS_LIGHTING, 0);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetRenderState(D3DRS_ZENABLE, 0);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    }
    void TearDown() override {
        // The textures go first: the device's own count is expected to reach zero just after.
        for (auto* t : textures)
            t->Release();
        if (dev) {
            EXPECT_EQ(dev->Release(), 0u);
        }
        if (d3d) {
            EXPECT_EQ(d3d->Release(), 0u);
        }
    }

    uint32_t Pixel(UINT x, UINT y) {
        IDirect3DSurface9* bb = nullptr;
        EXPECT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        uint32_t p = 0;
        std::memcpy(&p, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
        bb->UnlockRect();
        bb->Release();
        // The top byte is dropped, so expected values are written as plain 0xRRGGBB.
        return p & 0x00FFFFFF;
    }

    // A texture whose left half is one colour and right half (or bottom half) another.
    IDirect3DTexture9* Split(D3DCOLOR first, D3DCOLOR second, bool vertical = false) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(dev->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
                  D3D_OK);
        D3DLOCKED_RECT lr{};
        t->LockRect(0, &lr, nullptr, 0);
        // Of the 8 texels in a row or column, 0 to 3 get the first colour and 4 to 7 the second.
        // Coordinates of 0.25 and 0.75 fall in the middle of the two halves, so linear filtering
        // there does not mix the colours.
        for (int y = 0; y < 8; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch);
            for (int x = 0; x < 8; ++x)
                row[x] = ((vertical ? y : x) < 4) ? first : second;
        }
        t->UnlockRect(0);
        // The fixture owns this reference and TearDown releases it, so callers must not.
        textures.push_back(t);
        return t;
    }

    // The token stream is the same for every program, so the name set just before creation is what
    // selects it. The caller owns the returned program and has to release it before the device
    // goes.
    IDirect3DVertexShader9* Shader(const char* name) {
        SetShaderName(name);
        IDirect3DVertexShader9* vs = nullptr;
        EXPECT_EQ(dev->CreateVertexShader(kVsTokens, &vs), D3D_OK) << name;
        return vs;
    }

    // Writes the four registers reg to reg + 3, so Identity(2) fills c2 to c5. Positions then pass
    // through as clip coordinates, which makes the pixel a vertex lands on easy to work out.
    void Identity(UINT reg) {
        const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        dev->SetVertexShaderConstantF(reg, m, 4);
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    std::vector<IDirect3DTexture9*> textures;
};

// Compares red, green and blue one by one and ignores the top byte. With the default tolerance
// 0x80 matches 0x82, while 0x86 does not, being 4 away.
static bool Near(uint32_t got, uint32_t want, int tolerance = 3) {
    for (int shift = 0; shift < 24; shift += 8) {
        int a = int((got >> shift) & 0xFF), b = int((want >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance)
            return false;
    }
    return true;
}

// The name alone decides whether creation succeeds, as the tokens never change. Directories before
// the file name do not matter, some prefixes are accepted, as in WDLskinmesh4.vso, and
// skinmesh5.vso is refused just like an unknown or empty name.
TEST_F(GlShaders, ShaderFilesWithoutAStandInFailCreation) {
    struct Case {
        const char* name;
        bool known;
    };
    const Case cases[] = {
        {"skinmesh1.vso", true},
        {"WDLskinmesh4.vso", true},
        {"Sskinmesh3.vso", true},
        {"skinmesh5.vso", false},
        {"binmesh.vso", true},
        {"D:\\game\\TWEEN_VS.vsh", true},
        {"datas\\ZURData\\sky\\SKY_VS.txt", true},
        {"Water_VS.txt", true},
        {"groundVS.vsh", true},
        {"OBJ_VS.txt", true},
        {"unknown.vso", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SetShaderName(c.name);
        IDirect3DVertexShader9* vs = nullptr;
        EXPECT_EQ(dev->CreateVertexShader(kVsTokens, &vs), c.known ? D3D_OK : D3DERR_INVALIDCALL)
            << c.name;
        if (vs)
            vs->Release();
    }
    D3DCAPS9 caps{};
    ASSERT_EQ(dev->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(1, 1));
    EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(1, 1));
}

// The sky program transforms by c0-c3 and scrolls the texture by c4.
TEST_F(GlShaders, SkyProgramScrollsTextureCoordinatesByC4) {
    struct SkyVertex {
        float x, y, z, nx, ny, nz;
        D3DCOLOR diffuse;
        float u, v;
    };
    // All four corners share the coordinate (0.5, 0.25), so the whole quad shows one spot of the
    // texture. Scroll 0 samples v = 0.25, in the red upper half; scroll 0.5 gives 0.25 + 0.5 =
    // 0.75, in the green lower half.
    const SkyVertex quad[4] = {{-1, 1, 0.5f, 0, 1, 0, 0xFFFFFFFF, 0.5f, 0.25f},
                               {1, 1, 0.5f, 0, 1, 0, 0xFFFFFFFF, 0.5f, 0.25f},
                               {1, -1, 0.5f, 0, 1, 0, 0xFFFFFFFF, 0.5f, 0.25f},
                               {-1, -1, 0.5f, 0, 1, 0, 0xFFFFFFFF, 0.5f, 0.25f}};
    dev->SetTexture(0, Split(0xFFFF0000, 0xFF00FF00, true));
    IDirect3DVertexShader9* vs = Shader("SKY_VS.txt");
    dev->SetVertexShader(vs);
    dev->SetFVF(0x152);
    Identity(0);
    for (float scroll : {0.0f, 0.5f}) {
        const float c4[4] = {0, scroll, 0, 0};
        dev->SetVertexShaderConstantF(4, c4, 1);
        dev->BeginScene();
        dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(SkyVertex));
        dev->EndScene();
        EXPECT_EQ(Pixel(32, 32), scroll == 0 ? 0xFF0000u : 0x00FF00u) << scroll;
    }
    dev->SetVertexShader(nullptr);
    vs->Release();
}

// Skinning: the index byte picks the palette matrix at c9 + 3k; morphing: the fraction in c18
// moves the vertices from the current frame (stream 1) to the next (stream 2).
TEST_F(GlShaders, SkinAndMorphProgramsPlaceVerticesByTheirConstants) {
    // Skin, two influences: full weight on palette 1, which moves x by +1.
    struct SkinVertex {
        float x, y, z, weight;
        uint8_t index[4];
        float nx, ny, nz, u, v;
    };
    auto skin = [](float x, float y) {
        return SkinVertex{x, y, 0.5f, 1.0f, {1, 0, 0, 0}, 0, 1, 0, 0, 0};
    };
    // The quad covers the left half of the screen as stored; moved by +1 in x it covers the right
    // half, so pixels 16 and 48 tell whether the matrix was applied.
    const SkinVertex skinQuad[4] = {skin(-1, 1), skin(0, 1), skin(0, -1), skin(-1, -1)};
    const D3DVERTEXELEMENT9 skinDecl[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_BLENDWEIGHT, 0},
        {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_BLENDINDICES, 0},
        {0, 20, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
        {0, 32, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(dev->CreateVertexDeclaration(skinDecl, &decl), D3D_OK);
    IDirect3DVertexShader9* vs = Shader("skinmesh2.vso");
    dev->SetVertexShader(vs);
    dev->SetVertexDeclaration(decl);
    Identity(2);
    // Each matrix is three rows, with the translation in the fourth column. Index 1 starts at c9 +
    // 3 x 1 = c12, whose row {1, 0, 0, 1} gives x + 1; index 0 is the identity, so choosing the
    // wrong one would leave the quad on the left.
    const float palette[6][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0},
                                 {1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    dev->SetVertexShaderConstantF(9, palette[0], 6);
    const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    dev->SetVertexShaderConstantF(7, black, 1);
    dev->SetVertexShaderConstantF(8, white, 1);
    dev->BeginScene();
    dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, skinQuad, sizeof(SkinVertex));
    dev->EndScene();
    EXPECT_EQ(Pixel(16, 32), 0u);
    EXPECT_EQ(Pixel(48, 32), 0xFFFFFFu);
    decl->Release();
    vs->Release();

    // Morph: previous and current frame on the left half, next and second-next on the right.
    auto morph = [](float left, float y) {
        MorphVertex m{};
        for (int f = 0; f < 4; ++f) {
            // Frames 0 and 1 stay at left and frames 2 and 3 sit one unit further right, so only a
            // step from the current frame to the next moves the quad across the middle.
            m.p[f][0] = f < 2 ? left : left + 1;
            m.p[f][1] = y;
            m.p[f][2] = 0.5f;
        }
        m.diffuse = 0xFF0000FF;
        return m;
    };
    const MorphVertex morphQuad[4] = {morph(-1, 1), morph(0, 1), morph(0, -1), morph(-1, -1)};
    const D3DVERTEXELEMENT9 morphDecl[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                           {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 1},
                                           {0, 24, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 2},
                                           {0, 36, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 3},
                                           {0, 48, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                           {0, 52, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 1},
                                           {0, 56, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                           D3DDECL_END()};
    ASSERT_EQ(dev->CreateVertexDeclaration(morphDecl, &decl), D3D_OK);
    vs = Shader("TWEEN_VS.vsh");
    dev->SetVertexShader(vs);
    dev->SetVertexDeclaration(decl);
    Identity(0);
    for (float f : {0.0f, 1.0f}) {
        // Without this clear, the blue drawn on the left at fraction 0 would still be there when
        // fraction 1 expects black.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        // The fraction with its square and cube. At 0 and 1 all three are equal, so the draw lands
        // exactly on the current or the next frame.
        const float c18[4] = {f, f * f, f * f * f, 0.5f};
        dev->SetVertexShaderConstantF(18, c18, 1);
        dev->BeginScene();
        dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, morphQuad, sizeof(MorphVertex));
        dev->EndScene();
        EXPECT_EQ(Pixel(16, 32), f == 0 ? 0x0000FFu : 0u) << f;
        EXPECT_EQ(Pixel(48, 32), f == 0 ? 0u : 0x0000FFu) << f;
    }
    dev->SetVertexShader(nullptr);
    decl->Release();
    vs->Release();
}

// A vertex program before the fixed-function stages: the specular colour is added when the
// colour sum is on and the vertices carry one, the fog reaches the pixel, and a second stage
// reads its own coordinate set.
TEST_F(GlShaders, MorphProgramFeedsWhatTheFixedStagesRead) {
    auto corner = [](float x, float y) {
        MorphVertex m{};
        // The four frames hold the same position, so the blend between them cannot move the quad
        // and only the colours differ from case to case.
        for (auto& f : m.p) {
            f[0] = x;
            f[1] = y;
            f[2] = 0.5f;
        }
        m.diffuse = 0xFF0000FF;
        m.specular = 0xFF00FF00;
        // Lies in the right, white half of the second stage's texture. If the stage got no
        // coordinates and read at 0, it would find black there and the pixel would turn black.
        m.u = 0.75f;
        m.v = 0.5f;
        return m;
    };
    const MorphVertex quad[4] = {corner(-1, 1), corner(1, 1), corner(1, -1), corner(-1, -1)};
    std::vector<D3DVERTEXELEMENT9> withSpecular = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 1},
        {0, 24, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 2},
        {0, 36, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 3},
        {0, 48, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
        {0, 52, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 1},
        {0, 56, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END()};
    std::vector<D3DVERTEXELEMENT9> withoutSpecular = withSpecular;
    // Element 5 is the second colour. Only its description is removed: the bytes stay in each
    // vertex, so the coordinates remain at offset 56 and the stride is unchanged.
    withoutSpecular.erase(withoutSpecular.begin() + 5);
    IDirect3DVertexDeclaration9* decls[2] = {};
    ASSERT_EQ(dev->CreateVertexDeclaration(withSpecular.data(), &decls[0]), D3D_OK);
    ASSERT_EQ(dev->CreateVertexDeclaration(withoutSpecular.data(), &decls[1]), D3D_OK);
    IDirect3DVertexShader9* vs = Shader("TWEEN_VS.vsh");
    dev->SetVertexShader(vs);
    Identity(0);
    Identity(4);
    const float still[4] = {0, 0, 0, 0};
    dev->SetVertexShaderConstantF(18, still, 1);
    // Fog from c16 (start, end, 1 / (end - start)) at the quad's depth of 0.5: fully fogged.
    const float fog[4] = {0, 0.5f, 1, 0};
    dev->SetVertexShaderConstantF(16, fog, 1);
    dev->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000);
    dev->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    // The second stage's texture: black on the left, white on the right.
    IDirect3DTexture9* split = Split(0xFF000000, 0xFFFFFFFF);
    // The specular colour counts only if the declaration carries it and the colour sum is on: blue
    // 0x0000FF plus green 0x00FF00 gives 0x00FFFF, and with either missing the blue stays as it
    // is. The fogged case ends on the fog colour alone, and the last one multiplies blue by white.
    struct Case {
        const char* what;
        bool specularElement, specular, fogged, secondStage;
        uint32_t want;
    } cases[] = {
        {"specular added", true, true, false, false, 0x00FFFFu},
        {"colour sum off", true, false, false, false, 0x0000FFu},
        {"no specular colour", false, true, false, false, 0x0000FFu},
        {"fogged", false, false, true, false, 0xFF0000u},
        {"second stage's coordinates", false, false, false, true, 0x0000FFu},
    };
    for (const Case& c : cases) {
        dev->SetVertexDeclaration(decls[c.specularElement ? 0 : 1]);
        dev->SetRenderState(D3DRS_SPECULARENABLE, c.specular);
        dev->SetRenderState(D3DRS_FOGENABLE, c.fogged);
        // The second stage keeps the colour only where its texture is white.
        dev->SetTexture(1, c.secondStage ? split : nullptr);
        dev->SetTextureStageState(1, D3DTSS_COLOROP,
                                  c.secondStage ? D3DTOP_MODULATE : D3DTOP_DISABLE);
        // Stage 1 would by default read coordinate set 1; these vertices have set 0 alone, so it
        // is redirected.
        dev->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        dev->BeginScene();
        dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(MorphVertex));
        dev->EndScene();
        EXPECT_EQ(Pixel(32, 32), c.want) << c.what;
    }
    dev->SetTexture(1, nullptr);
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    dev->SetVertexShader(nullptr);
    for (auto* d : decls)
        d->Release();
    vs->Release();
}

// The glow effect as the shell writes it.
constexpr const char kGlow[] = R"(
texture SrcMap;
texture Src;
texture Src1;
float fBright;
sampler SamplerSrcMap = sampler_state { Texture = <SrcMap>; MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; };
sampler SamplerSrc = sampler_state { Texture = <Src>; MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; };
sampler SamplerSrc1 = sampler_state { Texture = <Src1>; MinFilter = Linear; MagFilter = Linear; MipFilter = None; AddressU = Clamp; AddressV = Clamp; };
struct VS_OUTPUT4 { float4 Pos : POSITION; float2 T0 : TEXCOORD0; float2 T1 : TEXCOORD1; float2 T2 : TEXCOORD2; float2 T3 : TEXCOORD3; };
VS_OUTPUT4 VS_Copy4(float4 Pos : POSITION, float2 T0 : TEXCOORD0, float2 T1 : TEXCOORD1, float2 T2 : TEXCOORD2, float2 T3 : TEXCOORD3) { VS_OUTPUT4 o; o.Pos = Pos; o.T0 = T0; o.T1 = T1; o.T2 = T2; o.T3 = T3; return o; }
float4 PS_Last(float2 T0 : TEXCOORD0, float2 T1 : TEXCOORD1, float2 T2 : TEXCOORD2, float2 T3 : TEXCOORD3) : COLOR { return tex2D(SamplerSrcMap, T3); }
float4 PS_Box(float2 T0 : TEXCOORD0, float2 T1 : TEXCOORD1, float2 T2 : TEXCOORD2, float2 T3 : TEXCOORD3) : COLOR { return tex2D(SamplerSrcMap, T0) * 0.25 + tex2D(SamplerSrcMap, T1) * 0.25 + tex2D(SamplerSrcMap, T2) * 0.25 + tex2D(SamplerSrcMap, T3) * 0.25; }
float4 PS_Combine(float2 T0 : TEXCOORD0) : COLOR { return tex2D(SamplerSrc1, T0) + tex2D(SamplerSrc, T0) * 2 * fBright; }
float4 PS_Bright(float2 T0 : TEXCOORD0) : COLOR { float r = (tex2D(SamplerSrcMap, T0).r - 0.8) * 5; return float4(r, r, r, r); }
float4 PS_Lerp(float2 T0 : TEXCOORD0) : COLOR { return lerp(tex2D(SamplerSrc1, T0), tex2D(SamplerSrc, T0), 0.3); }
technique TShader {
    pass P0 { VertexShader = compile vs_1_1 VS_Copy4(); PixelShader = compile ps_1_1 PS_Last(); }
    pass P1 { VertexShader = compile vs_1_1 VS_Copy4(); PixelShader = compile ps_1_1 PS_Box(); }
    pass P2 { Sampler[0] = (SamplerSrc); Sampler[1] = (SamplerSrc1); VertexShader = compile vs_1_1 VS_Copy1(); PixelShader = compile ps_1_1 PS_Combine(); }
    pass P3 { VertexShader = compile vs_1_1 VS_Copy1(); PixelShader = compile ps_1_1 PS_Bright(); }
    pass P4 { VertexShader = compile vs_1_1 VS_Copy1(); PixelShader = compile ps_1_1 PS_Lerp(); }
    pass P5 { Sampler[0] = (SamplerSrcMap); ColorOp[0] = SelectArg1; ColorArg1[0] = Texture; VertexShader = compile vs_1_1 VS_Copy1(); PixelShader = NULL; }
}
)";

// Each pass over the effect quad: SrcMap has 0xE6 red and blue on its left half and green on
// its right; the coordinate sets 0 and 1 point left, 2 and 3 right; Src and Src1 are flat.
// fBright and Src are set only after BeginPass, without CommitChanges.
TEST_F(GlShaders, GlowPassesComputeTheirPixelFunctions) {
    struct Case {
        UINT pass;
        uint32_t want;
    };
    // The numbers follow from the 8-bit colours: 0xE6 is 230 / 255 = 0.902, so PS_Bright gives
    // 0.51, or about 130 = 0x82. In PS_Combine red is 0x40 + 0x40 x 0.5 = 0x60, and in PS_Lerp
    // green is 0.7 x 64 = 45 = 0x2D, as Src has no green.
    const Case cases[] = {
        {0, 0x00C000},  // PS_Last: the fourth set, right half
        {1, 0x736073},  // PS_Box: half left (E6 0 E6), half right (0 C0 0)
        {2, 0x604020},  // PS_Combine: Src1 (40 40 20) + Src (40 00 00) x 2 x 0.25
        {3, 0x828282},  // PS_Bright: (0.902 - 0.8) x 5 in every channel
        {4, 0x402D16},  // PS_Lerp: Src1 x 0.7 + Src x 0.3
        {5, 0xE600E6},  // fixed function: SrcMap at the first set
    };
    ID3DXEffect* fx = nullptr;
    ASSERT_EQ(
        D3DXCreateEffect(dev, kGlow, sizeof kGlow - 1, nullptr, nullptr, 0, nullptr, &fx, nullptr),
        D3D_OK);
    IDirect3DTexture9* srcMap = Split(0xFFE600E6, 0xFF00C000);
    IDirect3DTexture9* src = Split(0xFF400000, 0xFF400000);
    IDirect3DTexture9* src1 = Split(0xFF404020, 0xFF404020);
    ASSERT_EQ(fx->SetTexture("SrcMap", srcMap), D3D_OK);
    ASSERT_EQ(fx->SetTexture("Src1", src1), D3D_OK);
    ASSERT_EQ(fx->SetTechnique("TShader"), D3D_OK);
    struct QuadVertex {
        float x, y, z;
        float t[4][2];
    };
    // Every corner has the same four coordinate sets, so each set reads one fixed spot over the
    // whole quad: sets 0 and 1 at u = 0.25, where SrcMap is 0xE600E6, sets 2 and 3 at u = 0.75,
    // where it is 0x00C000.
    auto corner = [](float x, float y) {
        return QuadVertex{x, y, 0.1f, {{0.25f, 0.5f}, {0.25f, 0.5f}, {0.75f, 0.5f}, {0.75f, 0.5f}}};
    };
    const QuadVertex quad[4] = {corner(-1, 1), corner(1, 1), corner(1, -1), corner(-1, -1)};
    dev->SetFVF(D3DFVF_XYZ | D3DFVF_TEX4);
    for (const Case& c : cases) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        // Both values are put back to useless ones before each pass, so a pass that kept what it
        // saw at BeginPass would show it: with fBright still 0, PS_Combine would give 0x404020 and
        // not 0x604020.
        fx->SetFloat("fBright", 0.0f);
        fx->SetTexture("Src", nullptr);
        UINT passes = 0;
        ASSERT_EQ(fx->Begin(&passes, 0), D3D_OK);
        ASSERT_EQ(passes, 6u);
        ASSERT_EQ(fx->BeginPass(c.pass), D3D_OK);
        fx->SetFloat("fBright", 0.25f);
        fx->SetTexture("Src", src);
        dev->BeginScene();
        dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(QuadVertex));
        dev->EndScene();
        fx->EndPass();
        fx->End();
        // Compared with a tolerance, as filtering and the conversion to 8 bits may round
        // differently from one driver to another.
        uint32_t got = Pixel(32, 32);
        EXPECT_TRUE(Near(got, c.want)) << "pass " << c.pass << " got " << std::hex << got;
    }
    // Pre-transformed screen quads skip the vertex function but still run the pixel one.
    struct ScreenVertex {
        float x, y, z, rhw, u0, v0, u1, v1;
    };
    // Direct3D 9 puts pixel centres at whole coordinates, so a quad from -0.5 to 63.5 covers
    // exactly pixels 0 to 63.
    const float e = float(kSize) - 0.5f;
    const ScreenVertex screen[4] = {{-0.5f, -0.5f, 0, 1, 0.25f, 0.5f, 0.75f, 0.5f},
                                    {e, -0.5f, 0, 1, 0.25f, 0.5f, 0.75f, 0.5f},
                                    {-0.5f, e, 0, 1, 0.25f, 0.5f, 0.75f, 0.5f},
                                    {e, e, 0, 1, 0.25f, 0.5f, 0.75f, 0.5f}};
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX2);
    // SrcMap is still set on the effect from before, so pass 3 at the first coordinate set gives
    // the same 0x82 in each channel. The pass count is not wanted, hence the null.
    fx->Begin(nullptr, 0);
    fx->BeginPass(3);
    dev->BeginScene();
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, screen, sizeof(ScreenVertex));
    dev->EndScene();
    fx->EndPass();
    fx->End();
    EXPECT_TRUE(Near(Pixel(5, 60), 0x828282)) << std::hex << Pixel(5, 60);
    fx->Release();
}

}  // namespace
}  // namespace platform::gfx
