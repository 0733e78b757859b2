// The parcel window against a built interface manager: the request bytes, the list answer's
// records and its lock, the board's tabs and colours, the send box's input limits and checks,
// the take checks, the wait before each request, the answers' texts and the waiting notice.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "framework/GameDataTables.h"
#include "app/ProcControl.h"
#include "ui/FeatureRules.h"
#include "ui/InterfaceLinks.h"
#include "ui/WindowManager.h"
#include "windows/hud/InterfaceInstall.h"
#include "windows/manager/NpcTalkState.h"
#include "ui/EditBox.h"
#include "ui/InterStatic.h"
#include "ui/controls/Board.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/items/BagList.h"
#include "windows/items/InterSendPackage.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;

// Its low byte is 0xE1 (1100001 = 4296 * 256 + 225), which is what the send tests compare at the
// item id's offset.
constexpr uint64_t kPotion = 1100001;
constexpr uint64_t kStone = 1000000200;  // a counted item

// One record of a list answer. The defaults make a one-potion parcel of kind 3, which lands on tab
// 0, so a test names only what it changes, in field order: {3, 5, "Payer", 5000} is id 3, kind 5,
// with 5000 money. The date is year, month, day, hour, minute.
struct Parcel {
    uint32_t id;
    uint8_t kind = 3;
    const char* sender = "Walker";
    int64_t money = 0;
    uint64_t item = kPotion;
    uint16_t count = 1;
    uint8_t date[5] = {26, 12, 10, 8, 0};
};

// Builds the parcel window in a real interface manager, feeds it hand-made packets and window
// messages, and reads back the packets sent and the text lines posted. It swaps out process-wide
// state (the window links, BagList and the game data), which the destructor has to put back for
// the tests that follow.
class ParcelFixture : public fakes::ManagerFixture {
public:
    ParcelWindowLinkSet savedLinks = ParcelWindowLinks();
    ListCtrl* savedBag = BagList;
    // Stands in for the global BagList while the fixture lives. Rebuild does not empty it, so a
    // test that loops over cases has to call bag->Clear() itself.
    std::unique_ptr<ListCtrl> bag{new ListCtrl(0, kBagSlotTotal, nullptr)};
    int talkEnds = 0;
    bool talkOpen = false;

