#include "ui/UiDraw.h"

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UiTestEnv.h"
#include "core/Texture.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "platform/gfx/d3dx/Sprite.h"

namespace {

using DrawTest = UiTest;

TEST_F(DrawTest, TexturesAreRefusedOnlyWhenNullOrWithoutDeviceData) {
    DrawTexture(0, 0, 0, 0, nullptr, 255);
    rozu::cTexture empty;  // a real handle that holds no device texture
    DrawTexture(0, 0, 0, 0, &empty, 255);
    DrawTextureScaled(0, 0, 10, 10, &empty, 255);
    EXPECT_TRUE(draws.calls.empty());

    // Any address of a live texture draws: nothing is judged from the pointer's value.
    rozu::cTexture* t = shell.LoadInterfaceTexture("base.bmp", true);
    ASSERT_NE(t, nullptr);
    DrawTexture(5, 6, 999, 999, t, 128);
    DrawTextureAlpha(5, 6, 0, 0, t, 0x40, 255);
    DrawTextureScaled(1, 2, 80, 10, t, 255);
    ASSERT_EQ(draws.calls.size(), 3u);
    EXPECT_EQ(draws.calls[0].y1, 7);  // one pixel down
    EXPECT_EQ(draws.calls[0].color, 0xFF808080u);
    EXPECT_EQ(draws.calls[1].color, 0x40FFFFFFu);
    EXPECT_FLOAT_EQ(draws.calls[2].sx, 2.0f);
    EXPECT_FLOAT_EQ(draws.calls[2].sy, 0.5f);
}

TEST_F(DrawTest, RectanglesFarOffScreenAreSkipped) {
    struct Case {
        int x1, y1, x2, y2;
        bool drawn;
    };
    const Case cases[] = {
        {-10, 0, 10, 10, true},  {-801, 0, 10, 10, false}, {-800, 0, 10, 10, true},
        {0, 0, 1600, 10, false}, {0, 0, 1599, 10, true},   {0, -601, 10, 10, false},
        {0, 0, 10, 1200, false},
    };
    for (const Case& c : cases) {
        draws.calls.clear();
        DrawColorRect(c.x1, c.y1, c.x2, c.y2, 0xFF00FF00u);
        EXPECT_EQ(draws.calls.size(), c.drawn ? 1u : 0u) << c.x1 << "," << c.y1 << " " << c.x2;
    }
    draws.calls.clear();
    DrawShadeRect(0, 0, 5, 5, 0x80, 0x10);
    EXPECT_EQ(draws.calls[0].color, 0x80101010u);
    DrawUiText("", 0, 0, 0, 1, 1, 0, 0);
    EXPECT_EQ(draws.calls.size(), 1u);
}

TEST_F(DrawTest, DeviceRendererDrawsOnTheNullDevice) {
    SetUiRenderer(nullptr);
    const int before = shell.device.CountLog("DrawPrimitiveUP");
    shell.device.device->BeginScene();
    DrawColorRect(0, 0, 10, 10, 0xFFFFFFFFu);
    shell.device.device->EndScene();
    EXPECT_GT(shell.device.CountLog("DrawPrimitiveUP"), before);
    SetUiRenderer(&draws);
}

// Each kind of helper leaves the device in the states it draws with (or restores afterwards),
// whatever the frame before it left: the sprites without depth test, fog and light and with the
// alpha test; the colour rectangles untextured and blended; the quads back at wrap addressing,
// culling and depth test; the frame's clamp addressing and blending, off again at its end.
TEST_F(DrawTest, EachHelperKindLeavesItsDeviceStates) {
    namespace gfx = platform::gfx;
    gfx::IDirect3DDevice9* device = shell.device.device;
    rozu::cTexture* t = shell.LoadInterfaceTexture("base.bmp", true);
    struct State {
        gfx::D3DRENDERSTATETYPE state;
        gfx::DWORD value;
    };
    struct Case {
        const char* name;
        std::function<void()> draw;
        std::vector<State> states;
        gfx::DWORD addressU, mipFilter, fvf;  // ~0: not checked
    };
    const gfx::DWORD kAny = ~gfx::DWORD{0};
    const Case cases[] = {
        {"sprite", [&] { DrawTexture(0, 0, 0, 0, t, 255); },
         {{gfx::D3DRS_ALPHATESTENABLE, 1}, {gfx::D3DRS_ALPHAREF, 0},
          {gfx::D3DRS_ALPHAFUNC, gfx::D3DCMP_GREATER}, {gfx::D3DRS_ZENABLE, 0},
          {gfx::D3DRS_FOGENABLE, 0}, {gfx::D3DRS_LIGHTING, 0}},
         kAny, kAny, kAny},
        {"colour rectangle", [] { DrawColorRect(0, 0, 10, 10, 0x80FFFFFFu); },
         {{gfx::D3DRS_LIGHTING, 0}, {gfx::D3DRS_FOGENABLE, 0}, {gfx::D3DRS_ZENABLE, 0},
          {gfx::D3DRS_ALPHABLENDENABLE, 1}, {gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA},
          {gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA}},
         kAny, kAny, gfx::D3DFVF_XYZRHW | gfx::D3DFVF_DIFFUSE},
        {"quad", [&] { DrawTextureQuad(0, 0, 10, 10, t, 255); },
         {{gfx::D3DRS_LIGHTING, 0}, {gfx::D3DRS_FOGENABLE, 0}, {gfx::D3DRS_ALPHATESTENABLE, 1},
          {gfx::D3DRS_ALPHAREF, 0}, {gfx::D3DRS_CULLMODE, gfx::D3DCULL_CCW},
          {gfx::D3DRS_ZENABLE, 1}},
         gfx::D3DTADDRESS_WRAP, gfx::D3DTEXF_NONE, kAny},
        {"frame on", [] { UiDraw().WindowStates(true); },
         {{gfx::D3DRS_ALPHATESTENABLE, 1}, {gfx::D3DRS_ALPHABLENDENABLE, 1},
          {gfx::D3DRS_FOGENABLE, 0}, {gfx::D3DRS_ALPHAREF, 3}},
         gfx::D3DTADDRESS_CLAMP, kAny, kAny},
        {"frame off", [] { UiDraw().WindowStates(false); },
         {{gfx::D3DRS_ALPHATESTENABLE, 0}, {gfx::D3DRS_ALPHABLENDENABLE, 0}},
         gfx::D3DTADDRESS_WRAP, kAny, kAny},
        {"reset", [] { UiDraw().ResetStates(); },
         {{gfx::D3DRS_FOGENABLE, 0}, {gfx::D3DRS_ALPHATESTENABLE, 0},
          {gfx::D3DRS_ALPHABLENDENABLE, 0}, {gfx::D3DRS_ALPHAREF, 3}},
         gfx::D3DTADDRESS_WRAP, kAny, kAny},
        {"wire box", [] { DrawWireBox(0, 0, 0, 1, 1, 1); }, {{gfx::D3DRS_LIGHTING, 0}}, kAny, kAny,
         gfx::D3DFVF_XYZ | gfx::D3DFVF_DIFFUSE},
    };
    SetUiRenderer(nullptr);
    for (const Case& c : cases) {
        // What a world pass might have left.
        for (auto st : {gfx::D3DRS_ALPHATESTENABLE, gfx::D3DRS_ZENABLE, gfx::D3DRS_FOGENABLE,
                        gfx::D3DRS_LIGHTING, gfx::D3DRS_ALPHABLENDENABLE})
            device->SetRenderState(st, st == gfx::D3DRS_ALPHATESTENABLE ? 0 : 1);
        device->SetRenderState(gfx::D3DRS_ALPHAREF, 99);
        device->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
        device->SetSamplerState(0, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_MIRROR);
        device->SetSamplerState(0, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_LINEAR);
        device->SetFVF(0);
        device->BeginScene();
        c.draw();
        if (c.mipFilter != kAny) {
            gfx::DWORD v = 0;
            device->GetSamplerState(0, gfx::D3DSAMP_MIPFILTER, &v);
            EXPECT_EQ(v, c.mipFilter) << c.name << " mip filter";
        }
        device->EndScene();
        for (const State& st : c.states) {
            gfx::DWORD v = 0;
            device->GetRenderState(st.state, &v);
            EXPECT_EQ(v, st.value) << c.name << " state " << st.state;
        }
        if (c.addressU != kAny) {
            gfx::DWORD v = 0;
            device->GetSamplerState(0, gfx::D3DSAMP_ADDRESSU, &v);
            EXPECT_EQ(v, c.addressU) << c.name << " addressing";
        }
        if (c.fvf != kAny) {
            gfx::DWORD v = 0;
            device->GetFVF(&v);
            EXPECT_EQ(v, c.fvf) << c.name << " vertex format";
        }
    }
    SetUiRenderer(&draws);
}

// A turned sprite draws through the sprite it is given, once, and leaves the sprite's transform
// at identity; a null sprite or texture draws nothing and leaves the transform alone.
TEST_F(DrawTest, RotatedSpriteDrawsOnceAndResetsItsTransform) {
    namespace gfx = platform::gfx;
    gfx::ID3DXSprite* sprite = nullptr;
    ASSERT_EQ(gfx::D3DXCreateSprite(shell.device.device, &sprite), gfx::D3D_OK);
    gfx::D3DMATRIX marker{};
    marker._11 = marker._22 = marker._33 = marker._44 = 3.0f;
    sprite->SetTransform(&marker);
    rozu::cTexture* t = shell.LoadInterfaceTexture("base.bmp", true);
    const int before = shell.device.CountLog("DrawPrimitiveUP");
    shell.device.device->BeginScene();
    DrawSpriteRotated(nullptr, 10, 20, 40, 20, t, 1.0f, 1.0f, 1.0f);
    DrawSpriteRotated(sprite, 10, 20, 40, 20, nullptr, 1.0f, 1.0f, 1.0f);
    gfx::D3DMATRIX m{};
    sprite->GetTransform(&m);
    EXPECT_FLOAT_EQ(m._11, 3.0f) << "nothing drawn, nothing changed";
    EXPECT_EQ(shell.device.CountLog("DrawPrimitiveUP"), before);
    DrawSpriteRotated(sprite, 10, 20, 40, 20, t, 1.5707963f, 2.0f, 1.0f);
    shell.device.device->EndScene();
    EXPECT_GT(shell.device.CountLog("DrawPrimitiveUP"), before);
    sprite->GetTransform(&m);
    EXPECT_FLOAT_EQ(m._11, 1.0f);
    EXPECT_FLOAT_EQ(m._22, 1.0f);
    EXPECT_FLOAT_EQ(m._41, 0.0f);
    sprite->Release();
}

// A colour rectangle takes its colour and alpha from its vertices whatever the world's passes
// left in the texture stages (an argument on the texture or the factor, a second stage): the HUD's
// translucent shades and the chat box's back were drawn opaque black after such a pass.
TEST_F(DrawTest, ColourRectanglesTakeTheirVerticesWhateverTheStagesHeld) {
    namespace gfx = platform::gfx;
    SetUiRenderer(nullptr);
    gfx::IDirect3DDevice9* device = shell.device.device;
    device->SetTextureStageState(0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_TEXTURE);
    device->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG2, gfx::D3DTA_TFACTOR);
    device->SetTextureStageState(1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
    device->SetTextureStageState(1, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_MODULATE);
    device->BeginScene();
    DrawColorRect(0, 0, 10, 10, 0xB4000000u);
    device->EndScene();
    auto stage = [&](gfx::DWORD s, gfx::D3DTEXTURESTAGESTATETYPE t) {
        gfx::DWORD v = 0;
        device->GetTextureStageState(s, t, &v);
        return v;
    };
    EXPECT_EQ(stage(0, gfx::D3DTSS_COLOROP), gfx::DWORD(gfx::D3DTOP_SELECTARG2));
    EXPECT_EQ(stage(0, gfx::D3DTSS_COLORARG2), gfx::DWORD(gfx::D3DTA_DIFFUSE));
    EXPECT_EQ(stage(0, gfx::D3DTSS_ALPHAOP), gfx::DWORD(gfx::D3DTOP_SELECTARG2));
    EXPECT_EQ(stage(0, gfx::D3DTSS_ALPHAARG2), gfx::DWORD(gfx::D3DTA_DIFFUSE));
    EXPECT_EQ(stage(1, gfx::D3DTSS_COLOROP), gfx::DWORD(gfx::D3DTOP_DISABLE));
    EXPECT_EQ(stage(1, gfx::D3DTSS_ALPHAOP), gfx::DWORD(gfx::D3DTOP_DISABLE));
    SetUiRenderer(&draws);
}

// Sprites in a batch share one sprite pass: the device sees the same draws in the same order
// (a rectangle between two sprites still lies between them) and ends in the same states, with
// fewer calls on the way.
TEST_F(DrawTest, SpriteBatchDrawsTheSameInFewerDeviceCalls) {
    namespace gfx = platform::gfx;
    rozu::cTexture* a = shell.LoadInterfaceTexture("base.bmp", true);
    rozu::cTexture* b = shell.LoadInterfaceTexture("over.bmp", true);
    ASSERT_TRUE(a && b);
    SetUiRenderer(nullptr);
    gfx::IDirect3DDevice9* device = shell.device.device;
    struct Run {
        std::vector<std::string> draws;
        size_t calls = 0;
        std::vector<gfx::DWORD> states;
    };
    auto run = [&](bool batched) {
        gfx::ClearDeviceLog(device);
        device->BeginScene();
        {
            std::unique_ptr<UiSpriteBatch> batch;
            if (batched)
                batch = std::make_unique<UiSpriteBatch>();
            DrawTextureScaled(0, 0, 20, 10, a, 255);
            DrawTextureScaled(20, 0, 20, 10, b, 255);
            DrawTextureScaled(40, 0, 20, 10, a, 128);
            DrawColorRect(0, 0, 30, 30, 0x80FF0000u);
            DrawTexture(5, 5, 0, 0, b, 255);
        }
        device->EndScene();
        Run r;
        for (const std::string& l : gfx::DeviceLog(device)) {
            if (l.rfind("DrawPrimitiveUP", 0) == 0)
                r.draws.push_back(l);
            ++r.calls;
        }
        for (auto st : {gfx::D3DRS_ALPHABLENDENABLE, gfx::D3DRS_ALPHATESTENABLE, gfx::D3DRS_ZENABLE,
                        gfx::D3DRS_FOGENABLE, gfx::D3DRS_CULLMODE, gfx::D3DRS_SRCBLEND}) {
            gfx::DWORD v = 0;
            device->GetRenderState(st, &v);
            r.states.push_back(v);
        }
        gfx::DWORD fvf = 0;
        device->GetFVF(&fvf);
        r.states.push_back(fvf);
        return r;
    };
    const Run single = run(false);
    const Run batched = run(true);
    ASSERT_EQ(single.draws.size(), 5u);
    EXPECT_EQ(batched.draws, single.draws);
    EXPECT_EQ(batched.states, single.states);
    EXPECT_LT(batched.calls, single.calls);
    SetUiRenderer(&draws);
}

TEST_F(DrawTest, HoverNotifiesOnTheEdges) {
    INTERBASE control;
    control.x = 10;
    control.y = 10;
    control.width = 20;
    control.height = 5;
    Mouse(30, 15);
    control.NotifyHover();
    EXPECT_EQ(cursor->hoveredSlot, control.slotIndex);
    Mouse(31, 15);
    EXPECT_FALSE(control.NotifyHoverInRect(10, 10, 30, 15));
}

}  // namespace

