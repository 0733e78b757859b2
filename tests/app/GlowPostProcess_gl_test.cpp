// One glow frame on the GL device, read back from the back buffer: the world's sharp-edged
// rectangle glows past its edges, the interface rectangle drawn after the combine stays exact.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/GlowPostProcess.h"
#include "fakes/AppFakes.h"
#include "framework/DrawLayers.h"
#include "framework/ObjectMessage.h"
#include "platform/gfx/Device.h"

namespace gfx = platform::gfx;

namespace {

// Passes the shell's glow hooks on to the real glow functions, so that creating and destroying the
// device also makes and frees the effect. The leading :: is needed because the members hide the
// free functions of the same name; without it ReleaseGlowEffect would call itself.
class GlowHooks : public fakes::FakeShellHooks {
public:
    void CreateGlowEffect() override { ::CreateGlowEffect(*DirectX()); }
    void ReleaseGlowEffect() override { ::ReleaseGlowEffect(); }
    void ReleaseGlowTargets() override {
        if (DirectX())
            ::ReleaseGlowTargets(*DirectX());
    }
};

// A solid pre-transformed rectangle in the given layer.
class RectObject : public OBJECT {
public:
    RectObject(int32_t layer, float x0, float y0, float x1, float y1, uint32_t argb)
        : OBJECT(0, false), x0_(x0), y0_(y0), x1_(x1), y1_(y1), argb_(argb) {
        this->layer = layer;
    }
    // Draws on the draw message only and answers 0 to the rest. It sets each state it relies on,
    // since earlier drawing may have left anything behind. With depth testing and blending off,
    // the pixels covered get exactly argb_, whatever was there before.
    intptr_t OnMessage(int kind, intptr_t, intptr_t) override {
        if (kind != ObjectMessageKind::kDraw)
            return 0;
        // The layout must match the vertex format set below: position with rhw, then the color, 20
        // bytes in all. The corners run bottom left, top left, bottom right, top right, which a
        // strip turns into two triangles.
        struct V {
            float x, y, z, rhw;
            uint32_t c;
        } q[4] = {{x0_, y1_, 0, 1, argb_},
                  {x0_, y0_, 0, 1, argb_},
                  {x1_, y1_, 0, 1, argb_},
                  {x1_, y0_, 0, 1, argb_}};
        gfx::IDirect3DDevice9* d = DirectX()->Device();
        d->SetTexture(0, nullptr);
        d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
        d->SetRenderState(gfx::D3DRS_ZENABLE, gfx::D3DZB_FALSE);
        d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
        d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
        d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_DIFFUSE);
        d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_DIFFUSE);
        d->SetTextureStageState(1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_DISABLE);
        d->SetFVF(gfx::D3DFVF_XYZRHW | gfx::D3DFVF_DIFFUSE);
        d->DrawPrimitiveUP(gfx::D3DPT_TRIANGLESTRIP, 2, q, sizeof(V));
        return 0;
    }

private:
    float x0_, y0_, x1_, y1_;
    uint32_t argb_;
};

class GlowGl : public fakes::AppFixture {
protected:
    // Hooks and factory are set before Create, which uses both. The probe object finds out whether
    // OpenGL is available at all; if not, the test is skipped here and no app is made.
    void SetUp() override {
        ResetGlowStateForTests();
        SetShellHooks(&glowHooks);
        SetDirect3DFactory(&gfx::CreateGlDirect3D);
        gfx::IDirect3D9* probe = gfx::CreateGlDirect3D();
        if (!probe)
            GTEST_SKIP() << "no display with OpenGL 2.1";
        probe->Release();
        ASSERT_EQ(NewApp().Create(), 0);
    }
    // Also runs after a skipped SetUp, hence the check for app. The glow objects belong to the
    // device and are released while it still exists. The fixture's own hooks come back only once
    // the app is gone, and before glowHooks is destroyed with the test.
    void TearDown() override {
        if (app && app->Device()) {
            ::ReleaseGlowTargets(*app);
            ::ReleaseGlowEffect();
        }
        app.reset();
        SetShellHooks(&hooks);
        ResetGlowStateForTests();
    }

