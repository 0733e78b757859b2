// The inventory's item results: gains, shop trades, item use, return charms and the small
// answers; time-limited items; the event item box; the pet's summon. Each case reads the lists,
// the chat lines, the voices and the requests the real inventory produced.
#include "InventoryFixture.h"

#include <cstdint>
#include <ctime>

#include "framework/MsgTable.h"
#include "net/GameEntryLinks.h"
#include "ui/ButtonClass.h"
#include "ui/InterStatic.h"
#include "ui/MessageUnit.h"
#include "windows/slots/QuickClass.h"
#include "windows/hud/InterMAIN.h"
#include "windows/items/InterItemReg.h"
#include "windows/items/ItemResultLinks.h"

namespace invtest {
namespace {

// Stands in for the interface's sound player. Each request is stored as a (kind, number) pair in
// the order it came; the third argument is dropped, so no test can check it.
struct VoiceRecorder : EntryInterfaceLink {
    std::vector<std::pair<int, int>> sounds;
    void PlayInterfaceSound(int kind, int number, int32_t) override {
        sounds.emplace_back(kind, number);
    }
};

// Shared ground for the result tests. The constructor puts recorders in place of the chat, sound
// and result links, the helpers below build server messages byte by byte, and the vectors keep
// what the inventory did in reply. They grow through a test, so a case that wants exact contents
// clears them first.
class ResultsTest : public InventoryTest {
public:
    VoiceRecorder voices;
    std::vector<InventoryMail> mails;
    std::vector<std::string> calls;
    std::vector<std::string> units;  // the chat's named lines: "sender|text"

