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
#include "framework/DataWriters.h"
#include "platform/fs/FileSystem.h"
#include "ui/CTextLinker.h"
#include "ui/UiServices.h"
#include "ui/InterWindow.h"
#include "ui/MessageUnit.h"
#include "ui/controls/BoxMessage.h"
#include "ui/NoticeChat.h"
#include "ui/TextBox.h"
#include "ui/controls/Board.h"
#include "framework/MsgTable.h"
#include "framework/QuestTable.h"
#include "npc/NPC1.h"
#include "npc/NpcLinks.h"
#include "windows/chat/InterChat.h"
#include "windows/hud/InterMAIN.h"
#include "windows/hud/InterNotice.h"
#include "windows/hud/QuickSlots.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/UserFiles.h"
#include "windows/skills/InterMacro.h"
#include "windows/skills/InterManufacture.h"
#include "windows/slots/QuickClass.h"
#include "windows/status/quests/QuestBook.h"
#include "windows/hud/InterOption.h"
#include "windows/manager/HudLinks.h"
#include "windows/items/BagList.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/social/InterMunpa.h"
#include "windows/social/InterWarp.h"
#include "windows/status/pets/InterPetStatus.h"
#include "windows/status/quests/InterQuestEx.h"
#include "windows/chat/SlashCommands.h"
#include "windows/items/EnhanceCommon.h"
#include "windows/trade/pcstore/InterPCStore.h"
#include "windows/trade/premium/InterPremiumCashItem.h"
#include "world/map/MapNumbers.h"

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

// The effect words of the chat set the program's effect display settings, and the bare word
// reads them back.
TEST_F(RealOwners, TheChatsEffectWordsSetTheEffectDisplaySettings) {
    auto* chat = Window<InterChat>(S::kInterChat);
    ASSERT_NE(chat, nullptr);
    Pinokio me;
    me.objectId = 7;
    SetOwnObjectId(7);
    SetLocalPlayer(&me);
    auto run = [chat](const char* line) {
        std::snprintf(chat->history[0], kChatHistorySize, "%s", line);
        chat->RunSlashCommand(0);
    };
    run("/weaponeffect 2");
    run("/skilleffect 1");
    run("/attdis 40");
    EXPECT_EQ(EffectDisplay().weaponEffectLevel, 2);
    EXPECT_EQ(EffectDisplay().skillEffectLevel, 1);
    EXPECT_EQ(EffectDisplay().attackDistance, 40);
    run("/weaponeffect 7");  // outside 0..2: kept
    EXPECT_EQ(EffectDisplay().weaponEffectLevel, 2);
    EffectDisplay() = EffectDisplaySettings{};
    SetLocalPlayer(nullptr);
    SetOwnObjectId(-1);
}

// What the chat asks of the own character and the map comes from them: the costume's motion
// set, and whether a map number is known yet.
TEST_F(RealOwners, TheChatsCostumeAndMapQuestionsReadTheirOwners) {
    const SlashCommandLinkSet& l = SlashCommandLinks();
    ASSERT_TRUE(l.costumeMotionSet && l.mapKnown);
    EXPECT_EQ(l.costumeMotionSet(), 0) << "a motion set without an own character";
    Pinokio me;
    me.objectId = 7;
    me.m_costumeCode = 6;
    SetOwnObjectId(7);
    SetLocalPlayer(&me);
    EXPECT_EQ(l.costumeMotionSet(), 6);
    SetLocalPlayer(nullptr);
    SetOwnObjectId(-1);

    const int32_t kept = GetMapNumber();
    SetMapNumber(0);
    EXPECT_FALSE(l.mapKnown());
    SetMapNumber(101);
    EXPECT_TRUE(l.mapKnown());
    SetMapNumber(kept);
}

// The enhancement windows show and hide the premium window's cash confirmation frame.
TEST_F(RealOwners, TheEnhancementWindowsReachThePremiumCashConfirmation) {
    InterPremiumCashItem* cash = ThePremiumCashWindow();
    ASSERT_NE(cash, nullptr);
    const auto& show = enhance::PremiumLinks().showCashConfirm;
    ASSERT_TRUE(show);
    show(true);
    EXPECT_TRUE(cash->ConfirmShown());
    show(false);
    EXPECT_FALSE(cash->ConfirmShown());
}

