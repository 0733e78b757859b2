// The quick-slot bar over a built interface manager: the real HUD with its slot grids, the bag
// list in the inventory's slot, packets dispatched as the game connection dispatches them, a
// manual clock, and the requests the bar sends.
#include <limits>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "windows/manager/ManagerFixture.h"
#include "HudFixture.h"
#include "PathGraphFile.h"
#include "app/CDirectInput.h"
#include "character/PinokioFight.h"
#include "framework/CoolTime.h"
#include "framework/GameDataTables.h"
#include "framework/ObjectMessage.h"
#include "ui/NoticeChat.h"
#include "ui/TextBox.h"
#include "windows/hud/InterNotice.h"
#include "windows/hud/NoticeInstall.h"
#include "windows/hud/InterMAIN.h"
#include "windows/hud/QuickSlots.h"
#include "windows/manager/UserFiles.h"
#include "windows/items/BagList.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/QuickClass.h"
#include "windows/hud/HudInstall.h"
#include "windows/slots/SlotsInstall.h"
#include "world/map/MapFile.h"
#include "world/path/CPathFinding.h"
#include "world/terrain/CTerrain.h"

namespace {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;

// Below the ids that are counted by their number alone. The fixture gives its table row no kind,
// so its label stays empty here even when the bag holds five.
constexpr uint64_t kPotion = 2001;
constexpr uint64_t kBigPotion = 1008000034;  // counted by id, the first special shortcut

// Puts a real InterMAIN into the manager and resets the global tables the bar reads. Tests feed it
// through Dispatch or by writing records directly. A result message only queues its rebuild, so a
// test calls RunQueue, or RebuildQuickSlots itself, before it looks at the slots.
class QuickSlots : public fakes::ManagerFixture {
protected:
    QuickSlots() {
        hud.screenW = 1024;
        hud.screenH = 768;
        for (int i = 0; i < kMainButtonCount; ++i)
            MainButtonPos[i].y = 18;
        windows.Ops(S::kInterMAIN).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterMAIN(300, 200, 0, &m);
        };
        // The window ops, the installs and the sized tables must be in place before Build, which
        // creates the windows from them. The queue is emptied last, so that a rebuild queued while
        // building is not counted by RunQueue.
        windows.Apply();
        InstallSlotControls();
        InstallHudWindowLinks();
        InstallInventory();
        ResetGameData();
        GameData().SizeTables();
        int k = 0;
        // Rows 0 to 3 of the item table get these ids and nothing else. An id outside this list,
        // such as 1008000157, has no row until a test adds one.
        for (uint64_t id : {kPotion, kBigPotion, uint64_t{1008000035}, uint64_t{1001}})
            GameData().items[static_cast<size_t>(k++)].SetU64(0, id);
        ResetCoolTimeTable();
        for (ShortcutRecord* r = ShortcutTable(); r != ShortcutTable() + kShortcutCount; ++r)
            *r = ShortcutRecord{};
        QuickSlotPage = 0;
        std::memset(KeyStateTable(), 0, kKeyStateTableSize);
        Build();
        ClearObjectMessageQueue();
    }
    // The manager goes first, while the grids, links and tables its windows use still exist. The
    // rest is global state that would otherwise leak into the next test, such as a held modifier
    // key or a shop link that blocks the F keys.
    ~QuickSlots() override {
        manager.reset();
        HudSlotGrids() = {};
        QuickSlotLinks() = {};
        ResetCoolTimeTable();
        ResetGameData();
        std::memset(KeyStateTable(), 0, kKeyStateTableSize);
    }
    InterMAIN& Hud() { return *manager->WindowAs<InterMAIN>(S::kInterMAIN); }
    ListCtrl& Bar() { return *dynamic_cast<ListCtrl*>(QuickSlotList); }
    // Null for an empty slot, since dynamic_cast of a null pointer is null. Indexes run through
    // all thirty slots of the bar, not just the ten of the page shown.
    QuickClass* Slot(int i) { return dynamic_cast<QuickClass*>(Bar().At(i)); }
    // Clears the grid's pointer along with the object. A rebuild leaves an object that is already
    // there alone, so a slot must be emptied like this to see whether the rebuild would fill it
    // again.
    void DeleteSlot(int i) {
        delete Bar().objects[i];
        Bar().objects[i] = nullptr;
    }
    ItemClass* Bag(int i) { return dynamic_cast<ItemClass*>(BagList->At(i)); }

