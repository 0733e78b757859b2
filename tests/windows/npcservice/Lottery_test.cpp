// The lottery the NPC dialogue box holds: the info request of the box's two choices, the buy
// window's numbers, random pick and purchase, the exchange window's ticket and hand-in, the
// error answers, the schedule the ticket tooltip reads, and the winners' notice.
#include "windows/items/InterLottery.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <utility>
#include <vector>

#include "NpcFixture.h"
#include "core/EngineRandom.h"
#include "ui/InterStatic.h"
#include "ui/MessageUnit.h"
#include "ui/NoticeChat.h"
#include "windows/hud/InterNotice.h"
#include "windows/hud/NoticeInstall.h"
#include "windows/manager/TooltipQueries.h"
#include "windows/items/InterInventory.h"
#include "windows/slots/DragDrop.h"

namespace {

using namespace npctest;
using namespace lottery;

// Numbers 1 to 3 are taken by the NPCs of the base fixture.
constexpr int kSeller = 4;
// The two dates lie 86,400 seconds apart, one day, so a text or query that took the wrong one
// would show it.
constexpr uint32_t kFirstDate = 1'800'000'000u, kSecondDate = 1'800'086'400u;

// Adds a lottery seller, a ticket item and the number pictures to the NPC fixture. A test goes
// through the box as a player does: Choose opens the talk and grants a kind, then Deliver hands in
// a record made by Draw and Record, which opens the buy or the exchange window. What follows is
// read from sent, units, Notices and the lottery's own fields.
class LotteryTest : public NpcTest {
public:
    // Filled by the chat query set in the constructor; the newest line is at the back.
    std::vector<std::pair<int, std::string>> units;  // channel, text

    LotteryTest() {
        // The base constructor has already built a manager. It is dropped here and built again at
        // the end, so that the images, window operations, rows and texts added in between are
        // there when the windows are made.
        manager.reset();
        shell.AddImage(kBuyImage, 547, 500);
        shell.AddImage(kExchangeImage, 547, 500);
        // Each number gets one picture per format under its own path, which is what lets Picture
        // tell the three states apart.
        for (const char* f : {kNormalNumberFormat, kHighlightNumberFormat, kMatchNumberFormat})
            for (int n = 1; n <= kMaxNumbers; ++n) {
                char path[128];
                std::snprintf(path, sizeof path, f, n);
                shell.AddImage(path, 32, 32);
            }
        // The working notice window stands here in place of the recording one, because Notices
        // reads the entries of its chat.
        windows.Ops(S::kInterNotice) = NoticeWindowOps();
        windows.Ops(S::kInterChat).query = [this](OBJECT*, InterfaceQuery q, intptr_t arg) {
            if (q != InterfaceQuery::kAddMessageUnit)
                return intptr_t{0};
            // The argument is a MessageUnit passed as an integer. The receiver owns it, so it is
            // copied into units and then deleted; without the delete each line would leak.
            auto* unit = reinterpret_cast<MessageUnit*>(arg);
            units.emplace_back(unit->channel, unit->Text());
            delete unit;
            return intptr_t{1};
        };
        windows.Apply();
        InstallNpcServices();  // the box's slot again, over the recording one
        // The kinds 172 and 173 are the two choices that Choose grants, the first for buying and
        // the second for exchanging.
        Npc(kSeller, "Seller", 0, "Numbers", {172, 173, 0, 0}, 0);
        Item(kTicketItemId, "Ticket", 0);
        // The placeholders let a test see the number that was filled in: "pick %d" becomes "pick
        // 6" for a limit of 6.
        for (auto [n, t] : {std::pair{4072, "pick %d"}, {4073, "need %d"}, {4097, "other draw"},
                            {4100, "no ticket"}, {763, "empty"}, {4094, "sold out"},
                            {4105, "%d right"}, {4107, "%d right and more"}, {4104, "h"},
                            {4106, "%s won %s: %s"}, {186, " gold"}, {2669, " (1)"},
                            {4074, "all"}, {4075, "one off"}, {4079, "none"}})
            SetText(n, t);
        Build();
    }
    // The engine's seed is global and the random pick test sets it, so it goes back to its start
    // value for the tests that follow.
    ~LotteryTest() override { rozu::EngineSeed() = rozu::kEngineSeedStart; }

