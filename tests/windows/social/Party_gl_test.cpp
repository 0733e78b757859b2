// The party window drawn by the GL backend and read back at 1024 x 768: a member row under the
// status box with its name in white and its HP fill ending at 50 %, the pet mark once the
// member's pet is seen, and the invitation dialog's page 1 centred at y 95. Each picture is one
// colour.
#include <gtest/gtest.h>

#include <memory>

#include "app/TRfont.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/EngineContext.h"
#include "core/Texture.h"
#include "fakes/GlReadBack.h"
#include "fakes/RecordingObject.h"
#include "fakes/WindowGl.h"
#include "net/PacketDispatcher.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/SharedOperations.h"
#include "windows/social/InterParty.h"

namespace {

using namespace platform::gfx;

constexpr int W = 1024, H = 768;
// The colours lie far apart, so a single pixel tells which picture covers it.
constexpr uint32_t kRow = 0xFF3050A0u, kGauge = 0xFFE02020u, kPet = 0xFF20C0C0u;
constexpr uint32_t kInvite = 0xFF8040C0u, kWait = 0xFF40C080u, kButton = 0xFF202020u;
constexpr int kStatusH = 48, kRowH = 26, kRowW = 206, kGaugeW = 130;

struct PartyShell : fakes::SolidBitmapShell {
    PartyShell() {
        // The status box's height is shared with the test, which works out the first row's
        // position from it.
        images[kPartyStatusBoxImage] = {180, kStatusH, 0xFF101010u};
        images[kPartyBoxImage] = {kRowW, kRowH, kRow};
        images[kPartyGaugeImage] = {kGaugeW, 6, kGauge};
        images[kPartyPetMarkImage] = {16, 16, kPet};
        images[kPartyRowButtonImage] = {23, 14, kButton};
        images[kPartyInvitePageImage] = {300, 200, kInvite};
        images[kPartyWaitPageImage] = {300, 200, kWait};
    }
};

// Puts the six-byte header before the payload: two zeros, the opcode and the payload's length,
// both low byte first. Opcode 120 with 34 bytes begins 0, 0, 120, 0, 34, 0. A payload index is
// therefore the packet offset less 6.
std::vector<uint8_t> Packet(uint16_t opcode, std::vector<uint8_t> payload) {
    std::vector<uint8_t> p = {0, 0, static_cast<uint8_t>(opcode), static_cast<uint8_t>(opcode >> 8),
                              static_cast<uint8_t>(payload.size()),
                              static_cast<uint8_t>(payload.size() >> 8)};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// Takes the packet by value so that its bytes live through the call, and announces its length for
// just that time.
void Give(InterParty& party, std::vector<uint8_t> p) {
    const ReceivedPacketScope scope(static_cast<int>(p.size()));
    party.OnMessage(1006, reinterpret_cast<intptr_t>(p.data()), 1);
}

// Feeds the window real packets, draws one element at a time into a cleared buffer and checks
// chosen pixels. It is skipped where no GL device can be had.
TEST(PartyGl, ARowsNameGaugeAndPetMarkAndTheInvitationPageLandOnTheirPixels) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    fakes::ResetFrameworkState();
    WindowBusyFlag = 0;
    PartyShell shell;
    fakes::WindowGl gl;
    ASSERT_NO_FATAL_FAILURE(gl.Open(shell, W, H));
    ASSERT_NO_FATAL_FAILURE(gl.OpenFont());
    IDirect3DDevice9* const dev = gl.dev;
    {
        // The inner block destroys the windows before gl.Close, while the device they were made on
        // is still open.
        WindowManager manager;
        fakes::RecordingObject owner("manager");
        InterParty party(&owner);
        // One member at 50 of 100, then its pet (id 40000 + 2 * 31).
        std::vector<uint8_t> list(4 + 30, 0);
        // The count is at payload 3 and the record starts at 4: the id at 6, HP at 8, the maximum
        // at 12 and the name from 16. The zeros left after the six letters end the name.
        list[3] = 1;
        list[6] = 31;
        list[8] = 50;
        list[12] = 100;
        for (int i = 0; i < 6; ++i)
            list[16 + i] = static_cast<uint8_t>("WWWWWW"[i]);
        Give(party, Packet(120, list));
        PartyMember& row = *PartyState().rows[0];
        ASSERT_TRUE(row.frame->visible);

        // Clears to black and draws only what it is given, so a pixel found in the picture can
        // come from nothing else.
        auto shoot = [&](auto&& draw) {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            dev->BeginScene();
            draw();
            dev->EndScene();
            return fakes::ReadBackBuffer(dev, W, H);
        };
        auto near = [](uint32_t a, uint32_t b, int t = 12) { return fakes::NearRgb(a, b, t); };
        // Row 0 stands one row step of 28 below the status box and its gap of 3: 48 + 3 + 28 = 79.
        const int rx = 1, ry = kStatusH + 3 + (kRowH + 2);
        fakes::BackBuffer shot = shoot([&] { row.frame->Draw(); });
        ASSERT_TRUE(shot.ok);
        EXPECT_TRUE(near(shot.At(rx + 200, ry + 3), kRow)) << std::hex << shot.At(rx + 200, ry + 3);
        // The fill from x 13: half of the 130 columns hold the gauge's colour.
        int last = -1;
        // Keeps the rightmost matching column. The fill starts at x 14 and half of 130 is 65, so
        // its edge is expected at 79, give or take 2; without any fill last stays -1 and the check
        // fails.
        for (int x = rx + 13; x < rx + 13 + kGaugeW; ++x)
            if (near(shot.At(x, ry + 16 + 3), kGauge))
                last = x;
        EXPECT_NEAR(last, rx + 13 + kGaugeW / 2, 2) << "the HP fill's edge at 50 %";
        int white = 0;  // the name's glyphs in its 136 x 14 box at (11, 1)
        for (int y = ry + 1; y < ry + 15; ++y)
            for (int x = rx + 11; x < rx + 147; ++x)
                white += near(shot.At(x, y), 0xFFFFFF, 60);
        // Only a minimum is asked for, since the exact number of white pixels depends on the
        // glyphs' shapes.
        EXPECT_GT(white, 20) << "the member's name";
        // The same pixel is read before and after packet 100, which ties the mark to the pet's
        // record and not to the row.
        EXPECT_FALSE(near(shot.At(rx + 195, ry + 12), kPet)) << "no pet mark yet";

        std::vector<uint8_t> records(4 + 84, 0);
        records[0] = 1;
        // 40000 + 62 is 40062, too large for one byte, so it is written as 126 and then 156, low
        // byte first.
        const int petId = kPartyPetIdFirst + 2 * 31;
        records[4] = static_cast<uint8_t>(petId);
        records[5] = static_cast<uint8_t>(petId >> 8);
        Give(party, Packet(100, records));
        shot = shoot([&] { row.frame->Draw(); });
        EXPECT_TRUE(near(shot.At(rx + 195, ry + 12), kPet)) << std::hex << shot.At(rx + 195, ry + 12);

        // The invitation: page 1 of the dialog, centred by the waiting page's width, at y 95.
        std::vector<uint8_t> invite(24, 0);
        // Type 1 and kind 1 from character 44; the direction at payload 8 stays 0 and the name
        // starts at 10.
        invite[2] = 1;
        invite[4] = 1;
        invite[6] = 44;
        for (int i = 0; i < 6; ++i)
            invite[10 + i] = static_cast<uint8_t>("Walker"[i]);
        Give(party, Packet(49, invite));
        ASSERT_TRUE(party.DialogShown());
        shot = shoot([&] { party.dialog->Draw(); });
        // The left edge is (1024 - 300) / 2 = 362. The two points tested lie 5 pixels inside
        // opposite corners, so together they check the page's place and its 300 by 200 size.
        const int dx = (W - 300) / 2, dy = 95;
        EXPECT_TRUE(near(shot.At(dx + 5, dy + 5), kInvite)) << std::hex << shot.At(dx + 5, dy + 5);
        EXPECT_TRUE(near(shot.At(dx + 295, dy + 195), kInvite));
        EXPECT_TRUE(near(shot.At(dx - 3, dy + 5), 0)) << "left of the dialog";
        int text = 0;  // the invitation's lines in the box at (5, 50)
        // Counts the pixels that differ from the page's colour, so the text may have any other
        // colour.
        for (int y = dy + 50; y < dy + 100; ++y)
            for (int x = dx + 5; x < dx + 292; ++x)
                text += !near(shot.At(x, y), kInvite, 40);
        EXPECT_GT(text, 20) << "the invitation text";
    }
    // The party state is global and is cleared once the window that used it is gone.
    ResetPartyState();
    gl.Close(shell);
    WindowBusyFlag = 0;
}

}  // namespace
