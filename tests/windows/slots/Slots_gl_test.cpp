// Slot icons drawn by the GL backend and read back: an item with its count in the stack list
// under the dark shade, a cool-down shade ending at its edge, and the held icon centred at the
// pointer through the cursor's drawing link. The headless font draws each glyph as a solid box.
#include <gtest/gtest.h>

#include <memory>

#include "../../ui/UiTestEnv.h"
#include "app/Cursor.h"
#include "app/TRfont.h"
#include "core/EngineContext.h"
#include "fakes/GlReadBack.h"
#include "framework/GameDataTables.h"
#include "platform/base/Clock.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "windows/hud/InterMAIN.h"
#include "ui/ToolTipRender.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ItemTooltip.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/QuickClass.h"
#include "windows/slots/SlotClock.h"
#include "windows/slots/SlotLinks.h"
#include "windows/slots/SlotObject.h"
#include "windows/slots/SlotsInstall.h"

namespace {

using namespace platform::gfx;

constexpr UINT kSize = 256;
constexpr uint32_t kIconColour = 0xFF40C080u;
const char* const kIconPath = "..\\datas\\interface\\ITEM\\2001.d2s";

bool Near(uint32_t a, uint32_t b, int tolerance = 8) {
    return fakes::NearRgb(a, b, tolerance);
}

// The icon's colour with alpha a of black over it.
uint32_t Shaded(uint32_t rgb, int keep) {
    uint32_t out = 0;
    for (int s = 0; s < 24; s += 8)
        out |= ((((rgb >> s) & 0xFF) * static_cast<uint32_t>(keep)) / 255) << s;
    return out;
}

class SlotsGl : public ::testing::Test {
protected:
    void SetUp() override {
        d3d_ = CreateGlDirect3D();
        if (!d3d_)
            GTEST_SKIP() << "no display with OpenGL 2.1";
        // The shell's headless device is replaced by the GL one.
        shell_ = std::make_unique<fakes::SolidImageShell>();
        ASSERT_EQ(fakes::CreateReadBackDevice(d3d_, kSize, kSize, &dev_), D3D_OK);
        rozu::Engine().device = dev_;
        shell_->screenW = shell_->screenH = kSize;
        shell_->images[kIconPath] = {48, 48, kIconColour};
        gdi_ = platform::font::CreateHeadlessFont({});
        font_ = std::make_unique<TRfont>();
        ASSERT_TRUE(font_->Create(gdi_.get(), dev_));
        SetMainTextFont(font_.get());
        fakes::ResetFrameworkState();
        ResetGameData();
        GameData().items[0].SetU64(0, 2001);
        ResetSlotTickForTests();
        ResetSlotGlobalsForTests();
    }
    void TearDown() override {
        if (!d3d_)
            return;
        SetMainTextFont(nullptr);
        font_.reset();
        ReleaseUiDeviceObjects();
        rozu::Engine().device = nullptr;
        shell_->textures.clear();
        shell_.reset();
        EXPECT_EQ(dev_->Release(), 0u);
        fakes::ResetFrameworkState();
        ResetGameData();
        ResetSlotTickForTests();
        d3d_->Release();
    }
    fakes::BackBuffer Draw(const std::function<void()>& draw) {
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev_->BeginScene();
        draw();
        dev_->EndScene();
        return fakes::ReadBackBuffer(dev_, kSize, kSize);
    }

    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* dev_ = nullptr;
    std::unique_ptr<fakes::SolidImageShell> shell_;
    std::unique_ptr<platform::font::Font> gdi_;
    std::unique_ptr<TRfont> font_;
    platform::base::ManualClock clock_{1000};
    platform::base::ScopedClock scoped_{clock_};
};

TEST_F(SlotsGl, CountStandsBottomRightOverTheDarkShade) {
    std::unique_ptr<ItemClass> item(ItemClass::ItemClassFromId(2001, 0, 7, 0));
    ASSERT_NE(item->icon, nullptr);
    item->SetListId(7);
    item->x = 20;
    item->y = 20;
    item->inUseMark = 1;
    const fakes::BackBuffer shot =
        Draw([&] { item->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0); });
    ASSERT_TRUE(shot.ok);
    const uint32_t dark = Shaded(kIconColour & 0xFFFFFF, 75);
    EXPECT_TRUE(Near(shot.At(30, 30), dark)) << std::hex << shot.At(30, 30);
    EXPECT_TRUE(Near(shot.At(10, 30), 0)) << "beside the icon";
    // The count's glyph: white, in the bottom right corner of the icon.
    int white = 0, whiteElsewhere = 0;
    for (int y = 21; y < 69; ++y)
        for (int x = 20; x < 68; ++x) {
            if (!Near(shot.At(x, y), 0xFFFFFF, 24))
                continue;
            (x >= 68 - 8 && y >= 68 - 15 ? white : whiteElsewhere)++;
        }
    EXPECT_GT(white, 10);
    EXPECT_EQ(whiteElsewhere, 0);
}

