// The quick bar drawn by the GL backend at 1024 x 768 and read back: rebuilt from the shortcut
// table and the bag, slot 0 shows the potion's icon with its count "5" in 0xFFFF3232, slot 1 the
// technique's icon, slot 2 a stack of twelve with "12" in 0xC89EF9E4; after the server's item
// cool-down (8497) for the potion its slot is shaded. Before that two left presses move the
// potion from slot 0 to slot 3, its held icon drawn at the pointer on the way. Icons are served in one colour each.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "HudFixture.h"
#include "app/TRfont.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/EngineContext.h"
#include "core/Texture.h"
#include "fakes/GlReadBack.h"
#include "fakes/WindowGl.h"
#include "framework/CoolTime.h"
#include "framework/GameDataTables.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/WindowManager.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterMAIN.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/hud/QuickSlots.h"
#include "windows/manager/UserFiles.h"
#include "windows/items/BagList.h"
#include "windows/items/InterInventory.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotsInstall.h"
#include "app/CDirectInput.h"
#include "app/Cursor.h"
#include "framework/GameGlobals.h"

namespace {

using namespace platform::gfx;

constexpr int W = 1024, H = 768;
constexpr uint32_t kPotionIcon = 0xFF20C020u, kArtIcon = 0xFF2060F0u, kStackIcon = 0xFFC0C0C0u;
constexpr uint32_t kGround = 0xFF404040u;
constexpr uint64_t kPotion = 2001, kStack = 1008000034;
constexpr int32_t kTechnique = 101101;

struct GlShell : fakes::SolidImageShell {
    GlShell() {
        for (const datatool::DemoImage& d : hudtest::AllDemoPictures())
            images[hudtest::PictureKey(d.path.c_str())] = {static_cast<uint32_t>(d.width),
                                                           static_cast<uint32_t>(d.height),
                                                           kGround};
        images[hudtest::PictureKey("..\\datas\\interface\\ITEM\\2001.d2s")] = {32, 32, kPotionIcon};
        images[hudtest::PictureKey("..\\datas\\interface\\MUGONG\\101101.d2s")] = {32, 32, kArtIcon};
        images[hudtest::PictureKey("..\\datas\\interface\\ITEM\\1008000034.d2s")] = {32, 32,
                                                                                    kStackIcon};
    }
    rozu::cTexture* LoadInterfaceTexture(const char* path, bool) override {
        auto it = images.find(hudtest::PictureKey(path));
        if (it == images.end())
            return nullptr;
        auto& made = textures[it->first];
        if (!made)
            made = fakes::SolidBitmapTexture(it->second.w, it->second.h, it->second.argb);
        return made.get();
    }
    bool ImageFileSize(const char* path, int* w, int* h) override {
        return SolidImageShell::ImageFileSize(hudtest::PictureKey(path).c_str(), w, h);
    }
    void UnloadTexture(rozu::cTexture*) override {}
};

bool Near(uint32_t a, uint32_t b, int tolerance = 12) {
    return fakes::NearRgb(a, b, tolerance);
}

TEST(QuickBarGl, IconsCountsAndTheCoolDownShadeLandOnTheirPixels) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    fakes::ResetFrameworkState();
    ClearCharacterRecords();
    AscLayout = 0;
    hudtest::InstallFolder folder;
    GlShell shell;
    fakes::WindowGl gl;
    ASSERT_NO_FATAL_FAILURE(gl.Open(shell, W, H));
    ASSERT_NO_FATAL_FAILURE(gl.OpenFont());
    IDirect3DDevice9* const dev = gl.dev;

    ResetGameData();
    GameData().SizeTables();
    GameData().items[0].SetU64(0, kPotion);
    GameData().items[0].SetU32(424, 3);  // a consumable: counted
    GameData().items[1].SetU64(0, kStack);
    GameData().mugongs[0].SetU32(0, kTechnique / 10 * 10);
    GameData().mugongs[0].SetU8(333, 1);
    GameData().mugongs[0].SetU32(336, kTechnique);
    ResetCoolTimeTable();
    CoolTimeRecord row;
    row.id = static_cast<int64_t>(kPotion);
    row.values[0] = 3000;
    CoolTimeTable().push_back(row);
    QuickSlotPage = 0;