    // Installs the recorders and texts first and calls Build() last, so they are already in place
    // when the windows are built.
    ResultsTest() {
        SetEntryInterfaceLink(&voices);
        // Each text is its own number in angle brackets, so an expected string such as "Binh
        // <217>" shows which text was joined to the item name.
        for (int n : {215, 216, 217, 218, 223, 228, 229, 230, 231, 232, 235, 236, 241, 242, 293, 1463, 1464,
                      1465, 1466, 3424})
            SetText(n, ("<" + std::to_string(n) + ">").c_str());
        // These texts carry a %s because the code formats an item name into them; a bracketed
        // number would lose the name and the test could not tell which item was meant.
        SetText(3425, "day %s");
        SetText(3426, "ten %s");
        SetText(2123, "gone %s");
        SetText(1518, "macro %s");
        ItemResultLinks().addMail = [this](const InventoryMail& m) { mails.push_back(m); };
        ItemResultLinks().showLearnPage = [this](int slot) {
            calls.push_back("learn " + std::to_string(slot));
        };
        ItemResultLinks().addMacroAction = [this](uint64_t id) {
            calls.push_back("macro " + std::to_string(id));
        };
        ItemResultLinks().savePetSlotsAndClear = [this] { calls.push_back("pet slots saved"); };
        ItemResultLinks().clearPetStatus = [this](bool lines) {
            calls.push_back(lines ? "pet lines cleared" : "pet status cleared");
        };
        ItemResultLinks().togglePetNaming = [this] { calls.push_back("naming"); };
        // Both are globals that outlive a test, so a value left by an earlier case would change
        // how the next one starts.
        OwnPetOutFlag = 0;
        CharmUseSlot = 0;
        // The chat's existing operations are taken over and just the query is replaced before they
        // are registered again, so its other operations stay as they were.
        InterfaceWindowOps chat = windows.Ops(S::kInterChat);
        chat.query = [this](OBJECT*, InterfaceQuery q, intptr_t arg) -> intptr_t {
            if (q != InterfaceQuery::kAddMessageUnit)
                return 0;
            // The line arrives as a pointer packed into the integer argument, and the receiver
            // owns it: sender and text are copied out first, then the unit is deleted. The 1
            // returned reports it as taken; other queries get 0.
            auto* unit = reinterpret_cast<MessageUnit*>(arg);
            units.push_back(std::string(unit->Sender()) + "|" + unit->Text());
            delete unit;
            return 1;
        };
        RegisterInterfaceWindow(S::kInterChat, std::move(chat));
        Build();
    }
    // The sound link points at a member and the result links capture this fixture, so they are
    // unhooked here, before the members are destroyed. Otherwise a later call would reach a dead
    // object.
    ~ResultsTest() override {
        SetEntryInterfaceLink(nullptr);
        ItemResultLinks() = ItemResultLinkSet{};
        OwnPetOutFlag = 0;
    }
    // Keeps the numbers of kind 2 sounds alone. An empty result therefore says nothing about
    // sounds of other kinds.
    std::vector<int> Voices() const {
        std::vector<int> out;
        for (const auto& [kind, n] : voices.sounds)
            if (kind == 2)
                out.push_back(n);
        return out;
    }
    // Turns chat lines into comparable strings. A line that uses the composed scratch text gives
    // that text; any other gives its text number in decimal, which is how "379" can stand among
    // composed lines in an expected list.
    std::vector<std::string> Scratches() const {
        std::vector<std::string> out;
        for (const fakes::ChatLine& l : lines)
            out.push_back(l.text == static_cast<int>(MsgTable::kScratchText2) ? l.scratch
                                                                                : std::to_string(l.text));
        return out;
    }
    // Builds message 13. A header of 0 means the own character. For an ordinary item the count is
    // the new size of the stack, for the money item it is a signed change. The name starts at 106
    // in a message of 121 bytes, which leaves it 15.
    void Gain(int32_t result, uint64_t id, int64_t count, int list, int slot, uint16_t header = 0,
              const char* name = "") {
        PacketWriter w(header ? header : static_cast<uint16_t>(ownId), 13, 121);
        w.U32(6, static_cast<uint32_t>(result)).S64(10, 90).S64(18, static_cast<int64_t>(id));
        w.S64(26, count).U8(34, static_cast<uint8_t>(list)).U8(35, static_cast<uint8_t>(slot));
        w.Text(106, name);
        Packet(w);
    }
    // Builds message 59. The result code is at 18 and the count left after the use at 22, so the
    // handler is told the new count and does not subtract. The value at 26 matters to some items,
    // such as the look item below.
    void Use(uint16_t header, int slot, uint64_t id, uint8_t code, int32_t remaining,
             int32_t value = 0, uint8_t bagKind = 1) {
        PacketWriter w(header, 59, 30);
        w.U8(6, bagKind).U8(7, static_cast<uint8_t>(slot)).S64(10, static_cast<int64_t>(id));
        w.U8(18, code).U32(22, static_cast<uint32_t>(remaining)).U32(26, static_cast<uint32_t>(value));
        Packet(w);
    }
    // For messages with the own id in the header. Offsets used by the fill function count from the
    // start of the whole message, so the first byte after the 6-byte header is offset 6.
    void Small(uint16_t opcode, int total, const std::function<void(PacketWriter&)>& fill) {
        PacketWriter w(static_cast<uint16_t>(ownId), opcode, total);
        fill(w);
        Packet(w);
    }
};

TEST_F(ResultsTest, GainRefusalsShowTheirTextAndVoice) {
    // A 0 for text or voice means none is expected. Result 13 is the row for a code without an
    // answer: it must stay silent and still leave the slot empty.
    const struct {
        int result, text, voice;
    } cases[] = {{2, 219, 23}, {3, 220, 24}, {4, 221, 0},   {5, 222, 25},  {6, 374, 0},
                 {7, 922, 0},  {8, 2171, 0}, {9, 2424, 0},  {10, 207, 0},  {11, 2548, 0},
                 {12, 2420, 0}, {99, 782, 28}, {100, 1675, 0}, {13, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        lines.clear();
        voices.sounds.clear();
        Gain(c.result, kPotion, 1, 1, 3);
        EXPECT_EQ(LineTexts(), c.text ? std::vector<int>{c.text} : std::vector<int>{});
        EXPECT_EQ(Voices(), c.voice ? std::vector<int>{c.voice} : std::vector<int>{});
        EXPECT_EQ(At(BagList, 3), nullptr);
    }
}

TEST_F(ResultsTest, GainsFillTheBagCountTheMoneyAndNameAPartyMember) {
    Gain(1, kPotion, 1, 1, 3);
    ASSERT_NE(At(BagList, 3), nullptr);
    EXPECT_EQ(Scratches().back(), "Binh <217>");
    // The message carries the new total, so the line has to show the difference: 1205 - 1 held
    // before = 1,204.
    Gain(1, kPotion, 1205, 1, 3);
    EXPECT_EQ(At(BagList, 3)->count, 1205);
    EXPECT_EQ(Scratches().back(), "Binh 1,204<218>") << "the gained amount with separators";
    // 10,000 is one above the largest stack of 9,999, so the gain is refused with text 379 and no
    // item is created.
    Gain(1, kPotion, 10000, 1, 4);
    EXPECT_EQ(LineTexts().back(), 379);
    EXPECT_EQ(At(BagList, 4), nullptr);
    // The bag has slots 0 to 65, so 66 is the first index outside it and must be logged before the
    // list is touched.
    Gain(1, kPotion, 1, 1, 66);
    EXPECT_EQ(LogCount("CmdItemGetResult slot Error : 66"), 1);

    InventoryMoney = 1000;
    // Money is added to the balance: 1000 + 2500 = 3500. A loss uses another text and is shown
    // without its minus sign, as the -500 below becomes "500<216>".
    Gain(1, kMoneyItemId, 2500, 1, 0);
    EXPECT_EQ(InventoryMoney, 3500u);
    EXPECT_EQ(Scratches().back(), "2,500<215>");
    Gain(1, kMoneyItemId, -500, 1, 0);
    EXPECT_EQ(InventoryMoney, 3000u);
    EXPECT_EQ(Scratches().back(), "500<216>");
    // With 3000 held, this gain would give 20,000,000,001, one above the cap. The refusal leaves
    // the balance whole instead of filling it up to the cap.
    Gain(1, kMoneyItemId, 20000000000LL - 3000 + 1, 1, 0);
    EXPECT_EQ(InventoryMoney, 3000u) << "past 20e9 is refused";
    EXPECT_EQ(LineTexts().back(), 374);
    // 3000 - 3001 would be -1, and the balance is unsigned, so letting it through would wrap to a
    // huge sum.
    Gain(1, kMoneyItemId, -3001, 1, 0);
    EXPECT_EQ(InventoryMoney, 3000u) << "below nothing is refused";
    // The smallest 64-bit value has no positive counterpart, so negating it to show a loss would
    // overflow. It has to be refused before any such step.
    Gain(1, kMoneyItemId, INT64_MIN, 1, 0);
    EXPECT_EQ(InventoryMoney, 3000u);
    Gain(1, kPotion, -2, 1, 3);
    EXPECT_EQ(At(BagList, 3)->count, 1205) << "a negative count is refused";

    // Another character's gain names the member (15 bytes, NUL-bounded) while in a party.
    bool inParty = false;
    ChatWorld().inParty = [&] { return inParty; };
    lines.clear();
    Gain(1, kSword, 1, 1, 5, 99, "Quyen");
    EXPECT_TRUE(lines.empty()) << "no party, no line";
    inParty = true;
    // The name has 18 letters but the message ends 15 bytes after the field's start, so no
    // terminator fits. The reader must stop at 15 by itself, which gives the name ending in O.
    Gain(1, kSword, 1, 1, 5, 99, "ABCDEFGHIJKLMNOPQR");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].scratch, "ABCDEFGHIJKLMNO<293> Kiem <243>");
    EXPECT_EQ(At(BagList, 5), nullptr) << "another's gain changes no list";
}

TEST_F(ResultsTest, ShopTradesBuySellAndRefuse) {
    // Builds message 147. A trade succeeded when the result equals its kind, as in (1, 1) or (2,
    // 2). Unlike a gain, the count here is the amount traded, not the new stack.
    const auto trade = [&](int kind, int result, uint64_t id, int64_t count, uint64_t money,
                           int slot) {
        PacketWriter w(static_cast<uint16_t>(ownId), 147, 138);
        w.U32(6, static_cast<uint32_t>(kind)).U32(10, static_cast<uint32_t>(result));
        w.S64(14, static_cast<int64_t>(id)).S64(22, count).S64(30, static_cast<int64_t>(money));
        w.S64(38, 55).U8(62, 1).U8(63, static_cast<uint8_t>(slot));
        Packet(w);
    };
    trade(1, 1, kPotion, 3, 12000, 2);
    ASSERT_NE(At(BagList, 2), nullptr);
    EXPECT_EQ(At(BagList, 2)->count, 3);
    EXPECT_EQ(Scratches(), (std::vector<std::string>{"Binh 3<230>", "12,000<229>"}));
    lines.clear();
    // 3 held + 9997 bought = 10,000, one above the limit. The check is on the sum, and the stack
    // stays at 3 rather than being filled to 9,999.
    trade(1, 1, kPotion, 9997, 1, 2);
    EXPECT_EQ(LineTexts(), std::vector<int>{379}) << "a stack above 9,999 is refused";
    EXPECT_EQ(At(BagList, 2)->count, 3);
    lines.clear();
    // 3 - 1 leaves 2 in the slot. The next sale of 2 brings it to nothing, and the item is then
    // removed instead of staying with a count of 0.
    trade(2, 2, kPotion, 1, 12500, 2);
    EXPECT_EQ(At(BagList, 2)->count, 2) << "part of the stack sold";
    EXPECT_EQ(Scratches(), (std::vector<std::string>{"Binh <231>", "12,500<232>"}));
    trade(2, 2, kPotion, 2, 13500, 2);
    EXPECT_EQ(At(BagList, 2), nullptr) << "the whole stack sold";
    // A count no message can carry (above the money cap, or negative as a signed number) is
    // dropped before any sum.
    trade(1, 1, kPotion, 3, 1, 8);
    trade(1, 1, kPotion, -6510616266875600894LL, 1, 8);
    EXPECT_EQ(At(BagList, 8)->count, 3);
    EXPECT_EQ(LogCount("CmdShopTradeResult count error"), 1);
    // The other kinds' successes: given away, money received, handed over, received into an
    // empty slot.
    Bag({{10, kPotion, 5, 60}, {11, kSword, 1, 61}});
    lines.clear();
    // Kind 3 takes part of a stack, 5 - 2 = 3, while kind 4 empties its slot.
    trade(3, 3, kPotion, 2, 0, 10);
    EXPECT_EQ(At(BagList, 10)->count, 3);
    trade(4, 4, kSword, 1, 0, 11);
    EXPECT_EQ(At(BagList, 11), nullptr);
    trade(7, 7, kPotion, 2, 0, 10);
    EXPECT_NE(At(BagList, 10), nullptr) << "kind 7 hands over only the whole stack";
    trade(7, 7, kPotion, 3, 0, 10);
    EXPECT_EQ(At(BagList, 10), nullptr);
    trade(8, 8, kSword, 1, 700, 12);
    ASSERT_NE(At(BagList, 12), nullptr);
    trade(8, 8, kPotion, 1, 700, 12);
    EXPECT_EQ(At(BagList, 12)->itemId, kSword) << "an occupied slot takes nothing";
    trade(5, 5, kPotion, 4, 800, 13);
    EXPECT_EQ(At(BagList, 13)->count, 4);
    // 4 + 9999 = 10,003 is above the limit, so this trade ends as the 379 that closes the expected
    // list.
    trade(6, 6, kPotion, 9999, 800, 13);
    EXPECT_EQ(At(BagList, 13)->count, 4) << "a sum above 9,999 is refused";
    // The lines stand in the order of the trades. The two kind 7 trades leave just one line
    // between them, and the "<229>" without a number is a money line that shows no amount although
    // 800 was sent.
    EXPECT_EQ(Scratches(), (std::vector<std::string>{"Binh 2<236>", "Kiem <235>", "Binh <235>",
                                                     "Kiem <241>", "700<229>", "Binh 4<242>",
                                                     "<229>", "379"}));
    // Failures: a text and a voice by kind and result; another kind's code shows nothing.
    const struct {
        int kind, result, text, voice;
    } failures[] = {{1, 11, 225, 26}, {1, 14, 227, 28}, {3, 14, 227, 29}, {4, 16, 376, 0},
                    {6, 20, 2162, 0}, {5, 20, 0, 0},    {8, 13, 237, 30}, {7, 11, 0, 0}};
    for (const auto& f : failures) {
        SCOPED_TRACE(std::to_string(f.kind) + "/" + std::to_string(f.result));
        lines.clear();
        voices.sounds.clear();
        trade(f.kind, f.result, kPotion, 1, 0, 2);
        EXPECT_EQ(LineTexts(), f.text ? std::vector<int>{f.text} : std::vector<int>{});
        EXPECT_EQ(Voices(), f.voice ? std::vector<int>{f.voice} : std::vector<int>{});
    }
}

// A purchase into the stack slot (the equipment's slot 12) is added to the stack; a sum past
// what the slot's count holds keeps the largest count and the item, never a count that reads
// as none, which would take the item away while the answer still names it.
TEST_F(ResultsTest, AStackSlotPurchaseKeepsItsItemPastTheSlotCount) {
    ASSERT_NE(EquipList, nullptr);
    // The same purchase message as above, but with list 0, the equipment, and slot 12.
    const auto buy = [&](int64_t count) {
        PacketWriter w(static_cast<uint16_t>(ownId), 147, 138);
        w.U32(6, 1).U32(10, 1).S64(14, static_cast<int64_t>(kPotion)).S64(22, count);
        w.S64(38, 55).U8(62, 0).U8(63, 12);
        Packet(w);
    };
    // The rows build on each other, so their order matters: 5, then 5 + 7 = 12, then 12 +
    // 3,000,000,000 is held at 2,147,483,647, and one more leaves it there. The bag's limit of
    // 9,999 does not apply to this slot.
    const struct {
        int64_t count, stack;
    } purchases[] = {{5, 5}, {7, 12}, {3000000000LL, INT32_MAX}, {1, INT32_MAX}};
    for (const auto& p : purchases) {
        SCOPED_TRACE(p.count);
        lines.clear();
        buy(p.count);
        ASSERT_NE(At(EquipList, 12), nullptr);
        EXPECT_EQ(At(EquipList, 12)->count, p.stack);
        ASSERT_FALSE(Scratches().empty());
        // rfind with position 0 tests whether the line starts with the item's name, so the amount
        // after it is left open.
        EXPECT_EQ(Scratches().front().rfind("Binh ", 0), 0u) << Scratches().front();
    }
}

TEST_F(ResultsTest, SmallResultsAndTheItemOperationRequest) {
    // A 0 means no line. The rows -8 and 1 lie just outside the answered range and must stay
    // silent.
    const struct {
        int32_t result;
        int text;
    } answers[] = {{0, 2214}, {-1, 1252}, {-2, 1252}, {-3, 867}, {-4, 2723},
                   {-5, 2121}, {-6, 4265}, {-7, 4266}, {-8, 0},  {1, 0}};
    for (const auto& a : answers) {
        lines.clear();
        Small(327, 10, [&](PacketWriter& w) { w.U32(6, static_cast<uint32_t>(a.result)); });
        EXPECT_EQ(LineTexts(), a.text ? std::vector<int>{a.text} : std::vector<int>{}) << a.result;
    }
    SetText(3134, "x %s");
    Item(1000000772, "Ve", 0, 0);
    lines.clear();
    // The first id has an item record and gives a line with its name. The second has none
    // registered here, and no line may appear for it.
    Small(6400, 14, [](PacketWriter& w) { w.S64(6, 1000000772); });
    Small(6400, 14, [](PacketWriter& w) { w.S64(6, 1000000775); });
    EXPECT_EQ(Scratches(), std::vector<std::string>{"x Ve"});

    Bag({{5, kSword, 1, 70}});
    SetText(3194, "on %s");
    SetText(3193, "+%d %s");
    lines.clear();
    // Argument order differs from message order: the value goes to offset 26 and the second number
    // to 22.
    const auto ungsingu = [&](int32_t kind, int32_t slot, int32_t value, int32_t second) {
        Small(6368, 30, [&](PacketWriter& w) {
            w.U32(6, static_cast<uint32_t>(kind)).U32(10, static_cast<uint32_t>(slot));
            w.U32(22, static_cast<uint32_t>(second)).U32(26, static_cast<uint32_t>(value));
        });
    };
    ungsingu(1, 66, 0, 0);
    EXPECT_EQ(LogCount("CmdUngsinguInfo slot error :66"), 1) << "checked against the 66-slot bag";
    ungsingu(1, 5, 0, 0);
    EXPECT_EQ(At(BagList, 5)->ungsinguFlag, 1);
    // The stored value starts at 0, so 40 shows as +40. The following 30 is lower: it is stored
    // but gives no line.
    ungsingu(3, 5, 40, 2);
    ungsingu(3, 5, 30, 3);
    EXPECT_EQ(Scratches(), (std::vector<std::string>{"on Kiem", "+40 Kiem"}))
        << "only a rise shows its difference";
    EXPECT_EQ(At(BagList, 5)->recipeValueA, 30);
    ungsingu(2, 5, 0, 0);
    EXPECT_EQ(At(BagList, 5)->ungsinguFlag, 0);

    sent.clear();
    // The arguments are chosen so that each byte is recognisable on the wire. The message is a
    // 6-byte header with a 96-byte body, 102 in all, and the length field holds the 96 without the
    // header.
    Inv().SendItemOperation(1, 2, 3, 4, 5, 0x01020304, 0xAABBCCDD, 0x12345);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& s = sent[0];
    ASSERT_EQ(s.size(), 102u);
    EXPECT_EQ(s[0] | s[1] << 8, 0) << "header id 0";
    EXPECT_EQ(s[2] | s[3] << 8, 6422);
    EXPECT_EQ(s[4] | s[5] << 8, 96);
    EXPECT_EQ(s[6 + 4], 2);
    EXPECT_EQ(s[6 + 20], 0x04);
    EXPECT_EQ(s[6 + 23], 0x01);
    EXPECT_EQ(s[6 + 24], 0xDD) << "low byte first";
    EXPECT_EQ(s[6 + 27], 0xAA);
    // 0x12345 does not fit in two bytes: 0x45 and 0x23 are sent and the leading 1 is lost, so the
    // byte after them must be 0.
    EXPECT_EQ(s[6 + 28], 0x45);
    EXPECT_EQ(s[6 + 29], 0x23);
    EXPECT_EQ(s[6 + 30], 0) << "only the two low bytes";
    lines.clear();
    // Of the two answers, 0 and 1, just one may show a line.
    Small(6423, 10, [](PacketWriter& w) { w.U32(6, 0); });
    Small(6423, 10, [](PacketWriter& w) { w.U32(6, 1); });
    EXPECT_EQ(LineTexts(), std::vector<int>{128});
}

TEST_F(ResultsTest, UseResultsOfTheOwnCharacterAndItsPetsKeepTheFlagLocal) {
    Bag({{0, kPotion, 5, 70}, {1, kPotion, 5, 71}});
    const uint16_t own = static_cast<uint16_t>(ownId);
    // The slot takes the remaining count from the message: 5 becomes 4.
    Use(own, 0, kPotion, 1, 4);
    EXPECT_EQ(At(BagList, 0)->count, 4);
    EXPECT_EQ(Scratches().back(), "Binh <223>");
    lines.clear();
    std::vector<uint8_t> packet;
    {
        PacketWriter w(own, 59, 30);
        // 0x81 is result 1 with the top bit set as the keep flag. The handler has to strip that
        // bit to recognise the result, and must do so in a copy.
        w.U8(6, 1).U8(7, 0).S64(10, kPotion).U8(18, 0x81).U32(22, 3);
        packet = w.Bytes();
        Packet(w);
        EXPECT_EQ(w.Bytes()[18], 0x81) << "the packet other windows read is not written";
    }
    EXPECT_EQ(At(BagList, 0)->count, 3) << "the keep flag still follows the count";
    EXPECT_TRUE(lines.empty()) << "the keep flag shows no used line";
    // Two pet ids belong to each character: for id 7 they would be 40014 and 40015. The sum ending
    // in + 2 below is already the first pet of the next character, so its message must not touch
    // this bag.
    Use(static_cast<uint16_t>(40000 + 2 * ownId), 1, kPotion, 1, 4);
    Use(static_cast<uint16_t>(40000 + 2 * ownId + 1), 1, kPotion, 1, 3);
    EXPECT_EQ(At(BagList, 1)->count, 3) << "the own pets' ids";
    Use(static_cast<uint16_t>(40000 + 2 * ownId + 2), 1, kPotion, 1, 1);
    Use(99, 1, kPotion, 1, 1);
    EXPECT_EQ(At(BagList, 1)->count, 3) << "other ids are ignored";
    Use(own, 1, kPotion, 1, 0);
    EXPECT_EQ(At(BagList, 1), nullptr) << "used up";
    Use(own, 66, kPotion, 1, 0);
    EXPECT_EQ(LogCount("UseItemResult slot Error :66"), 1);
    // Ending results.
    for (const auto& [code, text] : std::vector<std::pair<int, int>>{
             {12, 2245}, {13, 4192}, {14, 731}, {20, 3317}, {21, 4436}, {22, 40}, {77, 838}, {3, 1394}}) {
        lines.clear();
        Use(own, 0, kPotion, static_cast<uint8_t>(code), 0);
        EXPECT_EQ(LineTexts(), std::vector<int>{text}) << code;
        ASSERT_NE(At(BagList, 0), nullptr) << code;
    }
}

TEST_F(ResultsTest, UseResultsReachTheirItemsWindowsAndTheTraceLine) {
    const uint16_t own = static_cast<uint16_t>(ownId);
    constexpr uint64_t kLook = 1008000250, kLearn = 1008000074, kMacro = 8200005,
                       kEvent = 1000000500, kUnlock = 1008000086;
    Item(kLook, "Mat", 0, 0);
    Item(kLearn, "Sach", 0, 0);
    Item(kMacro, "Lenh", 0, 0);
    Item(kEvent, "Qua", 0, 0);
    Item(kUnlock, "Khoa", 0, 0);
    Bag({{0, kLook, 2, 1}, {1, kLearn, 2, 2}, {2, kMacro, 2, 3}, {3, kEvent, 2, 4},
         {4, kUnlock, 2, 5}});
    // 1234 arrives and 234 is kept, so the look value is not stored as it stands in the message.
    Use(own, 0, kLook, 1, 2, 1234);
    EXPECT_EQ(At(BagList, 0)->lookValue, 234);
    lines.clear();
    Use(own, 0, kLook, 0, 2);
    EXPECT_EQ(LineTexts(), std::vector<int>{1119});
    // Some items hand over to a window by link: the learn page receives the slot, the macro action
    // the item id.
    Use(own, 1, kLearn, 1, 1);
    EXPECT_EQ(calls, std::vector<std::string>{"learn 1"});
    Use(own, 2, kMacro, 1, 1);
    EXPECT_EQ(calls.back(), "macro 8200005");
    EXPECT_EQ(Scratches().back(), "macro Lenh");
    // The unlock window opens unless it is shown; then the item is marked.
    bool unlockShown = true;
    int opened = 0;
    ItemResultLinks().npcUnlockShown = [&] { return unlockShown; };
    ItemResultLinks().showNpcUnlock = [&] { ++opened; };
    // With the window already shown nothing opens. The next call finds it closed, opens it and
    // marks the item; the count stays at 2 although the message says 1, because the handler
    // returns before applying it.
    Use(own, 4, kUnlock, 2, 1);
    EXPECT_EQ(opened, 0);
    unlockShown = false;
    Use(own, 4, kUnlock, 2, 1);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(At(BagList, 4)->inUseMark, 1);
    EXPECT_EQ(At(BagList, 4)->count, 2) << "the hand-off ends the handling";
    // Result 10 opens the event item box for the slot.
    Use(own, 3, kEvent, 10, 1);
    auto* box = manager->WindowAs<InterItemReg>(S::kInterItemReg);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->Shown());
    EXPECT_EQ(box->slot, 3);
    // The trace line, with the time since the request.
    bool trace = true;
    ItemUseLinks().traceFlag = [&] { return trace; };
    // The request is stamped at 1000 and the clock moves on by 250, so the line reads "TIME:250
    // 1250", the elapsed time and then the current one. The stamp goes back to 0 afterwards.
    ItemUseRequestTime = 1000;
    clock.Advance(250);
    Use(own, 3, kEvent, 1, 1);
    EXPECT_EQ(ItemUseRequestTime, 0u);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_NE(units[0].find("RESULT|"), std::string::npos) << units[0];
    EXPECT_NE(units[0].find("INDEX:1000000500 TIME:250 1250"), std::string::npos) << units[0];
    trace = false;
    Use(own, 3, kEvent, 1, 1);
    EXPECT_EQ(units.size(), 1u);
    // The add-on file of a look item by class letter.
    EXPECT_EQ(LookAddOnFileName(1008000250, 'A'), "M_WCA002.mdl");
    EXPECT_EQ(LookAddOnFileName(1008000305, 'B'), "M_WCB003.mdl");
    EXPECT_EQ(LookAddOnFileName(1008000326, 'C'), "M_WCC004.mdl");
    EXPECT_EQ(LookAddOnFileName(1008000240, 'D'), "M_WCD001.mdl");
}

