/*
 * Builds real interface managers over recording windows and checks what construction and
 * destruction leave behind. Constructing an IFManager builds the slots in order, and the recorder
 * notes the order, the stored positions visible at that moment and whether the global manager
 * pointer was already set. The later tests go through the scene links and the NPC overlay links,
 * which reach the manager only through installed functions. Framework state is global, so it is
 * reset before a manager is built, and tests that install links put them back or clear them.
 */
#include "windows/manager/IFManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/ProcControl.h"
#include "fakes/InterfaceWindowFakes.h"
#include "fakes/RecordingObject.h"
#include "fakes/UiFakes.h"
#include "framework/ExpansionOption.h"
#include "platform/base/Clock.h"
#include "platform/fs/FileSystem.h"
#include "ui/InterfaceLinks.h"
#include "ui/ToolTipRender.h"
#include "ui/WindowManager.h"
#include "windows/hud/InterfaceInstall.h"
#include "windows/hud/NpcInterfaceInstall.h"
#include "npc/NpcOverlays.h"
#include "windows/manager/UserFiles.h"
#include "windows/manager/WindowPositions.h"

namespace {

using S = InterfaceWindowSlot;

// Answers a picture request with null, so the manager is built without textures and only the
// requests count. Both vectors grow together: index i in paths and in shares belongs to the same
// request.
class PathRecordingShell : public fakes::FakeUiShell {
public:
    rozu::cTexture* LoadInterfaceTexture(const char* path, bool share) override {
        paths.emplace_back(path);
        shares.push_back(share);
        return nullptr;
    }
    std::vector<std::string> paths;
    std::vector<bool> shares;
};

// Leaves the construction of the manager to the test, because the tests differ in what must be in
// place beforehand: a positions file, an emptied slot or the alternate layout.
class InterfaceManagerSet : public ::testing::Test {
protected:
    // Declared first because members are initialised in declaration order: the global reset has to
    // run before the shell, the clock and the recording windows are set up, or it could undo their
    // work.
    struct Fresh {
        Fresh() {
            fakes::ResetFrameworkState();
            AscLayout = 0;
        }
    } fresh;
    fakes::ScopedWorkDir dir;
    // The manager takes its reminder time from this clock, hence the 1000 expected after
    // construction.
    platform::base::ManualClock clock{1000};
    platform::base::ScopedClock scoped{clock};
    PathRecordingShell shell;
    fakes::RecordingInterfaceWindows windows;
};

// Slots count from 1, so index i of the build record must hold slot i + 1: index 0 is slot 1 and
// index 72 is slot 73. A slot that is added or moved shifts this and the spot checks below.
TEST_F(InterfaceManagerSet, BuildsEveryObjectInItsFixedOrderWithTheManagerSet) {
    auto manager = std::make_unique<IFManager>();
    ASSERT_EQ(windows.built.size(), 73u);
    for (int i = 0; i < 73; ++i)
        EXPECT_EQ(static_cast<int>(windows.built[i]), i + 1) << InterfaceSlot(windows.built[i]).className;
    // Spot checks of the table: the chat window is third, the messenger fourteenth, the
    // tooltip painter 67, the parcel window last.
    EXPECT_STREQ(InterfaceSlot(S(3)).className, "InterChat");
    EXPECT_STREQ(InterfaceSlot(S(14)).className, "InterMessenger");
    EXPECT_STREQ(InterfaceSlot(S(67)).className, "CToolTipRender");
    EXPECT_STREQ(InterfaceSlot(S(73)).member, "m_pInterSendPackage");
    // Windows may look up the global manager while they are being built, so the pointer has to be
    // set before the first of them, not at the end of the constructor.
    for (bool set : windows.managerSetWhenBuilt)
        EXPECT_TRUE(set);
    EXPECT_EQ(g_pIFManager, manager.get());
    EXPECT_EQ(manager->classId, ObjectClassId::kInterface);
    EXPECT_EQ(manager->layer, 14);
    EXPECT_EQ(manager->m_nNpcTalkTarget, -1);
    EXPECT_EQ(manager->m_wLastLookId, -1);
    EXPECT_EQ(manager->m_dwShortcutFormat, 1064u);
    EXPECT_EQ(manager->m_dwReminderTime, 1000u);
    EXPECT_EQ(manager->Window(S::kInterMunpa), windows.objects[int(S::kInterMunpa)]);
    // The slot holds a recording object, not a painter: it is not handed over as the shared one.
    EXPECT_NE(manager->Window(S::kCToolTipRender), nullptr);
    EXPECT_EQ(ToolTipRenderer(), nullptr);
}

// The first manager lives in its own block, so it is gone before the positions file is written and
// the second one reads it.
TEST_F(InterfaceManagerSet, PositionsFromTheFileExceptTheMiniMapWhichStartsAtTheCornerOpen) {
    {
        // Without a file: the defaults, the mini map at (0, 0) and open.
        IFManager manager;
        // The recorder keeps a separate copy of the positions for each slot, taken when that slot
        // was built. That is how the same run can show 300 for the mini map at the option window
        // and 0 at the mini map itself.
        const WindowPositions& p = windows.positionsSeen[int(S::kInterStatus)];
        EXPECT_EQ(p.status.x, 50);
        EXPECT_EQ(p.inventory.x, 500);
        EXPECT_EQ(p.pouchX, 4688);
    }
    WindowPositions stored;
    stored.SetDefaults();
    stored.status = {123, 45, 1};
    stored.miniMap = {300, 400, 0};
    stored.quest = {11, 22, 1};
    // The second argument is the saved page; it comes back at the end of the test as m_nSavedPage
    // 2.
    const std::vector<uint8_t> bytes = WriteWindowPositions(stored, 2);
    ASSERT_TRUE(platform::fs::WriteWholeFile(kPositionsFileName, bytes.data(), bytes.size()));
    IFManager manager;
    const WindowPositions& status = windows.positionsSeen[int(S::kInterStatus)];
    EXPECT_EQ(status.status.x, 123);
    EXPECT_EQ(status.status.open, 1);
    // Until the mini map is built its stored entry is what the file held.
    EXPECT_EQ(windows.positionsSeen[int(S::kInterOption)].miniMap.x, 300);
    // Stored as (300, 400) and closed, yet seen as (0, 0) and open: the entry is overwritten just
    // before the mini map is built.
    const WindowPositions& mini = windows.positionsSeen[int(S::kInterMiniMap)];
    EXPECT_EQ(mini.miniMap.x, 0);
    EXPECT_EQ(mini.miniMap.y, 0);
    EXPECT_EQ(mini.miniMap.open, 1);
    // The quest window and the status reset window share one entry.
    EXPECT_EQ(InterfaceSlot(S::kInterQuestEx).position, InterfaceSlot(S::kInterStatusReply).position);
    EXPECT_EQ(InterfaceSlot(S::kInterCallToGuild).position, InterfaceSlot(S::kInterMunpa).position);
    EXPECT_EQ(windows.positionsSeen[int(S::kInterStatusReply)].quest.x, 11);
    EXPECT_EQ(manager.m_nSavedPage, 2u);
}

TEST_F(InterfaceManagerSet, AnEmptySlotStaysNullAndTheNextIsBuilt) {
    windows.Empty(S::kInterExit);
    IFManager manager;
    EXPECT_EQ(manager.Window(S::kInterExit), nullptr);
    ASSERT_NE(manager.Window(S::kInterQuestEx), nullptr);
    EXPECT_EQ(windows.built.size(), 72u);
    // In a full set index 8 holds slot 9. With the exit dialog left out nothing is recorded for
    // it, so the quest window moves up to that index and the total drops from 73 to 72.
    EXPECT_EQ(windows.built[8], S::kInterQuestEx);
}

// The indexes follow from the load order: 0 is the PK button, 1 to 27 the mini icons, 28 to 31 the
// plate marks and 32 to 61 the balloon pieces.
TEST_F(InterfaceManagerSet, LoadsTheSharedPicturesAndListensToItsKeys) {
    IFManager manager;
    // The PK button, the 27 mini icons, the 4 plate marks, then the 30 frame pieces of the
    // balloons it holds.
    ASSERT_EQ(shell.paths.size(), 32u + 30u);
    EXPECT_EQ(shell.paths[28], "..\\datas\\interface\\DATA\\npc_state_mark_1.bmp");
    EXPECT_EQ(shell.paths[31], "..\\datas\\interface\\DATA\\npc_state_mark_4.bmp");
    EXPECT_EQ(shell.paths[32], "..\\datas\\interface\\data\\BalloonPartNoraml_01.bmp");
    EXPECT_EQ(shell.paths[61], "..\\datas\\interface\\data\\BalloonPartShouting_10.bmp");
    EXPECT_EQ(shell.paths[0], "..\\datas\\interface\\data\\btn_pk.bmp");
    EXPECT_EQ(shell.paths[1], "..\\datas\\interface\\DATA\\deburp_white_mini.bmp");
    EXPECT_EQ(shell.paths[6], "..\\datas\\interface\\DATA\\poison_mini.bmp");
    EXPECT_EQ(shell.paths[27], "..\\datas\\interface\\DATA\\MarriageNameIcon.bmp");
    for (bool share : shell.shares)
        EXPECT_TRUE(share);
    // Other objects may listen to keys through the same shell, so only the entries registered for
    // the manager are collected.
    std::vector<int> keys;
    for (auto& [code, object] : shell.keys)
        if (object == &manager)
            keys.push_back(code);
    EXPECT_EQ(keys, (std::vector<int>{29, 56, 184}));
}

// The layout switch is read during construction and therefore has to be set before the manager is
// declared. Only the last message to the HUD is checked, since others may come before it.
TEST_F(InterfaceManagerSet, TheAlternateLayoutAsksTheHudForItsRelayout) {
    AscLayout = 1;
    IFManager manager;
    fakes::RecordingObject* hud = windows.objects[int(S::kInterMAIN)];
    ASSERT_FALSE(hud->received.empty());
    const fakes::MessageRecord last = hud->received.back();
    EXPECT_EQ(last.kind, 1135);
    EXPECT_EQ(last.param, 0);
    EXPECT_EQ(last.extra, 1);
    EXPECT_EQ(AscLayoutRequested, 1);
    AscLayout = 0;
}

TEST_F(InterfaceManagerSet, DestructionDeletesTheOwnedObjectsAndForgetsTheManager) {
    auto manager = std::make_unique<IFManager>();
    // One entry is put into each table first; without them the checks for empty tables at the end
    // could pass even if destruction cleared nothing.
    ExpansionOptions().table1[3] = {};
    ExpansionOptions().table3[1] = {};
    manager.reset();
    for (auto& [slot, gone] : windows.destroyed)
        EXPECT_TRUE(gone) << InterfaceSlot(S(slot)).className;
    EXPECT_EQ(g_pIFManager, nullptr);
    EXPECT_EQ(ToolTipRenderer(), nullptr);
    EXPECT_EQ(PkButtonTexture(), nullptr);
    EXPECT_TRUE(ExpansionOptions().table1.empty());
    EXPECT_TRUE(ExpansionOptions().table3.empty());
}

// Walks the scene's path: create the set, keep it over a map change, lose it with the window
// manager, create it again. The manager belongs to the window manager, so the test never deletes
// it directly.
TEST_F(InterfaceManagerSet, LeavingTheGameSceneEndsTheSetAndTheNextEntryBuildsANewOne) {
    InstallInterfaceManager();
    windows.Apply();  // the install put the landed builders in; the recorders again
    auto* windowManager = new WindowManager;
    SceneLinkSet& scene = SceneLinks();
    ASSERT_FALSE(scene.interfaceManagerExists());
    scene.createInterfaceManager();
    ASSERT_NE(g_pIFManager, nullptr);
    EXPECT_EQ(g_pIFManager->owner, windowManager);
    fakes::RecordingObject* firstHud = windows.objects[int(S::kInterMAIN)];
    // A map change asks again: the set stays.
    EXPECT_TRUE(scene.interfaceManagerExists());
    EXPECT_EQ(windows.built.size(), 73u);
    // Leaving the game scene deletes the window manager with what it owns.
    delete windowManager;
    EXPECT_EQ(g_pIFManager, nullptr);
    EXPECT_TRUE(windows.destroyed[int(S::kInterMAIN)]);
    windowManager = new WindowManager;
    scene.createInterfaceManager();
    ASSERT_NE(g_pIFManager, nullptr);
    // The build record is not cleared between the two sets, so it holds 73 + 73 = 146 entries.
    EXPECT_EQ(windows.built.size(), 146u);
    EXPECT_NE(windows.objects[int(S::kInterMAIN)], nullptr);
    (void)firstHud;
    delete windowManager;
    EXPECT_EQ(g_pIFManager, nullptr);
    // The installed links are global and would otherwise still be in place for the tests that run
    // afterwards.
    SceneLinks() = SceneLinkSet{};
    SetInterfaceManagerLink(nullptr);
}

// The NPCs' name plates draw the manager's four state marks: the interface's install hands the
// pictures the manager loaded to the overlays, and none once the manager is gone.
TEST(InterfaceManagerMarks, TheNpcPlatesTakeTheManagersStateMarks) {
    // This test has no fixture, so it does the reset and creates the work directory and shell
    // itself. Its shell is given images, because the marks have to be real textures here.
    fakes::ResetFrameworkState();
    fakes::ScopedWorkDir dir;
    fakes::FakeUiShell shell;
    for (const char* f : kPlateMarkFiles)
        shell.AddImage(std::string(kDebuffIconFolder) + f, 16, 16);
    fakes::RecordingInterfaceWindows windows;
    // The install below replaces these global links, so they and the drawn flag are copied first
    // and put back at the end.
    const NpcOverlayLinks saved = NpcOverlays();
    const bool drawn = NpcOverlaysDrawn();
    InstallNpcInterface();
    ASSERT_TRUE(NpcOverlays().markTexture);
    {
        IFManager manager;
        for (int bit = 0; bit < kPlateMarkCount; ++bit) {
            SCOPED_TRACE(bit);
            rozu::cTexture* t = NpcOverlays().markTexture(bit);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t, manager.PlateMark(bit));
            // Asking the shell again for the same shared path must give the same texture, which
            // ties the bit number to its file and not just to some loaded picture.
            EXPECT_EQ(t, shell.LoadInterfaceTexture(
                             (std::string(kDebuffIconFolder) + kPlateMarkFiles[bit]).c_str(), true));
        }
        EXPECT_NE(NpcOverlays().markTexture(0), NpcOverlays().markTexture(3));
        // Valid bits run from 0 to 3; the values on either side, 4 and -1, must give null instead
        // of reading past the marks.
        EXPECT_EQ(NpcOverlays().markTexture(4), nullptr);
        EXPECT_EQ(NpcOverlays().markTexture(-1), nullptr);
    }
    EXPECT_EQ(NpcOverlays().markTexture(0), nullptr);
    NpcOverlays() = saved;
    NpcOverlaysDrawn() = drawn;
}

}  // namespace
