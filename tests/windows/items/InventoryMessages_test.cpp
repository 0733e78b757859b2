// The inventory's server messages: each fills, counts, moves or marks the right list, and a
// count or slot the message cannot carry changes nothing.
#include "InventoryFixture.h"

#include "app/Cursor.h"
#include "character/Pinokio.h"
#include "fakes/NetFakeSocket.h"
#include "framework/ObjectMessage.h"
#include "net/CLSock.h"
#include "ui/ButtonClass.h"
#include "windows/manager/UserFiles.h"

namespace invtest {
namespace {

using Q = InterfaceQuery;

TEST_F(InventoryTest, BagListKeepsAnEqualItemAndHandsOverThePouchState) {
    Bag({{0, kPotion, 5, 70}, {1, kSword, 1, 71}, {65, kPotion, 2, 72}}, 2);
    ItemClass* potion = At(BagList, 0);
    ASSERT_NE(potion, nullptr);
    EXPECT_EQ(At(BagList, 65)->count, 2);
    EXPECT_EQ(Inv().HasPouch(), 2);
    // Slot 0 keeps its object and even its old serial, 70 and not 99, since id and count are
    // equal. Slot 1 differs in its count and takes the new one. Slot 65 is not in the list and is
    // emptied, and the pouch state falls back to 0.
    Bag({{0, kPotion, 5, 99}, {1, kSword, 2, 71}});
    EXPECT_EQ(At(BagList, 0), potion) << "same id and count: the object stays";
    EXPECT_EQ(potion->serial, 70u);
    EXPECT_EQ(At(BagList, 1)->count, 2);
    EXPECT_EQ(At(BagList, 65), nullptr);
    EXPECT_EQ(Inv().HasPouch(), 0);
    // A short list is logged and changes nothing.
    PacketWriter cut(static_cast<uint16_t>(ownId), kBagContentsOpcode, kBagContentsSize - 1);
    // The cut list holds no items, so if it were applied slot 0 would become empty.
    Packet(cut);
    EXPECT_NE(At(BagList, 0), nullptr);
    EXPECT_EQ(LogCount("bag list too short"), 1);
}

TEST_F(InventoryTest, BagListOfAnotherIdFillsThePetBagAndAsksForItsSlotFile) {
    ListCtrl pet(0, kPetInventorySlotTotal, nullptr);
    pet.listId = GridList::kPetInventory;
    // Stands in for the pet window: it hands out the local list only when asked for the pet grid,
    // and answers 0 to anything else.
    windows.Ops(S::kInterPetStatus).query = [&pet](OBJECT*, Q q, intptr_t arg) -> intptr_t {
        return q == Q::kSlotGrid && arg == GridList::kPetInventory
                   ? reinterpret_cast<intptr_t>(&pet)
                   : 0;
    };
    windows.Apply();
    InstallInventory();
    Build();
    std::strcpy(OwnPetInfo().name, "Cun");
    // The sender id differs from the own id, and this alone directs the same opcode to the pet
    // bag.
    PacketWriter w(40014, kBagContentsOpcode, kPetBagContentsSize);
    PutRecord(w, 14, 80, kPotion, 3);
    // Slot 15 is the highest the pet bag takes. The record repeats serial 80 of slot 0 to bring
    // out the duplicate mark.
    PutRecord(w, 14 + 88 * 15, 80, kSword, 1);
    Packet(w);
    ASSERT_NE(At(&pet, 0), nullptr);
    EXPECT_EQ(At(&pet, 15)->itemId, kSword);
    EXPECT_EQ(At(&pet, 0)->unusableMark, 1) << "two pet items with one serial";
    EXPECT_EQ(petSlotFiles, std::vector<std::string>{"Cun"});
    EXPECT_EQ(At(BagList, 0), nullptr) << "the own bag is untouched";
    pet.Clear();
}

TEST_F(InventoryTest, EquipmentListsFillBothSetsAndTheStackLabel) {
    // Records 0 to 14 are the first set and 15 to 28 the second, so 15 + 13 lands in slot 13, the
    // second set's last. The stack label shows the count of the item in slot 12.
    Equip({{0, kCoat, 1, 1}, {3, kSword, 1, 2}, {12, kPotion, 7, 3}, {14, kSword, 1, 4},
           {15, kCoat, 1, 5}, {15 + 13, kSword, 1, 6}});
    EXPECT_EQ(At(EquipList, 0)->itemId, kCoat);
    EXPECT_EQ(At(EquipList, 3)->itemId, kSword);
    EXPECT_EQ(At(SecondEquipList, 0)->itemId, kCoat);
    EXPECT_EQ(At(SecondEquipList, 13)->itemId, kSword);
    EXPECT_EQ(Label(Inv().stackLabel), "7");
    EXPECT_FALSE(Inv().petButton->IsDisabled());
    // The message replaces both sets as a whole, so an item left out is taken off and the pet
    // button is disabled again.
    Equip({{0, kCoat, 1, 1}});
    EXPECT_EQ(At(EquipList, 3), nullptr);
    EXPECT_TRUE(Inv().petButton->IsDisabled());
    EXPECT_EQ(SlotHudLinks().wornItems().size(), 1u);
}

TEST_F(InventoryTest, ItemAddChecksTheSlotAgainstItsListAndSetsTheMoney) {
    // The count travels as 64 bits at 26, which lets the same message carry money. The list code
    // is at 34 and the slot at 35; code 1 is the bag and 0 the equipment.
    const auto add = [&](int list, int slot, uint64_t id, uint64_t count, uint64_t serial = 9) {
        PacketWriter w(static_cast<uint16_t>(ownId), 35, 102);
        w.U32(6, 1).S64(10, static_cast<int64_t>(serial)).S64(18, static_cast<int64_t>(id));
        w.S64(26, static_cast<int64_t>(count)).U8(34, static_cast<uint8_t>(list));
        w.U8(35, static_cast<uint8_t>(slot));
        Packet(w);
    };
    Build();
    lines.clear();
    // 66 is the first slot past the bag's 0 to 65. The limit depends on the list: 15 is a good bag
    // slot but not an equipment slot.
    add(1, 66, kPotion, 1);
    add(0, 15, kPotion, 1);  // past the equipment's 15 slots
    EXPECT_EQ(LogCount("NfyItemAdd slot Error :66"), 1);
    EXPECT_EQ(LogCount("NfyItemAdd slot Error :15"), 1);
    // 10000 is refused with a line and leaves the slot empty, while 9999 is taken. The limit is on
    // the single count, not on a sum.
    add(1, 3, kPotion, 10000);
    EXPECT_EQ(LineTexts(), std::vector<int>{379});
    EXPECT_EQ(At(BagList, 3), nullptr);
    add(1, 3, kPotion, 9999);
    ASSERT_NE(At(BagList, 3), nullptr);
    add(1, 3, kPotion, 4, 77);
    EXPECT_EQ(At(BagList, 3)->count, 4) << "an occupied slot takes the new count";
    EXPECT_EQ(At(BagList, 3)->serial, 77u);
    add(1, 0, kMoneyItemId, 5000);
    add(1, 0, kMoneyItemId, 700);
    EXPECT_EQ(InventoryMoney, 700u) << "set, never added";
    EXPECT_EQ(Label(Inv().moneyLabel), "700<186>");
    add(1, 0, kMoneyItemId, 20000000001ULL);
    EXPECT_EQ(InventoryMoney, 700u);
    EXPECT_EQ(LineTexts(), (std::vector<int>{379, 374}));
}

TEST_F(InventoryTest, ItemRemoveRecountsOrRemovesWithItsLine) {
    Bag({{4, kPotion, 5, 70}, {5, kSword, 1, 71}});
    const auto remove = [&](int slot, uint64_t id, int reason, int32_t count) {
        PacketWriter w(static_cast<uint16_t>(ownId), 34, 30);
        w.U8(6, 1).U8(7, static_cast<uint8_t>(slot)).S64(10, static_cast<int64_t>(id));
        w.U8(18, static_cast<uint8_t>(reason)).U32(22, static_cast<uint32_t>(count));
        Packet(w);
    };
    remove(4, kPotion, 0, 0);
    EXPECT_NE(At(BagList, 4), nullptr) << "reason 0 does nothing";
    // The count in the message is what remains, not what is taken: 5 becomes 2, where a
    // subtraction would leave 3.
    remove(4, kPotion, 1, 2);
    EXPECT_EQ(At(BagList, 4)->count, 2);
    // The removal line is the name, the faction label, a space and text 244, so this label must
    // show up between "Kiem" and "<244>".
    std::strcpy(At(BagList, 5)->factionLabel1, "x");
    lines.clear();
    remove(5, kSword, 2, 0);
    EXPECT_EQ(At(BagList, 5), nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].scratch, "Kiemx <244>");
    EXPECT_EQ(Inv().lastRemovalLine, "Kiemx <244>");
    // The slot is past the bag's end, so it is logged before any item is looked up there.
    remove(70, kPotion, 2, 0);
    EXPECT_EQ(LogCount("NfyItemRemove slot Error :70"), 1);
}

// A removal's further steps: the faction line of the faction items (by the item table's
// faction byte), the shortcut of a PC-room item that ran out (and the HUD's notice of the
// expiring charms), and the charm window's result for a used-up charm.
TEST_F(InventoryTest, ItemRemoveNamesFactionsClearsPcRoomShortcutsAndTellsTheCharmWindow) {
    SetText(1689, "/A");
    SetText(1691, "/B");
    // The faction byte chooses the text, 1 giving "/A" and 2 giving "/B". The third item has no
    // faction. The last has faction 1 and still gets no line, so the byte alone is not enough and
    // the id counts as well.
    const struct {
        uint64_t id;
        uint8_t faction;
        const char* line;  // nullptr: none
    } factions[] = {{1008000217, 1, "Co/A <244>"}, {999000637, 2, "Co/B <244>"},
                    {1000000415, 0, nullptr}, {1000000101, 1, nullptr}};
    for (const auto& f : factions) {
        Item(f.id, "Co", 0, 0);
        // Item() does not write the faction byte, so the row just added is found again by its id
        // and byte 72 is set in it.
        for (ItemRecord& r : GameData().items)
            if (r.Id() == f.id)
                r.SetU8(72, f.faction);
    }
    Item(1008000034, "Bua", 0, 0);
    Item(1008000026, "Phu", 0, 0);
    const auto remove = [&](int slot, uint64_t id, int32_t option = 0) {
        PacketWriter w(static_cast<uint16_t>(ownId), 34, 30);
        w.U8(6, 1).U8(7, static_cast<uint8_t>(slot)).S64(10, static_cast<int64_t>(id));
        // Uses reason 1 without writing a count, and the item goes. The option at 26 is what the
        // charm window is given further down.
        w.U8(18, 1).U32(26, static_cast<uint32_t>(option));
        Packet(w);
    };
    for (const auto& f : factions) {
        SCOPED_TRACE(f.id);
        Bag({{3, f.id, 1, 90}});
        lines.clear();
        remove(3, f.id);
        EXPECT_EQ(At(BagList, 3), nullptr);
        if (f.line) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].scratch, f.line);
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }

    // The shortcut table is shared by the process, so it is copied here and put back after the
    // checks.
    ShortcutRecord saved[kShortcutCount];
    std::copy(ShortcutTable(), ShortcutTable() + kShortcutCount, saved);
    ShortcutRecord* table = ShortcutTable();
    // The second value is the bag slot and the last the item id. Rows 4 and 5 share an id and
    // differ in slot, so a match on the id alone would clear both.
    table[4] = {0, 6, 1, 1008000034};
    table[5] = {0, 7, 1, 1008000034};
    table[6] = {0, 8, 1, kPotion};
    Bag({{6, 1008000034, 1, 91}, {7, 1008000034, 1, 92}, {8, kPotion, 1, 93}});
    At(BagList, 6)->optionStyle = 128 + 3;  // a PC-room item
    At(BagList, 8)->optionStyle = 3;        // bit 7 clear: not one
    const auto ranOut = [&](int slot, uint64_t id) {
        PacketWriter w(static_cast<uint16_t>(ownId), 34, 30);
        w.U8(6, 1).U8(7, static_cast<uint8_t>(slot)).S64(10, static_cast<int64_t>(id));
        w.U8(18, 2);
        Packet(w);
    };
    ranOut(8, kPotion);
    EXPECT_EQ(table[6].id, kPotion) << "not a PC-room item: its shortcut stays";
    // Removing slot 6 clears row 4, the one that names that slot and id. The expired charm
    // shortcut is that row's index, 4.
    ranOut(6, 1008000034);
    EXPECT_EQ(table[4].id, 0u);
    EXPECT_EQ(table[5].id, 1008000034u) << "another slot's shortcut stays";
    EXPECT_EQ(Inv().expiredCharmShortcut, 4);
    std::copy(saved, saved + kShortcutCount, ShortcutTable());

    std::vector<int32_t> charms;
    InventoryWindowLinks().charmUsedUp = [&](int32_t option) { charms.push_back(option); };
    // Both removals carry an option, but only the charm's, 777, reaches the link. The potion's 55
    // is not reported.
    Bag({{2, 1008000026, 1, 94}, {3, kPotion, 1, 95}});
    remove(3, kPotion, 55);
    remove(2, 1008000026, 777);
    EXPECT_EQ(charms, (std::vector<int32_t>{777}));
}

