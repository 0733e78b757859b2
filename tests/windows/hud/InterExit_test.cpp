#include "windows/hud/InterExit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "windows/manager/ManagerFixture.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "windows/manager/UserFiles.h"

namespace {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;

class ExitDialog : public fakes::ManagerFixture {
public:
    // Commands given to the pet, in order, so a test can check the sequence as well as the values.
    std::vector<uint32_t> petCommands;
    std::vector<uint32_t> petSaved;
    std::vector<ServerMoveTarget> moves;
    bool petOut = true;
    int mark = 0;

    ExitDialog() {
        shell.AddImage(kExitBoxImage, 300, 200);
        shell.AddImage(kExitFinalImage, 300, 200);
        shell.AddImage(kExitWarningImage, 400, 40);
        windows.Ops(S::kInterExit).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterExit(&m);
        };
        windows.Apply();
        ExitWindowLinks& e = ExitWindow();
        e.markState = [this] { return mark; };
        e.petOut = [this] { return petOut; };
        // The current command is 42 and the saved one 77, two different values, so the recorded
        // calls show which of them was handed back.
        e.petCommand = [] { return 42u; };
        e.setPetCommand = [this](uint32_t c) { petCommands.push_back(c); };
        e.petSavedCommand = [] { return 77u; };
        e.setPetSavedCommand = [this](uint32_t c) { petSaved.push_back(c); };
        e.serverMove = [this](const ServerMoveTarget& t) { moves.push_back(t); };
    }
    InterExit& Dialog() { return *static_cast<InterExit*>(manager->Window(S::kInterExit)); }
    // One frame after the clock moved on by ms.
    void Frame(uint32_t ms = 0) {
        clock.Advance(ms);
        Dialog().OnMessage(8, 0, 0);
    }
    std::string Text() { return Dialog().text->GetText(); }
    int Received(S slot, int kind) {
        int n = 0;
        for (const auto& m : Slot(slot)->received)
            n += m.kind == kind;
        return n;
    }
    std::vector<uint8_t> Answer(int id, uint32_t type, int length = 70) {
        // Written whole, then cut to the length (the size field keeps the whole payload).
        PacketWriter w(static_cast<uint16_t>(id), 4, 70);
        // The end type fills bytes 6 to 9, the host starts at 48, the port at 64, and the group
        // and index are bytes 68 and 69. A packet cut to 10 bytes still has its type, while a move
        // needs all 70.
        w.U32(6, type).Text(48, "host.example.org").U32(64, 9100).U8(68, 2).U8(69, 4);
        std::vector<uint8_t> bytes = w.Bytes();
        bytes.resize(static_cast<size_t>(length));
        return bytes;
    }
};

TEST_F(ExitDialog, TheCountdownAnnouncesEachSecondOnceThenSendsOneExitRequest) {
    Build();
    Dialog().Toggle();
    EXPECT_EQ(WindowBusyFlag, 1u);
    EXPECT_EQ(Text(), "Message(809)\n");
    Dialog().OnMessage(1012, kExitOkId, 0);
    std::vector<std::string> announced;
    bool finalPage = false;
    for (int t = 0; t <= 6000; t += 250) {
        // The first frame adds no time, so at every step the clock has run exactly t ms since OK.
        Frame(t == 0 ? 0 : 250);
        if (t > 5000 && t < 6000)
            finalPage = Dialog().frame->GetPage() == 1 && Text() == "Message(792)\nMessage(793)\n";
    }
    for (const auto& l : lines)
        announced.push_back(l.scratch);
    EXPECT_EQ(announced, (std::vector<std::string>{"5Message(810)\n", "4Message(810)\n",
                                                   "3Message(810)\n", "2Message(810)\n",
                                                   "1Message(810)\n"}));
    EXPECT_TRUE(finalPage);
    EXPECT_TRUE(sent.empty());
    // From six seconds on every frame asks the windows to wind up; the request goes once.
    Frame(1);
    Frame(16);
    Frame(16);
    EXPECT_EQ(Received(S::kInterMAIN, kWindDownMessage), 3);
    EXPECT_EQ(Received(S::kInterMAIN, kWoundDownMessage), 3);
    ASSERT_EQ(sent.size(), 1u);
    // Bytes 2 and 3 hold the packet's number, 3, low byte first.
    EXPECT_EQ(sent[0], (std::vector<uint8_t>{0, 0, 3, 0, 0, 0}));
    EXPECT_EQ(manager->m_bQuitRequested, 1);
    EXPECT_EQ(Dialog().waiting, 1);
    // Back at 6, one above the first second announced, so the next countdown can say 5 again.
    EXPECT_EQ(LastAnnouncedSecond, 6);
}

