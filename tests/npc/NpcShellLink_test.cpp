// The encrypted server message's mark reaches the NPC through the application shell's net
// hooks: the NPC layer's link sets the NPC's check flag and time, and leaves other objects be.
#include <gtest/gtest.h>

#include "app/ClientHooks.h"
#include "app/NpcShellLink.h"
#include "fakes/RecordingObject.h"
#include "npc/NPC1.h"
#include "npc/NpcInstall.h"

namespace {

struct NpcShellLinkTest : ::testing::Test {
    void TearDown() override { NpcShellLinks() = NpcShellLinkSet{}; }
};

TEST_F(NpcShellLinkTest, TheMarkSetsTheNpcsCheckFlagAndTime) {
    NPC1 npc(5, kNpcLayer, kNpcClass);
    ClientNetHooks hooks;
    hooks.MarkNpcChecked(&npc, 1234);  // before the NPC layer's install: dropped
    EXPECT_EQ(npc.checkFlag, 0);
    InstallNpcShellLink();
    hooks.MarkNpcChecked(&npc, 1234);
    EXPECT_EQ(npc.checkFlag, 1);
    EXPECT_EQ(npc.checkTick, 1234u);
    // An object of the NPC class that is not an NPC1 (a stand-in) is left as it is.
    fakes::RecordingObject other("other", ObjectClassId::kNpc);
    hooks.MarkNpcChecked(&other, 99);
    hooks.MarkNpcChecked(nullptr, 99);
    EXPECT_EQ(npc.checkTick, 1234u);
}

}  // namespace