// An item move lets go of whatever the cursor carries (a queued message to it).
TEST_F(InventoryTest, ItemLayLetsTheCursorGoOfWhatItCarries) {
    Cursor hand;
    hand.dragging = 1;
    // Emptied first, so that the entries popped below come from this test's messages only.
    ClearObjectMessageQueue();
    Bag({{1, kSword, 1, 71}});
    PacketWriter w(static_cast<uint16_t>(ownId), 27, 110);
    w.U32(6, 1).U8(10, 1).U8(11, 1).U8(12, 0).U8(13, 3).U32(14, 1);
    Packet(w);
    int ends = 0;
    // Nothing else runs the queue here, so the test empties it and delivers the entry itself. Only
    // the drag end addressed to this cursor is counted, and the cursor lets go when it receives
    // it.
    while (ObjectMessageEntry* e = PopObjectMessage())
        if (e->targetSerial == hand.Serial() && e->kind == kCursorMsgDragEnd) {
            ++ends;
            hand.OnMessage(e->kind, e->param, e->extra);
        }
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(hand.dragging, 0);
}

// The equipment options (118): a renewed stack item in slot 12 sends the character's waiting
// position request again, with its value; nothing without a waiting request or for item
// 1000000995.
TEST_F(InventoryTest, EquipOptionsSendTheWaitingPositionRequestAgain) {
    // Declared before the socket, so it is destroyed after it and the socket has its transport for
    // its whole life.
    fakes::ScopedFakeTransport transport;
    CLSock sock;
    ASSERT_TRUE(sock.Connect("127.0.0.1", 1));
    SetGameConnection(&sock);
    Pinokio me;
    me.objectId = ownId;
    me.m_dropValue = 801202;
    fakes::FakeLocalPlayer local(&me);
    SetLocalPlayer(&local);
    constexpr uint64_t kNoResend = 1000000995;
    Item(kNoResend, "Ten", 0, 0);
    // Record 12 of the 15 carries only a serial and a count, with id 0. The equipped item is found
    // by that serial, and its own id decides whether to send.
    const auto options = [&](uint64_t serial) {
        PacketWriter w(static_cast<uint16_t>(ownId), 118, 6 + 15 * 88);
        PutRecord(w, 6 + 88 * 12, serial, 0, 1);
        Packet(w);
    };
    // Counts the requests since the last call and empties the wire afterwards, so the results of
    // two calls do not add up.
    const auto requests = [&] {
        int n = 0;
        const std::vector<uint8_t>& wire = transport.wire().sent;
        // Framed as AA 55, u16 length, the packet, 55 AA: opcode 60 carries the value at 6.
        for (size_t at = 0; at + 4 <= wire.size();) {
            // A frame takes 4 + len + 2 bytes. The check for a whole frame comes before the packet
            // is touched, so a cut frame at the end stops the scan.
            const size_t len = wire[at + 2] | wire[at + 3] << 8;
            if (at + 4 + len > wire.size())
                break;
            const uint8_t* p = wire.data() + at + 4;
            // The value takes bytes 6 to 9, so at least ten bytes are needed before it is copied
            // out.
            if (len >= 10 && (p[2] | p[3] << 8) == 60) {
                int32_t value = 0;
                std::memcpy(&value, p + 6, 4);
                EXPECT_EQ(value, 801202);
                ++n;
            }
            at += 4 + len + 2;
        }
        transport.wire().sent.clear();
        return n;
    };
    Build();
    Equip({{12, kPotion, 5, 40}});
    options(40);
    EXPECT_EQ(requests(), 0) << "no request waits";
    // This flag is the waiting request. The same message sent nothing a moment ago and now sends
    // one request.
    manager->m_bBlockDrop = 1;
    options(40);
    EXPECT_EQ(requests(), 1);
    options(41);
    EXPECT_EQ(requests(), 0) << "no equipped item has that serial";
    // With the flag still set and a matching serial, only the item's id can hold the request back.
    Equip({{12, kNoResend, 5, 42}});
    options(42);
    EXPECT_EQ(requests(), 0);
    manager->m_bBlockDrop = 0;
    // The local player and the connection point at locals of this test, so both are set back
    // before those go out of scope.
    SetLocalPlayer(&player);
    SetGameConnection(nullptr);
}