    struct BagItem {
        int slot;
        uint64_t id;
        uint16_t count;
        int32_t secondOptionCode = 0;
    };
    // Message 113 with the items; every other slot empty.
    void SendBag(std::vector<BagItem> items, int id = 7, int cut = 0) {
        PacketWriter w(static_cast<uint16_t>(id), 113, kBagContentsSize);
        for (const BagItem& b : items) {
            // Records are 88 bytes long and start at byte 14. Slot 3 starts at 14 + 264 = 278,
            // which puts its item id at 286 and its count at 294.
            const int r = 14 + 88 * b.slot;
            w.S64(r, 100 + b.slot).S64(r + 8, static_cast<int64_t>(b.id)).U16(r + 16, b.count);
            w.U32(r + 24, static_cast<uint32_t>(b.secondOptionCode));
        }
        // The packet is built whole and trimmed afterwards, so a cut list still carries the items
        // in front of the cut; 0 means no cut.
        if (cut)
            w.Bytes().resize(static_cast<size_t>(cut));
        Dispatch(w);
    }
    // Sends the answer to a shortcut request, message 4120. The code decides what happens: in
    // these tests 1 registers and 4 removes, while 2, 97 and 99 are refusals. The last byte is the
    // bar index, where 99 asks for a search by item id.
    void Result(uint64_t id, int bagSlot, int16_t code, int index, int who = 7) {
        PacketWriter w(static_cast<uint16_t>(who), 4120, 19);
        w.S64(6, static_cast<int64_t>(id)).U8(14, static_cast<uint8_t>(bagSlot));
        w.U16(16, static_cast<uint16_t>(code)).U8(18, static_cast<uint8_t>(index));
        Dispatch(w);
    }
    // The queued rebuilds reach the HUD.
    int RunQueue() {
        // Empties the whole queue, including what a rebuild may add while it runs. Messages of
        // other kinds are dropped without being delivered, and the result counts the rebuilds
        // alone.
        int rebuilds = 0;
        while (ObjectMessageEntry* e = PopObjectMessage()) {
            if (e->kind != kMsgQuickSlotRebuild)
                continue;
            ++rebuilds;
            Hud().OnMessage(e->kind, e->param, e->extra);
        }
        return rebuilds;
    }
    // Writes the shortcut table without a packet. The bar's objects and labels do not follow until
    // the next rebuild.
    void Record(int i, uint8_t kind, uint8_t source, uint16_t count, uint64_t id) {
        ShortcutTable()[i] = ShortcutRecord{kind, source, count, id};
    }
    std::string Label(int i) { return Hud().m_pQuickCount[i]->GetText(); }
    // Searches the log from the start of the test, so a line written by an earlier step also
    // matches. A loop that must tie a line to its own case has to remember the log's length first.
    bool Logged(const std::string& part) {
        for (const std::string& l : log.Lines())
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    // Returns the requests in the order they were sent. Nothing here empties the list of sent
    // packets, so the counts add up over a whole test.
    std::vector<std::vector<uint8_t>> SentOf(int opcode) {
        std::vector<std::vector<uint8_t>> out;
        for (auto& p : sent)
            if (p.size() >= 4 && (p[2] | p[3] << 8) == opcode)
                out.push_back(p);
        return out;
    }
    // Delivers the press to the HUD but does not touch KeyStateTable. Ctrl and Shift are read from
    // that table and must be set there by the test, whereas Alt works through its own press and
    // release messages.
    void Key(int scan) { Hud().OnMessage(UiMessageKind::kPress, scan, 0); }
    void Release(int scan) { Hud().OnMessage(UiMessageKind::kRelease, scan, 0); }

    // The shell with the screen size, not the HUD window, which is Hud(). Its address also serves
    // as a non-null icon pointer in the tests that press F keys.
    hudtest::HudShell hud;
};

TEST_F(QuickSlots, TheBagListAnswersTheManagersItemQueries) {
    SendBag({{0, kPotion, 5}, {3, kBigPotion, 2}});
    ASSERT_NE(Bag(0), nullptr);
    EXPECT_EQ(Bag(0)->GetCount(), 5);
    EXPECT_EQ(Bag(1), nullptr);
    EXPECT_EQ(manager->FindBagSlotByItemId(kBigPotion), 3);
    // Marks the stack as in use. The search by id then skips it and, as no other stack has this
    // id, gives -1.
    manager->MaskItem(3, 1);
    EXPECT_EQ(Bag(3)->inUseMark, 1);
    EXPECT_EQ(manager->FindBagSlotByItemId(kBigPotion), -1) << "a marked item is not free";
    // The same id and count keeps the object (and its mark); an emptied slot is cleared.
    SendBag({{0, kPotion, 5}, {3, kBigPotion, 2}});
    EXPECT_EQ(Bag(3)->inUseMark, 1);
    SendBag({{3, kBigPotion, 2}});
    EXPECT_EQ(Bag(0), nullptr);
}

TEST_F(QuickSlots, AShortOrAnothersBagListChangesNothing) {
    SendBag({{0, kPotion, 5}});
    // The cuts are the bare header, everything in front of the first record, and one byte short of
    // the whole. The last one carries the complete record of slot 0 and must still be refused, so
    // the length is checked before anything is applied.
    for (int cut : {6, 14, kBagContentsSize - 1}) {
        SendBag({{0, kBigPotion, 9}}, 7, cut);
        ASSERT_NE(Bag(0), nullptr);
        EXPECT_EQ(Bag(0)->itemId, kPotion) << cut;
    }
    SendBag({{0, kBigPotion, 9}}, 8);
    EXPECT_EQ(Bag(0)->itemId, kPotion);
}

TEST_F(QuickSlots, TheRegisterRequestIsTwentyTwoBytes) {
    Hud().CmdRegShortcut(0x11223344u, 0x55u, 7, 2, 29);
    auto reqs = SentOf(4119);
    ASSERT_EQ(reqs.size(), 1u);
    // 4119 is 0x1017, sent low byte first, and 16 is the length behind the 6-byte header. The two
    // id halves follow as 0x44332211 and 0x55, low half first, then 7 at byte 14, the operation at
    // 16 and the bar index at 18.
    const std::vector<uint8_t> want = {0, 0, 0x17, 0x10, 16, 0, 0x44, 0x33, 0x22, 0x11, 0x55,
                                       0, 0, 0, 7, 0, 2, 0, 29, 0, 0, 0};
    EXPECT_EQ(reqs[0], want);
}

TEST_F(QuickSlots, ARegisteredItemFillsItsRecordMarksTheBagAndRebuildsTheBar) {
    SendBag({{0, kBigPotion, 5}, {4, kBigPotion, 3}});
    Result(kBigPotion, 0, 1, 2);
    const ShortcutRecord& r = ShortcutTable()[2];
    EXPECT_EQ(r.kind, 0);
    EXPECT_EQ(r.sourceSlot, 0);
    EXPECT_EQ(r.id, kBigPotion);
    EXPECT_EQ(Bag(0)->inUseMark, 1);
    // The answer names bag slot 0, yet slot 4 is marked too: marking goes by item id, so every
    // stack of the registered item is in use.
    EXPECT_EQ(Bag(4)->inUseMark, 1);
    EXPECT_EQ(Hud().m_bSpecialShortcutA, 1);
    EXPECT_EQ(Slot(2), nullptr) << "the rebuild is queued";
    EXPECT_EQ(RunQueue(), 1);
    ASSERT_NE(Slot(2), nullptr);
    EXPECT_EQ(Slot(2)->itemId, kBigPotion);
    EXPECT_EQ(Label(2), "5");
    EXPECT_EQ(Hud().m_pQuickCount[2]->Color(), 0xFFFF3232u);
}

// The entry's money message comes before the first bag list: its rebuild waits for the bag
// instead of taking the shortcut of a bag not known yet off the bar.
TEST_F(QuickSlots, AMoneyMessageBeforeTheBagKeepsTheShortcuts) {
    ShortcutRecord& r = ShortcutTable()[0];
    r.kind = 0;
    r.sourceSlot = 0;
    r.id = kPotion;
    // All fields but the header are zero. If the rebuild ran against the unknown bag, it would
    // find slot 0 empty and clear the record, which is what happens to an uncounted item once a
    // bag list has arrived.
    PacketWriter money(7, 108, 84);
    Dispatch(money);
    RunQueue();
    EXPECT_EQ(ShortcutTable()[0].id, kPotion);
    SendBag({{0, kPotion, 5}});
    RunQueue();
    ASSERT_NE(Slot(0), nullptr);
    EXPECT_EQ(Slot(0)->itemId, kPotion);
}

// Slots 2 and 5 hold the same item, so the cases show which one an answer picks. Index 99 clears
// slot 2, the first with the id; when m_nNoticeQuickIndex is 5 instead of -1, slot 5 is cleared as
// well. Refusals leave both records and show text 1196.
TEST_F(QuickSlots, RemovalsAndRefusals) {
    SendBag({{0, kBigPotion, 5}});
    struct Case {
        const char* what;
        int16_t code;
        int index;
        int notice;
        bool cleared2, cleared5, text1196;
    } cases[] = {
        {"removed at its index", 4, 2, -1, true, false, false},
        {"99 finds the slot of the id", 4, 99, -1, true, false, false},
        {"99 with the notice index", 4, 99, 5, true, true, false},
        {"refused 2", 2, 2, -1, false, false, true},
        {"refused 97", 97, 2, -1, false, false, true},
        {"refused 99", 99, 2, -1, false, false, true},
        {"code 7 is ignored", 7, 2, -1, false, false, false},
        {"index 30 touches nothing", 4, 30, -1, false, false, false},
        {"another character", 4, 2, -1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Record(2, 0, 0, 5, kBigPotion);
        Record(5, 0, 0, 5, kBigPotion);
        // Brings back the objects an earlier case took off the bar, so that every case starts from
        // two filled slots.
        Hud().RebuildQuickSlots(nullptr);
        Hud().m_nNoticeQuickIndex = c.notice;
        Hud().m_bSpecialShortcutA = 1;
        lines.clear();
        
        // strcmp gives 0 just for the case named "another character", which therefore goes to 8;
        // the other cases go to the own character, 7. Renaming that case would change what it
        // sends.
        Result(kBigPotion, 0, c.code, c.index, std::strcmp(c.what, "another character") ? 7 : 8);
        RunQueue();
        EXPECT_EQ(ShortcutTable()[2].id == 0, c.cleared2);
        EXPECT_EQ(ShortcutTable()[5].id == 0, c.cleared5);
        EXPECT_EQ(!lines.empty() && lines[0].text == 1196, c.text1196);
        if (c.cleared2) {
            EXPECT_EQ(Hud().m_bSpecialShortcutA, 0);
        }
        if (c.index == 30) {
            EXPECT_TRUE(Logged("shortcut result index error : 30"));
        }
    }
}

// The label takes its number from the bag, not from the record: with a record count of 1 it shows
// 12. A record count of 0 hides the slot but keeps the shortcut. A counted item that has run out
// keeps its record for later, while an uncounted one loses it.
TEST_F(QuickSlots, TheRebuildFollowsTheBag) {
    struct Case {
        const char* what;
        std::vector<BagItem> bag;
        uint16_t recordCount;
        bool shown;
        int sourceAfter;
        bool recordKept;
        const char* label;
    } cases[] = {
        {"in its slot", {{0, kBigPotion, 12}}, 1, true, 0, true, "12"},
        {"count 0 keeps the record", {{0, kBigPotion, 12}}, 0, false, 0, true, ""},
        {"a moved stack is found again", {{6, kBigPotion, 3}}, 1, true, 6, true, "3"},
        {"none left keeps the record", {{0, 1001, 1}}, 1, false, 0, true, ""},
        {"an emptied slot of an uncounted item clears", {}, 1, false, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SendBag(c.bag);
        // The case's name selects the item: the word "uncounted" gives kPotion, whose table row
        // has no kind, and any other name gives kBigPotion.
        const uint64_t id = std::string(c.what).find("uncounted") != std::string::npos
                                ? uint64_t{kPotion}
                                : kBigPotion;
        Record(0, 0, 0, c.recordCount, id);
        Hud().RebuildQuickSlots(nullptr);
        EXPECT_EQ(Slot(0) != nullptr, c.shown);
        // For the moved stack the record still says slot 0, and the search by id rewrites it to 6.
        // Where nothing is found, the old source slot stays.
        EXPECT_EQ(ShortcutTable()[0].sourceSlot, c.sourceAfter);
        EXPECT_EQ(ShortcutTable()[0].id != 0, c.recordKept);
        EXPECT_EQ(Label(0), c.label);
    }
}

TEST_F(QuickSlots, LabelsShowOnTheirPageInTheirColour) {
    SendBag({{0, kBigPotion, 12}, {1, kPotion, 5}, {2, uint64_t{1008000035}, 5}});
    Record(0, 0, 0, 1, kBigPotion);
    Record(1, 0, 1, 1, kPotion);
    // Ten slots make a page, so index 11 is the second slot of page 1 and its label stays empty
    // while page 0 is shown.
    Record(11, 0, 2, 1, 1008000035);
    Hud().RebuildQuickSlots(nullptr);
    EXPECT_EQ(Label(0), "12");
    EXPECT_EQ(Hud().m_pQuickCount[0]->Color(), 0xC89EF9E4u);
    EXPECT_EQ(Label(1), "") << "an id below the counted range without its table kind";
    EXPECT_NE(Slot(1), nullptr);
    EXPECT_EQ(Label(11), "") << "not on the page shown";
    // Scan code 56 is Alt, and 2 and 3 are the number keys 1 and 2. The page changes just while
    // Alt is held, so after the release the key 1 leaves page 1 in place.
    Key(56);
    Key(3);  // Alt+2
    EXPECT_EQ(QuickSlotPage, 1);
    EXPECT_EQ(Label(0), "");
    EXPECT_EQ(Label(11), "5");
    EXPECT_EQ(Hud().m_pQuickCount[11]->Color(), 0xFFFF3232u);
    Release(56);
    Key(2);  // 1 without Alt
    EXPECT_EQ(QuickSlotPage, 1);
}

TEST_F(QuickSlots, AHighOptionKindIsTakenOffAfterTheBagMessage) {
    SendBag({{0, kBigPotion, 4}, {1, kBigPotion, 4}});
    Record(0, 0, 0, 1, kBigPotion);
    Record(1, 0, 1, 1, kBigPotion);
    Hud().RebuildQuickSlots(nullptr);
    ASSERT_NE(Slot(1), nullptr);
    // Only slot 0 is emptied. Slot 1 carries the same option kind but keeps its object, which
    // shows that the check is made when a slot is filled and not on what already stands there.
    DeleteSlot(0);
    Bag(0)->options[1].kind = 201;
    Bag(1)->options[1].kind = 201;
    Hud().RebuildQuickSlots(nullptr);
    EXPECT_NE(Slot(0), nullptr) << "kept outside a bag message";
    DeleteSlot(0);
    // Tells the rebuild that it follows a bag message, the one situation in which option kind 201
    // removes the shortcut and sends the request for it. The flag is global, so the test sets it
    // back right after the call.
    QuickSlotRebuildFlag = 1;
    Hud().RebuildQuickSlots(nullptr);
    QuickSlotRebuildFlag = 0;
    EXPECT_EQ(ShortcutTable()[0].id, 0u);
    EXPECT_EQ(Slot(0), nullptr);
    EXPECT_NE(Slot(1), nullptr) << "an object already there is left alone";
    auto reqs = SentOf(4119);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0][16], 1) << "operation remove";
}

TEST_F(QuickSlots, RecoveryTakesTheHighestLevelAndTheLowestSlot) {
    SendBag({{0, kBigPotion, 2}, {1, uint64_t{1008000157}, 2}});
    GameData().items[5].SetU64(0, 1008000157);
    // Sent a second time because 1008000157 had no row in the item table when the first list
    // arrived.
    SendBag({{0, kBigPotion, 2}, {1, uint64_t{1008000157}, 2}});
    Bag(0)->options[1].amount = 35;
    Bag(1)->options[1].amount = 50;
    Record(4, 0, 0, 1, kBigPotion);
    Record(12, 0, 1, 1, 1008000157);
    Hud().RebuildQuickSlots(nullptr);
    // The item on bar slot 4 wins with its 35, although slot 12 holds one with 50. The second item
    // does not move into the other recovery value either, so RecoveryLevel2 stays 0.
    EXPECT_EQ(RecoveryLevel1, 3);
    EXPECT_EQ(Hud().m_nRecoveryValue1, 35);
    EXPECT_EQ(RecoveryLevel2, 0);
}

TEST_F(QuickSlots, FKeysUseTheSlotOfThePageShown) {
    SendBag({{3, kBigPotion, 2}});
    Record(20, 0, 3, 1, kBigPotion);
    QuickSlotPage = 2;
    Hud().RebuildQuickSlots(nullptr);
    ASSERT_NE(Slot(20), nullptr);
    // A non-null pointer is all that is wanted. It points at the shell, not at a texture, so this
    // slot must not be drawn.
    Slot(20)->icon = reinterpret_cast<rozu::cTexture*>(&hud);
    // F1 stands for the first slot of the page shown: 2 * 10 + 0 = 20.
    Key(59);  // F1
    auto uses = SentOf(58);
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0][7], 3) << "the source bag slot";
    EXPECT_EQ(uses[0][6], 1) << "the bag's list, through the bag grid's use sequence";
    EXPECT_EQ(uses[0][22], 2) << "the count held";
    // With left Shift held the F key does nothing here; a shop deal blocks too.
    KeyStateTable()[42] = 0x80;
    Key(59);
    KeyStateTable()[42] = 0;
    QuickSlotLinks().shopBusy = [] { return true; };
    Key(59);
    EXPECT_EQ(SentOf(58).size(), 1u);
}