// A used item of kind 5 takes an entry of the HUD's buff list with a cool-down of 100,000 s.
TEST_F(ResultsTest, AUsedBuffItemAddsItsBuffEntry) {
    constexpr uint64_t kTonic = 1000000900;
    Item(kTonic, "Thuoc", 0, 5);
    Bag({{2, kTonic, 3, 70}, {3, kPotion, 3, 71}});
    // A local list takes the place of the HUD's buff list. The global pointer must be put back
    // before this list goes out of scope, or it would point at dead stack memory.
    ListCtrl grid(0, 50, nullptr);
    INTERBASE* saved = BuffList;
    BuffList = &grid;
    Use(static_cast<uint16_t>(ownId), 3, kPotion, 1, 2);
    EXPECT_EQ(grid.CountItems(), 0) << "a potion (kind 3) is no buff";
    Use(static_cast<uint16_t>(ownId), 2, kTonic, 1, 2);
    ASSERT_EQ(grid.CountItems(), 1);
    auto* entry = dynamic_cast<QuickClass*>(grid.At(0));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->itemId, kTonic);
    // 100,000 seconds in milliseconds. The difference is compared, so the start time does not
    // matter.
    EXPECT_EQ(entry->coolEnd - entry->coolStart, 100000000u);
    Use(static_cast<uint16_t>(ownId), 2, kTonic, 2, 1);
    EXPECT_EQ(grid.CountItems(), 1) << "only result 1 adds the entry";
    grid.Clear();
    BuffList = saved;
}

