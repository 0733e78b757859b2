/*
 * Drives the three notice displays by hand: the timed notice line, the sliding banner strip and
 * the paged pop-up. Time comes from a manual clock for the line and from the shell's frame time
 * for the banner, so each expiry can be checked to the millisecond or the clock unit. Links
 * installed by the base fixture catch what is posted to chat, and a draw recorder catches what is
 * painted. Entries are allocated by small helpers and handed over to the queues; the tests don't
 * delete them.
 */
#include "ui/NoticeChat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fakes/RecordingObject.h"
#include "fakes/UiFakes.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/InterStatic.h"
#include "framework/MsgTable.h"
#include "ui/MessageUnit.h"

namespace {

// The defaults give an ordinary notice of ten seconds. Longer texts are cut to the entry's own
// buffer by snprintf.
NoticeEntry* Entry(const char* text, uint32_t ms = 10000, int16_t key = kNoticeKeyOrdinary) {
    auto* e = new NoticeEntry;
    std::snprintf(e->text, sizeof e->text, "%s", text);
    e->duration = ms;
    e->key = key;
    return e;
}

BannerEntry* Banner(const char* text, uint16_t repeats) {
    auto* e = new BannerEntry;
    std::snprintf(e->text, sizeof e->text, "%s", text);
    // The number of times the text has to cross the strip before the entry leaves the queue.
    e->repeats = repeats;
    return e;
}

struct NoticeTest : ::testing::Test {
    // Runs before the members of the derived fixtures are built, so the notice line and the banner
    // find the screen size, the images and the links in place. The banner's strip is laid out from
    // these sizes: 400 is the chat box width, 60 the interface height.
    NoticeTest() {
        shell.screenW = 1024;
        shell.screenH = 768;
        shell.AddImage("..\\datas\\interface\\DATA\\chat_box.bmp", 400, 30);
        shell.AddImage("..\\datas\\interface\\DATA\\main_interface_1024.bmp", 1024, 60);
        NoticeLinks() = {};
        // The callback takes over the unit: it copies the text, deletes the unit and returns true.
        NoticeLinks().addMessageUnit = [this](MessageUnit* unit) {
            // "sender: text"; the sender is the text table's (empty here).
            const std::string line = unit->Text();
            // Cutting at the first ": " drops the sender, so the tests can compare bare notice
            // texts.
            const size_t colon = line.find(": ");
            posted.push_back(colon == std::string::npos ? line : line.substr(colon + 2));
            delete unit;
            return true;
        };
        // Reads the flag at each call, so a test can switch the mode after the fixture has been
        // built.
        NoticeLinks().ceremonyMode = [this] { return ceremony; };
        NoticeLinks().messageListTop = [] { return 500; };
    }
    // The links capture this fixture, so they must not outlive it.
    ~NoticeTest() override { NoticeLinks() = {}; }

