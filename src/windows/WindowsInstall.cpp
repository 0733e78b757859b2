#include "windows/WindowsInstall.h"

#include "app/ProcControl.h"
#include "app/SceneLoading.h"
#include "windows/chat/ChatInstall.h"
#include "windows/social/couple/CoupleInstall.h"
#include "windows/social/guild/GuildInstall.h"
#include "windows/social/saje/SajeInstall.h"
#include "windows/manager/CharacterWindowLinks.h"
#include "windows/hud/GameEntryInterface.h"
#include "windows/pregame/GameEntryValues.h"
#include "windows/pregame/InterLOGIN.h"
#include "windows/pregame/LoginInfo.h"
#include "windows/pregame/PregameScene.h"
#include "windows/pregame/SelectInstall.h"
#include "windows/pregame/CreateInstall.h"
#include "windows/hud/InterfaceInstall.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/SharedOperations.h"
#include "windows/manager/UserFiles.h"
#include "windows/music/MusicInstall.h"
#include "windows/npcservice/InterNpcManufacture.h"
#include "windows/npcservice/NpcServiceInstall.h"
#include "windows/npcservice/NpcWorldLinks.h"
#include "windows/status/pets/PetsInstall.h"
#include "windows/npcservice/WarInstall.h"
#include "windows/slots/SlotsInstall.h"
#include "windows/status/StatusInstall.h"
#include "windows/items/BagList.h"
#include "windows/items/TradeInstall.h"
#include "windows/items/ItemResultLinks.h"
#include "windows/hud/QuickSlots.h"
#include "windows/hud/BuffInstall.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/social/InterParty.h"
#include "windows/social/PartyInstall.h"
#include "windows/social/InterMail.h"
#include "windows/social/SocialInstall.h"
#include "windows/social/partysearch/PartySearchInstall.h"
#include "windows/SlashCommandsInstall.h"
#include "ui/InterWindow.h"
#include "windows/skills/InterManufacture.h"
#include "windows/skills/InterMugong.h"
#include "windows/skills/SkillsInstall.h"
#include "windows/trade/market/MarketInstall.h"
#include "windows/trade/pcstore/PCStoreInstall.h"
#include "windows/trade/premium/CharmInstall.h"
#include "windows/trade/premium/PremiumInstall.h"
#include "windows/items/LooksInstall.h"
#include "windows/status/InterStatus.h"
#include "framework/PoolCounts.h"
#include "framework/MsgTable.h"
#include "framework/UserFileSave.h"

#include <cstdio>
#include <string>
#include "ui/INTERBASE.h"

namespace {

// The loading screen's mark follows the chosen channel's type.
int ChosenChannelType() {
    return Login().channelType;
}

void InstallLoginScreen() {
    SceneLinkSet& links = SceneLinks();
    links.createLoginWindow = []() -> OBJECT* { return new InterLOGIN(); };
    links.setLoginWindow = [](OBJECT* window) {
        SetLoginWindow(dynamic_cast<InterLOGIN*>(window));
    };
    links.showLoginNotice = [](int kind, int value) {
        if (InterLOGIN* w = LoginWindow())
            w->ShowLoginMessage(kind, value);
    };
    SetLoadingServerKindSource(&ChosenChannelType);
}

// The login window fills the interface texts the in-game windows read, and writes the server
// choice: with a manager in the world all the per-user files, else TRc.cfg alone.
void InstallLoginManagerLinks() {
    LoginManagerLinkSet& links = LoginManagerLinks();
    links.refillTexts = [] { LoadInterfaceTexts(); };
    links.saveUserFiles = [] {
        if (g_pIFManager)
            g_pIFManager->SaveUserFiles();
        else
            SaveServerChoice();
    };
}

// A per-user file that cannot be saved is told in the chat's system lines, once a file; before
// the interface manager exists nobody is told and the next failure tries again.
void InstallUserFileNotice() {
    UserFileNoticeLinks().tell = [](const std::string& path) {
        if (!g_pIFManager)
            return false;
        const size_t slash = path.find_last_of("\\/");
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        std::snprintf(MainTextTable().GetText(MsgTable::kScratchText2), MsgTable::kTextSize,
                      "%s cannot be saved: the disk is full or the folder cannot be written.",
                      name.c_str());
        g_pIFManager->AddSysMessage(static_cast<int>(MsgTable::kScratchText2), 9);
        return true;
    };
}

}  // namespace