TEST_F(ResultsTest, ReturnCharmAnswersByKind) {
    constexpr uint64_t kCharm = 1007000002;
    Item(kCharm, "Bua", 0, 0);
    Bag({{6, kCharm, 3, 80}, {7, kCharm, 1, 81}});
    // The mark is set on the other charm, in slot 7, to show that an answer for slot 6 clears more
    // than its own item.
    At(BagList, 7)->inUseMark = 1;
    CharmUseSlot = 5;
    // Builds message 4104. The item is found by slot and serial together, and the outcome at 32
    // picks the text for kind 1.
    const auto charm = [&](int kind, int slot, uint64_t serial, int remaining, int outcome) {
        PacketWriter w(static_cast<uint16_t>(ownId), 4104, 34);
        w.U16(6, static_cast<uint16_t>(kind)).U16(8, static_cast<uint16_t>(slot));
        w.S64(10, static_cast<int64_t>(serial)).S64(18, kCharm);
        w.U16(26, static_cast<uint16_t>(remaining)).U16(32, static_cast<uint16_t>(outcome));
        Packet(w);
    };
    lines.clear();
    charm(1, 6, 80, 2, 1);
    EXPECT_EQ(At(BagList, 6)->count, 2);
    EXPECT_EQ(At(BagList, 7)->inUseMark, 0) << "every return charm is unmarked";
    EXPECT_EQ(CharmUseSlot, 0);
    // Slot 6 holds serial 80, so this answer for 99 may not remove the charm even though it says 0
    // are left. Its text, 917, is still shown.
    charm(1, 6, 99, 0, 2);
    EXPECT_NE(At(BagList, 6), nullptr) << "another serial is not this item";
    charm(1, 6, 80, 0, 10);
    EXPECT_EQ(At(BagList, 6), nullptr);
    EXPECT_EQ(LineTexts(), (std::vector<int>{916, 917, 918}));
    // These kinds are sent with outcome 0 and choose their text by kind. Kinds 4 and 5 share one;
    // 6 and 9 show none.
    const struct {
        int kind, text;
    } kinds[] = {{2, 919}, {3, 920}, {4, 921}, {5, 921}, {6, 0}, {14, 3335}, {15, 3477},
                 {17, 3327}, {77, 838}, {9, 0}};
    for (const auto& k : kinds) {
        lines.clear();
        charm(k.kind, 7, 81, 1, 0);
        EXPECT_EQ(LineTexts(), k.text ? std::vector<int>{k.text} : std::vector<int>{}) << k.kind;
    }
    charm(2, 115, 81, 1, 0);
    EXPECT_EQ(LogCount("UseReturnCharm slot error: 115"), 1);
}