// The windows below the HUD reach it only through the links and queries its install fills: its
// single slots, its quick bar, its pet box and web button, and the notice window's coded notices
// and timed notices.
TEST_F(RealOwners, TheWindowsBelowTheHudReachItThroughItsInstall) {
    auto* hud = Window<InterMAIN>(S::kInterMAIN);
    auto* notice = Window<InterNotice>(S::kInterNotice);
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(HudObject(), hud);
    ListCtrl* self = FindGrid(GridList::kSelfSlot);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(static_cast<INTERBASE*>(self), hud->m_pSelfSlot);
    EXPECT_EQ(static_cast<INTERBASE*>(FindGrid(GridList::kPetSlot)), hud->m_pPetSlot);
    const HudWindowLinkSet& links = HudWindowLinks();
    EXPECT_TRUE(links.rebuildQuickSlots(nullptr));
    EXPECT_EQ(links.petBox(), hud->m_pPetBox);
    EXPECT_EQ(links.petGradeIcon(), hud->m_pPetGrade);
    EXPECT_EQ(links.webButtonFrame(), hud->GetWebButtonFrame());
    hud->m_nRecoveryValue1 = hud->m_nRecoveryValue2 = 7;
    links.clearRecoveryValue(2);
    EXPECT_EQ(hud->m_nRecoveryValue1, 7);
    EXPECT_EQ(hud->m_nRecoveryValue2, 0);
    EXPECT_EQ(NoticePanel(), notice->chat);
    // A coded banner notice of rank 1 lands in the notice window's banner queue.
    uint8_t command[64] = {8, ' ', ' ', ' ', ' ', ' ', ' ', '1', ' ', ' ', ' ', ' ', ' ', ' ', '1'};
    std::memcpy(command + kNoticeCommandTextAt, "a banner", 8);
    const int queued = notice->banner->QueuedCount();
    ProcessNoticeCommand(command, sizeof command);
    EXPECT_EQ(notice->banner->QueuedCount(), queued + 1);
    // Without the manager nothing is reached.
    manager.reset();
    EXPECT_EQ(HudObject(), nullptr);
    EXPECT_EQ(NoticePanel(), nullptr);
    EXPECT_FALSE(links.rebuildQuickSlots(nullptr));
    EXPECT_EQ(ProcessNoticeCommand(command, sizeof command), 0);
}

// A quest's kind value must match the class mark of the own character's record: the user
// record of message 100 sets the mark the quest rules compare.
TEST_F(RealOwners, AQuestsKindValueIsComparedWithTheOwnRecordsClassMark) {
    ResetQuestList();
    QuestRecord q;
    q.id = 900;
    q.values[4] = 2;  // the kind value
    q.steps.resize(2);
    QuestList().push_back(q);
    SetOwnObjectId(7);
    auto userRecord = [this](uint8_t mark) {
        std::vector<uint8_t> p(10 + 280, 0);
        p[0] = 7;
        p[2] = 100;
        p[4] = static_cast<uint8_t>(p.size() - 6);
        p[6] = 1;  // one record
        p[10] = 7;  // its id, the own one
        p[14 + 49] = mark;
        manager->DispatchServerMessage(p.data(), static_cast<int>(p.size()));
    };
    const struct {
        uint8_t mark;
        QuestState state;
    } cases[] = {{1, QuestState::kUnavailable}, {2, QuestState::kAcceptable}, {0, QuestState::kUnavailable}};
    for (const auto& c : cases) {
        userRecord(c.mark);
        EXPECT_EQ(GetQuestState(900), c.state) << "class mark " << int(c.mark);
    }
    ResetQuestList();
    OwnCharacterInfo() = CharacterInfo{};
    SetOwnObjectId(-1);
}

// The HUD's pet flag, raised by the own pet's state message and cleared by its reset, holds
// the manufacture window shut.
TEST_F(RealOwners, TheHudsPetFlagHoldsTheManufactureWindowShut) {
    auto* hud = Window<InterMAIN>(S::kInterMAIN);
    const auto& busy = ManufactureLinks().ownBusy;
    ASSERT_TRUE(hud && busy);
    SetOwnObjectId(7);
    EXPECT_FALSE(busy());
    uint8_t state[10] = {};
    const uint16_t pet = 40000 + 2 * 7;
    std::memcpy(state, &pet, 2);
    state[2] = 4181 & 0xFF, state[3] = 4181 >> 8, state[4] = 4;
    state[6] = 3;  // the pet is out
    hud->OnPetState(state, sizeof state);
    EXPECT_TRUE(busy());
    hud->OnPetReset();
    EXPECT_FALSE(busy());
    SetOwnObjectId(-1);
}