    // The lottery is a service of the dialogue box and not a window slot of the manager, so it is
    // reached through the box.
    InterLottery& L() { return *static_cast<InterLottery*>(Box().Service(W::kLottery)); }
    // Receive's copy of a packet (extra 0), which the lottery reads.
    void Deliver(PacketWriter& w) {
        // The message carries only a pointer to the bytes, so their number travels in this scope,
        // which has to stay alive during OnMessage.
        const ReceivedPacketScope scope(static_cast<int>(w.Bytes().size()));
        L().OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 0);
    }
    // The box's choice of a lottery kind, granted.
    void Choose(int kind) {
        // The answer's type and result are both the kind plus 2, so 172 is granted with 174 and
        // 173 with 175.
        OpenTalk(kSeller);
        Answer(Reply(static_cast<uint32_t>(kind + 2), kind + 2, kSeller));
    }
    // The record's bytes start at offset 6, after the header. Bytes that would fall past total are
    // left out, so a smaller total makes a cut record.
    static PacketWriter Record(const LotteryDrawRecord& r, int total = 6 + kRecordSize) {
        uint8_t bytes[kRecordSize];
        r.Write(bytes);
        PacketWriter w(7, kInfoAnswer, total);
        for (int i = 0; i < kRecordSize && 6 + i < total; ++i)
            w.U8(6 + i, bytes[i]);
        return w;
    }
    // The values are chosen to be recognised in the texts: draw 12, money 1,234,567, 5,000,000 for
    // the first rank and a helm for the second. The kind decides which window the record is for.
    static LotteryDrawRecord Draw(uint16_t kind, int16_t count = 40, int16_t pick = 6,
                                  uint64_t drawn = 0) {
        LotteryDrawRecord r;
        r.draw = 12;
        r.count = count;
        r.pickLimit = pick;
        r.kind = kind;
        r.firstDate = kFirstDate;
        r.secondDate = kSecondDate;
        r.money = 1234567;
        r.drawnMask = drawn;
        r.prizes[0].itemId = lottery::kMoneyItemId;
        r.prizes[0].money = 5000000;
        r.prizes[1].itemId = kHelm;
        return r;
    }
    void OpenBuy(int16_t count = 40, int16_t pick = 6) {
        Choose(172);
        PacketWriter w = Record(Draw(kBuyRecord, count, pick));
        Deliver(w);
        // The requests made while opening are dropped, so a test sees only those its own steps
        // cause.
        sent.clear();
    }
    // drawn is a mask as Mask builds it; the count of 40 and the pick limit of 6 are fixed for
    // this window.
    void OpenExchange(uint64_t drawn) {
        Choose(173);
        PacketWriter w = Record(Draw(kExchangeRecord, 40, 6, drawn));
        Deliver(w);
        sent.clear();
    }
    // Which picture of the number n a slot shows: 0 normal, 1 highlight, 2 match, -1 none.
    int Picture(ListCtrl* list, int slot) {
        // The slot's icon is compared by pointer with the texture the shell gives for each of the
        // three paths of its number. This rests on the shell returning the same texture for the
        // same path. A missing list, an empty slot and an unknown texture all give -1.
        auto* icon = list ? dynamic_cast<ItemClass*>(list->At(slot)) : nullptr;
        if (!icon)
            return -1;
        // On a number picture priceKind holds the number itself, 1 for the first slot of the grid.
        const int n = static_cast<int>(icon->priceKind);
        for (int k = 0; k < 3; ++k) {
            char path[128];
            std::snprintf(path, sizeof path,
                          k == 0 ? kNormalNumberFormat : k == 1 ? kHighlightNumberFormat
                                                                : kMatchNumberFormat,
                          n);
            if (icon->icon && icon->icon == shell.LoadInterfaceTexture(path, true))
                return k;
        }
        return -1;
    }
    // Empty slots are skipped, so a position in the result equals the slot only while the list is
    // filled without gaps.
    std::vector<int> Numbers(ListCtrl* list) {
        std::vector<int> out;
        for (int i = 0; i < list->slotCount; ++i)
            if (auto* icon = dynamic_cast<ItemClass*>(list->At(i)))
                out.push_back(static_cast<int>(icon->priceKind));
        return out;
    }
    // A ticket keeps its numbers in the shop mask and its draw in priceKind, the field that holds
    // the number on a number picture. The slot is the bag slot that the exchange request later
    // names.
    std::unique_ptr<ItemClass> Ticket(uint64_t numbers, uint32_t draw, uint16_t slot = 9) {
        std::unique_ptr<ItemClass> t(ItemClass::ItemClassFromId(kTicketItemId, 77, 1, slot));
        t->SetSlotIndex(slot);
        t->SetShopMask(numbers);
        t->priceKind = draw;
        return t;
    }
    std::vector<std::string> Notices() {
        std::vector<std::string> out;
        // The entry array can hold null places, which are passed over.
        for (const NoticeEntry* e : manager->WindowAs<InterNotice>(S::kInterNotice)->chat->entries)
            if (e)
                out.emplace_back(e->text);
        return out;
    }
    // Number n is bit n - 1: numbers 1 and 10 give 1 + 512 = 513. The one is widened to 64 bits
    // before the shift, since numbers up to 40 do not fit an int.
    static uint64_t Mask(std::initializer_list<int> numbers) {
        uint64_t m = 0;
        for (int n : numbers)
            m |= uint64_t{1} << (n - 1);
        return m;
    }
};

