/*
 * Sends messages straight to a built manager and checks what comes out: packets, chat lines,
 * window toggles and forwarded messages. The recording windows answer the manager's queries from a
 * table the test fills, which is how a test puts a window into a state such as shown or busy.
 * Forwarding is read from the journal shared by the recording objects, so the order across windows
 * can be checked. Building may itself leave messages behind, so tests clear the record they are
 * about to read after Build and before the message under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ManagerFixture.h"
#include "windows/manager/UserFiles.h"

namespace {

using fakes::MessageRecord;
using fakes::PacketWriter;
using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

// Adds scripted query answers and a toggle record to the common fixture. An unanswered query
// returns 0, so by default windows count as hidden, idle and without a quest page.
class ManagerMessages_ : public fakes::ManagerFixture {
public:
    // The answers of the recording windows to the manager's queries, by slot.
    std::map<std::pair<int, int>, intptr_t> answers;
    std::vector<std::pair<int, int>> toggles;  // slot, argument

    // Slots start at 1, hence the loop's start. The answers are looked up at the time of the
    // query, so they may be set before or after Build.
    ManagerMessages_() {
        for (int i = 1; i < kInterfaceSlotCount; ++i) {
            windows.Ops(S(i)).query = [this, i](OBJECT*, Q q, intptr_t) -> intptr_t {
                auto it = answers.find({i, int(q)});
                return it == answers.end() ? 0 : it->second;
            };
            windows.Ops(S(i)).toggle = [this, i](OBJECT*, int on) { toggles.push_back({i, on}); };
        }
        // The base constructor applied the operations before these were added, so they have to be
        // applied again to take effect.
        windows.Apply();
    }
    void Answer(S slot, Q q, intptr_t v) { answers[{int(slot), int(q)}] = v; }
    // Keeps the slots in the order of the calls and drops the argument.
    std::vector<int> Toggled() const {
        std::vector<int> out;
        for (auto [slot, on] : toggles)
            out.push_back(slot);
        return out;
    }
    // Names come in the order of receipt, so comparing the result with a list checks the order as
    // well as the set.
    std::vector<std::string> Receivers(int kind) const {
        std::vector<std::string> out;
        for (const MessageRecord& r : fakes::Journal())
            if (r.kind == kind)
                out.push_back(r.name);
        return out;
    }
};

// The counter takes the values 0 to 10000: from 9999 one message gives 10000 and the next gives 0.
TEST_F(ManagerMessages_, TheFrameCounterWrapsAtTenThousandAndTheRemindersComeEveryThreeHours) {
    Build();
    InterfaceFrameCounter = 9999;
    manager->OnMessage(8, 0, 0);
    EXPECT_EQ(InterfaceFrameCounter, 10000u);
    manager->OnMessage(8, 0, 0);
    EXPECT_EQ(InterfaceFrameCounter, 0u);

    clock.Advance(kReminderIntervalMs);  // exactly three hours: not yet
    manager->OnMessage(8, 0, 0);
    EXPECT_TRUE(lines.empty());
    clock.Advance(1);
    manager->OnMessage(8, 0, 0);
    EXPECT_EQ(LineTexts(), (std::vector<int>{1685, 3539}));
    EXPECT_EQ(lines[0].colour, 4);
    // The interval starts again at the moment of the last reminder, and the comparison is strict:
    // another full interval adds nothing, and one millisecond more brings the second pair of
    // lines.
    clock.Advance(kReminderIntervalMs);
    manager->OnMessage(8, 0, 0);
    EXPECT_EQ(lines.size(), 2u);
    clock.Advance(1);
    manager->OnMessage(8, 0, 0);
    EXPECT_EQ(lines.size(), 4u);
}

// The quest page in state 6 is closed with command 8804, and the request leaves the manager
// waiting for a reply.
TEST_F(ManagerMessages_, AnNpcClickClosesTheQuestPageAndSendsOneTalkRequest) {
    Build();
    Answer(S::kInterQuestEx, Q::kPageState, 6);
    manager->OnMessage(8, kNpcClickParam, 10050);
    ASSERT_EQ(sent.size(), 1u);
    // The packet has 30 bytes, so its size field is 24. The NPC number lies at offset 14, low byte
    // first: 10050 is 0x2742, written as 0x42, 0x27.
    const std::vector<uint8_t> expected = {0, 0, 144, 0, 24, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                                           0x42, 0x27, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(sent[0], expected);
    EXPECT_EQ(manager->m_nNpcTalkTarget, 10050);
    EXPECT_EQ(manager->m_bNpcTalkPending, 1);
    const auto& quest = Slot(S::kInterQuestEx)->received;
    EXPECT_NE(std::find(quest.begin(), quest.end(), MessageRecord{"InterQuestEx", 1012, 8804, 0}),
              quest.end());
    // A second click before the reply sends nothing.
    manager->OnMessage(8, kNpcClickParam, 10051);
    EXPECT_EQ(sent.size(), 1u);
}

// Two kinds of refusal: for the four NPC numbers without a dialog the quest page is still closed,
// while the other conditions stop the click before the page is touched.
TEST_F(ManagerMessages_, NpcClicksThatSendNothing) {
    struct Case {
        const char* what;
        int npc;
        std::function<void(ManagerMessages_&)> set;
        bool questClosed;
    } cases[] = {
        {"no dialog 15357", 15357, {}, true},
        {"no dialog 15371", 15371, {}, true},
        {"no dialog 15454", 15454, {}, true},
        {"no dialog 15455", 15455, {}, true},
        {"pending", 10001, [](ManagerMessages_& t) { t.manager->m_bNpcTalkPending = 1; }, false},
        {"shop busy", 10001,
         [](ManagerMessages_& t) { t.Answer(S::kInterPCStore, Q::kShopBusy, 1); }, false},
        {"dialog shown", 10001,
         [](ManagerMessages_& t) { t.Answer(S::kInterNpc, Q::kShown, 1); }, false},
        {"modal", 10001, [](ManagerMessages_&) { WindowBusyFlag = 1; }, false},
        {"ability reset", 10001, [](ManagerMessages_& t) { t.resetMode = true; }, false},
    };
    // A new manager for each case also clears the pending flag, which lives in the manager. The
    // case's setup runs after Build because it may need that manager.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answers.clear();
        WindowBusyFlag = 0;
        resetMode = false;
        Build();
        Answer(S::kInterQuestEx, Q::kPageState, 1);
        if (c.set)
            c.set(*this);
        // Drops what the quest window received while the set was built, so a close command found
        // below comes from the click.
        Slot(S::kInterQuestEx)->received.clear();
        manager->OnMessage(8, kNpcClickParam, c.npc);
        EXPECT_TRUE(sent.empty());
        const auto& quest = Slot(S::kInterQuestEx)->received;
        const bool closed = std::find(quest.begin(), quest.end(),
                                      MessageRecord{"InterQuestEx", 1012, 1000, 0}) != quest.end();
        EXPECT_EQ(closed, c.questClosed);
    }
}

TEST_F(ManagerMessages_, TheWarEntryRequestNeedsTheWarWindow) {
    Build();
    EXPECT_EQ(manager->OnMessage(8, 0, kWarEntryNpc), 0);
    EXPECT_TRUE(sent.empty());
    // Stands for a running war with number 3. Before this link is set, the same message returns 0
    // and sends nothing.
    ManagerMessages().warNumber = [](int* n) {
        *n = 3;
        return true;
    };
    EXPECT_EQ(manager->OnMessage(8, 0, kWarEntryNpc), 1);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 38u);
    // The size field is 32, for 38 bytes less the header. The war number 3 from the link stands at
    // offset 10, and four 0xFF bytes follow at offset 14; the remaining 20 bytes are zero.
    const std::vector<uint8_t> head(sent[0].begin(), sent[0].begin() + 18);
    EXPECT_EQ(head, (std::vector<uint8_t>{0, 0, 0x14, 0x22, 32, 0, 16, 0, 2, 0, 3, 0, 0, 0, 0xFF,
                                          0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(std::all_of(sent[0].begin() + 18, sent[0].end(), [](uint8_t b) { return b == 0; }));
}

// The mail window's slot is empty, so its name is absent from the expected list and the windows
// after it are still reached. The confirmation window and the overlay are not slots of the set;
// the manager gets them through links.
TEST_F(ManagerMessages_, ServerMessagesReachTheWindowsInTheirOrderSkippingAbsentOnes) {
    windows.Empty(S::kInterMail);
    fakes::RecordingObject confirm("InterNPCSMS", ObjectClassId::kDefault);
    fakes::RecordingObject overlay("overlay", ObjectClassId::kDefault);
    ManagerMessages().unlockConfirmWindow = [&]() -> OBJECT* { return &confirm; };
    ManagerMessages().dungeonOverlay = [&]() -> OBJECT* { return &overlay; };
    Build();
    fakes::Journal().clear();
    PacketWriter w(0, 9999, 8);
    Dispatch(w);
    const std::vector<std::string> got = Receivers(1006);
    const std::vector<std::string> expected = {
        "InterEvent", "InterJedanbu", "InterHairdressing", "InterChangeLooksPet",
        "InterCallToGuild", "InterInitiateAbility", "InterItemRooting", "CBloodBattle",
        "InterAutoPlay", "InterLuckyBag", "InterMedicineMaking", "InterMyAging", "InterNameChange",
        "InterSecretCode", "InterSoulStone", "InterJesukbu", "InterWarpToParty",
        "InterWarpToGuild", "InterNPCUnLock", "InterNPCSMS", "InterPetStatus", "InterPetNaming",
        "InterPetQuickslot", "CSajeSystem", "InterAttributeJesukbu", "InterEscape",
        "InterExchange", "InterCoatChange", "InterMugongLearn", "InterNotice", "InterParty",
        "InterPCStore", "InterPremiumCharm", "InterPremiumWin", "InterWar", "CInterCharm",
        "InterMunpa", "InterStatusReply", "InterOption", "InterChat", "InterStatus",
        "InterInventory", "InterMugong", "InterNpc", "InterMAIN", "CInterDye", "overlay",
        "InterSendPackage", "InterExit"};
    EXPECT_EQ(got, expected);
    // The value 1 in extra marks a forwarded copy. Without that mark a window passing the message
    // back would set off another round.
    for (const MessageRecord& r : fakes::Journal()) {
        if (r.kind == 1006) {
            EXPECT_EQ(r.extra, 1) << r.name;
        }
    }
    // The forwarded copies are the windows': the manager does not read them again.
    fakes::Journal().clear();
    manager->OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 1);
    EXPECT_TRUE(Receivers(1006).empty());
}

// The confirmation window hangs on the unlock window's slot: with that slot empty it is not told,
// although the link would return it.
TEST_F(ManagerMessages_, TheScreenSizeChangeGoesInItsOwnOrderWithExtraOneForTwoWindows) {
    windows.Empty(S::kInterNPCUnLock);  // and with it the confirmation window
    fakes::RecordingObject confirm("InterNPCSMS", ObjectClassId::kDefault);
    ManagerMessages().unlockConfirmWindow = [&]() -> OBJECT* { return &confirm; };
    Build();
    fakes::Journal().clear();
    // 7 is passed on unchanged to most windows, which makes the two that get a fixed 1 stand out.
    manager->OnMessage(1097, 1024, 7);
    std::vector<MessageRecord> got;
    for (const MessageRecord& r : fakes::Journal())
        if (r.kind == 1097)
            got.push_back(r);
    ASSERT_EQ(got.size(), 38u);
    EXPECT_EQ(got.front().name, "InterEvent");
    EXPECT_EQ(got.back().name, "InterStatusReply");
    for (const MessageRecord& r : got) {
        EXPECT_NE(r.name, "InterNPCSMS");
        EXPECT_EQ(r.param, 1024);
        const bool one = r.name == "InterNameChange" || r.name == "InterCoatChange";
        EXPECT_EQ(r.extra, one ? 1 : 7) << r.name;
    }
    // Three positions inside the list pin the order without writing out the 38 names.
    EXPECT_EQ(got[11].name, "InterPetStatus");
    EXPECT_EQ(got[28].name, "InterExit");
    EXPECT_EQ(got[29].name, "InterOption");
}

// Kind 1012 comes from the buttons and 1016 from the hot keys, with separate command numbers: the
// option window, for instance, is key command 15. A refused command either stays silent or adds
// one chat line, and in both cases toggles nothing.
TEST_F(ManagerMessages_, ButtonAndHotKeyCommands) {
    struct Case {
        const char* what;
        int kind, command;
        intptr_t extra;
        std::function<void(ManagerMessages_&)> set;
        std::vector<int> toggled;
        std::vector<int> texts;
    } cases[] = {
        {"inventory button", 1012, 8, 0, {}, {int(S::kInterInventory)}, {}},
        {"status in reset mode", 1012, 7, 0, [](ManagerMessages_& t) { t.resetMode = true; }, {}, {}},
        {"chat input blocks", 1012, 8, 0,
         [](ManagerMessages_& t) { t.Answer(S::kInterChat, Q::kChatInputActive, 1); }, {}, {}},
        {"premium frames block", 1016, 5, 0,
         [](ManagerMessages_& t) { t.Answer(S::kInterPremiumCashItem, Q::kShown, 1); }, {}, {}},
        {"manufacture without ctrl", 1016, 13, 0, {}, {}, {}},
        {"manufacture with ctrl", 1016, 13, 0, [](ManagerMessages_&) { CtrlHeld = 1; },
         {int(S::kInterManufacture)}, {}},
        {"mini map on 9101", 1016, 11, 0, [](ManagerMessages_& t) { t.map = 9101; }, {}, {40}},
        {"mini map", 1016, 11, 0, {}, {int(S::kInterMiniMap)}, {}},
        {"messenger at 19", 1012, 12, 0,
         [](ManagerMessages_&) {
             // One level below the 20 at which the messenger opens. The loop's resets do not
             // include the level, so a later case that depends on it has to set its own.
             OwnCharacterInfo().level = 19;
             ManagerMessages().toggleMessengerList = [] { return true; };
         },
         {}, {897}},
        {"messenger missing", 1016, 21, 0, {}, {}, {40}},
        {"quest while the dialog shows", 1012, 10, 0,
         [](ManagerMessages_& t) { t.Answer(S::kInterNpc, Q::kShown, 1); }, {}, {40}},
        {"shop while modal", 1016, 25, 0, [](ManagerMessages_&) { WindowBusyFlag = 1; }, {}, {878}},
        {"text 839", 1016, 26, 0, {}, {}, {839}},
        {"pet bar needs its key", 1016, 10, 5, {}, {}, {}},
        {"options", 1016, 15, 0, {}, {int(S::kInterOption)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answers.clear();
        resetMode = false;
        map = 101;
        CtrlHeld = 0;
        WindowBusyFlag = 0;
        // Emptied for each case, so the one for a messenger that is not there really finds no
        // function to call.
        ManagerMessages().toggleMessengerList = {};
        Build();
        // Cleared after Build and before the setup, so only toggles caused by the command are
        // compared.
        toggles.clear();
        if (c.set)
            c.set(*this);
        manager->OnMessage(c.kind, c.command, c.extra);
        EXPECT_EQ(Toggled(), c.toggled);
        EXPECT_EQ(LineTexts(), c.texts);
    }
}

// The link counts its calls, so the first check shows that at level 20 the list is toggled exactly
// once and no refusal line appears.
TEST_F(ManagerMessages_, TheMessengerOpensFromLevelTwentyAndQuestStatesSendTheirCloseCommands) {
    int messenger = 0;
    ManagerMessages().toggleMessengerList = [&] { return ++messenger > 0; };
    Build();
    OwnCharacterInfo().level = 20;
    manager->OnMessage(1012, 12, 0);
    EXPECT_EQ(messenger, 1);
    EXPECT_TRUE(lines.empty());

    // Button and key differ for the same page: in state 6 the button sends 8804 and the key sends
    // nothing. State 2 by key sends two commands, 1001 and then 1003, in that order.
    struct Case {
        int kind, state;
        std::vector<intptr_t> commands;
    } cases[] = {{1012, 1, {1000}}, {1012, 3, {1002}}, {1012, 6, {8804}}, {1012, 7, {8806}},
                 {1016, 2, {1001, 1003}}, {1016, 6, {}}, {1016, 3, {1002}}};
    for (const Case& c : cases) {
        Answer(S::kInterQuestEx, Q::kPageState, c.state);
        Slot(S::kInterQuestEx)->received.clear();
        // The quest command is number 10 for the button and 17 for the key.
        manager->OnMessage(c.kind, c.kind == 1012 ? 10 : 17, 0);
        std::vector<intptr_t> got;
        for (const auto& m : Slot(S::kInterQuestEx)->received)
            if (m.kind == 1012)
                got.push_back(m.param);
        EXPECT_EQ(got, c.commands) << c.kind << " state " << c.state;
    }
    int boards = 0;
    ManagerMessages().showQuestBoard = [&] { ++boards; };
    // With no page open the key shows the quest board instead of sending a close command.
    Answer(S::kInterQuestEx, Q::kPageState, 0);
    manager->OnMessage(1016, 17, 0);
    EXPECT_EQ(boards, 1);
}

// The two pictures have different heights, 77 and 66, so the value passed on shows which one was
// measured: extra 1 picks the first and extra 0 the second.
TEST_F(ManagerMessages_, TheRelayoutRebuildsTheMartialArtsWindowAndTellsFourWindowsTheHeight) {
    shell.AddImage("..\\datas\\interface\\DATA\\main_interface_1024_asc.bmp", 1024, 77);
    shell.AddImage("..\\datas\\interface\\DATA\\main_interface_1024.bmp", 1024, 66);
    OBJECT* rebuilt = nullptr;
    int32_t* followX = nullptr;
    ManagerMessages().rebuiltMugong = [&](OBJECT* w, int32_t* x, int32_t*) {
        rebuilt = w;
        followX = x;
    };
    Build();
    bool oldDestroyed = false;
    // The old window is deleted during the relayout, so its end is reported through a flag outside
    // it; the object must not be read afterwards.
    Slot(S::kInterMugong)->destroyedFlag = &oldDestroyed;
    const size_t builds = windows.built.size();
    fakes::Journal().clear();
    manager->OnMessage(kMsgHudRelayout, 0, 1);
    EXPECT_TRUE(oldDestroyed);
    ASSERT_EQ(windows.built.size(), builds + 1);
    EXPECT_EQ(windows.built.back(), S::kInterMugong);
    EXPECT_EQ(rebuilt, manager->Window(S::kInterMugong));
    // The rebuilt window is given the address of the manager's own x, not a copy, so it can follow
    // later moves. The address is valid only as long as the manager lives.
    EXPECT_EQ(followX, &manager->x);
    std::vector<MessageRecord> got;
    for (const MessageRecord& r : fakes::Journal())
        if (r.kind == kMsgHudRelayout)
            got.push_back(r);
    // The incoming param is 0; the four windows get the measured height in its place, while extra
    // is passed on as it came.
    EXPECT_EQ(got, (std::vector<MessageRecord>{{"InterMAIN", 1135, 77, 1},
                                                {"InterChat", 1135, 77, 1},
                                                {"InterMail", 1135, 77, 1},
                                                {"InterNotice", 1135, 77, 1}}));
    fakes::Journal().clear();
    manager->OnMessage(kMsgHudRelayout, 0, 0);
    EXPECT_EQ(fakes::Journal().back(), (MessageRecord{"InterNotice", 1135, 66, 0}));
}

// The same key is sent twice, and only m_bQuitRequested differs. Without it the key goes to the
// exit dialog first and then to the HUD; with it the user files are written and the close is
// requested once.
TEST_F(ManagerMessages_, EnterEndsTheClientOnlyWithTheQuitFlagElseGoesToTheExitDialogAndHud) {
    Build();
    fakes::Journal().clear();
    manager->OnMessage(1005, 0, 13);
    std::vector<std::string> got;
    for (const MessageRecord& r : fakes::Journal())
        if (r.kind == 1005)
            got.push_back(r.name);
    EXPECT_EQ(got, (std::vector<std::string>{"InterExit", "InterMAIN"}));
    EXPECT_TRUE(closes.empty());
    manager->m_bQuitRequested = 1;
    manager->OnMessage(1005, 0, 13);
    EXPECT_EQ(closes, (std::vector<std::string>{"IFManager 1"}));
    EXPECT_TRUE(std::filesystem::exists(kPositionsFileName));  // the user files were written
}

// One flag serves both key codes: 56 sets it through kind 3 and 184 clears it through kind 6. Kind
// 4 with code 55 flips its switch on each press, and key command 14 turns the title display from
// its initial 1 to 0.
TEST_F(ManagerMessages_, KeySwitches) {
    Build();
    manager->OnMessage(3, 56, 0);
    EXPECT_EQ(AltHeld, 1);
    manager->OnMessage(6, 184, 0);
    EXPECT_EQ(AltHeld, 0);
    manager->OnMessage(4, 55, 0);
    EXPECT_EQ(SwitchBytes[7], 1);
    manager->OnMessage(4, 55, 0);
    EXPECT_EQ(SwitchBytes[7], 0);
    manager->OnMessage(1016, 14, 0);
    EXPECT_EQ(TitleDisplaySwitch, 0);
}

}  // namespace
