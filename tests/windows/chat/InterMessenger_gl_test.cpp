// The messenger window drawn by the GL backend at 1024 x 768 and read back: page 0's picture at
// the window's place, and its status line (the own entry: the status icon, the own name and the
// status text in white); the friend list with a group row and its friends' status icons, and a
// friend request's icon; a conversation with two lines in their colours, its colour swatch and
// a second conversation's icon. Pictures are one colour each; text goes through the main font
// with the headless glyphs (a solid block per character). Hidden, the window leaves the
// screen's grey.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "app/TRfont.h"
#include "core/EngineContext.h"
#include "fakes/GlReadBack.h"
#include "fakes/RecordingObject.h"
#include "fakes/WindowGl.h"
#include "framework/MsgTable.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "ui/ButtonClass.h"
#include "ui/InterList.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/WindowManager.h"
#include "windows/chat/InterMessenger.h"
#include "windows/chat/InterMessengerAdd.h"
#include "windows/chat/InterMessengerChat.h"

namespace {

using namespace platform::gfx;

constexpr UINT kW = 1024, kH = 768;
constexpr uint32_t kGrey = 0xFF808080u, kPage = 0xFF204060u, kOnline = 0xFF00C000u;

TEST(InterMessengerGl, PageZeroAndItsStatusLine) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    IDirect3D9* d3d = CreateGlDirect3D();
    ASSERT_NE(d3d, nullptr);
    {
        fakes::SolidImageShell shell;
        shell.screenW = kW;
        shell.screenH = kH;
        const std::string data = "..\\datas\\interface\\data\\";
        shell.images[data + "Msn_Win_Main.bmp"] = {256, 420, kPage};
        shell.images[data + "Messenger_imo_online.bmp"] = {16, 16, kOnline};
        IDirect3DDevice9* dev = nullptr;
        ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kW, kH, &dev), D3D_OK);
        rozu::Engine().device = dev;
        std::unique_ptr<platform::font::Font> glyphs = platform::font::CreateHeadlessFont({});
        auto font = std::make_unique<TRfont>();
        ASSERT_TRUE(font->Create(glyphs.get(), dev));
        SetMainTextFont(font.get());
        SetUiRenderer(nullptr);
        {
            fakes::ResetFrameworkState();
            ResetTextTables();
            ResetMessengerState();
            std::strcpy(MainTextTable().GetText(1040), "MMMM");
            MessengerWorldLinks saved = MessengerWorld();
            MessengerWorld() = MessengerWorldLinks{};
            MessengerWorld().ownLevel = [] { return 30; };
            MessengerWorld().ownName = [] { return "MMMM"; };
            fakes::FakeCursor cursor(shell);
            WindowManager wm;
            InterMessenger messenger(100, 120, false, nullptr);
            ASSERT_FALSE(messenger.ShowPage(0, true, -1, -1));

            auto draw = [&] {
                dev->Clear(0, nullptr, D3DCLEAR_TARGET, kGrey, 1.0f, 0);
                dev->BeginScene();
                wm.OnMessage(UiMessageKind::kDraw, 1, 0);
                dev->EndScene();
                return fakes::ReadBackBuffer(dev, kW, kH);
            };
            const fakes::BackBuffer shot = draw();
            ASSERT_TRUE(shot.ok);
            auto near = [&](int x, int y, uint32_t want = kPage) {
                return fakes::NearRgb(shot.At(x, y), want & 0xFFFFFF, 10);
            };
            EXPECT_TRUE(near(100 + 128, 120 + 300)) << "page 0's picture";
            EXPECT_TRUE(near(100 + 250, 120 + 410)) << "page 0's picture near its corner";
            EXPECT_FALSE(near(100 + 300, 120 + 300)) << "the picture ends at its width";
            // The status line: the own entry's row of the own list at (26, 114) in the window.
            int icon = 0, white = 0;
            for (int y = 120 + 114; y < 120 + 114 + 28; ++y)
                for (int x = 100 + 26; x < 100 + 236; ++x) {
                    icon += near(x, y, kOnline);
                    white += near(x, y, 0xFFFFFFFFu);
                }
            EXPECT_GT(icon, 100) << "the online icon";
            EXPECT_GT(white, 50) << "the name and the status text";

            ASSERT_TRUE(messenger.ShowPage(0, false, -1, -1));
            const fakes::BackBuffer hidden = draw();
            ASSERT_TRUE(hidden.ok);
            EXPECT_TRUE(fakes::NearRgb(hidden.At(100 + 128, 120 + 300), kGrey & 0xFFFFFF, 10))
                << "hidden, the window is gone";
            MessengerWorld() = saved;
        }
        SetMainTextFont(nullptr);
        font.reset();
        ReleaseUiDeviceObjects();
        rozu::Engine().device = nullptr;
        shell.textures.clear();
        dev->Release();
        fakes::ResetFrameworkState();
        ResetTextTables();
    }
    d3d->Release();
}