    // The build function is registered and applied before Rebuild, because Build creates the
    // windows from what is registered by then. The links, bag and item table are also in place
    // before the first window exists.
    ParcelFixture() {
        windows.Ops(S::kInterSendPackage).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterSendPackage(&m);
        };
        windows.Apply();
        ParcelWindowLinks() = {};
        ParcelWindowLinks().npcTalkOpen = [this] { return talkOpen; };
        ParcelWindowLinks().endNpcTalk = [this] { ++talkEnds; };
        BagList = bag.get();
        ResetGameData();
        GameData().SizeTables();
        // Item records are written by byte offset: the id at 0, the name at 8 in 64 bytes and the
        // weight at 82. The weight of 10 matters to the take checks, where five potions add 50.
        GameData().items[0].SetU64(0, kPotion);
        GameData().items[0].SetU16(82, 10);  // weight
        GameData().items[0].SetText(8, 64, "Potion");
        GameData().items[1].SetU64(0, kStone);
        Rebuild();
    }
    // Starts over with a new manager and window and a known character: named Own, 1,000,000 money,
    // weight 0 of 1000. The packets and lines recorded while building are dropped last, so that a
    // test counts just what it causes.
    void Rebuild() {
        Build();
        CharacterInfo& me = OwnCharacterInfo();
        std::strcpy(me.name, "Own");
        me.money = 1000000;
        me.weight = 0;
        me.weightLimit = 1000;
        sent.clear();
        lines.clear();
    }
    // The manager goes first, while the bag and links that its windows were built with are still
    // there. The member bag itself is destroyed after this body, when BagList no longer points to
    // it.
    ~ParcelFixture() override {
        manager.reset();
        BagList = savedBag;
        ParcelWindowLinks() = savedLinks;
        ResetGameData();
    }

    InterSendPackage& P() { return *manager->WindowAs<InterSendPackage>(S::kInterSendPackage); }

    // Hands a packet to the window as message 1006, with the address of its bytes as the
    // parameter. The message has no room for the length, so the scope supplies it and has to stay
    // open during the call.
    void ToParcels(PacketWriter& w) {
        const ReceivedPacketScope scope(static_cast<int>(w.Bytes().size()));
        P().OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 1);
    }
    // Builds a list answer: a 17-byte header, then 356 bytes a parcel, so two parcels make 17 +
    // 712 = 729 bytes. A negative total or announced count means the real number of records;
    // passing other values makes a partial answer.
    static PacketWriter List(const std::vector<Parcel>& parcels, int total = -1, uint8_t result = 0,
                             int16_t sendSwitch = 1, int announced = -1) {
        const int n = static_cast<int>(parcels.size());
        PacketWriter w(0, 0x2121, 17 + 356 * n);
        w.U16(6, 3).U16(8, 4).U16(10, static_cast<uint16_t>(sendSwitch)).U8(12, result);
        w.U16(13, static_cast<uint16_t>(total < 0 ? n : total));
        w.U16(15, static_cast<uint16_t>(announced < 0 ? n : announced));
        for (int i = 0; i < n; ++i) {
            const Parcel& p = parcels[static_cast<size_t>(i)];
            const int at = 17 + 356 * i;
            w.U8(at, p.kind).U32(at + 4, p.id).Text(at + 8, p.sender).Text(at + 40, "hello");
            // The item block starts at 252 within a record: serial at 0, id at 8, count at 16.
            // Serials are 900 plus the parcel's id, so they differ between parcels with different
            // ids.
            w.S64(at + 252 + 0, 900 + p.id).S64(at + 252 + 8, static_cast<int64_t>(p.item));
            w.U16(at + 252 + 16, p.count).S64(at + 340, p.money);
            for (int d = 0; d < 5; ++d)
                w.U8(at + 348 + d, p.date[d]);
        }
        return w;
    }
    void Give(const std::vector<Parcel>& parcels, int total = -1) {
        auto w = List(parcels, total);
        ToParcels(w);
    }
    // A send, take or return answer is 7 bytes long with its code in the last one, right after the
    // 6-byte header.
    void Result(uint16_t opcode, uint8_t code) {
        PacketWriter w(0, opcode, 7);
        w.U8(6, code);
        ToParcels(w);
    }
    void Press(int id) { P().OnMessage(1012, id, 0); }
    // Moving the clock alone changes nothing in the window: the waits, input limits and blinking
    // are worked out when message 8 arrives.
    void Tick(uint32_t ms) {
        clock.Advance(ms);
        P().OnMessage(8, 0, 0);
    }
    // Picks the recorded packets of one opcode, in the order they were sent. The opcode is at
    // bytes 2 and 3, low byte first; packets shorter than the 6-byte header are passed over.
    std::vector<std::vector<uint8_t>> SentOf(uint16_t opcode) const {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& p : sent)
            if (p.size() >= 6 && (p[2] | p[3] << 8) == opcode)
                out.push_back(p);
        return out;
    }
    // Puts an item into the test's bag. The slot is given to the item as well as to the list, so
    // the two agree, and the serial is 500 plus the slot.
    ItemClass* Bag(int slot, uint64_t id, int64_t count = 1) {
        ItemClass* item = ItemClass::ItemClassFromId(id, 500 + static_cast<uint64_t>(slot), count,
                                                     static_cast<uint16_t>(slot));
        bag->InsertSlot(item, slot);
        return item;
    }
    // The send box with a potion of bag slot 2 and 300 money, addressed to Walker.
    void PrepareSend(const char* to = "Walker", int64_t sum = 300) {
        // An answer from List carries send switch 1 unless told otherwise; with switch 0 the send
        // check refuses with text 3396.
        Give({});
        P().ShowBox(1, true);
        Give({});
        Bag(2, kPotion);
        // Button 100 opens the send box. The price box then takes the money for the potion in slot
        // 2, and button 101 confirms it. The recipient is typed after that, and the recorded
        // packets and lines are cleared so that a test starts from a filled-in box.
        Press(100);
        P().OpenPriceBox(kPotion, 2);
        P().priceMoney->SetText(std::to_string(sum).c_str());
        Press(101);
        P().recipient->SetText(to);
        sent.clear();
        lines.clear();
    }
    static uint32_t U32At(const std::vector<uint8_t>& p, size_t at) {
        return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
    }
    std::vector<int> Texts() const { return LineTexts(); }
};