TEST_F(InventoryTest, ItemLayMovesBetweenListsAndMergesOnlyWithThePetBag) {
    ListCtrl pet(0, kPetInventorySlotTotal, nullptr);
    pet.listId = GridList::kPetInventory;
    windows.Ops(S::kInterPetStatus).query = [&pet](OBJECT*, Q q, intptr_t arg) -> intptr_t {
        return q == Q::kSlotGrid && arg == GridList::kPetInventory
                   ? reinterpret_cast<intptr_t>(&pet)
                   : 0;
    };
    windows.Apply();
    InstallInventory();
    Bag({{1, kSword, 1, 71}, {2, kPotion, 5, 72}, {3, kPotion, 4, 73}});
    // The list codes used here are 1 for the bag, 0 for the equipment, 123 for the second set and
    // 60 for the pet bag.
    const auto lay = [&](int from, int fromSlot, int to, int toSlot, int32_t amount,
                         uint64_t serial = 0) {
        PacketWriter w(static_cast<uint16_t>(ownId), 27, 110);
        w.U32(6, 1).U8(10, static_cast<uint8_t>(from)).U8(11, static_cast<uint8_t>(fromSlot));
        w.U8(12, static_cast<uint8_t>(to)).U8(13, static_cast<uint8_t>(toSlot));
        w.U32(14, static_cast<uint32_t>(amount)).S64(18, static_cast<int64_t>(serial));
        Packet(w);
    };
    ItemClass* sword = At(BagList, 1);
    // A whole move hands over the object itself, so the pointer taken before it must turn up in
    // the new list and the old slot must be empty.
    lay(1, 1, 0, 3, 1);
    EXPECT_EQ(At(EquipList, 3), sword);
    EXPECT_EQ(At(BagList, 1), nullptr);
    lay(0, 3, 123, 3, 1);
    EXPECT_EQ(At(SecondEquipList, 3), sword);
    // Between bag slots the two potions swap; they never merge there.
    lay(1, 2, 1, 3, 4);
    EXPECT_EQ(At(BagList, 2)->count, 4);
    EXPECT_EQ(At(BagList, 3)->count, 5);
    // Bag to pet bag: a split, then a merge.
    lay(1, 3, 60, 0, 2, 500);
    ASSERT_NE(At(&pet, 0), nullptr);
    EXPECT_EQ(At(&pet, 0)->count, 2);
    EXPECT_EQ(At(&pet, 0)->serial, 500u);
    EXPECT_EQ(At(BagList, 3)->count, 3);
    lay(1, 3, 60, 0, 3);
    EXPECT_EQ(At(&pet, 0)->count, 5);
    EXPECT_EQ(At(BagList, 3), nullptr);
    // A slot past the addressed list's own size is logged and dropped.
    lay(60, 16, 1, 4, 1);
    lay(1, 4, 123, 14, 1);
    EXPECT_EQ(LogCount("ItemLay from slot error: 16"), 1);
    EXPECT_EQ(LogCount("ItemLay to slot error: 14"), 1);
    pet.Clear();
}