TEST_F(QuickSlots, CtrlFSwitchesAutoUseAndItUsesTheItemEvery101Updates) {
    SendBag({{0, kBigPotion, 2}, {1, uint64_t{1008000035}, 2}});
    Record(0, 0, 0, 1, kBigPotion);
    Record(1, 0, 1, 1, 1008000035);
    Hud().RebuildQuickSlots(nullptr);
    for (int i : {0, 1})
        Slot(i)->icon = reinterpret_cast<rozu::cTexture*>(&hud);
    KeyStateTable()[29] = 0x80;
    // With Ctrl held (scan code 29) an F key switches auto-use instead of using the slot. One slot
    // at a time can have it, so Ctrl+F1 turns F2's off, and a second Ctrl+F1 turns its own off.
    Key(60);  // Ctrl+F2
    EXPECT_EQ(Hud().m_quickState[1].autoOn, 1);
    Key(59);  // Ctrl+F1: the other slot goes off
    EXPECT_EQ(Hud().m_quickState[0].autoOn, 1);
    EXPECT_EQ(Hud().m_quickState[1].autoOn, 0);
    Key(59);
    EXPECT_EQ(Hud().m_quickState[0].autoOn, 0);
    // Switched on once more, so that slot 0 is on auto-use when Ctrl is released and the updates
    // begin.
    Key(59);
    KeyStateTable()[29] = 0;
    EXPECT_TRUE(SentOf(58).empty()) << "the switch uses nothing";
    // The first 100 updates send nothing and the next one uses the item. No key is pressed in
    // between, so the request can come from auto-use alone.
    for (int u = 0; u < 100; ++u)
        Hud().OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_TRUE(SentOf(58).empty());
    Hud().OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(SentOf(58).size(), 1u);
}