TEST_F(LotteryTest, TheBoxsTwoChoicesAskForTheirDrawWithTheOwnId) {
    // The choice and the kind in the request differ: 172 asks with 160 and 173 with 176.
    for (auto [kind, record] : {std::pair{172, 160}, {173, 176}}) {
        sent.clear();
        Choose(kind);
        ASSERT_EQ(Opcodes(), std::vector<int>{kInfoRequest}) << kind;
        const std::vector<uint8_t>& p = sent[0];
        // 470 is the 6 byte header plus the 464 bytes that the length field at offset 4 states.
        ASSERT_EQ(p.size(), 470u);
        EXPECT_EQ(Half(p, 0), ownId);
        EXPECT_EQ(Half(p, 4), 464);
        EXPECT_EQ(Half(p, 12), record);
        int others = 0;
        // Everything after the header except byte 12 must be zero. Both 160 and 176 fit into one
        // byte, so byte 13 is counted as well and has to be zero.
        for (size_t i = 6; i < p.size(); ++i)
            others += i != 12 && p[i] != 0;
        EXPECT_EQ(others, 0);
        EXPECT_FALSE(Box().Shown());
        // The current NPC is global state; it is cleared so that the second choice opens its talk
        // from the same start as the first.
        CurrentNpcNumber = -1;
    }
}

TEST_F(LotteryTest, TheBuyAnswerFillsTheBuyWindow) {
    OpenBuy();
    ASSERT_EQ(L().VisibleWindow(), 1);
    EXPECT_EQ(std::string(L().buyTexts[1]->GetText()), "12");
    EXPECT_EQ(std::string(L().buyTexts[3]->GetText()), "6");
    EXPECT_EQ(std::string(L().buyTexts[8]->GetText()), "pick 6");
    EXPECT_EQ(std::string(L().buyTexts[6]->GetText()), "1,234,567");
    std::tm local{};
    // The expected date is worked out with localtime_r, so the check holds in whatever time zone
    // the test runs. tm_year counts from 1900 and the text shows two digits: 127 - 100 gives 27
    // for 2027. tm_mon counts from 0, hence the plus 1.
    const time_t t = kFirstDate;
    localtime_r(&t, &local);
    const std::string date = std::to_string(local.tm_year - 100) + "." +
                             std::to_string(local.tm_mon + 1) + "." +
                             std::to_string(local.tm_mday) + " " + std::to_string(local.tm_hour) +
                             "h";
    EXPECT_EQ(std::string(L().buyTexts[2]->GetText()), date);
    EXPECT_EQ(std::string(L().buyTexts[4]->GetText()), date);
    // With a limit of 6 the rank at index i asks for 6 - i right numbers: index 0 gives 6 and
    // index 4 gives 2. Index 5, with 1 right, takes the other text, "and more".
    EXPECT_EQ(std::string(L().rankLabels[0][0]->GetText()), "6 right");
    EXPECT_EQ(std::string(L().rankLabels[0][4]->GetText()), "2 right");
    EXPECT_EQ(std::string(L().rankLabels[0][5]->GetText()), "1 right and more");
    EXPECT_EQ(std::string(L().prizeLabels[0][0]->GetText()), "5,000,000");
    EXPECT_EQ(std::string(L().prizeLabels[0][1]->GetText()), "Helm");
    EXPECT_EQ(L().prizeLists[0]->CountItems(), 2);
    EXPECT_EQ(L().numberGrid->CountItems(), 40);
    // Slot 39 holds the number 40, as the slots count from 0 and the numbers from 1.
    EXPECT_EQ(Picture(L().numberGrid, 39), 0);
    EXPECT_EQ(Numbers(L().numberGrid).back(), 40);
    // 143 is the list id by which a click on a slot finds its way back to the lottery, see the
    // hand-over in the toggle test.
    EXPECT_EQ(L().numberGrid->listId, 143);
    EXPECT_EQ(L().numberGrid->heldKind, 17);
}