// The friend list and a conversation share this: the shell's pictures, the device and font,
// the texts and the world the window reads, and one window on its page 0 with its lists filled
// by the server's list events.
constexpr uint32_t kOffline = 0xFFC00000u, kFolder = 0xFFC0A000u, kChatWin = 0xFF302020u;
constexpr uint32_t kChatIcon = 0xFF20A0A0u, kSwatch = 0xFFA05020u;
constexpr int kChatBoxW = 400;

class MessengerGlScene {
public:
    explicit MessengerGlScene(IDirect3DDevice9* device) : dev(device) {
        fakes::ResetFrameworkState();
        ResetTextTables();
        ResetMessengerState();
        for (auto [n, text] : {std::pair{4, "Friends"}, {1494, "on"}, {1495, "off"},
                               {1478, "Talk"}, {1519, " says:"}})
            std::strcpy(MainTextTable().GetText(static_cast<uint32_t>(n)), text);
        saved = MessengerWorld();
        MessengerWorld() = MessengerWorldLinks{};
        MessengerWorld().ownLevel = [] { return 30; };
        MessengerWorld().ownName = [] { return "Hero"; };
        std::strcpy(Messengers().ownId, "Hero");
    }
    ~MessengerGlScene() {
        MessengerWorld() = saved;
        ResetMessengerState();
    }
    static void AddPictures(fakes::SolidImageShell& shell) {
        const std::string data = "..\\datas\\interface\\data\\";
        shell.images[data + "Msn_Win_Main.bmp"] = {256, 420, kPage};
        shell.images[data + "Messenger_imo_online.bmp"] = {16, 16, kOnline};
        shell.images[data + "Messenger_imo_offline.bmp"] = {16, 16, kOffline};
        shell.images[data + "Msn_Icon_Close.bmp"] = {16, 16, kFolder};
        shell.images[data + "Msn_Icon_Open.bmp"] = {16, 16, kFolder};
        shell.images["..\\datas\\interface\\DATA\\chat_box.bmp"] = {kChatBoxW, 100, kGrey};
        shell.images[kChatWindowImage] = {300, 340, kChatWin};
        shell.images[kChatIconImage] = {32, 32, kChatIcon};
        shell.images[data + "Msn_Chat_Color_0.bmp"] = {14, 14, kSwatch};
    }
    fakes::BackBuffer Draw() {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, kGrey, 1.0f, 0);
        dev->BeginScene();
        wm.OnMessage(UiMessageKind::kDraw, 1, 0);
        messenger.OnMessage(2, 1, 0);  // the conversations' icons and swatches, as the manager
        dev->EndScene();
        return fakes::ReadBackBuffer(dev, kW, kH);
    }
    // The group "Pals" (1) opened, Walker on line and Lan off line in it.
    void ListPals() {
        messenger.OnListEvent(irc::IRC_EVT_GROUP_LIST, "Pals,1");
        messenger.OnListEvent(irc::IRC_EVT_FRIEND_LIST, "Walker,Walker,1,Lan,Lan,1");
        messenger.OnListEvent(irc::IRC_EVT_AREA_LIST,
                              "Walker:Development@0,Lan:NO_SUCH_USER@1");
        ListGroup* pals = messenger.FindGroup(1, nullptr);
        ASSERT_NE(pals, nullptr);
        pals->open = true;  // as a left click on its row leaves it
    }

    IDirect3DDevice9* dev;
    MessengerWorldLinks saved;
    WindowManager wm;
    InterMessenger messenger{100, 120, false, nullptr};
};