// Message 25 writes a quick slot's object directly: slot numbers count from 1 and stop at the
// bar's thirty; an item with count 0 or 204 leaves the slot as it is; kind 3 empties it.
TEST_F(QuickSlots, TheOlderResultWritesTheSlotDirectly) {
    SendBag({{0, kPotion, 5}, {1, kBigPotion, 3}});
    Record(0, 0, 0, 5, kPotion);
    Hud().RebuildQuickSlots(nullptr);
    // The slot number sits at byte 6, the kind at 10, the source bag slot at 11 and the count at
    // 12. The id is kBigPotion in all cases, so what lands on the bar can be told from the kPotion
    // already on slot 0.
    const auto send = [&](int number, int kind, int source, uint16_t count, int who = 7) {
        PacketWriter w(static_cast<uint16_t>(who), 25, 22);
        w.U8(6, static_cast<uint8_t>(number)).U8(10, static_cast<uint8_t>(kind));
        w.U8(11, static_cast<uint8_t>(source)).U16(12, count);
        w.S64(14, static_cast<int64_t>(kBigPotion));
        Dispatch(w);
    };
    struct Case {
        const char* what;
        int number, kind, source;
        uint16_t count;
        int who;
        // The cases build on each other: once the bag's item 1 is on slot 2, the later rows expect
        // it to stay there. Number 3 means index 2.
        uint64_t slot0, slot2;  // the ids the slots then hold (0: empty)
        const char* logged;
    } cases[] = {
        {"number 0", 0, 0, 1, 3, 7, kPotion, 0, "CmdRegShortcutResult slot error"},
        {"number 31, past the bar", 31, 0, 1, 3, 7, kPotion, 0, "CmdRegShortcutResult slot error"},
        {"count 204", 3, 0, 1, 204, 7, kPotion, 0, nullptr},
        {"count 0", 3, 0, 1, 0, 7, kPotion, 0, nullptr},
        {"another's", 3, 0, 1, 3, 8, kPotion, 0, nullptr},
        {"an empty bag slot", 3, 0, 9, 3, 7, kPotion, 0, nullptr},
        {"the bag's item 1 on slot 2", 3, 0, 1, 3, 7, kPotion, kBigPotion, "quick slot result : item"},
        {"kind 1 without the skill lists", 1, 1, 0, 1, 7, kPotion, kBigPotion, "without the skill lists"},
        {"kind 3 empties slot 0", 1, 3, 0, 0, 7, 0, kBigPotion, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two cases expect the same error text, so each case searches only the lines logged after
        // this point.
        const size_t seen = log.Lines().size();
        send(c.number, c.kind, c.source, c.count, c.who);
        EXPECT_EQ(Slot(0) ? Slot(0)->itemId : 0u, c.slot0);
        EXPECT_EQ(Slot(2) ? Slot(2)->itemId : 0u, c.slot2);
        const std::vector<std::string> lines = log.Lines();
        bool logged = false;
        for (size_t i = seen; i < lines.size(); ++i)
            logged = logged || (c.logged && lines[i].find(c.logged) != std::string::npos);
        EXPECT_EQ(logged, c.logged != nullptr);
    }
    ASSERT_NE(Slot(2), nullptr);
    EXPECT_EQ(Slot(2)->entryKind, 0);
    EXPECT_EQ(Hud().m_quickState[2].sourceSlot, 1);
}

TEST_F(QuickSlots, AnIndexOutsideTheBarIsLogged) {
    Hud().UseQuickSlot(30);
    Hud().UseQuickSlot(115);
    EXPECT_TRUE(Logged("RegQuick slot error: 30"));
    EXPECT_TRUE(Logged("RegQuick slot error: 115"));
}

TEST_F(QuickSlots, PetStateLeavesOnlyItemShortcutsUsable) {
    SendBag({{0, kBigPotion, 2}});
    Record(0, 0, 0, 1, kBigPotion);
    Record(1, 2, 0, 0, 101);
    // A technique row holds its id at offset 0, and 336 is where the first entry's id stands. The
    // lookup compares entry ids, so both must be set for the shortcut to get an object.
    GameData().mugongs[0].SetU32(0, 101);
    GameData().mugongs[0].SetU8(333, 1);
    GameData().mugongs[0].SetU32(336, 101);
    Hud().RebuildQuickSlots(nullptr);
    ASSERT_NE(Slot(1), nullptr);
    EXPECT_EQ(Slot(1)->entryKind, 2);
    auto pet = [&](int who, uint32_t value, int op = 4181) {
        PacketWriter w(static_cast<uint16_t>(who), static_cast<uint16_t>(op), 10);
        w.U32(6, value);
        Dispatch(w);
    };
    // 40001 + 2 * 7 = 40015 counts as a pet of character 7, while 40017 does not, so its message
    // must leave the bar alone.
    pet(40001 + 2 * 7 + 2, 3);  // not an own pet
    EXPECT_EQ(Slot(1)->available, 1);
    pet(40001 + 2 * 7, 3);
    EXPECT_EQ(Slot(1)->available, 0);
    EXPECT_EQ(Slot(0)->available, 1);
    // The rebuild may fill slots afresh, so the pet state has to be applied again at its end;
    // otherwise the technique would become usable with the pet state still on.
    Hud().OnMessage(kMsgQuickSlotRebuild, 0, 0);
    EXPECT_EQ(Slot(1)->available, 0) << "applied again after the rebuild";
    // Message 4178 with value 0, addressed to the character and not to the pet, ends the state.
    pet(7, 0, 4178);
    EXPECT_EQ(Slot(1)->available, 1);
}

// Adds cool-time rows, the item cool-down message and technique shortcuts to the bar's fixture.
// Cool times are in milliseconds throughout, and a slot or bag item holds what remains in
// coolRemaining.
class CoolTimes : public QuickSlots {
protected:
    // The row is appended to what is there and replaces nothing, so a test that reuses an id must
    // reset the table first.
    void Row(int64_t id, int category, int32_t ms, int32_t group) {
        CoolTimeRecord r;
        r.id = id;
        r.byteValue = static_cast<uint8_t>(category);
        r.values[0] = ms;
        r.values[1] = group;
        CoolTimeTable().push_back(r);
    }
    void ItemCool(int category, int64_t id, int32_t minimum, int cut = 0) {
        PacketWriter w(7, 8497, 22);
        w.U32(6, static_cast<uint32_t>(category)).S64(10, id).U32(18, static_cast<uint32_t>(minimum));
        if (cut)
            w.Bytes().resize(static_cast<size_t>(cut));
        Dispatch(w);
    }
    void Skill(int slot, int32_t id) {
        // A row's id is the technique's id with its last digit set to 0: 100101 gives 100100, and
        // the full id goes into the first entry. The slot number doubles as the table row, so two
        // slots never share a row.
        GameData().mugongs[static_cast<size_t>(slot)].SetU32(0, static_cast<uint32_t>(id / 10 * 10));
        GameData().mugongs[static_cast<size_t>(slot)].SetU8(333, 1);
        GameData().mugongs[static_cast<size_t>(slot)].SetU32(336, static_cast<uint32_t>(id));
        Record(slot, 2, 0, 0, static_cast<uint64_t>(id));
    }
};

TEST_F(CoolTimes, AnItemCoolDownReachesItsGroupAndCategory) {
    SendBag({{0, kPotion, 1}, {1, kBigPotion, 1}, {2, uint64_t{1008000035}, 1}, {3, 1001, 1}});
    Row(kPotion, 2, 4000, 7);
    Row(kBigPotion, 2, 3000, 7);
    Row(1008000035, 2, 9000, 0);
    Row(1001, 1, 6000, 0);
    // Category 0 and minimum 0 leave just the item and its group. Both potions are in group 7 and
    // cool for their own times, 4000 and 3000. Group 0 means no group, so 1008000035 is not
    // touched.
    ItemCool(0, kPotion, 0);
    EXPECT_EQ(Bag(0)->coolRemaining, 4000u);
    EXPECT_EQ(Bag(1)->coolRemaining, 3000u) << "the group's own cool time";
    EXPECT_EQ(Bag(2)->coolRemaining, 0u);
    // Item 1001 cools for its own 6000 even though its row has category 1. The items of category 2
    // cool for the larger of their own time and the minimum: 3000 becomes 5000, and 9000 stays.
    ItemCool(2, 1001, 5000);
    EXPECT_EQ(Bag(1)->coolRemaining, 5000u) << "the category minimum";
    EXPECT_EQ(Bag(2)->coolRemaining, 9000u);
    EXPECT_EQ(Bag(3)->coolRemaining, 6000u);
}

TEST_F(CoolTimes, AnUnknownOrShortItemCoolDownDoesNothing) {
    SendBag({{0, kPotion, 1}});
    Row(kPotion, 2, 4000, 0);
    // 555 has no row. The category and minimum in the message would otherwise reach kPotion, which
    // is in category 2.
    ItemCool(2, 555, 5000);
    ItemCool(0, kPotion, 0, 21);
    EXPECT_EQ(Bag(0)->coolRemaining, 0u);
}

TEST_F(CoolTimes, SkillCoolDowns) {
    struct Case {
        const char* what;
        int32_t skill;
        // The second byte of the code is the stage: 0x0501 is stage 5, 0x0301 stage 3. For 601102
        // the cool-down starts at stage 3 and not at 5 or 0xFF.
        uint32_t code;
        int job, map;
        int32_t rowMs;
        uint64_t want;
    } cases[] = {
        {"its table row", 100101, 0xFF01, 1, 101, 7000, 7000},
        {"job 3 without a row", 100101, 0xFF01, 3, 101, 0, 14000},
        {"job 2 without a row", 100101, 0xFF01, 2, 101, 0, 12000},
        {"601102 at stage 5", 601102, 0x0501, 1, 101, 7000, 0},
        {"601102 from the parser", 601102, 0xFF01, 1, 101, 7000, 0},
        {"601102 at stage 3", 601102, 0x0301, 1, 101, 7000, 7000},
        {"map 801", 1001202, 0xFF01, 1, 801, 7000, 180000},
        {"below 100000", 101, 0xFF01, 1, 101, 7000, 0},
    };
    // Without a table row the time comes from the job, 14 seconds for job 3 giving 14000. On map
    // 801 the technique 1001202 gets 180000 in spite of its row of 7000, and an id below 100000
    // gets nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetCoolTimeTable();
        if (c.rowMs)
            Row(c.skill, 0, c.rowMs, 0);
        Skill(0, c.skill);
        Skill(1, c.skill);
        Hud().RebuildQuickSlots(nullptr);
        ASSERT_NE(Slot(0), nullptr);
        OwnCharacterInfo().job = c.job;
        map = c.map;
        Hud().StartSkillCoolTime(c.skill, c.code);
        EXPECT_EQ(Slot(0)->coolRemaining, c.want);
        EXPECT_EQ(Slot(1)->coolRemaining, 0u) << "only the first slot";
        // Cleared so that a time left from this case cannot pass for the next one's result.
        Slot(0)->coolRemaining = 0;
    }
}

