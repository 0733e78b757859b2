// Presses on a slot grid (pick up, put down, use, the release into empty space and its discard
// rules, the gate) and the answers of the grid's boxes by pending kind, each case with what it
// sets, the typed number or the button, and what came of it.
#include "app/Cursor.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectMessage.h"
#include "ui/ControlMessages.h"
#include "ui/InterWindow.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/UserFiles.h"
#include "windows/slots/UseFixture.h"

namespace slottest {
namespace {

constexpr int kLeft = 120, kRight = 121;

// Fixture for presses sent through a grid's own OnMessage. A press yields a UseOutcome with the
// texts shown and the requests sent. The hand is a Cursor member, so what was picked up, kept or
// let go is read from its draggedObject.
class SlotClick : public UseTest {
public:
    // No control is hovered at the start, so a press made before Over() counts as a release into
    // empty space. The three boxes are created here because later tests open them directly.
    SlotClick() {
        SetHoveredObjectIndex(kNoSlot);
        bag->CreateCountInputBox(600, 300);
        bag->CreateConfirmBox();
        bag->CreateTotalInputBox();
    }
    // The hovered index and the cursor mode are set through free functions and outlive the
    // fixture, so both are put back for the next test.
    ~SlotClick() override {
        hand.draggedObject = nullptr;
        SetHoveredObjectIndex(kNoSlot);
        ResetCursorModeForTests();
    }
    // The mouse over the bag's slot (laid out from (100, 100), 40 apart).
    void Over(int slot) {
        // Aims 5 pixels inside the slot's left edge: slot 4 begins at 260, so the mouse goes to x
        // 265.
        shell.mouseX = 100 + 40 * slot + 5;
        shell.mouseY = 105;
        SetHoveredObjectIndex(3);  // a control claims the hover
    }
    UseOutcome Press(ListCtrl& grid, int button) {
        return Run([&] { grid.OnMessage(UiMessageKind::kPress, button, 0); });
    }
    // Empties the whole queue, but hands over only entries addressed to this hand's serial; the
    // others are dropped. Call it after a press whose effect on the hand arrives as a message.
    void DeliverQueue() {
        while (ObjectMessageEntry* e = PopObjectMessage())
            if (e->targetSerial == hand.Serial())
                hand.OnMessage(e->kind, e->param, e->extra);
    }
    // Null both for an empty hand and for a dragged object that is not a SlotObject.
    SlotObject* Held() const { return dynamic_cast<SlotObject*>(hand.draggedObject); }

