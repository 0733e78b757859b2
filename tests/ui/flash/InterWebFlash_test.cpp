// The web-mall window against a scripted movie: what input the movie is offered, the two
// commands, the parameters (once per opening, byte for byte), the close request and closing,
// the frame's place, and the window with the platform's player, which has no control.
#include "ui/flash/InterWebFlash.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/LogCapture.h"
#include "fakes/WebFakes.h"
#include "platform/base/DebugOutput.h"
#include "ui/UiTestEnv.h"
#include "ui/web/CWndBrowser.h"

namespace pw = platform::window;
using fakes::ScriptedFlashControl;

namespace {

// Swaps the global link table for lambdas that mostly read or record into fixture members. A test
// can change a member such as name or premium and the next call sees it, without installing the
// link again. What the window does outwards ends up in sent, actions and webViewOpen.
struct MallTest : UiTest {
    MallTest() {
        ResetWebLoadingState();
        // Copied before the table is overwritten below, so that the destructor can put it back for
        // other tests in the same process.
        saved = WebMall();
        shell.AddImage(kMallFrameImage, 1016, 746);
        shell.AddImage(kMallCloseImage, 19, 18);
        shell.screenW = 1280;
        shell.screenH = 1024;
        SetFlashControlFactory([this] {
            auto c = std::make_unique<ScriptedFlashControl>();
            control = c.get();
            ++controlsMade;
            return c;
        });
        WebMallLinks& l = WebMall();
        l = WebMallLinks{};
        l.serverId = [] { return 3u; };
        l.serverAddress = [] { return std::string("127.0.0.1"); };
        l.accountId = [this] { return account; };
        l.memberCode = [] { return std::string("MEMBER"); };
        l.ownName = [this] { return name; };
        l.ownLevel = [] { return 12; };
        l.ownSide = [this] { return side; };
        l.premiumMark = [this] { return premium; };
        l.pcRoomBenefit = [] { return true; };
        l.emptyBagSlots = [] { return 12; };
        // Notes how many icons were requested but returns the whole list regardless, so the
        // caller's own limit is put to the test when buffs holds more.
        l.buffIcons = [this](int count) {
            asked = count;
            return buffs;
        };
        l.send = [this](const uint8_t* p, int n) {
            sent.emplace_back(p, p + n);
            return true;
        };
        l.chatInputFocus = [this](bool on) { actions.push_back(on ? "chat focus" : "chat blur"); };
        l.clickWebWindow = [this](int id) { actions.push_back("click " + std::to_string(id)); };
        l.openShopPage = [this](int kind, const char* a, int w, int h) {
            actions.push_back("page " + std::to_string(kind) + " " + a + " " + std::to_string(w) +
                              "x" + std::to_string(h));
        };
        // The rectangle is filled in even when the preview is hidden; only the return value tells
        // whether it counts.
        l.previewShown = [this](pw::RECT* r) {
            *r = preview;
            return previewOn;
        };
        l.setWebViewOpen = [this](bool on) { webViewOpen = on; };
        l.restoreCursor = [this] { actions.push_back("cursor"); };
        // Built last, because the frame is already centred after construction and that needs the
        // image and screen sizes set above.
        mall = std::make_unique<InterWebFlash>(owner.get());
    }
    // The window goes first, while the links and the factory it may use are still in place. Only
    // then are the global settings put back.
    ~MallTest() override {
        mall.reset();
        SetFlashControlFactory(nullptr);
        WebMall() = saved;
        ResetWebLoadingState();
    }
    void Open(int value = 77) { mall->OpenPage(kMallPageOpen, nullptr, value); }
    int FrameX() const { return mall->frame->x; }
    int FrameY() const { return mall->frame->y; }

