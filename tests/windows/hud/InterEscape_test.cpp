/*
 * Drives the escape dialog with the messages, clicks, clock steps and answer packets it reacts to,
 * and checks its page, text, busy flag, sent requests and announced lines. The usual path is
 * SetStage(1, 0) to open on page 0, a click for the quick or the waiting escape, Answer(1, 1) to
 * start the count on page 2, and Frame to let time pass until a request with action 2 goes out.
 * The packets in sent and the lines pile up over a test, so they are cleared just before the step
 * whose output is compared.
 */
#include "windows/hud/InterEscape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "windows/manager/ManagerFixture.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "app/ProcControl.h"
#include "ui/FeatureRules.h"
#include "ui/InterfaceLinks.h"
#include "ui/WindowManager.h"
#include "windows/hud/InterfaceInstall.h"
#include "world/map/MapNumbers.h"

namespace {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;

class EscapeDialog : public fakes::ManagerFixture {
public:
    // Read through the thirtySecondEscape link when the dialog asks, so a test can change it
    // between two waits.
    bool thirty = false;

    EscapeDialog() {
        for (const char* image : {kEscapeChooseImage, kEscapeConfirmImage, kEscapeCountImage})
            shell.AddImage(image, 300, 200);
        windows.Ops(S::kInterEscape).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterEscape(&m);
        };
        windows.Apply();
        EscapeWindow().thirtySecondEscape = [this] { return thirty; };
        // Each text is its own number in brackets, so an expected string such as "20<812>" shows
        // which message was picked and what count was put before it.
        for (int n : {812, 816, 817, 823, 824, 4195, 4196, 4197, 4198}) {
            const std::string t = "<" + std::to_string(n) + ">";
            SetText(n, t.c_str());
        }
        // This one needs a real %d, because the cost test checks the formatted result.
        SetText(4144, "cost %d");
        ResetEscapeAnnouncement();
        Build();
    }
    // The link set is global and its lambda holds this fixture's address, so it is emptied before
    // the fixture goes away.
    ~EscapeDialog() override { EscapeWindow() = EscapeWindowLinks{}; }
    InterEscape& Dialog() { return *manager->WindowAs<InterEscape>(S::kInterEscape); }
    std::string Text() { return Dialog().text->GetText(); }
    int Page() { return Dialog().frame->GetPage(); }
    void Click(int id) { Dialog().OnMessage(1012, id, 0); }
    // The clock moves before message 8 is delivered, so the dialog sees the new time in that same
    // frame. Frame(9999) and then Frame(1) therefore lands exactly on a ten-second limit.
    void Frame(uint32_t ms) {
        clock.Advance(ms);
        Dialog().OnMessage(8, 0, 0);
    }
    // Puts the action in byte 6, the result in byte 7 and the cost from byte 8. Message 1006
    // carries just the packet's address, so the size is announced by the scope object, and both it
    // and the writer must live until OnMessage returns.
    void Answer(int action, int result, uint32_t cost = 0) {
        PacketWriter w(7, kEscapeAnswerOpcode, kEscapeAnswerSize);
        w.U8(6, static_cast<uint8_t>(action)).U8(7, static_cast<uint8_t>(result)).U32(8, cost);
        const ReceivedPacketScope scope(kEscapeAnswerSize);
        Dialog().OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 1);
    }
    // The (action, mode) of each escape request sent.
    std::vector<std::pair<int, int>> Requests() {
        std::vector<std::pair<int, int>> out;
        for (const auto& p : sent) {
            EXPECT_EQ(p.size(), size_t(kEscapeRequestSize));
            EXPECT_EQ(p[2] | p[3] << 8, kEscapeRequestOpcode);
            EXPECT_EQ(p[4], 5);
            // The mode is four bytes, low byte first: bytes 6 to 10 of 1, 1, 0, 0, 0 read as {1,
            // 1}, the start of a quick escape.
            out.emplace_back(p[6], p[7] | p[8] << 8 | p[9] << 16 | p[10] << 24);
        }
        return out;
    }
};

TEST_F(EscapeDialog, QuickSendsAtOnceWhileWaitAsksFirst) {
    Dialog().SetStage(1, 0);
    EXPECT_TRUE(Dialog().Open());
    EXPECT_EQ(WindowBusyFlag, 1u);
    EXPECT_EQ(Page(), 0);
    EXPECT_EQ(Text(), "<4195>\n<4196>\n<4197>\n<4198>\n");
    Click(kEscapeQuickId);
    EXPECT_EQ(Requests(), (std::vector<std::pair<int, int>>{{1, 1}}));
    EXPECT_EQ(Page(), 0) << "no confirm page for the quick escape";

    sent.clear();
    // Closing first makes the second opening start from the choice page again.
    Dialog().SetStage(0, 3);
    Dialog().SetStage(1, 0);
    Click(kEscapeWaitId);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(Page(), 1);
    // The leading 3 is the wait in minutes; on map 4001 the same page shows 20 with the text for
    // seconds.
    EXPECT_EQ(Text(), "3<816>\n<823>\n<824>\n");
    Click(kEscapeOkId);
    EXPECT_EQ(Requests(), (std::vector<std::pair<int, int>>{{1, 0}}));
    // A click of another page's button does nothing.
    sent.clear();
    Click(kEscapeStopId);
    Click(kEscapeQuickId);
    EXPECT_TRUE(sent.empty());
}