// A command or emote shortcut is rebuilt from the action window's entry in the record's slot;
// an entry the player has not learned takes the shortcut off the bar.
TEST_F(RealOwners, ActionShortcutsAreRebuiltFromTheActionWindowsLists) {
    auto* hud = Window<InterMAIN>(S::kInterMAIN);
    auto* macro = Window<InterMacro>(S::kInterMacro);
    auto* bar = dynamic_cast<ListCtrl*>(QuickSlotList);
    ASSERT_TRUE(hud && macro && bar && macro->actionList && macro->specialList);
    auto* command = dynamic_cast<MacroClass*>(macro->actionList->At(1));
    auto* emote = dynamic_cast<MacroClass*>(macro->specialList->At(0));
    ASSERT_TRUE(command && emote);
    ShortcutRecord* table = ShortcutTable();
    table[0] = ShortcutRecord{kMacroKindAction, 1, 0, command->itemId};
    table[1] = ShortcutRecord{kMacroKindSpecial, 0, 0, emote->itemId};
    table[2] = ShortcutRecord{kMacroKindAction, 1, 0, emote->itemId};  // another entry's id
    hud->RebuildQuickSlots(nullptr);
    auto* first = dynamic_cast<QuickClass*>(bar->At(0));
    auto* second = dynamic_cast<QuickClass*>(bar->At(1));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->itemId, command->itemId);
    EXPECT_EQ(first->entryKind, kMacroKindAction);
    EXPECT_EQ(second->itemId, emote->itemId);
    EXPECT_EQ(bar->At(2), nullptr) << "a slot holding another id was taken";

    command->learned = 0;
    hud->RebuildQuickSlots(nullptr);
    EXPECT_EQ(bar->At(0), nullptr) << "an unlearned command stayed on the bar";
    command->learned = 1;
    for (int i = 0; i < 3; ++i)
        table[i] = ShortcutRecord{};
    hud->RebuildQuickSlots(nullptr);
}

// The last soul orb's arrival leaves its tick with the absorbing player; another object is
// left alone.
TEST_F(RealOwners, TheOrbsArrivalIsKeptByTheAbsorbingPlayer) {
    const auto& absorbed = NpcEffects().orbsAbsorbed;
    ASSERT_TRUE(absorbed);
    Pinokio player;
    absorbed(&player, 123456);
    EXPECT_EQ(player.m_absorbTick, 123456u);
    OBJECT other(46, true);
    absorbed(&other, 5);  // not a player: nothing to keep it
    absorbed(nullptr, 5);
}

// The own job's special skill plays its cut-in on a ready monster within the skill's rank and
// spends the monster's mark; a monster not ready, or above the rank's level, leaves the reason
// with the own character; a target that is no monster refuses the skill.
TEST_F(RealOwners, ASpecialJobSkillPlaysItsCutinOnAReadyMonsterWithinItsRank) {
    auto* hud = Window<InterMAIN>(S::kInterMAIN);
    ASSERT_NE(hud, nullptr);
    OwnCharacterInfo().job = 1;
    const int32_t rank1 = 100201, rank2 = 100202;  // the first two special skills of job 1
    Pinokio me;
    me.objectId = 7;
    SetOwnObjectId(7);
    SetLocalPlayer(&me);
    NPC1 monster(0, kNpcLayer, kNpcClass);
    Pinokio other;
    const struct {
        const char* what;
        OBJECT* target;
        int16_t mark;
        int32_t level, skill;
        bool starts, cutin;
        int32_t result;
    } cases[] = {
        {"no target", nullptr, 0, 0, rank1, true, false, 0},
        {"not ready", &monster, 0, 10, rank1, true, false, 3004},
        {"above the rank", &monster, 1, 70, rank1, true, false, 3003},
        {"within the rank", &monster, 1, 69, rank1, true, true, 0},
        {"within the second rank", &monster, 1, 99, rank2, true, true, 0},
        {"another player", &other, 1, 0, rank1, false, false, 0},
        {"no special skill", &other, 1, 0, 100101, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        me.m_selectedTarget = c.target ? c.target->slotIndex : 0xFFFF;
        monster.specialSkillMark = c.mark;
        monster.level = c.level;
        me.m_skillResultCode = 0;
        // A skill under way: the cut-in takes its place and drops its hits.
        me.m_action.state = 2;
        me.m_hitsPending = 1;
        EXPECT_EQ(hud->CheckSpecialJobSkill(c.skill, &me), c.starts);
        EXPECT_EQ(me.m_hitsPending == 0, c.cutin);
        EXPECT_EQ(me.m_skillResultCode, c.result);
        EXPECT_EQ(monster.specialSkillMark, c.cutin ? 0 : c.mark) << "the mark";
    }
    me.m_action.state = 0;
    SetLocalPlayer(nullptr);
    SetOwnObjectId(-1);
    OwnCharacterInfo() = CharacterInfo{};
}

}  // namespace

