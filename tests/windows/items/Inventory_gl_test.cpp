// The inventory drawn by the GL backend and read back at 1024 x 768: page 0 at the saved place,
// the coat's icon in the first equipment slot, bag icons, the stacked item's count, the money in
// the label at the page's foot and the pouch 305 pixels right of the inventory with its own
// icon. Each picture is one colour; the headless font draws each glyph as a solid box.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "InventoryFixture.h"
#include "app/TRfont.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/EngineContext.h"
#include "fakes/GlReadBack.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "ui/UiDraw.h"
#include "windows/manager/UserFiles.h"

namespace invtest {
namespace {

using namespace platform::gfx;

constexpr int W = 1024, H = 768;
constexpr uint32_t kPage = 0xFF305070u, kPouchColour = 0xFF704030u;
constexpr uint32_t kCoatColour = 0xFFE0C020u, kPotionColour = 0xFF20C060u;
constexpr int kSavedX = 200, kSavedY = 100;

std::string IconPath(uint64_t id) {
    return "..\\datas\\interface\\ITEM\\" + std::to_string(id) + ".d2s";
}

class InventoryGl : public InventoryTest {};

TEST_F(InventoryGl, FrameIconsCountsMoneyAndThePouchLandOnTheirPixels) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    IDirect3D9* d3d = CreateGlDirect3D();
    ASSERT_NE(d3d, nullptr);
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(fakes::CreateReadBackDevice(d3d, W, H, &dev), D3D_OK);
    rozu::Engine().device = dev;
    // Pictures load through the device's own file loader.
    rozu::D3DXTextureFileLoader files;
    rozu::SetTextureFileLoader(&files);
    auto gdi = platform::font::CreateHeadlessFont({});
    auto font = std::make_unique<TRfont>();
    ASSERT_TRUE(font->Create(gdi.get(), dev));
    SetMainTextFont(font.get());
    {
        // The solid-colour shell takes the interface's hooks over from the fixture's.
        fakes::SolidBitmapShell gl;
        // Drawing goes to the GL device, not to the shell's recorder and headless device.
        SetUiRenderer(nullptr);
        rozu::Engine().device = dev;
        rozu::SetTextureFileLoader(&files);
        gl.screenW = W;
        gl.screenH = H;
        for (const char* page : kInventoryPages)
            gl.images[page] = {300, 512, kPage};
        gl.images[kPouchImage] = {130, 440, kPouchColour};
        gl.images[IconPath(kCoat)] = {32, 32, kCoatColour};
        gl.images[IconPath(kPotion)] = {32, 32, kPotionColour};
        // The saved place comes from the position file the manager reads as it is built.
        WindowPositions saved;
        saved.SetDefaults();
        saved.inventory.x = kSavedX;
        saved.inventory.y = kSavedY;
        ASSERT_EQ(saved.pouchX, WindowPositions::kPouchNeverSaved);
        {
            const std::vector<uint8_t> bytes = WriteWindowPositions(saved, 0);
            std::ofstream out(kPositionsFileName, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }

        Build();
        Equip({{0, kCoat, 1, 10}, {12, kPotion, 25, 13}});
        Bag({{1, kPotion, 7, 11}, {40, kPotion, 3, 12}}, 2);
        PacketWriter money(static_cast<uint16_t>(ownId), 124, 22);
        money.S64(6, 1000).U32(14, 35).U32(18, 500);
        Packet(money);
        Inv().ToggleOpen();
        ASSERT_TRUE(Inv().Shown());
        InterWindow& frame = *Inv().frame;
        InterWindow& pouch = *Inv().pouch->frame;
        ASSERT_TRUE(Inv().pouch->Shown());
        EXPECT_EQ(frame.x, kSavedX);
        EXPECT_EQ(frame.y, kSavedY);

        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        // As the window manager draws them: each frame's main pass, then its owner's pass.
        frame.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
        pouch.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
        dev->EndScene();
        const fakes::BackBuffer shot = fakes::ReadBackBuffer(dev, W, H);
        ASSERT_TRUE(shot.ok);
        const auto near = [](uint32_t a, uint32_t b, int t = 12) {
            return fakes::NearRgb(a, b, t);
        };
        const auto show = [&](int x, int y) {
            std::ostringstream s;
            s << x << "," << y << " " << std::hex << shot.At(x, y);
            return s.str();
        };
        const int fx = kSavedX, fy = kSavedY;
        EXPECT_TRUE(near(shot.At(fx + 5, fy + 5), kPage)) << show(fx + 5, fy + 5);
        EXPECT_TRUE(near(shot.At(fx + 295, fy + 507), kPage)) << show(fx + 295, fy + 507);
        EXPECT_TRUE(near(shot.At(fx - 3, fy + 5), 0)) << "left of the saved place";
        EXPECT_TRUE(near(shot.At(fx + 5, fy - 3), 0)) << "above the saved place";

        // The coat in equipment slot 0 at (132, 152) of the page.
        EXPECT_TRUE(near(shot.At(fx + 132 + 4, fy + 152 + 4), kCoatColour))
            << show(fx + 132 + 4, fy + 152 + 4);
        EXPECT_TRUE(near(shot.At(fx + 132 + 27, fy + 152 + 27), kCoatColour));
        EXPECT_TRUE(near(shot.At(fx + 132 - 3, fy + 152 + 4), kPage)) << "left of the slot";

        // Bag slot 1 at (82, 291): the potion; slot 0 is empty.
        const int bx = fx + 82, by = fy + 291;
        EXPECT_TRUE(near(shot.At(bx + 4, by + 4), kPotionColour)) << show(bx + 4, by + 4);
        EXPECT_TRUE(near(shot.At(bx + 28, by + 28), kPotionColour));
        EXPECT_TRUE(near(shot.At(fx + 49 + 4, fy + 291 + 4), kPage)) << "bag slot 0 is empty";

        // The stacked item of equipment slot 12 shows its count 25 in the label at (228, 88),
        // 32 x 32, over the icon.
        int countText = 0;
        for (int y = fy + 88; y < fy + 120; ++y)
            for (int x = fx + 228; x < fx + 260; ++x)
                countText += !near(shot.At(x, y), kPotionColour, 40);
        EXPECT_GT(countText, 20) << "the count in the stack label";
        EXPECT_TRUE(near(shot.At(fx + 228 + 2, fy + 88 + 2), kPotionColour))
            << show(fx + 230, fy + 90);

        // The money "1,000" right-aligned in its 169 x 18 box at (82, 463).
        int text = 0, rightHalf = 0;
        for (int y = fy + 463; y < fy + 481; ++y)
            for (int x = fx + 82; x < fx + 251; ++x)
                if (!near(shot.At(x, y), kPage, 40)) {
                    ++text;
                    rightHalf += x >= fx + 82 + 169 / 2;
                }
        EXPECT_GT(text, 20) << "the money text";
        EXPECT_EQ(rightHalf, text) << "right-aligned: five glyphs fit in the right half";

        // The pouch beside the inventory: 305 right, same height, bag slot 40 at (49, 95).
        const int px = fx + kPouchDefaultOffsetX, py = fy;
        EXPECT_EQ(pouch.x, px);
        EXPECT_TRUE(near(shot.At(px + 5, py + 5), kPouchColour)) << show(px + 5, py + 5);
        EXPECT_TRUE(near(shot.At(px + 125, py + 435), kPouchColour));
        // The pouch's picture starts at its x; left of it the inventory's page still shows
        // (the test pictures draw on their power-of-two canvas).
        EXPECT_TRUE(near(shot.At(px - 2, py + 5), kPage)) << show(px - 2, py + 5);
        EXPECT_TRUE(near(shot.At(px + 49 + 4, py + 95 + 4), kPotionColour))
            << show(px + 49 + 4, py + 95 + 4);
        EXPECT_TRUE(near(shot.At(px + 16 + 4, py + 62 + 4), kPouchColour)) << "slot 36 empty";

        manager.reset();
        std::remove(kPositionsFileName);
        ReleaseUiDeviceObjects();
        gl.textures.clear();
    }
    SetMainTextFont(nullptr);
    font.reset();
    rozu::SetTextureFileLoader(nullptr);
    rozu::Engine().device = nullptr;
    EXPECT_EQ(dev->Release(), 0u);
    d3d->Release();
}

}  // namespace
}  // namespace invtest
