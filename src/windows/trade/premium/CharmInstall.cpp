/*
 * Puts the two teleport-charm windows into the interface manager and gives other parts of the
 * client small functions that reach them. Each window is registered as a set of callbacks that
 * build it, switch it and answer queries. The links hold no window pointer of their own: each one
 * that needs a window looks it up when called, so a missing window gives a plain "no" instead of a
 * stale pointer. The chat link is the longest path: it hands a bag slot to the premium window,
 * opens it, and dims the charms only if it really opened.
 */
#include "windows/trade/premium/CharmInstall.h"

#include <utility>

#include "app/ImeView.h"
#include "character/Camera.h"
#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "ui/InterWindow.h"
#include "windows/chat/SlashCommands.h"
#include "windows/manager/HudActionLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/UserFiles.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ItemUse.h"
#include "windows/slots/ListCtrl.h"
#include "windows/trade/premium/CInterCharm.h"
#include "windows/trade/premium/CharmPlaces.h"
#include "windows/trade/premium/InterPremiumCharm.h"
#include "world/map/MapNumbers.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

// Looks the slot up afresh on each call. The result is null when there is no manager, the slot is
// empty or it holds another type, so callers must test it.
CInterCharm* Charm() {
    return g_pIFManager ? dynamic_cast<CInterCharm*>(g_pIFManager->Window(S::kCInterCharm))
                        : nullptr;
}

InterPremiumCharm* Premium() {
    return g_pIFManager
               ? dynamic_cast<InterPremiumCharm*>(g_pIFManager->Window(S::kInterPremiumCharm))
               : nullptr;
}

void RegisterCharm() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new CInterCharm(&manager);
    };
    // Only the off request is acted on; a request to open through the manager leaves this window
    // as it was.
    ops.toggle = [](OBJECT* window, int on) {
        if (auto* w = dynamic_cast<CInterCharm*>(window); w && on == 0)
            w->Show(0);
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = dynamic_cast<CInterCharm*>(window);
        if (!w)
            return 0;
        if (query == Q::kShown)
            return w->frame && w->frame->visible ? 1 : 0;
        if (query != Q::kSlotHandOver || !arg)
            return 0;
        // The argument is a pointer carried as an integer. The test above lets only a non-null
        // kSlotHandOver argument get this far, which is what makes the cast valid.
        const auto& h = *reinterpret_cast<const SlotHandOver*>(arg);
        switch (h.op) {
            case HandOverOp::kUseCheck:
                w->CheckUseItem(h.id, h.slot, h.list);
                return 1;
            // The answer comes from the other window: an item use keeps its item while the premium
            // charm is in use. With no premium window the answer is 0.
            case HandOverOp::kUseKeepsItem: {
                const InterPremiumCharm* p = Premium();
                return p && p->CharmInUse() ? 1 : 0;
            }
            default:
                return 0;
        }
    };
    RegisterInterfaceWindow(S::kCInterCharm, std::move(ops));
}

void RegisterPremium() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterPremiumCharm(&manager, manager.m_nSavedPage);
    };
    // Closing also puts the use page away, so it does not stay up after its window. Opening leaves
    // the use page alone.
    ops.toggle = [](OBJECT* window, int on) {
        if (auto* w = dynamic_cast<InterPremiumCharm*>(window)) {
            w->Toggle(on != 0);
            if (on == 0)
                w->ShowUsePage(false);
        }
    };
    ops.escape = [](OBJECT* window, int) {
        auto* w = dynamic_cast<InterPremiumCharm*>(window);
        return w && w->OnEscape();
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = dynamic_cast<InterPremiumCharm*>(window);
        if (!w)
            return 0;
        switch (query) {
            case Q::kShown:
                // The conditional applies to the whole "or": either frame showing gives 1.
                return w->MainShown() || w->NameShown() ? 1 : 0;
            case Q::kMainFrame:
                return reinterpret_cast<intptr_t>(w->mainFrame);
            case Q::kSelectedMode:
                return w->currentTab;
            case Q::kSetSelectedMode:
                // The requested mode passes through PremiumCharmStartMode first, so a later
                // kSelectedMode query may return another number than the one given here.
                w->currentTab = PremiumCharmStartMode(static_cast<uint32_t>(arg));
                return 1;
            default:
                return 0;
        }
    };
    RegisterInterfaceWindow(S::kInterPremiumCharm, std::move(ops));
}

// Null both when there is no local player link and when its object is not a Pinokio; markState
// turns either into 0.
Pinokio* Me() {
    LocalPlayerLink* player = LocalPlayer();
    return player ? dynamic_cast<Pinokio*>(player->PlayerObject()) : nullptr;
}

void InstallLinks() {
    CharmWorldLinks& w = CharmWorld();
    w.cameraCloseUp = [] { return SharedCamera().closeUpState != 0; };
    w.markState = [] {
        Pinokio* me = Me();
        return me ? me->GetMarkStateA() : 0;
    };
    w.specialWarMap = [] { return IsSpecialWarMap(GetMapNumber()); };
    // The trade window's own state, while its owner is to come, is the item use's.
    w.tradeOpen = [] {
        // The link is read when the question is asked, not at install time, so it may be filled
        // after this runs. While it is unfilled the trade counts as closed.
        const auto& f = ItemUseLinks().tradeOpen;
        return f && f();
    };
    ItemUseLinks().warpPointRecorded = [] { CharmWarpFlag = 1; };
    HudActionLinks& hud = HudActions();
    hud.premiumCharmBusy = [] {
        const InterPremiumCharm* p = Premium();
        return p && (p->MainShown() || p->NameShown());
    };
    // The saved-place list: read once into the table, then the premium window draws from it.
    hud.savedPlaces = [](const uint8_t* packet, int length) {
        if (CInterCharm* c = Charm())
            c->OnSavedPlaces(packet, length);
        if (InterPremiumCharm* p = Premium())
            p->LoadSavedPlaces(packet, length);
    };
    // The chat's premium charm word: the charm of the bag slot it found opens the window; the
    // charms are dimmed only once the window shows (a refusal leaves none marked).
    SlashCommandLinkSet& chat = SlashCommandLinks();
    chat.openPremiumCharm = [](int slot) {
        InterPremiumCharm* p = Premium();
        if (!p)
            return false;
        // Slot and list are set before Toggle so that the window already knows its charm as it
        // opens. If it stays closed, the slot goes back to kNoCharmSlot, so no charm remains
        // chosen.
        p->charmSlot = slot;
        p->charmList = GridList::kBag;
        p->Toggle(true);
        if (!p->MainShown()) {
            p->charmSlot = kNoCharmSlot;
            return false;
        }
        // Passing true includes the instant charm, so in the bag it is dimmed together with the
        // return charms.
        MarkReturnCharms(1, true);
        return true;
    };
    chat.premiumCharmShown = [] {
        const InterPremiumCharm* p = Premium();
        return p && p->MainShown();
    };
    ImeLinks ime;
    ime.premiumCharmInputOpen = [] {
        const InterPremiumCharm* p = Premium();
        return p && p->NameShown();
    };
    AddImeLinks(std::move(ime));
}

}  // namespace

// Registration only stores the callbacks; the windows are built later through ops.build.
void InstallCharmWindows() {
    RegisterCharm();
    RegisterPremium();
    InstallLinks();
}