    WebMallLinks saved;
    std::unique_ptr<InterWebFlash> mall;
    // Borrowed from the view and replaced at each opening, so tests must read it again after a
    // second Open.
    ScriptedFlashControl* control = nullptr;
    int controlsMade = 0;
    std::string account = "acct", name = "Hero";
    int side = 2, premium = 1, asked = 0;
    std::vector<MallBuffIcon> buffs;
    std::vector<std::vector<uint8_t>> sent;
    std::vector<std::string> actions;
    pw::RECT preview{};
    bool previewOn = false, webViewOpen = false;
};

// Packs a point as mouse messages carry it, y in the upper 16 bits and x in the lower: Point(5, 7)
// is 0x00070005. The mask keeps a negative x from spilling into y.
pw::LPARAM Point(int x, int y) {
    return static_cast<pw::LPARAM>((static_cast<uint32_t>(y) << 16) | (x & 0xFFFF));
}

TEST_F(MallTest, TheMovieIsOfferedMouseKeysAndTextInputButNotRightButtonsOrOtherKeys) {
    Open();
    ASSERT_NE(control, nullptr);
    const int fx = FrameX(), fy = FrameY();
    struct Case {
        uint32_t message;
        pw::WPARAM wParam;
        bool offered;
    };
    // Key-down is offered only for 8 and 13 of the keys tried here, while key-up 65 and the
    // character 'a' pass. The return value and the number of forwarded messages must agree in each
    // case.
    const Case cases[] = {
        {pw::WM_KEYDOWN, 8, true},
        {pw::WM_KEYDOWN, 13, true},
        {pw::WM_KEYDOWN, 65, false},
        {pw::WM_KEYDOWN, 27, false},
        {pw::WM_KEYUP, 65, true},
        {pw::WM_CHAR, 'a', true},
        {271, 0, true},
        {641, 0, true},
        {648, 0, false},
        {656, 0, true},
        {516, 0, false},
        {517, 0, false},
        {518, 0, false},
        {0x0112, 0, false},
    };
    for (const Case& c : cases) {
        control->forwarded.clear();
        EXPECT_EQ(mall->OnWindowMessage(c.message, c.wParam, 0), c.offered) << c.message;
        EXPECT_EQ(control->forwarded.size(), c.offered ? 1u : 0u) << c.message;
    }
    // A mouse point goes to the movie relative to its area.
    control->forwarded.clear();
    // The movie area starts 18 right of and 38 below the frame's corner. With the frame at (132,
    // 139), the screen point (155, 184) reaches the movie as (5, 7).
    EXPECT_TRUE(mall->OnWindowMessage(pw::WM_LBUTTONDOWN, 0, Point(fx + 18 + 5, fy + 38 + 7)));
    ASSERT_EQ(control->forwarded.size(), 1u);
    EXPECT_EQ(control->forwarded[0].second, Point(5, 7));
    // The set-cursor message carries a hit-test code, not a point: it goes on unchanged.
    control->forwarded.clear();
    EXPECT_TRUE(mall->OnWindowMessage(pw::WM_SETCURSOR, 0, 0x02010001));
    EXPECT_EQ(control->forwarded[0].second, 0x02010001);
}

TEST_F(MallTest, APointOverTheShownPreviewGoesToThePreviewNotTheMovie) {
    Open();
    preview = {400, 300, 700, 600};
    previewOn = true;
    control->forwarded.clear();
    // One pixel inside the left and top edges is enough to withhold the click. A point beyond the
    // right and bottom edges is withheld too, while one on the left edge or above the top is
    // offered.
    EXPECT_FALSE(mall->OnWindowMessage(pw::WM_LBUTTONDOWN, 0, Point(401, 301)));
    EXPECT_FALSE(mall->OnWindowMessage(pw::WM_MOUSEMOVE, 0, Point(900, 900)));
    EXPECT_TRUE(control->forwarded.empty());
    EXPECT_TRUE(mall->OnWindowMessage(pw::WM_LBUTTONDOWN, 0, Point(400, 500)));  // on its edge
    EXPECT_TRUE(mall->OnWindowMessage(pw::WM_LBUTTONDOWN, 0, Point(500, 250)));  // above it
    // The rectangle stays as it was and only the shown flag drops, so the point refused at first
    // now reaches the movie.
    previewOn = false;
    EXPECT_TRUE(mall->OnWindowMessage(pw::WM_LBUTTONDOWN, 0, Point(401, 301)));
}

TEST_F(MallTest, OnlyTheExactCommandsOpenThePaymentPages) {
    Open();
    // Opening the window records actions of its own, which would otherwise mix with those of the
    // commands.
    actions.clear();
    // Near misses by suffix, case, prefix, trailing space and empty text: the comparison must
    // cover the whole string exactly.
    for (const char* c : {"gameCashX", "gamecash", "GAMECASH", "settle", "settleShop ", "", "x"})
        control->FireFSCommand(c, "1");
    EXPECT_TRUE(actions.empty());
    control->FireFSCommand("gameCash", "ignored");
    control->FireFSCommand("settleShop", "");
    // Each command reports its click before it opens its page, and the argument plays no part.
    EXPECT_EQ(actions,
              (std::vector<std::string>{
                  "click 106", "page 0 " + MallSettings().topUpAddress + " 798x437", "click 105",
                  "page 1 " + MallSettings().signInHost + "/game_login/mall_login.qvx 505x564"}));
}

TEST_F(MallTest, TheParametersReachTheMovieOncePerOpening) {
    Open();
    // Opening alone has already passed the parameters, before any ready report. The
    // parametersPassed mark then keeps the report that follows from sending them again.
    ASSERT_EQ(control->variables.size(), 1u);
    EXPECT_EQ(control->variables[0].first, "myObject.webMall");
    EXPECT_EQ(control->variables[0].second, mall->mallParameters);
    EXPECT_TRUE(webViewOpen);
    // The movie's own ready report finds them passed.
    control->FireReadyState(4);
    mall->OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(control->variables.size(), 1u);

    mall->OpenPage(kMallPageClose, nullptr, 0);
    // Closing must clear the mark, or the next opening would send its new movie nothing.
    EXPECT_EQ(mall->parametersPassed, 0);
    EXPECT_EQ(mall->frame->visible, 0u);
    EXPECT_FALSE(webViewOpen);
    // Covers the opening and the closing together, in call order.
    EXPECT_EQ(actions, (std::vector<std::string>{"chat blur", "chat focus", "cursor", "click 105",
                                                 "click 106"}));

    Open(78);
    ASSERT_EQ(controlsMade, 2) << "each opening makes a new view";
    // The list belongs to the second control, so a count of 1 means one pass for this opening, not
    // a total over both.
    ASSERT_EQ(control->variables.size(), 1u);
    EXPECT_NE(control->variables[0].second.find(",78,"), std::string::npos);
    control->FireReadyState(4);
    mall->OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(control->variables.size(), 1u);
}

TEST_F(MallTest, TheParameterStringIsBuiltFromTheFieldValues) {
    // The literals are split because a hex escape takes every hex digit that follows: "\x0Bacct"
    // in one piece would swallow the "acc" into the escape.
    const std::string head =
        "\x0B"
        "acct"
        "\x0B"
        "MEMBER"
        "\x0B"
        "GAMEMALL"
        "\x0B"
        "1"
        "\x0B";
    auto inner = [](int premiumCode) {
        return "QV,3,Hero," + std::to_string(premiumCode) +
               ",12,NONE,GAMEMALL,NONE,2,16777343,77,\xB5\xB5,12,0,1";
    };
    // Only the first and third entries reach the expected text. The entry of kind 3, the flagged
    // one and the one after it are left out.
    buffs = {{false, 8, "2026/12/31", "23:59"},
             {false, 3, "2026/1/1", "1:1"},
             {false, 9, "2027/1/2", "4:5"},
             {true, 8, "x", "y"},
             {false, 8, "2030/1/1", "0:0"}};
    const std::string dates = ",2026/12/31 23:59,2027/1/2 4:5";
    struct Case {
        int premium, side;
        std::string expected;
    };
    // Premium marks 0, 1 and 2 are written as 0, 69 and 70. Without premium a single 0 stands in
    // place of the dates. The exact match on each round also shows that nothing is carried over
    // from the previous build.
    const Case cases[] = {
        {0, 1, head + inner(0) + ",1,0\x0B"},
        {1, 2, head + inner(69) + ",2" + dates + "\x0B"},
        {2, 1, head + inner(70) + ",1" + dates + "\x0B"},
        {2, 3, head + inner(70) + dates + "\x0B"},  // an unknown side adds nothing
    };
    for (const Case& c : cases) {
        premium = c.premium;
        side = c.side;
        mall->BuildMallParameters(77);
        EXPECT_EQ(mall->mallParameters, c.expected) << c.premium << " " << c.side;
        EXPECT_EQ(mall->requestValue, 77);
        EXPECT_EQ(WebLoadingKind, 5);
    }
    EXPECT_EQ(asked, 50);
}

TEST_F(MallTest, BuffsStopAtFiftySlotsAndLongTextsNeverOverrun) {
    premium = 1;
    buffs.assign(80, MallBuffIcon{false, 9, "2026/12/31", "23:59"});
    mall->BuildMallParameters(1);
    size_t n = 0;
    // Counts the matches; moving on by one after each keeps find from returning the same place
    // forever.
    for (size_t at = 0; (at = mall->mallParameters.find("23:59", at)) != std::string::npos; ++at)
        ++n;
    EXPECT_EQ(n, 50u);
    // Each date adds 17 characters, so fifty of them add 850.
    EXPECT_GT(mall->mallParameters.size(), 256u) << "the appended parts grow past the inner text";

    // An inner text that does not fit its 256 bytes is left empty; the rest is appended.
    name = std::string(300, 'N');
    premium = 0;
    side = 1;
    mall->BuildMallParameters(1);
    // The inner text is gone, yet what follows it is still added: "0,1", then the side 1, then the
    // 0 that stands for no premium.
    EXPECT_EQ(mall->mallParameters,
              "\x0B"
              "acct"
              "\x0B"
              "MEMBER"
              "\x0B"
              "GAMEMALL"
              "\x0B"
              "1"
              "\x0B"
              ",0,1,1,0\x0B");

    // Without an account the parameters stay as they were.
    const std::string before = mall->mallParameters;
    // An empty account ends the build early, so the request value 2 must not appear in the string.
    account.clear();
    mall->BuildMallParameters(2);
    EXPECT_EQ(mall->mallParameters, before);
}

TEST_F(MallTest, TheAccountAndTheMemberCodeNeverReachALog) {
    fakes::LogCapture log;
    // The debug output is shared by the process, so lines from before this test are dropped first.
    platform::base::ClearDebugOutput();
    account = "ACCOUNT-7731";
    WebMall().memberCode = [] { return std::string("MEMBERKEY-99"); };
    Open();
    name = std::string(300, 'N');  // the inner text overflows: that failure is logged
    mall->BuildMallParameters(3);
    control->FireFSCommand("gameCash", "");
    mall->OnMessage(UiMessageKind::kClick, kMallCloseId, 0);
    mall->OpenPage(kMallPageClose, nullptr, 0);
    // Without this check the search below would also pass if nothing had been logged at all.
    ASSERT_FALSE(log.Lines().empty()) << "the overflow was logged";
    std::vector<std::string> lines = log.Lines();
    // Both outputs are searched together, the captured log and the debug output.
    for (const std::string& d : platform::base::DebugOutputLines())
        lines.push_back(d);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("ACCOUNT-7731"), std::string::npos) << line;
        EXPECT_EQ(line.find("MEMBERKEY-99"), std::string::npos) << line;
    }
}