TEST_F(SlotsGl, CoolDownShadeEndsAtItsEdge) {
    std::unique_ptr<ItemClass> item(ItemClass::ItemClassFromId(2001, 0, 1, 0));
    item->x = 20;
    item->y = 100;
    item->SetCoolTime(1000, 3);
    clock_.Advance(500);
    item->OnMessage(UiMessageKind::kUpdate, 0, 0);
    // 48 wide, half done: the shade runs to 20 + 48 - 16 = 52.
    const fakes::BackBuffer shot =
        Draw([&] { item->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0); });
    ASSERT_TRUE(shot.ok);
    const uint32_t dark = Shaded(kIconColour & 0xFFFFFF, 75);
    EXPECT_TRUE(Near(shot.At(50, 120), dark)) << std::hex << shot.At(50, 120);
    EXPECT_TRUE(Near(shot.At(54, 120), kIconColour & 0xFFFFFF)) << std::hex << shot.At(54, 120);
    EXPECT_TRUE(Near(shot.At(66, 120), kIconColour & 0xFFFFFF)) << std::hex << shot.At(66, 120);
}

TEST_F(SlotsGl, TheHeldIconIsCentredAtThePointer) {
    InstallSlotControls();
    std::unique_ptr<ItemClass> item(ItemClass::ItemClassFromId(2001, 0, 1, 0));
    ASSERT_TRUE(GetCursorLinks().drawIcon);
    const fakes::BackBuffer shot =
        Draw([&] { GetCursorLinks().drawIcon(item.get(), 128, 128, 255); });
    ASSERT_TRUE(shot.ok);
    const uint32_t icon = kIconColour & 0xFFFFFF;
    for (auto [x, y] : {std::pair{105, 105}, {150, 150}, {128, 128}, {105, 150}})
        EXPECT_TRUE(Near(shot.At(x, y), icon)) << x << "," << y << " " << std::hex
                                               << shot.At(x, y);
    for (auto [x, y] : {std::pair{102, 128}, {154, 128}, {128, 102}, {128, 154}})
        EXPECT_TRUE(Near(shot.At(x, y), 0)) << x << "," << y << " " << std::hex << shot.At(x, y);
}

// A colour with alpha a over another, as the blending lays it.
uint32_t Over(uint32_t argb, uint32_t below) {
    const uint32_t a = argb >> 24;
    uint32_t out = 0;
    for (int s = 0; s < 24; s += 8) {
        const uint32_t top = (argb >> s) & 0xFF, under = (below >> s) & 0xFF;
        out |= ((top * a + under * (255 - a)) / 255) << s;
    }
    return out;
}

// The grid's hover pass over a grey backdrop: the slot under the mouse takes the hover tint,
// its neighbours stay grey; a held object the grid does not take turns the tint red.
TEST_F(SlotsGl, TheSlotUnderTheMouseTakesTheHoverColourOnly) {
    fakes::FakeCursor pointer(*shell_);
    ListCtrl grid(SlotKind::kChosic, 3, nullptr);
    grid.listId = 4;
    const int32_t xy[6] = {20, 40, 60, 40, 100, 40};
    grid.SetSlotRects(xy, 3);
    shell_->mouseX = 75;
    shell_->mouseY = 55;
    constexpr uint32_t kGrey = 0xFF808080u;
    const auto pass = [&] {
        DrawColorRect(0, 0, kSize, kSize, kGrey);
        grid.OnMessage(UiMessageKind::kDraw, UiDrawPass::kPre, 0);
    };
    fakes::BackBuffer shot = Draw(pass);
    ASSERT_TRUE(shot.ok);
    const uint32_t blue = Over(kHoverColour, kGrey) & 0xFFFFFF;
    EXPECT_TRUE(Near(shot.At(70, 50), blue, 4)) << std::hex << shot.At(70, 50);
    EXPECT_TRUE(Near(shot.At(61, 42), blue, 4)) << std::hex << shot.At(61, 42);
    for (auto [x, y] : {std::pair{30, 50}, {110, 50}, {70, 30}, {94, 50}})
        EXPECT_TRUE(Near(shot.At(x, y), kGrey & 0xFFFFFF, 4))
            << x << "," << y << " " << std::hex << shot.At(x, y);

    Cursor hand;
    std::unique_ptr<ItemClass> item(ItemClass::ItemClassFromId(2001, 0, 1, 0));
    hand.draggedObject = item.get();
    hand.dragging = 1;
    shot = Draw(pass);
    hand.draggedObject = nullptr;
    ASSERT_TRUE(shot.ok);
    EXPECT_TRUE(Near(shot.At(70, 50), Over(kRefuseColour, kGrey) & 0xFFFFFF, 4))
        << std::hex << shot.At(70, 50);
}