// A later answer replaces the prizes shown: a rank it leaves without a prize shows none.
TEST_F(LotteryTest, ARepeatedAnswerReplacesThePrizesShown) {
    OpenBuy();
    ASSERT_EQ(L().prizeLists[0]->CountItems(), 2);
    LotteryDrawRecord r = Draw(kBuyRecord);
    // The helm moves up to the first rank. The second then has item id 0, no prize, so its slot
    // and its label must be emptied and not merely left alone.
    r.prizes[0].itemId = kHelm;
    r.prizes[1].itemId = 0;
    PacketWriter w = Record(r);
    Deliver(w);
    EXPECT_EQ(L().prizeLists[0]->CountItems(), 1);
    ASSERT_NE(L().prizeLists[0]->At(0), nullptr);
    EXPECT_EQ(L().prizeLists[0]->At(0)->itemId, kHelm);
    EXPECT_EQ(L().prizeLists[0]->At(1), nullptr);
    EXPECT_EQ(std::string(L().prizeLabels[0][1]->GetText()), "");
}

TEST_F(LotteryTest, NumbersToggleUpToThePickLimitWithinTheGrid) {
    OpenBuy(10, 2);
    struct Step {
        int index, result;
        uint64_t mask;
    };
    // The grid has 10 numbers and the limit is 2. Indexes 0 and 9 pick 1 and 10; index 4 is
    // refused because two are taken; 10 and -1 lie outside the grid. Index 0 again gives 1 back
    // and returns 1, which frees the place that index 4 then takes. A refused step returns 0 and
    // leaves the mask as it was.
    const Step steps[] = {{0, 1, Mask({1})},  {9, 1, Mask({1, 10})}, {4, 0, Mask({1, 10})},
                          {10, 0, Mask({1, 10})}, {-1, 0, Mask({1, 10})}, {0, 1, Mask({10})},
                          {4, 1, Mask({5, 10})}};
    for (const Step& s : steps) {
        EXPECT_EQ(L().ToggleNumber(s.index), s.result) << s.index;
        EXPECT_EQ(L().mask, s.mask) << s.index;
    }
    EXPECT_EQ(Picture(L().numberGrid, 4), 1);
    EXPECT_EQ(Picture(L().numberGrid, 0), 0);
    // The slot grid's click on a number picture reaches the same toggle through the box.
    SlotHandOver click;
    // Slot 4, the number 5, is picked at this point, so the click takes it out and only 10
    // remains.
    click.op = HandOverOp::kLotteryToggleNumber;
    click.slot = 4;
    EXPECT_EQ(HandOverToOwner(143, click), 1);
    EXPECT_EQ(L().mask, Mask({10}));
}

