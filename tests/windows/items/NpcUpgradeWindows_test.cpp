// The smith's aging window, the pet enchant window and the accessory upgrade and disassembly
// windows over the real inventory: their go and cancel requests, their answer tables (sub-command
// and result to text, slots and bag marks), the aging announcement by kind and level, the
// accessory's opened material slots and the free-bag rule of the disassembly.
#include "EnhanceFixture.h"

#include "ui/IconClass.h"
#include "ui/InterStatic.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/npcservice/InterNPCAging.h"
#include "windows/npcservice/InterNPCEnchant.h"
#include "windows/npcservice/InterNPCPetEnchant.h"
#include "windows/npcservice/InterNPCPetYongmuldan.h"
#include "windows/npcservice/InterNPCcollate.h"
#include "windows/npcservice/InterNPC_ACCDisassemble.h"
#include "windows/npcservice/InterNPC_ACCUpgrade.h"
#include "windows/slots/AgingEffectTables.h"
#include "windows/slots/SlotLinks.h"

namespace enhancetest {
namespace {

// The two extras have different ids, so a test that puts one in the other's place can tell from
// the slot's itemId which of them is there.
constexpr uint64_t kAgingMaterial = 800000006, kExtra = 4101, kSecondExtra = 4102;
constexpr uint64_t kAccessory = 1200000001, kCommon = 1000000640, kBook = 1000000619;

// Shared ground for the window tests below: texts that show their own number, the items the
// answers name, a filled bag, and readers for what a window sent, said and logged. Each derived
// fixture builds its own window on top of this, after these texts and items are set.
class UpgradeWindowTest : public EnhanceTest {
public:
    // Each text in the list is set to its number in angle brackets, so an expected line such as
    // <1961> names the text the window chose. A new case that expects another number needs that
    // text set too, or the comparison with Tag fails.
    UpgradeWindowTest() {
        for (int n : {1765, 1766, 1767, 1768, 1769, 1770, 1127, 1128, 1129, 1130, 1131, 1132, 1133, 1137, 4439, 264, 265, 267, 269, 1761, 1762, 1763, 1764, 1953, 1954, 1955, 1956, 1957,
                      1958, 1959, 1960, 1961, 1962, 1963, 1964, 1968, 2459, 2488, 2509, 2798, 3308,
                      3309, 3310, 3311, 3312, 3315, 3316, 4200, 4440, 818, 1325})
            SetText(n, ("<" + std::to_string(n) + ">").c_str());
        // These texts are not tags because the tests check what is built from them: a number
        // formatted into "value %d" or "count %d", and " gold" put after an amount, as in "12,000
        // gold".
        SetText(1965, "value %d");
        SetText(229, " gold");
        SetText(2120, "count %d");
        Item(kAgingMaterial, "AgingMaterial", 12, 0);
        Item(kExtra, "Extra", 11, 0);
        Item(kSecondExtra, "Extra2", 11, 0);
        Item(kAccessory, "Ring", 8, 0);
        Item(kCommon, "Common", 29, 0);
        Item(kBook, "Book", 29, 0);
        // Comes last, once the items and texts are in place, so the tables are built with this
        // fixture's data.
        RebuildAgingEffectTables();
    }
    // Runs after a derived fixture has deleted its window and before EnhanceTest is torn down, so
    // the rebuild still has the base's state to work with.
    ~UpgradeWindowTest() override { RebuildAgingEffectTables(); }
    // Each entry starts with the bag slot and the item id, and the slot numbers are the ones the
    // answers and MarkOf use below. kCommon lies in slots 11 and 13, so two placements of the same
    // item id can be told apart by their bag marks.
    void FillBag() {
        Bag({{6, invtest::kSword, 1, 13}, {7, kAgingMaterial, 5, 14}, {8, kExtra, 1, 15},
             {9, kSecondExtra, 1, 16}, {10, kAccessory, 1, 17}, {11, kCommon, 3, 18},
             {12, kBook, 1, 19}, {13, kCommon, 3, 20}});
    }
    // Works for each window class that has ShowAtNpc. The records are cleared after showing, so
    // what the opening itself sends or says is not counted by the test. The voices and the log are
    // not cleared here: a test that counts voices after a second Open has to clear them itself.
    template <typename W>
    void Open(W& w) {
        FillBag();
        w.ShowAtNpc(2, 40, 50);
        sent.clear();
        lines.clear();
        units.clear();
        premium.clear();
    }
    // Sub-commands of the sent type 80 packets, read from the word at offset 6, in the order they
    // were sent. Comparing the whole vector therefore checks the order and that no further request
    // went out.
    std::vector<uint32_t> UpgradeSubs() const {
        std::vector<uint32_t> out;
        for (const auto& p : Sent(80))
            out.push_back(W16(p, 6));
        return out;
    }
    // Text numbers of the recorded system lines, in order. A line built from a cost or a count has
    // to be checked through its scratch string instead.
    std::vector<int> SysTexts() const {
        std::vector<int> out;
        for (const auto& l : lines)
            out.push_back(l.text);
        return out;
    }
    // Looks for the text anywhere inside a log line. Open does not reset the log, so a match may
    // come from an earlier step of the same test; use wording or a slot number that no earlier
    // step logs.
    bool Logged(const std::string& text) const {
        for (const std::string& l : log.Lines())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    // Has to give the same form as the constructor's SetText loop. It does not fit 1965, 229 and
    // 2120, which hold formats or plain words.
    static std::string Tag(int n) { return "<" + std::to_string(n) + ">"; }
};

// ---- aging ------------------------------------------------------------------------------------

class NpcAgingTest : public UpgradeWindowTest {
public:
    InterNPCAging* window = nullptr;
    // The window is built in the body, when the base fixtures have already set the texts, items
    // and tables. It gets a plain pointer to the manager, so the destructor deletes it before the
    // base and its manager go.
    NpcAgingTest() { window = new InterNPCAging(manager.get()); }
    ~NpcAgingTest() override { delete window; }
    // Places both through the server's answers, as in play, and expects the window to be open. The
    // placements leave their own texts and a "try offer" behind, so those records are cleared. The
    // system lines are not: the 3000 given here goes to the cost field and adds no line, which the
    // cost test below relies on when it counts exactly one.
    void PlaceItemAndMaterial() {
        Forward(*window, Answer(11, 1, 6, invtest::kSword, 3000, 2));
        Forward(*window, Answer(12, 1, 7, kAgingMaterial));
        units.clear();
        premium.clear();
    }
};

// In message 1012 the second argument is the button: 97 closes, 98 is go and 99 is cancel. Go is
// sent even with empty slots, so the window leaves judging it to the answer, while cancel needs
// something placed. Here one material is enough for it.
TEST_F(NpcAgingTest, GoIsAlwaysAskedAndCancelOnlyWithTheItemExtraOrFirstMaterial) {
    Open(*window);
    window->OnMessage(1012, 99, 0);
    EXPECT_TRUE(sent.empty()) << "cancel with every slot empty";
    window->OnMessage(1012, 98, 0);
    EXPECT_EQ(UpgradeSubs(), std::vector<uint32_t>{10}) << "go with every slot empty";
    EXPECT_TRUE(lines.empty());
    sent.clear();
    Forward(*window, Answer(12, 1, 7, kAgingMaterial));
    window->OnMessage(1012, 99, 0);
    EXPECT_EQ(UpgradeSubs(), std::vector<uint32_t>{19});
    // 6 bytes up to the sub-command plus the 104 that the size word gives, the same length the
    // enchant window's request has.
    EXPECT_EQ(Sent(80)[0].size(), 110u);
}

// Each row starts from a window with item and material placed, so a row that keeps them shows a
// refusal leaving earlier placements alone, and a row that clears them shows the bag items set
// free as well.
TEST_F(NpcAgingTest, TheAnswerTableGivesTextSlotsAndMarks) {
    struct Case {
        uint16_t sub, result;
        int text;      // the chat line, 0 for none
        bool cleared;  // the placed item and material given back
    };
    // A row reads as sub-command, result, text, cleared. For 11/5 the window says text 261 and
    // keeps both icons; for 11/4 it says 260 and empties the slots. Result 77 has no text, and a 0
    // on sub-command 12 does nothing although a 0 on the go, 10, is the failed aging.
    const Case cases[] = {
        {10, 0, 253, true},  {19, 1, 258, true},   {12, 2, 259, true},  {11, 4, 260, true},
        {11, 5, 261, false}, {13, 6, 262, false},  {12, 7, 263, false}, {11, 20, 4200, false},
        {10, 30, 387, true}, {12, 100, 2459, false}, {11, 77, 0, false}, {12, 0, 0, false},
        // The enchant's go and an unknown sub-command are not this window's.
        {20, 1, 0, false},   {14, 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sub) + "/" + std::to_string(c.result));
        // Opened again for each row, because a row that clears the slots would otherwise change
        // the start of the next one.
        Open(*window);
        PlaceItemAndMaterial();
        Forward(*window, Answer(c.sub, c.result, 6, invtest::kSword));
        if (c.text) {
            ASSERT_EQ(units.size(), 1u);
            EXPECT_EQ(units[0], Tag(c.text));
        } else {
            EXPECT_TRUE(units.empty());
        }
        // Compares two truth values: the slot has to be empty exactly when the row says so, which
        // checks both kinds of row with one line.
        EXPECT_EQ(window->itemGrid->At(0) == nullptr, c.cleared);
        EXPECT_EQ(window->materialGrid->At(0) == nullptr, c.cleared);
        // The mark is the bag's side of a placement, 1 while the item is drawn as in use. It has
        // to change together with the window's icon, or the bag item would stay blocked after its
        // icon is gone.
        EXPECT_EQ(MarkOf(BagList, 6), c.cleared ? 0 : 1);
        EXPECT_EQ(MarkOf(BagList, 7), c.cleared ? 0 : 1);
        window->ShowAtNpc(0, 0, 0);
        EXPECT_EQ(MarkOf(BagList, 6), 0);
    }
}

// Follows placements from the first item to the closing, with the window kept open throughout, so
// each step builds on the slots the earlier ones filled.
TEST_F(NpcAgingTest, PlacementAnswersFillTheirSlots) {
    Open(*window);
    Forward(*window, Answer(11, 1, 6, invtest::kSword, 1234567, 3));
    EXPECT_EQ(units, std::vector<std::string>{Tag(255)});
    ASSERT_NE(window->itemGrid->At(0), nullptr);
    EXPECT_EQ(MarkOf(BagList, 6), 1);
    EXPECT_EQ(std::string(window->costText->GetText()), "1,234,567");
    EXPECT_EQ(std::string(window->countText->GetText()), "3");
    EXPECT_EQ(premium, std::vector<std::string>{"try offer"});
    // Materials fill in order: the next slot after the last filled one.
    for (int i = 0; i < 3; ++i)
        Forward(*window, Answer(12, 1, 7, kAgingMaterial));
    // The three answers named the same bag slot, 7, and still filled three window slots. One bag
    // mark stands for all three icons, and closing has to release it.
    for (int s = 0; s < 3; ++s)
        EXPECT_NE(window->materialGrid->At(s), nullptr) << s;
    // A second extra material takes the first one's place and gives it back to the bag.
    Forward(*window, Answer(13, 1, 8, kExtra));
    Forward(*window, Answer(13, 1, 9, kSecondExtra));
    EXPECT_EQ(window->extraGrid->At(0)->itemId, kSecondExtra);
    EXPECT_EQ(MarkOf(BagList, 8), 0);
    EXPECT_EQ(MarkOf(BagList, 9), 1);
    // A success naming a bag slot past the bag's range is dropped with the window's line.
    units.clear();
    // Sub-command 19 with result 1 would normally say text 258 and empty the slots, as in the
    // table test. The missing text and the item still in place show that the slot number is
    // checked before the answer is acted on.
    Forward(*window, Answer(19, 1, 200, invtest::kSword));
    EXPECT_TRUE(Logged("[Error]EnchantItem slot error: 200"));
    EXPECT_TRUE(units.empty());
    EXPECT_NE(window->itemGrid->At(0), nullptr);
    // An answer too short for the fields the window reads is no answer.
    Forward(*window, Answer(19, 1, 6, 0, 0, 0, 60));
    EXPECT_NE(window->itemGrid->At(0), nullptr);
    window->ShowAtNpc(0, 0, 0);
    // Slot 8 is not in the list because its mark was already released when the second extra took
    // over.
    for (int s : {6, 7, 9})
        EXPECT_EQ(MarkOf(BagList, s), 0) << s;
}

// The go's success gives text 254 first, then lines picked from the bag item's kind, required
// level, aging level and options. Weapons and high armour get system lines, low armour and shields
// a chat line with a number, and the other kind nothing more.
TEST_F(NpcAgingTest, ASuccessfulAgingIsAnnouncedByTheItemsKindAndLevel) {
    struct Case {
        const char* what;
        int kind, required, level;
        // Index 0 here is option entry 1, and a 0 stands for an entry without an option: {4, 0, 6}
        // fills entries 1 and 3.
        std::vector<int> optionKinds;  // entries 1 to 4
        uint16_t mark;                 // entry 0's second mark
        std::vector<int> sys;          // the system lines after text 254
        std::string chat;              // the chat line, "" for none
    };
    // Shields pin the border between low and high: at aging level 2 a required level of 55 gives
    // "value 6" and 56 gives "value 8". For weapons of level 7 and up the second mark picks the
    // last line: 1962 when it is 0, 1953 when it is 1. Weapon 4 gets neither.
    const Case cases[] = {
        {"weapon 7 without options", 3, 10, 7, {}, 0, {1961, 1962}, ""},
        {"weapon 7 with two", 3, 10, 7, {4, 5}, 0, {1968, 1954, 1955, 1962}, ""},
        {"weapon 8 with entries 1 and 3", 3, 10, 8, {4, 0, 6}, 1, {1968, 1956, 1953}, ""},
        {"weapon 9", 3, 10, 9, {4}, 0, {1968, 1959, 1962}, ""},
        {"weapon 10 with a kind-8 option", 3, 10, 10, {4, 8}, 0, {1959, 1960, 1958, 1962}, ""},
        {"weapon 4", 3, 10, 4, {8}, 0, {1958}, ""},
        {"low armour 3", 2, 40, 3, {}, 0, {}, "value 6"},
        {"low armour 0", 2, 40, 0, {}, 0, {}, ""},
        {"high armour 5", 21, 60, 5, {}, 0, {1963}, ""},
        {"high armour 10", 1, 60, 10, {}, 0, {1964}, ""},
        {"high armour 7", 4, 60, 7, {}, 0, {}, ""},
        {"low shield 2", 5, 55, 2, {}, 0, {}, "value 6"},
        {"high shield 2", 5, 56, 2, {}, 0, {}, "value 8"},
        {"another kind", 9, 10, 9, {4}, 0, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(*window);
        PlaceItemAndMaterial();
        // The bag item is changed after it was placed, and the answer carries no kind or level.
        // The announcement therefore has to read the item as it stands in the bag slot when the
        // go's answer arrives.
        ItemClass* aged = At(BagList, 6);
        ASSERT_NE(aged, nullptr);
        aged->partCode = c.kind;
        aged->requiredLevel = c.required;
        // Entry 0 holds the aging level in amount and the second mark in groupX, which is why the
        // options proper are written from entry 1 on.
        aged->options[0].amount = c.level;
        aged->options[0].groupX = c.mark;
        for (size_t e = 0; e < c.optionKinds.size(); ++e)
            aged->options[e + 1].kind = c.optionKinds[e];
        // Open leaves the voices alone, so without this the count of one below would include the
        // earlier rows.
        voices.numbers.clear();
        Forward(*window, Answer(10, 1, 6, invtest::kSword));
        std::vector<int> expected = {254};
        expected.insert(expected.end(), c.sys.begin(), c.sys.end());
        EXPECT_EQ(SysTexts(), expected);
        EXPECT_EQ(units, c.chat.empty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{c.chat});
        EXPECT_EQ(window->itemGrid->At(0), nullptr);
        ASSERT_EQ(voices.numbers.size(), 1u);
        // Success picks one of three voices, 16 to 18. The test holds the range and not the
        // number, since the pick depends on a draw.
        EXPECT_GE(voices.numbers[0], 16);
        EXPECT_LE(voices.numbers[0], 18);
        window->ShowAtNpc(0, 0, 0);
    }
}

// When both a cost and a count come, the cost wins: 2500 and 4 give one line, "2500<833>". This
// line has no thousands separators, unlike the window's cost field, which shows 1,234,567 for
// 1234567.
TEST_F(NpcAgingTest, AGoAnswerIsFollowedByItsCostOrElseItsCountLine) {
    Open(*window);
    PlaceItemAndMaterial();
    Forward(*window, Answer(10, 0, 6, invtest::kSword, 2500, 4));
    EXPECT_EQ(units, std::vector<std::string>{Tag(253)});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].scratch, "2500<833>");
    EXPECT_EQ(lines[0].colour, 9);
    // The voices were not cleared in this test, so a count of one also shows that opening and
    // placing play none. Failure voices start at 19, above the success range.
    ASSERT_EQ(voices.numbers.size(), 1u);
    EXPECT_GE(voices.numbers[0], 19);
    lines.clear();
    // The first go already emptied the slots, yet this answer is still announced. The system lines
    // for the item's kind may stand between text 254 and the count, so the test looks at the first
    // and the last line.
    Forward(*window, Answer(10, 1, 6, invtest::kSword, 0, 7));
    EXPECT_EQ(SysTexts().front(), 254);
    EXPECT_EQ(lines.back().scratch, "count 7");
}

// Set before Open, because opening is what puts the benefit icon into the cash slot. A cancel's
// answer then empties the other slots and has to leave that icon.
TEST_F(NpcAgingTest, TheBenefitIconStaysAndThePremiumOfferHoldsTheButtons) {
    PremiumServiceFlag = 1;
    Open(*window);
    ASSERT_NE(window->cashGrid->At(0), nullptr);
    EXPECT_EQ(window->cashGrid->At(0)->itemId, kBenefitIcon);
    PlaceItemAndMaterial();
    Forward(*window, Answer(19, 1, 6, invtest::kSword));
    EXPECT_EQ(window->cashGrid->At(0)->itemId, kBenefitIcon);
    bool framesShown = true;
    // The lambda holds framesShown by reference, so setting the variable below changes what the
    // window sees without installing the link again.
    enhance::PremiumLinks().offerFramesShown = [&] { return framesShown; };
    PlaceItemAndMaterial();
    sent.clear();
    for (int button : {97, 98, 99})
        window->OnMessage(1012, button, 0);
    EXPECT_TRUE(sent.empty());
    framesShown = false;
    offerActive = true;
    // With the frames gone but the offer active, go is handed to the offer as "rebirth 1" and no
    // upgrade request leaves the window.
    window->OnMessage(1012, 98, 0);
    EXPECT_TRUE(Sent(80).empty());
    EXPECT_EQ(premium, std::vector<std::string>{"rebirth 1"});
}

// ---- pet enchant ------------------------------------------------------------------------------

class NpcPetEnchantTest : public UpgradeWindowTest {
public:
    InterNPCPetEnchant* window = nullptr;
    NpcPetEnchantTest() { window = new InterNPCPetEnchant(manager.get()); }
    ~NpcPetEnchantTest() override { delete window; }
};

// Without a stone the go is dropped silently, where the enchant window says text 878. Cost and
// count arrive with the stone's answer, 102, while the aging window takes them from the item's
// answer, 11.
TEST_F(NpcPetEnchantTest, GoNeedsThePetItemAndStoneAndSaysNothingWithout) {
    Open(*window);
    window->OnMessage(1012, 99, 0);
    window->OnMessage(1012, 98, 0);
    EXPECT_TRUE(sent.empty());
    Forward(*window, Answer(101, 1, 6, invtest::kSword));
    window->OnMessage(1012, 98, 0);
    EXPECT_TRUE(Sent(80).empty());
    EXPECT_TRUE(lines.empty()) << "no text for a go without the stone";
    EXPECT_EQ(premium, std::vector<std::string>{"try offer"});
    Forward(*window, Answer(102, 1, 7, kAgingMaterial, 4500, 2));
    EXPECT_EQ(std::string(window->costText->GetText()), "4,500");
    EXPECT_EQ(std::string(window->countText->GetText()), "2");
    window->OnMessage(1012, 98, 0);
    // Sending the go does not empty the slots; the answer does that. The cancel right after it
    // still finds the item and is sent as 109.
    window->OnMessage(1012, 99, 0);
    EXPECT_EQ(UpgradeSubs(), (std::vector<uint32_t>{100, 109}));
}

TEST_F(NpcPetEnchantTest, TheAnswerTableGivesItsOwnTexts) {
    struct Case {
        uint16_t sub, result;
        int text;
        bool cleared;
    };
    // Some results mean something else here than in the enchant window. 14 says 1761 and keeps the
    // slots, where the enchant window says 2444 and empties them; 20 says 1764 in place of 4200;
    // 15 has no text at all.
    const Case cases[] = {
        {100, 0, 264, true},  {100, 1, 265, true},   {109, 1, 269, true},  {101, 3, 270, true},
        {102, 4, 271, true},  {103, 5, 272, false},  {101, 9, 274, false}, {101, 13, 1353, false},
        {100, 14, 1761, false}, {100, 18, 1762, false}, {100, 19, 1763, false},
        {100, 20, 1764, false}, {100, 15, 0, false},
        {20, 1, 0, false},  // the enchant window's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sub) + "/" + std::to_string(c.result));
        Open(*window);
        Forward(*window, Answer(101, 1, 6, invtest::kSword));
        Forward(*window, Answer(102, 1, 7, kAgingMaterial));
        units.clear();
        Forward(*window, Answer(c.sub, c.result, 6, invtest::kSword));
        // Comparing the whole list checks the text and also that nothing else was said.
        EXPECT_EQ(units, c.text ? std::vector<std::string>{Tag(c.text)}
                                : std::vector<std::string>{});
        EXPECT_EQ(window->itemGrid->At(0) == nullptr, c.cleared);
        EXPECT_EQ(MarkOf(BagList, 7), c.cleared ? 0 : 1);
        window->ShowAtNpc(0, 0, 0);
    }
    // A bag slot past the range logs the pet window's own line.
    Open(*window);
    // The placement itself is a success; it is the bag mark for slot 150 that cannot be set. The
    // log text is matched to the character, spaces included.
    Forward(*window, Answer(103, 1, 150, kExtra));
    EXPECT_TRUE(Logged("NPCPetEnchant SetItemMask slot error :150"));
}

// While the offer's frames show, the close button sends nothing and calls showCashConfirm once
// with false. The same button ends the talk with a type 144 request once the frames are gone.
TEST_F(NpcPetEnchantTest, TheCloseButtonTakesTheCashConfirmationAwayWhileTheOfferShows) {
    bool framesShown = true;
    std::vector<bool> confirm;
    enhance::PremiumLinks().offerFramesShown = [&] { return framesShown; };
    enhance::PremiumLinks().showCashConfirm = [&](bool on) { confirm.push_back(on); };
    Open(*window);
    window->OnMessage(1012, 97, 0);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(confirm, std::vector<bool>{false});
    framesShown = false;
    window->OnMessage(1012, 97, 0);
    EXPECT_EQ(Sent(144).size(), 1u);
}

// ---- pet item use -----------------------------------------------------------------------------

class NpcPetYongmuldanTest : public UpgradeWindowTest {
public:
    InterNPCPetYongmuldan* window = nullptr;
    // The pet is flagged as out because message 8 ends the talk when the flag is 0. The portrait
    // images are added before the window is built. Their file names count from 1, while the
    // portrait's frames are numbered from 0.
    NpcPetYongmuldanTest() {
        OwnPetOutFlag = 1;
        for (int i = 1; i <= kPetPortraitFrames; ++i)
            shell.AddImage("..\\datas\\interface\\DATA\\pet_icon" + std::to_string(i) + ".bmp",
                           32, 32);
        window = new InterNPCPetYongmuldan(manager.get());
    }
    ~NpcPetYongmuldanTest() override { delete window; }
};

// The extra alone is enough for cancel, 119, but not for go, 110, which needs the pet item placed
// by answer 112. Placing the extra or pressing a button without effect leaves the slots as they
// were, so the steps build on each other.
TEST_F(NpcPetYongmuldanTest, GoNeedsThePetItemAndCancelAnyPlacedItem) {
    Open(*window);
    window->OnMessage(1012, 98, 0);
    window->OnMessage(1012, 99, 0);
    EXPECT_TRUE(sent.empty()) << "go and cancel with both slots empty";
    Forward(*window, Answer(113, 1, 8, kExtra));
    window->OnMessage(1012, 98, 0);
    EXPECT_TRUE(Sent(80).empty()) << "go with only the extra";
    window->OnMessage(1012, 99, 0);
    EXPECT_EQ(UpgradeSubs(), std::vector<uint32_t>{119});
    sent.clear();
    Forward(*window, Answer(112, 1, 7, kAgingMaterial));
    EXPECT_EQ(premium, std::vector<std::string>{"try offer"});
    window->OnMessage(1012, 98, 0);
    ASSERT_EQ(UpgradeSubs(), std::vector<uint32_t>{110});
    EXPECT_EQ(Sent(80)[0].size(), 110u);
    // With the premium offer's cash item chosen, go asks the offer first.
    sent.clear();
    offerActive = true;
    window->OnMessage(1012, 98, 0);
    EXPECT_TRUE(Sent(80).empty());
    // The earlier "try offer" is still in the record, so the test looks at the last entry.
    EXPECT_EQ(premium.back(), "rebirth 1");
    // While the offer's frames show, no button does anything.
    enhance::PremiumLinks().offerFramesShown = [] { return true; };
    for (int button : {97, 98, 99})
        window->OnMessage(1012, button, 0);
    EXPECT_TRUE(sent.empty());
}

TEST_F(NpcPetYongmuldanTest, TheAnswerTableGivesTextSlotsAndMarks) {
    struct Case {
        uint16_t sub, result;
        int text;      // the chat line, 0 for none
        bool cleared;  // the placed pet item and extra given back
    };
    // Result 0 counts as a failure for the go alone: 110/0 says 1765 and empties the slots, while
    // 112/0 and 119/0 do nothing. Results 3 and 4 also empty both slots, whichever of the two
    // placements was refused.
    const Case cases[] = {
        {110, 0, 1765, true},  {110, 1, 1766, true},   {119, 1, 269, true},
        {112, 3, 270, true},   {113, 4, 271, true},    {110, 5, 272, false},
        {110, 8, 273, false},  {112, 9, 274, false},   {113, 12, 1353, false},
        {110, 13, 1353, false}, {110, 14, 1761, false}, {112, 15, 1768, false},
        {113, 16, 1769, false}, {110, 17, 1770, false}, {110, 18, 1762, false},
        {110, 19, 1763, false}, {119, 20, 1764, false}, {112, 0, 0, false},
        {119, 0, 0, false},    {110, 21, 0, false},
        // The pet enchant's go and placement are not this window's.
        {100, 1, 0, false},    {101, 3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sub) + "/" + std::to_string(c.result));
        Open(*window);
        Forward(*window, Answer(112, 1, 7, kAgingMaterial));
        Forward(*window, Answer(113, 1, 8, kExtra));
        // Checked in each row before the record is cleared: the pet item's placement says 1767 and
        // the extra's 257.
        EXPECT_EQ(units, (std::vector<std::string>{Tag(1767), Tag(257)}));
        units.clear();
        Forward(*window, Answer(c.sub, c.result, 7, kAgingMaterial));
        EXPECT_EQ(units, c.text ? std::vector<std::string>{Tag(c.text)}
                                : std::vector<std::string>{});
        EXPECT_EQ(window->petItemGrid->At(0) == nullptr, c.cleared);
        EXPECT_EQ(window->extraGrid->At(0) == nullptr, c.cleared);
        EXPECT_EQ(MarkOf(BagList, 7), c.cleared ? 0 : 1);
        EXPECT_EQ(MarkOf(BagList, 8), c.cleared ? 0 : 1);
        window->ShowAtNpc(0, 0, 0);
        EXPECT_EQ(MarkOf(BagList, 7), 0);
    }
    // A second extra takes the first one's place and gives it back; a slot past the bag's range
    // logs the window's own line; an answer too short for its fields is no answer.
    Open(*window);
    Forward(*window, Answer(113, 1, 8, kExtra));
    Forward(*window, Answer(113, 1, 9, kSecondExtra));
    EXPECT_EQ(window->extraGrid->At(0)->itemId, kSecondExtra);
    EXPECT_EQ(MarkOf(BagList, 8), 0);
    EXPECT_EQ(MarkOf(BagList, 9), 1);
    Forward(*window, Answer(112, 1, 150, kAgingMaterial));
    EXPECT_TRUE(Logged("NPCPetYongmuldan SetItemMask slot error :150"));
    units.clear();
    // At full length 119/1 would say text 269 and empty both slots. Cut to 60 bytes it has to
    // change nothing.
    Forward(*window, Answer(119, 1, 0, 0, 0, 0, 60));
    EXPECT_TRUE(units.empty());
    EXPECT_NE(window->extraGrid->At(0), nullptr);
}