TEST_F(CoolTimes, TechniqueLookupsAndUse) {
    GameData().mugongs[3].SetU32(0, 100100);
    // Entries are 400 bytes apart, so this is the second one, index 1. The first stays empty,
    // which shows that the search goes on past it.
    GameData().mugongs[3].SetU32(336 + 400, 100101);
    int art = -1, entry = -1;
    EXPECT_TRUE(InterMAIN::FindMugongChosic(100101, &art, &entry));
    EXPECT_EQ(art, 3);
    EXPECT_EQ(entry, 1);
    // A failed lookup must leave both outputs as they were; 42 is a value no lookup here would
    // give.
    art = entry = 42;
    EXPECT_FALSE(InterMAIN::FindMugongChosic(100102, &art, &entry));
    EXPECT_FALSE(InterMAIN::FindMugongChosic(200101, &art, &entry));
    EXPECT_EQ(art, 42);
    EXPECT_EQ(InterMAIN::GetBaseCoolSeconds(3), 14);
    EXPECT_EQ(InterMAIN::GetBaseCoolSeconds(5), 10);
    for (int32_t id : {601101, 901303, 430102})
        EXPECT_TRUE(InterMAIN::IsSpecialCastSkill(id)) << id;
    for (int32_t id : {601104, 100101})
        EXPECT_FALSE(InterMAIN::IsSpecialCastSkill(id)) << id;

    struct Use {
        const char* what;
        int map, level, job, side;
        // As the cases use them, the fields are: in the list, learned, the level needed, the side
        // it is bound to with 0 for either, and a last value that must be 11 for job 6.
        SkillListEntry entry;
        int32_t id;
        int want;
    } uses[] = {
        {"learned", 101, 10, 1, 1, {true, true, 5, 0, 0}, 100101, 1},
        {"not learned", 101, 10, 1, 1, {true, false, 5, 0, 0}, 100101, 0},
        {"level too low", 101, 4, 1, 1, {true, true, 5, 0, 0}, 100101, 0},
        {"another side", 101, 10, 1, 2, {true, true, 5, 1, 0}, 100101, 0},
        {"job 6 needs 11", 101, 10, 6, 1, {true, true, 0, 0, 6}, 100101, 0},
        {"job 6 takes 11", 101, 10, 6, 1, {true, true, 0, 0, 11}, 100101, 1},
        {"not in the list", 101, 10, 1, 1, {false, true, 0, 0, 0}, 100101, 0},
        {"thousands digit 2", 101, 10, 1, 1, {false, true, 0, 0, 0}, 102101, 1},
        {"town map", 9101, 10, 1, 1, {true, true, 0, 0, 0}, 801401, 0},
        {"self skill", 9101, 10, 1, 1, {false, true, 0, 0, 0}, 400001, 1},
    };
    for (const Use& u : uses) {
        SCOPED_TRACE(u.what);
        map = u.map;
        OwnCharacterInfo().level = static_cast<uint8_t>(u.level);
        OwnCharacterInfo().job = u.job;
        OwnCharacterInfo().side = u.side;
        // The lookup refers to the current case instead of copying it. It is reset after the loop
        // because the case table ends with the test while the link is global.
        SkillListLookup() = [&u](int, int32_t) { return u.entry; };
        lines.clear();
        EXPECT_EQ(IsTechniqueUsable(u.id), u.want);
        EXPECT_EQ(!lines.empty() && lines[0].text == 40, u.map == 9101 && u.id == 801401);
    }
    SkillListLookup() = nullptr;
    // 0xFFFF means no target. 801401 needs one and is refused, 100101 does not, and with slot
    // 10001 as target 801401 passes.
    player.targetSlot = 0xFFFF;
    EXPECT_EQ(Hud().IsTargetRefusedForSkill(801401), 1);
    EXPECT_EQ(Hud().IsTargetRefusedForSkill(100101), 0);
    player.targetSlot = 10001;
    EXPECT_EQ(Hud().IsTargetRefusedForSkill(801401), 0);
}

