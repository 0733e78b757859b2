// The manufacture window drawn by the GL backend and read back at 1024 x 768: the recipe page
// with a makeable recipe's icon at full colour and an unmakeable one darkened, and a queued
// recipe's progress step half done (the part still to do under its white shade). Each picture is
// one colour.
#include <gtest/gtest.h>

#include <memory>

#include "app/AppTimer.h"
#include "app/TRfont.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/EngineContext.h"
#include "core/Texture.h"
#include "fakes/GlReadBack.h"
#include "fakes/RecordingObject.h"
#include "framework/GameDataTables.h"
#include "net/PacketDispatcher.h"
#include "platform/base/Clock.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/WindowManager.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/BagList.h"
#include "windows/skills/InterManufacture.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotClock.h"

namespace {

using namespace platform::gfx;

constexpr int W = 1024, H = 768;
// The icon's blue byte is low (0x20), which leaves room for the white shade to raise it visibly.
constexpr uint32_t kPage = 0xFF3050A0u, kIcon = 0xFF20E020u;
constexpr uint64_t kSword = 3002001, kSpear = 3002003, kPotion = 2001, kOre = 3001001;

// Gives every manufacture page the same solid picture, skipping the null entries of the table, and
// the three drawn items a solid icon. The ore has none, since it appears only as a material.
struct CraftShell : fakes::SolidBitmapShell {
    CraftShell() {
        for (const auto& kind : kManufacturePages)
            for (const char* p : kind)
                if (p)
                    images[p] = {256, 512, kPage};
        for (uint64_t id : {kSword, kSpear, kPotion})
            images["..\\datas\\interface\\ITEM\\" + std::to_string(id) + ".d2s"] = {32, 32, kIcon};
    }
};

// Writes a recipe with a single material; the rest of the record stays as the table reset left it.
void Recipe(ItemRecord& r, uint64_t id, uint64_t material, int64_t count) {
    r.SetU64(0, id);
    r.SetU8(kItemClassAt, 1);
    r.SetU8(kItemPartAt, 3);
    r.SetU64(kMaterialListAt, material);
    r.SetU64(kMaterialListAt + 8, static_cast<uint64_t>(count));
}

TEST(CraftGl, TheRecipePageDarkensTheUnmakeableAndAQueuedStepShowsItsProgress) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    fakes::ResetFrameworkState();
    platform::base::ManualClock clock{1000};
    // The manual clock is in place before the two timers are reset, so no real time gets into the
    // progress measured below.
    platform::base::ScopedClock scoped{clock};
    ResetApplicationTimerForTests();
    ResetSlotTickForTests();
    ResetGameData();
    // The tables need their entries before items[0] to items[3] can be written.
    GameData().SizeTables();
    Recipe(GameData().items[0], kSword, kPotion, 2);
    Recipe(GameData().items[1], kSpear, kOre, 3);
    GameData().items[2].SetU64(0, kPotion);
    GameData().items[3].SetU64(0, kOre);
    ClearCharacterRecords();
    OwnCharacterInfo().grade = 2;
    OwnCraftValues() = CraftValues{1, 1, 0, 1000};
    ManufactureLinks().pouchState = [] { return 2; };

