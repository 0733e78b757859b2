// The player trade's frame drawn by the GL backend and read back at 1024 x 768: the frame
// centred, the walker's item in the partner half's first slot, the own potion in the own half's
// first slot, both money texts, and the confirmation stamp over the partner's half once the
// partner has confirmed. Each picture is one colour; the headless font draws each glyph as a
// solid box.
#include <gtest/gtest.h>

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
#include "windows/items/InterExchange.h"

namespace invtest {
namespace {

using namespace platform::gfx;
using S = InterfaceWindowSlot;

constexpr int W = 1024, H = 768;
constexpr uint32_t kFrame = 0xFF304070u, kStamp = 0xFFE04040u;
// The colours are far enough apart that a pixel within 12 of one of them cannot pass for another,
// so a colour alone tells which picture was drawn there.
constexpr uint32_t kPotionColour = 0xFF20C060u, kSwordColour = 0xFFC0C020u;

// Builds the path under which an item's icon is registered with the shell, with the id in plain
// decimal and no padding.
std::string IconPath(uint64_t id) {
    return "..\\datas\\interface\\ITEM\\" + std::to_string(id) + ".d2s";
}

class TradeGl : public InventoryTest {};

TEST_F(TradeGl, BothHalvesTheirMoneyAndThePartnersStampLandOnTheirPixels) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    IDirect3D9* d3d = CreateGlDirect3D();
    ASSERT_NE(d3d, nullptr);
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(fakes::CreateReadBackDevice(d3d, W, H, &dev), D3D_OK);
    rozu::Engine().device = dev;
    rozu::D3DXTextureFileLoader files;
    rozu::SetTextureFileLoader(&files);
    auto gdi = platform::font::CreateHeadlessFont({});
    auto font = std::make_unique<TRfont>();
    ASSERT_TRUE(font->Create(gdi.get(), dev));
    SetMainTextFont(font.get());
    {
        // The block ends the shell's life before the device is released below.
        fakes::SolidBitmapShell gl;
        SetUiRenderer(nullptr);
        rozu::Engine().device = dev;
        rozu::SetTextureFileLoader(&files);
        gl.screenW = W;
        gl.screenH = H;
        gl.images[kTradeFrameImage] = {256, 450, kFrame};
        gl.images[kTradeStampImage] = {33, 17, kStamp};
        gl.images[IconPath(kPotion)] = {32, 32, kPotionColour};
        gl.images[IconPath(kSword)] = {32, 32, kSwordColour};
        // The builder has to be in place before Apply and Build, because the window fetched from
        // the manager below is the one it creates.
        windows.Ops(S::kInterExchange).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterExchange(&m);
        };
        windows.Apply();
        Build();
        auto& trade = *manager->WindowAs<InterExchange>(S::kInterExchange);
        // Sends a 152 answer with one number as both command (offset 6) and result (offset 10),
        // which suits the steps used here, where success repeats the command: 1, 2 and 5. The last
        // argument is 1 because the window ignores a packet delivered with 0.
        auto answer = [&](int id, uint32_t command) {
            PacketWriter w(static_cast<uint16_t>(id), 152, 58);
            w.U32(6, command).U32(10, command).Text(18, "Walker");
            const ReceivedPacketScope scope(58);
            trade.OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 1);
        };
        // Sends a 154 placement with result 1 at offset 10, serial 9 at 18, the item id at 30 and
        // the count at 38. The sender's id decides which half receives the item.
        auto place = [&](int id, uint64_t item, int64_t count) {
            PacketWriter w(static_cast<uint16_t>(id), 154, 110);
            w.U32(6, 1).U32(10, 1).S64(18, 9).S64(30, static_cast<int64_t>(item)).S64(38, count);
            const ReceivedPacketScope scope(110);
            trade.OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 1);
        };
        // The own invitation's echo comes first, then the partner's acceptance, which opens the
        // trade; placements and the confirmation follow on the open trade.
        answer(ownId, 1);
        answer(2999, 2);
        ASSERT_TRUE(trade.TradeShown());
        place(ownId, kPotion, 1);
        place(2999, kSword, 1);
        // Money goes to the partner's money text and takes no item slot, so the second slot can
        // still be checked as empty.
        place(2999, kMoneyItemId, 1234567);
        // Only the partner confirms: a confirmation from both sides would end the trade and leave
        // no frame to draw.
        answer(2999, 5);
        InterWindow& frame = *trade.tradeFrame;
        // (1024 - 256) / 2 = 384 and (768 - 450) / 2 = 159.
        EXPECT_EQ(frame.x, (W - 256) / 2);
        EXPECT_EQ(frame.y, (H - 450) / 2);

        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        // The frame is drawn before the window, since a later picture covers an earlier one.
        frame.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
        trade.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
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
        const int fx = frame.x, fy = frame.y;
        EXPECT_TRUE(near(shot.At(fx + 5, fy + 60), kFrame)) << show(fx + 5, fy + 60);
        // The partner's first slot at (29, 85), the own first slot at (29, 323).
        EXPECT_TRUE(near(shot.At(fx + 29 + 6, fy + 85 + 6), kSwordColour))
            << show(fx + 35, fy + 91);
        EXPECT_TRUE(near(shot.At(fx + 29 + 6, fy + 323 + 6), kPotionColour))
            << show(fx + 35, fy + 329);
        // Slots are 33 apart, so the second starts at 29 + 33 = 62.
        EXPECT_TRUE(near(shot.At(fx + 62 + 6, fy + 85 + 6), kFrame)) << "the second slot is empty";
        // The partner's money text, right-aligned in (63, 187) 124 x 15.
        int text = 0;
        // Counts pixels that are neither frame nor stamp. The wider tolerance of 40 keeps slight
        // shades of either from counting as text.
        for (int y = fy + 187; y < fy + 202; ++y)
            for (int x = fx + 63; x < fx + 187; ++x)
                text += !near(shot.At(x, y), kFrame, 40) && !near(shot.At(x, y), kStamp, 40);
        EXPECT_GT(text, 20) << "the partner's money";
        // The stamp over the partner's half at (194, 186), none over the own at (194, 424).
        EXPECT_TRUE(near(shot.At(fx + 200, fy + 192), kStamp)) << show(fx + 200, fy + 192);
        // A 33 x 17 stamp at (194, 424) would cover this point, 6 across and 14 down inside it.
        EXPECT_FALSE(near(shot.At(fx + 200, fy + 430 + 8), kStamp)) << show(fx + 200, fy + 438);
        // Windows go first, then the UI's device objects and the textures, while the device still
        // exists.
        manager.reset();
        ReleaseUiDeviceObjects();
        gl.textures.clear();
    }
    SetMainTextFont(nullptr);
    font.reset();
    rozu::SetTextureFileLoader(nullptr);
    rozu::Engine().device = nullptr;
    // Release returns the references left, so 0 shows that nothing above still holds the device.
    EXPECT_EQ(dev->Release(), 0u);
    d3d->Release();
}

}  // namespace
}  // namespace invtest