// The first go brings both a cost and a count of 4 and gives the cost line alone. The second has
// cost 0 and count 7 and gives no line, where the enchant and aging windows would say "count 7".
TEST_F(NpcPetYongmuldanTest, AGoAnswerIsFollowedByItsCostOnly) {
    Open(*window);
    Forward(*window, Answer(112, 1, 7, kAgingMaterial));
    Forward(*window, Answer(110, 0, 7, kAgingMaterial, 2500, 4));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].scratch, "2500<833>");
    EXPECT_EQ(lines[0].colour, 9);
    ASSERT_EQ(voices.numbers.size(), 1u);
    EXPECT_GE(voices.numbers[0], 19);
    EXPECT_LE(voices.numbers[0], 21);
    lines.clear();
    // The go's answer emptied the slots, so the pet item is placed again before the next one.
    Forward(*window, Answer(112, 1, 7, kAgingMaterial));
    Forward(*window, Answer(110, 1, 7, kAgingMaterial, 0, 7));
    EXPECT_TRUE(lines.empty()) << "no count line";
    // The voices are never cleared in this test, so the second go's voice is entry 1: 19 to 21
    // after the failure, at most 18 after the success.
    ASSERT_EQ(voices.numbers.size(), 2u);
    EXPECT_LE(voices.numbers[1], 18);
}

