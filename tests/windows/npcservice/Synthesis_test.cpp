// The ghost and disassembly frames of the mixture window and the soul-stone window: the tool's
// grant, placements answered by the server, the go and its outcome lines, the refusals, the
// masks of the bag items, and which copy of a server packet each window reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CareFixture.h"
#include "net/GameEntryLinks.h"
#include "ui/ButtonClass.h"
#include "ui/MessageUnit.h"
#include "windows/items/EnhanceCommon.h"
#include "windows/npcservice/InterGibo.h"
#include "windows/npcservice/InterSoulStone.h"
#include "windows/slots/DragDrop.h"

namespace {

using caretest::CareTest;
using fakes::PacketWriter;
using npctest::S;

constexpr uint64_t kGhostTool = 1000000330, kSoulTool = 1000000367, kBlade = 1010,
                   kGem = 1000000340, kCore = 1000000341, kCharm = 1000000342;
// Two slots hold the same charm id, so only the slot number tells which of them an answer placed.
constexpr int kToolSlot = 3, kBladeSlot = 6, kGemSlot = 7, kCharmSlot = 8, kCoreSlot = 9,
              kSecondCharmSlot = 12, kSoulSlot = 4;

// Keeps the numbers of kind 2 sounds alone, so other interface sounds don't disturb the exact
// lists the tests compare.
struct Voices : EntryInterfaceLink {
    std::vector<int> numbers;
    void PlayInterfaceSound(int kind, int number, int32_t) override {
        if (kind == 2)
            numbers.push_back(number);
    }
};

// Fills the bag with both tools and the materials, and records what the windows put out: packets
// in sent, chat units in units, system lines in lines and voices in voices. The tests play the
// server by building answers and handing them to the window or the manager.
class Synthesis : public CareTest {
public:
    Voices voices;
    std::vector<std::string> units;

    Synthesis() {
        // Starts from the chat's present registration and replaces only its query, so its other
        // operations stay as they were.
        InterfaceWindowOps chat = InterfaceWindowRegistration(S::kInterChat);
        chat.query = [this](OBJECT*, InterfaceQuery q, intptr_t arg) -> intptr_t {
            if (q != InterfaceQuery::kAddMessageUnit)
                return 0;
            // The handler owns the unit it is given: it copies the text, deletes the unit and
            // returns 1. Queries of another kind return 0 and are left alone.
            auto* unit = reinterpret_cast<MessageUnit*>(arg);
            units.emplace_back(unit->Text());
            delete unit;
            return 1;
        };
        RegisterInterfaceWindow(S::kInterChat, chat);
        SetEntryInterfaceLink(&voices);
        // A fixed seed makes the chosen voice predictable: 5 % 3 = 2 is added to the first voice
        // of a group, which gives 18 for a group starting at 16.
        enhance::VoiceSeed() = [] { return 5u; };
        // Each text becomes its own number in angle brackets, so an expected line such as <255>
        // names the text that was used.
        for (int n : {128, 203, 255, 257, 260, 818, 878, 929, 1321, 2509, 2798, 3202, 3203, 3213,
                      3214, 3242, 3243})
            SetText(n, ("<" + std::to_string(n) + ">").c_str());
        SetText(833, " gold");
        // A text that asks for a number where the name goes is shown as it stands.
        SetText(3201, "%s in place");
        SetText(2779, "%s made");
        ItemRow(kGhostTool, "GhostTool", 0, 0, 0);
        ItemRow(kSoulTool, "SoulTool", 0, 0, 0);
        ItemRow(kBlade, "Blade", 3, 0, 0);
        ItemRow(kGem, "Gem", 27, 0, 0);
        ItemRow(kCore, "Core", 28, 0, 0);
        ItemRow(kCharm, "Charm", 11, 0, 0);
        Put(kToolSlot, kGhostTool);
        Put(kSoulSlot, kSoulTool);
        Put(kBladeSlot, kBlade);
        Put(kGemSlot, kGem);
        Put(kCharmSlot, kCharm);
        Put(kSecondCharmSlot, kCharm);
        Put(kCoreSlot, kCore);
    }
    ~Synthesis() override {
        // The manager belongs to the base fixture and would outlive this class's members.
        // Resetting it first lets the windows go while units and voices, which the chat handler
        // and the sound link point to, still exist.
        manager.reset();
        SetEntryInterfaceLink(nullptr);
        enhance::VoiceSeed() = [] { return 0u; };
    }