    Cursor hand;
};

TEST_F(SlotClick, LeftPicksUpAndPutsDownRightUses) {
    ItemClass& locked = Put(*bag, 2, 2100000005);
    locked.variantB = 1;
    Over(2);
    Press(*bag, kLeft);
    ASSERT_EQ(Held(), &locked);
    EXPECT_EQ(locked.itemId, 2100000005u) << "the pick-up leaves the id as it is";
    EXPECT_EQ(locked.ListId(), GridList::kBag);
    Over(4);
    const UseOutcome put = Press(*bag, kLeft);
    const auto move = put.First(26);
    // Stops the test before begin() + 6 is taken on an empty request.
    ASSERT_FALSE(move.empty());
    // Two pairs of list and slot: from list 1 (the bag) slot 2, to list 1 slot 4, matching the two
    // Over() calls.
    EXPECT_EQ((std::vector<uint8_t>(move.begin() + 6, move.begin() + 10)),
              (std::vector<uint8_t>{1, 2, 1, 4}));
    EXPECT_EQ(Held(), nullptr);

    Put(*bag, 5, 1000000500, 2);
    Over(5);
    EXPECT_EQ(Press(*bag, kRight).Sent(58), 1);
    dynamic_cast<ItemClass*>(bag->At(5))->inUseMark = 1;
    EXPECT_EQ(Press(*bag, kRight).Sent(58), 0) << "a marked item is not used";
    EXPECT_EQ(Press(*bag, kLeft).sent.size(), 0u);
    EXPECT_EQ(Held(), nullptr) << "nor picked up";
    Over(9);
    Press(*bag, kLeft);
    EXPECT_EQ(Held(), nullptr) << "an empty slot with an empty hand";
}

// Conditions that stop a press before the slot acts on it: chat mode 1, and cursor mode 7 for the
// left button only.
TEST_F(SlotClick, TheGate) {
    ItemClass& potion = Put(*bag, 1, 1000000500, 2);
    // The hand starts full so that finding it empty after the press proves it was cleared.
    hand.draggedObject = &potion;
    chatMode = 1;
    Over(1);
    EXPECT_TRUE(Press(*bag, kLeft).sent.empty());
    EXPECT_EQ(Held(), nullptr) << "chat mode 1 clears the hand";
    chatMode = 0;
    SetCursorMode(7);
    EXPECT_EQ(Press(*bag, kLeft).texts, std::vector<int>{2843});
    EXPECT_EQ(Held(), nullptr);
    // The mode is set afresh, so the right-click case does not depend on what the left press did
    // to it.
    SetCursorMode(7);
    EXPECT_EQ(Press(*bag, kRight).Sent(58), 1) << "a right click goes on in a sticky mode";
    ResetCursorModeForTests();
    // A box opened in an earlier frame closes on a left click elsewhere.
    bag->OpenCountInputBox(1, 0, 0, 2);
    // Moves to another frame, so the box no longer counts as opened in the current one. The
    // counter runs from 0 to 9999, so 9999 is followed by 0.
    InterfaceFrameCounter = (InterfaceFrameCounter + 1) % 10000;
    Press(*bag, kLeft);
    EXPECT_EQ(bag->pendingKind, 0);
    EXPECT_EQ(bag->countBox.frame->visible, 0);
}

// One row of the discard table. A null setup leaves the item just as Put() made it.
struct DiscardCase {
    const char* name;
    uint64_t id;
    int64_t count;
    std::function<void(SlotClick&, ItemClass&)> setup;
    std::vector<int> texts;
    bool held;        // the object is still in the hand afterwards
    int opcode;       // the request sent at once (0: none)
    int pendingKind;  // the box that opened
};

// Each row drops one bag item with nothing hovered. The outcome is one of three: request 14 at
// once, a box that asks first, or a refusal. In these rows the maps and the trade window keep the
// item in the hand, while a refusal because of the item itself empties it.
TEST_F(SlotClick, ReleaseIntoEmptySpaceThrowsAway) {
    const DiscardCase cases[] = {
        {"one plain item goes at once", 3001, 1, nullptr, {}, false, 14, 0},
        {"a stack asks for the count", 1000000500, 5, nullptr, {}, false, 0, 2},
        {"options ask for a yes", 3001, 1,
         [](SlotClick&, ItemClass& i) { i.options[0].amount = 3; }, {}, false, 0, 13},
        {"the trade window shown keeps the hand", 3001, 1,
         [](SlotClick& t, ItemClass&) { t.shownWindows.insert(InterfaceWindowSlot::kInterExchange); },
         {}, true, 0, 0},
        {"map 8001", 3001, 1, [](SlotClick& t, ItemClass&) { t.map = 8001; }, {40}, true, 0, 0},
        {"map 9001", 3001, 1, [](SlotClick& t, ItemClass&) { t.map = 9001; }, {40}, true, 0, 0},
        {"never thrown away", 1000000438, 1, nullptr, {879}, false, 0, 0},
        {"a time item", 3001, 1, [](SlotClick&, ItemClass& i) { i.timeKind = 2; }, {879}, false,
         0, 0},
        {"the 900,000 ids", 950000, 1, nullptr, {957}, false, 0, 0},
        {"1000000701", 1000000701, 1, nullptr, {346}, false, 0, 0},
        {"restriction bit 0", 3003, 1, nullptr, {880}, false, 0, 0},
    };
    // Sets bit 0 of the field at offset 588 for item 3003 alone, so the rows using 3001 are not
    // affected.
    tables.Item(3003).U32(588, 1);
    for (const DiscardCase& c : cases) {
        SCOPED_TRACE(c.name);
        ItemClass& item = Put(*bag, 6, c.id, c.count);
        // A recognisable serial, looked for below at offset 6 of the request.
        item.serial = 77;
        if (c.setup)
            c.setup(*this, item);
        hand.draggedObject = &item;
        SetHoveredObjectIndex(kNoSlot);
        const UseOutcome o = Press(*bag, kLeft);
        // Must come before the hand is checked, as the release may reach the cursor through the
        // queue.
        DeliverQueue();
        EXPECT_EQ(o.texts, c.texts);
        EXPECT_EQ(Held() != nullptr, c.held);
        // Rows that open a box expect no request yet; it would follow only from the answer.
        EXPECT_EQ(o.sent.size(), c.opcode ? 1u : 0u);
        if (c.opcode) {
            const auto d = o.First(14);
            ASSERT_EQ(d.size(), 102u);
            EXPECT_EQ(U64At(d, 6), 77u);
            EXPECT_EQ(d[0], 0) << "header id 0 from the bag";
            EXPECT_EQ(SlotFlashTable[0].active, 1) << "the source slot flashes";
        }
        EXPECT_EQ(bag->pendingKind, c.pendingKind);
        // Undoes what the row changed, so that a box, window or map number cannot decide the next
        // one. The ownExists link is installed after the grid reset so that it is in place for the
        // next row.
        bag->CloseInputBoxes();
        hand.draggedObject = nullptr;
        shownWindows.clear();
        map = 101;
        ResetSlotGridsForTests();
        ItemUseLinks().ownExists = [] { return true; };
    }
}

TEST_F(SlotClick, ThePetInventorysDiscardNamesThePet) {
    OwnPetInfo().id = 41234;
    ItemClass& item = Put(*pet, 3, 3001, 1);
    hand.draggedObject = &item;
    const auto d = Press(*pet, kLeft).First(14);
    ASSERT_EQ(d.size(), 102u);
    // The id is the first two bytes, low byte first: 41234 is 18 + 161 * 256. A discard from the
    // bag carries 0 here.
    EXPECT_EQ(d[0] | d[1] << 8, 41234);
    OwnPetInfo() = PetInfo{};
}

TEST_F(SlotClick, ReleasingAQuickBarEntryEmptiesItsShortcut) {
    ShortcutRecord* table = ShortcutTable();
    table[3] = {0, 5, 2, 1000000500};
    table[4] = {0, 6, 1, 3001};
    // Each entry sits at the same index as its shortcut record, which is how the release of slot 3
    // is matched with table[3].
    for (int slot : {3, 4}) {
        ItemClass& entry = Put(*quick, slot, table[slot].id);
        hand.draggedObject = &entry;
        Press(*quick, kLeft);
        DeliverQueue();
        EXPECT_EQ(Held(), nullptr);
    }
    EXPECT_EQ(table[3].kind, 0);
    EXPECT_EQ(table[3].count, 0);
    EXPECT_EQ(table[3].id, 1000000500u) << "a stackable item keeps its id";
    EXPECT_EQ(table[4].id, 0u);
    // The shortcut table is reached through a shared pointer, so the records are emptied for later
    // tests.
    table[3] = table[4] = ShortcutRecord{};
}

TEST_F(SlotClick, ThePetInventoryRefusesBoundIdsAndGrid19SelectsTheOwnCharacter) {
    RowGrid(GridList::kPetInventory, 16, 100, 100);
    ListCtrl* petGrid = FindGrid(GridList::kPetInventory);
    ItemClass& pouch = Put(*bag, 1, 1600001);
    // The item comes from the bag and is dropped on the pet's grid; the refusal shows text 1346
    // and also empties the hand.
    hand.draggedObject = &pouch;
    Over(2);
    EXPECT_EQ(Press(*petGrid, kLeft).texts, std::vector<int>{1346});
    EXPECT_EQ(Held(), nullptr);

    std::vector<int> selected;
    // Records each selected id, so the comparison below also proves that one press selects exactly
    // once.
    ItemUseLinks().selectTarget = [&](int id) { selected.push_back(id); };
    ListCtrl& self = RowGrid(GridList::kSelfSlot, 1, 100, 100);
    Put(self, 0, 3001);
    Over(0);
    Press(self, kLeft);
    EXPECT_EQ(selected, std::vector<int>{ownId});
}

// ---- the boxes -----------------------------------------------------------------------------------

struct ConfirmCase {
    int kind;
    const char* typed;
    int opcode;        // 0: nothing sent
    size_t countAt;    // where the count lies in the request
    int64_t count;
};

// Every held count is 50, which shows how each kind treats a larger number. Typing 80 sends
// nothing for kind 2, is cut to 50 for kinds 3, 5, 8 and 17, and goes out as 80 for kind 4. Zero,
// negative or empty input sends nothing in the rows that try it.
TEST_F(SlotClick, EnterConfirmsEachPendingKind) {
    DropPendingRequests& d = bag->dropPending;
    const ConfirmCase cases[] = {
        {2, "20", 14, 22, 20}, {2, "0", 0, 0, 0},     {2, "-3", 0, 0, 0},  {2, "80", 0, 0, 0},
        {3, "80", 146, 22, 50}, {3, "", 0, 0, 0},     {4, "80", 146, 22, 80},
        {5, "80", 148, 22, 50}, {6, "-1", 0, 0, 0},   {7, "30", 148, 22, 30},
        {8, "80", 153, 38, 50}, {8, "0", 0, 0, 0},
        {17, "80", 26, 10, 50}, {17, "20", 26, 10, 20}, {17, "-5", 0, 0, 0},
    };
    for (const ConfirmCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " typed " + c.typed);
        // Set again for every row, so an earlier answer cannot change the limit of a later one.
        d.discard.count = 50;
        d.sale.heldCount = 50;
        d.deposit.heldCount = d.withdrawal.heldCount = 50;
        d.trade.count = 50;
        d.move.count = 50;
        bag->OpenCountInputBox(1, 0, 0, c.kind);
        Type(c.typed);
        const UseOutcome o =
            Run([&] { bag->OnMessage(UiMessageKind::kEditKey, 0, 13); });
        // An ASSERT, because sent[0] is read right after it.
        ASSERT_EQ(o.sent.size(), c.opcode ? 1u : 0u);
        if (c.opcode) {
            EXPECT_EQ(OpcodeOf(o.sent[0]), c.opcode);
            const auto& p = o.sent[0];
            // Request 26 holds a four-byte count at offset 10, straight after its list and slot
            // bytes; the other requests hold eight bytes.
            const int64_t got = c.opcode == 26 ? U32At(p, c.countAt)
                                               : static_cast<int64_t>(U64At(p, c.countAt));
            EXPECT_EQ(got, c.count);
        }
        EXPECT_EQ(bag->pendingKind, 0) << "the boxes close in every case";
        EXPECT_EQ(bag->countBox.frame->visible, 0);
    }
    // The same kinds by the count box's OK.
    bag->OpenCountInputBox(1, 0, 0, 2);
    Type("7");
    EXPECT_EQ(Run([&] { bag->OnMessage(UiMessageKind::kClick, GridButton::kCountOk, 0); }).Sent(14),
              1);
    // Any other key cancels: nothing is sent and the chat line takes the focus back.
    bag->OpenCountInputBox(1, 0, 0, 2);
    Type("7");
    // Forgets earlier focus changes, so the single entry expected below comes from the cancel.
    chatFocus.clear();
    EXPECT_TRUE(Run([&] { bag->OnMessage(UiMessageKind::kEditKey, 0, 1); }).sent.empty());
    EXPECT_EQ(bag->pendingKind, 0);
    EXPECT_EQ(chatFocus, std::vector<intptr_t>{1});
}

// The OK buttons branch on the count: 1 sends the request at once, more opens a number box first.
TEST_F(SlotClick, TheConfirmButtonsOfTheDiscardAndTheSale) {
    DropPendingRequests& d = bag->dropPending;
    d.discard.count = 1;
    d.discard.sourceList = 1;
    d.discard.sourceSlot = 4;
    // Fills the slot that the pending discard names as its source, the one expected to flash.
    Put(*bag, 4, 3001);
    bag->OpenConfirmBox(0, 0, 0, 13);
    EXPECT_EQ(Run([&] { bag->OnInputButton(GridButton::kConfirmCOk, 0); }).Sent(14), 1);
    EXPECT_EQ(SlotFlashTable[0].slot, 4);
    d.discard.count = 5;
    bag->OpenConfirmBox(0, 0, 0, 13);
    EXPECT_TRUE(Run([&] { bag->OnInputButton(GridButton::kConfirmCOk, 0); }).sent.empty());
    EXPECT_EQ(bag->pendingKind, 2) << "a stack asks for its count";
    bag->CloseInputBoxes();
    d.sale.dealCount = 1;
    const auto sale = Run([&] { bag->OnInputButton(GridButton::kConfirmAOk, 0); }).First(146);
    ASSERT_FALSE(sale.empty());
    EXPECT_EQ(U32At(sale, 6), DealAction::kSell);
    // With 4 to sell, the OK opens the total box as kind 3 instead of sending.
    d.sale.dealCount = 4;
    Run([&] { bag->OnInputButton(GridButton::kConfirmAOk, 0); });
    EXPECT_EQ(bag->pendingKind, 3);
    EXPECT_EQ(bag->totalBox.frame->visible, 1);
    bag->CloseInputBoxes();
    // The quest page's OK hands the pending discard to the inventory window.
    Run([&] { bag->OnInputButton(GridButton::kQuestOk, 0); });
    InterfaceWindowSlot to{};
    EXPECT_TRUE(HandedOver(HandOverOp::kUseShow, &to));
    EXPECT_EQ(to, InterfaceWindowSlot::kInterInventory);
}

TEST_F(SlotClick, TheSecondConfirmBoxsCopyIsFreedWhenNotPlaced) {
    bag->CreateSecondConfirmBox();
    // The three ways to answer: Cancel, OK, and 0 standing for the Enter key.
    for (int answer : {GridButton::kConfirmBCancel, GridButton::kConfirmBOk, 0}) {
        SCOPED_TRACE(answer);
        // A new copy for each round. Opening the box hands it over, so the test must not use it
        // after the answer.
        ItemClass* copy = Item(3001, 1);
        bag->OpenSecondConfirmBox(copy, 1, 0);
        ASSERT_EQ(bag->keptItem, copy);
        if (answer)
            bag->OnInputButton(answer, 0);
        else
            bag->OnInputKey(0, 13);  // the manufacture window is not on its page 1
        EXPECT_EQ(bag->keptItem, nullptr);
    }
}

}  // namespace
}  // namespace slottest