TEST_F(LotteryTest, ARandomPickTakesDistinctNumbersFromTheTickAndTheSeedAndEnds) {
    OpenBuy();
    // The pick depends on both the tick and the seed, so both are fixed before it.
    clock.Set(123456);
    rozu::EngineSeed() = 99;
    L().RandomPick();
    const uint64_t first = L().mask;
    EXPECT_EQ(std::popcount(first), 6);
    // The grid has 40 numbers in bits 0 to 39, so any bit from 40 up would be a number that does
    // not exist.
    EXPECT_EQ(first >> 40, 0u);
    int highlighted = 0;
    for (int i = 0; i < 40; ++i)
        highlighted += Picture(L().numberGrid, i) == 1;
    EXPECT_EQ(highlighted, 6);
    // The same tick and seed draw the same numbers; the clock never moved.
    rozu::EngineSeed() = 99;
    L().RandomPick();
    EXPECT_EQ(L().mask, first);
    EXPECT_EQ(clock.TickMs(), 123456u);
    // The purchase: the NPC store's trade request with the picks at 70; the grid starts again.
    L().OnMessage(1012, kButtonBuy, 0);
    ASSERT_EQ(Opcodes(), std::vector<int>{kPurchase});
    const std::vector<uint8_t>& p = sent[0];
    ASSERT_EQ(p.size(), 138u);
    // The purchase leaves the id field at 0, while the info request carries the own id there.
    EXPECT_EQ(Half(p, 0), 0);
    EXPECT_EQ(Word(p, 6), 1u);
    // A 64 bit value is read as two words, the low one first. The high word is widened before the
    // shift, as shifting a 32 bit value by 32 is undefined.
    EXPECT_EQ(Word(p, 14) | uint64_t{Word(p, 18)} << 32, kTicketItemId);
    EXPECT_EQ(Word(p, 22), 1u);
    EXPECT_EQ(Word(p, 70) | uint64_t{Word(p, 74)} << 32, first);
    EXPECT_EQ(L().mask, 0u);
    // The count of trailing zeros gives the index of the lowest number that was picked; its slot
    // must have lost the highlight.
    EXPECT_EQ(Picture(L().numberGrid, std::countr_zero(first)), 0);
}

TEST_F(LotteryTest, ARandomPickStopsWhenEveryNumberIsTakenAndAnEmptyGridPicksNothing) {
    // The limit of 8 can't be reached with 5 numbers, so the pick has to end once all 5 are taken
    // instead of looking for a sixth.
    OpenBuy(5, 8);
    L().RandomPick();
    EXPECT_EQ(L().mask, Mask({1, 2, 3, 4, 5}));
    // Buying with fewer numbers than the limit only says so.
    L().OnMessage(1012, kButtonBuy, 0);
    EXPECT_TRUE(sent.empty());
    ASSERT_FALSE(units.empty());
    EXPECT_EQ(units.back(), (std::pair<int, std::string>{6, "need 8"}));
    L().OnMessage(1012, kButtonBuyClose, 0);
    // A record with no numbers still opens the window. No index is inside such a grid, so neither
    // the pick nor a toggle of index 0 changes the mask.
    OpenBuy(0, 6);
    ASSERT_EQ(L().VisibleWindow(), 1);
    L().RandomPick();
    EXPECT_EQ(L().mask, 0u);
    EXPECT_EQ(L().ToggleNumber(0), 0);
}

TEST_F(LotteryTest, ARecordOfMoreNumbersThanTheGridIsRefusedAndEndsTheTalk) {
    Choose(172);
    sent.clear();
    // 64 is more than the 40 numbers of the grid. The record is refused as a whole: no window
    // opens, no slot is filled, and the 144 request ends the talk.
    PacketWriter w = Record(Draw(kBuyRecord, 64, 6));
    Deliver(w);
    EXPECT_EQ(L().VisibleWindow(), 0);
    EXPECT_TRUE(Logged("lottery record refused : 64 numbers"));
    EXPECT_EQ(Opcodes(), std::vector<int>{144});
    EXPECT_EQ(L().numberGrid->CountItems(), 0);
}