    IDirect3D9* d3d = CreateGlDirect3D();
    ASSERT_NE(d3d, nullptr);
    CraftShell shell;
    shell.screenW = W;
    shell.screenH = H;
    SetUiRenderer(nullptr);
    rozu::D3DXTextureFileLoader files;
    // Registers a local object globally, so the pointer is cleared again before the test returns.
    rozu::SetTextureFileLoader(&files);
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(fakes::CreateReadBackDevice(d3d, W, H, &dev), D3D_OK);
    rozu::Engine().device = dev;
    auto gdi = platform::font::CreateHeadlessFont({});
    auto font = std::make_unique<TRfont>();
    ASSERT_TRUE(font->Create(gdi.get(), dev));
    SetMainTextFont(font.get());
    BagList = new ListCtrl(0, kBagSlotTotal, nullptr);
    // Five potions cover the sword's two, while the spear's ore is missing from the bag; this
    // makes one recipe makeable and the other not.
    BagList->InsertSlot(ItemClass::ItemClassFromId(kPotion, 1, 5, 0), 0);
    {
        // The inner block destroys the window and then the manager before the bag, the font and
        // the device they use are released.
        WindowManager manager;
        InterManufacture window(nullptr);
        // The opening answer written out by hand: opcode 145 at byte 2, then 110 as type at 6 and
        // as result at 10.
        uint8_t open[14] = {0, 0, 145, 0, 8, 0, 110, 0, 0, 0, 110, 0, 0, 0};
        {
            const ReceivedPacketScope scope(14);
            window.OnMessage(1006, reinterpret_cast<intptr_t>(open), 0);
        }
        ASSERT_TRUE(window.Shown());
        window.AddRecipe(kSword, 100, 100, 100, 0, 0);
        window.AddRecipe(kSpear, 100, 100, 100, 0, 0);
        // The list must be filled before the recipes in it can be marked and laid out.
        window.FillRecipeList();
        window.MarkMakeable();
        window.LayoutLists();
        window.QueueRecipe(kSword);
        window.StartMaking();
        // Half of the 10 s step, so the shade's edge falls in the middle of the 32-pixel icon.
        clock.Advance(5000);
        const int fx = window.frame->x, fy = window.frame->y;
        // Integer division: (1024 - 256) / 5 gives 153.
        EXPECT_EQ(fx, (W - 256) / 5);
        auto draw = [&] {
            // Clears to black, a colour none of the pictures has, so a spot left undrawn matches
            // neither page nor icon.
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            dev->BeginScene();
            window.frame->Draw();
            // The grids draw themselves in the scene's object pass, over their frame.
            for (ListCtrl* l : {window.recipeList, window.queueList})
                l->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
            dev->EndScene();
            return fakes::ReadBackBuffer(dev, W, H);
        };
        fakes::BackBuffer shot = draw();
        ASSERT_TRUE(shot.ok);
        auto near = [](uint32_t a, uint32_t b, int t = 12) { return fakes::NearRgb(a, b, t); };
        EXPECT_TRUE(near(shot.At(fx + 20, fy + 300), kPage)) << std::hex << shot.At(fx + 20, fy + 300);
        // Row 0 (106, 92) holds the spear (last listed, first shown): no ore, darkened. Row 1
        // (106, 125) the sword of two potions: five in the bag, full colour.
        const uint32_t spear = shot.At(fx + 106 + 16, fy + 92 + 16);
        EXPECT_FALSE(near(spear, kIcon)) << std::hex << spear;
        EXPECT_TRUE(near(shot.At(fx + 106 + 16, fy + 125 + 16), kIcon))
            << std::hex << shot.At(fx + 106 + 16, fy + 125 + 16);
        // The queue's first slot (40, 252), half way through its 10 s: the done left half clear,
        // the right half under the white shade.
        const uint32_t done = shot.At(fx + 40 + 6, fy + 252 + 16);
        const uint32_t todo = shot.At(fx + 40 + 26, fy + 252 + 16);
        EXPECT_TRUE(near(done, kIcon)) << std::hex << done;
        EXPECT_FALSE(near(todo, kIcon)) << std::hex << todo;
        // Compares the blue byte alone: a white shade lifts it above the icon's 32, whereas a dark
        // one would lower it. This tells the progress shade from the unmakeable one.
        EXPECT_GT(todo & 0xFF, kIcon & 0xFF) << "whiter: " << std::hex << todo;
    }
    // The bag list is global, so it is deleted and its pointer cleared for the tests that follow.
    delete BagList;
    BagList = nullptr;
    ManufactureLinks() = ManufactureLinkSet{};
    OwnCraftValues() = CraftValues{};
    InteractionLock = 0;
    ClearCharacterRecords();
    ResetGameData();
    // The global font pointer is cleared before the font is destroyed, and the font, interface
    // objects and textures go before the device they were made on.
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