TEST_F(InventoryTest, DuplicateSerialsAndBlockedItemsAreMarked) {
    // Serial 77 is carried twice, by the two equipment sets only: no bag item carries it.
    Equip({{0, kCoat, 1, 42}, {1, kArmour, 1, 77}, {16, kArmour, 1, 77}});
    // Serial 42 is in bag slot 0 and on the worn coat, so the coat is marked and the bag item is
    // not. Serial 43 is twice in the bag, so each of the two marks the other. Serial 44 occurs
    // once and marks nothing.
    Bag({{0, kCoat, 1, 42}, {1, kPotion, 1, 43}, {2, kPotion, 1, 43}, {3, kSword, 1, 44}});
    EXPECT_EQ(At(EquipList, 1)->unusableMark, 0) << "only the bag's serials mark";
    EXPECT_EQ(At(SecondEquipList, 1)->unusableMark, 0);
    EXPECT_EQ(At(BagList, 0)->unusableMark, 0) << "only the other carriers of the serial";
    EXPECT_EQ(At(EquipList, 0)->unusableMark, 1);
    EXPECT_EQ(At(BagList, 1)->unusableMark, 1);
    EXPECT_EQ(At(BagList, 2)->unusableMark, 1);
    EXPECT_EQ(At(BagList, 3)->unusableMark, 0);
    // A count the message cannot carry marks nothing.
    PacketWriter over(static_cast<uint16_t>(ownId), 38, 9 + 14);
    // Announces 1000 entries of 14 bytes, which would need 14009 bytes, in a message of 23. The
    // one entry present is a good one, so the missing mark shows that the whole message is refused
    // and not read as far as it goes.
    over.U8(6, 1).U16(7, 1000).S64(9, 44).U32(17, static_cast<uint32_t>(kSword));
    Packet(over);
    EXPECT_EQ(At(BagList, 3)->unusableMark, 0);
    PacketWriter one(static_cast<uint16_t>(ownId), 38, 9 + 14);
    one.U8(6, 1).U16(7, 1).S64(9, 44).U32(17, static_cast<uint32_t>(kSword));
    Packet(one);
    EXPECT_EQ(At(BagList, 3)->unusableMark, 1);
}