    // Declared first on purpose: members are built in order, so the framework state is reset
    // before the shell and the other fakes are created.
    struct Fresh {
        Fresh() { fakes::ResetFrameworkState(); }
    } fresh;
    platform::base::ManualClock clock{100000};
    // Declared after the clock it refers to, and therefore destroyed before it.
    platform::base::ScopedClock scoped{clock};
    fakes::FakeUiShell shell;
    fakes::UiDrawRecorder draws;
    std::vector<std::string> posted;
    bool ceremony = false;
};

// ---- notice line ----

struct NoticeLine : NoticeTest {
    NoticeChat line{nullptr};
    // Time moves first and a single update follows, so a step shows the state right at its end,
    // not at moments in between.
    void Step(uint32_t ms) {
        clock.Advance(ms);
        line.Update();
    }
    // The text the line draws now, or "" when it draws none.
    std::string Drawn() {
        draws.calls.clear();
        // The same text is also drawn as a shadow in another colour; filtering on the text colour
        // picks the notice itself.
        line.DrawNotice();
        for (const fakes::UiDrawCall& c : draws.calls)
            if (c.kind == 'T' && c.color == kNoticeTextColor)
                return c.text;
        return "";
    }
};

TEST_F(NoticeLine, ThreeNoticesComeUpInTurnWithAGap) {
    line.Update();
    line.AddNotice(Entry("one"), true);
    line.AddNotice(Entry("two"), true);
    line.AddNotice(Entry("three"), true);
    EXPECT_EQ(posted, std::vector<std::string>{"one"});
    EXPECT_EQ(Drawn(), "one");
    // The clock is now at 110001 and the first notice ended at 110000. Posting to chat happens at
    // once, while drawing waits for the gap.
    Step(10001);  // the first expires; the second comes up and is posted
    EXPECT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1], "two");
    EXPECT_EQ(Drawn(), "");  // the 500 ms gap
    Step(400);
    EXPECT_EQ(Drawn(), "");
    // At 110502 the gap is over.
    Step(101);
    EXPECT_EQ(Drawn(), "two");
    Step(9497);  // the second's start was its queueing time + 10 s: it ends 20 s in
    EXPECT_EQ(Drawn(), "two");
    // The second has start 110000 and 10000 ms to run; the previous step stopped at 119999, this
    // one reaches 120001 and brings up the third.
    Step(2);
    EXPECT_EQ(posted.size(), 3u);
    Step(600);
    EXPECT_EQ(Drawn(), "three");
}

TEST_F(NoticeLine, ASecondNoticeWaitsForTheRestOfTheFirst) {
    line.Update();  // t = 100000
    line.AddNotice(Entry("first"), true);
    Step(4000);
    line.AddNotice(Entry("second"), true);
    // Queued at 104000, it adds the whole 10000 of the first notice, not the 6000 still left:
    // 114000.
    EXPECT_EQ(line.entries[1]->start, 100000u + 14000u);
    Step(6001);  // just after t + 10 s
    ASSERT_NE(line.entries[0], nullptr);
    EXPECT_STREQ(line.entries[0]->text, "second");
    // The second came up at 110001, and at 110502 it is already drawn although its stored start is
    // 114000. Only its end depends on that start: 114000 + 10000 = 124000.
    Step(501);
    EXPECT_EQ(Drawn(), "second");
    Step(13497);  // t + 23.999 s
    EXPECT_EQ(Drawn(), "second");
    Step(2);
    EXPECT_EQ(line.entries[0], nullptr);
}

TEST_F(NoticeLine, RemovePushAndEmptyTexts) {
    line.Update();
    line.AddNotice(Entry("count 3", 10000, kNoticeKeyCountdown), true);
    line.AddNotice(Entry("other"), true);
    line.AddNotice(Entry("count 2", 10000, kNoticeKeyCountdown), true);
    Step(1000);
    line.RemoveNotice(kNoticeKeyCountdown, true);
    EXPECT_EQ(line.QueuedCount(), 2);  // the queued countdown went at once
    // The notice on show isn't taken out at once: its duration becomes 0, and the next update lets
    // it expire and brings up the next one.
    EXPECT_EQ(line.entries[0]->duration, 0u);
    Step(1);
    EXPECT_STREQ(line.entries[0]->text, "other");
    EXPECT_EQ(line.QueuedCount(), 1);

    // A pushed notice goes in front; the one on show continues after it.
    posted.clear();
    line.PushNotice(Entry("pushed", 3000));
    EXPECT_EQ(posted, std::vector<std::string>{"pushed"});
    EXPECT_STREQ(line.entries[1]->text, "other");
    // The pushed notice had 3000 ms, so one more millisecond ends it and the displaced one returns
    // to slot 0.
    Step(3001);
    EXPECT_STREQ(line.entries[0]->text, "other");

    // An empty text coming up is not posted.
    line.ClearNotices();
    posted.clear();
    // Short durations let one step of 101 ms pass the first notice and reach the empty one.
    line.AddNotice(Entry("x", 100), true);
    line.AddNotice(Entry("", 100), true);
    Step(101);
    EXPECT_EQ(posted, std::vector<std::string>{"x"});
}