namespace {

InterStatus* StatusWindow() {
    return g_pIFManager ? dynamic_cast<InterStatus*>(
                              g_pIFManager->Window(InterfaceWindowSlot::kInterStatus))
                        : nullptr;
}

InterMugong* MugongWindow() {
    return g_pIFManager ? dynamic_cast<InterMugong*>(
                              g_pIFManager->Window(InterfaceWindowSlot::kInterMugong))
                        : nullptr;
}

// The status window's learn panel and the martial-arts window open each other, and the skill-slot
// reset item opens the learn page's reset.
void InstallStatusSkillHandOffs() {
    MugongWindowLinks& mugong = MugongLinks();
    mugong.showLearnPanel = [](bool show, int x, int y) {
        if (InterStatus* status = StatusWindow())
            status->ShowLearnPanel(show, x, y);
    };
    mugong.learnPanelShown = [] {
        const InterStatus* status = StatusWindow();
        return status != nullptr && status->LearnShown();
    };
    mugong.refreshStatus = [] {
        if (InterStatus* status = StatusWindow())
            status->RefreshOwnStatus();
    };
    StatusWindowLinks().showMugongAt = [](int x, int y) {
        InterMugong* window = MugongWindow();
        if (!window || !window->frame)
            return false;
        window->frame->x = x;
        window->frame->y = y;
        window->Toggle();
        return true;
    };
    ItemResultLinks().showLearnPage = [](int slot) {
        if (InterStatus* status = StatusWindow())
            status->BeginSkillSlotReset(slot);
    };
}

// The interface manager's windows for the long-session report: those built and those shown.
// The craft profession window at the NPC takes up the profession the manufacture window reads
// and shows it in the status window.
void InstallCraftServiceHandOffs() {
    CraftServiceLinkSet& l = CraftServiceLinks();
    l.ownProfession = [] { return static_cast<int>(OwnCraftValues().kind); };
    l.takeProfession = [](int profession) {
        CraftValues& own = OwnCraftValues();
        own.kind = static_cast<uint16_t>(profession);
        own.grade = 1;
        own.professionChanged = 1;
    };
    l.refreshStatus = [] {
        if (InterStatus* status = StatusWindow())
            status->RefreshOwnStatus();
    };
}

void InstallWindowCounts() {
    const auto count = [](bool shownOnly) {
        uint64_t n = 0;
        for (int i = 0; g_pIFManager && i < kInterfaceSlotCount; ++i) {
            OBJECT* window = g_pIFManager->Window(static_cast<InterfaceWindowSlot>(i));
            if (!window)
                continue;
            const auto* base = dynamic_cast<const INTERBASE*>(window);
            n += !shownOnly || (base && base->visible != 0);
        }
        return n;
    };
    RegisterPoolCount("windows built", [count] { return count(false); });
    RegisterPoolCount("windows shown", [count] { return count(true); });
}

}  // namespace

void InstallWindows() {
    InstallInterfaceManager();
    InstallWindowCounts();
    InstallLoginScreen();
    InstallSelectScreen();
    InstallCreateScreen();
    InstallPregameScene();
    InstallGameEntryValues();
    InstallGameEntryInterface();
    InstallCharacterWindowLinks();
    InstallLoginManagerLinks();
    InstallUserFileNotice();
    InstallMusicPlayer();
    InstallSlotControls();
    InstallStatusWindows();
    InstallChatWindow();
    InstallInventory();
    InstallTradeWindow();
    InstallParcelWindow();
    InstallQuickSlotLinks();
    InstallHudBuffLinks();
    InstallPartyWindows();
    // The party's leader lines name the party charm while the bag's first slot holds one with its
    // alternate icon on (the charm at work).
    PartyWindowLinks().partyCharmOn = [] {
        const ItemClass* item = BagList ? dynamic_cast<const ItemClass*>(BagList->At(0)) : nullptr;
        return item != nullptr && item->itemId >= 1000000321 && item->itemId <= 1000000328 && item->altIconShown != 0;
    };
    InstallSocialWindows();
    InstallGuildWindows();
    InstallNpcServices();
    InstallNpcWorldLinks();
    InstallWarWindows();
    InstallSkillWindows();
    InstallCharmWindows();
    InstallPremiumWindows();
    InstallLooksWindows();
    InstallPersonalShop();
    // After the NPC services: the market's lists are reached through the dialogue's slot.
    InstallMarket();
    InstallMailWindow();
    InstallCoupleWindows();
    InstallSajeWindow();
    InstallPartySearch();
    InstallSlashCommands();
    InstallPetWindows();
    // The item results' own mails (a time limit's warning, the pet's return) go into the mail
    // window's receive box.
    ItemResultLinks().addMail = [](const InventoryMail& m) {
        auto* mail = g_pIFManager ? dynamic_cast<InterMail*>(
                                        g_pIFManager->Window(InterfaceWindowSlot::kInterMail))
                                  : nullptr;
        if (!mail)
            return;
        uint8_t date[5];
        for (int i = 0; i < 5; ++i)
            date[i] = static_cast<uint8_t>(m.date[i]);
        mail->AddLocalMail(static_cast<uint32_t>(m.id), m.kind, m.sender, date, m.title);
    };
    InstallStatusSkillHandOffs();
    InstallCraftServiceHandOffs();
}
