// The martial-arts window drawn by the GL backend and read back at 1024 x 768: the attack page
// with a learned technique's icon unshaded, an unlearned one shaded under its learn button, and
// the name and skill-points line. Each picture is one colour.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/TRfont.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/EngineContext.h"
#include "core/Texture.h"
#include "fakes/GlReadBack.h"
#include "fakes/RecordingObject.h"
#include "framework/GameDataTables.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/WindowManager.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/SharedOperations.h"
#include "windows/skills/InterMugong.h"
#include "windows/skills/MugongTable.h"

namespace {

using namespace platform::gfx;
namespace T = mugong_table;

constexpr int W = 1024, H = 768;
// Three opaque ARGB colours far enough apart that one sampled pixel tells which picture was drawn
// there.
constexpr uint32_t kPage = 0xFF3050A0u, kLearn = 0xFFE0E020u, kIcon = 0xFF20E020u;

// Serves one-colour pictures by path, so the test needs no art files. The sizes matter to the
// checks: a 32 x 32 icon is sampled at +16 and the 16 x 16 button at +8, their middles.
struct MugongShell : fakes::SolidBitmapShell {
    MugongShell() {
        for (const char* p : kMugongPages)
            images[p] = {280, 445, kPage};
        images[kMugongLearnImage] = {16, 16, kLearn};
        for (int id : {101100, 101101, 101102})
            images["..\\datas\\interface\\MUGONG\\" + std::to_string(id) + ".d2s"] = {32, 32, kIcon};
    }
};

// Fills entry t of a record. The id sits at the entry's own offset and the other fields are
// relative to it; t is the place in the record, while slot is the place on the page.
void Technique(MugongRecord& r, int t, uint32_t id, int slot) {
    const size_t at = T::EntryAt(t);
    r.SetU32(at, id);
    r.SetU16(at + T::kLevel, 1);
    r.SetU32(at + T::kEntryPoints, 1);
    r.SetU8(at + T::kEntrySlot, static_cast<uint8_t>(slot));
}

TEST(MugongGl, TheAttackPageShowsTheLearnedIconTheLearnButtonAndThePoints) {
    // Skips before any global state is touched, so nothing has to be undone.
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    fakes::ResetFrameworkState();
    ResetGameData();
    GameData().SizeTables();
    MugongRecord& art = GameData().mugongs[0];
    art.SetU32(0, 101100);
    // The count has to match the two entries written below.
    art.SetU8(T::kEntryCount, 2);
    Technique(art, 0, 101101, 1);
    Technique(art, 1, 101102, 2);
    ClearCharacterRecords();
    CharacterInfo& own = OwnCharacterInfo();
    std::strcpy(own.name, "Own");
    own.level = 10;
    own.skillPoints = 7;
    // Flags take four bytes per page slot, low byte first, so slot 1 starts at byte 4: 0xED + 0x8A
    // * 256 + 0x01 * 65536 = 101101. Nothing is written at byte 8, which leaves slot 2 unlearned.
    own.statBlock[4] = 0xED;  // page slot 1 learned: 101101 = 0x18AED
    own.statBlock[5] = 0x8A;
    own.statBlock[6] = 0x01;
    OwnMugongValues().dataValid = 1;

    IDirect3D9* d3d = CreateGlDirect3D();
    ASSERT_NE(d3d, nullptr);
    MugongShell shell;
    shell.screenW = W;
    shell.screenH = H;
    SetUiRenderer(nullptr);
    rozu::D3DXTextureFileLoader files;
    rozu::SetTextureFileLoader(&files);
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(fakes::CreateReadBackDevice(d3d, W, H, &dev), D3D_OK);
    rozu::Engine().device = dev;
    auto gdi = platform::font::CreateHeadlessFont({});
    auto font = std::make_unique<TRfont>();
    ASSERT_TRUE(font->Create(gdi.get(), dev));
    SetMainTextFont(font.get());
    {
        // The inner block destroys the window, then the manager, while the font and the device
        // still exist.
        WindowManager manager;
        InterMugong window(100, 50, 0, nullptr);
        window.FillPages(nullptr);
        window.ShowNameAndPoints();
        window.Toggle();
        window.OnMessage(8, 0, 0);
        ASSERT_TRUE(window.Shown());
        // Black differs from all three picture colours, so an area left undrawn cannot pass for a
        // page, icon or button.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        window.frame->Draw();
        dev->EndScene();
        fakes::BackBuffer shot = fakes::ReadBackBuffer(dev, W, H);
        ASSERT_TRUE(shot.ok);
        auto near = [](uint32_t a, uint32_t b, int t = 12) { return fakes::NearRgb(a, b, t); };
        const int fx = 100, fy = 50;
        // A point inside the 280 x 445 page but away from the sampled slots shows the page picture
        // itself.
        EXPECT_TRUE(near(shot.At(fx + 250, fy + 300), kPage)) << std::hex << shot.At(fx + 250, fy + 300);
        // Slot 1 (86, 85) holds the learned technique at full colour; slot 2 (138, 85) the
        // unlearned one, shaded, with its learn button 17 to its left.
        EXPECT_TRUE(near(shot.At(fx + 86 + 16, fy + 85 + 16), kIcon))
            << std::hex << shot.At(fx + 86 + 16, fy + 85 + 16);
        // Only a difference from the full icon colour is required; the exact shade is left open.
        const uint32_t shaded = shot.At(fx + 138 + 16, fy + 85 + 16);
        EXPECT_FALSE(near(shaded, kIcon)) << std::hex << shaded;
        // The button's left edge is 138 - 17 = 121. The same step from slot 1 gives 86 - 17 = 69,
        // where no button may appear.
        EXPECT_TRUE(near(shot.At(fx + 121 + 8, fy + 85 + 8), kLearn))
            << std::hex << shot.At(fx + 121 + 8, fy + 85 + 8);
        EXPECT_FALSE(near(shot.At(fx + 69 + 8, fy + 85 + 8), kLearn)) << "no button once learned";
        // The name at (72, 400) and the points at (175, 400), 50 x 14.
        int text = 0;
        // Counts the pixels of the 50 x 14 box that stand out from the page. The tolerance is 40
        // instead of 12, so faint edges do not count as text.
        for (int y = fy + 400; y < fy + 414; ++y)
            for (int x = fx + 175; x < fx + 225; ++x)
                text += !near(shot.At(x, y), kPage, 40);
        // A low threshold proves that something was written without tying the test to glyph
        // shapes.
        EXPECT_GT(text, 5) << "the points line";
    }
    // Teardown runs from users to owners: the font is unhooked before it is destroyed, and the
    // shell's textures go before the device, which goes before the Direct3D object.
    OwnMugongValues() = MugongValues{};
    ClearCharacterRecords();
    ResetGameData();
    SetMainTextFont(nullptr);
    font.reset();
    ReleaseUiDeviceObjects();
    rozu::SetTextureFileLoader(nullptr);
    rozu::Engine().device = nullptr;
    shell.textures.clear();
    dev->Release();
    d3d->Release();
}

}  // namespace