// Checks the request builders without a window. The offsets are absolute in the packet, header
// included.
TEST(ParcelBytes, RequestsCarryTheirFieldsAtTheirOffsets) {
    const auto list = ParcelListRequestBytes();
    EXPECT_EQ(list.size(), 7u);
    EXPECT_EQ(list[2] | list[3] << 8, 8480);
    EXPECT_EQ(list[4], 1);

    ParcelItemBlock item;
    const int32_t options[5] = {1, 2, 3, 4, 5};
    const uint8_t limit[36] = {9};
    item.Set(0x1122334455ULL, kPotion, 7, options, limit);
    const std::string longName(30, 'n');
    const std::string longText(250, 'm');
    // The name of 30 letters has a 15-byte field at 25, so 14 letters and the NUL remain. The text
    // of 250 letters is cut to 200 from offset 42, which puts its NUL at 242.
    const auto send = ParcelSendRequestBytes("Own", longName.c_str(), longText.c_str(), item, 300);
    EXPECT_EQ(send.size(), 350u);
    EXPECT_EQ(send[2] | send[3] << 8, 8482);
    // The length field leaves out the 6-byte header: 350 - 6 = 344.
    EXPECT_EQ(send[4] | send[5] << 8, 344);
    EXPECT_STREQ(reinterpret_cast<const char*>(send.data() + 10), "Own");
    EXPECT_EQ(strnlen(reinterpret_cast<const char*>(send.data() + 25), 15), 14u);
    EXPECT_EQ(send[40] | send[41] << 8, 200);  // the message is cut at 200
    EXPECT_EQ(send[42 + 199], 'm');
    EXPECT_EQ(send[42 + 200], 0);
    // Numbers are stored low byte first, so the serial 0x1122334455 begins with 0x55. Within the
    // item block the id is at 8, the count at 16, the five 4-byte options at 20 and the limit
    // bytes at 40.
    EXPECT_EQ(send[254], 0x55);  // serial
    EXPECT_EQ(send[254 + 8], kPotion & 0xFF);
    EXPECT_EQ(send[254 + 16], 7);
    EXPECT_EQ(send[254 + 20], 1);
    EXPECT_EQ(send[254 + 40], 9);
    EXPECT_EQ(send[342] | send[343] << 8, 300);

    const auto take = ParcelReceiveRequestBytes(0x01020304, 5);
    EXPECT_EQ(take.size(), 11u);
    EXPECT_EQ(take[2] | take[3] << 8, 8486);
    EXPECT_EQ(take[6], 4);
    EXPECT_EQ(take[10], 5);
    const auto back = ParcelReturnRequestBytes(77);
    EXPECT_EQ(back.size(), 10u);
    EXPECT_EQ(back[2] | back[3] << 8, 8488);
    EXPECT_EQ(back[6], 77);
}

TEST(ParcelBytes, AListAnswerReadsOnlyTheRecordsItHoldsWithBoundedTexts) {
    PacketWriter w(0, 0x2121, 17 + 356 * 2);
    // The reader has to go by the length it is given, not by this count; trusting 500 would take
    // it far past the buffer.
    w.U16(15, 500);  // announces far more records than it holds
    w.U32(17 + 4, 1).U32(17 + 356 + 4, 2);
    for (int i = 0; i < 2; ++i) {
        // Sender and message fields without their NUL.
        std::memset(w.Bytes().data() + 17 + 356 * i + 8, 'x', 32 + 212);
    }
    ParcelListResult r;
    // The length is one byte short of two full records, 728 instead of 729, so the first record
    // fits and the second does not.
    ASSERT_TRUE(ParcelListResult::Read(w.Bytes().data(), 17 + 356 * 2 - 1, &r));
    ASSERT_EQ(r.records.size(), 1u);  // the second is cut by the packet's end
    // The sender field has 32 bytes and the message 212, both filled to the end with x. The reader
    // keeps the last byte of each for the NUL, which leaves 31 and 211 letters.
    EXPECT_EQ(std::strlen(r.records[0].sender), 31u);
    EXPECT_EQ(std::strlen(r.records[0].message), 211u);
    // With 16 bytes the 17-byte header is not complete, so the read fails as a whole rather than
    // giving an empty list.
    EXPECT_FALSE(ParcelListResult::Read(w.Bytes().data(), 16, &r));
}

TEST_F(ParcelFixture, OpeningAsksForTheListAndTheAnswerFillsTheBoardByTab) {
    // With the NPC's talk reported as open, closing the main window has to end it, which the
    // counter shows as exactly one call.
    talkOpen = true;
    P().ShowBox(1, true);
    EXPECT_EQ(SentOf(8480).size(), 1u);
    // Kind 3 goes to tab 0, kind 4 to tab 1 and kind 5 to tab 2. Parcels 1 and 4 therefore share
    // the first tab, and only parcel 3 is on the tab that button 116 selects.
    Parcel a{1}, b{2, 4, "Back"}, c{3, 5, "Payer", 5000}, d{4};
    Give({a, b, c, d});
    EXPECT_EQ(P().StatusText().substr(0, 1), "\n");
    ASSERT_EQ(P().board->Count(), 2);  // tab 0: kinds 3
    EXPECT_STREQ(P().board->Row(0)->Text(0), "1");
    EXPECT_STREQ(P().board->Row(0)->Text(1), "Walker");
    EXPECT_STREQ(P().board->Row(0)->Text(2), "26/12/10 08:00");
    EXPECT_EQ(P().sendSwitch, 1);
    Press(116);
    EXPECT_EQ(P().currentTab, 2);
    ASSERT_EQ(P().board->Count(), 1);
    EXPECT_STREQ(P().board->Row(0)->Text(1), "Payer");
    // A board row shows its parcel.
    P().OnMessage(1077, 0, 0);
    // A row of tab 2 opens box 3. A parcel to receive from tab 0 opens box 2 instead.
    EXPECT_TRUE(P().BoxShown(3));
    EXPECT_EQ(P().currentParcel, 3u);
    // Closing clears the table and ends the NPC's talk.
    P().ShowBox(1, false);
    EXPECT_EQ(P().FindParcel(1), nullptr);
    EXPECT_FALSE(P().BoxShown(3));
    EXPECT_EQ(talkEnds, 1);
}