TEST_F(NoticeLine, MarksAreRemovedAndTheQueueIsBounded) {
    line.AddNotice(Entry("a^b\nc"), true);
    // In this style both the caret and the newline are dropped, not replaced by spaces.
    EXPECT_STREQ(line.entries[0]->text, "abc");
    // With the entry above this offers 71 notices, and the surplus must be dropped.
    for (int i = 0; i < 70; ++i)
        line.AddNotice(Entry("n"), true);
    EXPECT_EQ(line.QueuedCount(), kNoticeSlots);
    line.PushNotice(Entry("late"));  // 63 or more queued: dropped
    EXPECT_STRNE(line.entries[0]->text, "late");
    // Null entries are accepted without effect; there is nothing to assert beyond getting through.
    line.AddNotice(nullptr, true);
    line.PushNotice(nullptr);
}

TEST_F(NoticeLine, StyleZeroBoxBorderAndText) {
    line.AddNotice(Entry("0123456789"), true);
    draws.calls.clear();
    line.DrawNotice();
    // n = 10: w = 84, x = (1024 - 84) / 2 = 470, y = 90.
    ASSERT_GE(draws.calls.size(), 7u);
    const fakes::UiDrawCall& box = draws.calls[0];
    EXPECT_EQ(box.kind, 'R');
    EXPECT_EQ((std::vector<int>{box.x1, box.y1, box.x2, box.y2}),
              (std::vector<int>{470, 90, 554, 110}));
    EXPECT_EQ(box.color, kNoticeBoxColor);
    const int border[4][4] = {
        {471, 91, 553, 92}, {471, 108, 553, 109}, {471, 91, 472, 109}, {552, 91, 553, 109}};
    // The border lies one pixel inside the box, each line one pixel thick, in the order top,
    // bottom, left, right.
    for (int i = 0; i < 4; ++i) {
        const fakes::UiDrawCall& c = draws.calls[1 + i];
        EXPECT_EQ((std::vector<int>{c.x1, c.y1, c.x2, c.y2}),
                  (std::vector<int>(border[i], border[i] + 4)));
        EXPECT_EQ(c.color, kNoticeBorderColor);
    }
    EXPECT_EQ(draws.calls[5].color, kNoticeShadowColor);
    EXPECT_EQ(draws.calls[5].y1, 95);
    EXPECT_EQ(draws.calls[6].color, kNoticeTextColor);
    EXPECT_EQ(draws.calls[6].y1, 94);
}

TEST_F(NoticeLine, CeremonyStyleSplitsLinesAroundTheMiddle) {
    ceremony = true;
    line.SetStyle(1);
    EXPECT_EQ(line.y, 400);
    EXPECT_EQ(line.frame->y, 400);
    // The caret has to survive in the queue here, because drawing splits the lines at it.
    line.AddNotice(Entry("ab^cd"), false);  // queued with its marks, not posted
    EXPECT_TRUE(posted.empty());
    line.AddNotice(Entry("now^posted"), true);  // straight to the chat list
    EXPECT_EQ(posted, std::vector<std::string>{"nowposted"});
    draws.calls.clear();
    line.DrawNotice();
    std::vector<std::pair<int, int>> rows;
    for (const fakes::UiDrawCall& c : draws.calls)
        if (c.kind == 'T')
            rows.emplace_back(c.y1, c.y2);
    // Two lines of 18 pixels meet at 457, the middle of the text area. Exactly two text calls also
    // means that this style draws no shadow copy.
    EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{439, 457}, {457, 475}}));
    // An unknown style is ignored and the current one stays.
    line.SetStyle(7);
    EXPECT_EQ(line.style, 1);
    line.SetStyle(0);
    EXPECT_EQ(line.y, kNoticeLineY);
}

// ---- banner ----

