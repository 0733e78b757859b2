// The attribute window as the NPC box's service: the smith's attribute entry (kind 17) opens it
// at the box's place titled with the NPC, the box forwards the upgrade answers to it, and the
// talk's end closes it.
#include "NpcFixture.h"

#include "windows/items/EnhanceInstall.h"
#include "ui/TextBox.h"
#include "windows/items/InterAttribute.h"

namespace npctest {
namespace {

class AttributeAtNpc : public NpcTest {
public:
    AttributeAtNpc() {
        InstallEnhanceWindows();
        Build();
    }
};

TEST_F(AttributeAtNpc, TheSmithsEntryOpensItAndTheBoxForwardsItsAnswers) {
    OpenTalk(kSmith);
    ASSERT_NE(TheAttributeWindow(), nullptr);
    Answer(Reply(17 + 2, 17 + 2, kSmith));
    InterAttribute& w = *TheAttributeWindow();
    ASSERT_TRUE(w.Shown());
    EXPECT_EQ(w.npcId, kSmith);
    EXPECT_EQ(w.frame->TitleBox() ? std::string(w.frame->TitleBox()->GetText()) : "", "Smith");
    // An upgrade answer through the manager reaches the window by the box's forward.
    PacketWriter refused(7, 81, 106);
    refused.U16(6, 62).U16(8, 9);
    Dispatch(refused);
    EXPECT_TRUE(Logged("attribute window answer : sub 62 result 9"));
    // The talk's end closes it.
    Answer(Reply(2, 2, kSmith));
    EXPECT_FALSE(w.Shown());
    EXPECT_EQ(WindowBusyFlag, 0u);
}

}  // namespace
}  // namespace npctest
