// Behaviours whose links only the installed client fills, run through the real owners: the
// interface manager and its windows as the client builds them, no test doubles.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "ClientInstall.h"
#include "app/CDirectInput.h"
#include "app/ShellHooks.h"
#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/controls/Board.h"
#include "framework/MsgTable.h"
#include "windows/chat/InterChat.h"
#include "windows/hud/InterOption.h"
#include "windows/items/BagList.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/social/InterMunpa.h"
#include "windows/social/InterWarp.h"
#include "windows/status/pets/InterPetStatus.h"
#include "windows/status/quests/InterQuestEx.h"
#include "windows/trade/pcstore/InterPCStore.h"

namespace {

using S = InterfaceWindowSlot;

class RealOwners : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallClientLayers(); }
    void SetUp() override { manager = std::make_unique<IFManager>(); }
    void TearDown() override {
        ShopSetUp = 0;
        manager.reset();
    }

    template <class W>
    W* Window(S slot) {
        return dynamic_cast<W*>(manager->Window(slot));
    }

    std::unique_ptr<IFManager> manager;
};

// The pet status window refuses to open while the own personal shop is set up, and opens once
// the shop is gone.
TEST_F(RealOwners, ThePetStatusWindowStaysShutDuringAPersonalShop) {
    auto* pets = Window<InterPetStatus>(S::kInterPetStatus);
    ASSERT_NE(pets, nullptr);
    ASSERT_FALSE(pets->Shown());
    ShopSetUp = 1;
    pets->Toggle();
    EXPECT_FALSE(pets->Shown()) << "opened during a personal-shop session";
    ShopSetUp = 0;
    pets->Toggle();
    EXPECT_TRUE(pets->Shown());
    pets->Toggle();
}

// Escape walks the manager's chain to the options window: the first Escape with nothing open
// opens it, the next closes it, and the unsaved changes are dropped on the way.
TEST_F(RealOwners, EscapeOpensAndClosesTheOptionsWindowThroughTheChain) {
    auto* options = Window<InterOption>(S::kInterOption);
    ASSERT_NE(options, nullptr);
    ASSERT_FALSE(options->Shown());
    manager->CloseTopWindow();
    EXPECT_TRUE(options->Shown());
    manager->CloseTopWindow();
    EXPECT_FALSE(options->Shown());
}

// With the restart box up, Escape hides the box and leaves the options window open.
TEST_F(RealOwners, EscapeHidesTheOptionsRestartBoxFirst) {
    auto* options = Window<InterOption>(S::kInterOption);
    ASSERT_NE(options, nullptr);
    ASSERT_NE(options->m_pRestartBox, nullptr);
    options->Toggle();
    options->m_pRestartBox->visible = 1;
    manager->CloseTopWindow();
    EXPECT_FALSE(options->m_pRestartBox->visible);
    EXPECT_TRUE(options->Shown());
    options->Toggle();
}

// The wheel over an open quest page steps the page's slider and leaves the camera's total
// alone; with no page open the turn goes to the camera.
TEST_F(RealOwners, TheWheelOverTheQuestPagesScrollsThem) {
    auto* quest = Window<InterQuestEx>(S::kInterQuestEx);
    ASSERT_NE(quest, nullptr);
    ASSERT_NE(quest->inProgressBoard, nullptr);
    SliderCtrl* slider = quest->inProgressBoard->Slider();
    ASSERT_NE(slider, nullptr);
    const int32_t total = MouseWheelTotal();

    quest->currentPage = QuestPage::kBoard;
    slider->SetPos(50);
    Hooks().MouseWheel(-120);  // towards the player
    EXPECT_GT(slider->GetPos(), 50);
    const int down = slider->GetPos();
    Hooks().MouseWheel(120);
    EXPECT_LT(slider->GetPos(), down);
    EXPECT_EQ(MouseWheelTotal(), total) << "the camera zoomed while a quest page was open";

    quest->currentPage = QuestPage::kNone;
    Hooks().MouseWheel(-120);
    EXPECT_EQ(MouseWheelTotal(), total - 120);
    MouseWheelTotal() = total;
}

// The chat's guild-warp word finds the warp item in the bag and opens the warp window for a
// member of the own guild; a name outside the guild is refused with its line.
TEST_F(RealOwners, TheGuildWarpWordOpensTheWarpWindowForAGuildMember) {
    auto* chat = Window<InterChat>(S::kInterChat);
    auto* guild = Window<InterMunpa>(S::kInterMunpa);
    auto* warp = Window<InterWarpToGuild>(S::kInterWarpToGuild);
    ASSERT_TRUE(chat && guild && warp && BagList);
    Pinokio me;  // the chat's commands wait for the own character
    me.objectId = 7;
    SetOwnObjectId(7);
    SetLocalPlayer(&me);
    char* word = MainTextTable().GetText(2211);
    const std::string savedWord = word;
    std::strcpy(word, "/gwarp");
    std::strcpy(guild->info.members[0].name, "Walker");
    ASSERT_TRUE(BagList->InsertSlot(ItemClass::ItemClassFromId(kGuildWarpItem, 1, 1, 3), 3));
    auto run = [chat](const char* line) {
        std::snprintf(chat->history[0], kChatHistorySize, "%s", line);
        chat->RunSlashCommand(0);
    };

    run("/gwarp Stranger");
    EXPECT_FALSE(warp->Shown()) << "opened for a name outside the guild";
    run("/gwarp Walker");
    EXPECT_TRUE(warp->Shown());
    warp->Show(false);

    std::strcpy(word, savedWord.c_str());
    guild->info.members[0] = GuildMemberEntry{};
    SetLocalPlayer(nullptr);
    SetOwnObjectId(-1);
}

}  // namespace