TEST_F(LotteryTest, ErrorAnswersShowTheirCodeCloseTheWindowsAndEndTheTalk) {
    struct Case {
        uint16_t kind;
        int16_t code;
        const char* line;
    };
    // Code 3 has a text and code 9 has none, yet a line is still added, an empty one. Record kind
    // 200 is neither buy, exchange nor error; it ends the same way, and its code 3 is not looked
    // up.
    for (const Case& c : {Case{kErrorRecord, 3, "sold out"}, Case{kErrorRecord, 9, ""},
                          Case{200, 3, ""}}) {
        OpenBuy();
        ASSERT_EQ(L().VisibleWindow(), 1);
        units.clear();
        manager->m_bNpcTalkPending = 0;
        LotteryDrawRecord r = Draw(c.kind);
        // In an error record the field of the draw number carries the error code.
        r.draw = c.code;
        PacketWriter w = Record(r);
        Deliver(w);
        EXPECT_EQ(L().VisibleWindow(), 0) << c.kind;
        ASSERT_FALSE(units.empty());
        EXPECT_EQ(units.back(), (std::pair<int, std::string>{6, c.line}));
        EXPECT_EQ(Opcodes().front(), 144);
        EXPECT_EQ(L().pickLimit, 0);
        CurrentNpcNumber = -1;
    }
}

TEST_F(LotteryTest, ClosingAWindowEndsTheTalkAndResetsThePickLimit) {
    OpenBuy();
    // One number is picked first, so that the mask has something to lose when the window closes.
    L().ToggleNumber(3);
    L().OnMessage(1012, kButtonBuyCancel, 0);
    EXPECT_EQ(L().VisibleWindow(), 0);
    EXPECT_EQ(Opcodes(), std::vector<int>{144});
    EXPECT_EQ(L().pickLimit, 0);
    EXPECT_EQ(L().mask, 0u);
    EXPECT_EQ(L().numberGrid->CountItems(), 0);
    // The second half closes the exchange window, by key instead of by button, and expects the
    // same single request. OpenExchange clears sent, so the 144 of the first close is not counted
    // again.
    OpenExchange(Mask({1}));
    L().OnMessage(UiMessageKind::kPress, 1, 0);  // Escape
    EXPECT_EQ(L().VisibleWindow(), 0);
    EXPECT_EQ(Opcodes(), std::vector<int>{144});
}

