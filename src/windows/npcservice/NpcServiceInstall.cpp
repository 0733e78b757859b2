#include "windows/npcservice/NpcServiceInstall.h"

#include "app/SceneLoading.h"
#include "platform/base/Environment.h"
#include "ui/InterWindow.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/npcservice/InterGibo.h"
#include "windows/npcservice/InterNPCAging.h"
#include "windows/npcservice/InterNPCEnchant.h"
#include "windows/npcservice/InterNPCBloodBattle.h"
#include "windows/npcservice/InterNPCItemSeal.h"
#include "windows/npcservice/InterNPC_COSTUME.h"
#include "windows/npcservice/InterNPCPetEnchant.h"
#include "windows/npcservice/InterNPCPetYongmuldan.h"
#include "windows/npcservice/InterNPCcollate.h"
#include "windows/npcservice/InterNPCManufactureUnion.h"
#include "windows/npcservice/InterNPC_ACCDisassemble.h"
#include "windows/npcservice/InterNPC_ACCUpgrade.h"
#include "windows/npcservice/InterNPCStore.h"
#include "windows/npcservice/InterNPCTrans.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/InterSoulStone.h"
#include "windows/npcservice/ItemCareInstall.h"
#include "windows/manager/HudBuffLinks.h"
#include "windows/skills/InterMugong.h"
#include "windows/slots/ItemUse.h"
#include "windows/social/InterParty.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotLinks.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;
using W = NpcServiceWindow;

// The windows whose cancel (99) an Escape presses first, in the order Escape tries them.
constexpr W kEscapeCancelOrder[] = {W::kAccessoryUpgrade, W::kAccessoryDisassemble,
                                    W::kCostumeUpgrade, W::kCostumeDisassemble,
                                    W::kCostumeTransference};

bool ServiceShown(W w) {
    OBJECT* window = NpcServiceOf(w);
    const NpcServiceOps& ops = NpcServiceRegistration(w);
    return window && ops.shown && ops.shown(window);
}

const SlotHandOver* HandOverOf(intptr_t arg) {
    return reinterpret_cast<const SlotHandOver*>(arg);
}

InterfaceWindowOps BoxOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterNpc(&manager);
    };
    // Closing before the personal shop ends an open talk.
    ops.closeAll = [](OBJECT* window, int) {
        if (CurrentNpcNumber != -1)
            static_cast<InterNpc*>(window)->SendNpcClose();
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* box = static_cast<InterNpc*>(window);
        switch (query) {
            case Q::kShown: return box->Shown() ? 1 : 0;
            case Q::kBloodBattleRevive: {
                // The blood-battle window's leave box on a death on its map.
                const NpcServiceOps& s = NpcServiceRegistration(W::kBloodBattle);
                OBJECT* w = box->Service(W::kBloodBattle);
                return w && s.query ? s.query(w, query, arg) : 0;
            }
            // The combination grid's drop draws the bag item as in use before the answer.
            case Q::kSetServiceItemMask:
                MarkCollateDrop(static_cast<int>(arg));
                return 1;
            case Q::kSlotGrid:
            case Q::kSlotHandOver:
            case Q::kServiceCashItem:
            case Q::kServiceMode:
            case Q::kLotteryNumbers:
            case Q::kLotterySchedule:
                // The grids, the panels, the enchant's cash item and the lottery's answers are the
                // service windows'.
                for (int i = 0; i < kNpcServiceWindowCount; ++i) {
                    const NpcServiceOps& s = NpcServiceRegistration(static_cast<W>(i));
                    OBJECT* w = box->Service(static_cast<W>(i));
                    if (w && s.query)
                        if (const intptr_t answer = s.query(w, query, arg))
                            return answer;
                }
                return 0;
            default: return 0;
        }
    };
    return ops;
}

NpcServiceOps ShopOps() {
    NpcServiceOps ops;
    ops.build = [](OBJECT* box) -> OBJECT* { return new InterNPCTrans(box); };
    ops.showAtNpc = [](OBJECT* w, int npc, int x, int y, int) {
        static_cast<InterNPCTrans*>(w)->ShowAtNpc(npc, x, y);
    };
    ops.shown = [](OBJECT* w) { return static_cast<InterNPCTrans*>(w)->Shown(); };
    ops.query = [](OBJECT* w, Q query, intptr_t arg) -> intptr_t {
        auto* shop = static_cast<InterNPCTrans*>(w);
        if (query == Q::kSlotGrid)
            return arg == kShopGoodsList ? reinterpret_cast<intptr_t>(shop->goods) : 0;
        if (query != Q::kSlotHandOver || !arg)
            return 0;
        const SlotHandOver& h = *HandOverOf(arg);
        if (h.op == HandOverOp::kPanelShown)
            return h.list == kShopGoodsList && shop->Shown() ? 1 : 0;
        if (h.op == HandOverOp::kShopSlotCount)
            return shop->GetStock(h.slot);
        return 0;
    };
    return ops;
}