TEST_F(NpcPetYongmuldanTest, ThePortraitShowsThePetsKindAndStage) {
    struct Case {
        int kind, stage, frame;  // the frame shown after opening at an earlier frame of 5
    };
    // The frame is (kind - 1) * 4 + stage, for kinds 1 to 4 and stages 0 to 3: kind 2, stage 3
    // gives 4 + 3 = 7. Other values keep the old frame. Kind 2 with stage 4 would come to 8, the
    // first frame of kind 3, so the stage has to be checked by itself and not just the sum.
    for (const Case& c : {Case{2, 3, 7}, Case{1, 0, 0}, Case{4, 3, 15}, Case{3, 1, 9},
                          Case{5, 0, 5}, Case{0, 2, 5}, Case{2, 4, 5}, Case{1, -1, 5}}) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.stage));
        // Frame 5 is none of the frames the valid rows expect, so a 5 after opening means the
        // portrait was left alone.
        window->portrait->SetFrame(5);
        // kind2 holds the pet's kind and kind1 its stage. Both are single unsigned bytes, so the
        // stage of -1 reaches the window as 255.
        OwnPetInfo().kind2 = static_cast<uint8_t>(c.kind);
        OwnPetInfo().kind1 = static_cast<uint8_t>(c.stage);
        Open(*window);
        EXPECT_EQ(window->portrait->currentFrame, c.frame);
        window->ShowAtNpc(0, 0, 0);
    }
}

