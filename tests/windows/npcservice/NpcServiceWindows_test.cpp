/*
 * Drives the NPC service windows by calling their entry points and message handlers, then checks
 * the state they keep, the packets they send and the log. All but the plain table test of
 * WarBoardPlace run on the NpcTest fixture, which supplies the box, the shop, the warehouse and
 * the record of sent packets. Messages go either straight to one window's OnMessage or through
 * Dispatch, and the delivery test depends on that difference. The mask test swaps the global
 * BagList for its own bag and must put it back.
 */
#include "windows/npcservice/NpcServiceWindows.h"

#include <gtest/gtest.h>

#include "NpcFixture.h"
#include "windows/items/BagList.h"

namespace {

using namespace npctest;

TEST(WarBoardPlace, EachKnownWidthHasItsPlaceAndAnyOtherKeepsThePlaceGiven) {
    struct Case {
        int width;
        bool known;
        int x, y;
    };
    const Case cases[] = {{800, true, 60, 130},    {1024, true, 172, 214}, {1280, true, 300, 342},
                          {1600, true, 460, 430},  {1680, true, 500, 355}, {1366, false, 7, 9},
                          {1920, false, 7, 9}};
    for (const Case& c : cases) {
        int x = 7, y = 9;
        // Both outputs start at 7, 9, so a width outside the table, such as 1366, has to return
        // false and write to neither of them.
        EXPECT_EQ(WarBoardPlace(c.width, &x, &y), c.known) << c.width;
        EXPECT_EQ(x, c.x) << c.width;
        EXPECT_EQ(y, c.y) << c.width;
    }
}

TEST_F(NpcTest, TheShowAtNpcEntryTogglesAndKeepsTheFirstNpc) {
    Shop().ShowAtNpc(kShopkeeper, 40, 50);
    EXPECT_TRUE(Shop().Shown());
    EXPECT_EQ(Shop().npcNumber, kShopkeeper);
    EXPECT_EQ(Shop().frame->x, 40);
    EXPECT_EQ(NpcShopRate, 100);
    EXPECT_EQ(Shop().visible, 1u) << "its grid takes clicks only while the window is shown";
    // The window is already open, so this call closes it: the smith is never stored, and the NPC
    // number and the shop rate both fall back to 0.
    Shop().ShowAtNpc(kSmith, 0, 0);
    EXPECT_FALSE(Shop().Shown());
    EXPECT_EQ(Shop().visible, 0u);
    EXPECT_EQ(Shop().npcNumber, 0);
    EXPECT_EQ(NpcShopRate, 0);
}

TEST_F(NpcTest, AScreenSizeChangeCentresTheBoxAndItsWindowsOnTheExchangeBox) {
    shell.screenW = 1280;
    shell.screenH = 1024;
    Box().OnMessage(1097, 0, 0);
    for (InterWindow* f : {Box().Frame(), Shop().frame, Store().frame}) {
        EXPECT_EQ(f->x, (1280 - 400) / 2);
        EXPECT_EQ(f->y, (1024 - 300) / 2);
    }
}

TEST_F(NpcTest, AWindowsOwnCloseSendsOneRequestWithItsStoredNpc) {
    OpenTalk(kShopkeeper);
    Answer(Reply(5, 5, kShopkeeper));  // the warehouse
    ASSERT_TRUE(Store().Shown());
    sent.clear();
    Store().OnMessage(1012, 99, 0);  // page 1's close while page 0 is shown
    EXPECT_TRUE(sent.empty());
    Store().OnMessage(1012, 98, 0);
    // The first 98 has already closed the window, so this repeat must add no second request.
    Store().OnMessage(1012, 98, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Word(sent[0], 6), 2u);
    EXPECT_EQ(Word(sent[0], 14), static_cast<uint32_t>(kShopkeeper));
}

// A window in the box's forward list acts on the forwarded copy (extra 1) alone; one outside it
// gets no forwarded copy and acts on the dispatcher's direct delivery.
TEST_F(NpcTest, AServerPacketReachesEachWindowOnce) {
    fakes::RecordingObject* listed = nullptr;
    fakes::RecordingObject* unlisted = nullptr;
    NpcServiceOps a, b;
    // The builders run during Build, so both registrations have to come before it; otherwise the
    // pointers captured by reference stay null.
    a.build = [&listed](OBJECT*) -> OBJECT* { return listed = new fakes::RecordingObject("enchant"); };
    b.build = [&unlisted](OBJECT*) -> OBJECT* { return unlisted = new fakes::RecordingObject("seal"); };
    RegisterNpcServiceWindow(W::kEnchant, a);
    RegisterNpcServiceWindow(W::kItemSeal, b);
    Build();
    PacketWriter w(7, 999, 10);
    Dispatch(w);
    const auto copies = [](fakes::RecordingObject* o, intptr_t extra) {
        int n = 0;
        for (const auto& m : o->received)
            n += m.kind == 1006 && m.extra == extra;
        return n;
    };
    EXPECT_EQ(copies(listed, 1), 1);
    EXPECT_EQ(copies(unlisted, 1), 0);

    // The warehouse (listed) ignores the direct delivery.
    PacketWriter money(7, 149, 136);
    // The amount expected in the warehouse is the 500 at offset 22, not the 2000000000 at offset
    // 14.
    money.U32(6, 3).U32(10, 3).S64(14, 2000000000).S64(22, 500);
    {
        const ReceivedPacketScope scope(136);
        Store().OnMessage(1006, reinterpret_cast<intptr_t>(money.Bytes().data()), 0);
    }
    EXPECT_EQ(Store().MoneyAmount(0), 0);
    Dispatch(money);
    EXPECT_EQ(Store().MoneyAmount(0), 500);
}

TEST_F(NpcTest, ASetItemMaskAbove114ChangesNothing) {
    auto bag = std::make_unique<ListCtrl>(0, kBagSlotTotal, nullptr);
    ListCtrl* saved = BagList;
    BagList = bag.get();
    bag->InsertSlot(ItemClass::ItemClassFromId(kSword, 9, 1, 3), 3);
    EXPECT_TRUE(SetServiceItemMask("NPCShop", kSword, 3, 1));
    EXPECT_EQ(dynamic_cast<ItemClass*>(bag->At(3))->inUseMark, 1);
    // Slot 3 holds the sword, so asking for the helm there fails and the mark stays 1.
    EXPECT_FALSE(SetServiceItemMask("NPCShop", kHelm, 3, 0));
    EXPECT_EQ(dynamic_cast<ItemClass*>(bag->At(3))->inUseMark, 1);
    EXPECT_FALSE(SetServiceItemMask("NPCShop", kSword, 115, 0));
    EXPECT_TRUE(Logged("NPCShop SetItemMask slot error :115"));
    EXPECT_TRUE(SetServiceItemMask("NPCShop", kSword, 114, 0) == false);  // empty, no error
    EXPECT_FALSE(Logged("slot error :114"));
    BagList = saved;
}

}  // namespace
