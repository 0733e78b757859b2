// The consignment market drawn by the GL backend and read back at 1280 x 1024: a result page's
// rows with their item, seller and price texts in the board's columns (the price in its colour),
// the category drop-downs filled from the category file, and the sell popup's total and fee
// lines once a bag item is registered and a price typed. Each picture is one colour.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "MarketFixture.h"
#include "fakes/GlReadBack.h"
#include "fakes/WindowGl.h"
#include "ui/CheckBoxes.h"
#include "ui/UiDraw.h"

namespace {

using namespace platform::gfx;
using markettest::kPotion;
using markettest::kSword;

constexpr int W = 1280, H = 1024;
constexpr int kMainW = 800, kMainH = 570, kSellW = 290, kSellH = 400;
constexpr uint32_t kMain = 0xFF203040u, kSell = 0xFF402030u;
const std::string kDir = "..\\datas\\interface\\DATA\\";

class MarketGl : public markettest::MarketFixture {
public:
    void SetUp() override {
        if (const char* why = fakes::GlDeviceUnavailable())
            GTEST_SKIP() << why;
        gl = std::make_unique<fakes::SolidBitmapShell>();
        gl->images[kDir + "AUTOSELL_MAIN.bmp"] = {kMainW, kMainH, kMain};
        gl->images[kDir + "AUTOSELL_POPUP_SELL.bmp"] = {kSellW, kSellH, kSell};
        ASSERT_NO_FATAL_FAILURE(window.Open(*gl, W, H));
        ASSERT_NO_FATAL_FAILURE(window.OpenFont());
        // Two headers and a tree of two top categories, the first with a child.
        const datawriters::Bytes file = datawriters::MarketCategoryFile({{"0", "Kind", "0"},
                                                                         {"0", "Sub", "0"},
                                                                         {"6", "Arms", "1"},
                                                                         {"9", "Blade", "2"},
                                                                         {"7", "Cloth", "1"}});
        platform::fs::WriteWholeFile(kMarketCategoryFile, file.data(), file.size());
        SetText(kNoCategoryText, "None");
        // The market made again with the pictures of this shell and the file above.
        InterAutosell::DestroyAtExit();
        m = InterAutosell::Get();
        m->Toggle();
        sent.clear();
    }
    void TearDown() override {
        if (!gl)
            return;
        InterAutosell::DestroyAtExit();
        manager.reset();
        window.Close(*gl);
        gl.reset();
    }
    fakes::BackBuffer Draw(InterWindow* frame) {
        IDirect3DDevice9* dev = window.dev;
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        frame->Draw();
        dev->EndScene();
        return fakes::ReadBackBuffer(dev, W, H);
    }
    // The pixels of a region near the colour: a text's glyphs drawn in it.
    static int Near(const fakes::BackBuffer& shot, int x0, int y0, int w, int h, uint32_t colour,
                    int tolerance = 60) {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                n += fakes::NearRgb(shot.At(x, y), colour, tolerance);
        return n;
    }
    // The pixels of a region that are not the window's colour: what was drawn on it.
    static int Ink(const fakes::BackBuffer& shot, int x0, int y0, int w, int h, uint32_t back) {
        return w * h - Near(shot, x0, y0, w, h, back, 12);
    }
    static std::string Show(const fakes::BackBuffer& shot, int x, int y) {
        std::ostringstream s;
        s << x << "," << y << " " << std::hex << shot.At(x, y);
        return s.str();
    }