// Pixels near a colour in a rectangle.
int CountNear(const fakes::BackBuffer& shot, int x0, int y0, int x1, int y1, uint32_t colour,
              int tolerance = 12) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(y1, shot.h); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, shot.w); ++x)
            n += fakes::NearRgb(shot.At(x, y), colour & 0xFFFFFF, tolerance);
    return n;
}

// The mean row of the pixels near a colour in a rectangle, or -1 when there are none.
double MeanRow(const fakes::BackBuffer& shot, int x0, int y0, int x1, int y1, uint32_t colour) {
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (fakes::NearRgb(shot.At(x, y), colour & 0xFFFFFF, 12)) {
                sum += y;
                ++n;
            }
    return n ? sum / n : -1;
}

TEST(InterMessengerGl, TheFriendListShowsTheGroupRowAndWalkerOnLine) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    fakes::SolidImageShell shell;
    MessengerGlScene::AddPictures(shell);
    fakes::WindowGl gl;
    ASSERT_NO_FATAL_FAILURE(gl.Open(shell, kW, kH));
    ASSERT_NO_FATAL_FAILURE(gl.OpenFont());
    {
        fakes::FakeCursor cursor(shell);
        MessengerGlScene scene(gl.dev);
        ASSERT_NO_FATAL_FAILURE(scene.ListPals());
        ASSERT_FALSE(scene.messenger.ShowPage(0, true, -1, -1));
        const fakes::BackBuffer shot = scene.Draw();
        ASSERT_TRUE(shot.ok);
        // The friend list at (24, 157) in the window, 20 pixels a row: the newest group first,
        // its friends under it, then the default group.
        const int lx = 100 + 24, ly = 120 + 157;
        EXPECT_GT(CountNear(shot, lx, ly, lx + 16, ly + 16, kFolder), 200) << "the open folder";
        EXPECT_GT(CountNear(shot, lx + 16, ly, lx + 191, ly + 19, 0xFFFFFFFFu), 30)
            << "the group's label \"Pals (2)\"";
        EXPECT_STREQ(scene.messenger.FindGroup(1, nullptr)->groupName, "Pals (2)");
        const int fx = lx + 6, walkerY = ly + 20, lanY = ly + 40;
        EXPECT_GT(CountNear(shot, fx, walkerY, fx + 16, walkerY + 16, kOnline), 200)
            << "Walker's on-line icon";
        EXPECT_EQ(CountNear(shot, fx, walkerY, fx + 16, walkerY + 16, kOffline), 0);
        EXPECT_GT(CountNear(shot, fx + 16, walkerY, fx + 185, walkerY + 19, 0xFFFFFFFFu), 30)
            << "Walker's label";
        EXPECT_GT(CountNear(shot, fx, lanY, fx + 16, lanY + 16, kOffline), 200)
            << "Lan's off-line icon";
        EXPECT_GT(CountNear(shot, lx, ly + 60, lx + 16, ly + 76, kFolder), 200)
            << "the default group's row under the friends";

        // Rowan's friend request as its icon right of the chat box, in its lit half.
        scene.messenger.ShowFriendRequest("Rowan");
        InterMessengerAdd* request = scene.messenger.addDialog;
        ASSERT_TRUE(request->IconShown());
        request->blink = true;
        const fakes::BackBuffer asked = scene.Draw();
        const int ix = request->iconWindow->x, iy = request->iconWindow->y;
        EXPECT_EQ(ix, kChatBoxW + 50);
        EXPECT_GT(CountNear(asked, ix, iy, ix + 32, iy + 32, kChatIcon), 900)
            << "the friend request's icon";
    }
    gl.Close(shell);
    fakes::ResetFrameworkState();
    ResetTextTables();
}