TEST_F(ExitDialog, AWindowThatWindsUpHoldsTheRequestUntilItIsDone) {
    Build();
    // This window raises holdCount while it is asked to wind up, which keeps the request back
    // after the broadcast.
    Slot(S::kInterNpc)->onMessage = [this](fakes::RecordingObject&, int kind, intptr_t, intptr_t) {
        if (kind == kWindDownMessage)
            ++Dialog().holdCount;
        return 1;
    };
    Dialog().BeginExitRequest();
    EXPECT_TRUE(sent.empty());
    // The handler is taken off before the count is lowered, so a later wind-down message cannot
    // raise it again.
    Slot(S::kInterNpc)->onMessage = {};
    --Dialog().holdCount;
    Dialog().OnMessage(kWoundDownMessage, 1, 0);
    // A second report after the request has gone must not send another.
    Dialog().OnMessage(kWoundDownMessage, 1, 0);
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(ExitDialog, CancelRestoresThePetAndTheQuestionAndKeepsTheLastSecond) {
    Build();
    Dialog().Toggle();
    Dialog().OnMessage(1012, kExitOkId, 0);
    EXPECT_EQ(SavedPetCommand, 42u);
    EXPECT_EQ(petSaved, (std::vector<uint32_t>{42}));
    EXPECT_EQ(petCommands, (std::vector<uint32_t>{kNoPetCommand}));
    Frame(100);
    ASSERT_EQ(lines.size(), 1u);  // 5
    Dialog().OnMessage(1012, kExitCancelId, 0);
    EXPECT_EQ(Text(), "Message(809)\n");
    EXPECT_EQ(Dialog().countdownStart, 0u);
    EXPECT_EQ(Dialog().frame->visible, 0);
    EXPECT_EQ(Dialog().warningFrame->visible, 0);
    EXPECT_EQ(WindowBusyFlag, 0u);
    EXPECT_EQ(SavedPetCommand, kNoPetCommand);
    // OK gave the pet kNoPetCommand. Cancel gives back the 42 kept in SavedPetCommand and then the
    // 77 that petSavedCommand returns.
    EXPECT_EQ(petCommands, (std::vector<uint32_t>{kNoPetCommand, 42, 77}));
    EXPECT_EQ(LastAnnouncedSecond, 5);
    // A new countdown adds no line for the second the last one was cancelled at.
    Dialog().Toggle();
    // Message 1005 with 13 is Enter. After 100 ms the count is still at 5, which was announced
    // before the cancel, so no line is added; after 1100 ms it is at 4 and the second line
    // appears.
    Dialog().OnMessage(1005, 0, 13);
    Frame(100);
    EXPECT_EQ(lines.size(), 1u);
    Frame(1000);
    EXPECT_EQ(lines.size(), 2u);
}

TEST_F(ExitDialog, EnterStartsWithoutTheMarkCheckOrThePetButOkRespectsTheMark) {
    mark = 1;
    Build();
    Dialog().Toggle();
    Dialog().OnMessage(1012, kExitOkId, 0);
    EXPECT_EQ(LineTexts(), (std::vector<int>{2099}));
    EXPECT_EQ(Dialog().countdownStart, 0u);
    Dialog().OnMessage(1005, 0, 13);
    EXPECT_NE(Dialog().countdownStart, 0u);
    // Enter skips the step in which OK stores and replaces the pet's command, so there is nothing
    // to restore later.
    EXPECT_TRUE(petCommands.empty());
    EXPECT_EQ(SavedPetCommand, kNoPetCommand);
    // Enter on a hidden exit dialog does nothing.
    Build();
    Dialog().OnMessage(1005, 0, 13);
    EXPECT_EQ(Dialog().countdownStart, 0u);
}

TEST_F(ExitDialog, TheAnswerActsByItsEndType) {
    // In each row, length is where the packet is cut, closes and text are what the dialog does
    // with it, and saved tells whether the positions file is written. An answer for another id, of
    // type 0, or too short for its type changes nothing. Type 9 has no action of its own but still
    // saves the files.
    struct Case {
        const char* what;
        int id;
        uint32_t type;
        int length;
        std::vector<std::string> closes;
        const char* text;
        bool waiting, saved;
    } cases[] = {
        {"type 0", 7, 0, 70, {}, "Message(809)\n", false, false},
        {"another id", 8, 1, 70, {}, "Message(809)\n", false, false},
        {"cut before the type", 7, 1, 9, {}, "Message(809)\n", false, false},
        {"quit", 7, 1, 10, {"종료"}, "Message(813)\nMessage(814)\n", false, true},
        {"message", 7, 2, 10, {}, "Message(211)\nMessage(212)\n", true, true},
        {"message 3", 7, 3, 10, {}, "Message(213)\n", true, true},
        {"move cut", 7, 4, 69, {}, "Message(809)\n", false, false},
        {"move", 7, 4, 70, {}, "Message(809)\n", false, true},
        {"unknown", 7, 9, 10, {}, "Message(809)\n", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed before each row, so a file found afterwards comes from this answer.
        std::filesystem::remove(kPositionsFileName);
        closes.clear();
        Build();
        std::vector<uint8_t> p = Answer(c.id, c.type, c.length);
        Dispatch(p);
        EXPECT_EQ(closes, c.closes);
        EXPECT_EQ(Text(), c.text);
        EXPECT_EQ(Dialog().waiting, c.waiting ? 1 : 0);
        EXPECT_EQ(std::filesystem::exists(kPositionsFileName), c.saved);
        if (c.waiting) {
            // A waiting answer brings up both frames by itself: the dialog was not opened
            // beforehand.
            EXPECT_EQ(Dialog().frame->GetPage(), 1);
            EXPECT_EQ(Dialog().frame->visible, 1);
            EXPECT_EQ(Dialog().warningFrame->visible, 1);
        }
    }
}

TEST_F(ExitDialog, AServerMoveLeavesTheSceneAtTheNextFrameNotInsideTheForwarding) {
    Build();
    std::vector<uint8_t> p = Answer(ownId, 4);
    Dispatch(p);
    // Dispatch only notes the target; message 8 of the next frame calls serverMove, and a further
    // frame does not repeat it.
    EXPECT_TRUE(moves.empty());
    Frame(16);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_STREQ(moves[0].host, "host.example.or");  // cut to 15 characters
    EXPECT_EQ(std::strlen(moves[0].host), 15u);
    EXPECT_EQ(moves[0].port, 9100u);
    EXPECT_EQ(moves[0].group, 2);
    // The packet's index byte is 4 and the move gets 5, one more, while the group is passed on as
    // it came.
    EXPECT_EQ(moves[0].index, 5);
    Frame(16);
    EXPECT_EQ(moves.size(), 1u);
    char small[8];
    // The size counts the closing zero, so 8 bytes hold the first seven characters.
    CopyServerHost(small, sizeof small, moves[0].host);
    EXPECT_STREQ(small, "host.ex");
}

TEST_F(ExitDialog, OnceWaitingAnyClickOrEscapeClosesTheClientAfterSavingTheFiles) {
    struct Case {
        int kind, param;
        const char* line;
    } cases[] = {{1012, kExitCancelId, "Command waitmode"}, {3, 1, "ESC waitmode"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::filesystem::remove(kPositionsFileName);
        closes.clear();
        Build();
        std::vector<uint8_t> p = Answer(ownId, 2, 10);
        Dispatch(p);
        // The answer itself has already written the file, so it is removed again to show that the
        // click or the key saves too.
        std::filesystem::remove(kPositionsFileName);
        Dialog().OnMessage(c.kind, c.param, 0);
        ASSERT_FALSE(closes.empty());
        // Even the cancel button closes the client here, since there is no countdown left to go
        // back to.
        EXPECT_EQ(closes[0], c.line);
        EXPECT_TRUE(std::filesystem::exists(kPositionsFileName));
    }
}

TEST_F(ExitDialog, TheDisconnectDialogClosesTheClientOnEnterOkOrEscape) {
    struct Case {
        int reason;
        int kind, param, extra;
        const char* line;
    } cases[] = {{1, 1005, 0, 13, "Exit Endtype 13"},
                 {2, 1012, kExitOkId, 0, "Command Type"},
                 {3, 3, 1, 0, "ESC"}};
    Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        closes.clear();
        std::filesystem::remove(kPositionsFileName);
        InterExit* d = InterExit::InterExitOnDisconnect(c.reason);
        EXPECT_EQ(DisconnectDialog(), d);
        EXPECT_EQ(d->frame->visible, 1);
        EXPECT_EQ(d->layer, kDisconnectDrawLevel);
        EXPECT_EQ(std::string(d->text->GetText()), "Message(209)\nMessage(210)\n");
        EXPECT_EQ(d->cancelButton, nullptr);
        d->OnMessage(c.kind, c.param, c.extra);
        EXPECT_EQ(closes, (std::vector<std::string>{c.line}));
        EXPECT_TRUE(std::filesystem::exists(kPositionsFileName));
        // Message 10 deletes it, except the destroy broadcast's, whose sender deletes.
        d->OnMessage(10, 0, 255);
        // With 255 the dialog must still exist, because the sender of the broadcast deletes it.
        EXPECT_EQ(DisconnectDialog(), d);
        // After this call d points to a deleted object, so the check below asks DisconnectDialog()
        // instead.
        d->OnMessage(10, 0, 0);
        EXPECT_EQ(DisconnectDialog(), nullptr);
    }
}

TEST_F(ExitDialog, ReasonTwoWithTheQuitFlagLeavesWithoutAsking) {
    Build();
    Dialog().Toggle();  // an open exit dialog is hidden by the disconnect dialog
    // No message 10 is sent in this test, so the pointer owns the dialog and deletes it at the
    // end.
    std::unique_ptr<InterExit> d(InterExit::InterExitOnDisconnect(2));
    EXPECT_EQ(Dialog().frame->visible, 0);
    EXPECT_EQ(WindowBusyFlag, 0u);
    d->OnMessage(8, 0, 0);
    EXPECT_TRUE(closes.empty());
    // The same frame message did nothing while the flag was 0; with it set, the client is closed
    // without a click.
    manager->m_bQuitRequested = 1;
    d->OnMessage(8, 0, 0);
    EXPECT_EQ(closes, (std::vector<std::string>{"GameOut"}));
    // Mark state 1 refuses OK on the disconnect dialog too.
    mark = 1;
    closes.clear();
    d->OnMessage(1012, kExitOkId, 0);
    EXPECT_TRUE(closes.empty());
}

TEST_F(ExitDialog, TheDialogIsCentredAt95WithTheWarningFrameBelowIt) {
    for (int width : {800, 1024}) {
        // Set before Build, because the frames are placed while the dialog is built. At 800 wide
        // the dialog stands at x 250 and the warning at 200, at 1024 they stand at 362 and 312.
        shell.screenW = width;
        Build();
        InterExit& d = Dialog();
        EXPECT_EQ(d.frame->x, (width - 300) / 2);
        EXPECT_EQ(d.frame->y, kExitDialogY);
        EXPECT_EQ(d.warningFrame->x, (width - 400) / 2);
        EXPECT_EQ(d.warningFrame->y, kExitDialogY + 200 + (width == 800 ? 0 : 10)) << width;
        EXPECT_EQ(d.layer, kExitDrawLevel);
        EXPECT_EQ(d.frame->visible, 0);
        manager->OnMessage(1097, 0, 0);
        // Message 1097 places the warning frame with the 10-pixel gap at both widths, so at 800 it
        // moves down from 295 to 305.
        EXPECT_EQ(d.warningFrame->y, kExitDialogY + 210);
    }
}

}  // namespace
