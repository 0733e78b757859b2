// The pet menu popup, the naming window and the pet storage.
#include <gtest/gtest.h>

#include "PetFixture.h"
#include "fakes/UiFakes.h"
#include "net/PacketFields.h"
#include "ui/EditBox.h"
#include "ui/InterWindow.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/items/InterInventory.h"
#include "windows/status/pets/InterPetMenuPopup.h"
#include "windows/status/pets/InterPetStore.h"

namespace pet_test {
namespace {

// Runs a real popup against a fake shell and cursor. The quick slot link is a program-wide
// callback, so the fixture swaps in a counter and must put the old one back, or later tests would
// call into a destroyed fixture.
class PetMenu : public PetFixture {
public:
    fakes::FakeCursor cursor{shell};
    // A copy taken by value. Member initialisers run before the constructor body, so it holds the
    // links as they were before the counter goes in.
    PetMenuLinkSet savedMenu = PetMenuLinks();
    int barToggles = 0;
    std::unique_ptr<InterPetMenuPopup> popup;

    PetMenu() {
        PetMenuLinks().toggleQuickSlots = [this] { ++barToggles; };
        popup = std::make_unique<InterPetMenuPopup>(100, 100, nullptr);
        // Fixes the hit area the mouse tests rely on: with the origin at 100,100, the point
        // 120,120 lies inside and 10,10 outside.
        popup->frame->width = 150, popup->frame->height = 80;
    }
    // The popup goes first, while the links it was built with are still in place; only then are
    // the saved ones restored.
    ~PetMenu() override {
        popup.reset();
        PetMenuLinks() = savedMenu;
    }
    void MouseAt(int x, int y) { shell.mouseX = x, shell.mouseY = y; }
};

TEST_F(PetMenu, EntriesOpenTheStatusTabsAndTheBarWhileShown) {
    popup->OnMessage(1012, 7, 0);
    EXPECT_FALSE(W().Shown()) << "a hidden popup's buttons do nothing";
    popup->Show(true);
    const struct {
        int button, page;
    } cases[] = {{6, 0}, {7, 1}, {8, 2}};
    // The status window stays open from the first pass on, so for buttons 7 and 8 it is the page
    // check that proves the switch.
    for (const auto& c : cases) {
        popup->OnMessage(1012, c.button, 0);
        EXPECT_TRUE(W().Shown()) << c.button;
        EXPECT_EQ(W().Page(), c.page) << c.button;
    }
    popup->OnMessage(1012, 9, 0);
    EXPECT_EQ(barToggles, 1);
    EXPECT_TRUE(popup->Shown()) << "the popup stays";
}

TEST_F(PetMenu, AClickOutsideClosesAndSoDoesLeavingAfterEntering) {
    popup->Show(true);
    MouseAt(120, 120);
    // Both clicks pass the same 120 as an argument, yet only the second closes the popup: the
    // position that counts is the shell's mouse position, set by MouseAt.
    popup->OnMessage(3, 120, 0);
    EXPECT_TRUE(popup->Shown()) << "a click inside";
    MouseAt(10, 10);
    popup->OnMessage(3, 120, 0);
    EXPECT_FALSE(popup->Shown());

    // Leaving closes the popup only once the mouse has been inside. The first message 8 comes with
    // the mouse still at 10,10 and is ignored; the one at 120,120 marks the entry, and the next
    // one outside closes.
    popup->Show(true);
    popup->OnMessage(8, 0, 0);
    EXPECT_TRUE(popup->Shown()) << "never entered";
    MouseAt(120, 120);
    popup->OnMessage(8, 0, 0);
    MouseAt(10, 10);
    popup->OnMessage(8, 0, 0);
    EXPECT_FALSE(popup->Shown());
}

using PetNaming = PetFixture;

TEST_F(PetNaming, ANameOfFourteenBytesIsSentPaddedAndFifteenIsRefused) {
    Naming().Toggle();
    ASSERT_TRUE(Naming().Shown());
    // Fifteen bytes, one over the limit. The refusal happens before anything is sent, and the
    // window stays open so the name can be corrected.
    Naming().edit->SetText("ABCDEFGHIJKLMNO");
    Naming().OnMessage(1012, 1, 0);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(LineTexts().back(), 1626);
    EXPECT_TRUE(Naming().Shown());
    EXPECT_TRUE(Naming().edit->IsFocused()) << "the focus stays in the box";

    Naming().edit->SetText("ABCDEFGHIJKLMN");
    Naming().OnMessage(1005, 13, 0);  // Enter sends as button 1 does
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& r = sent[0];
    // The 30 bytes are a 6-byte header, a length field whose low byte is at 6, and a 20-byte name
    // area from 10 to 29. Fourteen letters fill 10 to 23, leaving 24 to 29 as padding.
    ASSERT_EQ(r.size(), 30u);
    EXPECT_EQ(r[2] | r[3] << 8, 4182);
    EXPECT_EQ(r[6], 14);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[10]), 14), "ABCDEFGHIJKLMN");
    for (int i = 24; i < 30; ++i)
        EXPECT_EQ(r[i], 0) << "NUL-padded at " << i;
    EXPECT_FALSE(Naming().Shown());
}