TEST_F(ParcelFixture, RowsAreRedWithinThreeDaysOfTheServerClock) {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 are December 2026. timegm reads
    // the date as UTC, which keeps the result the same in whatever time zone the test runs.
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 10;
    const uint32_t now = static_cast<uint32_t>(timegm(&t));  // 26/12/10 00:00
    ParcelRecord r;
    r.kind = 3;
    // The limit is inclusive: against 26/12/10 00:00, the 13th at 00:00 is exactly 72 hours ahead
    // and red, while 01:00 is 73 hours ahead and takes the tab's colour. A date already past, such
    // as the 9th at 23:00, is not red either.
    struct Case {
        uint8_t day, hour;
        uint8_t kind;
        uint32_t colour;
    } cases[] = {
        {10, 0, 3, kParcelSoonColour}, {13, 0, 4, kParcelSoonColour}, {13, 1, 3, kParcelColours[0]},
        {9, 23, 4, kParcelColours[1]}, {20, 0, 5, kParcelColours[2]},
    };
    for (const Case& c : cases) {
        const uint8_t date[5] = {26, 12, c.day, c.hour, 0};
        std::memcpy(r.date, date, 5);
        r.kind = c.kind;
        EXPECT_EQ(InterSendPackage::RowColour(r, now), c.colour)
            << int(c.day) << " " << int(c.hour);
    }
    // The board takes the manager's server clock.
    manager->m_dwServerTime = now;
    // The server time is paired with the tick, in seconds, at which it was taken. Using the
    // present tick means that no time has passed since, so the board judges the dates against the
    // same moment as the cases above.
    manager->m_dwServerTimeTick = clock.TickMs() / 1000;
    P().ShowBox(1, true);
    Parcel soon{1}, later{2};
    later.date[2] = 20;
    Give({soon, later});
    ASSERT_EQ(P().board->Count(), 2);
    EXPECT_EQ(P().board->Row(0)->textColor, kParcelSoonColour);
    EXPECT_EQ(P().board->Row(1)->textColor, kParcelColours[0]);
}

TEST_F(ParcelFixture, AnIncompleteListLocksTheRequestUntilItIsCompleteOrCleared) {
    P().ShowBox(1, true);
    std::vector<Parcel> first, rest;
    for (uint32_t i = 1; i <= 30; ++i)
        first.push_back({i});
    for (uint32_t i = 31; i <= 50; ++i)
        rest.push_back({i});
    // 30 of 50 records leave the list incomplete: the board stays empty and RequestList sends
    // nothing. The remaining 20 complete it, and only then are all 50 rows shown.
    Give(first, 50);
    EXPECT_EQ(P().listIncomplete, 1);
    EXPECT_EQ(P().board->Count(), 0);
    sent.clear();
    P().RequestList();
    EXPECT_TRUE(sent.empty());
    Give(rest, 50);
    EXPECT_EQ(P().listIncomplete, 0);
    EXPECT_EQ(P().board->Count(), 50);

    // A total above the table's 100 counts as a full table; a result that brings nothing new
    // and closing the window both lift the lock.
    struct Case {
        // Five records of 500 stay locked, since 5 is below the capped total of 100, while 100 of
        // 500 fill the table and unlock it. The last two cases stop at 5 of 50 and lift the lock
        // by an empty answer and by closing.
        int records, total;
        bool thenEmpty, thenClose;
        uint8_t lock;
    } cases[] = {{5, 500, false, false, 1},
                 {100, 500, false, false, 0},
                 {5, 50, true, false, 0},
                 {5, 50, false, true, 0}};
    for (const Case& c : cases) {
        Rebuild();
        P().ShowBox(1, true);
        std::vector<Parcel> some;
        for (int i = 1; i <= c.records; ++i)
            some.push_back({static_cast<uint32_t>(i)});
        Give(some, c.total);
        if (c.thenEmpty)
            Give({}, c.total);
        if (c.thenClose)
            P().ShowBox(1, false);
        EXPECT_EQ(P().listIncomplete, c.lock) << c.records << "/" << c.total;
        sent.clear();
        P().RequestList();
        // The lock is also checked by its effect: a locked window sends no list request, an
        // unlocked one sends exactly one.
        EXPECT_EQ(sent.size(), c.lock ? 0u : 1u) << c.records << "/" << c.total;
    }
}