TEST_F(NpcPetYongmuldanTest, DismissingThePetEndsTheTalkWithOneClose) {
    Open(*window);
    window->OnMessage(8, 0, 0);
    EXPECT_TRUE(sent.empty()) << "the pet is out";
    EXPECT_EQ(InteractionLock, 1);
    OwnPetOutFlag = 0;
    // Message 8 comes repeatedly, and the flag stays 0. The close request has to go out on the
    // first one and not again while its answer is awaited.
    for (int i = 0; i < 3; ++i)
        window->OnMessage(8, 0, 0);
    EXPECT_EQ(Sent(144).size(), 1u);
    // A hidden window asks nothing.
    manager->m_bNpcTalkPending = 0;
    // The pending flag is cleared by hand first; otherwise the silence below could come from a
    // close still waiting and not from the window being hidden.
    window->ShowAtNpc(0, 0, 0);
    sent.clear();
    window->OnMessage(8, 0, 0);
    EXPECT_TRUE(sent.empty());
}

// ---- accessories ------------------------------------------------------------------------------

class NpcAccessoryTest : public UpgradeWindowTest {
public:
    // Both accessory windows share one manager and one bag here, but each test opens just one of
    // them. Both are deleted before the manager goes.
    InterNPC_ACCUpgrade* upgrade = nullptr;
    InterNPC_ACCDisassemble* disassemble = nullptr;
    NpcAccessoryTest() {
        upgrade = new InterNPC_ACCUpgrade(manager.get());
        disassemble = new InterNPC_ACCDisassemble(manager.get());
    }
    ~NpcAccessoryTest() override {
        delete upgrade;
        delete disassemble;
    }
    // Counts the slots marked as open, whether or not they hold an icon.
    static int OpenSlots(const ListCtrl* row) {
        int n = 0;
        for (int i = 0; i < row->slotCount; ++i)
            n += row->slots[i].acceptedKind == kAccSlotOpen;
        return n;
    }
};

