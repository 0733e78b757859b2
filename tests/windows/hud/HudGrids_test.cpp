// The HUD's lists as the slot controls build them: the quick bar at the quick-slot places, the
// buff and debuff panels, the self and pet slots and the look-around list, each in its frame.
#include <gtest/gtest.h>

#include <memory>

#include "HudFixture.h"
#include "platform/base/Clock.h"
#include "ui/InterWindow.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterMAIN.h"
#include "windows/manager/WindowPositions.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotObject.h"
#include "windows/slots/SlotsInstall.h"

namespace {

// Member order matters here: fresh comes first, so the framework state is reset before the folder,
// the clock and the shell are constructed. The destructor body clears the grid links before any
// member goes.
class HudGrids : public ::testing::Test {
protected:
    struct Fresh {
        Fresh() {
            fakes::ResetFrameworkState();
            AscLayout = 0;
            DanStatusBox = MusicianStatusBox = 0;
            for (int i = 0; i < kMainButtonCount; ++i)
                MainButtonPos[i].y = 18;
            // Empty links are the starting point of every test; a test that wants lists calls
            // InstallSlotControls before Make.
            HudSlotGrids() = {};
        }
    } fresh;
    ~HudGrids() override { HudSlotGrids() = {}; }
    // The screen size is set before the HUD is constructed, so its constructor already finds it in
    // the shell.
    std::unique_ptr<InterMAIN> Make(int w, int h) {
        shell.screenW = w;
        shell.screenH = h;
        return std::make_unique<InterMAIN>(300, 200, 0, nullptr, &saved);
    }
    hudtest::InstallFolder folder;
    platform::base::ManualClock clock{5000};
    platform::base::ScopedClock scoped{clock};
    hudtest::HudShell shell;
    WindowPosEntry saved;
};

// Make runs without InstallSlotControls, so the links are still the empty ones Fresh left.
TEST_F(HudGrids, WithoutTheSlotControlsTheHudHasNoLists) {
    auto hud = Make(1024, 768);
    EXPECT_EQ(QuickSlotList, nullptr);
    EXPECT_EQ(BuffList, nullptr);
    EXPECT_EQ(hud->m_pSelfSlot, nullptr);
}

TEST_F(HudGrids, TheHudBuildsItsListsAsSlotGrids) {
    InstallSlotControls();
    auto hud = Make(1024, 768);
    struct Case {
        const char* what;
        INTERBASE* grid;
        int list, slots, heldKind;
        InterWindow* frame;
        bool flags;
    } cases[] = {
        {"quick bar", QuickSlotList, 13, 30, 4, hud->m_pMainBar, true},
        {"buffs", BuffList, 12, 50, 4, hud->m_pBuffFrame, false},
        {"debuffs", hud->m_pDebuffList, 12, 15, 4, hud->m_pDebuffFrame, false},
        {"self slot", hud->m_pSelfSlot, 19, 1, 0, hud->m_pStatusBox, false},
        {"pet slot", hud->m_pPetSlot, 72, 1, 0, hud->m_pPetBox, false},
        {"look-around", LookAroundList, 130, 15, 0, hud->m_pLookAroundFrame, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cast gives null both for a list that was never built and for one of another type;
        // the assertion stops the test before either is used.
        auto* g = dynamic_cast<ListCtrl*>(c.grid);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->listId, c.list);
        EXPECT_EQ(g->slotCount, c.slots);
        EXPECT_EQ(g->heldKind, c.heldKind);
        EXPECT_EQ(g->ownerFrame, c.frame);
        // Addresses are compared, not values: a slot refers to its frame's own x and holds no copy
        // of it.
        EXPECT_EQ(g->slots[0].parentX, &c.frame->x);
        // The last slot stands for the full length, for example slots[29] of the quick bar.
        EXPECT_EQ(g->slots[c.slots - 1].inUse, 1);
        EXPECT_EQ(g->pickUp != 0, c.flags);
        EXPECT_EQ(g->hover != 0, c.flags);
        EXPECT_EQ(g->owner, hud.get());
    }
    auto* quick = dynamic_cast<ListCtrl*>(QuickSlotList);
    for (int i = 0; i < kQuickSlotCount; ++i) {
        EXPECT_EQ(quick->slots[i].x, hud->quickSlotRect[i].x);
        EXPECT_EQ(quick->slots[i].y, hud->quickSlotRect[i].y);
    }
    auto* buffs = dynamic_cast<ListCtrl*>(BuffList);
    EXPECT_EQ(buffs->slots[49].x, BuffSlotPos[49].x);
    auto* self = dynamic_cast<ListCtrl*>(hud->m_pSelfSlot);
    EXPECT_EQ(self->slots[0].x, 1);
    // The self slot lies one pixel inside the status box: it starts at 1 and gives up 2 of the
    // width, one for each side.
    EXPECT_EQ(self->slots[0].width, hud->m_pStatusBox->width - 2);
    EXPECT_EQ(self->slots[0].height, hud->m_pStatusBox->height - 2);
    EXPECT_EQ(dynamic_cast<ListCtrl*>(LookAroundList)->slots[14].x, LookAroundSlotPos[14].x);
}

// The quick bar's objects follow the places when the bar's layout changes.
TEST_F(HudGrids, TheQuickBarMovesWithTheAscSwitch) {
    InstallSlotControls();
    auto hud = Make(1024, 768);
    auto* quick = dynamic_cast<ListCtrl*>(QuickSlotList);
    ASSERT_NE(quick, nullptr);
    auto* shortcut = new SlotObject(30, SlotKind::kQuick, 0);
    quick->InsertSlot(shortcut, 3);
    // Taken after the insert and before the switch, so the checks below measure only the move: one
    // pixel left and eight down.
    const int x = shortcut->x, y = shortcut->y;
    hud->OnMessage(kMsgAscSwitch, 53, 1);
    EXPECT_EQ(quick->slots[3].x, hud->quickSlotRect[3].x);
    EXPECT_EQ(shortcut->x, x - 1);
    EXPECT_EQ(shortcut->y, y + 8);
    // Destroying the HUD has to clear the global list pointers, which would otherwise point at
    // freed grids.
    hud.reset();
    EXPECT_EQ(QuickSlotList, nullptr) << "the globals never outlive the HUD";
    EXPECT_EQ(BuffList, nullptr);
    EXPECT_EQ(LookAroundList, nullptr);
}

}  // namespace
