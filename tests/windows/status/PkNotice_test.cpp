#include <gtest/gtest.h>

#include "ui/InterStatic.h"
#include "windows/hud/InterMAIN.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/QuickClass.h"
#include "windows/status/QuestFixture.h"
#include "windows/status/quests/InterPkPropensityQuestNotice.h"
#include "world/terrain/TerrainLinks.h"

namespace {

using namespace quest_test;

class PkNotice : public QuestFixture {
public:
    PkNotice() {
        SetText(2268, "side one");
        SetText(2269, "side two");
    }
    InterPkPropensityQuestNotice& Box() {
        return *manager->WindowAs<InterPkPropensityQuestNotice>(
            InterfaceWindowSlot::kInterPkPropensityQuestNotice);
    }
};

TEST_F(PkNotice, TheWorldsRegionStepsOpenAndCloseTheQuestion) {
    // The world's movement test reaches the box through its links.
    TerrainHooks().OpenPkNotice(12, 2, 2);
    InterPkPropensityQuestNotice& box = Box();
    EXPECT_TRUE(box.Shown());
    EXPECT_STREQ(box.text->GetText(), "side two");
    // Shown: a further step keeps the region it has.
    TerrainHooks().OpenPkNotice(13, 2, 1);
    EXPECT_EQ(box.regionCode, 12);
    EXPECT_STREQ(box.text->GetText(), "side two");
    // Cancel hides it, the region kept; the next step inside shows it again.
    box.OnMessage(1012, kPkNoticeCancel, 0);
    EXPECT_FALSE(box.Shown());
    EXPECT_EQ(box.regionCode, 12);
    TerrainHooks().OpenPkNotice(14, 2, 3);  // a side without a text keeps the text
    EXPECT_TRUE(box.Shown());
    EXPECT_EQ(box.regionCode, 14);
    EXPECT_STREQ(box.text->GetText(), "side two");
    // Walking out closes it and forgets the region.
    TerrainHooks().ClosePkNotice();
    EXPECT_FALSE(box.Shown());
    EXPECT_EQ(box.regionCode, 0);
    // OK answers once: the box hides.
    TerrainHooks().OpenPkNotice(15, 2, 1);
    EXPECT_STREQ(box.text->GetText(), "side one");
    box.OnMessage(1012, kPkNoticeOk, 0);
    EXPECT_FALSE(box.Shown());
    EXPECT_EQ(box.regionCode, 15);
}

// The HUD's buff list (list 12, 50 slots) the quest skill goes on; entries are plain icons
// with ids.
class PkNoticeBuffList : public PkNotice {
public:
    INTERBASE* saved = BuffList;
    ListCtrl list{4, kBuffSlotCount, nullptr};
    PkNoticeBuffList() { BuffList = &list; }
    ~PkNoticeBuffList() override { BuffList = saved; }
    void Put(int slot, uint64_t id) {
        auto* q = new QuickClass(0);
        q->itemId = id;
        list.InsertSlot(q, slot);
    }
    int Count(uint64_t id) const {
        int n = 0;
        for (int i = 0; i < list.slotCount; ++i)
            n += list.objects[i] && list.objects[i]->itemId == id;
        return n;
    }
};

TEST_F(PkNoticeBuffList, AQuestSkillGoesOnceOnTheFirstEmptySlotWithItsCountdown) {
    InterPkPropensityQuestNotice& box = Box();
    Put(0, 1);
    box.AddQuestSkillToQuickSlots(7100, 60000);
    auto* entry = dynamic_cast<QuickClass*>(list.objects[1]);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->itemId, 7100u);
    EXPECT_EQ(entry->buffEntry, 1);
    EXPECT_EQ(entry->coolKind, QuickCoolKind::kBuff);
    EXPECT_EQ(entry->coolEnd - entry->coolStart, 60000u);
    // Once added, a second call adds nothing; with the flag cleared it adds another.
    box.AddQuestSkillToQuickSlots(7100, 60000);
    EXPECT_EQ(Count(7100), 1);
    box.SetQuestSkillAdded(0);
    box.AddQuestSkillToQuickSlots(7100, 60000);
    EXPECT_EQ(Count(7100), 2);
    EXPECT_NE(list.objects[2], nullptr);
}

TEST_F(PkNoticeBuffList, AFullListBuildsNoEntryAndLeavesTheFlagClear) {
    InterPkPropensityQuestNotice& box = Box();
    for (int i = 0; i < kBuffSlotCount; ++i)
        Put(i, 100 + i);
    box.AddQuestSkillToQuickSlots(7100, 60000);
    EXPECT_EQ(Count(7100), 0);
    EXPECT_EQ(box.questSkillAdded, 0);
    // A slot freed later takes it.
    list.RemoveSlot(kBuffSlotCount - 1);
    box.AddQuestSkillToQuickSlots(7100, 60000);
    EXPECT_EQ(Count(7100), 1);
    EXPECT_EQ(box.questSkillAdded, 1);
}

TEST_F(PkNoticeBuffList, RemovingTheSkillTakesEveryEntryAndMovesTheRestUp) {
    for (int i = 0; i < 3; ++i)
        Put(i, 200 + i);
    Put(3, 7100);
    Put(4, 7100);
    Put(5, 300);
    // An id read as a negative 32-bit number compares sign-extended.
    Put(6, static_cast<uint64_t>(int64_t{-5}));
    Box().RemoveQuestSkillFromQuickSlots(7100);
    EXPECT_EQ(Count(7100), 0);
    ASSERT_NE(list.objects[3], nullptr);
    EXPECT_EQ(list.objects[3]->itemId, 300u);
    EXPECT_EQ(list.objects[2]->itemId, 202u);
    Box().RemoveQuestSkillFromQuickSlots(-5);
    EXPECT_EQ(list.objects[4], nullptr);
    EXPECT_EQ(list.objects[3]->itemId, 300u);
}

}  // namespace