// Every message is answered 1; the update checks the movie's end only while the frame is shown,
// and the movie plays in the one-texture form.
TEST_F(MallTest, EveryMessageIsAnsweredAndTheUpdateRunsOnlyWhileShown) {
    // Nothing has been opened yet, so these messages must be answered without a view.
    for (int kind : {0, UiMessageKind::kDraw, UiMessageKind::kUpdate, UiMessageKind::kClick, 1097,
                     4242})
        EXPECT_EQ(mall->OnMessage(kind, 0, 0), 1) << kind;
    Open();
    ASSERT_TRUE(mall->view && mall->view->Player());
    EXPECT_NE(mall->view->Texture(), nullptr);
    EXPECT_EQ(mall->view->StagingTexture(), nullptr) << "the two-texture form";
    for (int kind : {UiMessageKind::kDraw, UiMessageKind::kUpdate, UiMessageKind::kClick, 1097})
        EXPECT_EQ(mall->OnMessage(kind, UiDrawPass::kMain, 0), 1) << kind;
    // The movie ends while the frame is hidden, so the player's state must stay kPlaying until the
    // first update after the frame is shown again.
    control->FinishMovie();
    mall->frame->visible = 0;
    mall->OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(mall->view->Player()->state, FlashState::kPlaying) << "updated while hidden";
    mall->frame->visible = 1;
    mall->OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(mall->view->Player()->state, FlashState::kEnded);
}