TEST_F(CoolTimes, APressedTechniqueStartsAndIsRefusedWhileItCools) {
    Skill(0, 100101);
    Hud().RebuildQuickSlots(nullptr);
    Slot(0)->icon = reinterpret_cast<rozu::cTexture*>(&hud);
    SkillListLookup() = [](int, int32_t) { return SkillListEntry{true, true, 0, 0, 0}; };
    // Counts over the whole log, so a refused press shows as an unchanged 1.
    auto starts = [&] {
        int n = 0;
        for (const std::string& l : log.Lines())
            n += l.find("quick slot skill start : 100101") != std::string::npos;
        return n;
    };
    Key(59);
    EXPECT_EQ(starts(), 1);
    Slot(0)->SetCoolTime(5000, 1);
    Key(59);
    EXPECT_EQ(starts(), 1) << "refused while it cools";
    map = 9001;
    // The cool-down is taken off first, so the refusal with text 40 must come from the map and not
    // from the cooling slot.
    Slot(0)->coolRemaining = 0;
    lines.clear();
    Key(59);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].text, 40);
    SkillListLookup() = nullptr;
}

// The region test the bar's install gives the technique check: inside a walkable-region
// outline of the current terrain's landed path graph that covers all four layers; outside it,
// or with no graph or no terrain, there is no outline to stand in.
TEST_F(QuickSlots, TheRegionTestReadsTheLandedPathGraph) {
    // The global fight links are copied before the install and put back at the end, so that later
    // tests find them as they were.
    const PinokioFightLinks fight = PinokioFight();
    InstallQuickSlotLinks();
    const auto& inside = QuickSlotLinks().insideRegionOutline;
    ASSERT_TRUE(inside);
    EXPECT_FALSE(inside(5, 0, -7)) << "an outline without a terrain";
    {
        // The region test is not handed a terrain; it finds this one as the current terrain while
        // the block lasts.
        CTerrain terrain(nullptr);
        terrain.SetGridSize(16, 16);
        EXPECT_FALSE(inside(5, 0, -7)) << "an outline without a path graph";
        // The outline spans x from 0 to 10 and z from -12 to -2, so (5, -7) is its centre and (20,
        // 20) lies outside.
        datatool::PovSetDesc set =
            datatool::ClosedOutline({{0, -12}, {10, -12}, {10, -2}, {0, -2}});
        auto graph = std::make_unique<CPathFinding>(&terrain);
        int x0 = 0, z0 = 0, x1 = 0, z1 = 0;
        // World z and cell z run in opposite directions: z = 30 gives the lower row and z = -30
        // the upper, which keeps z0 <= z1 for the loop below. The square of cells also covers (20,
        // 20), so the refusal there comes from the outline and not from a cell left out.
        ASSERT_TRUE(graph->WorldToCell(platform::gfx::D3DXVECTOR3(-30, 0, 30), x0, z0));
        ASSERT_TRUE(graph->WorldToCell(platform::gfx::D3DXVECTOR3(30, 0, -30), x1, z1));
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x)
                set.cells.push_back({x, z});
        datatool::PathGraphDesc desc;
        desc.rows = desc.columns = 16;
        desc.sets = {set};
        const std::vector<uint8_t> bytes = datatool::PathGraphFile(desc);
        MapFileReader reader(bytes.data(), bytes.size());
        ASSERT_TRUE(graph->LoadGraph(reader));
        // The terrain takes the graph over, and the pointer is empty from here on. It is loaded
        // first, since the region test reads only a landed graph.
        terrain.AttachPathGraph(std::move(graph));
        ASSERT_NE(terrain.LandedPathGraph(), nullptr);
        EXPECT_TRUE(inside(5, 0, -7));
        EXPECT_FALSE(inside(20, 0, 20));
    }
    PinokioFight() = fight;
}