    // The frame as the main loop runs it, read back before it is presented.
    std::vector<uint32_t> GlowFrame() {
        gfx::IDirect3DDevice9* d = app->Device();
        d->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, 0xFF202020, 1.0f, 0);
        d->BeginScene();
        d->EndScene();
        BeginGlowFrame(*app);
        DrawObjectLayers();
        FinishGlowFrame(*app);
        d->EndScene();
        const int w = app->ScreenWidth(), h = app->ScreenHeight();
        std::vector<uint32_t> px(size_t(w) * size_t(h));
        // GetBackBuffer adds a reference, which the Release at the end gives back.
        gfx::IDirect3DSurface9* bb = nullptr;
        if (gfx::Failed(d->GetBackBuffer(0, 0, gfx::D3DBACKBUFFER_TYPE_MONO, &bb)))
            return {};
        gfx::D3DLOCKED_RECT lr{};
        if (gfx::Succeeded(bb->LockRect(&lr, nullptr, gfx::D3DLOCK_READONLY))) {
            // Copied row by row, because the locked surface may pad its rows: Pitch can be larger
            // than width times 4.
            for (int y = 0; y < h; ++y)
                std::memcpy(&px[size_t(y) * size_t(w)],
                            static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, size_t(w) * 4);
            bb->UnlockRect();
        } else {
            // A failed lock gives an empty result, so the test's check for empty pixels catches it
            // instead of taking the zeros for a black picture.
            px.clear();
        }
        bb->Release();
        return px;
    }

    // Drops the alpha byte, so colors compare as 0xRRGGBB.
    uint32_t At(const std::vector<uint32_t>& px, int x, int y) const {
        return px[size_t(y) * size_t(app->ScreenWidth()) + size_t(x)] & 0xFFFFFF;
    }
    // Background and world rectangle are grey and white, with equal channels, so green alone
    // serves as brightness.
    static int Green(uint32_t c) { return int((c >> 8) & 0xFF); }

    GlowHooks glowHooks;
};

TEST_F(GlowGl, WorldGlowsAndTheInterfaceStaysSharp) {
    struct Case {
        int level;
        bool needsShaders;
    } cases[] = {{1, false}, {3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // Leaves out only the level that needs shaders; level 1 has been checked by then and the
        // test still passes.
        if (c.needsShaders && !app->pixelShader11) {
            std::printf("level %d skipped: the device has no pixel shader 1.1\n", c.level);
            continue;
        }
        ASSERT_TRUE(::CreateGlowTargets(*app, c.level));
        // The rectangles are not handed to GlowFrame: as live objects they are found by
        // DrawObjectLayers, so they have to exist until the frame is done. Layer 0 is drawn as
        // part of the world, layer 13 as interface.
        RectObject world(0, 200, 200, 400, 400, 0xFFFFFFFF);
        RectObject ui(13, 600, 100, 700, 200, 0xFFFF0000);
        const std::vector<uint32_t> px = GlowFrame();
        ASSERT_FALSE(px.empty());
        // The interface rectangle is exact, inside and at its edges.
        for (auto [x, y] : {std::pair{650, 150}, {600, 100}, {699, 199}})
            EXPECT_EQ(At(px, x, y), 0xFF0000u) << x << "," << y;
        // The rectangle covers columns 600 to 699, so column 599 is the first one outside; pure
        // red there would mean that the edge had spread.
        EXPECT_NE(At(px, 599, 150), 0xFF0000u);
        // The world's rectangle is bright; just outside its edge the glow lifts the background
        // above what it is far away.
        EXPECT_GT(Green(At(px, 300, 300)), 0xC0);
        // Column 402 is two pixels past the right edge at 400, while (100, 600) lies 200 rows
        // below the rectangle. Without the glow both would show the same cleared background, so
        // any difference comes from the blur.
        const int nearEdge = Green(At(px, 402, 300));
        const int farAway = Green(At(px, 100, 600));
        EXPECT_GT(nearEdge, farAway) << std::hex << At(px, 402, 300) << " " << At(px, 100, 600);
        ::ReleaseGlowTargets(*app);
    }
}

}  // namespace
