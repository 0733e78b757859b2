// The mailbox drawn by the GL backend and read back at 1024 x 768: the list box with the
// server's two mails in its first rows (the unread one in yellow above the read one in white,
// newest first) and the new-mail icon above the bar while it blinks on. Each picture is one
// colour; text goes through the main font with the headless glyphs (a solid block each).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fakes/GlReadBack.h"
#include "fakes/RecordingObject.h"
#include "fakes/WindowGl.h"
#include "framework/MsgTable.h"
#include "net/PacketDispatcher.h"
#include "platform/gfx/Device.h"
#include "ui/InterWindow.h"
#include "ui/WindowManager.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/social/InterMail.h"

namespace {

using namespace platform::gfx;

constexpr int W = 1024, H = 768;
constexpr uint32_t kList = 0xFF203040u, kIcon = 0xFFC040C0u, kGrey = 0xFF808080u;
constexpr uint32_t kUnread = 0xFFFFFF00u, kRead = 0xFFFFFFFFu;

struct MailShell : fakes::SolidImageShell {
    MailShell() {
        images[kMailListImage] = {256, 450, kList};
        images[kMailWriteImage] = {256, 450, kList};
        images[kMailReportImage] = {256, 450, kList};
        images[kMailIconImage] = {32, 32, kIcon};
        images[kMailSendImage] = {50, 20, 0xFF202020u};
        for (const char* image : kMailButtonImages)
            images[image] = {40, 20, 0xFF202020u};
    }
};

// The list answer (178, kind 0): a header of 32 bytes a mail.
std::vector<uint8_t> ListAnswer() {
    struct {
        uint32_t id;
        const char* sender;
        uint8_t day, read;
    } mails[2] = {{7, "Kim", 13, 1}, {8, "Walker", 14, 0}};
    std::vector<uint8_t> p(6 + 3 + 32 * 2, 0);
    p[2] = 178;
    p[4] = static_cast<uint8_t>(p.size() - 6);
    p[7] = 2;
    for (int i = 0; i < 2; ++i) {
        uint8_t* h = p.data() + 9 + 32 * i;
        std::memcpy(h, &mails[i].id, 4);
        std::memcpy(h + 5, mails[i].sender, std::strlen(mails[i].sender));
        const uint8_t date[5] = {26, 12, mails[i].day, 10, 30};
        std::memcpy(h + 25, date, 5);
        h[30] = mails[i].read;
    }
    return p;
}

int CountNear(const fakes::BackBuffer& shot, int x0, int y0, int x1, int y1, uint32_t colour) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += fakes::NearRgb(shot.At(x, y), colour & 0xFFFFFF, 12);
    return n;
}

TEST(MailGl, TheListsFirstRowsAndTheNewMailIcon) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    fakes::ResetFrameworkState();
    ResetTextTables();
    MailShell shell;
    fakes::WindowGl gl;
    ASSERT_NO_FATAL_FAILURE(gl.Open(shell, W, H));
    ASSERT_NO_FATAL_FAILURE(gl.OpenFont());
    {
        fakes::FakeCursor cursor(shell);
        WindowManager wm;
        OwnCharacterInfo().level = 30;
        InterMail mail(40, 40, 300, 40, nullptr);
        mail.ShowBox(1, true);
        ASSERT_TRUE(mail.ListShown());
        std::vector<uint8_t> list = ListAnswer();
        {
            const ReceivedPacketScope scope(static_cast<int>(list.size()));
            mail.OnMessage(1006, reinterpret_cast<intptr_t>(list.data()), 1);
        }
        ASSERT_EQ(mail.mailCount, 2);
        mail.ShowBox(4, true);
        ASSERT_TRUE(mail.IconShown());
        mail.blink = true;  // the icon's lit half of its blink

        gl.dev->Clear(0, nullptr, D3DCLEAR_TARGET, kGrey, 1.0f, 0);
        gl.dev->BeginScene();
        wm.OnMessage(UiMessageKind::kDraw, 1, 0);
        mail.OnMessage(2, 1, 0);
        gl.dev->EndScene();
        const fakes::BackBuffer shot = fakes::ReadBackBuffer(gl.dev, W, H);
        ASSERT_TRUE(shot.ok);

        const int lx = mail.listBox->x, ly = mail.listBox->y;
        EXPECT_TRUE(fakes::NearRgb(shot.At(lx + 250, ly + 440), kList & 0xFFFFFF, 10))
            << "the list box's picture";
        // The board at (30, 83), 20 pixels a row: Walker's unread mail of the 14th first, in
        // yellow; Kim's read one of the 13th under it, in white.
        const int bx = lx + 30, by = ly + 83;
        EXPECT_GT(CountNear(shot, bx, by, bx + 185, by + 20, kUnread), 40) << "the first row";
        EXPECT_EQ(CountNear(shot, bx, by, bx + 185, by + 20, kRead), 0);
        EXPECT_GT(CountNear(shot, bx, by + 20, bx + 185, by + 40, kRead), 40) << "the second row";
        EXPECT_EQ(CountNear(shot, bx, by + 20, bx + 185, by + 40, kUnread), 0);
        EXPECT_EQ(CountNear(shot, bx, by + 40, bx + 185, by + 60, kRead) +
                      CountNear(shot, bx, by + 40, bx + 185, by + 60, kUnread),
                  0)
            << "no third row";
        // The icon above the bar, 96 pixels from the right edge.
        const int ix = mail.iconBox->x, iy = mail.iconBox->y;
        EXPECT_EQ(ix, W - 32 - 96);
        EXPECT_GT(CountNear(shot, ix, iy, ix + 32, iy + 32, kIcon), 900) << "the new-mail icon";
    }
    gl.Close(shell);
    fakes::ResetFrameworkState();
    ResetTextTables();
}

}  // namespace