    ClearInterfaceWindowRegistry();
    InstallSlotControls();
    InstallInventory();
    InterfaceWorld().ownId = [] { return 7; };
    {
        WindowManager windows;
        IFManager manager;
        InterMAIN hud(300, 200, 0, &manager);
        hudtest::OwnCharacter me;
        // The table as the manager's load left it (no file here: empty), then the shortcuts.
        ShortcutRecord* table = ShortcutTable();
        table[0] = {0, 0, 5, kPotion};
        table[1] = {2, 0, 0, static_cast<uint64_t>(kTechnique)};
        table[2] = {0, 1, 12, kStack};
        // The bag: the potion five times in slot 0, the stack of twelve in slot 1.
        std::vector<uint8_t> bag(static_cast<size_t>(kBagContentsSize));
        bag[0] = 7;
        bag[2] = 113;
        const auto put = [&](int slot, uint64_t id, uint16_t count) {
            uint8_t* r = bag.data() + 14 + 88 * slot;
            for (int b = 0; b < 8; ++b)
                r[8 + b] = static_cast<uint8_t>(id >> (8 * b));
            r[16] = static_cast<uint8_t>(count);
        };
        put(0, kPotion, 5);
        put(1, kStack, 12);
        auto* inventory = manager.WindowAs<InterInventory>(InterfaceWindowSlot::kInterInventory);
        ASSERT_NE(inventory, nullptr);
        inventory->OnServerPacket(bag.data(), static_cast<int>(bag.size()));
        hud.RebuildQuickSlots(nullptr);

        auto shoot = [&] {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            dev->BeginScene();
            hud.m_pMainBar->Draw();
            dev->EndScene();
            return fakes::ReadBackBuffer(dev, W, H);
        };
        const int bx = hud.m_pMainBar->x, by = hud.m_pMainBar->y;
        // The share of a slot's upper rows (the count covers the lower right) in a colour.
        const auto share = [&](const fakes::BackBuffer& s, int k, uint32_t colour) {
            const int x0 = bx + hud.quickSlotRect[k].x, y0 = by + hud.quickSlotRect[k].y + 1;
            int n = 0, all = 0;
            for (int y = y0 + 2; y < y0 + 16; ++y)
                for (int x = x0 + 2; x < x0 + 30; ++x, ++all)
                    n += Near(s.At(x, y), colour);
            return n * 100 / all;
        };
        // The pixels of the slot's count label (its lower 12 rows) in the label's colour.
        const auto label = [&](const fakes::BackBuffer& s, int k, uint32_t colour) {
            const int x0 = bx + hud.quickSlotRect[k].x, y0 = by + hud.quickSlotRect[k].y + 20;
            int n = 0;
            for (int y = y0; y < y0 + 13; ++y)
                for (int x = x0; x < x0 + 32; ++x)
                    n += Near(s.At(x, y), colour, 24);
            return n;
        };

        fakes::BackBuffer shot = shoot();
        ASSERT_TRUE(shot.ok);
        EXPECT_GT(share(shot, 0, kPotionIcon), 90) << "the potion on slot 0";
        EXPECT_GT(share(shot, 1, kArtIcon), 90) << "the technique on slot 1";
        EXPECT_GT(share(shot, 2, kStackIcon), 90) << "the stack on slot 2";
        EXPECT_EQ(share(shot, 3, kPotionIcon), 0) << "slot 3 is empty";
        EXPECT_GT(label(shot, 0, 0xFF3232), 4) << "\"5\" in red";
        EXPECT_EQ(label(shot, 1, 0xFF3232), 0) << "the technique has no count";
        // 0xC89EF9E4: alpha 200 over the icon's grey.
        EXPECT_GT(label(shot, 2, 0x9EF9E4), 0) << "\"12\" in its pale colour";
        EXPECT_EQ(label(shot, 2, 0xFF3232), 0);

        // Two left presses move the potion along the bar: the first, over slot 0, puts it into
        // the hand, and the cursor draws the held icon at the pointer (alpha 200) over empty
        // slot 3; the second, over slot 3, puts it down there and the bar is rebuilt.
        Cursor hand;
        auto* bar = dynamic_cast<ListCtrl*>(QuickSlotList);
        ASSERT_NE(bar, nullptr);
        const auto over = [&](int k) {
            shell.mouseX = bx + hud.quickSlotRect[k].x + 16;
            shell.mouseY = by + hud.quickSlotRect[k].y + 16;
            MousePosition() = {shell.mouseX, shell.mouseY};
            SetHoveredObjectIndex(3);  // the bar claims the hover
        };
        const auto shootWithHand = [&] {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            dev->BeginScene();
            hud.m_pMainBar->Draw();
            hand.Draw();
            dev->EndScene();
            return fakes::ReadBackBuffer(dev, W, H);
        };
        // Green over red at the pointer: the potion's colour (0x20C020) blended in.
        const auto greenAtPointer = [&](const fakes::BackBuffer& s) {
            int n = 0;
            for (int y = shell.mouseY + 2; y < shell.mouseY + 8; ++y)
                for (int x = shell.mouseX + 2; x < shell.mouseX + 8; ++x) {
                    const uint32_t p = s.At(x, y);
                    n += static_cast<int>((p >> 8) & 0xFF) > static_cast<int>((p >> 16) & 0xFF) + 80;
                }
            return n;
        };
        over(3);
        EXPECT_EQ(greenAtPointer(shootWithHand()), 0) << "nothing held yet";
        over(0);
        bar->OnMessage(UiMessageKind::kPress, 120, 0);
        ASSERT_NE(hand.draggedObject, nullptr) << "the potion is in the hand";
        over(3);
        EXPECT_GT(greenAtPointer(shootWithHand()), 30) << "the held icon at the pointer";
        bar->OnMessage(UiMessageKind::kPress, 120, 0);
        EXPECT_EQ(hand.draggedObject, nullptr);
        hud.RebuildQuickSlots(nullptr);  // the rebuild the put-down queued for the HUD
        MousePosition() = {0, 0};
        shot = shoot();
        EXPECT_GT(share(shot, 3, kPotionIcon), 90) << "the potion on slot 3";
        EXPECT_EQ(share(shot, 0, kPotionIcon), 0) << "slot 0 empty";
        EXPECT_GT(label(shot, 3, 0xFF3232), 4) << "its count moved along";

        // The potion's cool-down: 0xB4000000 over the icon, 75 / 255 of its colour.
        std::vector<uint8_t> cool(22);
        cool[0] = 7;
        cool[2] = 0x31, cool[3] = 0x21;  // 8497
        for (int b = 0; b < 8; ++b)
            cool[10 + b] = static_cast<uint8_t>(kPotion >> (8 * b));
        hud.OnItemCoolTime(cool.data(), static_cast<int>(cool.size()));
        shot = shoot();
        const uint32_t shaded = 0xFF000000u | ((0x20 * 75 / 255) << 16) | ((0xC0 * 75 / 255) << 8) |
                                (0x20 * 75 / 255);
        EXPECT_GT(share(shot, 3, shaded), 80) << "the potion's slot 3 shaded";
        EXPECT_GT(share(shot, 1, kArtIcon), 90) << "slot 1 not shaded";
    }
    ClearInterfaceWindowRegistry();
    InterfaceWorld() = InterfaceWorldLinks{};
    HudSlotGrids() = {};
    for (int i = 0; i < kShortcutCount; ++i)
        ShortcutTable()[i] = ShortcutRecord{};
    ResetCoolTimeTable();
    ResetGameData();
    gl.Close(shell);
}

}  // namespace