TEST_F(QuickSlots, TheServerTimeCountsAcrossTheTickWrap) {
    clock.Set(0xFFFFFC18u);  // 4294966296 ms: 4294966 s
    PacketWriter w(7, 8496, 10);
    w.U32(6, 1000000);
    Dispatch(w);
    EXPECT_EQ(CurrentServerTime(), 1000000u);
    // A plain subtraction of the ticks would run backwards here. The count must go from 4294966 to
    // 4294967, one second, and then add the 3 seconds since the wrap.
    clock.Set(3000);  // the tick wrapped: 4 s later (4294967.295 s, then 3 s)
    EXPECT_EQ(CurrentServerTime(), 1000000u + 4u);
}

}  // namespace

namespace {

// Every reader of the bar cut at every length short of its size changes nothing; the packet
// sits in a block of exactly its length so a read past it would be caught by the sanitizers.
TEST_F(CoolTimes, EveryMessageCutShortChangesNothing) {
    SendBag({{0, kBigPotion, 5}});
    Record(0, 0, 0, 1, kBigPotion);
    Hud().RebuildQuickSlots(nullptr);
    Row(static_cast<int64_t>(kBigPotion), 0, 4000, 0);
    struct Full {
        uint16_t id, opcode;
        int size;
    } fulls[] = {{7, 113, kBagContentsSize}, {7, 4120, 19}, {7, 8497, 22},
                 {40014, 4181, 10},     {7, 4177, 10},    {7, 8496, 10}, {7, 25, 22}};
    // The fields written below would have a visible effect in a whole packet: code 4 at index 0
    // removes the shortcut, and 8497 starts the row's 4000 ms. A reader that acts before checking
    // the length is thus caught by the checks at the end.
    for (const Full& f : fulls) {
        for (int cut = 0; cut < f.size; ++cut) {
            SCOPED_TRACE(std::to_string(f.opcode) + " cut at " + std::to_string(cut));
            PacketWriter w(f.id, f.opcode, f.size);
            if (f.opcode == 4120)
                w.S64(6, static_cast<int64_t>(kBigPotion)).U16(16, 4).U8(18, 0);
            if (f.opcode == 8497)
                w.S64(10, static_cast<int64_t>(kBigPotion));
            if (f.opcode == 4181 || f.opcode == 4177)
                w.U32(6, f.opcode == 4181 ? 3 : 1);
            if (f.opcode == 8496)
                w.U32(6, 12345);
            if (f.opcode == 25)
                w.U8(6, 1).U8(10, 3);  // whole, it would empty slot 0
            // Copied into a vector of its own, because shrinking the writer's buffer would keep
            // the spare capacity behind the cut and hide a read past it.
            std::vector<uint8_t> cutBytes(w.Bytes().begin(), w.Bytes().begin() + cut);
            if (cutBytes.size() < 6)
                continue;  // no header: the dispatcher never hands such a packet on
            Dispatch(cutBytes);
            RunQueue();
            ASSERT_NE(Bag(0), nullptr);
            EXPECT_EQ(ShortcutTable()[0].id, kBigPotion);
            ASSERT_NE(Slot(0), nullptr);
            EXPECT_EQ(Slot(0)->coolRemaining, 0u);
            EXPECT_EQ(Slot(0)->available, 1);
            EXPECT_EQ(manager->m_dwServerTime, 0u);
        }
    }
}

}  // namespace

namespace {

TEST_F(CoolTimes, ActionResultsShowTheirLines) {
    struct Case {
        const char* what;
        uint16_t who, opcode;
        int size;
        std::vector<std::pair<int, uint32_t>> words;  // offset, value (u32)
        std::vector<std::pair<int, uint8_t>> bytes;
        // The line texts expected, in order; an empty list means that the message must stay
        // silent.
        std::vector<int> texts;
    } cases[] = {
        {"61 used 201201", 7, 61, 18, {{6, 201201}}, {{10, 1}}, {1995}},
        {"61 used skill 1 sub 4", 7, 61, 18, {{6, 1}}, {{10, 1}, {11, 4}}, {39}},
        {"61 failed", 7, 61, 18, {{6, 100101}}, {{10, 0}}, {40}},
        {"61 result 2", 7, 61, 18, {{6, 100101}}, {{10, 2}}, {41}},
        {"61 result 3 self", 7, 61, 18, {{6, 100101}, {14, 400001}}, {{10, 3}}, {42}},
        {"61 result 3 other", 7, 61, 18, {{6, 100101}, {14, 5}}, {{10, 3}}, {}},
        {"61 result 6", 7, 61, 18, {{6, 100101}}, {{10, 6}}, {2004}},
        {"61 result 7", 7, 61, 18, {{6, 100101}}, {{10, 7}}, {3332}},
        {"61 another character", 8, 61, 18, {{6, 100101}}, {{10, 0}}, {}},
        {"61 201 acting from 14", 8, 61, 18, {{6, 201}, {14, 7}}, {{10, 0}}, {40}},
        {"61 a pet", 40014, 61, 18, {{6, 100101}}, {{10, 0}}, {}},
        {"61 short", 7, 61, 17, {{6, 100101}}, {{10, 0}}, {}},
        {"15 money", 7, 15, 22, {{6, 1}, {10, 2}, {14, 0}, {18, 1500}}, {}, {1023}},
        {"15 nothing", 7, 15, 22, {{6, 0}, {10, 2}}, {}, {}},
        {"15 slot 66", 7, 15, 22, {{6, 1}, {10, 1}, {14, 66}}, {}, {}},
        {"15 bag item", 7, 15, 22, {{6, 1}, {10, 1}, {14, 0}, {18, 2}}, {}, {1023}},
        {"15 empty bag slot", 7, 15, 22, {{6, 1}, {10, 1}, {14, 5}, {18, 2}}, {}, {}},
        {"5913", 7, 5913, 10, {{6, 3}}, {}, {1023}},
        {"6017 on", 7, 6017, 10, {{6, 1}}, {}, {2846}},
        {"6017 off", 7, 6017, 10, {{6, 0}}, {}, {2845}},
        {"6337 2", 7, 6337, 18, {{14, 2}}, {}, {2917}},
        {"6337 1", 7, 6337, 18, {{14, 1}}, {}, {}},
        {"16417", 7, 16417, 6, {}, {}, {3762}},
        {"5897 state 0", 7, 5897, 10, {{6, 0}}, {}, {2553}},
        {"5897 state 1", 7, 5897, 10, {{6, 1}}, {}, {2551}},
        {"5897 state 4", 7, 5897, 10, {{6, 4}}, {}, {2553}},
        {"5897 state 5", 7, 5897, 10, {{6, 5}}, {}, {2552}},
        {"5897 state 6", 7, 5897, 10, {{6, 6}}, {}, {}},
        {"5897 short", 7, 5897, 9, {{6, 1}}, {}, {}},
        {"213 1 sub 3", 7, 213, 14, {}, {{6, 1}, {7, 3}}, {1120}},
        {"213 5 sub 4", 7, 213, 14, {}, {{6, 5}, {7, 4}}, {1115}},
        {"213 1 sub 9", 7, 213, 14, {}, {{6, 1}, {7, 9}}, {1115}},
        {"213 1 sub 5", 7, 213, 14, {}, {{6, 1}, {7, 5}}, {}},
        {"213 2", 7, 213, 14, {}, {{6, 2}, {7, 3}}, {}},
        {"213 short", 7, 213, 13, {}, {{6, 1}, {7, 3}}, {}},
    };
    // Slot 0 is filled and slot 5 is not. The two cases of message 15 that name a bag slot differ
    // in nothing else.
    SendBag({{0, kBigPotion, 5}});
    std::vector<int> pages;
    ManagerMessages().openWebPage = [&](int kind) { pages.push_back(kind); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PacketWriter w(c.who, c.opcode, c.size);
        // A word that does not fit is left out. In the short 5897 the word at 6 would end at byte
        // 10 of a 9-byte packet.
        for (auto [off, v] : c.words)
            if (off + 4 <= c.size)
                w.U32(off, v);
        for (auto [off, v] : c.bytes)
            w.U8(off, v);
        lines.clear();
        Dispatch(w);
        EXPECT_EQ(LineTexts(), c.texts);
    }
    // 213 closes the web window's page (kind 5) but for sub 5 of commands 1 and 5 and the short.
    EXPECT_EQ(pages, (std::vector<int>{5, 5, 5, 5}));
    lines.clear();
    PacketWriter money(7, 15, 22);
    money.U32(6, 1).U32(10, 2).U32(18, 1500);
    // Text 38 is set only now, for the line's wording: the amount grouped by thousands and then
    // the text, which brings its own space.
    SetText(38, " gold");
    Dispatch(money);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].scratch, "1,500 gold");
    // This line comes from the case with slot 66 in the table above.
    EXPECT_TRUE(Logged("CmdItemDropResult slot Error"));
}