TEST_F(NpcAccessoryTest, TheAccessorysResultOpensSlotsDigitByDigit) {
    struct Case {
        uint16_t result;
        int common, native;
    };
    // The result is read as decimal digits. The last one, 1, accepts the accessory, the tens open
    // common slots and the hundreds native slots: 321 opens 2 common and 3 native. In 941 the
    // hundreds digit is 9, but the native row stops at 4. The book slot opens each time.
    for (const Case& c : {Case{21, 2, 0}, Case{321, 2, 3}, Case{11, 1, 0}, Case{1, 0, 0},
                          Case{941, 4, 4}}) {
        SCOPED_TRACE(c.result);
        Open(*upgrade);
        Forward(*upgrade, Answer(201, c.result, 10, kAccessory));
        ASSERT_NE(upgrade->accessoryGrid->At(0), nullptr);
        EXPECT_EQ(units, std::vector<std::string>{Tag(3308)});
        EXPECT_EQ(MarkOf(BagList, 10), 1);
        EXPECT_EQ(OpenSlots(upgrade->commonGrid), c.common);
        EXPECT_EQ(OpenSlots(upgrade->nativeGrid), c.native);
        EXPECT_EQ(OpenSlots(upgrade->bookGrid), 1);
        upgrade->ShowAtNpc(0, 0, 0);
        EXPECT_EQ(OpenSlots(upgrade->commonGrid), 0) << "closing closes every slot again";
        EXPECT_EQ(MarkOf(BagList, 10), 0);
    }
}