TEST_F(LotteryTest, ATicketIsMatchedAgainstTheDrawnNumbersAndHandedIn) {
    // Seven numbers are drawn although a ticket here has six, so the drawn list and the ticket
    // list differ in length.
    OpenExchange(Mask({1, 2, 3, 4, 5, 6, 7}));
    ASSERT_EQ(L().VisibleWindow(), 2);
    EXPECT_EQ(Numbers(L().drawnList), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    // Exchanging with nothing placed.
    L().OnMessage(1012, kButtonExchange, 0);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(units.back().second, "empty");
    // A ticket of another draw is refused, one of this draw is placed.
    auto other = Ticket(Mask({1, 2}), 11);
    L().PlaceTicket(*other);
    EXPECT_EQ(units.back().second, "other draw");
    EXPECT_EQ(L().ticketSlot->CountItems(), 0);
    // 2 to 6 are among the drawn numbers and 40 is not. Five of six are right, one is missing, so
    // the rank text is "one off".
    auto ticket = Ticket(Mask({2, 3, 4, 5, 6, 40}), 12, 9);
    L().PlaceTicket(*ticket);
    ASSERT_EQ(L().ticketSlot->CountItems(), 1);
    EXPECT_EQ(L().ticketBagSlot, 9);
    EXPECT_EQ(Numbers(L().ticketNumbers), (std::vector<int>{2, 3, 4, 5, 6, 40}));
    // Matches are marked on both sides. On the ticket slot 0 is the number 2, a match, and slot 5
    // is 40, no match; in the drawn list slot 0 is 1, not on the ticket, and slot 1 is 2, a match.
    EXPECT_EQ(Picture(L().ticketNumbers, 0), 2);
    EXPECT_EQ(Picture(L().ticketNumbers, 5), 0);
    EXPECT_EQ(Picture(L().drawnList, 0), 0);
    EXPECT_EQ(Picture(L().drawnList, 1), 2);
    EXPECT_EQ(std::string(L().exchangeTexts[4]->GetText()), "one off");
    L().OnMessage(1012, kButtonExchange, 0);
    ASSERT_EQ(Opcodes(), std::vector<int>{kExchangeRequest});
    const std::vector<uint8_t>& p = sent[0];
    // The 26 bytes end with the ticket's mask at 18. Before it come the item id at 6, the count 1
    // at 14 and the bag slot 9 at 16.
    ASSERT_EQ(p.size(), 26u);
    EXPECT_EQ(Half(p, 0), 0);
    EXPECT_EQ(Word(p, 6) | uint64_t{Word(p, 10)} << 32, kTicketItemId);
    EXPECT_EQ(Half(p, 14), 1);
    EXPECT_EQ(Half(p, 16), 9);
    EXPECT_EQ(Word(p, 18) | uint64_t{Word(p, 22)} << 32, Mask({2, 3, 4, 5, 6, 40}));
    // Handing in empties the slot at once, without waiting for an answer, and takes the ticket's
    // numbers, the match marks and the rank text with it.
    EXPECT_EQ(L().ticketSlot->CountItems(), 0);
    EXPECT_EQ(L().ticketNumbers->CountItems(), 0);
    EXPECT_EQ(Picture(L().drawnList, 1), 0);
    EXPECT_EQ(std::string(L().exchangeTexts[4]->GetText()), "");
    // A ticket with more numbers than were drawn does not fit.
    auto greedy = Ticket(Mask({1, 2, 3, 4, 5, 6, 7, 8}), 12);
    L().PlaceTicket(*greedy);
    EXPECT_EQ(L().ticketSlot->CountItems(), 0);
}

TEST_F(LotteryTest, TheMatchRankFollowsTheMissingNumbers) {
    // Each case is the matches and the ticket's count. The text is 4074 plus the numbers missing:
    // 4 of 6 misses two and gives 4076, 0 of 5 misses five and gives 4079. With 0 of 0 nothing is
    // missing, so it reads as all right.
    const std::pair<std::pair<int, int>, int> cases[] = {
        {{6, 6}, 4074}, {{5, 6}, 4075}, {{4, 6}, 4076}, {{3, 6}, 4077},
        {{2, 6}, 4078}, {{1, 6}, 4079}, {{0, 5}, 4079}, {{0, 0}, 4074}};
    for (const auto& [mc, text] : cases)
        EXPECT_EQ(InterLottery::MatchText(mc.first, mc.second), text)
            << mc.first << "/" << mc.second;
}

TEST_F(LotteryTest, TheListsKeepTheirSlotsWhateverTheMaskHolds) {
    // All 64 bits are set. The drawn list stops at its 15 slots, and MaskToNumbers stops at 40 and
    // ignores the bits above.
    OpenExchange(~uint64_t{0});
    EXPECT_EQ(L().drawnList->CountItems(), 15);
    EXPECT_EQ(Numbers(L().drawnList).back(), 15);
    const LotteryNumberList all = InterLottery::MaskToNumbers(~uint64_t{0});
    EXPECT_EQ(all.count, 40);
    EXPECT_EQ(all.numbers[39], 40);
    // Twelve numbers are fewer than were drawn, so the ticket is placed, but its list shows only
    // the first ten.
    auto ticket = Ticket(Mask({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), 12);
    L().PlaceTicket(*ticket);
    EXPECT_EQ(L().ticketNumbers->CountItems(), 10);
}

TEST_F(LotteryTest, TheScheduleAnswersTheTicketTooltipThroughTheBox) {
    PacketWriter w(7, kScheduleMessage, 6 + kScheduleSize);
    // After the count at 6 come entries of 12 bytes: round, first date, second date. Offset 48
    // into them is the fifth entry, the last one kept, and the announced 9 is lowered to 5.
    w.U32(6, 9);  // more entries than the record holds
    w.U32(10, 11).U32(14, kFirstDate).U32(18, kSecondDate);
    w.U32(6 + 4 + 48, 15).U32(6 + 4 + 52, 5).U32(6 + 4 + 56, 6);
    Deliver(w);
    EXPECT_EQ(L().schedule.count, 5u);
    ASSERT_NE(L().FindSchedule(15), nullptr);
    EXPECT_EQ(L().FindSchedule(15)->secondDate, 6u);
    EXPECT_EQ(L().FindSchedule(12), nullptr);
    LotteryScheduleQuery round;
    round.round = 11;
    // The asker owns the query struct; its address goes through the manager to the box and the
    // answer is written into it. A result of 1 means it was filled.
    EXPECT_EQ(manager->Query(S::kInterNpc, InterfaceQuery::kLotterySchedule,
                             reinterpret_cast<intptr_t>(&round)),
              1);
    EXPECT_EQ(round.start, static_cast<int32_t>(kFirstDate));
    EXPECT_EQ(round.end, static_cast<int32_t>(kSecondDate));
    LotteryNumbersQuery numbers;
    numbers.mask = Mask({3, 17, 40});
    EXPECT_EQ(manager->Query(S::kInterNpc, InterfaceQuery::kLotteryNumbers,
                             reinterpret_cast<intptr_t>(&numbers)),
              1);
    EXPECT_EQ(numbers.count, 3);
    EXPECT_EQ(numbers.numbers[2], 40);
    // A short schedule keeps what it holds.
    PacketWriter s(7, kScheduleMessage, 6 + 8);
    s.U32(6, 4).U32(10, 30);
    Deliver(s);
    EXPECT_EQ(L().schedule.count, 4u);
    EXPECT_NE(L().FindSchedule(30), nullptr);
    // The inventory hands a ticket's block to the lottery.
    ASSERT_TRUE(InventoryWindowLinks().setTicketData);
    ItemClass item;
    // The first 8 bytes are the mask, low byte first: 5 has bits 0 and 2, the numbers 1 and 3.
    // Byte 8 holds the draw, 12.
    uint8_t block[20] = {0x05, 0, 0, 0, 0, 0, 0, 0, 12};
    InventoryWindowLinks().setTicketData(item, block);
    EXPECT_EQ(item.shopPrice, Mask({1, 3}));
    EXPECT_EQ(item.priceKind, 12u);
}

TEST_F(LotteryTest, AWinnerIsAnnouncedOnlyForATicketAndAKnownPrize) {
    struct Case {
        uint64_t ticket, prize;
        int64_t money;
        uint32_t variant;
        int total;
        const char* notice;  // null: nothing
    };
    // The last column is null where nothing may be announced: a prize of no money, an item id with
    // no row, a ticket id that is another item, and a packet that ends too early. The variant 1
    // adds " (1)" to the item's name.
    const Case cases[] = {
        {kTicketItemId, lottery::kMoneyItemId, 2500000, 0, 54, "Lucky won Ticket: 2,500,000 gold"},
        {kTicketItemId, kHelm, 0, 1, 54, "Lucky won Ticket: Helm (1)"},
        {kTicketItemId, lottery::kMoneyItemId, 0, 0, 54, nullptr},
        {kTicketItemId, 999, 0, 0, 54, nullptr},
        {kHelm, kHelm, 0, 0, 54, nullptr},
        {kTicketItemId, kHelm, 0, 0, 26, nullptr},  // cut before the prize
    };
    for (const Case& c : cases) {
        manager->WindowAs<InterNotice>(S::kInterNotice)->chat->ClearNotices();
        PacketWriter w(7, kWinnerMessage, c.total);
        // The name field runs from 6 to 22 and the text has 20 characters. The ticket id is
        // written at 22 afterwards and covers the surplus, so the field is full and has no
        // terminator.
        w.Text(6, "LuckyLuckyLuckyLucky");  // 16 bytes without an end
        w.S64(22, static_cast<int64_t>(c.ticket)).S64(30, static_cast<int64_t>(c.prize));
        w.U32(42, c.variant).S64(46, c.money);
        Deliver(w);
        const std::vector<std::string> n = Notices();
        if (!c.notice) {
            EXPECT_TRUE(n.empty()) << c.prize;
            continue;
        }
        ASSERT_EQ(n.size(), 1u) << c.prize;
        // The table's "Lucky", 5 characters, is replaced by the 16 that fit the field: three times
        // "Lucky" and an L.
        EXPECT_EQ(n[0], "LuckyLuckyLuckyL" + std::string(c.notice + 5));
    }
}

}  // namespace