// The event's start (5897 state 3): its text as the one countdown notice, its icon at the
// front of the buff list with the event's time as cool-down; a second start replaces both, and
// a text longer than 255 bytes is cut.
TEST_F(CoolTimes, AnEventStartShowsOneNoticeAndOneIcon) {
    // The fixture's manager was built before the real notice window was registered, so it is
    // dropped and built again with the new ops.
    manager.reset();
    windows.Ops(S::kInterNotice) = NoticeWindowOps();
    windows.Apply();
    Build();
    auto* buffs = dynamic_cast<ListCtrl*>(BuffList);
    ASSERT_NE(buffs, nullptr);
    buffs->InsertSlot(new QuickClass(0), 0);  // a buff already shown moves back
    const auto start = [&](uint32_t seconds, const std::string& text) {
        // The text begins at byte 14 and has no terminator; its length follows from the packet's
        // size.
        PacketWriter w(7, 5897, 14 + static_cast<int>(text.size()));
        w.U32(6, 3).U32(10, seconds);
        std::memcpy(w.Bytes().data() + 14, text.data(), text.size());
        Dispatch(w);
    };
    start(90, "Event one");
    // 10 + 300 = 310 characters, well over the 255 that are kept.
    start(60, "Event two " + std::string(300, 'x'));
    NoticeChat* chat = manager->WindowAs<InterNotice>(S::kInterNotice)->chat;
    ASSERT_NE(chat, nullptr);
    // The second notice goes on show at once; the first, which was on show, has ended.
    ASSERT_NE(chat->entries[0], nullptr);
    // The newest notice is at index 0. The first one moves to index 1 with duration 0, so it no
    // longer counts down.
    ASSERT_NE(chat->entries[1], nullptr);
    EXPECT_EQ(chat->entries[2], nullptr) << "one countdown notice";
    EXPECT_STREQ(chat->entries[1]->text, "Event one");
    EXPECT_EQ(chat->entries[1]->duration, 0u);
    const NoticeEntry& shown = *chat->entries[0];
    EXPECT_EQ(shown.key, kNoticeKeyCountdown);
    EXPECT_EQ(shown.duration, 60000u);
    EXPECT_EQ(std::string(shown.text).rfind("Event two ", 0), 0u);
    EXPECT_EQ(std::strlen(shown.text), 255u);
    auto* icon = dynamic_cast<QuickClass*>(buffs->At(0));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->entryKind, 13);
    EXPECT_EQ(icon->itemId, 202u);
    EXPECT_EQ(icon->coolRemaining, 60000u);
    auto* moved = dynamic_cast<QuickClass*>(buffs->At(1));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->entryKind, 0) << "the buff moved back one slot, one event icon only";
    EXPECT_EQ(buffs->At(2), nullptr);
}

TEST_F(CoolTimes, ASkillUseResultStartsTheOwnCoolDown) {
    Row(601102, 0, 7000, 0);
    Skill(0, 601102);
    Hud().RebuildQuickSlots(nullptr);
    // Stage 5 goes first because it must leave the slot at 0; after stage 3 the 7000 would still
    // be there.
    for (uint8_t stage : {5, 3}) {
        PacketWriter w(7, 61, 18);
        w.U32(6, 601102).U8(10, 1).U8(11, stage);
        Dispatch(w);
        EXPECT_EQ(Slot(0)->coolRemaining, stage == 3 ? 7000u : 0u) << int(stage);
    }
}

TEST_F(CoolTimes, ArrivalShowsThePlaceAndSetsTheMiniMap) {
    SetText(36, " here");
    PacketWriter w(7, 121, 22);
    w.F32(6, 12.7f).F32(10, 3.0f).F32(14, -40.2f).U32(18, 801);
    Dispatch(w);
    ASSERT_EQ(lines.size(), 1u);
    // The coordinates are cut toward zero, 12.7 to 12 and -40.2 to -40, and the middle one, 3.0,
    // is not shown.
    EXPECT_EQ(lines[0].scratch, "[12 -40] here");
    EXPECT_TRUE(Logged("Set Mini_map : 801"));
    lines.clear();
    PacketWriter wild(7, 121, 22);
    // Converting NaN or 1e20 straight to int is undefined in C++. The reader must give 0 for the
    // first and the largest int for the second.
    wild.F32(6, std::numeric_limits<float>::quiet_NaN()).F32(14, 1e20f).U32(18, 801);
    Dispatch(wild);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].scratch, "[0 2147483647] here");
    lines.clear();
    PacketWriter other(8, 121, 22);
    Dispatch(other);
    EXPECT_TRUE(lines.empty());
}

}  // namespace