TEST_F(ParcelFixture, TheTableKeepsAHundredRecordsAndUpdatesKnownIds) {
    P().ShowBox(1, true);
    std::vector<Parcel> many;
    for (uint32_t i = 1; i <= 100; ++i)
        many.push_back({i});
    Give(many, 100);
    EXPECT_EQ(P().FirstFreeParcelIndex(), kParcelNoIndex);
    // With the table full, a record whose id is already there is still updated in place, while a
    // new id finds no free index and is dropped.
    Parcel known{7, 4, "Renamed"}, extra{101};
    Give({known, extra}, 100);
    EXPECT_EQ(P().FindParcel(7)->kind, 4);
    EXPECT_STREQ(P().FindParcel(7)->sender, "Renamed");
    EXPECT_EQ(P().FindParcel(101), nullptr);
    EXPECT_EQ(P().FindParcelIndex(0), kParcelNoIndex);
}

TEST_F(ParcelFixture, SendChecksRefuseWithTheirTextsAndKeepTheSendBox) {
    // Each case spoils one thing in a send box that would otherwise pass, so the text it gets can
    // come from that check alone. The limits are tried one step past: 201 letters against 200, and
    // 49,999 money for the fee, where the default 1,000,000 passes.
    struct Case {
        const char* name;
        int text;  // 0: passes
        std::function<void(ParcelFixture&)> setUp;
    } cases[] = {
        {"no send switch", 3396, [](ParcelFixture& f) { f.P().sendSwitch = 0; }},
        {"no item", 3407, [](ParcelFixture& f) { f.P().selectedId = 0; }},
        {"long message", 622,
         [](ParcelFixture& f) { f.P().message->SetText(std::string(201, 'a').c_str()); }},
        {"no recipient", 3398, [](ParcelFixture& f) { f.P().recipient->SetText(""); }},
        {"oneself", 1233, [](ParcelFixture& f) { f.P().recipient->SetText("Own"); }},
        {"no fee", 3397, [](ParcelFixture&) { OwnCharacterInfo().money = 49999; }},
        {"negative money", 3400, [](ParcelFixture& f) { f.P().money = -1; }},
        {"passes", 0, [](ParcelFixture&) {}},
    };
    for (const Case& c : cases) {
        Rebuild();
        // The potion that the previous case left in slot 2 has to go before PrepareSend puts in a
        // new one.
        bag->Clear();
        PrepareSend();
        c.setUp(*this);
        Press(106);
        EXPECT_EQ(SentOf(8482).size(), 0u) << c.name;  // nothing before the wait ends
        // The wait lasts 1000 ms: at 999 its box 6 is still up, and one more millisecond closes it
        // and runs the send.
        Tick(999);
        EXPECT_TRUE(P().BoxShown(6)) << c.name;
        Tick(1);
        EXPECT_FALSE(P().BoxShown(6)) << c.name;
        EXPECT_EQ(SentOf(8482).size(), c.text ? 0u : 1u) << c.name;
        if (c.text) {
            EXPECT_EQ(Texts(), std::vector<int>{c.text}) << c.name;
            // The refused parcel stays as it was typed.
            EXPECT_TRUE(P().BoxShown(4)) << c.name;
            EXPECT_TRUE(P().BoxShown(1)) << c.name;
        } else {
            EXPECT_FALSE(P().BoxShown(4));
            EXPECT_FALSE(P().BoxShown(1));
            const auto all = SentOf(8482);
            ASSERT_EQ(all.size(), 1u);
            const auto& p = all[0];
            EXPECT_STREQ(reinterpret_cast<const char*>(p.data() + 25), "Walker");
            EXPECT_EQ(p[254 + 8], kPotion & 0xFF);
            EXPECT_EQ(p[254 + 16], 1);
            EXPECT_EQ(p[342] | p[343] << 8, 300);
            // A sent parcel takes its mark off the bag item, so the item is not left looking as if
            // it were still in a parcel.
            EXPECT_EQ(static_cast<ItemClass*>(bag->At(2))->inUseMark, 0);  // marks cleared
        }
    }
}

TEST_F(ParcelFixture, TheWaitRefusesEveryClickAndRunsItsActionOnce) {
    PrepareSend();
    Press(106);
    // While the first press waits, a second press and a click on a board row are both turned away,
    // each with text 40.
    Press(106);
    P().OnMessage(1077, 0, 0);
    EXPECT_EQ(Texts(), (std::vector<int>{40, 40}));
    Tick(1000);
    // A second full wait shows that the action was taken off when it ran: there is still just one
    // send packet.
    Tick(1000);
    EXPECT_EQ(SentOf(8482).size(), 1u);
    EXPECT_EQ(P().pendingAction, 0);
    // The refresh waits too and then asks for the list.
    P().ShowBox(1, true);
    sent.clear();
    Press(118);
    EXPECT_TRUE(sent.empty());
    Tick(1000);
    EXPECT_EQ(SentOf(8480).size(), 1u);
}