TEST_F(InventoryTest, QuestListsAndOneQuestItem) {
    const auto list = [&](int32_t count, int total, std::vector<std::pair<uint64_t, int>> held) {
        PacketWriter w(static_cast<uint16_t>(ownId), 129, total);
        w.U32(6, static_cast<uint32_t>(count));
        // A quest record is 20 bytes long and starts at 10, with the id at +8 and the count at
        // +16.
        for (size_t i = 0; i < held.size(); ++i) {
            w.S64(10 + 20 * static_cast<int>(i) + 8, static_cast<int64_t>(held[i].first));
            w.U16(10 + 20 * static_cast<int>(i) + 16, static_cast<uint16_t>(held[i].second));
        }
        Packet(w);
    };
    Build();
    lines.clear();
    list(2, 10 + 40, {{kQuestLetter, 10000}, {kQuestLetter, 2}});
    EXPECT_EQ(LineTexts(), std::vector<int>{379});
    EXPECT_EQ(At(QuestItemList, 0), nullptr);
    EXPECT_EQ(At(QuestItemList, 1)->count, 2);
    // This message has room for all 37 records, so it is refused for the count, one above 36, and
    // not for its length.
    list(37, 10 + 37 * 20, {});
    EXPECT_EQ(LogCount("PAGE_QUEST over : 37"), 1);
    list(36, 10 + 20, {});  // more records announced than came
    EXPECT_NE(At(QuestItemList, 1), nullptr);

    PacketWriter one(static_cast<uint16_t>(ownId), 130, 24);
    // The message names no slot. Slot 0 is free and slot 1 taken, so the item goes to slot 0.
    one.S64(6, 5).S64(14, static_cast<int64_t>(kQuestLetter)).U16(22, 3);
    lines.clear();
    Packet(one);
    EXPECT_EQ(At(QuestItemList, 0)->count, 3);
    EXPECT_EQ(lines.at(0).scratch, "Thu <243>");
}

