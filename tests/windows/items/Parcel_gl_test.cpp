// The parcel window's list drawn by the GL backend and read back at 1024 x 768: a parcel dated
// within three days of the server clock gets a red row, one dated later the colour of its tab
// (a parcel to receive: yellow). The headless font draws each glyph as a solid box in the row's
// colour over the window's one-colour picture.
#include <gtest/gtest.h>

#include <ctime>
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
#include "ui/controls/Board.h"
#include "windows/items/InterSendPackage.h"

namespace invtest {
namespace {

using namespace platform::gfx;
using S = InterfaceWindowSlot;

constexpr int W = 1024, H = 768;
constexpr uint32_t kFrame = 0xFF304070u;

class ParcelGl : public InventoryTest {};

TEST_F(ParcelGl, ASoonParcelsRowIsRedAndALaterOneHasItsTabsColour) {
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
        gl.images[kParcelMainImage] = {256, 510, kFrame};
        windows.Ops(S::kInterSendPackage).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterSendPackage(&m);
        };
        windows.Apply();
        Build();
        auto& parcels = *manager->WindowAs<InterSendPackage>(S::kInterSendPackage);
        std::tm t{};
        t.tm_year = 126;
        t.tm_mon = 11;
        t.tm_mday = 10;
        manager->m_dwServerTime = static_cast<uint32_t>(timegm(&t));  // 26/12/10 00:00
        manager->m_dwServerTimeTick = clock.TickMs() / 1000;
        parcels.ShowBox(1, true);
        // Two parcels to receive from Walker: the first dated 26/12/11 (within three days), the
        // second 26/12/20.
        PacketWriter w(0, 0x2121, 17 + 356 * 2);
        w.U16(6, 2).U16(8, 0).U16(10, 1).U8(12, 0).U16(13, 2).U16(15, 2);
        for (int i = 0; i < 2; ++i) {
            const int at = 17 + 356 * i;
            w.U8(at, 3).U32(at + 4, static_cast<uint32_t>(i + 1)).Text(at + 8, "Walker");
            w.S64(at + 252 + 8, static_cast<int64_t>(kPotion)).U16(at + 252 + 16, 1);
            const uint8_t date[5] = {26, 12, static_cast<uint8_t>(i == 0 ? 11 : 20), 9, 0};
            for (int d = 0; d < 5; ++d)
                w.U8(at + 348 + d, date[d]);
        }
        {
            const ReceivedPacketScope scope(static_cast<int>(w.Bytes().size()));
            parcels.OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 1);
        }
        ASSERT_EQ(parcels.board->Count(), 2);
        InterWindow& frame = *parcels.mainFrame;
        EXPECT_EQ(frame.x, (W - 256) / 2);
        EXPECT_EQ(frame.y, (H - 510) / 2);

        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        frame.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
        parcels.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
        dev->EndScene();
        const fakes::BackBuffer shot = fakes::ReadBackBuffer(dev, W, H);
        ASSERT_TRUE(shot.ok);
        // The pixels of a board row (at 19, 175 in the window, 205 wide, 22 high) near a colour.
        const auto count = [&](int row, uint32_t colour) {
            int n = 0;
            const int x0 = frame.x + 19, y0 = frame.y + 175 + 22 * row;
            for (int y = y0; y < y0 + 22; ++y)
                for (int x = x0; x < x0 + 205; ++x)
                    n += fakes::NearRgb(shot.At(x, y), colour, 24);
            return n;
        };
        const auto show = [&](int row) {
            std::ostringstream s;
            s << "row " << row << ": red " << count(row, kParcelSoonColour) << ", yellow "
              << count(row, kParcelColours[0]) << ", frame " << count(row, kFrame);
            return s.str();
        };
        EXPECT_GT(count(0, kParcelSoonColour), 100) << show(0);
        EXPECT_EQ(count(0, kParcelColours[0]), 0) << show(0);
        EXPECT_GT(count(1, kParcelColours[0]), 100) << show(1);
        EXPECT_EQ(count(1, kParcelSoonColour), 0) << show(1);
        EXPECT_GT(count(2, kFrame), 205 * 22 * 9 / 10) << "no third row: " << show(2);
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