// The server clock: server second 1,000,000 arrived at tick second 1.
TEST_F(ResultsTest, ExpiryNoticesWarnOnceInEachWindow) {
    Bag({{0, kSword, 1, 70}});
    Equip({{3, kCoat, 1, 71}});
    manager->m_dwServerTime = 1000000;
    manager->m_dwServerTimeTick = 1;
    ItemClass* sword = At(BagList, 0);
    ItemClass* coat = At(EquipList, 3);
    sword->timeKind = 1;
    coat->timeKind = 2;
    // Both windows include their ends: 86,400 down to 86,390 seconds left for the day notice and
    // 600 down to 595 for the ten-minute one. A check that does not run inside a window misses its
    // notice, as 86,389 and 594 show.
    const struct {
        int64_t remaining;
        bool day, tenMinutes;
    } cases[] = {{86401, false, false}, {86400, true, false}, {86390, true, false},
                 {86389, false, false}, {601, false, false},  {600, false, true},
                 {595, false, true},    {594, false, false},  {-5, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remaining);
        // The current server time works out as 1,000,000, because the tick second has not moved
        // since it arrived. The + 1 and - 1 cancel, so the item expires exactly c.remaining
        // seconds from now.
        sword->expiryTime = static_cast<int32_t>(1000000 + 1 + c.remaining - 1);
        // The flags stay set once a notice was given, so they are cleared for each row. The coat's
        // expiry of 0 lies far in the past and keeps the equipment silent.
        sword->dayNoticeShown = sword->tenMinuteNoticeShown = 0;
        coat->expiryTime = 0;
        lines.clear();
        mails.clear();
        // Called twice on purpose: the second call sees the flag and must add neither a line nor a
        // mail.
        Inv().CheckTimeLimitNotices();
        Inv().CheckTimeLimitNotices();
        std::vector<std::string> want;
        if (c.day)
            want.push_back("day Kiem");
        if (c.tenMinutes)
            want.push_back("ten Kiem");
        EXPECT_EQ(Scratches(), want) << "once each";
        ASSERT_EQ(mails.size(), want.size());
        if (!mails.empty()) {
            EXPECT_EQ(mails[0].id, -(1 + 100000));
            EXPECT_STREQ(mails[0].sender, "<3424>");
            EXPECT_EQ(std::string(mails[0].title), want[0]);
            EXPECT_EQ(lines[0].colour, 12);
        }
    }
    // The equipment is checked too; a clock not yet known checks nothing.
    coat->expiryTime = 1000000 + 600;
    lines.clear();
    // A server time of 0 means that the clock is not known yet. Comparing against it would give
    // meaningless remaining times, so the check has to stop first.
    manager->m_dwServerTime = 0;
    Inv().CheckTimeLimitNotices();
    EXPECT_TRUE(lines.empty());
    manager->m_dwServerTime = 1000000;
    Inv().CheckTimeLimitNotices();
    EXPECT_EQ(Scratches(), std::vector<std::string>{"ten Ao"});
}