struct NoticeBannerTest : NoticeTest {
    NoticeBanner banner{nullptr};
    // Updates and draws until the banner is hidden again with nothing queued; the text of each
    // finished pass in order.
    void Run(int limit, std::vector<std::string>* passes) {
        for (int i = 0; i < limit; ++i) {
            banner.Update();
            if (!banner.frame->visible && banner.QueuedCount() == 0)
                return;
            // Nothing is drawn while the strip is still sliding, so no pass can end then.
            if (!banner.visible || banner.slideStart != 0)
                continue;
            const BannerEntry* e = banner.entries[banner.current];
            if (!e)
                continue;
            // Text and repeats are copied before drawing, because DrawNotice may finish the pass
            // and delete the entry.
            const std::string text = e->text;
            const uint16_t repeats = e->repeats;
            banner.DrawNotice();
            bool still = false;
            for (const BannerEntry* q : banner.entries)
                still = still || q == e;
            // A pass ended if the entry left the queue or its repeat count changed. The order of
            // the test matters: the entry is read only when it is still queued.
            if (!still || e->repeats != repeats)
                passes->push_back(text);
        }
    }
};

TEST_F(NoticeBannerTest, StripSlidesAndRepeats) {
    // The strip: x = 400, width 624, height 30, y = 768 - 60 - 30.
    EXPECT_EQ(banner.stripX, 400);
    EXPECT_EQ(banner.stripW, 624);
    EXPECT_EQ(banner.stripY, 678);
    // Parked one strip width to the left of its place, at -224, and it must return there at the
    // end.
    EXPECT_EQ(banner.frame->x, 400 - 624);
    shell.frameSeconds = 1.0f / 60.0f;
    banner.AddNotice(Banner("thrice", 3));
    banner.AddNotice(Banner("once", 1));
    // 3 clock units an update (never 3.33): the slide-in takes 67 updates.
    int updates = 0;
    do {
        banner.Update();
        ++updates;
    } while (!banner.visible && updates < 200);
    EXPECT_EQ(updates, 68);  // the first update starts the slide
    // The clock adds whole units: 200 a second gives 3.33 for a sixtieth, counted as 3, so 68
    // updates make 204.
    EXPECT_EQ(banner.clock, 68u * 3u);
    EXPECT_EQ(banner.frame->x, 400);
    std::vector<std::string> passes;
    Run(100000, &passes);
    // The entries take turns after each pass instead of using up their repeats in one go.
    EXPECT_EQ(passes, (std::vector<std::string>{"thrice", "once", "thrice", "thrice"}));
    EXPECT_FALSE(banner.frame->visible);
    EXPECT_EQ(banner.frame->x, 400 - 624);
}

TEST_F(NoticeBannerTest, APassEndsWhenTheTextIsPastTheLeftEdge) {
    shell.frameSeconds = 1.0f / 128.0f;  // 1.5625 clock units: one an update
    banner.AddNotice(Banner(std::string(40, 'x').c_str(), 1));
    for (int i = 0; i < 1000 && !banner.visible; ++i)
        banner.Update();
    ASSERT_TRUE(banner.visible);
    const uint32_t start = banner.entries[0]->start;
    // x = 400 + 624 - offset; the pass ends at x < 400 - 240, offset > 864: clock - start >= 8 * 865.
    while (banner.clock - start < 8 * 865 - 1 && banner.clock < 100000) {
        // One unit per update, 8 units per pixel. The loop stops at 6919 units, where the offset
        // is still 864 and x is 160, exactly the limit but not past it.
        banner.Update();
        banner.DrawNotice();
        ASSERT_NE(banner.entries[0], nullptr) << banner.clock - start;
    }
    // Unit 6920 makes the offset 865 and x 159, so this draw ends the only pass and frees the
    // slot.
    banner.Update();
    banner.DrawNotice();
    EXPECT_EQ(banner.entries[0], nullptr);
}

TEST_F(NoticeBannerTest, DisabledAndFullQueuesDropEntries) {
    for (int i = 0; i < 70; ++i)
        banner.AddNotice(Banner("b", 1));
    EXPECT_EQ(banner.QueuedCount(), kNoticeSlots);
    banner.SetEnabled(false);
    // A whole second would move the clock clearly if the update got through.
    shell.frameSeconds = 1.0f;
    banner.OnMessage(8, 0, 0);  // a disabled banner does not advance
    EXPECT_EQ(banner.clock, 0u);
    banner.AddNotice(nullptr);
}

