#include "windows/hud/NpcInterfaceInstall.h"
#include "windows/hud/PetInterfaceInstall.h"
#include "windows/hud/InterfaceInstall.h"

#include "app/ImeView.h"
#include "app/KeyHandler.h"
#include "app/ProcControl.h"
#include "framework/MsgTable.h"
#include "ui/CWarringFade.h"
#include "ui/FeatureRules.h"
#include "ui/ImageControls.h"
#include "ui/InterWindow.h"
#include "ui/InterfaceLinks.h"
#include "ui/ToolTipRender.h"
#include "ui/WindowManager.h"
#include "windows/manager/AroundWindows.h"
#include "windows/hud/EventBoxes.h"
#include "windows/hud/ExitInstall.h"
#include "windows/hud/HudActionsInstall.h"
#include "windows/hud/HudInstall.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterEscape.h"
#include "windows/hud/InterMAIN.h"
#include "windows/items/InterExchange.h"
#include "windows/items/InterLuckyBox.h"
#include "windows/items/InterSendPackage.h"
#include "windows/npcservice/InterNPCWarTwo.h"
#include "windows/npcservice/InterWarStateMap.h"
#include "windows/social/guild/InterByulho.h"
#include "windows/status/InterStatus.h"
#include "windows/trade/premium/InterPremiumCashItem.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/hud/NoticeInstall.h"
#include "windows/trade/web/WebInstall.h"
#include "world/map/MapNumbers.h"