TEST_F(ResultsTest, ExpiryDatesMarkItemsAndWithdrawTheirBonuses) {
    constexpr uint64_t kCharmA = 1700101, kCharmB = 1700102;
    Item(kCharmA, "Phu", 0, 0);
    Item(kCharmB, "Phu2", 0, 0);
    Bag({{0, kSword, 1, 70}, {1, kCharmA, 1, 71}, {2, kCharmB, 1, 72}});
    ItemClass* sword = At(BagList, 0);
    // The option of kind 16 feeds the first total. With 20 in that total and 7 on the sword,
    // expiry must leave 13.
    sword->options[0].kind = 16;
    sword->options[0].amount = 7;
    Inv().optionTotals[0] = 20;
    struct Rec {
        int32_t slot;
        uint64_t id;
        uint16_t state;
    };
    // Builds message 5652: group count at 6, list at 10, record count at 14, then 24-byte records
    // from 18 with slot, id, state and five date parts. The declared argument lets the record
    // count disagree with the records really sent.
    const auto notice = [&](int32_t list, const std::vector<Rec>& recs, int32_t groups = 1,
                            int32_t declared = -1) {
        const int total = 10 + 8 + 24 * static_cast<int>(recs.size());
        PacketWriter w(static_cast<uint16_t>(ownId), 5652, total);
        w.U32(6, static_cast<uint32_t>(groups)).U32(10, static_cast<uint32_t>(list));
        w.U32(14, static_cast<uint32_t>(declared < 0 ? static_cast<int32_t>(recs.size()) : declared));
        for (size_t k = 0; k < recs.size(); ++k) {
            const int at = 18 + 24 * static_cast<int>(k);
            w.U32(at, static_cast<uint32_t>(recs[k].slot)).S64(at + 4, static_cast<int64_t>(recs[k].id));
            w.U16(at + 12, recs[k].state).U16(at + 14, 2027).U16(at + 16, 3).U16(at + 18, 4);
            w.U16(at + 20, 5).U16(at + 22, 6);
        }
        Packet(w);
    };
    lines.clear();
    // State 0 means expired and state 1 valid again, as the later call with 1 shows.
    notice(1, {{0, kSword, 0}});
    EXPECT_EQ(Inv().optionTotals[0], 13);
    EXPECT_EQ(Scratches(), std::vector<std::string>{"gone Kiem"});
    EXPECT_EQ(sword->expired, 1);
    EXPECT_EQ(sword->timeKind, 1);
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so 127 and 2 are March 2027. The item's expiry
    // time is this local date as seconds, while expiryDate keeps the year as sent.
    t.tm_year = 127, t.tm_mon = 2, t.tm_mday = 4, t.tm_hour = 5, t.tm_min = 6, t.tm_isdst = 0;
    EXPECT_EQ(sword->expiryTime, static_cast<int32_t>(std::mktime(&t)));
    EXPECT_EQ(sword->expiryDate[0], 2027);
    // The same notice again finds the item already expired. Without that check the 7 would be
    // taken off twice and leave 6.
    notice(1, {{0, kSword, 0}});
    EXPECT_EQ(Inv().optionTotals[0], 13) << "withdrawn once";
    notice(1, {{0, kSword, 1}});
    EXPECT_EQ(sword->expired, 0);
    // A record for an empty slot ends the message; a count beyond the bytes reads nothing.
    notice(1, {{5, kSword, 0}, {0, kSword, 0}});
    EXPECT_EQ(sword->expired, 0);
    // One million records are declared but there are bytes for one. Even that one is ignored: the
    // count is compared with the payload before the first record is read.
    notice(1, {{0, kSword, 0}}, 1, 1000000);
    EXPECT_EQ(sword->expired, 0) << "the record count is bounded by the payload";
    notice(1, {{115, kSword, 0}});
    EXPECT_EQ(LogCount("LimitimeNotice slot error: 115"), 1);
    // An expired auto-play charm uses the next valid one while the charm page is shown.
    int used = 0;
    ItemUseLinks().tick = [] { return 0u; };
    ItemResultLinks().autoPlayCharmPageShown = [] { return true; };
    // The charm in slot 1 expires, and the next valid one lies in slot 2. The log line is the
    // evidence that this slot was chosen.
    notice(1, {{1, kCharmA, 0}});
    used = LogCount("expired charm replaced : slot 2");
    EXPECT_EQ(used, 1);
}