namespace {

// Records the textured quads and world lines the helpers hand to the renderer.
struct QuadRecorder : UiRenderer {
    void Sprite(platform::gfx::IDirect3DTexture9*, int, int, int, int, int, int, float, float,
                uint32_t) override {}
    void ColorRect(int, int, int, int, uint32_t) override {}
    void Text(const char*, int, int, int, int, int, uint32_t, uint32_t) override {}
    void TexturedQuad(platform::gfx::IDirect3DTexture9*, const UiQuadVertex (&c)[4], uint32_t argb,
                      UiQuadBlend blend) override {
        quads.push_back({{c[0], c[1], c[2], c[3]}, argb, blend});
    }
    void WorldLines(const float (*points)[3], int count, uint32_t argb) override {
        lineCount = count;
        lineColour = argb;
        for (int i = 0; i < count; ++i)
            linePoints.push_back({points[i][0], points[i][1], points[i][2]});
    }
    struct Quad {
        UiQuadVertex c[4];
        uint32_t argb;
        UiQuadBlend blend;
    };
    std::vector<Quad> quads;
    int lineCount = 0;
    uint32_t lineColour = 0;
    std::vector<std::array<float, 3>> linePoints;
};

class QuadTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        SetUiRenderer(&rec);
        texture = shell.LoadInterfaceTexture("base.bmp", true);
        ASSERT_NE(texture, nullptr);
        platform::gfx::D3DSURFACE_DESC d{};
        ASSERT_EQ(texture->GetD3DTexture()->GetLevelDesc(0, &d), platform::gfx::D3D_OK);
        tw = float(d.Width);
        th = float(d.Height);
    }
    void TearDown() override {
        SetUiRenderer(&draws);
        UiTest::TearDown();
    }
    QuadRecorder rec;
    rozu::cTexture* texture = nullptr;
    float tw = 0, th = 0;
};