// The HUD's quick bar shows its shortcut icons at the bar's places, the current page only.
TEST_F(SlotsGl, TheQuickBarShowsItsIconsAtTheirPlaces) {
    ListCtrl bar(SlotKind::kQuick, 30, nullptr);
    bar.listId = 13;
    int32_t frameX = 10, frameY = 150;
    bar.LinkParent(&frameX, &frameY);
    std::vector<int32_t> xy;
    for (int i = 0; i < 30; ++i)
        xy.insert(xy.end(), {2 + 37 * (i % 10), 14});
    bar.SetSlotRects(xy.data(), 30);
    std::unique_ptr<ItemClass> icon(ItemClass::ItemClassFromId(2001, 0, 1, 0));
    for (int slot : {1, 13}) {
        auto* shortcut = new QuickClass(0);
        shortcut->icon = icon->icon;
        shortcut->coolKind = QuickCoolKind::kNone;
        bar.InsertSlot(shortcut, slot);
    }
    QuickSlotPage = 0;
    const fakes::BackBuffer shot =
        Draw([&] { bar.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0); });
    QuickSlotPage = 0;
    ASSERT_TRUE(shot.ok);
    const uint32_t colour = kIconColour & 0xFFFFFF;
    // Slot 1: x 10 + 2 + 37 = 49, y 150 + 14 = 164, 32 x 32.
    EXPECT_TRUE(Near(shot.At(60, 175), colour)) << std::hex << shot.At(60, 175);
    EXPECT_TRUE(Near(shot.At(45, 175), 0)) << "left of slot 1";
    // Slot 13 is on page 1: slot 3's place stays empty.
    EXPECT_TRUE(Near(shot.At(10 + 2 + 37 * 3 + 10, 175), 0));
}

// An item's tooltip drawn by the renderer at its place: the translucent back over the frame,
// the red title's glyphs red and the blue option row's glyphs blue.
TEST_F(SlotsGl, AnItemTooltipShowsItsColouredRowsOverTheFrame) {
    GameData().items[1].SetU64(0, 1000000358);  // a book for other jobs than the own job 2
    GameData().items[1].SetText(8, 64, "Book");
    OwnCharacterInfo().job = 2;
    shell_->images["..\\datas\\interface\\ITEM\\1000000358.d2s"] = {32, 32, kIconColour};
    std::unique_ptr<ItemClass> book(ItemClass::ItemClassFromId(1000000358, 9, 1, 0));
    book->SetListId(1);
    book->x = 40;
    book->y = 40;
    book->options[1] = {3, 0, 5};
    fakes::FakeCursor pointer(*shell_);
    shell_->mouseX = 50;
    shell_->mouseY = 50;
    CToolTipRender renderer(nullptr);
    SetToolTipRenderer(&renderer);
    TooltipBuild rows;
    BuildItemTooltip(*book, false, rows);
    int blueRow = -1;
    for (int i = 0; i <= rows.Last(); ++i)
        if (rows.Colour(i) == tipcolour::kBlue)
            blueRow = i;
    ASSERT_GT(blueRow, 0);
    ASSERT_EQ(rows.Colour(0), tipcolour::kRed);
    constexpr uint32_t kFrame = 0xFF808080u;
    const fakes::BackBuffer shot = Draw([&] {
        DrawColorRect(0, 0, kSize, kSize, kFrame);
        book->OnMessage(UiMessageKind::kDraw, UiDrawPass::kToolTip, 0);
        renderer.Draw();
    });
    SetToolTipRenderer(nullptr);
    ASSERT_TRUE(shot.ok);
    // Left of the mouse by the width less 16 (kept 16 from the edge), 16 below the icon.
    const int left = renderer.BoxX(), top = renderer.BoxY();
    EXPECT_EQ(left, 16);
    EXPECT_EQ(top, 40 + 16);
    const uint32_t back = Over(0xB4000000u, kFrame) & 0xFFFFFF;
    EXPECT_TRUE(Near(shot.At(left - 1, top - 3), back, 4)) << std::hex << shot.At(left - 1, top - 3);
    EXPECT_TRUE(Near(shot.At(left + renderer.BoxWidth() + 6, top), kFrame & 0xFFFFFF, 4))
        << "beside the box";
    const auto count = [&](int row, auto test) {
        int n = 0;
        for (int y = top + 15 * row; y < top + 15 * row + 15; ++y)
            for (int x = left; x < left + renderer.BoxWidth(); ++x)
                n += test(shot.At(x, y)) ? 1 : 0;
        return n;
    };
    const auto channel = [](uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); };
    const int red = count(0, [&](uint32_t p) {
        return channel(p, 16) > 200 && channel(p, 8) < 40 && channel(p, 0) < 40;
    });
    const int blue = count(blueRow, [&](uint32_t p) {
        return channel(p, 0) > 200 && channel(p, 16) < 140 && channel(p, 8) < 140;
    });
    EXPECT_GT(red, 10) << "the title's glyphs";
    EXPECT_GT(blue, 5) << "the option row's glyphs";
}

}  // namespace