namespace {

using S = InterfaceWindowSlot;

class ManagerLink : public InterfaceManagerLink {
public:
    void StartWhisper(const char* name) override {
        if (g_pIFManager && name)
            g_pIFManager->Query(S::kInterChat, InterfaceQuery::kStartWhisper,
                                reinterpret_cast<intptr_t>(name));
    }
    void AddSysMessage(int textIndex, int channel) override {
        if (g_pIFManager)
            g_pIFManager->AddSysMessage(textIndex, channel);
    }
    bool Exists() override { return g_pIFManager != nullptr; }
    GageBar* ExperienceBar() override {
        InterMAIN* hud = Hud();
        return hud ? hud->m_pExpGage : nullptr;
    }
    GageBar* AlternateExperienceBar() override {
        InterMAIN* hud = Hud();
        return hud ? hud->m_pAscGage : nullptr;
    }
    bool AlternateLookFlag() override { return AscLayout != 0; }

private:
    static InterMAIN* Hud() {
        return g_pIFManager ? dynamic_cast<InterMAIN*>(g_pIFManager->Window(S::kInterMAIN))
                            : nullptr;
    }
};

// The feature windows as the interface framework's rules see them: the NPC talk's and the quest
// window's Escape, a focused messenger conversation's, then the manager's chain.
class InterfaceFeatureWorld : public FeatureWorld {
public:
    bool InterfaceManagerExists() override { return g_pIFManager != nullptr; }
    bool CeremonyModeOn() override {
        const auto& f = CeremonyViewLinks().on;
        return f && f();
    }
    bool IsWeddingFrame(const InterWindow* frame) override {
        const auto& f = CeremonyViewLinks().isAgreementFrame;
        return f && f(frame);
    }
    bool IsCeremonyDrawnFrame(const InterWindow* frame) override {
        const auto& f = CeremonyViewLinks().isDrawnFrame;
        return f && f(frame);
    }
    bool WeddingEscape() override {
        const auto& f = CeremonyViewLinks().escape;
        return f && f();
    }
    // Escape closes the consignment market first, and goes on to the other rules.
    bool MarketPopupShown() override { return MarketShown(); }
    void ToggleMarket() override {
        if (const auto& f = MarketViewLinks().toggle)
            f();
    }
    // The NPC talk's Escape: its service windows' links (the NPC service windows fill them).
    int CurrentNpcId() override { return CurrentNpcNumber; }
    int VisibleNpcServiceWindow() override {
        const auto& f = NpcEscapeLinks().visibleService;
        return f ? f() : -1;
    }
    bool NpcTransportVisible() override {
        const auto& f = NpcEscapeLinks().shopShown;
        return f && f();
    }
    int QuestDialogueState() override {
        return g_pIFManager ? static_cast<int>(g_pIFManager->Query(S::kInterQuestEx,
                                                                   InterfaceQuery::kPageState))
                            : 0;
    }
    void SendNpcClose() override {
        if (const auto& f = NpcEscapeLinks().sendNpcClose)
            f();
    }
    void Click(Target target, int index, int button) override {
        const NpcEscapeLinkSet& l = NpcEscapeLinks();
        if (target == Target::kNpcService && l.clickService)
            l.clickService(index, button);
        else if (target == Target::kTransport && l.clickShop)
            l.clickShop(button);
        else if (target == Target::kQuest && g_pIFManager) {
            if (OBJECT* quest = g_pIFManager->Window(S::kInterQuestEx))
                quest->OnMessage(1012, button, 0);
        } else if (target == Target::kStuckWindow && g_pIFManager) {
            if (OBJECT* w = g_pIFManager->Window(S::kInterEscape))
                w->OnMessage(1012, button, 0);
        } else if (target == Target::kTrade && g_pIFManager) {
            if (OBJECT* w = g_pIFManager->Window(S::kInterExchange))
                w->OnMessage(1012, button, 0);
        } else if (target == Target::kWarpToGuard) {
            if (InterNPCWarTwo* stage = TheSecondStage(); stage && stage->guardWarp)
                stage->guardWarp->OnMessage(1012, button, 0);
        } else if (target == Target::kPrivateChat && g_pIFManager && index >= 0) {
            g_pIFManager->Query(S::kInterMessenger, InterfaceQuery::kConversationButton,
                                (static_cast<intptr_t>(index) << 16) | (button & 0xFFFF));
        }
    }
    // The Escape no frame takes closes a messenger conversation whose input has the focus.
    int OpenPrivateChat() override {
        return g_pIFManager ? static_cast<int>(g_pIFManager->Query(
                                  S::kInterMessenger, InterfaceQuery::kFocusedConversation)) -
                                  1
                            : -1;
    }
    void EscapeFallback() override {
        if (g_pIFManager)
            g_pIFManager->CloseTopWindow();
    }
    // Escape on the open lucky box closes it and takes the masks off the bag.
    bool LuckyBoxVisible() override {
        const InterLuckyBox* box = Feature<InterLuckyBox>(S::kInterLuckyBox);
        return box && box->Shown();
    }
    void CloseLuckyBox() override {
        if (InterLuckyBox* box = Feature<InterLuckyBox>(S::kInterLuckyBox)) {
            box->Show(false);
            box->SetAllItemMask(0);
        }
    }
    // The premium cash-item window: its offer and confirmation block every frame; any of its
    // four boxes, or a query in flight, keeps the NPC talk's Escape.
    bool PremiumBlockingBoxShown() override {
        const InterPremiumCashItem* w = ThePremiumCashWindow();
        return w && (w->OfferShown() || w->ConfirmShown());
    }
    bool PremiumConfirmBusy() override {
        const InterPremiumCashItem* w = ThePremiumCashWindow();
        return w && w->Busy();
    }
    // The parcel window's boxes close one by one, the send box first.
    bool ParcelBoxVisible(int box) override {
        const InterSendPackage* w = Feature<InterSendPackage>(S::kInterSendPackage);
        return w && w->BoxShown(box);
    }
    void HideParcelBox(int box) override {
        if (InterSendPackage* w = Feature<InterSendPackage>(S::kInterSendPackage))
            w->ShowBox(box, false);
    }
    // The escape-from-stuck window takes Escape on the maps where it is offered.
    bool StuckWindowApplies() override {
        const InterEscape* w = Feature<InterEscape>(S::kInterEscape);
        if (!w || !w->frame || !w->frame->visible)
            return false;
        const int map = static_cast<int>(GetMapNumber());
        return map == 8001 || map == 9001 || map == 9101 || map == 9201;
    }
    // The title window's preview is applied (and the window closed) before anything else.
    bool TitlePreviewVisible() override {
        const InterByulho* w = Feature<InterByulho>(S::kInterByulho);
        return w && w->window && w->window->visible;
    }
    void ApplyTitle() override {
        if (InterByulho* w = Feature<InterByulho>(S::kInterByulho))
            w->ApplyTitle();
    }
    // The status window's stat page changes the cursor; closing it gives the standard one back
    // and drops the slot it was about to reset.
    bool IsStatPageFrame(const InterWindow* frame) override {
        // Asked while windows are being hidden on their way out too: no window is reached.
        return frame && frame == StatusStatPageFrame;
    }
    void ClearStatusPendingItem() override { PendingSkillSlotReset = -1; }
    void HideMainBarPopup() override {
        const InterMAIN* bar = Feature<InterMAIN>(S::kInterMAIN);
        if (bar && bar->m_pRButtonPopup && bar->m_pRButtonPopup->visible)
            ShowFrame(bar->m_pRButtonPopup, false);
    }
    // Without an NPC talk, Escape cancels a trade in progress, or leaves the guard-post warp.
    bool TradeInProgress() override { return TradeWindowOpen != 0; }
    bool WarpToGuardExists() override {
        const InterNPCWarTwo* stage = TheSecondStage();
        return stage && stage->guardWarp;
    }

private:
    template <class T>
    static T* Feature(S slot) {
        return g_pIFManager ? dynamic_cast<T*>(g_pIFManager->Window(slot)) : nullptr;
    }
};

template <class T>
InterfaceWindowOps OwnedBy() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        T* object = new T(&manager);
        object->owner = &manager;
        return object;
    };
    return ops;
}

}  // namespace