TEST_F(PetNaming, NameResultsSummonAgainOrShowTheirLinesAndEscapeCloses) {
    // Each result adds its own text line, but only result 1 also sends a packet. Result 3 shows
    // 1626, the same line as the local length check.
    const struct {
        uint32_t result;
        int text;
    } cases[] = {{1, 1607}, {2, 1625}, {3, 1626}, {4, 1627}, {7, 1628}};
    for (const auto& c : cases) {
        sent.clear();
        PacketWriter w(0, 4183, 10);
        w.U32(6, c.result);
        const ReceivedPacketScope scope(10);
        Naming().OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 1);
        EXPECT_EQ(LineTexts().back(), c.text) << c.result;
        EXPECT_EQ(sent.size(), c.result == 1 ? 1u : 0u) << c.result;
    }
    PacketWriter ok(0, 4183, 10);
    ok.U32(6, 1);
    sent.clear();
    const ReceivedPacketScope scope(10);
    Naming().OnMessage(1006, reinterpret_cast<intptr_t>(ok.Bytes().data()), 1);
    ASSERT_EQ(sent.size(), 1u);
    // The opcode is little-endian: 0x50, 0x10 reads as 0x1050, which is 4176. The 4 after it is
    // the size of the body that follows the 6-byte header.
    EXPECT_EQ(sent[0], (std::vector<uint8_t>{0, 0, 0x50, 0x10, 4, 0, 0, 0, 0, 0})) << "4176, u32 0";

    ItemResultLinks().togglePetNaming();
    ASSERT_TRUE(Naming().Shown());
    const InterfaceWindowOps& ops = InterfaceWindowRegistration(S::kInterPetNaming);
    // The return value tells whether the Escape was used up: true when it closed the window, false
    // when there was nothing to close.
    EXPECT_TRUE(ops.escape(&Naming(), 4));
    EXPECT_FALSE(Naming().Shown());
    EXPECT_FALSE(ops.escape(&Naming(), 4)) << "a hidden window leaves the Escape to others";
}

class PetStore : public PetFixture {
public:
    std::unique_ptr<InterPetStore> store = std::make_unique<InterPetStore>(nullptr);
    ~PetStore() override { store.reset(); }

    // Feeds the store one 149 answer of 130 bytes, with the op at 6, the result at 10, the id at
    // 14 and the serial at 38.
    void Result(uint32_t op, uint32_t result, uint64_t id, uint64_t serial) {
        PacketWriter w(static_cast<uint16_t>(ownId), 149, 6 + 124);
        w.U32(6, op).U32(6 + 4, result).S64(6 + 8, static_cast<int64_t>(id)).S64(6 + 16, 1);
        w.S64(6 + 32, static_cast<int64_t>(serial));
        const ReceivedPacketScope scope(static_cast<int>(w.Bytes().size()));
        store->OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 1);
        // Copied after the handler has run, so a test can see whether the handler altered the
        // packet in place.
        last = w.Bytes();
    }
    std::vector<uint8_t> last;
};