TEST_F(InventoryTest, DurabilityWarningsWhateverTheOrder) {
    // The worse of the two values decides, in either order: a 0 gives state 0 and a 50 beside 100
    // gives state 1. With 101 in both the state is -1 and no line appears, but the link is still
    // called once.
    const struct {
        int first, second;
        int state;
        int text;
    } cases[] = {{0, 50, 0, 4126}, {50, 0, 0, 4126}, {50, 100, 1, 4125}, {101, 101, -1, 0}};
    for (const auto& c : cases) {
        Equip({{0, kCoat, 1, 1}, {4, kArmour, 1, 2}});
        PacketWriter w(static_cast<uint16_t>(ownId), kDurabilityAnswerOpcode, 36);
        // The answer has one 16-bit value for each of the 15 equipment slots, starting at 6, so
        // slot 4 is at 14.
        w.U16(6, static_cast<uint16_t>(c.first)).U16(6 + 2 * 4, static_cast<uint16_t>(c.second));
        lines.clear();
        warnings.clear();
        Packet(w);
        EXPECT_EQ(warnings, std::vector<int>{c.state}) << c.first << " " << c.second;
        EXPECT_EQ(LineTexts(), c.text ? std::vector<int>{c.text} : std::vector<int>{});
    }
}

TEST_F(InventoryTest, LookItemsTakeTheirSecondOptionCode) {
    Item(1008000240, "Mat na", 0, 0);
    PacketWriter w(static_cast<uint16_t>(ownId), kBagContentsOpcode, kBagContentsSize);
    // Only the last three digits of the second code are taken, so 123456 gives 456. The sword
    // carries the same code and keeps 0, which shows that the item id decides.
    PutRecord(w, 14, 1, 1008000240, 1, 0, 123456);
    PutRecord(w, 14 + 88, 2, kSword, 1, 0, 123456);
    Packet(w);
    EXPECT_EQ(At(BagList, 0)->lookValue, 456);
    EXPECT_EQ(At(BagList, 1)->lookValue, 0);
}

