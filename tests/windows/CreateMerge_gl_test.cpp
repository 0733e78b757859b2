// Character creation and the server merge screen drawn by the GL backend with one-colour
// pictures and read back: creation's two panels where the screen width puts them once the slide
// is over (nothing of them while it runs), and the merge screen's loading picture with its bar
// lit up to the bar's width.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "core/D3DXTextureFileLoader.h"
#include "core/EngineContext.h"
#include "core/Texture.h"
#include "fakes/GlReadBack.h"
#include "fakes/LoginFakes.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/WindowManager.h"
#include "windows/pregame/InterCreate.h"
#include "windows/pregame/InterServerUnity.h"

namespace {

using namespace platform::gfx;

constexpr UINT kW = 1024, kH = 768;

// Serves one-colour textures on the real device for the paths a test has registered. Each texture
// is made at its first request and kept in the map, which owns it; callers get a borrowed pointer.
struct GlShell : fakes::SolidImageShell {
    rozu::cTexture* LoadInterfaceTexture(const char* path, bool) override {
        // A null path is looked up as an empty one. A path that was not registered gives null, so
        // the screens run without their other pictures and only the registered ones are drawn.
        auto it = images.find(path ? path : "");
        if (it == images.end())
            return nullptr;
        // The reference is to the map's own entry, so a texture that could not be made leaves it
        // null and the next request tries again.
        auto& made = textures[it->first];
        if (!made) {
            const auto& im = it->second;
            made = fakes::SolidBitmapTexture(im.w, im.h, im.argb);
            if (!made)
                return nullptr;
        }
        return made.get();
    }
    // Nothing is freed here since the map owns the textures, and a later load of the same path
    // returns the same one. They go when TearDown clears the map.
    void UnloadTexture(rozu::cTexture*) override {}
};

// The preview reports that it was built but draws nothing, which leaves the gap between the two
// panels black for the test to sample.
class QuietCreate : public CreateScreenServices {
public:
    bool BuildPreview(int, int, uint32_t) override { return true; }
    void AdvancePreview(float) override {}
    void DrawPreview() override {}
    void ReleasePreview() override {}
    void PlayVoice(const char*) override {}
};

// No preview is ever built here, and the resolution stays at index 1 whatever is set.
class QuietMerge : public MergeScreenServices {
public:
    bool BuildPreview(int, const CharacterSummary&, const uint8_t*) override { return false; }
    void AdvancePreview(int) override {}
    void DrawPreview(int) override {}
    void ReleasePreview(int) override {}
    int ResolutionIndex() override { return 1; }
    void SetResolution(int) override {}
    std::string ClassTitle(int, int, int) override { return {}; }
};

// These build the keys for the images map. A key has to match the path the screen asks for, or the
// load returns null and the picture is missing.
std::string Data(const char* name) {
    return std::string("..\\datas\\interface\\DATA\\") + name;
}
std::string Merge(const char* name) {
    return std::string("..\\datas\\interface\\ServerUnity\\") + name;
}

class CreateMergeGl : public ::testing::Test {
protected:
    void SetUp() override {
        // This comes before world and shell are made, so a null d3d tells TearDown that there is
        // nothing else to undo.
        d3d = CreateGlDirect3D();
        if (!d3d)
            GTEST_SKIP() << "no display with OpenGL 2.1";
        world = std::make_unique<logintest::LoginWorld>();
        shell = std::make_unique<GlShell>();
        SetUiRenderer(nullptr);
        rozu::SetTextureFileLoader(&files);
        ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kW, kH, &dev), D3D_OK);
        rozu::Engine().device = dev;
        shell->screenW = kW;
        shell->screenH = kH;
        // The services are members of the fixture, so TearDown takes these pointers back before
        // the fixture goes.
        SetCreateScreenServices(&create);
        SetMergeScreenServices(&merge);
    }
    void TearDown() override {
        SetCreateScreenServices(nullptr);
        SetMergeScreenServices(nullptr);
        if (!d3d)
            return;
        // Device objects and the shell's textures go before the device, and the device before d3d.
        // Shell and world are destroyed in the reverse of the order they were made.
        ReleaseUiDeviceObjects();
        rozu::SetTextureFileLoader(nullptr);
        rozu::Engine().device = nullptr;
        shell->textures.clear();
        shell.reset();
        world.reset();
        dev->Release();
        d3d->Release();
    }
    // Updates the given frames, then draws one picture: the owner first, then the visible frames
    // over it. The owner gets no update, so a test has to advance it itself.
    fakes::BackBuffer Draw(const std::initializer_list<InterWindow*>& frames, INTERBASE* owner) {
        for (InterWindow* f : frames)
            f->OnMessage(UiMessageKind::kUpdate, 0, 0);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        if (owner)
            owner->OnMessage(UiMessageKind::kDraw, 0, 0);
        // Visibility is read after the updates, so a frame that its own update shows or hides is
        // drawn accordingly.
        for (InterWindow* f : frames)
            if (f->visible)
                f->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
        dev->EndScene();
        return fakes::ReadBackBuffer(dev, kW, kH);
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    std::unique_ptr<logintest::LoginWorld> world;
    std::unique_ptr<GlShell> shell;
    rozu::D3DXTextureFileLoader files;
    QuietCreate create;
    QuietMerge merge;
};