TEST_F(PetStore, ShowAtNpcOpensAndClosesAndTheCloseButtonSendsOnce) {
    store->ShowAtNpc(5, 0, 0);
    EXPECT_TRUE(store->Shown());
    EXPECT_EQ(store->npcId, 5);
    store->OnMessage(8, 0, 0);
    EXPECT_EQ(WindowBusyFlag, 1u);
    // Cleared so that the first press can send. The second press finds the talk pending again and
    // sends nothing.
    manager->m_bNpcTalkPending = 0;
    store->OnMessage(1012, 1, 0);
    store->OnMessage(1012, 1, 0);
    ASSERT_EQ(sent.size(), 1u) << "one close while it is pending";
    EXPECT_EQ(sent[0][2] | sent[0][3] << 8, 144);
    EXPECT_EQ(sent[0][6], 2);
    EXPECT_EQ(sent[0][6 + 8], 5);
    // ShowAtNpc works as a toggle. The close button only sent its request and left the window
    // open, so this second call is what hides it, forgets the NPC and releases the busy flag.
    store->ShowAtNpc(5, 0, 0);
    EXPECT_FALSE(store->Shown());
    EXPECT_EQ(store->npcId, 0);
    EXPECT_EQ(WindowBusyFlag, 0u);
    store->OnMessage(1012, 1, 0);
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(PetStore, StoredItemsTakeTheFreeSlotsAndTakingOutMatchesTheBaseId) {
    Result(7, 7, 1000000306, 11);
    Result(7, 7, 2000000123, 12);
    ASSERT_NE(store->At(0), nullptr);
    EXPECT_EQ(store->At(0)->itemId, 1000000306u);
    EXPECT_EQ(store->At(1)->itemId, 2000000123u);
    // Both slots are taken, so a third item is dropped with a log line and the first two stay.
    Result(7, 7, 1000000400, 13);
    EXPECT_EQ(LogCount("pet store full"), 1);
    EXPECT_EQ(LogCount("pet store sound 1000000400"), 0) << "nothing built, nothing played";
    Result(7, 6, 1000000400, 13);  // a pair that differs is ignored
    EXPECT_EQ(LogCount("pet store full"), 1);

    // Ids that differ only by a variant offset share one base: 1000020306 loses 20000 and
    // 2020000123 loses 20000000, while 1000010306 is left as it is.
    EXPECT_EQ(PetStoreBaseId(1000020306), 1000000306u);
    EXPECT_EQ(PetStoreBaseId(1000010306), 1000010306u);
    EXPECT_EQ(PetStoreBaseId(2020000123), 2000000123u);
    // Taking out needs both the base id and the serial to match. Serial 99 fails although the id
    // maps to the stored 1000000306; serial 11 then empties the slot.
    Result(8, 8, 1000020306, 99);
    EXPECT_NE(store->At(0), nullptr) << "another serial";
    Result(8, 8, 1000020306, 11);
    EXPECT_EQ(store->At(0), nullptr);
    EXPECT_EQ(packet_fields::U64(last.data(), 6 + 8), 1000020306u) << "the packet keeps its id";
    Result(8, 8, 2020000123, 12);
    EXPECT_EQ(store->At(1), nullptr);
}

TEST_F(PetStore, ContentsFillBothSlotsAndEveryListDimsWhatTheBagHolds) {
    PacketWriter w(static_cast<uint16_t>(ownId), 157, 6 + 12 + 2 * 88);
    w.U32(6 + 8, 61);
    // Records are 88 bytes each and start at 18, so the second begins at 106. Within a record the
    // serial is at 0, the id at 8 and the count at 16.
    w.S64(6 + 12, 41).S64(6 + 12 + 8, 1000000500).U16(6 + 12 + 16, 1);
    w.S64(6 + 12 + 88, 42).S64(6 + 12 + 88 + 8, 1000000600).U16(6 + 12 + 88 + 16, 2);
    const ReceivedPacketScope scope(static_cast<int>(w.Bytes().size()));
    store->OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 1);
    ASSERT_NE(store->At(1), nullptr);
    EXPECT_EQ(store->At(0)->itemId, 1000000500u);
    EXPECT_EQ(store->At(1)->count, 2);
    EXPECT_EQ(store->At(1)->variantA, 0);

    // Same serial, 42, as the second stored record, so the next pass has something to dim.
    bag->InsertSlot(ItemClass::ItemClassFromId(1000000600, 42, 1, 3), 3);
    PacketWriter other(static_cast<uint16_t>(ownId), 157, 6 + 12 + 2 * 88);
    // List 9 is not the pet list 61, so its zeroed records must not replace the stored items, yet
    // the dimming is still brought up to date.
    other.U32(6 + 8, 9);  // another list: only the dimming pass
    const ReceivedPacketScope scope2(static_cast<int>(other.Bytes().size()));
    store->OnMessage(1006, reinterpret_cast<intptr_t>(other.Bytes().data()), 1);
    EXPECT_EQ(store->At(1)->variantA, 1) << "its serial is in the bag";
    EXPECT_EQ(store->At(0)->variantA, 0);
    EXPECT_EQ(store->At(0)->itemId, 1000000500u);
}

TEST_F(PetStore, ShortAnswersChangeNothing) {
    // Each length is one byte short: 129 against the 130 of a 149 answer, and 17 against the 18
    // bytes that precede the records of a 157.
    for (int cut : {6 + 123, 6 + 11}) {
        PacketWriter w(static_cast<uint16_t>(ownId), cut > 20 ? 149 : 157, cut);
        w.U32(6, 7).U32(6 + 4, 7).U32(6 + 8, 61);
        const ReceivedPacketScope scope(cut);
        store->OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 1);
    }
    EXPECT_EQ(store->At(0), nullptr);
}

}  // namespace
}  // namespace pet_test

namespace pet_test {
namespace {

// The inventory the storage opens beside it closes with the storage.
TEST_F(PetStore, TheInventoryOpensWithTheStorageAndClosesWithIt) {
    InstallInventory();
    Build();
    auto* inventory = manager->WindowAs<InterInventory>(S::kInterInventory);
    ASSERT_NE(inventory, nullptr);
    ASSERT_NE(inventory->frame, nullptr);
    // Hidden by hand first, so that the storage alone can account for the inventory becoming
    // visible.
    inventory->frame->visible = 0;
    store->ShowAtNpc(5, 0, 0);
    EXPECT_TRUE(inventory->frame->visible);
    store->ShowAtNpc(5, 0, 0);
    EXPECT_FALSE(inventory->frame->visible);
}

}  // namespace
}  // namespace pet_test