TEST(InterMessengerGl, AConversationShowsTwoLinesInTheirColours) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    fakes::SolidImageShell shell;
    MessengerGlScene::AddPictures(shell);
    fakes::WindowGl gl;
    ASSERT_NO_FATAL_FAILURE(gl.Open(shell, kW, kH));
    ASSERT_NO_FATAL_FAILURE(gl.OpenFont());
    {
        fakes::FakeCursor cursor(shell);
        MessengerGlScene scene(gl.dev);
        ASSERT_NO_FATAL_FAILURE(scene.ListPals());
        scene.messenger.OpenChat("Walker", 5, 0, true);
        InterMessengerChat* chat = scene.messenger.chats[0];
        ASSERT_NE(chat, nullptr);
        ASSERT_TRUE(chat->FrameShown());
        // Walker's two lines in colours 4 (green) and 5 (blue), each under its sender's line.
        for (const char* text : {"4@green words here", "5@blue words here"}) {
            IrcMessageRecord line;
            std::strcpy(line.sender, "Walker");
            std::strcpy(line.channel, "5");
            std::strcpy(line.text, text);
            scene.messenger.ShowChannelMessage(line);
        }
        ASSERT_EQ(chat->LineCount(), 4);
        // The box lays its lines out from what its last frame showed: the second frame is the
        // one the player sees.
        scene.Draw();
        const fakes::BackBuffer shot = scene.Draw();
        ASSERT_TRUE(shot.ok);
        const int x = chat->frame->x, y = chat->frame->y;
        ASSERT_GE(x, 0);
        ASSERT_GE(y, 0);
        EXPECT_TRUE(fakes::NearRgb(shot.At(x + 290, y + 330), kChatWin & 0xFFFFFF, 10))
            << "the conversation's picture";
        // The message box at (12, 75), 190 wide.
        const uint32_t green = kChatColourArgb[4], blue = kChatColourArgb[5];
        const int gx = CountNear(shot, x + 12, y + 75, x + 202, y + 300, green);
        const int bx = CountNear(shot, x + 12, y + 75, x + 202, y + 300, blue);
        EXPECT_GT(gx, 50) << "the green line";
        EXPECT_GT(bx, 50) << "the blue line";
        EXPECT_GT(CountNear(shot, x + 12, y + 75, x + 202, y + 300, 0xFFFFFFFFu), 50)
            << "the sender's lines";
        // The newer line below the older one.
        EXPECT_LT(MeanRow(shot, x + 12, y + 75, x + 202, y + 300, green),
                  MeanRow(shot, x + 12, y + 75, x + 202, y + 300, blue));
        // The own colour's swatch in the colour button's place.
        const ButtonClass* b = chat->colourButton;
        ASSERT_NE(b, nullptr);
        EXPECT_GT(CountNear(shot, b->x, b->y, b->x + 14, b->y + 16, kSwatch), 150)
            << "the swatch of colour 0";

        // A second conversation opened as its icon, in its lit half of the blink.
        scene.messenger.OpenChat("Lan", 6, 0, false);
        InterMessengerChat* reduced = scene.messenger.chats[1];
        ASSERT_NE(reduced, nullptr);
        ASSERT_TRUE(reduced->IconShown());
        reduced->blink = true;
        const fakes::BackBuffer iconShot = scene.Draw();
        const int ix = reduced->iconWindow->x, iy = reduced->iconWindow->y;
        EXPECT_GT(CountNear(iconShot, ix, iy, ix + 32, iy + 32, kChatIcon), 900)
            << "the conversation's icon";
    }
    gl.Close(shell);
    fakes::ResetFrameworkState();
    ResetTextTables();
}

}  // namespace