namespace {

// The chat window's list hands its drawn rows to the chat window's guide links: a link word in
// a line becomes a hot spot where the row was drawn, and a press on it opens the link's
// picture; the next draw starts the hot spots afresh.
TEST_F(RealOwners, TheChatListsRowsGetTheirGuideLinks) {
    auto* chat = Window<InterChat>(S::kInterChat);
    ASSERT_TRUE(chat && chat->box && chat->guideLinks);
    const datawriters::Bytes list =
        datawriters::GuideLinkListFile({{"1", "Hang Chau", "2", "guide.bmp"}});
    ASSERT_TRUE(platform::fs::WriteWholeFile(kGuideLinkFile, list.data(), list.size()));
    const bool loaded = chat->guideLinks->LoadLinkList();
    platform::fs::DeleteFile(kGuideLinkFile);
    ASSERT_TRUE(loaded);

    auto spots = [&] {
        std::vector<LinkHotSpot> used;
        for (const auto& line : chat->guideLinks->hotSpots)
            for (const LinkHotSpot& s : line)
                if (s.link >= 0)
                    used.push_back(s);
        return used;
    };
    chat->guideLinks->AddHotSpot(7, 0, 1, 1, 2, 2);  // a row of an earlier frame
    chat->box->AddMessage(MessageUnit::MessageUnitNamed("GM", "di Hang Chau ngay", 8, true, 0,
                                                         0xFFFFFFFFu));
    chat->box->visible = 1;
    chat->box->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    const std::vector<LinkHotSpot> found = spots();
    ASSERT_EQ(found.size(), 1u) << "the earlier frame's row stayed, or the row was not scanned";
    EXPECT_EQ(found[0].link, 0);
    EXPECT_GT(found[0].right - found[0].left, 1) << "the earlier frame's row stayed";

    MousePosition().x = (found[0].left + found[0].right) / 2;
    MousePosition().y = (found[0].top + found[0].bottom) / 2;
    chat->guideLinks->OnMessage(UiMessageKind::kPress, UiInputCode::kMouseLeft, 0);
    EXPECT_TRUE(chat->guideLinks->pictureWindow->visible);
    EXPECT_EQ(chat->guideLinks->linkOpen, 1);
    chat->guideLinks->ClosePicture();
}

}  // namespace

namespace {

// The notice line reads the chat window's ceremony layout and its list's place: during the
// ceremony the line stands 100 pixels above the list and an immediate notice goes straight to
// the chat list; back in the normal layout it is queued and shown again.
TEST_F(RealOwners, TheNoticeLineFollowsTheChatsCeremonyLayout) {
    auto* chat = Window<InterChat>(S::kInterChat);
    auto* notice = Window<InterNotice>(S::kInterNotice);
    ASSERT_TRUE(chat && chat->box && notice && notice->chat);
    NoticeChat* line = notice->chat;
    auto entry = [] {
        auto* e = new NoticeEntry;
        std::snprintf(e->text, sizeof e->text, "%s", "thong bao");
        e->duration = 10000;
        return e;
    };
    chat->SetLayout(1);
    line->SetStyle(1);
    EXPECT_EQ(line->y, chat->box->Top() - 100);
    EXPECT_NE(chat->box->Top(), 0);
    chat->box->y = chat->box->Top() + 7;  // the re-layout takes the list's own y
    line->OnMessage(1097, 0, 0);
    EXPECT_EQ(line->y, chat->box->Top() + 7 - 100);
    EXPECT_EQ(line->frame->y, line->y);
    line->AddNotice(entry(), true);
    EXPECT_EQ(line->entries[0], nullptr) << "queued during the ceremony";
    chat->SetLayout(0);
    line->SetStyle(0);
    line->AddNotice(entry(), true);
    EXPECT_NE(line->entries[0], nullptr);
    line->ClearNotices();
}

}  // namespace