TEST_F(EscapeDialog, TheConfirmPagesCloseButtonsCancelAndTheCountingPageKeepsItsOwn) {
    for (int id : {kEscapeCancelId, kEscapeConfirmCloseId, kEscapeConfirmClose2Id}) {
        Dialog().SetStage(1, 0);
        Click(kEscapeWaitId);
        ASSERT_EQ(Page(), 1);
        Click(id);
        EXPECT_FALSE(Dialog().Open()) << id;
        EXPECT_FALSE(Dialog().frame->visible) << id;
        EXPECT_EQ(WindowBusyFlag, 0u) << id;
    }
    // On the counting page 101 is no stop button: nothing goes out, the dialog stays.
    Dialog().SetStage(1, 0);
    // Page 2 takes all three steps: the wait button, OK, and an answer that accepts the request.
    Click(kEscapeWaitId);
    Click(kEscapeOkId);
    Answer(1, 1);
    ASSERT_EQ(Page(), 2);
    sent.clear();
    Click(kEscapeConfirmCloseId);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(Dialog().Open());
    Click(kEscapeStopId);
    EXPECT_EQ(Requests(), (std::vector<std::pair<int, int>>{{3, 0}}));
}

TEST_F(EscapeDialog, RefusedMapsOnlyTellTheirTextEvenWhenClosing) {
    for (int m : {7101, 801, 2351, 7001}) {
        lines.clear();
        map = 101;
        Dialog().SetStage(1, 0);
        // The dialog is opened on map 101 and the map changed under it, so both the opening and
        // the closing call are refused. That gives two 702 lines and leaves the dialog open until
        // the map is 101 again.
        map = m;
        Dialog().SetStage(1, 0);
        Dialog().SetStage(0, 3);
        EXPECT_EQ(LineTexts(), (std::vector<int>{702, 702})) << m;
        EXPECT_TRUE(Dialog().Open()) << "an open dialog stays open on " << m;
        map = 101;
        Dialog().SetStage(0, 3);
    }
    // The last round closed the dialog on map 101, so it staying closed here is due to resetMode
    // alone.
    resetMode = true;
    Dialog().SetStage(1, 0);
    EXPECT_FALSE(Dialog().Open());
}

TEST_F(EscapeDialog, TheZoneMapGoesStraightToTwentySeconds) {
    map = 4001;
    // The choice page is skipped, yet the requests carry mode 0, as for the ordinary wait.
    Dialog().SetStage(1, 0);
    EXPECT_EQ(Page(), 1);
    EXPECT_EQ(Text(), "20<812>\n<823>\n<824>\n");
    Click(kEscapeOkId);
    Answer(1, 1);
    EXPECT_EQ(Text(), "20<812>\n<817>\n");
    sent.clear();
    Frame(19999);
    EXPECT_TRUE(sent.empty());
    Frame(1);
    EXPECT_EQ(Requests(), (std::vector<std::pair<int, int>>{{2, 0}}));
}

TEST_F(EscapeDialog, TheWaitCountsWholeMinutesAndTheFlagEndsItAtThirtySeconds) {
    Dialog().SetStage(1, 0);
    Click(kEscapeWaitId);
    Click(kEscapeOkId);
    Answer(1, 1);
    sent.clear();
    lines.clear();
    // From here the steps add up to 1000, 1500, 31500 and 61000 ms. Only the first and the last
    // add a line, hence the two lines checked below.
    Frame(1000);  // 180 s left: three minutes, announced once
    Frame(500);
    EXPECT_EQ(Text(), "3<816>\n<817>\n");
    Frame(30000);  // 149.5 s: between whole minutes the text stays
    EXPECT_EQ(Text(), "3<816>\n<817>\n");
    Frame(29500);  // 120 s
    EXPECT_EQ(Text(), "2<816>\n<817>\n");
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].scratch, "3<816>\n");
    EXPECT_EQ(lines[1].scratch, "2<816>\n");
    EXPECT_TRUE(sent.empty());
    // These two frames bring the total to 120999 and then 181999 ms, past the end of the wait, and
    // a single end request may come out of both.
    Frame(120999 - 61000);
    Frame(61000);
    EXPECT_EQ(Requests(), (std::vector<std::pair<int, int>>{{2, 0}}));

    // With the 30-second flag the same wait ends after 30 s.
    thirty = true;
    sent.clear();
    // Finishes the first wait, so that the dialog can be opened anew.
    Answer(2, 2);
    Dialog().SetStage(1, 0);
    Click(kEscapeWaitId);
    Click(kEscapeOkId);
    Answer(1, 1);
    sent.clear();
    Frame(29999);
    EXPECT_TRUE(sent.empty());
    Frame(1);
    EXPECT_EQ(Requests().at(0), (std::pair<int, int>{2, 0}));
}