TEST_F(NpcAccessoryTest, MaterialsGoIntoTheFirstFreeOpenSlotOfTheirRow) {
    Open(*upgrade);
    // 31 accepts the accessory and opens three common slots and no native one. The sub-command
    // picks the row for what follows: 202 for common materials, 204 for the book.
    Forward(*upgrade, Answer(201, 31, 10, kAccessory));
    Forward(*upgrade, Answer(202, 1, 11, kCommon));
    Forward(*upgrade, Answer(202, 1, 13, kCommon));
    EXPECT_NE(upgrade->commonGrid->At(0), nullptr);
    EXPECT_NE(upgrade->commonGrid->At(1), nullptr);
    EXPECT_EQ(MarkOf(BagList, 13), 1);
    Forward(*upgrade, Answer(202, 1, 11, kCommon));
    EXPECT_NE(upgrade->commonGrid->At(2), nullptr);
    // A fourth has no open slot (three opened): nothing is placed.
    Forward(*upgrade, Answer(202, 1, 13, kCommon));
    EXPECT_EQ(upgrade->commonGrid->At(3), nullptr);
    Forward(*upgrade, Answer(204, 1, 12, kBook));
    EXPECT_EQ(units.back(), Tag(3316));
    EXPECT_NE(upgrade->bookGrid->At(0), nullptr);
}