TEST_F(CreateMergeGl, CreationPanelsShowAfterTheSlide) {
    constexpr uint32_t left = 0xFF3060C0u, right = 0xFFC06030u;
    shell->images[Data("create_box_left.bmp")] = {256, 512, left};
    shell->images[Data("create_box_right.bmp")] = {256, 512, right};
    WindowManager manager;
    InterCreate w;
    // In whole numbers this is 256 * 170 / 387 = 112, so the sampled row y + 480 is 592, inside a
    // panel that spans 112 to 624.
    const int y = (int(kH) - 512) * 170 / 387;
    const int lx = CreateLeftPanelX(int(kW)), rx = CreateRightPanelX(int(kW));
    // Two updates of half a second are needed: after the first the slide still runs, after the
    // second it is over. Draw sends nothing to w in between, so it does not advance the slide.
    shell->frameSeconds = 0.5f;
    w.OnMessage(UiMessageKind::kUpdate, 0, 0);
    fakes::BackBuffer shot = Draw({w.leftPanel, w.rightPanel}, nullptr);
    ASSERT_TRUE(shot.ok);
    EXPECT_EQ(shot.At(lx + 240, y + 480), 0u) << "nothing while the camera slides";
    w.OnMessage(UiMessageKind::kUpdate, 0, 0);
    // With no time passing, the updates inside the next Draw cannot move anything on.
    shell->frameSeconds = 0.0f;
    ASSERT_FALSE(w.sliding);
    shot = Draw({w.leftPanel, w.rightPanel}, nullptr);
    ASSERT_TRUE(shot.ok);
    // Corners away from the texts and buttons; one pixel inside each edge.
    EXPECT_TRUE(fakes::NearRgb(shot.At(lx + 240, y + 480), left & 0xFFFFFF, 8))
        << std::hex << shot.At(lx + 240, y + 480);
    EXPECT_TRUE(fakes::NearRgb(shot.At(rx + 240, y + 480), right & 0xFFFFFF, 8))
        << std::hex << shot.At(rx + 240, y + 480);
    // Two pixels left of each panel must still be black, which pins down the panels' left edges.
    EXPECT_EQ(shot.At(lx - 2, y + 480), 0u);
    EXPECT_EQ(shot.At(rx - 2, y + 480), 0u);
    // The left panel ends at lx + 256 and the right one begins at rx, so this is the middle of the
    // space between them.
    EXPECT_EQ(shot.At((lx + 256 + rx) / 2, y + 480), 0u) << "the gap where the preview stands";
}

TEST_F(CreateMergeGl, TheMergeBarIsLitUpToItsWidth) {
    constexpr uint32_t back = 0xFF204080u, gauge = 0xFFE0C020u;
    shell->images[Merge("LoadingBack.bmp")] = {1024, 1024, back};
    shell->images[Merge("LoadingGage.bmp")] = {1024, 32, gauge};
    WindowManager manager;
    InterServerUnity w;
    // The state is set by hand instead of running a merge. Both windows are hidden so that they
    // cannot cover the sampled pixels.
    w.sending = true;
    w.gaugeWidth = 300;
    w.mainWindow->visible = 0;
    w.messageWindow->visible = 0;
    // With an empty list only w is drawn, and it gets no update that could change the width of
    // 300.
    const fakes::BackBuffer shot = Draw({}, &w);
    ASSERT_TRUE(shot.ok);
    // The bar starts at x 152 and is lit to 152 + 300 = 452. Samples 162 and 447 fall inside and
    // 462 outside; as the gauge picture is 1024 wide, drawing it uncut would colour 462 too.
    const int barY = 722 + 9;
    EXPECT_TRUE(fakes::NearRgb(shot.At(152 + 10, barY), gauge & 0xFFFFFF, 8))
        << std::hex << shot.At(162, barY);
    EXPECT_TRUE(fakes::NearRgb(shot.At(152 + 295, barY), gauge & 0xFFFFFF, 8));
    EXPECT_TRUE(fakes::NearRgb(shot.At(152 + 310, barY), back & 0xFFFFFF, 8))
        << std::hex << shot.At(462, barY) << " past the bar's width: the loading picture";
    EXPECT_TRUE(fakes::NearRgb(shot.At(500, 300), back & 0xFFFFFF, 8));
}

}  // namespace
