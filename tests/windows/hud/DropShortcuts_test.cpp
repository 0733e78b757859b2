// Putting a held object down on the HUD's quick bar: the real HUD with its slot grids and the
// bag list in the inventory's slot; each case shows the records the drop wrote, the shortcut
// registrations it sent (4119) and the bar's rebuild (1074).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "windows/manager/ManagerFixture.h"
#include "HudFixture.h"
#include "app/Cursor.h"
#include "framework/GameDataTables.h"
#include "framework/ObjectMessage.h"
#include "windows/hud/InterMAIN.h"
#include "windows/manager/UserFiles.h"
#include "windows/items/BagList.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/MugongClass.h"
#include "windows/slots/QuickClass.h"
#include "windows/hud/HudInstall.h"
#include "windows/slots/SlotsInstall.h"

namespace {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;

constexpr uint64_t kPotion = 2001;
constexpr uint64_t kElixir = 2002;
constexpr uint64_t kBarred = 2003;      // restriction bit 8
constexpr uint64_t kPetFood = 2004;     // job byte 7: the pet quick bar's
constexpr uint64_t kAutoPotion = 1008000034;

// A bag item arrives through SendBag, DropOn puts it on the bar, and RunQueue hands the queued
// rebuild to the HUD. A drop changes the shortcut records at once, but the bar's slot objects
// follow only with the rebuild, so a case that looks at Slot() after a drop has to run the queue
// first.
class DropShortcuts : public fakes::ManagerFixture {
protected:
    DropShortcuts() {
        hud.screenW = 1024;
        hud.screenH = 768;
        windows.Ops(S::kInterMAIN).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterMAIN(300, 200, 0, &m);
        };
        windows.Apply();
        InstallSlotControls();
        InstallHudWindowLinks();
        InstallInventory();
        ResetGameData();
        GameData().SizeTables();
        int k = 0;
        // The position in this list is the row in the item table, so the two writes below by index
        // 2 and 3 mean kBarred and kPetFood. Reordering the ids would move those properties to
        // other items.
        for (uint64_t id : {kPotion, kElixir, kBarred, kPetFood, kAutoPotion})
            GameData().items[static_cast<size_t>(k++)].SetU64(0, id);
        GameData().items[2].SetU32(588, 0x100);
        GameData().items[3].SetU8(74, 7);
        for (ShortcutRecord* r = ShortcutTable(); r != ShortcutTable() + kShortcutCount; ++r)
            *r = ShortcutRecord{};
        QuickSlotPage = 0;
        Build();
        // Whatever building the windows queued is dropped here, so that the first RunQueue of a
        // case counts only what the case caused.
        ClearObjectMessageQueue();
        cursor.dragging = 1;
    }
    // The held object may be a local of the test body, which is already destroyed when this runs,
    // so the cursor lets go of it before the manager is taken down. The slot grids and item tables
    // are shared by the process and are emptied for the next case.
    ~DropShortcuts() override {
        cursor.draggedObject = nullptr;
        ClearObjectMessageQueue();
        manager.reset();
        HudSlotGrids() = {};
        ResetGameData();
    }
    InterMAIN& Hud() { return *manager->WindowAs<InterMAIN>(S::kInterMAIN); }
    ListCtrl& Bar() { return *dynamic_cast<ListCtrl*>(QuickSlotList); }
    // Null when the bar slot is empty or holds an object of another class, since the cast fails
    // quietly; check it before use where the slot's content is in question.
    QuickClass* Slot(int i) { return dynamic_cast<QuickClass*>(Bar().At(i)); }
    ItemClass* Bag(int i) { return dynamic_cast<ItemClass*>(BagList->At(i)); }