// Every message cut at every length changes nothing it cannot read and never reads past it.
TEST_F(InventoryTest, EveryMessageCutShortIsHarmless) {
    Bag({{0, kPotion, 5, 70}});
    for (uint16_t opcode : {27, 34, 35, 38, 108, 113, 118, 124, 129, 130, 160, 12583}) {
        // Lengths run from the bare header up to just below this bound. The two big lists go in
        // steps of 97 to keep the number of rounds small and do not arrive whole. The short
        // messages do: 124 needs only 22 bytes, so it is also tried complete.
        const int full = opcode == 113 ? kBagContentsSize : opcode == 160 ? 2782 : 120;
        for (int n = 6; n < full; n += opcode == 113 || opcode == 160 ? 97 : 1) {
            // The buffer has exactly n bytes, so a read past the end leaves it. Filling it with
            // 0xFF puts the largest slots and counts into the fields that did arrive.
            std::vector<uint8_t> bytes(static_cast<size_t>(n), 0xFF);
            bytes[0] = static_cast<uint8_t>(ownId);
            bytes[1] = 0;
            bytes[2] = static_cast<uint8_t>(opcode);
            bytes[3] = static_cast<uint8_t>(opcode >> 8);
            bytes[4] = 0xFF;
            bytes[5] = 0x7F;  // a declared size far past the bytes
            const ReceivedPacketScope scope(n);
            Inv().OnMessage(1006, reinterpret_cast<intptr_t>(bytes.data()), 1);
        }
    }
    ASSERT_NE(At(BagList, 0), nullptr);
    EXPECT_EQ(At(BagList, 0)->count, 5);
}

}  // namespace
}  // namespace invtest