TEST_F(QuadTest, RotatedQuadsTurnByTheDirection) {
    struct Case {
        float dx, dz, angle;
    };
    const float pi = 3.14159265f;
    for (const Case& c : {Case{0, -1, 0}, Case{1, 0, pi / 2}, Case{-1, 0, -pi / 2}}) {
        EXPECT_NEAR(DirectionAngle(c.dx, c.dz), c.angle, 1e-5f) << c.dx << "," << c.dz;
        rec.quads.clear();
        DrawTextureRotated(10, 20, 50, 40, texture, 255, c.dx, 0, c.dz);  // 40 x 20 about (30, 30)
        ASSERT_EQ(rec.quads.size(), 1u);
        const UiQuadVertex& tl = rec.quads[0].c[0];
        // The top-left corner (-20, -10) from the centre, turned by the angle.
        const float x = 30 + (-20) * std::cos(c.angle) - (-10) * std::sin(c.angle);
        const float y = 30 + (-20) * std::sin(c.angle) + (-10) * std::cos(c.angle);
        EXPECT_NEAR(tl.x, x, 1e-3f);
        EXPECT_NEAR(tl.y, y, 1e-3f);
        EXPECT_EQ(rec.quads[0].blend, UiQuadBlend::kTextureOnly);
    }
    rec.quads.clear();
    DrawTextureRotated(0, 0, 10, 10, nullptr, 255, 0, 0, -1);
    EXPECT_TRUE(rec.quads.empty());
}