// ---- pop-up ----

TEST_F(NoticeTest, PopupHoldsAtMostSixtyFourTexts) {
    NoticePopup popup(nullptr);
    for (int i = 0; i < 70; ++i) {
        // The array is handed over to the pop-up; "p69" is the longest text and fits easily.
        char* t = new char[8];
        std::snprintf(t, 8, "p%d", i);
        popup.AddText(t);
    }
    popup.AddText(nullptr);
    EXPECT_EQ(popup.TextCount(), kNoticePopupTexts);
    popup.OnMessage(1012, 98, 0);  // hidden: the buttons do nothing
    EXPECT_EQ(popup.page, 0);
    popup.frame->visible = 1;
    // Id 98 is the next button and 99 the close button. The page counts on from 0, so after one
    // press it is 1.
    popup.OnMessage(1012, 98, 0);
    EXPECT_EQ(popup.page, 1);
    popup.OnMessage(1012, 99, 0);
    EXPECT_FALSE(popup.frame->visible);
}

// The next button pages through the texts in their order, and past the last starts again at
// the first; without texts it shows nothing. The title is text 1848.
TEST_F(NoticeTest, PopupPagesThroughItsTexts) {
    // The title is read while the pop-up is built, so the table must be filled before that.
    std::snprintf(MainTextTable().GetText(1848), MsgTable::kTextSize, "%s", "Thong bao");
    NoticePopup popup(nullptr);
    EXPECT_STREQ(popup.title->GetText(), "Thong bao");
    // The text table is shared, so the title is emptied again for later tests.
    MainTextTable().GetText(1848)[0] = '\0';
    popup.frame->visible = 1;
    popup.OnMessage(1012, 98, 0);
    EXPECT_EQ(popup.page, 0);
    EXPECT_STREQ(popup.body->GetText(), "");
    char* only = new char[8];
    std::snprintf(only, 8, "%s", "only");
    popup.AddText(only);
    for (int press = 0; press < 2; ++press) {  // a single text comes back at every press
        popup.OnMessage(1012, 98, 0);
        EXPECT_STREQ(popup.body->GetText(), "only") << press;
        // The page is the number of the text on show, counted from 1. At the end of the list the
        // press starts over, so with one text it stays 1.
        EXPECT_EQ(popup.page, 1) << press;
    }
    popup.ClearTexts();
    popup.page = 0;
    for (const char* t : {"one", "two", "three"}) {
        char* text = new char[8];
        std::snprintf(text, 8, "%s", t);
        popup.AddText(text);
    }
    // Five presses on three texts cross the end once: page 3 is followed by page 1.
    for (const char* expected : {"one", "two", "three", "one", "two"}) {
        popup.OnMessage(1012, 98, 0);
        EXPECT_STREQ(popup.body->GetText(), expected) << popup.page;
    }
}

// The pop-up's buttons belong to its frame: over a hidden frame a press on them is not taken.
TEST_F(NoticeTest, PopupButtonsTakeNoPressWhileTheFrameIsHidden) {
    fakes::FakeCursor cursor(shell);
    NoticePopup popup(nullptr);
    for (ButtonClass* button : {popup.closeButton, popup.nextButton}) {
        // Two pixels inside the button's corner on the screen. The position is the same for both
        // presses, so only the frame's visibility can make the difference.
        shell.mouseX = button->ScreenX() + 2;
        shell.mouseY = button->ScreenY() + 2;
        popup.frame->visible = 0;
        button->OnMessage(UiMessageKind::kPress, 120, 0);
        EXPECT_FALSE(button->pressed) << button->id;
        popup.frame->visible = 1;
        button->OnMessage(UiMessageKind::kPress, 120, 0);
        EXPECT_TRUE(button->pressed) << button->id;
    }
}

}  // namespace