TEST_F(MallTest, TheCloseButtonSendsTheFourteenByteRequest) {
    Open();
    mall->OnMessage(UiMessageKind::kClick, kMallCloseId, 0);
    mall->OpenPage(3, nullptr, 0);  // any other page kind asks for the close as well
    // Both ways of asking must send the same bytes, and neither hides the frame. Only
    // kMallPageClose does that.
    const std::vector<uint8_t> request = {0, 0, 212, 0, 8, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(sent, (std::vector<std::vector<uint8_t>>{request, request}));
    EXPECT_EQ(mall->frame->visible, 1u) << "the server's answer closes the window";
}

TEST_F(MallTest, TheFrameIsCentredAndNeverPlacedOffTheScreen) {
    EXPECT_EQ(FrameX(), (1280 - 1016) / 2);
    EXPECT_EQ(FrameY(), (1024 - 746) / 2);
    shell.screenW = 800;
    shell.screenH = 600;
    // On 800 by 600 plain centring would give (800 - 1016) / 2 = -108 and (600 - 746) / 2 = -73,
    // so both are raised to 0. The new screen size takes effect when this message arrives.
    mall->OnMessage(1097, 0, 0);
    EXPECT_EQ(FrameX(), 0);
    EXPECT_EQ(FrameY(), 0);
}

TEST_F(MallTest, TheMovieDrawsInsideTheFrameOnlyOnTheFramesOwnPass) {
    Open();
    draws.calls.clear();
    // Pass 0 must draw no movie, or it would be drawn twice, once here and once on the frame's
    // main pass.
    mall->OnMessage(UiMessageKind::kDraw, 0, 0);  // the draw pass's own call
    EXPECT_EQ(draws.Count('S'), 0);
    mall->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    ASSERT_EQ(draws.Count('S'), 1);
    EXPECT_EQ(draws.calls[0].x1, FrameX() + 18);
    EXPECT_NEAR(draws.calls[0].y1, FrameY() + 38, 1);
    EXPECT_EQ(control->site()->GetWindow(nullptr), platform::web::kFlashFalse)
        << "the site window is lent only while drawing";
}

TEST_F(MallTest, WithThePlatformsPlayerTheFrameOpensAndTheMovieGetsNothing) {
    // The window already exists, but its view is made on opening, so removing the factory here is
    // early enough.
    SetFlashControlFactory(nullptr);
    Open();
    EXPECT_EQ(mall->frame->visible, 1u);
    EXPECT_TRUE(mall->IsOpen());
    ASSERT_NE(mall->view, nullptr);
    EXPECT_EQ(mall->view->Player(), nullptr);
    EXPECT_EQ(mall->view->Texture(), nullptr);
    // This point lies in the movie area and key 13 is one the movie normally gets, so both are
    // refused only for want of a player.
    EXPECT_FALSE(mall->OnWindowMessage(pw::WM_LBUTTONDOWN, 0, Point(300, 300)));
    EXPECT_FALSE(mall->OnWindowMessage(pw::WM_KEYDOWN, 13, 0));
    draws.calls.clear();
    mall->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    EXPECT_EQ(draws.Count('S'), 0);
    mall->OnMessage(UiMessageKind::kUpdate, 0, 0);  // nothing to update, nothing breaks
}

}  // namespace