TEST_F(ResultsTest, TheEventItemBoxShowsTheItemAndClosesOnAnyButton) {
    Bag({{3, kPotion, 1, 70}});
    auto* box = manager->WindowAs<InterItemReg>(S::kInterItemReg);
    ASSERT_NE(box, nullptr);
    // The arguments are the list, 1 for the bag, and the slot. The item's name is placed in the
    // second text.
    box->Show(1, 3);
    EXPECT_EQ(box->texts[0]->GetText(), std::string("<1463>\n"));
    EXPECT_EQ(box->texts[1]->GetText(), std::string("Binh<1464>\n"));
    EXPECT_EQ(box->texts[2]->GetText(), std::string("<1465>\n\n<1466>\n"));
    // Closing also empties the texts, so the next item's box cannot show the previous name.
    box->OnMessage(1012, 98, 0);
    EXPECT_FALSE(box->Shown());
    EXPECT_EQ(box->texts[1]->GetText(), std::string(""));
    box->OnMessage(1012, 98, 0);
    EXPECT_FALSE(box->Shown()) << "a second close does nothing";
    box->Show(1, 9);
    EXPECT_TRUE(box->Shown());
    EXPECT_EQ(box->texts[1]->GetText(), std::string("")) << "an empty slot leaves the texts empty";
}