TEST_F(QuadTest, ClippedPartsMapScreenPointsToTheirTexels) {
    // A picture placed at (100, 50), 200 x 100 on screen, of which the texture holds 100 x 50
    // texels: the window (150, 75)-(250, 125) shows texels (25, 12.5)-(75, 37.5).
    DrawTextureClipped(150, 75, 250, 125, texture, 128, 100, 50, 200, 100, 100, 50);
    ASSERT_EQ(rec.quads.size(), 1u);
    const auto& q = rec.quads[0];
    EXPECT_FLOAT_EQ(q.c[0].x, 150);
    EXPECT_FLOAT_EQ(q.c[2].y, 125);
    EXPECT_FLOAT_EQ(q.c[0].u, 25 / tw);
    EXPECT_FLOAT_EQ(q.c[0].v, 12.5f / th);
    EXPECT_FLOAT_EQ(q.c[2].u, 75 / tw);
    EXPECT_FLOAT_EQ(q.c[2].v, 37.5f / th);
    rec.quads.clear();
    DrawTextureClipped(0, 0, 10, 10, texture, 128, 0, 0, 0, 0, 10, 10);  // no size: nothing
    EXPECT_TRUE(rec.quads.empty());

    // One texel per pixel from the top-left, half a pixel up and left onto the pixel grid.
    DrawTextureQuad(10, 10, 10 + int(tw) / 2, 10 + int(th), texture, 0x80);
    ASSERT_EQ(rec.quads.size(), 1u);
    EXPECT_FLOAT_EQ(rec.quads[0].c[0].x, 9.5f);
    EXPECT_FLOAT_EQ(rec.quads[0].c[2].u, 0.5f);
    EXPECT_FLOAT_EQ(rec.quads[0].c[2].v, 1.0f);
    EXPECT_EQ(rec.quads[0].argb, 0x80FFFFFFu);
    DrawTextureQuadRegion(0, 0, int(tw) / 4, int(th) / 2, texture, 30, 40, 0x12345678u);
    ASSERT_EQ(rec.quads.size(), 2u);
    EXPECT_FLOAT_EQ(rec.quads[1].c[2].u, 0.25f);
    EXPECT_FLOAT_EQ(rec.quads[1].c[2].v, 0.5f);
    EXPECT_FLOAT_EQ(rec.quads[1].c[2].x, 29.5f);
    EXPECT_EQ(rec.quads[1].blend, UiQuadBlend::kModulate);
}

TEST_F(QuadTest, WireBoxIsTwelveRedEdges) {
    DrawWireBox(0, 0, 0, 1, 2, 3);
    EXPECT_EQ(rec.lineCount, 24);
    EXPECT_EQ(rec.lineColour, 0xFFFF0000u);
    // Every edge joins two corners that differ in exactly one axis.
    for (size_t i = 0; i + 1 < rec.linePoints.size(); i += 2) {
        int differ = 0;
        for (int a = 0; a < 3; ++a)
            differ += rec.linePoints[i][a] != rec.linePoints[i + 1][a];
        EXPECT_EQ(differ, 1) << "edge " << i / 2;
    }
}

}  // namespace
