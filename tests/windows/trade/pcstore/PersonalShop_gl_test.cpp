// The personal shop drawn by the GL backend and read back at 1024 x 768: the own shop's page
// with two registered items, and the visit of another seller's shop with its items and their
// buy buttons. Each picture is one colour; the headless font draws each glyph as a solid box in
// its text's colour, so a row's icon, name, price and count are found by colour in their places.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "ShopFixture.h"
#include "fakes/GlReadBack.h"
#include "fakes/WindowGl.h"
#include "ui/UiDraw.h"

namespace {

using namespace shoptest;
using namespace platform::gfx;

constexpr int W = 1024, H = 768;
constexpr int kShopW = 290, kShopH = 445;
constexpr uint32_t kOwnBack = 0xFF203040u, kVisitBack = 0xFF302020u, kBuyColour = 0xFF8040C0u;
constexpr uint32_t kPotionIcon = 0xFFC04040u, kSwordIcon = 0xFF40A0E0u;
constexpr uint32_t kWhite = 0xFFFFFF;
// The prices' colours: 150,000 green, 2,000,000 cyan.
constexpr int64_t kGreenPrice = 150000, kCyanPrice = 2000000;
constexpr uint32_t kGreen = 0x48DE6C, kCyan = 0x36F8FF;

std::string Icon(uint64_t id) {
    return "..\\datas\\interface\\ITEM\\" + std::to_string(id) + ".d2s";
}

class ShopGl : public ShopFixture {
public:
    void SetUp() override {
        if (const char* why = fakes::GlDeviceUnavailable())
            GTEST_SKIP() << why;
        gl = std::make_unique<fakes::SolidBitmapShell>();
        gl->images[kShopOwnImages[0]] = {kShopW, kShopH, kOwnBack};
        gl->images[kShopOwnImages[1]] = {kShopW, kShopH, kOwnBack};
        gl->images[kShopVisitImage] = {kShopW, kShopH, kVisitBack};
        gl->images[kShopBuyButtonImage] = {40, 18, kBuyColour};
        gl->images[kShopTitleImage] = {262, 250, 0xFF101010u};
        gl->images[kShopQuantityImage] = {240, 310, 0xFF101010u};
        gl->images[kShopConfirmImage] = {300, 200, 0xFF101010u};
        gl->images[Icon(kPotion)] = {32, 32, kPotionIcon};
        gl->images[Icon(kSword)] = {32, 32, kSwordIcon};
        ASSERT_NO_FATAL_FAILURE(window.Open(*gl, W, H));
        ASSERT_NO_FATAL_FAILURE(window.OpenFont());
        // The manager (and the shop in its slot) made again with the pictures of this shell; the
        // own character stays as the fixture set it.
        const CharacterInfo me = OwnCharacterInfo();
        Build();
        OwnCharacterInfo() = me;
        sent.clear();
    }
    void TearDown() override {
        if (!gl)
            return;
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
    // The pixels of a region near the colour.
    static int Near(const fakes::BackBuffer& shot, int x0, int y0, int w, int h, uint32_t colour,
                    int tolerance = 40) {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                n += fakes::NearRgb(shot.At(x, y), colour, tolerance);
        return n;
    }
    static std::string Show(const fakes::BackBuffer& shot, int x, int y) {
        std::ostringstream s;
        s << x << "," << y << " " << std::hex << shot.At(x, y);
        return s.str();
    }

    std::unique_ptr<fakes::SolidBitmapShell> gl;
    fakes::WindowGl window;
};

// The rows of both windows: the icon at (20, 48) in the window, the name at (78, 47), the price
// at (97, 66) and the count at (220, 48), rows 40 pixels apart.
constexpr int kIconX = 20, kIconY = 48, kNameX = 78, kPriceX = 97, kPriceY = 66, kCountX = 220;
constexpr int kRowStep = 40;

// Two bag items registered at their prices: each row shows the item's icon, its name in white
// and its price in the colour of its size; the third row is the page's picture only.
TEST_F(ShopGl, TheOwnShopPageShowsTwoPricedItems) {
    Bag(3, kPotion, 903, 20);
    Bag(4, kSword, 904, 1);
    TitleAccepted("Fine goods");
    Registered(Item(kPotion, 903, 5, kGreenPrice));
    Registered(Item(kSword, 904, 1, kCyanPrice));
    ASSERT_TRUE(P().PageShown(ShopPage::kOwnShop));
    InterWindow* frame = P().ownShop;
    const fakes::BackBuffer shot = Draw(frame);
    ASSERT_TRUE(shot.ok);
    const int fx = frame->x, fy = frame->y;
    EXPECT_TRUE(fakes::NearRgb(shot.At(fx + 10, fy + 400), kOwnBack, 12))
        << Show(shot, fx + 10, fy + 400);
    const uint32_t icons[2] = {kPotionIcon, kSwordIcon};
    const uint32_t prices[2] = {kGreen, kCyan};
    for (int row = 0; row < 2; ++row) {
        const int y = fy + kRowStep * row;
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_GT(Near(shot, fx + kIconX + 4, y + kIconY + 4, 24, 24, icons[row], 24),
                  24 * 24 * 9 / 10)
            << Show(shot, fx + kIconX + 16, y + kIconY + 16);
        EXPECT_GT(Near(shot, fx + kNameX, y + kIconY - 1, 122, 17, kWhite), 20) << "the name";
        EXPECT_GT(Near(shot, fx + kPriceX, y + kPriceY, 110, 18, prices[row], 30), 20)
            << "the price";
        EXPECT_EQ(Near(shot, fx + kPriceX, y + kPriceY, 110, 18, prices[1 - row], 30), 0)
            << "the other price's colour";
    }
    // The third row: the page's colour only where an icon, a name and a price would be.
    const int y = fy + 2 * kRowStep;
    EXPECT_EQ(Near(shot, fx + kIconX, y + kIconY, 32, 32, kOwnBack, 12), 32 * 32);
    EXPECT_EQ(Near(shot, fx + kNameX, y + kIconY - 1, 122, 36, kOwnBack, 12), 122 * 36);
}

// A visit answer with another seller's two items: the icons, names, prices and counts in the
// visit window's rows. The buy buttons (at 224, 65 in a row, 40 x 18) show their picture under
// the pointer: beside each item, none in the third row.
TEST_F(ShopGl, TheVisitWindowShowsTheSellersItems) {
    Visit({Item(kSword, 11, 1, kCyanPrice), Item(kPotion, 10, 5, kGreenPrice)});
    ASSERT_TRUE(P().PageShown(ShopPage::kVisitShop));
    InterWindow* frame = P().visitShop;
    const int fx = frame->x, fy = frame->y;
    const auto buyAt = [&](int row) { return fy + 65 + kRowStep * row; };
    const auto buy = [&](const fakes::BackBuffer& shot, int row) {
        return Near(shot, fx + 224, buyAt(row), 40, 18, kBuyColour, 12);
    };
    const fakes::FakeCursor cursor(*gl);
    gl->mouseX = fx + 244;
    gl->mouseY = buyAt(1) + 9;
    const fakes::BackBuffer shot = Draw(frame);
    ASSERT_TRUE(shot.ok);
    EXPECT_TRUE(fakes::NearRgb(shot.At(fx + 10, fy + 400), kVisitBack, 12))
        << Show(shot, fx + 10, fy + 400);
    const uint32_t icons[2] = {kSwordIcon, kPotionIcon};
    const uint32_t prices[2] = {kCyan, kGreen};
    for (int row = 0; row < 2; ++row) {
        const int y = fy + kRowStep * row;
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_GT(Near(shot, fx + kIconX + 4, y + kIconY + 4, 24, 24, icons[row], 24),
                  24 * 24 * 9 / 10)
            << Show(shot, fx + kIconX + 16, y + kIconY + 16);
        EXPECT_GT(Near(shot, fx + kNameX, y + kIconY - 1, 122, 17, kWhite), 20) << "the name";
        EXPECT_GT(Near(shot, fx + kPriceX, y + kPriceY, 110, 18, prices[row], 30), 20)
            << "the price";
        EXPECT_GT(40 * 17 - Near(shot, fx + kCountX, y + kIconY, 40, 17, kVisitBack, 12), 5)
            << "the count";
    }
    EXPECT_GT(buy(shot, 1), 40 * 18 * 9 / 10) << "the button under the pointer";
    EXPECT_EQ(buy(shot, 0), 0) << "the other one is not lit";
    EXPECT_EQ(Near(shot, fx + kIconX, fy + 2 * kRowStep + kIconY, 32, 32, kVisitBack, 12), 32 * 32);
    // The pointer over the third row, where no item stands: no button lights.
    gl->mouseY = buyAt(2) + 9;
    const fakes::BackBuffer empty = Draw(frame);
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(buy(empty, 2), 0) << "no third row";
}

}  // namespace