TEST_F(ResultsTest, ThePetIsSummonedAndDismissedFromTheInventory) {
    Equip({{14, kSword, 1, 70}});
    // Collects the action numbers of the pet requests sent, 0 to summon and 1 to dismiss, and
    // checks that each carries the own id. Other messages are skipped.
    const auto requests = [&] {
        std::vector<uint32_t> out;
        for (const auto& s : sent)
            if ((s[2] | s[3] << 8) == 4176 && s.size() == 10u) {
                EXPECT_EQ(s[0] | s[1] << 8, ownId);
                out.push_back(static_cast<uint32_t>(s[6] | s[7] << 8 | s[8] << 16 | s[9] << 24));
            }
        return out;
    };
    // On these maps the summon is refused with one of two texts, and nothing may reach the server.
    for (const auto& [m, text] : std::vector<std::pair<int, int>>{
             {2401, 2427}, {7101, 2427}, {25900, 2427}, {21001, 2231}, {5601, 2231}, {9101, 2427}}) {
        map = m;
        lines.clear();
        sent.clear();
        Inv().RequestPetSummon();
        EXPECT_EQ(LineTexts(), std::vector<int>{text}) << m;
        EXPECT_TRUE(requests().empty()) << m;
    }
    map = 101;
    lines.clear();
    sent.clear();
    // The request itself starts a cool-down of 3 seconds on the item in equipment slot 14, before
    // any answer has come.
    Inv().RequestPetSummon();
    EXPECT_EQ(requests(), std::vector<uint32_t>{0});
    EXPECT_EQ(LineTexts(), std::vector<int>{1607});
    ItemClass* pet = At(EquipList, 14);
    EXPECT_EQ(pet->coolEnd - pet->coolStart, 3000u);
    const auto answer = [&](int32_t result, int32_t action) {
        PacketWriter w(static_cast<uint16_t>(ownId), 4177, 14);
        w.U32(6, static_cast<uint32_t>(result)).U32(10, static_cast<uint32_t>(action));
        Packet(w);
    };
    lines.clear();
    // Actions other than 1 show their own text and leave the pet flag at 0. One of them also opens
    // the naming window.
    for (int a : {2, 3, 4, 5, 100, 7})
        answer(0, a);
    EXPECT_EQ(LineTexts(), (std::vector<int>{1613, 1614, 1615, 1616, 1617, 1618}));
    EXPECT_EQ(calls, std::vector<std::string>{"naming"});
    EXPECT_EQ(OwnPetOutFlag, 0);
    answer(0, 1);
    EXPECT_EQ(OwnPetOutFlag, 1);
    EXPECT_TRUE(Inv().petButton->checked);
    // Out: busy refuses, else dismiss with 30 s.
    WindowBusyFlag = 1;
    sent.clear();
    lines.clear();
    Inv().RequestPetSummon();
    EXPECT_EQ(LineTexts(), std::vector<int>{1950});
    EXPECT_TRUE(requests().empty());
    WindowBusyFlag = 0;
    // The same call now dismisses, because the pet flag is set: it sends 1 instead of 0 and starts
    // 30 seconds of cool-down instead of 3.
    Inv().RequestPetSummon();
    EXPECT_EQ(requests(), std::vector<uint32_t>{1});
    EXPECT_EQ(pet->coolEnd - pet->coolStart, 30000u);
    calls.clear();
    lines.clear();
    // Result 1 means the pet is gone. The recorded order matters: the slots are saved first, then
    // the status is cleared.
    answer(1, 1);
    EXPECT_EQ(OwnPetOutFlag, 0);
    EXPECT_FALSE(Inv().petButton->checked);
    EXPECT_EQ(LineTexts(), std::vector<int>{1619});
    EXPECT_EQ(calls, (std::vector<std::string>{"pet slots saved", "pet status cleared"}));
    // A summon answer on a town map sends the pet back at once.
    map = 9201;
    sent.clear();
    // The summon succeeded, but pets may not be out on this map, so the handler sends the dismiss
    // request by itself.
    answer(0, 1);
    EXPECT_EQ(requests(), std::vector<uint32_t>{1});
    map = 101;
}

TEST_F(ResultsTest, ThePetsReturnClearsEveryWindowAndMailsFromItsNpc) {
    Equip({{14, kSword, 1, 70}});
    // This row supplies the whole mail: the number at 1268 becomes its id with the sign changed,
    // the text at 4 its sender and the one at 1396 its title.
    Table7860Record& npc = GameData().table7860.at(3);
    npc.SetU32(0, 78);
    npc.SetText(4, 64, "Ong Gia Nuoi Thu Cung");
    npc.SetU32(1268, 4321);
    npc.SetText(1396, 200, "Your pet came home");
    // State of a pet that is out, set by hand, so the checks below prove that the return clears
    // each part of it.
    OwnPetOutFlag = 1;
    Inv().petButton->SetCheck(true);
    std::strcpy(OwnPetInfo().name, "Demo Pet");
    manager->m_bPetExpReceived = 1;
    const auto back = [&](int32_t outcome) {
        PacketWriter w(static_cast<uint16_t>(ownId), 4178, 10);
        w.U32(6, static_cast<uint32_t>(outcome));
        Packet(w);
    };
    lines.clear();
    // Outcome 0 is the one that sends the mail. Outcomes 1 and 2 further down show their text and
    // leave the mail count at 1.
    back(0);
    EXPECT_EQ(LineTexts(), std::vector<int>{1609});
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].id, -4321);
    // The name has 21 letters and the sender field keeps 20, so the final g is cut.
    EXPECT_STREQ(mails[0].sender, "Ong Gia Nuoi Thu Cun") << "20 bytes of the name";
    EXPECT_STREQ(mails[0].title, "Your pet came home");
    EXPECT_EQ(OwnPetOutFlag, 0);
    EXPECT_EQ(manager->m_bPetExpReceived, 0);
    EXPECT_FALSE(Inv().petButton->checked);
    EXPECT_STREQ(OwnPetInfo().name, "");
    EXPECT_EQ(calls, (std::vector<std::string>{"pet slots saved", "pet status cleared"}));
    ItemClass* pet = At(EquipList, 14);
    EXPECT_EQ(pet->coolEnd - pet->coolStart, 30000u);
    lines.clear();
    back(1);
    back(2);
    EXPECT_EQ(LineTexts(), (std::vector<int>{1610, 1611}));
    EXPECT_FALSE(Inv().petButton->checked) << "stays unchecked";
    EXPECT_EQ(mails.size(), 1u);
}

}  // namespace
}  // namespace invtest