TEST_F(ParcelFixture, InputBoxesLimitWhatIsTyped) {
    PrepareSend();
    // The money box: above 19,900,000,000 becomes that with text 3394.
    P().OpenPriceBox(kPotion, 2);
    P().priceMoney->SetText("19900000001");
    Tick(16);
    EXPECT_STREQ(P().priceMoney->GetString(), "19,900,000,000");
    EXPECT_EQ(Texts(), std::vector<int>{3394});
    Press(102);

    // The count-and-money box: money up to 20,000,000,000 stays; a count above 100 is 100,
    // above the stack the stack.
    lines.clear();
    Bag(3, kStone, 40);
    P().OpenTotalBox(kStone, 3);
    P().totalMoney->SetFocus();
    // This box accepts more than it falls back to: 20,000,000,000 stays as typed, but one more is
    // replaced by 19,900,000,000 and not by the largest accepted sum.
    P().totalMoney->SetText("20000000000");
    Tick(16);
    EXPECT_STREQ(P().totalMoney->GetString(), "20000000000");
    P().totalMoney->SetText("20000000001");
    Tick(16);
    EXPECT_STREQ(P().totalMoney->GetString(), "19,900,000,000");
    P().totalCount->SetFocus();
    // The two limits act on successive ticks: 101 first becomes 100, and the next tick lowers 100
    // to the stack of 40. Together they post a single 3393.
    P().totalCount->SetText("101");
    Tick(16);
    EXPECT_STREQ(P().totalCount->GetString(), "100");
    Tick(16);
    EXPECT_STREQ(P().totalCount->GetString(), "40");
    EXPECT_EQ(Texts(), (std::vector<int>{3394, 3393}));

    // Confirming with no money: 766; an empty count is 1.
    lines.clear();
    P().totalMoney->SetText("");
    Press(103);
    EXPECT_EQ(Texts(), std::vector<int>{766});
    EXPECT_TRUE(P().BoxShown(4));
    // The separating comma is ignored when the sum is read, so this gives 1500.
    P().totalMoney->SetText("1,500");
    P().totalCount->SetText("");
    Press(103);
    EXPECT_EQ(P().count, 1);
    EXPECT_EQ(P().money, 1500);
    // Confirming puts an icon of the item into ParcelSendList and marks the real one in the bag as
    // in use, since it stays in its slot until the parcel is sent.
    ItemClass* icon = dynamic_cast<ItemClass*>(ParcelSendList->At(0));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->itemId, kStone);
    EXPECT_EQ(static_cast<ItemClass*>(bag->At(3))->inUseMark, 1);

    // Closing the send box with an open money box closes both and clears the selection.
    P().OpenPriceBox(kPotion, 2);
    P().ShowBox(4, false);
    EXPECT_EQ(P().priceBoxOpen, 0);
    EXPECT_EQ(P().selectedId, 0u);
    EXPECT_EQ(P().selectedSlot, -1);
    EXPECT_EQ(ParcelSendList->At(0), nullptr);
    EXPECT_STREQ(P().MoneyLabel(), "0");
}

TEST_F(ParcelFixture, TakeChecksGuardTheBagTheMoneyAndTheWeight) {
    // The sums sit at the limits. Too heavy: 960 + 5 * 10 = 1010 against 1000. Stack: 9990 + 10 =
    // 10000 is refused. Payment: with 1,000,000 already owned, 20,000,000,000 - 999,999 ends one
    // above 20,000,000,000 and is refused, while 1,000,000 less ends exactly on it and passes.
    struct Case {
        const char* name;
        int tab;
        Parcel parcel;
        int text;  // 0: sent
        std::function<void(ParcelFixture&)> setUp;
    } cases[] = {
        {"takes", 0, {1, 3, "W", 100}, 0, [](ParcelFixture&) {}},
        {"bag full",
         0,
         {1, 3, "W"},
         1325,
         [](ParcelFixture& f) {
             // Filling the slots before the pouch is enough for the bag to count as full, although
             // the slots from there on are empty.
             for (int i = 0; i < kBagPouchFirstSlot; ++i)
                 f.Bag(i, kStone);
         }},
        {"too poor", 0, {1, 3, "W", 2000000}, 3400, [](ParcelFixture&) {}},
        {"too heavy",
         0,
         {1, 3, "W", 0, kPotion, 5},
         238,
         [](ParcelFixture&) { OwnCharacterInfo().weight = 960; }},
        {"stack",
         0,
         {1, 3, "W", 0, kPotion, 10},
         2420,
         [](ParcelFixture& f) { f.Bag(0, kPotion, 9990); }},
        {"payment over", 2, {1, 5, "W", 20000000000LL - 999999}, 3401, [](ParcelFixture&) {}},
        {"payment", 2, {1, 5, "W", 20000000000LL - 1000000}, 0, [](ParcelFixture&) {}},
        {"sent back",
         1,
         {1, 4, "W", 2000000},
         0,
         [](ParcelFixture& f) {
             // A returned parcel is taken even with every slot filled and its 2,000,000 above the
             // player's money, so neither the bag nor the money check stops it.
             for (int i = 0; i < kBagSlotTotal; ++i)
                 f.Bag(i, kStone);
         }},
    };
    for (const Case& c : cases) {
        Rebuild();
        bag->Clear();
        P().ShowBox(1, true);
        Give({c.parcel});
        c.setUp(*this);
        // Row 0 is looked up in the tab on show, so the parcel's own tab has to be chosen before
        // the row is clicked.
        P().SwitchTab(c.tab);
        P().OnMessage(1077, 0, 0);
        lines.clear();
        sent.clear();
        // Taking from tab 0 needs button 108 and then a confirmation with 119; the other two tabs
        // take with 111 alone.
        Press(c.tab == 0 ? 108 : 111);
        if (c.tab == 0)
            Press(119);
        Tick(1000);
        EXPECT_EQ(SentOf(8486).size(), c.text ? 0u : 1u) << c.name;
        EXPECT_EQ(Texts(), c.text ? std::vector<int>{c.text} : std::vector<int>{}) << c.name;
    }
}

