// The pet quick-slot bar drawn by the GL backend and read back at 1024 x 768, in both shapes:
// the attack action's icon in slot 0, a potion's count under slot 1 and that slot's auto-use
// toggle checked. Each picture is one colour.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "../PetFixture.h"
#include "app/TRfont.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/EngineContext.h"
#include "fakes/GlReadBack.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "windows/status/pets/InterPetQuickslot.h"

namespace {

using namespace platform::gfx;
using pet_test::PetFixture;

// Renders the quick-slot bar on a GL device and checks single pixels of the result, once upright
// and once lying. The pictures, item rows and device are set up before Build creates the windows;
// the bar is then filled, shown, drawn, read back and turned for the second pass. Engine device,
// texture loader, text font and quick-slot links are shared state, so the end of the test puts
// them back. Teardown runs from the windows down to the device, whose last reference must be gone.
constexpr int kW = 1024, kH = 768;
// Each picture has its own colour, so one pixel is enough to tell which of them was drawn there.
constexpr uint32_t kFrameV = 0xFF304060u, kFrameH = 0xFF604030u, kAction = 0xFF20C0C0u;
constexpr uint32_t kUsing = 0xFFE0E020u, kCanUse = 0xFF207020u, kNotUse = 0xFF505050u;
const std::string kData = "..\\datas\\interface\\DATA\\";

// A minimal object for the bar's own-pet link; it answers 1 to any message.
struct Pet : OBJECT {
    Pet() : OBJECT(0, true) {}
    intptr_t OnMessage(int, intptr_t, intptr_t) override { return 1; }
};

class PetBarGl : public PetFixture {};

TEST_F(PetBarGl, BothShapesShowTheActionTheCountAndTheCheckedToggle) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    IDirect3D9* d3d = CreateGlDirect3D();
    ASSERT_NE(d3d, nullptr);
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kW, kH, &dev), D3D_OK);
    rozu::Engine().device = dev;
    rozu::D3DXTextureFileLoader files;
    rozu::SetTextureFileLoader(&files);
    auto gdi = platform::font::CreateHeadlessFont({});
    auto font = std::make_unique<TRfont>();
    ASSERT_TRUE(font->Create(gdi.get(), dev));
    SetMainTextFont(font.get());
    Pet pet;
    {
        fakes::SolidBitmapShell gl;
        SetUiRenderer(nullptr);
        // These assignments follow the shell's construction, so the GL device and the file loader
        // are the ones in force when Build runs.
        rozu::Engine().device = dev;
        rozu::SetTextureFileLoader(&files);
        gl.screenW = kW;
        gl.screenH = kH;
        gl.images[kData + "pet_qSlot_vWindow.bmp"] = {96, 560, kFrameV};
        gl.images[kData + "pet_qSlot_hWindow.bmp"] = {560, 96, kFrameH};
        for (const char* s : {"v", "h"}) {
            gl.images[kData + "pet_qSlot_" + s + "CanUse.bmp"] = {32, 32, kCanUse};
            gl.images[kData + "pet_qSlot_" + s + "Using.bmp"] = {32, 32, kUsing};
            gl.images[kData + "pet_qSlot_" + s + "NotUse.bmp"] = {32, 32, kNotUse};
        }
        gl.images["..\\datas\\interface\\item\\8600005.d2s"] = {32, 32, kAction};
        // Rows 0 to 6 receive the action ids 8600001 to 8600007 and row 7 the potion. Index 4 is
        // thus the attack action 8600005, whose icon picture was registered above.
        GameData().items[0].SetU64(0, 8600001);
        for (int i = 1; i < 7; ++i)
            GameData().items[static_cast<size_t>(i)].SetU64(0, 8600001 + static_cast<uint64_t>(i));
        GameData().items[7].SetU64(0, 1000000179);
        GameData().items[7].SetU8(74, 7);
        Build();
        // The link captures the local pet by reference, so it has to be reset before this test
        // returns.
        PetQuickslotLinks().ownPet = [&pet]() -> OBJECT* { return &pet; };
        auto& bar = *manager->WindowAs<InterPetQuickslot>(InterfaceWindowSlot::kInterPetQuickslot);
        bar.LoadSlotFile("Nobody", 1);  // no file: the attack action in slot 0
        ASSERT_EQ(bar.entries[0].id, 8600005);
        // Puts the potion with a count of 12 into slot 1, with 60 as the code the pet's bag has in
        // the item answers.
        ASSERT_TRUE(bar.SetItemEntry(1000000179, 0, 12, 1, 60, 0, false));
        // Control 21 is the auto-use toggle of slot 1, as the assertion after it confirms.
        bar.OnMessage(1012, 21, 0);
        ASSERT_TRUE(bar.toggleChecked[1]);
        bar.ToggleVisible(false, false);
        ASSERT_EQ(bar.ShownOrientation(), 0);
        // Clears to black and draws only the given frame, so a pixel the frame misses cannot pass
        // for one of the picture colours.
        const auto draw = [&](InterWindow& frame) {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            dev->BeginScene();
            frame.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
            dev->EndScene();
            return fakes::ReadBackBuffer(dev, kW, kH);
        };
        const auto near = [](uint32_t a, uint32_t b) { return fakes::NearRgb(a, b, 12); };
        for (int shape = 0; shape < 2; ++shape) {
            InterWindow& frame = *bar.frames[shape];
            const int fx = frame.x, fy = frame.y;
            fakes::BackBuffer shot = draw(frame);
            ASSERT_TRUE(shot.ok);
            const auto show = [&](int x, int y) {
                std::ostringstream s;
                s << "shape " << shape << " " << x << "," << y << " " << std::hex << shot.At(x, y);
                return s.str();
            };
            const uint32_t back = shape == 0 ? kFrameV : kFrameH;
            // Neighbouring slots lie 36 pixels apart, downwards in the upright bar (34, 70, 106)
            // and to the right in the lying one (33, 69, 105). The toggles stand beside the slots
            // in the first shape and below them in the second.
            const int s0x = shape == 0 ? 26 : 33, s0y = shape == 0 ? 34 : 26;
            const int s1x = shape == 0 ? 26 : 69, s1y = shape == 0 ? 70 : 26;
            const int t1x = shape == 0 ? 60 : 69, t1y = shape == 0 ? 70 : 60;
            const int t2x = shape == 0 ? 60 : 105, t2y = shape == 0 ? 106 : 60;
            // Only one of the two points lies on the bar: 200 down fits the upright 96 by 560
            // picture, 200 across the lying 560 by 96 one. Hence the or.
            EXPECT_TRUE(near(shot.At(fx + 2, fy + 200), back) || near(shot.At(fx + 200, fy + 2), back))
                << show(fx + 2, fy + 200);
            // Samples the upper half of the 32-pixel icon, above the rows where a count is
            // written.
            EXPECT_TRUE(near(shot.At(fx + s0x + 16, fy + s0y + 8), kAction))
                << show(fx + s0x + 16, fy + s0y + 8);
            EXPECT_TRUE(near(shot.At(fx + t1x + 16, fy + t1y + 16), kUsing))
                << show(fx + t1x + 16, fy + t1y + 16);
            // Slot 2 was given no item, so its toggle shows the not-use picture.
            EXPECT_TRUE(near(shot.At(fx + t2x + 16, fy + t2y + 16), kNotUse))
                << show(fx + t2x + 16, fy + t2y + 16);
            // The count "12" under slot 1: some of its pixels are not the frame's colour.
            int text = 0;
            // Scans 20 by 14 pixels at the foot of slot 1. More than three must differ from the
            // frame, which does not depend on the exact glyph shapes.
            for (int y = s1y + 18; y < s1y + 32; ++y)
                for (int x = s1x; x < s1x + 20; ++x)
                    text += !near(shot.At(fx + x, fy + y), back) ? 1 : 0;
            EXPECT_GT(text, 3) << show(fx + s1x + 4, fy + s1y + 24);
            if (shape == 0) {
                // Control 10 turns the bar, so the next pass finds the second frame shown. After
                // the last pass no turn is needed.
                bar.OnMessage(1012, 10, 0);
                ASSERT_EQ(bar.ShownOrientation(), 1);
            }
        }
        // The windows go first, then the UI's device objects, then the textures, so nothing is
        // released while a window still uses it.
        manager.reset();
        ReleaseUiDeviceObjects();
        gl.textures.clear();
    }
    PetQuickslotLinks() = PetQuickslotLinkSet{};
    SetMainTextFont(nullptr);
    font.reset();
    rozu::SetTextureFileLoader(nullptr);
    rozu::Engine().device = nullptr;
    // A reference count of 0 proves that windows, textures and font have all let go of the device;
    // one leaked reference fails the test here.
    EXPECT_EQ(dev->Release(), 0u);
    d3d->Release();
}

}  // namespace