    std::unique_ptr<fakes::SolidBitmapShell> gl;
    fakes::WindowGl window;
};

// A page of three rows: the item's name, the seller and the price each in their column of the
// board (x 150, 356 and 475 from the window, rows 34 pixels from y 177); the price in the
// colour of its size; nothing in the fourth row.
TEST_F(MarketGl, AResultPageShowsItemSellerAndPriceInTheirColumns) {
    ListAnswer(3, {{41, "Walker", kSword, 3, 1000},
                   {42, "Mira", kPotion, 1, 150000},
                   {43, "Bram", kSword, 1, 12000000000LL}});
    ASSERT_EQ(m->resultTable->Count(), 3);
    const fakes::BackBuffer shot = Draw(m->mainFrame);
    ASSERT_TRUE(shot.ok);
    const int fx = m->mainFrame->x, fy = m->mainFrame->y;
    ASSERT_EQ(fx, (W - kMainW) / 2);
    EXPECT_TRUE(fakes::NearRgb(shot.At(fx + 20, fy + 300), kMain, 12))
        << Show(shot, fx + 20, fy + 300);
    const auto row = [&](int i) { return fy + 177 + 34 * i; };
    constexpr uint32_t kWhite = 0xFFFFFF, kGreen = 0x48DE6C, kYellow = 0xF0FA05;
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(Near(shot, fx + 150, row(i), 206, 34, kWhite), 15) << "the item, row " << i;
        EXPECT_GT(Near(shot, fx + 356, row(i), 119, 34, kWhite), 15) << "the seller, row " << i;
        EXPECT_EQ(Near(shot, fx + 475, row(i), 213, 34, kWhite, 30), 0) << "the price is coloured";
    }
    EXPECT_GT(Near(shot, fx + 475, row(1), 213, 34, kGreen, 30), 15) << "150,000G";
    EXPECT_EQ(Near(shot, fx + 475, row(1), 213, 34, kYellow, 30), 0);
    EXPECT_GT(Near(shot, fx + 475, row(2), 213, 34, kYellow, 30), 15) << "12,000,000,000G";
    EXPECT_EQ(Near(shot, fx + 475, row(2), 213, 34, kGreen, 30), 0);
    EXPECT_EQ(Near(shot, fx + 150, row(3), 538, 34, kMain, 12), 538 * 34) << "no fourth row";
    // Left of the board, beside the rows: the window's colour only.
    EXPECT_EQ(Near(shot, fx + 100, row(0), 16, 3 * 34, kMain, 12), 16 * 3 * 34);
}

// The drop-downs filled from the file: each shows its header; the first one's list, open, holds
// the header and the two top categories on a dark band; the second offers nothing to choose
// until the first is chosen ("None", grey), then the child of the choice. The lists open over
// the second row of drop-downs, so a list's text is what opening it added to the closed picture.
TEST_F(MarketGl, TheCategoryDropDownsShowTheFilesEntries) {
    ComboBox* first = m->categories.boxes[0];
    ComboBox* second = m->categories.boxes[1];
    ASSERT_EQ(first->GetCount(), 3);
    constexpr int kBoxW = 167, kRow = 20;
    constexpr uint32_t kWhite = 0xFFFFFF, kGrey = 0x969696;
    const int fx = m->mainFrame->x, fy = m->mainFrame->y;
    const int x0 = fx + 52, y0 = fy + 98, x1 = fx + 229;
    const fakes::BackBuffer closed = Draw(m->mainFrame);
    ASSERT_TRUE(closed.ok);
    EXPECT_GT(Near(closed, x0, y0, kBoxW, kRow, kWhite), 10) << "Kind";
    EXPECT_GT(Near(closed, x1, y0, kBoxW, kRow, kWhite), 10) << "Sub";
    const auto band = [&](const fakes::BackBuffer& shot, int x, int r) {
        return !fakes::NearRgb(shot.At(x + kBoxW - 3, y0 + r * kRow + kRow / 2), kMain, 12);
    };
    EXPECT_FALSE(band(closed, x0, 1)) << "closed, no list";
    const auto open = [&](ComboBox* box) {
        box->open = true;
        const fakes::BackBuffer shot = Draw(m->mainFrame);
        box->open = false;
        return shot;
    };
    // The pixels near the colour in row r of the list at x that the closed picture lacks.
    const auto added = [&](const fakes::BackBuffer& shot, int x, int r, uint32_t colour) {
        int n = 0;
        for (int y = y0 + r * kRow; y < y0 + (r + 1) * kRow; ++y)
            for (int px = x; px < x + kBoxW; ++px)
                n += fakes::NearRgb(shot.At(px, y), colour, 60) &&
                     !fakes::NearRgb(closed.At(px, y), colour, 60);
        return n;
    };

    fakes::BackBuffer shot = open(first);
    for (int r = 1; r <= 3; ++r)
        EXPECT_TRUE(band(shot, x0, r)) << "row " << r;
    EXPECT_FALSE(band(shot, x0, 4)) << "under the last entry";
    EXPECT_GT(added(shot, x0, 2, kWhite), 10) << "Arms";
    EXPECT_GT(added(shot, x0, 3, kWhite), 10) << "Cloth";

    ASSERT_EQ(second->GetCount(), 2);
    shot = open(second);
    EXPECT_TRUE(band(shot, x1, 2));
    EXPECT_EQ(added(shot, x1, 2, kWhite), 0) << "None is not white";
    EXPECT_GT(added(shot, x1, 2, kGrey), 10) << "None in grey";

    // Arms chosen: the second list offers Blade, choosable, and nothing under it.
    first->SetCurSel(1);
    Frame();
    ASSERT_EQ(m->categories.value[0], 6);
    shot = open(second);
    EXPECT_GT(added(shot, x1, 2, kWhite), 10) << "Blade";
    EXPECT_FALSE(band(shot, x1, 3)) << "one entry only";
}