TEST_F(ParcelFixture, AnswersPostTheirTextsAndCloseTheBoxesButForCodeNine) {
    // Codes without a text of their own, such as 200 for a send, post nothing. For 8487 and 8489
    // the boxes close even then, and code 9 is the one that leaves them open.
    struct Case {
        uint16_t opcode;
        uint8_t code;
        int text;  // 0: none, 1023: the scratch line
        bool closes;
    } cases[] = {
        {8483, 0, 3395, false}, {8483, 1, 1131, false}, {8483, 5, 128, false},
        {8483, 6, 0, false},    {8483, 9, 615, false},  {8483, 200, 0, false},
        {8487, 0, 1023, true},  {8487, 2, 1132, true},  {8487, 7, 128, true},
        {8487, 8, 0, true},     {8487, 9, 615, false},  {8489, 0, 3411, true},
        {8489, 2, 3524, true},  {8489, 3, 0, true},     {8489, 9, 615, false},
    };
    for (const Case& c : cases) {
        Rebuild();
        P().ShowBox(1, true);
        Give({Parcel{1}});
        P().OnMessage(1077, 0, 0);
        lines.clear();
        Result(c.opcode, c.code);
        EXPECT_EQ(Texts(), c.text ? std::vector<int>{c.text} : std::vector<int>{})
            << c.opcode << " " << int(c.code);
        // The send answer is left out here because this setup never opens the send box; the main
        // window and the receive box are what the other two answers close.
        if (c.opcode != 8483) {
            EXPECT_EQ(P().BoxShown(1), !c.closes) << c.opcode << " " << int(c.code);
            EXPECT_EQ(P().BoxShown(2), !c.closes) << c.opcode << " " << int(c.code);
        }
    }
}

TEST_F(ParcelFixture, TheNoticePicksItsPictureByTheFirstCounterAndBlinks) {
    SetText(4464, "gm user");
    SetText(4463, "gm char");
    SetText(3405, "parcel^waits");
    // The counters are tried in order and the first that is not zero decides: {1, 1, 1} gives the
    // first tip although all three are set, and {0, 2, 1} gives the second. With all at zero the
    // notice stays hidden.
    struct Case {
        uint16_t a, b, c;
        const char* tip;  // null: nothing shown
    } cases[] = {
        {1, 1, 1, "gm user"}, {0, 2, 1, "gm char"}, {0, 0, 3, "parcel^waits"}, {0, 0, 0, nullptr}};
    for (const Case& k : cases) {
        Rebuild();
        PacketWriter w(0, 0x212F, 12);
        w.U16(6, k.a).U16(8, k.b).U16(10, k.c);
        ToParcels(w);
        EXPECT_EQ(P().BoxShown(5), k.tip != nullptr);
        if (k.tip) {
            EXPECT_STREQ(P().NoticeTooltip(), k.tip);
        }
    }
    Rebuild();
    P().ShowBox(5, true);
    clock.Set(0);
    // A period is 900 ms: on for the first 500, off for the other 400. The cases stand on both
    // sides of each change, and 900 starts the next period.
    struct Blink {
        uint32_t ms;
        uint8_t on;
    } blinks[] = {{0, 1}, {499, 1}, {500, 0}, {899, 0}, {900, 1}};
    for (const Blink& b : blinks) {
        clock.Set(b.ms);
        P().OnMessage(8, 0, 0);
        EXPECT_EQ(P().blink, b.on) << b.ms;
    }
    // A list answer of result 10 shows the notice too, 9 posts 615.
    Rebuild();
    auto ten = List({}, 0, 10);
    ToParcels(ten);
    EXPECT_TRUE(P().BoxShown(5));
    auto nine = List({}, 0, 9);
    ToParcels(nine);
    EXPECT_EQ(Texts(), std::vector<int>{615});
}