    struct BagItem {
        int slot;
        uint64_t id;
        uint16_t count;
        int32_t secondOptionCode = 0;
    };
    void SendBag(std::vector<BagItem> items) {
        PacketWriter w(7, 113, kBagContentsSize);
        for (const BagItem& b : items) {
            // Records are 88 bytes long and start at offset 14: bag slot 4 begins at 14 + 352 =
            // 366, with its id at 374, its count at 382 and its second option code at 390.
            const int r = 14 + 88 * b.slot;
            w.S64(r, 100 + b.slot).S64(r + 8, static_cast<int64_t>(b.id)).U16(r + 16, b.count);
            w.U32(r + 24, static_cast<uint32_t>(b.secondOptionCode));
        }
        Dispatch(w);
        // Drains the queue after the bag arrives, so rebuilds caused by the bag are not counted as
        // the drop's.
        RunQueue();
    }
    // The queued rebuilds reach the HUD; their parameters are kept.
    int RunQueue() {
        int rebuilds = 0;
        // Entries of other kinds are taken off and discarded. A rebuild that is queued while an
        // earlier one is being handled is still met by this loop and counted.
        while (ObjectMessageEntry* e = PopObjectMessage()) {
            if (e->kind != kMsgQuickSlotRebuild)
                continue;
            ++rebuilds;
            rebuildParams.push_back(e->param);
            Hud().OnMessage(e->kind, e->param, e->extra);
        }
        return rebuilds;
    }
    void Record(int i, uint8_t kind, uint8_t source, uint16_t count, uint64_t id) {
        ShortcutTable()[i] = ShortcutRecord{kind, source, count, id};
    }
    // Picks the sent packets by opcode, stored low byte first at offset 2: 4119 is 0x1017, so the
    // bytes are 0x17 and 0x10. The size test comes first because shorter packets have no opcode to
    // read.
    std::vector<std::vector<uint8_t>> Registrations() {
        std::vector<std::vector<uint8_t>> out;
        for (auto& p : sent)
            if (p.size() >= 4 && (p[2] | p[3] << 8) == 4119)
                out.push_back(p);
        return out;
    }
    // One put-down on bar slot n; the lines, the registrations and the rebuilds it made.
    void DropOn(SlotObject* held, int n) {
        sent.clear();
        lines.clear();
        rebuildParams.clear();
        cursor.draggedObject = held;
        // The held object is not an argument; it travels in the cursor. The arguments name the
        // target: the bar's own kind, its list id and the slot.
        Bar().Drop(Bar().heldKind, static_cast<uint32_t>(Bar().listId), n);
    }
    // Needs at least 14 bytes, which Registrations does not check: it only ensures 4. The copy
    // avoids reading a 64-bit value from the unaligned offset 6.
    static uint64_t RegisteredId(const std::vector<uint8_t>& p) {
        uint64_t id = 0;
        std::memcpy(&id, p.data() + 6, 8);
        return id;
    }

    hudtest::HudShell hud;
    Cursor cursor;
    std::vector<intptr_t> rebuildParams;
};

TEST_F(DropShortcuts, ABagItemBecomesAShortcutAndTheBarRebuilds) {
    SendBag({{4, kPotion, 7}});
    DropOn(Bag(4), 2);
    const ShortcutRecord& r = ShortcutTable()[2];
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(r.sourceSlot, 4);
    EXPECT_EQ(r.count, 7);
    EXPECT_EQ(r.id, kPotion);
    EXPECT_EQ(cursor.draggedObject, nullptr);
    // The record was already complete before this line; the rebuild is what puts an object with
    // the potion's id into slot 2.
    EXPECT_EQ(RunQueue(), 1);
    ASSERT_NE(Slot(2), nullptr);
    EXPECT_EQ(Slot(2)->itemId, kPotion);
    EXPECT_TRUE(Registrations().empty());
}

// Of the four refused drops only the barred item gives a line, 1196. The closing loop and the
// empty queue cover all four together: no record written, no rebuild asked for.
TEST_F(DropShortcuts, RefusedAndClaimedObjects) {
    SendBag({{1, kBarred, 1}, {2, kPetFood, 1}, {3, kPotion, 1}});
    DropOn(Bag(1), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, 1196);
    DropOn(Bag(2), 0);  // the pet quick bar's item
    EXPECT_TRUE(lines.empty());
    // A grid that is no source of shortcuts (list 3), and a part-20 bag item.
    ItemClass other;
    other.itemId = kPotion;
    other.SetListId(3);
    DropOn(&other, 0);
    // The same potion is accepted from the bag in the other cases, so the part code alone is what
    // refuses it here.
    Bag(3)->partCode = 20;
    DropOn(Bag(3), 0);
    for (int i = 0; i < kShortcutCount; ++i)
        EXPECT_EQ(ShortcutTable()[i].id, 0u) << i;
    EXPECT_EQ(RunQueue(), 0);
}

TEST_F(DropShortcuts, TheBarSwapsUnlessEitherCools) {
    SendBag({{1, kPotion, 3}, {2, kElixir, 4}});
    Record(0, 0, 1, 3, kPotion);
    Record(5, 0, 2, 4, kElixir);
    // Makes the bar's objects from the two records; without it Slot(0) and Slot(5) would have
    // nothing to drag or to cool.
    Hud().RebuildQuickSlots(nullptr);
    Slot(5)->SetCoolTime(5000, 1);
    DropOn(Slot(0), 5);
    EXPECT_EQ(ShortcutTable()[0].id, kPotion);
    EXPECT_EQ(ShortcutTable()[5].id, kElixir);
    // Clearing the remaining time is enough to let the same swap through. The records then trade
    // places whole, source slots included.
    Slot(5)->coolRemaining = 0;
    DropOn(Slot(0), 5);
    EXPECT_EQ(ShortcutTable()[0].id, kElixir);
    EXPECT_EQ(ShortcutTable()[0].sourceSlot, 2);
    EXPECT_EQ(ShortcutTable()[5].id, kPotion);
    EXPECT_EQ(ShortcutTable()[5].sourceSlot, 1);
    // One rebuild for two drops: the refused swap queued none. Running it also brings the potion's
    // object to slot 5, which the next step cools.
    EXPECT_EQ(RunQueue(), 1);
    // An item whose shortcut cools is not placed again.
    Slot(5)->SetCoolTime(5000, 1);
    DropOn(Bag(1), 9);
    EXPECT_EQ(ShortcutTable()[9].id, 0u);
}