void InstallInterfaceManager() {
    static ManagerLink link;
    SetInterfaceManagerLink(&link);

    SceneLinkSet& scene = SceneLinks();
    scene.interfaceManagerExists = [] { return g_pIFManager != nullptr; };
    scene.createInterfaceManager = [] {
        IFManager* manager = new IFManager;
        // Leaving the game scene deletes the window manager and what it owns, this among them.
        manager->owner = TheWindowManager();
    };

    // Character select's entry path clears the interface's entry flag.
    scene.clearInterfaceEntryFlag = [] {
        if (g_pIFManager)
            g_pIFManager->m_bInterfaceEntry = 0;
    };
    // The windows ask the world's map number and its map sets.
    InterfaceWorldLinks& world = InterfaceWorld();
    world.currentMap = [] { return static_cast<int>(GetMapNumber()); };
    world.isMapSet4001 = [](int map) { return InMapSet4001(map) != 0; };
    world.isMapSet2401 = [](int map) { return InMapSet2401(map) != 0; };
    world.isMapSet21001 = [](int map) { return InMapSet21001(map) != 0; };

    // The shortcut file is the character's of the chosen slot of the select list.
    InterfaceWorld().selectedCharacterSlot = [] {
        const auto& slot = SceneLinks().selectedCharacterSlot;
        return slot ? slot() : 0;
    };
    InterfaceWorld().selectedCharacterName = []() -> const char* {
        const auto& name = SceneLinks().selectedCharacterName;
        return name ? name() : nullptr;
    };

    // A new interface manager starts the input method in native conversion.
    InterfaceWorld().setNativeImeMode = [] {
        if (CImeView* view = TheImeView())
            view->SetNativeConversionMode();
    };

    ImeLinks ime;
    ime.interfaceManager = []() -> OBJECT* { return g_pIFManager; };
    AddImeLinks(std::move(ime));
    KeyHandlerLinks keys;
    keys.interfaceManagerExists = [] { return g_pIFManager != nullptr; };
    AddKeyHandlerLinks(std::move(keys));
    static InterfaceFeatureWorld features;
    SetFeatureWorld(&features);

    RegisterInterfaceWindow(S::kCToolTipRender, OwnedBy<CToolTipRender>());
    RegisterInterfaceWindow(S::kCWarringFade, OwnedBy<CWarringFade>());
    RegisterInterfaceWindow(S::kImageWindow, OwnedBy<ImageWindow>());
    InstallHudWindows();
    InstallExitWindow();
    InstallHudActions();
    InstallNoticeWindow();
    InstallEventBoxes();
    InstallAroundWindows();
    InstallWebWindow();
    InstallNpcInterface();
    InstallPetInterface();
}
