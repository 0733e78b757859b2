// The try-on window on the GL backend with the demo install's own character model: opened with
// an item, its draw puts the dressed model inside the window's viewport (x + 18, y + 152,
// 194 x 313) and nothing anywhere else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "DemoCharacters.h"
#include "DemoEffects.h"
#include "fakes/DemoModelGl.h"
#include "fakes/GlReadBack.h"
#include "fakes/UiFakes.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "model/AddOn.h"
#include "model/D3DModel.h"
#include "ui/WindowManager.h"
#include "windows/trade/web/InterWebPreview.h"

namespace {

namespace gfx = platform::gfx;

constexpr uint32_t W = 480, H = 560;
constexpr uint32_t kClear = 0xFF203040;
constexpr int kFrameX = 100, kFrameY = 20;

struct WebPreviewGl : fakes::DemoModelGlTest {
    void SetUp() override {
        if (const char* why = fakes::GlDeviceUnavailable())
            GTEST_SKIP() << why;
        ASSERT_NO_FATAL_FAILURE(OpenDemoDevice(W, H));
        UseDemoInstall();
        ModelDeviceCaps caps;
        caps.vertexShaders = true;
        ASSERT_TRUE(InstallModelManager(caps));
        GetFrameClock().deltaSeconds = 0;
        saved = WebPreviewWorld();
        look.assign(kPreviewLookSize, 0);
        WebPreviewWorld().ownGender = [] { return 1; };
        WebPreviewWorld().ownClass = [] { return 1; };
        WebPreviewWorld().itemKind = [](uint64_t, int* kind) {
            *kind = 3;
            return true;
        };
        WebPreviewWorld().ownLook = [this] {
            PreviewOwnLook own;
            own.look = look.data();
            return own;
        };
        WebPreviewWorld().model = [] { return &ManagerWebPreviewModel(); };
        shell = std::make_unique<fakes::FakeUiShell>();
        wm = std::make_unique<WindowManager>();
    }
    void TearDown() override {
        preview.reset();
        ManagerWebPreviewModel().Release();
        SetAddOnManager(nullptr);
        wm.reset();
        shell.reset();
        WebPreviewWorld() = saved;
        ResetGameGlobalsForTests();
        if (dev)
            CloseDemoDevice();
    }
    WebPreviewLinks saved;
    std::vector<uint8_t> look;
    std::unique_ptr<fakes::FakeUiShell> shell;
    std::unique_ptr<WindowManager> wm;
    std::unique_ptr<InterWebPreview> preview;
};

TEST_F(WebPreviewGl, TheOwnModelIsDrawnInsideTheViewportOnly) {
    preview = std::make_unique<InterWebPreview>(nullptr, kFrameX, kFrameY);
    preview->Open(true);
    preview->TryOn(1008000243);
    ASSERT_TRUE(ManagerWebPreviewModel().Exists()) << "the own demo model is built";
    dev->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    dev->BeginScene();
    preview->OnMessage(UiMessageKind::kDrawContent, UiDrawPass::kMain, 0);
    dev->EndScene();
    const fakes::BackBuffer shot = fakes::ReadBackBuffer(dev, W, H);
    ASSERT_TRUE(shot.ok);
    int view[4];
    preview->Viewport(view);
    ASSERT_EQ(view[0], kFrameX + 18);
    ASSERT_EQ(view[1], kFrameY + 152);
    int inside = 0, outside = 0;
    for (int y = 0; y < static_cast<int>(H); ++y)
        for (int x = 0; x < static_cast<int>(W); ++x) {
            const bool drawn = (shot.At(x, y) & 0xFFFFFF) != (kClear & 0xFFFFFF);
            const bool in = x >= view[0] && x < view[0] + view[2] && y >= view[1] &&
                            y < view[1] + view[3];
            (in ? inside : outside) += drawn;
        }
    EXPECT_GT(inside, 500) << "the model stands in the viewport";
    EXPECT_EQ(outside, 0);
    // Closed, the window draws nothing.
    preview->Open(false);
    dev->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    dev->BeginScene();
    preview->OnMessage(UiMessageKind::kDrawContent, UiDrawPass::kMain, 0);
    dev->EndScene();
    const fakes::BackBuffer after = fakes::ReadBackBuffer(dev, W, H);
    ASSERT_TRUE(after.ok);
    int left = 0;
    for (int y = view[1]; y < view[1] + view[3]; ++y)
        for (int x = view[0]; x < view[0] + view[2]; ++x)
            left += (after.At(x, y) & 0xFFFFFF) != (kClear & 0xFFFFFF);
    EXPECT_EQ(left, 0);
}

// A wing item wears its add-on model from the add-on manager while it is put on; taking it off
// and closing the window give it back.
TEST_F(WebPreviewGl, AWingItemWearsItsAddOnWhilePutOn) {
    const std::string file = WingAddOnName(PreviewClassLetter(1), 1);
    const modelfiles::Bytes bytes = WriteAddOnFile(datatool::DemoWingAddOn());
    std::filesystem::create_directories(root + "datas/mesh");
    {
        std::ofstream out(root + "datas/mesh/" + file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    preview = std::make_unique<InterWebPreview>(nullptr, kFrameX, kFrameY);
    preview->Open(true);
    preview->TryOn(1008000331);
    ASSERT_TRUE(ManagerWebPreviewModel().Exists());
    ASSERT_NE(AddOnManager(), nullptr);
    EXPECT_EQ(AddOnManager()->CacheSize(), 1u) << file << " is loaded";
    preview->OnMessage(UiMessageKind::kClick, PreviewButton::kTakeOff, 0);
    EXPECT_EQ(AddOnManager()->CacheSize(), 0u) << "taken off: no add-on";
    preview->OnMessage(UiMessageKind::kClick, PreviewButton::kPutOn, 0);
    EXPECT_EQ(AddOnManager()->CacheSize(), 1u);
    preview->Open(false);
    EXPECT_EQ(AddOnManager()->CacheSize(), 0u) << "closed: the add-on is given back";
}

// A costume whose effect file the demo holds (the angel wings, by their id) brings that effect
// onto the model while it is shown, and taking the costume off takes the effect with it.
TEST_F(WebPreviewGl, ATriedCostumeBringsItsEffect) {
    std::string error;
    ASSERT_TRUE(datatool::WriteDemoEffects(root, &error)) << error;
    // The effect names climb from the program's folder, as the client runs.
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::create_directories(root + "client");
    std::filesystem::current_path(root + "client");
    struct Back {
        std::filesystem::path to;
        ~Back() { std::filesystem::current_path(to); }
    } back{was};
    constexpr uint64_t kAngelWings = 16900312;
    WebPreviewWorld().itemKind = [](uint64_t item, int* kind) {
        *kind = item == kAngelWings ? kCostumeKind : 3;
        return true;
    };
    preview = std::make_unique<InterWebPreview>(nullptr, kFrameX, kFrameY);
    preview->Open(true);
    const auto effectLines = [this] {
        int n = 0;
        // The log is written where the program runs.
        for (const std::string& line : log.Lines("client/test.log"))
            n += line.find("web preview costume effect") != std::string::npos &&
                 line.find("angelwing.fxm") != std::string::npos;
        return n;
    };
    preview->TryOn(kAngelWings);
    ASSERT_TRUE(ManagerWebPreviewModel().Exists());
    EXPECT_EQ(effectLines(), 1) << "the costume's effect file is loaded onto the model";
    preview->OnMessage(UiMessageKind::kClick, PreviewButton::kTakeOff, 0);
    preview->OnMessage(UiMessageKind::kClick, PreviewButton::kPutOn, 0);
    EXPECT_EQ(effectLines(), 2) << "put on again: loaded again";
}

}  // namespace