// A bag sword registered and a price typed: the total line shows the price and the fee line
// its thousandth, right-aligned in their boxes (166, 114 and 166, 200, 98 wide); a total below
// the lowest allowed shows a fee of 0, a single glyph.
TEST_F(MarketGl, TheSellPopupShowsTheTotalAndTheComputedFee) {
    Bag(4, kSword, 1);
    Click(101);
    ASSERT_TRUE(m->sellPopup->visible);
    m->RegisterFromInventory(4, kSword);
    ASSERT_NE(m->sellList->At(0), nullptr);
    const int px = m->sellPopup->x, py = m->sellPopup->y;
    const auto lines = [&](const char* price, int* total, int* fee, int* under) {
        Type(price);
        Frame();
        const fakes::BackBuffer shot = Draw(m->sellPopup);
        ASSERT_TRUE(shot.ok);
        EXPECT_TRUE(fakes::NearRgb(shot.At(px + 20, py + 250), kSell, 12))
            << Show(shot, px + 20, py + 250);
        *total = Ink(shot, px + 166, py + 112, 98, 18, kSell);
        *fee = Ink(shot, px + 166, py + 198, 98, 18, kSell);
        *under = Ink(shot, px + 166, py + 222, 98, 40, kSell);
    };
    int total = 0, fee = 0, under = 0;
    ASSERT_NO_FATAL_FAILURE(lines("12,345,678", &total, &fee, &under));
    EXPECT_STREQ(m->feeText->GetText(), "12,345");
    EXPECT_GT(total, 30) << "12,345,678";
    EXPECT_GT(fee, 20) << "12,345";
    EXPECT_EQ(under, 0);
    int smallTotal = 0, zeroFee = 0;
    ASSERT_NO_FATAL_FAILURE(lines("9,999", &smallTotal, &zeroFee, &under));
    EXPECT_STREQ(m->feeText->GetText(), "0");
    EXPECT_GT(zeroFee, 0) << "0";
    EXPECT_GT(fee, 3 * zeroFee) << "six digits against one";
    EXPECT_GT(total, smallTotal);
}

// The main window and the sell popup draw their pictures over their own rectangles, the sizes
// they are centred and laid out by: a texture's power-of-two stretch would carry the main
// window's 800 x 570 to 1,024 square, over the HUD's bar and the chat below it.
TEST_F(MarketGl, TheWindowsDrawTheirPicturesAtThePicturesSizes) {
    const struct {
        InterWindow* frame;
        int w, h;
        uint32_t colour;
    } windows[] = {{m->mainFrame, kMainW, kMainH, kMain}, {m->sellPopup, kSellW, kSellH, kSell}};
    for (const auto& c : windows) {
        SCOPED_TRACE(c.w);
        ASSERT_EQ(c.frame->width, c.w);
        ASSERT_EQ(c.frame->height, c.h);
        const fakes::BackBuffer shot = Draw(c.frame);
        ASSERT_TRUE(shot.ok);
        // Drawn one row down, as every frame picture is.
        const int x = c.frame->x, y = c.frame->y + 1;
        EXPECT_TRUE(fakes::NearRgb(shot.At(x + 2, y + 2), c.colour, 12)) << Show(shot, x + 2, y + 2);
        EXPECT_TRUE(fakes::NearRgb(shot.At(x + c.w - 3, y + c.h - 3), c.colour, 12))
            << Show(shot, x + c.w - 3, y + c.h - 3);
        EXPECT_TRUE(fakes::NearRgb(shot.At(x + c.w + 2, y + c.h / 2), 0, 12))
            << "right of the window: " << Show(shot, x + c.w + 2, y + c.h / 2);
        EXPECT_TRUE(fakes::NearRgb(shot.At(x + c.w / 2, y + c.h + 2), 0, 12))
            << "below the window: " << Show(shot, x + c.w / 2, y + c.h + 2);
    }
}

}  // namespace