TEST_F(ParcelFixture, EscapeClosesTheSendBoxFirstThenTheMainWindow) {
    PrepareSend();
    // CloseTopBox closes one box a call and tells whether it found one, so the third call, with
    // both gone, returns false.
    EXPECT_TRUE(P().CloseTopBox());
    EXPECT_FALSE(P().BoxShown(4));
    EXPECT_TRUE(P().BoxShown(1));
    EXPECT_TRUE(P().CloseTopBox());
    EXPECT_FALSE(P().BoxShown(1));
    EXPECT_FALSE(P().CloseTopBox());
}

}  // namespace

namespace {

// A left press moves the focus to the box under the mouse: the send box's recipient and message
// while no input box is up; the count-and-money box's count and money while it is up (the send
// box's two keep theirs then).
TEST_F(ParcelFixture, ALeftPressFocusesTheBoxUnderTheMouse) {
    fakes::FakeCursor cursor(shell);
    // Places the mouse three pixels inside a box's top left corner, using its screen position, and
    // sends message 3 with 120, the left button.
    auto pressOn = [&](const INTERBASE* box) {
        shell.mouseX = box->ScreenX() + 3;
        shell.mouseY = box->ScreenY() + 3;
        P().OnMessage(3, 120, 0);
    };
    PrepareSend();
    ASSERT_TRUE(P().recipient->IsFocused());
    pressOn(P().message);
    EXPECT_TRUE(P().message->IsFocused());
    EXPECT_FALSE(P().recipient->IsFocused());
    pressOn(P().recipient);
    EXPECT_TRUE(P().recipient->IsFocused());
    EXPECT_FALSE(P().message->IsFocused());
    P().OnMessage(3, 121, 0);  // the right button: nothing
    // The corner of the screen lies outside both boxes. Such a press leaves the focus where it was
    // rather than taking it away.
    shell.mouseX = shell.mouseY = 0;
    P().OnMessage(3, 120, 0);  // outside both: nothing
    EXPECT_TRUE(P().recipient->IsFocused());

    Bag(3, kStone, 20);
    P().OpenTotalBox(kStone, 3);
    // Opening the box gives the focus to its count, so the press on the money below has a change
    // to show.
    ASSERT_TRUE(P().totalCount->IsFocused());
    pressOn(P().message);
    EXPECT_FALSE(P().message->IsFocused()) << "the send box's boxes wait behind the input box";
    pressOn(P().totalMoney);
    EXPECT_TRUE(P().totalMoney->IsFocused());
    EXPECT_FALSE(P().totalCount->IsFocused());
    pressOn(P().totalCount);
    EXPECT_TRUE(P().totalCount->IsFocused());
    EXPECT_FALSE(P().totalMoney->IsFocused());
}

// Opening the send box marks the auto-play settings frame hidden (both type through the
// inventory's input boxes); closing it does not bring it back.
TEST_F(ParcelFixture, TheSendBoxHidesTheAutoPlaySettings) {
    int hidden = 0;
    ParcelWindowLinks().hideAutoPlaySettings = [&hidden] { ++hidden; };
    Give({});
    P().ShowBox(1, true);
    // Showing the main window must not touch the settings frame; the call is expected from button
    // 100, which opens the send box.
    EXPECT_EQ(hidden, 0);
    Press(100);
    EXPECT_EQ(hidden, 1);
    P().ShowBox(4, false);
    EXPECT_EQ(hidden, 1);
}

// Escape closes the parcel window's boxes before the frame it reached: the send box first,
// then the first shown of the main, receive and return boxes, one a press.
TEST_F(ParcelFixture, EscapeHidesTheParcelBoxesOneAtATime) {
    InstallInterfaceManager();
    windows.Apply();
    // The two boxes are shown directly, without the main window, so the search passes over the
    // hidden main box and reaches the receive box first.
    ShowFrame(P().receiveBox, true);
    ShowFrame(P().returnBox, true);
    // The answer is 1 when a box was closed, which uses up the key press, and -1 when there was
    // none.
    EXPECT_EQ(FeatureRules().EscapeBeforeClose(), 1);
    EXPECT_FALSE(P().BoxShown(2));
    EXPECT_TRUE(P().BoxShown(3));
    EXPECT_EQ(FeatureRules().EscapeBeforeClose(), 1);
    EXPECT_FALSE(P().BoxShown(3));
    EXPECT_EQ(FeatureRules().EscapeBeforeClose(), -1) << "nothing left to close first";
    // These links are global and were set for this test's manager, so they are cleared before the
    // fixture destroys it.
    SetFeatureWorld(nullptr);
    SceneLinks() = SceneLinkSet{};
    SetInterfaceManagerLink(nullptr);
}

}  // namespace