    InterGibo& G() { return *manager->WindowAs<InterGibo>(S::kInterGibo); }
    InterSoulStone& Soul() { return *manager->WindowAs<InterSoulStone>(S::kInterSoulStone); }

    // Builds a server answer to an upgrade request: sub-command at 6, result at 8, bag slot at 22,
    // item id at 26, cost at 90 and the value read back as the expire time at 102. The default
    // total of 106 just holds that last field (102 + 4); a smaller total makes a cut answer.
    static PacketWriter Upgrade(uint16_t sub, int16_t result, uint32_t slot = 0, uint64_t id = 0,
                                int64_t cost = 0, int total = 106) {
        PacketWriter w(7, 81, total);
        w.U16(6, sub).U16(8, static_cast<uint16_t>(result)).U32(22, slot);
        w.S64(26, static_cast<int64_t>(id)).U32(34, 1234).S64(90, cost).U32(102, 777);
        return w;
    }
    // The ghost frame reads Receive's copy (extra 0).
    void ToGibo(PacketWriter w) { Deliver(G(), w, 0); }
    // The soul-stone window reads the manager's forward.
    void ToManager(PacketWriter w) { Dispatch(w); }

    // The tool used from the bag and granted: the frame is open with the tool registered.
    void OpenGhost() {
        // The use only sends a request; the frame opens on the answer, so both steps are needed in
        // this order. A failed ASSERT here leaves the helper but not the calling test.
        HandOverUse(S::kInterGibo, kToolSlot);
        ToGibo(Reply(146, 1, 0));
        ASSERT_TRUE(G().GhostShown());
    }
    void OpenSoul() {
        HandOverUse(S::kInterSoulStone, kSoulSlot);
        // This grant has its own sub-command, 122, and goes through the manager because the window
        // ignores direct copies.
        ToManager(Reply(122, 1, 0));
        ASSERT_TRUE(Soul().Shown());
    }
    intptr_t HandOverUse(InterfaceWindowSlot window, int slot) {
        SlotHandOver h;
        h.op = HandOverOp::kUseRequestOpen;
        h.list = GridList::kBag;
        h.slot = slot;
        return HandOver(window, h);
    }
    // Asks which bag slot the window's tool is held from. The answer is the slot plus one, so 0
    // can mean that no tool is in use: the ghost tool in slot 3 gives 4.
    static intptr_t Keeps(InterfaceWindowSlot window) {
        SlotHandOver h;
        h.op = HandOverOp::kUseKeepsItem;
        return HandOver(window, h);
    }
    // The sub-commands of the upgrade requests sent.
    std::vector<uint32_t> Subs() const {
        // Keeps the sending order but drops every packet whose number isn't 80, such as the tool's
        // use request (144), so tests can compare the whole list.
        std::vector<uint32_t> out;
        for (const auto& p : sent)
            if (Half(p, 2) == 80)
                out.push_back(Word(p, 6));
        return out;
    }
    // Called before a step so that the checks after it see only what that step caused.
    void Clear() {
        sent.clear();
        lines.clear();
        units.clear();
        voices.numbers.clear();
    }
    // Looks at the first cell alone, which is where an answer puts its item; the tests read null
    // as an empty grid.
    ItemClass* In(ListCtrl* grid) { return AsItem(grid->At(0)); }
    // The slot must hold an item, because the result of BagAt is dereferenced unchecked.
    bool Masked(int slot) { return BagAt(slot)->inUseMark != 0; }
};

TEST_F(Synthesis, TheGhostToolOpensTheFrameOnlyOnTheGrantAndMasksTheTools) {
    HandOverUse(S::kInterGibo, kToolSlot);
    // Using the tool sends a single 30-byte request with sub-command 146 and opens nothing yet;
    // the frame waits for the server.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 30u);
    EXPECT_EQ(Half(sent[0], 2), 144);
    EXPECT_EQ(Word(sent[0], 6), 146u);
    EXPECT_FALSE(G().GhostShown());
    Clear();
    // The flag is set by hand to show that a grant naming another character still ends the pending
    // state, though it must not open this player's frame.
    manager->m_bNpcTalkPending = 1;
    ToGibo(Reply(146, 1, 0, 0, 34, 8));  // another character's grant
    EXPECT_EQ(manager->m_bNpcTalkPending, 0);
    EXPECT_FALSE(G().GhostShown());
    ToGibo(Reply(146, 1, 0));
    ASSERT_TRUE(G().GhostShown());
    // Opening registers the tool at once with sub-command 174. Its slot and id stand 16 and 20
    // bytes after the sub-command at offset 6.
    ASSERT_EQ(Subs(), std::vector<uint32_t>{174});
    EXPECT_EQ(sent[0].size(), 110u);
    EXPECT_EQ(Word(sent[0], 6 + 16), static_cast<uint32_t>(kToolSlot)) << "the tool's bag slot";
    EXPECT_EQ(Word(sent[0], 6 + 20), static_cast<uint32_t>(kGhostTool));
    EXPECT_TRUE(Masked(kToolSlot));
    EXPECT_TRUE(Masked(kSoulSlot)) << "every synthesis tool";
    EXPECT_FALSE(Masked(kBladeSlot));
    EXPECT_EQ(Keeps(S::kInterGibo), kToolSlot + 1);
    // The slot controls take a drop only while the grid's owner counts as shown.
    EXPECT_NE(G().ghostLists[0]->owner, nullptr);
    EXPECT_TRUE(static_cast<INTERBASE*>(G().ghostLists[0]->owner)->visible);
    // The soul-stone tool is refused while the ghost frame is in use (the item use's check).
    EXPECT_NE(Keeps(S::kInterGibo), 0);
    // Message 8 raises the interaction lock while the frame is shown; the close below has to lower
    // it again.
    G().OnMessage(8, 0, 0);
    EXPECT_EQ(InteractionLock, 1);
    Clear();
    // Control 100 closes the ghost frame: it sends 179, lifts the masks of both tools and frees
    // the held slot, so Keeps goes back to 0.
    G().OnMessage(1012, 100, 0);
    EXPECT_EQ(Subs(), std::vector<uint32_t>{179});
    EXPECT_FALSE(G().GhostShown());
    EXPECT_FALSE(Masked(kToolSlot));
    EXPECT_FALSE(Masked(kSoulSlot));
    EXPECT_EQ(InteractionLock, 0);
    EXPECT_EQ(Keeps(S::kInterGibo), 0);
    EXPECT_FALSE(G().visible);
    // 179's answer arrives after the frame closed: no line.
    ToGibo(Upgrade(179, 1));
    EXPECT_TRUE(units.empty());
}

TEST_F(Synthesis, PlacementsGoAndTheMadeLineWithItsCost) {
    OpenGhost();
    Clear();
    G().OnMessage(1012, 101, 0);
    EXPECT_EQ(LineTexts(), std::vector<int>{2798}) << "go without items";
    EXPECT_TRUE(sent.empty());
    // Each placement answer has its own grid: 171 fills ghostLists[0] and 172 fills ghostLists[2].
    // The item appears and its bag slot is masked only when the answer arrives.
    ToGibo(Upgrade(171, 1, kBladeSlot, kBlade));
    ToGibo(Upgrade(172, 1, kGemSlot, kGem));
    ASSERT_NE(In(G().ghostLists[0]), nullptr);
    EXPECT_EQ(In(G().ghostLists[0])->itemId, kBlade);
    EXPECT_EQ(In(G().ghostLists[2])->itemId, kGem);
    EXPECT_TRUE(Masked(kBladeSlot));
    EXPECT_TRUE(Masked(kGemSlot));
    EXPECT_EQ(units, (std::vector<std::string>{"<255>", "Gem in place"}));
    // A second main item for a taken slot changes nothing.
    ToGibo(Upgrade(171, 1, kCoreSlot, kCore));
    EXPECT_EQ(In(G().ghostLists[0])->itemId, kBlade);
    EXPECT_FALSE(Masked(kCoreSlot));
    Clear();
    G().OnMessage(1012, 101, 0);
    EXPECT_EQ(Subs(), std::vector<uint32_t>{170});
    Clear();
    // Result 1 with a cost of 2500 gives a chat line for the outcome and a separate system line,
    // "2500 gold". The frame then closes by itself, which sends 179 and frees the two materials
    // and the tool.
    ToGibo(Upgrade(170, 1, 0, 0, 2500));
    EXPECT_EQ(units, std::vector<std::string>{"<3202>"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].scratch, "2500 gold");
    EXPECT_EQ(voices.numbers, std::vector<int>{16 + 5 % 3}) << "the success voice, seeded";
    EXPECT_FALSE(G().GhostShown());
    EXPECT_EQ(Subs(), std::vector<uint32_t>{179});
    EXPECT_FALSE(Masked(kBladeSlot));
    EXPECT_FALSE(Masked(kGemSlot));
    EXPECT_FALSE(Masked(kToolSlot));
    EXPECT_EQ(In(G().ghostLists[0]), nullptr);
}

TEST_F(Synthesis, TwoKindElevenAnswersLeaveTheSecondIconAndOneMask) {
    OpenGhost();
    ToGibo(Upgrade(171, 1, kBladeSlot, kBlade));
    ToGibo(Upgrade(173, 1, kCharmSlot, kCharm));
    // Unlike the main slot, this one gives way to a newer answer: the charm from slot 12 replaces
    // the one from slot 8, and the mask moves with it.
    ToGibo(Upgrade(173, 1, kSecondCharmSlot, kCharm));
    ASSERT_NE(In(G().ghostLists[1]), nullptr);
    EXPECT_EQ(G().ghostBagSlots[1], kSecondCharmSlot);
    EXPECT_FALSE(Masked(kCharmSlot)) << "the first icon went with its mask";
    EXPECT_TRUE(Masked(kSecondCharmSlot));
    Clear();
    ToGibo(Upgrade(173, 1, 66, kCharm));
    // The slot and item are valid here, so the short total of 89 is the only reason for the answer
    // to be dropped.
    ToGibo(Upgrade(173, 1, kCharmSlot, kCharm, 0, 89));
    EXPECT_EQ(G().ghostBagSlots[1], kSecondCharmSlot) << "a slot outside the bag, a cut answer";
    EXPECT_TRUE(units.empty());
}

TEST_F(Synthesis, ServerRefusalsClearTheirOwnFrameOnly) {
    OpenGhost();
    ToGibo(Upgrade(171, 1, kBladeSlot, kBlade));
    Npc(9, "Sage", 0, "Hello", {142}, 0);
    OpenTalk(9);
    // The disassembly frame now opens beside the ghost frame. Both belong to one window, so each
    // refusal below has to be matched to its frame by sub-command.
    Grant(142, 9);
    ASSERT_TRUE(G().DisassemblyShown());
    ToGibo(Upgrade(191, 1, kCoreSlot, kCore));
    ASSERT_NE(In(G().disassemblyLists[0]), nullptr);
    Clear();
    // A disassembly refusal empties the disassembly slots; the ghost frame keeps its item.
    ToGibo(Upgrade(191, 2));
    EXPECT_EQ(units, std::vector<std::string>{"<3242>"});
    EXPECT_EQ(In(G().disassemblyLists[0]), nullptr);
    EXPECT_FALSE(Masked(kCoreSlot));
    ASSERT_NE(In(G().ghostLists[0]), nullptr);
    EXPECT_TRUE(Masked(kBladeSlot));
    struct Case {
        int16_t result;
        const char* line;
        bool closes;
    };
    // Result 3 empties the slots but leaves the frame open, so the next round can place the blade
    // again. Result 4 closes the frame and therefore has to come last.
    for (const Case& c : {Case{3, "<3243>", false}, Case{4, "<260>", true}}) {
        SCOPED_TRACE(c.result);
        ToGibo(Upgrade(171, 1, kBladeSlot, kBlade));
        Clear();
        ToGibo(Upgrade(172, c.result));
        EXPECT_EQ(units, std::vector<std::string>{c.line});
        EXPECT_EQ(In(G().ghostLists[0]), nullptr);
        EXPECT_FALSE(Masked(kBladeSlot));
        EXPECT_EQ(G().GhostShown(), !c.closes);
    }
    EXPECT_FALSE(Masked(kToolSlot)) << "result 4 ends the tool's use";
    EXPECT_EQ(Keeps(S::kInterGibo), 0);
}

TEST_F(Synthesis, TheDisassemblyFrameAtTheNpcItsCancelAndClose) {
    // Kind 140 is the marriage NPC's divorce; 142 the disassembly.
    int divorces = 0;
    NpcBoxLinks().divorce = [&divorces] { ++divorces; };
    Npc(9, "Sage", 0, "Hello", {142, 140}, 0);
    OpenTalk(9);
    // Both menu entries are granted in the same way, but 140 only calls the divorce link; the
    // frame must stay closed until 142.
    Grant(140, 9);
    EXPECT_EQ(divorces, 1);
    EXPECT_FALSE(G().DisassemblyShown());
    Grant(142, 9);
    ASSERT_TRUE(G().DisassemblyShown());
    EXPECT_FALSE(Box().Shown()) << "the box hides behind the frame";
    Clear();
    // Control 104 is the disassembly's go; with nothing placed it shows text 2798, as the ghost
    // frame's go does.
    G().OnMessage(1012, 104, 0);
    EXPECT_EQ(LineTexts(), std::vector<int>{2798});
    ToGibo(Upgrade(191, 1, kBladeSlot, kBlade));
    ToGibo(Upgrade(192, 1, kCoreSlot, kCore));
    Clear();
    // Cancel and close both send 199. Control 105 empties the slots and lifts the masks but keeps
    // the frame, while control 103 further down also hides the frame and ends the talk.
    G().OnMessage(1012, 105, 0);
    EXPECT_EQ(Subs(), std::vector<uint32_t>{199});
    EXPECT_TRUE(G().DisassemblyShown()) << "cancel keeps the frame";
    EXPECT_EQ(In(G().disassemblyLists[0]), nullptr);
    EXPECT_FALSE(Masked(kBladeSlot));
    ToGibo(Upgrade(191, 1, kBladeSlot, kBlade));
    ToGibo(Upgrade(192, 1, kCoreSlot, kCore));
    Clear();
    G().OnMessage(1012, 104, 0);
    EXPECT_EQ(Subs(), std::vector<uint32_t>{190});
    // Here success is result 0, where the ghost frame's is 1. The voices of this group start at
    // 19, so the seed gives 19 + 2 = 21.
    ToGibo(Upgrade(190, 0, 0, 0, 700));
    EXPECT_EQ(units, std::vector<std::string>{"<3213>"});
    EXPECT_EQ(lines.at(0).scratch, "700 gold");
    EXPECT_EQ(voices.numbers, std::vector<int>{19 + 5 % 3});
    EXPECT_FALSE(Masked(kCoreSlot));
    Clear();
    G().OnMessage(1012, 103, 0);
    EXPECT_EQ(Subs(), std::vector<uint32_t>{199});
    EXPECT_EQ(Closes(), 1) << "the close ends the talk";
    EXPECT_FALSE(G().DisassemblyShown());
}

TEST_F(Synthesis, TheSoulStoneWindowRegistersTheToolAndClosesOnTheMadeAnswer) {
    OpenSoul();
    EXPECT_EQ(Subs(), std::vector<uint32_t>{152});
    // The use request went out first, so the tool's registration is the last packet sent.
    EXPECT_EQ(Word(sent.back(), 6 + 16), static_cast<uint32_t>(kSoulSlot));
    EXPECT_EQ(Word(sent.back(), 6 + 20), static_cast<uint32_t>(kSoulTool));
    EXPECT_TRUE(Masked(kToolSlot));
    EXPECT_EQ(Keeps(S::kInterSoulStone), kSoulSlot + 1);
    EXPECT_TRUE(Soul().visible) << "its grids take drops";
    // One copy: Receive's own delivery (extra 0) is not the window's.
    PacketWriter direct = Upgrade(151, 1, kBladeSlot, kBlade);
    Deliver(Soul(), direct, 0);
    EXPECT_EQ(In(Soul().mainList), nullptr);
    // The same answer that was ignored as a direct copy is taken when the manager forwards it.
    ToManager(Upgrade(151, 1, kBladeSlot, kBlade));
    ASSERT_NE(In(Soul().mainList), nullptr);
    // 777 is the value Upgrade writes at offset 102, so the placed item takes its expire time from
    // the answer.
    EXPECT_EQ(In(Soul().mainList)->GetExpireTime(), 777);
    EXPECT_EQ(Soul().registeredItemId, kBlade);
    EXPECT_TRUE(Masked(kBladeSlot));
    Clear();
    Soul().OnMessage(1012, 98, 0);
    ASSERT_EQ(Subs(), std::vector<uint32_t>{150});
    // In the OK request the tool's slot and id move to 4 and 8 bytes after the sub-command, and
    // the id at 20, where the registration had the tool, is now the blade's.
    EXPECT_EQ(Word(sent[0], 6 + 4), static_cast<uint32_t>(kSoulSlot));
    EXPECT_EQ(Word(sent[0], 6 + 8), static_cast<uint32_t>(kSoulTool));
    EXPECT_EQ(Word(sent[0], 6 + 20), static_cast<uint32_t>(kBlade));
    EXPECT_TRUE(Soul().okButton->IsDisabled()) << "a second OK waits for the answer";
    Clear();
    ToManager(Upgrade(150, 1));
    EXPECT_EQ(units, std::vector<std::string>{"Blade made"});
    EXPECT_TRUE(lines.empty()) << "no cost line for a cost of 0";
    EXPECT_FALSE(Soul().Shown());
    // The button has to be enabled again on closing, or the next opening would start with an OK
    // that can't be pressed.
    EXPECT_FALSE(Soul().okButton->IsDisabled());
    EXPECT_EQ(Subs(), std::vector<uint32_t>{159});
    EXPECT_FALSE(Masked(kBladeSlot));
    EXPECT_FALSE(Masked(kSoulSlot));
    EXPECT_EQ(Keeps(S::kInterSoulStone), 0);
}

TEST_F(Synthesis, SoulStoneRefusalsCloseTheWindow) {
    struct Case {
        int16_t result;
        int line;    // a chat line's text, or 0
        int system;  // a system line's text, or 0
    };
    // Results 4, 5 and 6 answer with a chat line and 12 with a system line instead; the other list
    // must stay empty. Each of them closes the window, so every round opens it anew.
    for (const Case& c : {Case{4, 260, 0}, Case{5, 878, 0}, Case{6, 2509, 0}, Case{12, 0, 1321}}) {
        SCOPED_TRACE(c.result);
        OpenSoul();
        ToManager(Upgrade(151, 1, kBladeSlot, kBlade));
        Clear();
        ToManager(Upgrade(153, c.result));
        EXPECT_EQ(units, c.line ? std::vector<std::string>{"<" + std::to_string(c.line) + ">"}
                                : std::vector<std::string>{});
        EXPECT_EQ(LineTexts(), c.system ? std::vector<int>{c.system} : std::vector<int>{});
        EXPECT_FALSE(Soul().Shown());
        EXPECT_FALSE(Masked(kBladeSlot));
        EXPECT_FALSE(Masked(kSoulSlot));
        EXPECT_EQ(Subs(), std::vector<uint32_t>{159});
    }
}

TEST_F(Synthesis, EachToolWaitsWhileTheOtherWindowIsInUse) {
    OpenSoul();
    EXPECT_NE(Keeps(S::kInterSoulStone), 0) << "the ghost tool's use is refused (929)";
    // Closing the soul-stone window gives up its hold on the tool, which has to happen before the
    // ghost tool can be used.
    Soul().OnMessage(1012, 99, 0);
    EXPECT_EQ(Keeps(S::kInterSoulStone), 0);
    OpenGhost();
    EXPECT_NE(Keeps(S::kInterGibo), 0);
    // Escape runs the ghost close.
    Clear();
    // Closing through the manager has to send the same 179 as the frame's own close button, so
    // that the server also learns the tool is no longer in use.
    manager->CloseTopWindow();
    EXPECT_FALSE(G().GhostShown());
    EXPECT_EQ(Subs(), std::vector<uint32_t>{179});
}

}  // namespace