TEST_F(EscapeDialog, TheQuickEscapeEndsAfterTenSeconds) {
    Dialog().SetStage(1, 0);
    Click(kEscapeQuickId);
    Answer(1, 1);
    EXPECT_EQ(Text(), "10<812>\n<817>\n");
    sent.clear();
    Frame(9999);
    EXPECT_TRUE(sent.empty());
    Frame(1);
    // The end request repeats the mode of the start: 1 here, 0 after a wait.
    EXPECT_EQ(Requests(), (std::vector<std::pair<int, int>>{{2, 1}}));
    Answer(2, 2);
    EXPECT_FALSE(Dialog().Open());
}

TEST_F(EscapeDialog, TheAnswerClosesOnRefusalOrFailureAndTellsTheCost) {
    const struct {
        int action, result;
        uint32_t cost;
        std::vector<int> texts;
        bool open;
    } cases[] = {
        {1, 32, 0, {669}, false},
        {1, 7, 0, {818}, false},
        {1, 1, 0, {}, true},
        {1, 1, 250, {1023}, true},
        {3, 3, 0, {821}, false},
    };
    for (const auto& c : cases) {
        // Closing and opening gives each row a fresh dialog, and the lines are cleared afterwards
        // so that only the answer's own are compared.
        Dialog().SetStage(0, 3);
        Dialog().SetStage(1, 0);
        lines.clear();
        Answer(c.action, c.result, c.cost);
        EXPECT_EQ(LineTexts(), c.texts) << c.result;
        EXPECT_EQ(Dialog().Open(), c.open) << c.result;
        if (c.cost) {
            EXPECT_EQ(lines[0].scratch, "cost 250");
            EXPECT_EQ(lines[0].colour, 12);
        }
    }
    // Every cut of the answer is left unread.
    Dialog().SetStage(0, 3);
    Dialog().SetStage(1, 0);
    PacketWriter w(7, kEscapeAnswerOpcode, kEscapeAnswerSize);
    // Result 32 closes the dialog when the packet is whole, as the first row above shows, so a
    // dialog still open proves that the cut packet was not acted on.
    w.U8(6, 1).U8(7, 32);
    for (int n = 0; n < kEscapeAnswerSize; ++n) {
        // At least one byte, so that the empty cut has an address too; only n are handed over.
        std::vector<uint8_t> cut(static_cast<size_t>(std::max(n, 1)));
        std::copy_n(w.Bytes().begin(), n, cut.begin());
        Dialog().OnEscapeResult(cut.data(), n);
        EXPECT_TRUE(Dialog().Open()) << n;
    }
}

// On the maps where it is offered, the shown escape window takes Escape before the frame it
// reached: it gets its button 98 and the key goes no further; elsewhere, or hidden, it is left.
TEST_F(EscapeDialog, EscapeGoesToTheShownWindowOnItsMaps) {
    // The recorded sending is copied before the install and put back after it, so whatever the
    // install sets there does not stay.
    const auto messages = ManagerMessages();  // the fixture's recorded sending
    InstallInterfaceManager();
    ManagerMessages() = messages;
    windows.Apply();
    struct Case {
        int map;
        bool shown;
        int result;
    };
    // A result of 1 means the key was taken and -1 that it was left. 9001 and 9002 show that a
    // neighbouring map number is not enough.
    const Case cases[] = {{8001, true, 1},  {9001, true, 1},  {9101, true, 1}, {9201, true, 1},
                          {9002, true, -1}, {101, true, -1},  {9101, false, -1}};
    for (const Case& c : cases) {
        SetMapNumber(c.map);
        ShowFrame(Dialog().frame, c.shown);
        EXPECT_EQ(FeatureRules().EscapeBeforeClose(), c.result) << c.map << " " << c.shown;
    }
    // These settings are global and would otherwise reach into the next test.
    SetMapNumber(0);
    SetFeatureWorld(nullptr);
    SceneLinks() = SceneLinkSet{};
    SetInterfaceManagerLink(nullptr);
}

}  // namespace
