#include <gtest/gtest.h>

#include "ui/InterStatic.h"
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

}  // namespace
