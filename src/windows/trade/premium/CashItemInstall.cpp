// The premium cash-item window in its slot, and every window that reaches it: the enhancement
// windows it serves, the NPC box that names the served window, the HUD's revive buttons, the web
// shop prompt, the own character's death and the auto-play window.
#include <utility>

#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "windows/manager/HudActionLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/items/EnhanceCommon.h"
#include "windows/items/InterAttribute.h"
#include "windows/items/InterMyAging.h"
#include "windows/npcservice/InterNPCAging.h"
#include "windows/npcservice/InterNPCEnchant.h"
#include "windows/npcservice/InterNPCPetEnchant.h"
#include "windows/npcservice/InterNPCPetYongmuldan.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/skills/InterAutoPlay.h"
#include "windows/slots/ItemUse.h"
#include "windows/status/RankGrades.h"
#include "windows/trade/premium/InterPremiumCashItem.h"
#include "windows/trade/premium/PremiumInstall.h"
#include "windows/trade/web/InterWeb.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

// Null when there is no local player or its object is not a Pinokio, so each caller tests the
// result.
Pinokio* Own() {
    LocalPlayerLink* player = LocalPlayer();
    return player ? dynamic_cast<Pinokio*>(player->PlayerObject()) : nullptr;
}

// The cast also gives null when the slot holds a window of another type, not only when it is
// empty.
template <class T>
T* Slot(S slot) {
    return g_pIFManager ? dynamic_cast<T*>(g_pIFManager->Window(slot)) : nullptr;
}

InterPremiumCashItem* Cash() {
    return ThePremiumCashWindow();
}

void RegisterCashItem() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterPremiumCashItem(&manager);
    };
    ops.query = [](OBJECT* window, Q query, intptr_t) -> intptr_t {
        auto* w = dynamic_cast<InterPremiumCashItem*>(window);
        if (!w)
            return 0;
        switch (query) {
            case Q::kShown:
            case Q::kPremiumPanelsShown:
                // The conditional binds weaker than the or, so either panel gives 1. The no-cash
                // and notice frames do not count here, unlike in offerFramesShown below.
                return w->OfferShown() || w->ConfirmShown() ? 1 : 0;
            // The web shop has closed, so what was pending before it comes back. The two cases are
            // tested independently: a chosen rebirth and a chosen cash item can both bring up
            // their windows in one call.
            case Q::kWebShopClosed: {
                const Pinokio* me = Own();
                // The second argument is 1 only while both restriction fields are zero; a single
                // non-zero field makes it 0. Without an own character this part is skipped.
                if (me && me->premiumRebirthChosen)
                    w->ShowRebirthWindow(
                        true, me->m_rebirthRestrictA == 0 && me->m_rebirthRestrictB == 0 ? 1 : 0);
                if (w->cashItemChosen)
                    w->ShowOfferFrame(true);
                return 1;
            }
            default:
                return 0;
        }
    };
    RegisterInterfaceWindow(S::kInterPremiumCashItem, std::move(ops));
}

// Each link looks its window up at the moment of the call instead of keeping a pointer. The links
// can therefore be set before the windows exist, and a call for an absent window does nothing. In
// the first five groups the player's answer is passed on to the window, which handles both yes and
// no itself.
void FillServedWindows(PremiumCashLinkSet& l) {
    l.npcEnchant.setIcon = [](bool put) {
        if (InterNPCEnchant* w = TheEnchantWindow())
            w->SetCashItemIcon(put);
    };
    l.npcEnchant.request = [](bool go) {
        if (InterNPCEnchant* w = TheEnchantWindow())
            w->SendEnchantRequest(go);
    };
    l.npcAging.setIcon = [](bool put) {
        if (InterNPCAging* w = TheAgingWindow())
            w->SetCashItemIcon(put);
    };
    l.npcAging.request = [](bool go) {
        if (InterNPCAging* w = TheAgingWindow())
            w->SendAgingRequest(go);
    };
    l.petEnchant.setIcon = [](bool put) {
        if (InterNPCPetEnchant* w = ThePetEnchantWindow())
            w->SetCashItemIcon(put);
    };
    l.petEnchant.request = [](bool go) {
        if (InterNPCPetEnchant* w = ThePetEnchantWindow())
            w->SendPetEnchantRequest(go);
    };
    l.petYongmuldan.setIcon = [](bool put) {
        if (InterNPCPetYongmuldan* w = ThePetYongmuldanWindow())
            w->SetCashItemIcon(put);
    };
    l.petYongmuldan.request = [](bool go) {
        if (InterNPCPetYongmuldan* w = ThePetYongmuldanWindow())
            w->SendYongmuldanRequest(go);
    };
    l.attribute.setIcon = [](bool put) {
        if (InterAttribute* w = TheAttributeWindow())
            w->SetCashItemIcon(put);
    };
    l.attribute.request = [](bool go) {
        if (InterAttribute* w = TheAttributeWindow())
            w->SendAttributeRequest(go);
    };
    l.aging.setIcon = [](bool put) {
        if (auto* w = Slot<InterMyAging>(S::kInterMyAging))
            w->SetCashItemIcon(put);
    };
    // This window's request takes no answer, so the two cases are split here: yes sends the
    // request, no toggles the window instead.
    l.aging.request = [](bool go) {
        if (auto* w = Slot<InterMyAging>(S::kInterMyAging)) {
            if (go)
                w->SendAgingRequest();
            else
                w->Toggle();
        }
    };
    // CurrentNpcNumber is read when the link runs, so the call names the NPC current at that time,
    // not the one at installation.
    l.closeNpcBox = [] {
        if (InterNpc* box = TheNpcBox())
            box->ShowNpcBox(CurrentNpcNumber, 0);
    };
}

