// The try-on window on the GL backend with the demo install's own character model: opened with
// an item, its draw puts the dressed model inside the window's viewport (x + 18, y + 152,
// 194 x 313) and nothing anywhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>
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
#include "model/ModelFiles.h"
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

// A wing item wears its add-on model from the add-on manager while it is put on, on the weapon
// dummies, which the wing stand holds at the back: the wing stands out on both sides of the
// body's upper half, and the body hides it where they overlap. Taking it off and closing the
// window give it back.
TEST_F(WebPreviewGl, AWingItemWearsItsAddOnWhilePutOn) {
    std::string error;
    ASSERT_TRUE(datatool::WriteCharacterDemo(root, &error)) << error;  // the wing and its texture
    preview = std::make_unique<InterWebPreview>(nullptr, kFrameX, kFrameY);
    preview->Open(true);
    preview->TryOn(1008000331);
    ASSERT_TRUE(ManagerWebPreviewModel().Exists());
    ASSERT_NE(AddOnManager(), nullptr);
    EXPECT_EQ(AddOnManager()->CacheSize(), 1u) << datatool::kDemoWingFile << " is loaded";
    const auto draw = [this] {
        dev->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        dev->BeginScene();
        preview->OnMessage(UiMessageKind::kDrawContent, UiDrawPass::kMain, 0);
        dev->EndScene();
        return fakes::ReadBackBuffer(dev, W, H);
    };
    const fakes::BackBuffer worn = draw();
    preview->OnMessage(UiMessageKind::kClick, PreviewButton::kTakeOff, 0);
    EXPECT_EQ(AddOnManager()->CacheSize(), 0u) << "taken off: no add-on";
    const fakes::BackBuffer bare = draw();
    ASSERT_TRUE(worn.ok && bare.ok);
    // The wing is what the two pictures do not share (the pose is the same at time 0).
    int view[4];
    preview->Viewport(view);
    const int centre = view[0] + view[2] / 2;
    int wing = 0, left = 0, right = 0, overBody = 0, bodyTop = H, bodyBottom = 0;
    int wingTop = H, wingBottom = 0;
    for (int y = view[1]; y < view[1] + view[3]; ++y)
        for (int x = view[0]; x < view[0] + view[2]; ++x) {
            const uint32_t a = worn.At(x, y) & 0xFFFFFF, b = bare.At(x, y) & 0xFFFFFF;
            const bool body = b != (kClear & 0xFFFFFF);
            if (body && x == centre) {
                bodyTop = std::min(bodyTop, y);
                bodyBottom = std::max(bodyBottom, y);
            }
            if (a == b)
                continue;
            ++wing;
            wingTop = std::min(wingTop, y);
            wingBottom = std::max(wingBottom, y);
            overBody += body;
            (x < centre ? left : right) += 1;
        }
    ASSERT_LT(bodyTop, bodyBottom) << "the body stands in the middle of the view";
    EXPECT_GT(wing, 400) << "the wing shows in the view";
    EXPECT_GT(left, 100) << "on the body's one side";
    EXPECT_GT(right, 100) << "and on its other";
    EXPECT_EQ(overBody, 0) << "the wing stands behind the body, never over it";
    // Hung from the back: between the shoulders and the waist, never up at the raised hands.
    EXPECT_GT(wingTop, bodyTop + 20);
    EXPECT_LT(wingBottom, (bodyTop + bodyBottom) / 2 + 40);
    preview->OnMessage(UiMessageKind::kClick, PreviewButton::kPutOn, 0);
    EXPECT_EQ(AddOnManager()->CacheSize(), 1u);
    preview->Open(false);
    EXPECT_EQ(AddOnManager()->CacheSize(), 0u) << "closed: the add-on is given back";
}

// A costume of the model manager's costume table wears what its entry names: with a head code
// of its own (0 here) the armour's hand and leg pieces come off, with -1 they stay; the legs are
// the lowest part of the demo body, so the lowest rows of the view tell the two apart.
TEST_F(WebPreviewGl, ACostumeTableEntryTakesTheLegsOffForAHeadOfItsOwn) {
    constexpr uint64_t kOwnHead = 16900600, kNoHeadOfItsOwn = 16900601;
    std::vector<modelfiles::PartRecord> table;
    for (const auto& [id, head] : {std::pair{kOwnHead, 0}, std::pair{kNoHeadOfItsOwn, -1}}) {
        modelfiles::PartRecord r{};
        modelfiles::SetPartRecordId(r, static_cast<int64_t>(id));
        const int32_t codes[4] = {head, 0, 1, 0};  // head, face, body, fifth
        std::memcpy(r.data() + 8, codes, sizeof codes);
        table.push_back(r);
    }
    {
        const modelfiles::Bytes bytes = modelfiles::WritePartTable(table, false);
        std::ofstream out(root + "datas/Scriptor/wonjak.cfg", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    ModelDeviceCaps caps;
    caps.vertexShaders = true;
    ASSERT_TRUE(InstallModelManager(caps));  // the table is read when the manager starts
    ASSERT_NE(ModelManager()->FindPartA(static_cast<int64_t>(kOwnHead)), nullptr);
    WebPreviewWorld().itemKind = [](uint64_t, int* kind) {
        *kind = kCostumeKind;
        return true;
    };
    preview = std::make_unique<InterWebPreview>(nullptr, kFrameX, kFrameY);
    preview->Open(true);
    int view[4];
    preview->Viewport(view);
    const auto lowRows = [&](uint64_t costume) {
        preview->TryOn(costume);
        EXPECT_TRUE(ManagerWebPreviewModel().Exists());
        dev->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        dev->BeginScene();
        preview->OnMessage(UiMessageKind::kDrawContent, UiDrawPass::kMain, 0);
        dev->EndScene();
        const fakes::BackBuffer shot = fakes::ReadBackBuffer(dev, W, H);
        EXPECT_TRUE(shot.ok);
        int n = 0;
        for (int y = view[1] + view[3] - 60; y < view[1] + view[3]; ++y)
            for (int x = view[0]; x < view[0] + view[2]; ++x)
                n += (shot.At(x, y) & 0xFFFFFF) != (kClear & 0xFFFFFF);
        return n;
    };
    EXPECT_GT(lowRows(kNoHeadOfItsOwn), 200) << "the legs stay under a costume without a head";
    EXPECT_EQ(lowRows(kOwnHead), 0) << "a head of its own takes them off";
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