// Go and cancel carry the id of the accessory now in the slot, so an emptied slot has to stop them
// even if the window accepted an accessory before. Cancel ends the talk either way.
TEST_F(NpcAccessoryTest, GoAndCancelNameTheAccessoryInTheSlotOrSendNothing) {
    Open(*upgrade);
    upgrade->OnMessage(1012, 98, 0);
    EXPECT_TRUE(Sent(80).empty()) << "go with the slot empty";
    upgrade->OnMessage(1012, 99, 0);
    EXPECT_TRUE(Sent(80).empty()) << "cancel with the slot empty";
    EXPECT_EQ(Sent(144).size(), 1u) << "the cancel still ends the talk";
    // Nothing answers the close in this test. Left set, the flag would keep the later close
    // request from being counted.
    manager->m_bNpcTalkPending = 0;  // the close's answer came
    Forward(*upgrade, Answer(201, 11, 10, kAccessory));
    // The failed go empties the slots: the id the window accepted is no longer in them.
    Forward(*upgrade, Answer(200, 0, 10, kAccessory));
    EXPECT_EQ(units.back(), Tag(3312));
    EXPECT_EQ(upgrade->accessoryGrid->At(0), nullptr);
    sent.clear();
    upgrade->OnMessage(1012, 98, 0);
    EXPECT_TRUE(Sent(80).empty());
    Forward(*upgrade, Answer(201, 11, 10, kAccessory));
    sent.clear();
    upgrade->OnMessage(1012, 98, 0);
    // The close button first sends the cancel, 205, because the go left the accessory in its slot,
    // and then ends the talk. Both packets hold the accessory's id as 8 bytes at offset 26.
    upgrade->OnMessage(1012, 97, 0);
    ASSERT_EQ(UpgradeSubs(), (std::vector<uint32_t>{200, 205}));
    EXPECT_EQ(W64(Sent(80)[0], 26), kAccessory);
    EXPECT_EQ(W64(Sent(80)[1], 26), kAccessory);
    EXPECT_EQ(Sent(144).size(), 1u) << "the close after the cancel";
}

TEST_F(NpcAccessoryTest, TheUpgradeAnswersByTheResultsLastDigit) {
    struct Case {
        uint16_t sub;
        int16_t result;
        int text;
        bool closes;
    };
    // 15 ends in 5 and gives text 2798. 30 is taken as a whole and closes the window, although it
    // ends in 0, which for the go means the failure with text 3312. -1 has to be read as signed:
    // as an unsigned word it is 65535, which also ends in 5. 206 belongs to the disassembly
    // window.
    const Case cases[] = {
        {200, 30, 387, true}, {205, 1, 3310, true}, {200, 1, 3311, false}, {201, 0, 2509, false},
        {203, 0, 2509, false}, {202, 0, 0, false},  {202, 4, 260, false},  {201, 15, 2798, false},
        {202, 6, 2798, false}, {203, 7, 2509, false}, {204, 8, 2488, false}, {200, 9, 4440, false},
        {200, 2, 0, false},   {200, -1, 0, false},  {206, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sub) + "/" + std::to_string(c.result));
        Open(*upgrade);
        Forward(*upgrade, Answer(c.sub, static_cast<uint16_t>(c.result), 10, kAccessory));
        EXPECT_EQ(units, c.text ? std::vector<std::string>{Tag(c.text)}
                                : std::vector<std::string>{});
        EXPECT_EQ(upgrade->Shown(), !c.closes);
        // Rows that close have already hidden the window; the others are closed here so that the
        // next row starts afresh.
        if (upgrade->Shown())
            upgrade->ShowAtNpc(0, 0, 0);
    }
    // The cost follows any answer; a hidden window takes no answer.
    Open(*upgrade);
    // The cost follows even a refusal. This window writes it as a chat line with separators and
    // text 229, not as a system line with text 833.
    Forward(*upgrade, Answer(202, 4, 10, kAccessory, 12000));
    EXPECT_EQ(units, (std::vector<std::string>{Tag(260), "12,000 gold"}));
    upgrade->ShowAtNpc(0, 0, 0);
    units.clear();
    Forward(*upgrade, Answer(200, 1, 10, kAccessory));
    EXPECT_TRUE(units.empty());
}

TEST_F(NpcAccessoryTest, DisassemblyNeedsAFreeBagSlotAndItsAccessory) {
    Open(*disassemble);
    disassemble->OnMessage(1012, 98, 0);
    EXPECT_TRUE(Sent(80).empty()) << "go with the slot empty";
    Forward(*disassemble, Answer(206, 1, 10, kAccessory));
    EXPECT_EQ(units, std::vector<std::string>{Tag(3308)});
    EXPECT_EQ(MarkOf(BagList, 10), 1);
    disassemble->OnMessage(1012, 98, 0);
    ASSERT_EQ(UpgradeSubs(), std::vector<uint32_t>{207});
    EXPECT_EQ(W64(Sent(80)[0], 26), kAccessory);
    // A bag full in slots 0 to 35: go is refused before anything is sent.
    std::vector<Held> full;
    // Fills the 36 slots and keeps the accessory in slot 10, so the full bag is the only reason
    // left to refuse the go. The last value differs from slot to slot.
    for (int s = 0; s < 36; ++s)
        full.push_back({s, s == 10 ? kAccessory : kCommon, 1, 100u + static_cast<uint64_t>(s)});
    // The bag is exchanged while the window stays open with its accessory placed, so the free
    // slots are looked up when go is pressed.
    Bag(full);
    sent.clear();
    lines.clear();
    disassemble->OnMessage(1012, 98, 0);
    EXPECT_TRUE(Sent(80).empty());
    EXPECT_EQ(SysTexts(), std::vector<int>{1325});
    EXPECT_EQ(lines[0].colour, 9);
    // Result 8 is the server's form of it and empties the slot; result 9 closes silently.
    units.clear();
    Forward(*disassemble, Answer(207, 8, 10, kAccessory));
    EXPECT_EQ(units, std::vector<std::string>{Tag(1325)});
    EXPECT_EQ(disassemble->accessoryGrid->At(0), nullptr);
    units.clear();
    Forward(*disassemble, Answer(207, 9, 10, kAccessory));
    EXPECT_TRUE(units.empty());
    EXPECT_FALSE(disassemble->Shown());
}

