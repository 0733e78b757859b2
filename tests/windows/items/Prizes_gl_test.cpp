// The lottery's grid and the lucky box drawn by the GL backend and read back at 1024 x 768: the
// buy window's grid with two picked numbers in their highlight pictures, the exchange window
// with a ticket whose one drawn number shows its match picture, and the lucky box with its two
// tools: the red label of the missing key beside its button, none beside the hammer's, and each
// tool's button picture under the pointer while its tool is in the bag. Each
// picture is one colour; the headless font draws each glyph as a solid box.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>

#include "InventoryFixture.h"
#include "app/TRfont.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/EngineContext.h"
#include "fakes/GlReadBack.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "ui/ButtonClass.h"
#include "ui/UiDraw.h"
#include "windows/items/InterLottery.h"
#include "windows/items/InterLuckyBox.h"

namespace invtest {
namespace {

using namespace platform::gfx;

constexpr int W = 1024, H = 768;
constexpr uint32_t kFrame = 0xFF303060u, kNormal = 0xFF2060C0u, kHighlight = 0xFFE0E020u,
                   kMatch = 0xFF20E040u, kBox = 0xFF603030u, kKey = 0xFFC0A020u,
                   kHammerColour = 0xFF20A0A0u;

class PrizesGl : public InventoryTest {};

TEST_F(PrizesGl, NumbersAndToolsLandOnTheirPixels) {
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
        fakes::SolidBitmapShell gl;
        SetUiRenderer(nullptr);
        rozu::Engine().device = dev;
        rozu::SetTextureFileLoader(&files);
        gl.screenW = W;
        gl.screenH = H;
        gl.images[lottery::kBuyImage] = {547, 500, kFrame};
        gl.images[lottery::kExchangeImage] = {547, 500, kFrame};
        const std::pair<const char*, uint32_t> sets[] = {{lottery::kNormalNumberFormat, kNormal},
                                                         {lottery::kHighlightNumberFormat, kHighlight},
                                                         {lottery::kMatchNumberFormat, kMatch}};
        for (const auto& [format, colour] : sets)
            for (int n = 1; n <= 40; ++n) {
                char path[128];
                std::snprintf(path, sizeof path, format, n);
                gl.images[path] = {32, 32, colour};
            }
        gl.images[luckybox::kBoxImage] = {280, 260, kBox};
        gl.images[luckybox::kGoldenKeyImage] = {130, 60, kKey};
        gl.images[luckybox::kHammerImage] = {130, 60, kHammerColour};
        SetText(2970, "No golden key");
        Item(luckybox::kBoxItem, "Box", 0, 0);
        Item(luckybox::kHammer, "Hammer", 0, 0);
        Item(luckybox::kGoldenKey, "Golden key", 0, 0);
        Build();
        Inv();
        auto* lot = new InterLottery(manager.get());

        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        LotteryDrawRecord r;
        r.draw = 3;
        r.count = 10;
        r.pickLimit = 6;
        r.kind = lottery::kBuyRecord;
        uint8_t bytes[lottery::kRecordSize];
        r.Write(bytes);
        PacketWriter buy(static_cast<uint16_t>(ownId), lottery::kInfoAnswer, 6 + lottery::kRecordSize);
        for (int i = 0; i < lottery::kRecordSize; ++i)
            buy.U8(6 + i, bytes[i]);
        {
                const ReceivedPacketScope scope(static_cast<int>(buy.Bytes().size()));
                lot->OnMessage(1006, reinterpret_cast<intptr_t>(buy.Bytes().data()), 0);
        }
        ASSERT_EQ(lot->VisibleWindow(), 1);
        lot->ToggleNumber(1);
        lot->ToggleNumber(3);
        dev->BeginScene();
        lot->buyFrame->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
        dev->EndScene();
        fakes::BackBuffer shot = fakes::ReadBackBuffer(dev, W, H);
        ASSERT_TRUE(shot.ok);
        const auto near = [](uint32_t a, uint32_t b) { return fakes::NearRgb(a, b, 12); };
        const auto show = [&](int x, int y) {
            std::ostringstream s;
            s << x << "," << y << " " << std::hex << shot.At(x, y);
            return s.str();
        };
        int fx = lot->buyFrame->x, fy = lot->buyFrame->y;
        EXPECT_EQ(fx, W / 2 - 547 / 2);
        EXPECT_TRUE(near(shot.At(fx + 5, fy + 480), kFrame)) << show(fx + 5, fy + 480);
        // Grid slot i at (27 + 33 (i mod 8), 233 + 33 (i div 8)).
        const auto slot = [&](int i, int* x, int* y) {
            *x = fx + 27 + 33 * (i % 8) + 16;
            *y = fy + 233 + 33 * (i / 8) + 16;
        };
        int x, y;
        for (auto [i, colour] : {std::pair{0, kNormal}, {1, kHighlight}, {2, kNormal},
                                 {3, kHighlight}, {9, kNormal}}) {
            slot(i, &x, &y);
            EXPECT_TRUE(near(shot.At(x, y), colour)) << i << " " << show(x, y);
        }
        slot(10, &x, &y);
        EXPECT_TRUE(near(shot.At(x, y), kFrame)) << "ten numbers only " << show(x, y);

        // The exchange window: 1 and 2 drawn, a ticket of 2 and 5.
        lot->ShowWindow(1, false);
        r.kind = lottery::kExchangeRecord;
        r.drawnMask = 0x3;
        r.Write(bytes);
        for (int i = 0; i < lottery::kRecordSize; ++i)
            buy.U8(6 + i, bytes[i]);
        {
                const ReceivedPacketScope scope(static_cast<int>(buy.Bytes().size()));
                lot->OnMessage(1006, reinterpret_cast<intptr_t>(buy.Bytes().data()), 0);
        }
        ASSERT_EQ(lot->VisibleWindow(), 2);
        std::unique_ptr<ItemClass> ticket(ItemClass::ItemClassFromId(lottery::kTicketItemId, 1, 1, 4));
        ticket->SetShopMask(0x12);
        ticket->priceKind = 3;
        lot->PlaceTicket(*ticket);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        lot->exchangeFrame->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
        dev->EndScene();
        shot = fakes::ReadBackBuffer(dev, W, H);
        ASSERT_TRUE(shot.ok);
        fx = lot->exchangeFrame->x, fy = lot->exchangeFrame->y;
        // Drawn list at (115 + 33 (i mod 5), 115); ticket numbers at (77 + 33 (i mod 5), 248).
        EXPECT_TRUE(near(shot.At(fx + 115 + 16, fy + 115 + 16), kNormal)) << "1 is not on it";
        EXPECT_TRUE(near(shot.At(fx + 148 + 16, fy + 115 + 16), kMatch)) << "2 is";
        EXPECT_TRUE(near(shot.At(fx + 77 + 16, fy + 248 + 16), kMatch)) << "the ticket's 2";
        EXPECT_TRUE(near(shot.At(fx + 110 + 16, fy + 248 + 16), kNormal)) << "the ticket's 5";
        lot->ShowWindow(2, false);

        // The lucky box with the hammer in the bag and no key.
        Bag({{2, luckybox::kBoxItem, 1, 21}, {3, luckybox::kHammer, 1, 22}});
        auto& box = *manager->WindowAs<InterLuckyBox>(S::kInterLuckyBox);
        ASSERT_TRUE(box.UpdateToolButtons());
        box.Show(true);
        box.OnMessage(UiMessageKind::kUpdate, 0, 0);
        const int bx = box.frame->x, by = box.frame->y;
        EXPECT_EQ(bx, (W - 280) / 2);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        box.frame->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
        dev->EndScene();
        shot = fakes::ReadBackBuffer(dev, W, H);
        ASSERT_TRUE(shot.ok);
        EXPECT_TRUE(near(shot.At(bx + 5, by + 250), kBox)) << show(bx + 5, by + 250);
        // The missing key's red label stands beside its button; the hammer's, whose tool is in
        // the bag, does not.
        const auto redIn = [&](int x0, int y0) {
            int red = 0;
            for (int yy = by + y0; yy < by + y0 + 20; ++yy)
                for (int xx = bx + x0; xx < bx + x0 + 120 && xx < W; ++xx)
                    red += near(shot.At(xx, yy), luckybox::kLabelRed);
            return red;
        };
        EXPECT_GT(redIn(156, 58), 20) << "the missing key's red label";
        EXPECT_EQ(redIn(145, 131), 0) << "the hammer is there";
        // A tool button has one picture, drawn only under the pointer and only while its tool
        // is in the bag: the hammer's (11, 128) with the pointer over it, the key's (11, 55)
        // never while the key is missing, neither with the pointer elsewhere.
        {
            fakes::FakeCursor cursor(gl);
            const auto drawWithPointerAt = [&](int x, int y) {
                gl.mouseX = x;
                gl.mouseY = y;
                box.OnMessage(UiMessageKind::kUpdate, 0, 0);
                dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
                dev->BeginScene();
                box.frame->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
                dev->EndScene();
                shot = fakes::ReadBackBuffer(dev, W, H);
                ASSERT_TRUE(shot.ok);
            };
            const int keyX = bx + 11 + 65, keyY = by + 55 + 30;
            const int hammerX = bx + 11 + 65, hammerY = by + 128 + 30;
            drawWithPointerAt(hammerX, hammerY);
            EXPECT_TRUE(near(shot.At(hammerX, hammerY), kHammerColour)) << show(hammerX, hammerY);
            EXPECT_TRUE(near(shot.At(keyX, keyY), kBox)) << show(keyX, keyY);
            drawWithPointerAt(keyX, keyY);
            EXPECT_TRUE(near(shot.At(keyX, keyY), kBox)) << "no key: " << show(keyX, keyY);
            EXPECT_TRUE(near(shot.At(hammerX, hammerY), kBox)) << show(hammerX, hammerY);
            drawWithPointerAt(bx + 200, by + 240);
            EXPECT_TRUE(near(shot.At(hammerX, hammerY), kBox)) << show(hammerX, hammerY);
            // The golden key into the bag: its button draws under the pointer now.
            Bag({{2, luckybox::kBoxItem, 1, 21}, {3, luckybox::kHammer, 1, 22},
                 {4, luckybox::kGoldenKey, 1, 23}});
            ASSERT_TRUE(box.UpdateToolButtons());
            drawWithPointerAt(keyX, keyY);
            EXPECT_TRUE(near(shot.At(keyX, keyY), kKey)) << show(keyX, keyY);
            EXPECT_TRUE(near(shot.At(hammerX, hammerY), kBox)) << show(hammerX, hammerY);
            gl.mouseX = gl.mouseY = 0;
        }
        box.Show(false);

        delete lot;
        manager.reset();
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