TEST_F(DropShortcuts, ASecondShortcutToAnIdClearsTheFirst) {
    SendBag({{1, kPotion, 3}, {2, kPotion, 3}});
    Record(0, 0, 1, 3, kPotion);
    Hud().RebuildQuickSlots(nullptr);
    // The new shortcut comes from bag slot 2 and the old one from bag slot 1, so the two are
    // matched by item id and not by where the item lies.
    DropOn(Bag(2), 4);
    EXPECT_EQ(ShortcutTable()[0].id, 0u);
    EXPECT_EQ(ShortcutTable()[4].id, kPotion);
    // Two option-style entries whose first options differ in kind both stay.
    RunQueue();
    Record(0, 0, 1, 3, kPotion);
    Hud().RebuildQuickSlots(nullptr);
    for (int i : {0, 4}) {
        Slot(i)->optionStyle = 1;
        Slot(i)->options[0].kind = i == 0 ? 3 : 5;
    }
    DropOn(Bag(2), 4);
    EXPECT_EQ(ShortcutTable()[0].id, kPotion);
    EXPECT_EQ(ShortcutTable()[4].id, kPotion);
}

TEST_F(DropShortcuts, SpecialTargetsAreRegisteredAgainAndHighOptionsGoToTheServer) {
    SendBag({{1, kPotion, 3}, {3, kElixir, 1}});
    Bag(3)->options[1].kind = 201;
    Record(6, 0, 8, 2, kAutoPotion);
    // The record in slot 6 is registered again twice, with its own id, before the potion
    // overwrites it. Byte 14 carries the old source slot 8 and byte 18 the bar slot 6.
    DropOn(Bag(1), 6);
    auto regs = Registrations();
    ASSERT_EQ(regs.size(), 2u);
    for (const auto& p : regs) {
        EXPECT_EQ(RegisteredId(p), kAutoPotion);
        EXPECT_EQ(p[14], 8);    // the record's slot code
        EXPECT_EQ(p[16], 2);    // registered
        EXPECT_EQ(p[18], 6);
    }
    EXPECT_EQ(ShortcutTable()[6].id, kPotion);
    // A bag item whose second option kind is above 200 is registered with the server (kind 1)
    // instead of being written.
    DropOn(Bag(3), 7);
    regs = Registrations();
    ASSERT_EQ(regs.size(), 1u);
    EXPECT_EQ(RegisteredId(regs[0]), kElixir);
    EXPECT_EQ(regs[0][16], 1);
    EXPECT_EQ(ShortcutTable()[7].id, 0u);
}

TEST_F(DropShortcuts, TechniquesAndMasterListObjects) {
    // A technique from the second technique list: kind 2, slot code + 32.
    ChosicClass technique;
    technique.itemId = 400001;
    technique.SetListId(5);
    technique.SetSlotIndex(3);
    // The list index 3 becomes source slot 3 + 32 = 35, which keeps it apart from index 3 of a
    // list stored without the offset.
    DropOn(&technique, 1);
    EXPECT_EQ(ShortcutTable()[1].kind, 2);
    EXPECT_EQ(ShortcutTable()[1].sourceSlot, 35);
    EXPECT_EQ(ShortcutTable()[1].id, 400001u);
    // An object of list 73 travels with the rebuild.
    ChosicClass master;
    master.itemId = 400002;
    master.SetListId(GridList::kSaje);
    master.SetSlotIndex(2);
    ClearObjectMessageQueue();
    DropOn(&master, 4);
    // RunQueue is avoided on purpose: it would pass the rebuild to the HUD, while this case only
    // needs the parameter, the address of the dragged object itself.
    while (ObjectMessageEntry* e = PopObjectMessage())
        if (e->kind == kMsgQuickSlotRebuild)
            rebuildParams.push_back(e->param);
    ASSERT_EQ(rebuildParams.size(), 1u);
    EXPECT_EQ(rebuildParams[0], reinterpret_cast<intptr_t>(&master));
}

}  // namespace