// Cancel sends 208 with the accessory's id and then the request that ends the talk. The server's
// answer to 208 gives text 818, hides the window and frees the bag item.
TEST_F(NpcAccessoryTest, DisassemblyCancelSendsItsAccessoryThenClosesTheTalk) {
    Open(*disassemble);
    Forward(*disassemble, Answer(206, 1, 10, kAccessory));
    sent.clear();
    disassemble->OnMessage(1012, 99, 0);
    ASSERT_EQ(UpgradeSubs(), std::vector<uint32_t>{208});
    EXPECT_EQ(W64(Sent(80)[0], 26), kAccessory);
    EXPECT_EQ(Sent(144).size(), 1u);
    Forward(*disassemble, Answer(208, 1, 10, kAccessory));
    EXPECT_EQ(units.back(), Tag(818));
    EXPECT_FALSE(disassemble->Shown());
    EXPECT_EQ(MarkOf(BagList, 10), 0);
}

// ---- combination ------------------------------------------------------------------------------

class NpcCollateTest : public UpgradeWindowTest {
public:
    InterNPCcollate* window = nullptr;
    NpcCollateTest() { window = new InterNPCcollate(manager.get()); }
    ~NpcCollateTest() override { delete window; }
};

// Go is sent even with no materials. Cancel looks at slot 0 alone, and new materials go after the
// last filled slot, so a gap in the row matters for both.
TEST_F(NpcCollateTest, GoIsAlwaysAskedAndCancelNeedsTheFirstMaterial) {
    Open(*window);
    window->OnMessage(1012, 98, 0);
    EXPECT_EQ(UpgradeSubs(), std::vector<uint32_t>{30}) << "go with no materials";
    sent.clear();
    // Materials fill after the last filled slot: with 0 and 2 taken the next goes to 3.
    Forward(*window, Answer(32, 1, 7, kAgingMaterial));
    Forward(*window, Answer(32, 1, 11, kCommon));
    Forward(*window, Answer(32, 1, 13, kCommon));
    EXPECT_EQ(units, (std::vector<std::string>{Tag(1129), Tag(1129), Tag(1129)}));
    window->ClearSlots();
    Forward(*window, Answer(32, 1, 7, kAgingMaterial));
    Forward(*window, Answer(32, 1, 11, kCommon));
    // The assert stops the test before a null icon could be moved between the slots below.
    ItemClass* second = dynamic_cast<ItemClass*>(window->materialGrid->At(1));
    ASSERT_NE(second, nullptr);
    // Builds the gap directly in the slot array, since answers fill in order. The icon is taken
    // out of its old slot as it goes into the new one, so no two slots hold the same pointer.
    window->materialGrid->objects[2] = second;  // slot 1's icon now in slot 2
    window->materialGrid->objects[1] = nullptr;
    Forward(*window, Answer(32, 1, 13, kCommon));
    EXPECT_NE(window->materialGrid->At(3), nullptr);
    // Slot 1 is free, but the search goes from the last filled slot, 2, and takes 3.
    EXPECT_EQ(window->materialGrid->At(1), nullptr);
    // Slot 0 empty: cancel sends nothing, though other slots hold icons.
    window->materialGrid->objects[1] = window->materialGrid->objects[0];
    window->materialGrid->objects[0] = nullptr;
    sent.clear();
    window->OnMessage(1012, 99, 0);
    EXPECT_TRUE(sent.empty());
}

// In this window the bag item is marked at the drop, before the server has answered. A refusal
// therefore has to take the mark back, or the item would stay drawn as in use with no icon placed.
TEST_F(NpcCollateTest, RefusalsUndoTheDropsMarkAndBadSlotsAreOnlyLogged) {
    Open(*window);
    struct Case {
        uint16_t result;
        int text;
    };
    for (const Case& c : {Case{9, 1137}, Case{10, 1131}, Case{18, 4439}}) {
        SCOPED_TRACE(c.result);
        MarkCollateDrop(7);
        EXPECT_EQ(MarkOf(BagList, 7), 1) << "drawn as in use from the drop on";
        units.clear();
        Forward(*window, Answer(32, c.result, 7, kAgingMaterial));
        EXPECT_EQ(units, std::vector<std::string>{Tag(c.text)});
        EXPECT_EQ(MarkOf(BagList, 7), 0);
        EXPECT_EQ(window->materialGrid->At(0), nullptr);
    }
    MarkCollateDrop(200);
    EXPECT_TRUE(Logged("NPCAging SetItemMask slot error:200"));
    units.clear();
    // A placement with a bag slot past the range is dropped whole: no text 1129 and no icon. The
    // enchant window differs here, logging the slot and still placing the icon.
    Forward(*window, Answer(32, 1, 150, kAgingMaterial));
    EXPECT_TRUE(Logged("collate  slot error:150 "));
    EXPECT_TRUE(units.empty());
    EXPECT_EQ(window->materialGrid->At(0), nullptr);
    // The go's answer: its text, the slots emptied, the cost line.
    Forward(*window, Answer(32, 1, 7, kAgingMaterial));
    lines.clear();
    // The cost of 900 gives one system line, "900<833>", after the go's text. The lines are
    // cleared just before, so the earlier steps do not count.
    Forward(*window, Answer(30, 1, 7, kAgingMaterial, 900));
    EXPECT_EQ(units.back(), Tag(1128));
    EXPECT_EQ(window->materialGrid->At(0), nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].scratch, "900<833>");
}

}  // namespace
}  // namespace enhancetest
