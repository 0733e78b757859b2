/*
 * Drives the wedding invitation window from both ends: a partner who uses the invitation item and
 * sends cards, and a guest whose arriving invitations queue up. The fixture installs a bag, name
 * lists and a typing buffer, builds the windows, then feeds them byte packets and button messages.
 * Sending runs through steps 1 (card), 2 (text) and 3 (members), and the tests read the window's
 * fields, the recorded text lines and the outgoing bytes after each move. The bag list and the
 * invitation links are global state, so the fixture puts them back when a test ends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/ImeView.h"
#include "ui/ButtonClass.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "windows/social/couple/InterCouple.h"
#include "windows/social/couple/MarriageWindows.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/items/BagList.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/social/GuildRecord.h"

namespace {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;

// The request carries this id in a 32-bit argument, which is why the sending test compares the
// values as uint32_t.
constexpr uint64_t kInvitationItem = 1000000417;
constexpr uint64_t kCard = 1000000416;
constexpr int kItemSlot = 4;

// Members are public so that test bodies can change the lists and call the helpers directly. A
// test fills friends, guild or disciples before it opens the member window, because the links read
// them when called.
class InvitationTest : public fakes::ManagerFixture {
public:
    std::vector<std::string> friends;
    GuildInfoBlock guild{};
    std::vector<std::string> disciples;
    std::unique_ptr<CImeView> ime = std::make_unique<CImeView>();
    // Initialised before the constructor body replaces the global bag, so the destructor can put
    // the former pointer back.
    ListCtrl* savedBag = BagList;

    // Order matters here: pictures, the slot's builder, links and texts are in place before Build
    // creates the windows. The bag and the couple record follow, since Record delivers its packet
    // to windows that must already exist.
    InvitationTest() {
        for (const char* image : {"..\\datas\\interface\\DATA\\Marriage_invitation_Paper.bmp",
                                  "..\\datas\\interface\\DATA\\Marriage_invitation_Text.bmp",
                                  "..\\datas\\interface\\DATA\\Marriage_invitation_Member_1.bmp",
                                  "..\\datas\\interface\\DATA\\Marriage_invitation_ReCeive.bmp",
                                  "..\\datas\\interface\\DATA\\Marriage_invitation_Paper_1.bmp",
                                  "..\\datas\\interface\\DATA\\Marriage_invitation_Paper_2.bmp",
                                  "..\\datas\\interface\\DATA\\Marriage_invitation_Paper_3.bmp",
                                  "..\\datas\\interface\\DATA\\COUPLE_WINDOW_STATUS.bmp"})
            shell.AddImage(image, 256, 450);
        windows.Ops(S::kInterCouple).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterCouple(&m);
        };
        windows.Apply();
        // A reference to the global links. The lambdas capture this fixture, so they may not
        // outlive it; the destructor replaces them with empty ones.
        InvitationLinks& l = InvitationWorld();
        l.friends = [this] { return friends; };
        l.guild = [this] { return &guild; };
        l.disciples = [this] { return disciples; };
        l.webButtonY = [] { return 333; };
        SetText(3009, "sent to %s");
        SetText(3176, "Card");
        Build();
        std::strcpy(OwnCharacterInfo().name, "Hero");
        map = 9001;
        BagList = new ListCtrl(SlotKind::kItem, kBagSlotTotal, nullptr);
        BagList->listId = GridList::kBag;
        // The count of 3 is also the number of guests who can be ticked, as the test with a fourth
        // invitee shows.
        Put(kItemSlot, kInvitationItem, 3);
        Put(9, kCard, 1);
        Record(2, false);
    }
    // The windows are destroyed first, while the bag and the links they were built over still
    // exist. Then the test's bag goes and the globals return to their former or empty state, so
    // the next test starts clear.
    ~InvitationTest() override {
        manager.reset();
        delete BagList;
        BagList = savedBag;
        InvitationWorld() = InvitationLinks{};
        TextInputActiveMark() = 0;
    }

    InterCouple& Couple() { return *manager->WindowAs<InterCouple>(S::kInterCouple); }
    InterMarriageInvitation& Inv() { return *Couple().GetInvitation(); }
    ItemClass* Bag(int slot) { return AsItem(BagList->At(slot)); }

    // The assertion sits in this void helper because a gtest ASSERT cannot be used in a
    // constructor, and the fixture's constructor calls Put.
    void Put(int slot, uint64_t id, int64_t count) {
        auto* item = new ItemClass();
        item->itemId = id;
        item->count = count;
        ASSERT_TRUE(BagList->InsertSlot(item, slot));
    }
    // Every window hears the packet; `length` is how much of it arrived (all by default).
    void ToAll(PacketWriter& p, int length = 0) {
        // A length of 0 stands for the whole buffer. A smaller one declares fewer bytes than the
        // buffer holds, which is how the tests imitate a packet cut short.
        const ReceivedPacketScope scope(length ? length : static_cast<int>(p.Bytes().size()));
        // The message carries the address of the writer's own bytes, so the writer must live until
        // the loop below is done.
        const auto a = reinterpret_cast<intptr_t>(p.Bytes().data());
        for (OBJECT* w : std::initializer_list<OBJECT*>{&Couple(), Couple().GetCoupleStatus(),
                                                        &Inv()})
            w->OnMessage(1006, a, 0);
    }
    // The state is written at byte 6, the partner's name at 26 and the married flag at 70. The
    // name Suri comes back later as the second name of a guest's request.
    void Record(int state, bool married) {
        PacketWriter p(0, CoupleOpcode::kRecord, 6 + 128);
        p.U32(6, static_cast<uint32_t>(state)).Text(26, "Suri").U8(70, married ? 1 : 0);
        ToAll(p);
    }
    // Notification 16: hall, card and the text behind the record; only `length` bytes of it
    // arrived (the bytes behind them are the text's own, so a read past the end shows).
    void Invitation(int hall, int card, const std::string& text, int length = 175) {
        // The buffer is 6 header bytes, a 68-byte record and 200 bytes for text, so the text
        // starts at 74. The default length of 175 is 74 plus 100 text bytes and a terminator.
        PacketWriter p(0, CoupleOpcode::kRequest, 6 + 68 + 200);
        p.U32(6, 16).Text(14, "Ann").Text(29, "Hero").U32(58, static_cast<uint32_t>(hall));
        p.U32(62, static_cast<uint32_t>(card)).Text(74, text.c_str());
        // The size word is set back to 68 although text follows, matching what the sending side
        // writes. A receiver therefore has to take the real length from the packet scope.
        p.U16(4, 68);
        ToAll(p, length);
    }
    // Use and Escape go through the same method; the first argument tells them apart. A true
    // result means the window dealt with the call, a false one that nothing was opened or stepped
    // back.
    bool Use() { return Inv().UseInvitationItem(true, true, kItemSlot, kInvitationItem, false); }
    bool Escape() { return Inv().UseInvitationItem(false, true, 0, 0, false); }
    // Ids used below: 0 accepts the card, 2 and 3 step through the cards, 4 accepts the text, 6
    // onwards are the member rows, 16 sends, 18 answers an invitation, 19 closes it and 20 opens
    // the next one.
    void Click(int id) { Inv().OnMessage(1012, id, 0); }
    // Through the card and the text windows to the member window with `text` typed.
    void ToMembers(const std::string& text = "Come") {
        ASSERT_TRUE(Use());
        Click(0);
        ASSERT_EQ(Inv().step, 2);
        // The text is placed straight into the typing buffer, with its length, before OK (4) is
        // clicked, because OK takes the text and empties the buffer.
        std::snprintf(ime->text, sizeof ime->text, "%s", text.c_str());
        ime->length = static_cast<int32_t>(text.size());
        Click(4);
        ASSERT_EQ(Inv().step, 3);
    }
};

// Each case breaks one condition: map 101 is no hall, state 0 is no fitting couple, and a married
// couple is refused even in a hall. A refusal must leave no step open and the item unmarked.
TEST_F(InvitationTest, TheItemIsRefusedOutsideTheHallsAndForAWrongCouple) {
    struct Case {
        int map, state;
        bool married;
        int text;
    } cases[] = {{101, 2, false, 3153}, {9001, 0, false, 3008}, {9101, 2, true, 3008}};
    for (const Case& c : cases) {
        lines.clear();
        map = c.map;
        Record(c.state, c.married);
        EXPECT_FALSE(Use()) << c.map;
        EXPECT_EQ(LineTexts(), std::vector<int>{c.text}) << c.map;
        EXPECT_EQ(Inv().step, 0);
        EXPECT_FALSE(Inv().StepShown());
        EXPECT_EQ(Bag(kItemSlot)->inUseMark, 0);
    }
    // Without a card in the bag: 3152.
    map = 9201;
    Record(1, false);
    // The slot is nulled after the delete so that the list does not keep a dangling pointer to the
    // card.
    delete BagList->objects[9];
    BagList->objects[9] = nullptr;
    lines.clear();
    EXPECT_FALSE(Use());
    EXPECT_EQ(LineTexts(), std::vector<int>{3152});
    // Another id in the slot, or a slot past 114: nothing at all.
    lines.clear();
    // Slot and id must agree: first the right slot with the card's id, then the right id with slot
    // 115. Both stay silent to the player, but the bad slot number leaves a log line.
    EXPECT_FALSE(Inv().UseInvitationItem(true, true, kItemSlot, kCard, false));
    EXPECT_FALSE(Inv().UseInvitationItem(true, true, 115, kInvitationItem, false));
    EXPECT_TRUE(lines.empty());
    bool logged = false;
    for (const std::string& line : log.Lines())
        logged = logged || line.find("marrigeinvitation slot error: 115") != std::string::npos;
    EXPECT_TRUE(logged);
}

// Walks forward to the text window and back out again. The item's mark is set when step 1 opens
// and must be cleared when step 0 is reached, or the item would stay blocked.
TEST_F(InvitationTest, EscapeStepsBackToTheChosenCardAndThenEnds) {
    EXPECT_FALSE(Escape()) << "no step open: Escape goes on";
    ASSERT_TRUE(Use());
    EXPECT_TRUE(Inv().cardFrame->visible);
    EXPECT_EQ(Bag(kItemSlot)->inUseMark, 1);
    EXPECT_FALSE(Use()) << "a second use while a step window is shown changes nothing";
    EXPECT_EQ(Inv().step, 1);
    // Two steps from card 0 reach card 2, shown as "Card 3" because the label counts from one.
    Click(3);
    Click(3);
    EXPECT_EQ(Inv().card, 2);
    EXPECT_STREQ(Inv().cardLabel->GetText(), "Card 3");
    Click(3);
    EXPECT_EQ(Inv().card, 0) << "past the last card wraps to the first";
    Click(2);
    EXPECT_EQ(Inv().card, 2) << "before the first wraps to the last";
    Click(0);
    EXPECT_EQ(Inv().step, 2);
    EXPECT_TRUE(Inv().textFrame->visible);
    EXPECT_FALSE(Inv().cardFrame->visible);
    EXPECT_EQ(TextInputActiveMark(), 1);
    EXPECT_TRUE(Inv().Writing()) << "the IME gives the text window its invitation limit";
    EXPECT_TRUE(Escape());
    EXPECT_EQ(Inv().step, 1);
    EXPECT_TRUE(Inv().cardFrame->visible);
    EXPECT_EQ(Inv().card, 2) << "the chosen card is kept";
    EXPECT_EQ(TextInputActiveMark(), 0);
    EXPECT_TRUE(Escape());
    EXPECT_EQ(Inv().step, 0);
    EXPECT_FALSE(Inv().StepShown());
    EXPECT_EQ(Bag(kItemSlot)->inUseMark, 0) << "the way back to no step releases the item";
    EXPECT_FALSE(Escape());
}

// OK clears the typing buffer but the window keeps the text, so Escape from the member step has to
// copy it back. With 300 bytes typed, the copy must stop at the limit of 203.
TEST_F(InvitationTest, TheKeptTextGoesBackIntoTheTypingBufferBounded) {
    const std::string longText(300, 'k');
    ToMembers(longText);
    EXPECT_EQ(ime->text[0], 0) << "OK cleared the typing buffer";
    EXPECT_TRUE(Escape());
    EXPECT_EQ(Inv().step, 2);
    EXPECT_EQ(std::strlen(ime->text), static_cast<size_t>(kTextInputImeCopy))
        << "at most 203 bytes go back";
    Inv().OnMessage(8, 0, 0);
    EXPECT_STREQ(Inv().counter->GetText(), "203");
    EXPECT_EQ(Inv().counter->TextColor(), 0xFFC80000u) << "over 100 characters";
}

TEST_F(InvitationTest, AStackOfThreeItemsRefusesAFourthInvitee) {
    // The own name stands second, so leaving it out moves the later ones up: rows 0 to 3 are Ann,
    // Bob, Cid and Dee, with ids 6 to 9.
    friends = {"Ann", "Hero", "Bob", "Cid", "Dee"};
    ToMembers();
    ASSERT_EQ(Inv().lists[0].size(), 4u) << "the own name is left out";
    for (int row : {0, 1, 2})
        Click(6 + row);
    EXPECT_EQ(Inv().invitedCount, 3);
    EXPECT_TRUE(lines.empty());
    Click(9);
    EXPECT_EQ(Inv().invitedCount, 3);
    EXPECT_EQ(Inv().lists[0][3].invited, 0);
    EXPECT_EQ(LineTexts(), std::vector<int>{3154});
    Click(6);
    EXPECT_EQ(Inv().invitedCount, 2) << "a second click unticks";
}

// Nine rows are visible, so the last possible first row is 19 - 9 = 10, and the slider's end shows
// F10 to F18.
TEST_F(InvitationTest, NineteenFriendsScrolledToTheEndShowRowsTenToEighteen) {
    for (int i = 0; i < 19; ++i)
        friends.push_back("F" + std::to_string(i));
    ToMembers();
    EXPECT_TRUE(Inv().slider->IsEnabled());
    Inv().slider->SetPos(100);
    Inv().OnMessage(8, 0, 0);
    EXPECT_EQ(Inv().FirstRow(), 10);
    EXPECT_STREQ(Inv().rowNames[0]->GetText(), "F10");
    EXPECT_STREQ(Inv().rowNames[8]->GetText(), "F18");
    // Nine entries need no slider; rows past the end hide their check button.
    Inv().memberFrame->OnMessage(1071, 1, 0);
    EXPECT_FALSE(Inv().slider->IsEnabled());
    EXPECT_EQ(Inv().FirstRow(), 0);
    EXPECT_STREQ(Inv().rowNames[0]->GetText(), "");
    EXPECT_EQ(Inv().checks[0]->visible, 0);
}

// Ticks on the three lists must survive switching between them, because one click on send serves
// all of them, in the order friends, guild, disciples.
TEST_F(InvitationTest, SendingGoesOutOncePerInviteeInTheLongForm) {
    friends = {"Ann"};
    guild.record.memberCount = 3;
    std::strcpy(guild.members[0].name, "Gus");
    std::strcpy(guild.members[2].name, "Past");  // behind the first empty name
    disciples = {"Dot"};
    ToMembers("See you there");
    // Id 6 is the first row of whichever list is showing, so the same id ticks a different person
    // after each 1071 message.
    Click(6);  // Ann
    Inv().memberFrame->OnMessage(1071, 1, 0);
    ASSERT_EQ(Inv().lists[1].size(), 1u) << "the guild list stops at the first empty name";
    Click(6);  // Gus
    Inv().memberFrame->OnMessage(1071, 2, 0);
    Click(6);  // Dot
    sent.clear();
    Click(16);
    ASSERT_EQ(sent.size(), 3u);
    const char* expected[] = {"Ann", "Gus", "Dot"};
    for (size_t i = 0; i < 3; ++i) {
        // 175 bytes are 6 of header, 68 of record and a fixed 101 for the text, so a short text
        // leaves the rest of the block in place.
        ASSERT_EQ(sent[i].size(), 175u);
        EXPECT_EQ(sent[i][4] | sent[i][5] << 8, 68) << "the size word stays 68";
        const CouplePacket p = CouplePacket::FromPayload(sent[i].data() + 6);
        EXPECT_EQ(p.command, 16);
        EXPECT_STREQ(p.first, "Hero");
        EXPECT_STREQ(p.second, expected[i]);
        EXPECT_EQ(p.args[0], kItemSlot);
        EXPECT_EQ(static_cast<uint32_t>(p.args[1]), static_cast<uint32_t>(kInvitationItem));
        EXPECT_EQ(p.args[3], 1) << "map 9001 is hall 1";
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[i].data() + 74)),
                  "See you there");
        EXPECT_EQ(sent[i].back(), 0);
    }
    EXPECT_EQ(Inv().step, 0);
    EXPECT_EQ(Bag(kItemSlot)->inUseMark, 0);
}

TEST_F(InvitationTest, ALongTextIsCutToAHundredBytesOnTheWire) {
    CouplePacket p;
    p.command = 16;
    const auto b = BuildInvitationRequest(7, p, std::string(150, 'z'));
    ASSERT_EQ(b.size(), 175u);
    // Compares 101 bytes so that the terminator at offset 174 is checked along with the 100
    // letters.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 74), 101),
              std::string(100, 'z') + '\0');
}

// The mark "^" follows once a line has reached 21 bytes. In the second case the two-byte character
// starts at byte 21, so the line grows to 22 bytes rather than splitting it. A text of exactly 21
// bytes gets a mark at its end too.
TEST_F(InvitationTest, LineBreaksFollowTheTwentyFirstByteAndKeepPairs) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {std::string(45, 'a'), std::string(21, 'a') + "^" + std::string(21, 'a') + "^aaa"},
        {std::string(20, 'a') + "\xC3\xA0" + "b",
         std::string(20, 'a') + "\xC3\xA0" + "^b"},
        {std::string(21, 'a'), std::string(21, 'a') + "^"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BreakInvitationText(c.in), c.out) << c.in;
}

// Covers the life of the queue: six arrive and five stay, the oldest opens first, and the notify
// button remains until the last one is taken.
TEST_F(InvitationTest, ArrivingInvitationsQueueFiveAndOpenInTurn) {
    for (int i = 0; i < 6; ++i)
        Invitation(i % 3, 1, "Please come " + std::to_string(i));
    EXPECT_EQ(Inv().queue.size(), 5u) << "the sixth is dropped";
    EXPECT_TRUE(Inv().notifyFrame->visible);
    EXPECT_EQ(Inv().notifyFrame->y, 333) << "at the web button's height";
    clock.Advance(1000);
    Inv().OnMessage(8, 0, 0);
    const int page = Inv().notifyFrame->GetPage();
    clock.Advance(1000);
    Inv().OnMessage(8, 0, 0);
    EXPECT_NE(Inv().notifyFrame->GetPage(), page) << "the button alternates its pictures";
    Click(20);
    EXPECT_TRUE(Inv().receiveFrame->visible);
    EXPECT_EQ(Inv().current.text, "Please come 0");
    EXPECT_EQ(Inv().current.hall, 0);
    Click(20);
    EXPECT_EQ(Inv().queue.size(), 4u) << "nothing opens over a shown invitation";
    sent.clear();
    Click(18);
    ASSERT_EQ(sent.size(), 1u);
    const CouplePacket p = CouplePacket::FromPayload(sent[0].data() + 6);
    EXPECT_EQ(p.command, 13);
    EXPECT_STREQ(p.second, "Suri");
    EXPECT_EQ(p.args[3], 1);
    EXPECT_EQ(p.args[4], 3);
    EXPECT_FALSE(Inv().receiveFrame->visible);
    // Four are left after the first was answered; each is opened with 20 and closed with 19.
    for (int i = 0; i < 4; ++i) {
        Click(20);
        Click(19);
    }
    EXPECT_TRUE(Inv().queue.empty());
    EXPECT_FALSE(Inv().notifyFrame->visible) << "an emptied queue hides the button";
}

// The blink shows the other page's button: a press on the one it hides goes on with the other,
// so the click across a blink is not lost.
TEST_F(InvitationTest, APressHeldAcrossTheBlinkStillOpens) {
    Invitation(1, 0, "Come");
    Inv().OnMessage(8, 0, 0);
    const int page = Inv().notifyFrame->GetPage();
    ButtonClass* pressedOne = Inv().notifyButtons[page];
    ASSERT_NE(pressedOne, nullptr);
    // Set directly to imitate a mouse button held down while the clock moves on to the next blink.
    pressedOne->pressed = true;
    clock.Advance(1000);
    Inv().OnMessage(8, 0, 0);
    ASSERT_NE(Inv().notifyFrame->GetPage(), page);
    EXPECT_FALSE(pressedOne->pressed);
    EXPECT_TRUE(Inv().notifyButtons[page ^ 1]->pressed) << "the shown button holds the press";
}

TEST_F(InvitationTest, TheInvitationTextIsBoundedByThePacketAndAHundredBytes) {
    Invitation(1, 0, std::string(120, 'x'), 175);
    ASSERT_EQ(Inv().queue.size(), 1u);
    EXPECT_EQ(Inv().queue[0].text, BreakInvitationText(std::string(100, 'x')));
    // The record ends at 74, so a length of 84 leaves ten text bytes. The buffer holds fifty, and
    // a reader that ignored the length would show more than ten.
    Invitation(1, 0, std::string(50, 'y'), 74 + 10);
    ASSERT_EQ(Inv().queue.size(), 2u);
    EXPECT_EQ(Inv().queue[1].text, std::string(10, 'y')) << "only as far as the packet reaches";
    Invitation(1, 0, "z", 73);
    EXPECT_EQ(Inv().queue.size(), 2u) << "a short record is no invitation";
    // A guest's request for a hall outside 0..2 is not sent.
    Invitation(7, 0, "far");
    // The first two invitations name hall 1 and may send. Clearing before each answer means the
    // final check sees just the last one, for hall 7.
    while (!Inv().queue.empty()) {
        Click(20);
        sent.clear();
        Click(18);
    }
    EXPECT_TRUE(sent.empty());
}

// Codes 53 and 63 lie on either side of the handled range and must print nothing. Code 54 is
// tested apart because its text takes in the name from the packet.
TEST_F(InvitationTest, TheAnswersShowTheirTexts) {
    struct Case {
        int code, text;
    } cases[] = {{55, 3008}, {56, 3008}, {57, 3152}, {58, 3154}, {59, 3153},
                 {60, 3153}, {61, 3175}, {62, 3179}, {63, 0},    {53, 0}};
    for (const Case& c : cases) {
        lines.clear();
        PacketWriter p(0, CoupleOpcode::kAnswer, 74);
        p.U32(6, static_cast<uint32_t>(c.code));
        ToAll(p);
        EXPECT_EQ(LineTexts(), c.text ? std::vector<int>{c.text} : std::vector<int>{}) << c.code;
    }
    lines.clear();
    PacketWriter p(0, CoupleOpcode::kAnswer, 74);
    p.U32(6, 54).Text(29, "Ann");
    ToAll(p);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].scratch, "sent to Ann");
}

}  // namespace

namespace {

// The ceremony costume (it shares the fixture's bag): worn already in slot 11 of the second
// equipment set → 5724; the first bag slot holding it → 26 into equipment slot 11.
TEST_F(InvitationTest, TheCeremonyCostumeIsReportedWornAndAskedFromTheFirstBagSlot) {
    constexpr uint32_t kCostume = 16900298;
    ListCtrl* savedSecond = SecondEquipList;
    SecondEquipList = new ListCtrl(SlotKind::kItem, kSecondEquipSlotTotal, nullptr);
    Put(20, kCostume, 1);
    Put(30, kCostume, 1);
    sent.clear();
    SendCeremonyCostume(kCostume);
    ASSERT_EQ(sent.size(), 1u) << "not worn: only the move";
    // Bytes 2 and 3 hold opcode 26 and bytes 4 and 5 the payload size 8. Byte 7 is the bag slot,
    // 20 rather than 30, and byte 9 is equipment slot 11.
    EXPECT_EQ(sent[0], (std::vector<uint8_t>{0, 0, 26, 0, 8, 0, 1, 20, 0, 11, 1, 0, 0, 0}));
    auto* worn = new ItemClass();
    worn->itemId = kCostume;
    ASSERT_TRUE(SecondEquipList->InsertSlot(worn, 11));
    sent.clear();
    SendCeremonyCostume(kCostume);
    // The bag still holds the costume, so the move is sent again, now after the report, which is a
    // bare 6-byte header.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].size(), 6u);
    EXPECT_EQ(sent[0][2] | sent[0][3] << 8, 5724);
    sent.clear();
    SendCeremonyCostume(26900283);
    EXPECT_TRUE(sent.empty()) << "the other partner's costume is in neither list";
    delete SecondEquipList;
    SecondEquipList = savedSecond;
}

}  // namespace