// Gives the cash window its ways out to the served windows, the own character, the auto-play
// window and the manager's grades.
void FillCashLinks() {
    PremiumCashLinkSet& l = PremiumCashLinks();
    FillServedWindows(l);
    // The choice is kept on the character, not in the cash window. Without a character it is
    // dropped, and the query then reads as not chosen.
    l.setRebirthChosen = [](bool chosen) {
        if (Pinokio* me = Own())
            me->premiumRebirthChosen = chosen ? 1 : 0;
    };
    l.clearOwnRebirthState = [] {
        if (Pinokio* me = Own())
            me->ClearRebirthState();
    };
    l.autoPlayCashResult = [](const uint8_t* p, int length) {
        if (auto* a = Slot<InterAutoPlay>(S::kInterAutoPlay))
            a->OnRebirthAnswer(p, length);
    };
    // A missing auto-play window counts as auto rebirth being off.
    l.autoRebirthOn = [] {
        auto* a = Slot<InterAutoPlay>(S::kInterAutoPlay);
        return a && a->IsAutoRebirthOn();
    };
    l.pcRoomBenefit = [] { return PcRoomBenefitActive(); };
    l.buffGrade = [] { return g_pIFManager ? static_cast<int>(g_pIFManager->m_wPremiumLevel) : 0; };
    // Must be set before the item use copies it below; copied earlier, the link would still be
    // unset. Without a manager the grade is 0.
    l.buffGrade2 = [] { return g_pIFManager ? static_cast<int>(g_pIFManager->m_wPcRoomLevel) : 0; };
    // The item use's buff family is that second grade: only the buffs of the two family items
    // (1 and 2) set it.
    ItemUseLinks().buffFamily = l.buffGrade2;
}

// The opposite direction to FillCashLinks: these links let other windows ask and steer the cash
// window. While it is absent the questions answer no and the commands do nothing, except that a
// death falls back to the manager's window.
void FillCallers() {
    enhance::PremiumLinkSet& e = enhance::PremiumLinks();
    e.offerActive = [] {
        const InterPremiumCashItem* w = Cash();
        return w && w->cashItemChosen;
    };
    // The flag raised here is the one the web-shop query tests when it decides whether to show the
    // offer frame again.
    e.setOfferActive = [](bool on) {
        if (InterPremiumCashItem* w = Cash())
            w->cashItemChosen = on ? 1 : 0;
    };
    e.busy = [] {
        const InterPremiumCashItem* w = Cash();
        return w && w->queryInFlight;
    };
    // Any of the four frames counts, the no-cash and notice frames included.
    e.offerFramesShown = [] {
        const InterPremiumCashItem* w = Cash();
        return w && (w->ConfirmShown() || w->OfferShown() || w->NoCashShown() || w->NoticeShown());
    };
    e.setKind = [](int kind) {
        if (InterPremiumCashItem* w = Cash())
            w->SetKind(kind);
    };
    e.tryShowOffer = [] {
        if (InterPremiumCashItem* w = Cash())
            w->TryShowOffer();
    };
    e.showRebirthOffer = [](int start) {
        if (InterPremiumCashItem* w = Cash())
            w->ShowRebirthOffer(start != 0);
    };
    e.showCashConfirm = [](bool show) {
        if (InterPremiumCashItem* w = Cash())
            w->ShowCashConfirm(show);
    };
    // A copy of the link above, so the NPC box and the enhancement windows set the kind through
    // the same code. It has to follow that assignment.
    NpcBoxLinks().premiumSetKind = e.setKind;

    HudActionLinks& h = HudActions();
    h.premiumRebirthSelected = [] {
        const Pinokio* me = Own();
        return me && me->premiumRebirthChosen;
    };
    // Goes to the cash window's own ClearRebirthState; clearOwnRebirthState above calls the
    // character's method of the same name.
    h.clearPremiumRebirth = [] {
        if (InterPremiumCashItem* w = Cash())
            w->ClearRebirthState();
    };

    // The web shop shares the answers already given to the HUD and the enhancement windows. Both
    // sources must be filled before these copies are taken.
    WebShopLinks& web = WebShopWorld();
    web.premiumRebirthChosen = h.premiumRebirthSelected;
    web.cashItemChosen = e.offerActive;

    // Without a cash window the manager's death window is shown in its place, so a death still
    // brings up a window as long as the manager exists.
    PinokioWindows().showPremiumRebirth = [](int secondAllowed) {
        if (InterPremiumCashItem* w = Cash())
            w->ShowRebirthWindow(true, secondAllowed);
        else if (g_pIFManager)
            g_pIFManager->ShowDeathWindow();
    };
}

}  // namespace

// Only callbacks are stored here. The window itself is created when the registered build function
// is called, and the links tolerate its absence until then.
void InstallPremiumCashItem() {
    RegisterCashItem();
    FillCashLinks();
    FillCallers();
}