NpcServiceOps StoreOps() {
    NpcServiceOps ops;
    ops.build = [](OBJECT* box) -> OBJECT* { return new InterNPCStore(box); };
    ops.showAtNpc = [](OBJECT* w, int npc, int x, int y, int) {
        static_cast<InterNPCStore*>(w)->ShowAtNpc(npc, x, y);
    };
    ops.shown = [](OBJECT* w) { return static_cast<InterNPCStore*>(w)->Shown(); };
    ops.query = [](OBJECT* w, Q query, intptr_t arg) -> intptr_t {
        auto* store = static_cast<InterNPCStore*>(w);
        const auto page = [](int list) {
            return list == GridList::kStorage1 || list == GridList::kStorageMoney1   ? 0
                   : list == GridList::kStorage2 || list == GridList::kStorageMoney2 ? 1
                                                                                      : -1;
        };
        if (query == Q::kSlotGrid) {
            const int pg = page(static_cast<int>(arg));
            if (pg < 0)
                return 0;
            return reinterpret_cast<intptr_t>(arg <= GridList::kStorage2 ? store->Items(pg)
                                                                         : store->Money(pg));
        }
        if (query != Q::kSlotHandOver || !arg)
            return 0;
        const SlotHandOver& h = *HandOverOf(arg);
        const int pg = page(h.list);
        if (h.op == HandOverOp::kPanelShown && pg >= 0)
            return store->Shown() && store->Page() == pg ? 1 : 0;
        return 0;
    };
    return ops;
}

void FillEscapeLinks() {
    NpcEscapeLinkSet& l = NpcEscapeLinks();
    l.visibleService = [] {
        for (int i = 0; i < 5; ++i)
            if (ServiceShown(kEscapeCancelOrder[i]))
                return i;
        return -1;
    };
    l.shopShown = [] { return ServiceShown(W::kShop); };
    l.clickService = [](int index, int button) {
        if (index >= 0 && index < 5)
            if (OBJECT* w = NpcServiceOf(kEscapeCancelOrder[index]))
                w->OnMessage(1012, button, 0);
    };
    l.clickShop = [](int button) {
        if (OBJECT* w = NpcServiceOf(W::kShop))
            w->OnMessage(1012, button, 0);
    };
    l.sendNpcClose = [] {
        if (InterNpc* box = TheNpcBox())
            box->SendNpcClose();
    };
}

// What the box reads of the rest of the client.
void FillBoxLinks() {
    NpcBoxLinkSet& b = NpcBoxLinks();
    // The selected server's kind, as the loading screen knows it (0 before a server is chosen).
    b.serverKind = [] {
        LoadingServerKindSource kind = GetLoadingServerKindSource();
        return kind ? kind() : 0;
    };
    // The party's number is its sharing rule: the party texts 3559 + number name the rules, and
    // the party services send it with their choice. No known rule sends 0.
    b.partyNumber = [] {
        const int32_t rule = PartyState().sharingRule;
        return rule >= 0 && rule <= 3 ? static_cast<int>(rule) : 0;
    };
    // The operator's "RESULT" lines are a client setting: no server message marks the own
    // character as an operator, so the support staff switch them on where they play.
    b.operatorFlag = [] { return platform::base::GetEnvironmentSetting("CLIENT_OPERATOR") == "1"; };
}

// The service buffs time themselves as the HUD's other timed buffs do while the dialogue box
// exists; without it there is no service to time them by.
constexpr int kServiceTimedBuff = 2;

}  // namespace

void InstallNpcServices() {
    RegisterNpcServiceWindow(W::kShop, ShopOps());
    RegisterNpcServiceWindow(W::kStore, StoreOps());
    InstallEnchantWindow();
    InstallCostumeWindows();
    InstallItemSealWindow();
    InstallBloodBattleEntryWindow();
    InstallAgingWindow();
    InstallPetEnchantWindow();
    InstallPetYongmuldanWindow();
    InstallAccUpgradeWindow();
    InstallAccDisassembleWindow();
    InstallCollateWindow();
    InstallCraftServiceWindows();
    InstallItemCareWindows();
    InstallLotteryService();
    InstallGuildServiceWindows();
    RegisterInterfaceWindow(S::kInterNpc, BoxOps());
    FillEscapeLinks();
    InstallMixtureWindow();
    InstallSoulStoneWindow();
    // Tooltips show shop prices while a shop is open, which is while its rate is nonzero.
    SlotHudLinks().npcShopOpen = [] { return NpcShopRate != 0; };
    NpcBoxLinks().startLoadingScreen = [](int map) { StartLoadingScreen(map); };
    FillBoxLinks();
    HudBuffLinks().serviceTimerMode = [] { return TheNpcBox() ? kServiceTimedBuff : -1; };
    // An ability exchange runs while the reset window's preview is on: the bag neither drops
    // nor uses items then.
    ItemUseLinks().abilityExchange = [] { return SkillPreviewMode(); };
}
