// What the windows ask of the NPCs and of the talk with them, through the installed links: the
// talk is the open dialogue and a pending action, an item cursor's pending action ends with its
// cursor, the dungeon's door NPC forgets its object, and the HUD's pick-up walks the own
// character to the nearest drop.
#include <gtest/gtest.h>

#include <memory>

#include "NpcFixture.h"
#include "app/Cursor.h"
#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "net/CharParser.h"
#include "windows/hud/HudActions.h"
#include "windows/npcservice/InstanceDungeon.h"
#include "windows/npcservice/NpcWorldLinks.h"
#include "windows/slots/ItemUse.h"

namespace {

using namespace npctest;

// Puts back the links the install fills and the flags the tests move.
struct InstalledNpcWorldLinks {
    ItemUseLinkSet savedUse = ItemUseLinks();
    HudActionLinks savedHud = HudActions();
    DungeonLinks savedDungeon = DungeonWindow();
    InstalledNpcWorldLinks() { InstallNpcWorldLinks(); }
    ~InstalledNpcWorldLinks() {
        ItemUseLinks() = savedUse;
        HudActions() = savedHud;
        DungeonWindow() = savedDungeon;
        PendingActionFlag = 0;
        ResetCursor();
        RefreshCursorMode();
    }
};

TEST_F(NpcTest, TheTalkIsTheOpenDialogueAndAPendingActionUntilItCloses) {
    InstalledNpcWorldLinks links;
    const ItemUseLinkSet& use = ItemUseLinks();
    EXPECT_FALSE(use.npcDialogueOpen());
    EXPECT_FALSE(use.pendingAction());
    OpenTalk(kShopkeeper);
    EXPECT_TRUE(use.npcDialogueOpen());
    EXPECT_TRUE(use.pendingAction());
    Answer(Reply(2, 2, kShopkeeper));
    EXPECT_FALSE(use.npcDialogueOpen());
    EXPECT_FALSE(use.pendingAction());
}

TEST(NpcWorldLinks, AnItemCursorsPendingActionEndsWithItsCursor) {
    InstalledNpcWorldLinks links;
    const ItemUseLinkSet& use = ItemUseLinks();
    SetCursorMode(7);
    use.setPendingAction(true);
    EXPECT_TRUE(use.pendingAction());
    EXPECT_TRUE(use.pendingAction()) << "asking twice changes nothing";
    // The click that ends the sticky cursor ends the pending action with it.
    ResetCursor();
    RefreshCursorMode();
    EXPECT_FALSE(use.pendingAction());
    SetCursorMode(6);
    EXPECT_FALSE(use.pendingAction()) << "a new cursor alone is no pending action";
    use.setPendingAction(true);
    use.setPendingAction(false);
    EXPECT_FALSE(use.pendingAction());
}

TEST(NpcWorldLinks, ADeletedDoorNpcsRecordForgetsItsObject) {
    InstalledNpcWorldLinks links;
    NpcRecordEntry* e = TheCharParser().NpcEntry(10031);
    ASSERT_NE(e, nullptr);
    e->present = 1;
    e->spawned = 1;
    e->slot = 12;
    DungeonWindow().resetNpcTarget(10031);
    EXPECT_EQ(e->spawned, 0);
    EXPECT_EQ(e->slot, static_cast<uint32_t>(kNoSlot));
    EXPECT_EQ(e->present, 1) << "the record itself stays";
    *e = NpcRecordEntry{};
    DungeonWindow().resetNpcTarget(9999);  // no NPC id: nothing to reset, nothing touched
    DungeonWindow().resetNpcTarget(-1);
}

// A drop on the ground that answers its position.
class Drop final : public OBJECT {
public:
    Drop(float x, float z) : OBJECT(ObjectClassId::kGroundItem, false), x_(x), z_(z) { layer = kNoLayer; }
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        if (kind != ObjectMessageKind::kPositionQuery || param == 0)
            return 0;
        auto* p = reinterpret_cast<float*>(param);
        p[0] = x_, p[1] = 0, p[2] = z_;
        return 1;
    }

private:
    float x_, z_;
};

TEST(NpcWorldLinks, TheHudsPickUpWalksTheOwnCharacterToTheNearestDrop) {
    InstalledNpcWorldLinks links;
    HudActions().pickUpNearest();  // no own character: nothing
    auto me = std::make_unique<Pinokio>();
    me->objectId = 7;
    SetOwnObjectId(7);
    SetLocalPlayer(me.get());
    Drop far(60, 0), near(0, 20);
    HudActions().pickUpNearest();
    EXPECT_EQ(me->m_action.target, static_cast<uint32_t>(near.slotIndex));
    EXPECT_EQ(me->m_action.active, 1);
    SetLocalPlayer(nullptr);
    SetOwnObjectId(-1);
}

}  // namespace
