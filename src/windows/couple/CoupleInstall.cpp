// The couple windows in the manager's couple slot, and the HUD, the item use, the buff icons
// and the tooltips reading the own couple record.
#include "windows/couple/CoupleInstall.h"

#include "character/Camera.h"
#include "character/Pinokio.h"
#include "framework/MsgTable.h"
#include "framework/ObjectList.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "framework/ObjectMessage.h"
#include "windows/couple/InterCouple.h"
#include "windows/interface/CharacterInfo.h"
#include "windows/interface/HudActions.h"
#include "windows/interface/HudBuffs.h"
#include "windows/interface/IFManager.h"
#include "windows/interface/InterMAIN.h"
#include "windows/interface/InterfaceWindows.h"
#include "windows/interface/TooltipQueries.h"
#include "windows/items/InterInventory.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ItemUse.h"
#include "windows/slots/ListCtrl.h"
#include "windows/status/InterStatus.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

// A target counts as a player only with this classId; being a Pinokio is not enough for
// targetPlayer below.
constexpr int kPlayerClass = 49;

// Looks the window up in its slot on each call and keeps no pointer. Gives null before the manager
// exists and when the slot holds no InterCouple, so a caller must test the result.
InterCouple* Couple() {
    return g_pIFManager ? dynamic_cast<InterCouple*>(g_pIFManager->Window(S::kInterCouple))
                        : nullptr;
}

// Null when there is no local player link or its object is not a Pinokio; ownGender then answers 0
// and targetPlayer false.
Pinokio* Own() {
    LocalPlayerLink* player = LocalPlayer();
    return player ? dynamic_cast<Pinokio*>(player->PlayerObject()) : nullptr;
}

// The HUD, the item use and the buff icons are all given this one function, so they agree on the
// state. The record is read afresh on each call, and a missing one reads as 0.
int State() {
    const CoupleRecord* r = OwnCoupleRecord();
    return r ? r->State() : 0;
}

InterfaceWindowOps CoupleOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterCouple(&manager);
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        // The cast is unchecked: it holds as long as build above is what makes the window behind
        // these ops.
        auto* couple = static_cast<InterCouple*>(window);
        InterCoupleStatus* status = couple->GetCoupleStatus();
        switch (query) {
            case Q::kShown: return status && status->IsShown() ? 1 : 0;
            case Q::kCoupleInfo: {
                // arg carries the address of the caller's CoupleInfoQuery. On 0 nothing has been
                // written to it, so the caller must look at the result before reading state or
                // partner.
                if (!status || !arg)
                    return 0;
                auto* info = reinterpret_cast<CoupleInfoQuery*>(arg);
                info->state = static_cast<uint8_t>(status->record.State());
                info->partner = status->record.Partner();
                return 1;
            }
            case Q::kSlotHandOver: {
                if (!arg)
                    return 0;
                const auto* h = reinterpret_cast<const SlotHandOver*>(arg);
                // The gift items from the item use; false (0) when the gift window took one.
                if (h->op == HandOverOp::kUseCheck)
                    return couple->OnGiftItemUse(h->id, h->slot, h->list) ? 1 : 0;
                return 0;
            }
            default: return 0;
        }
    };
    return ops;
}

// The links look up the manager, its windows and the player when they are called, not here, so
// filling them does not need those to exist yet.
void FillCoupleLinks() {
    CoupleWindowLinks& l = CoupleWindow();
    l.ownGender = [] {
        Pinokio* me = Own();
        return me ? static_cast<int>(me->m_look.bodyKind) : 0;
    };
    l.ownClass = [] { return static_cast<int>(OwnCharacterInfo().job); };
    // seam: skills (active couple techniques): the character values that name them are read
    // by nobody yet, so no couple technique shows as active.
    l.targetPlayer = [](std::string* name, int* gender) {
        Pinokio* me = Own();
        // Only 0 to 9999 goes on to ObjectAt: -1 and 10000 both end here with false. On false
        // neither name nor gender has been written.
        if (!me || me->m_selectedTarget < 0 || me->m_selectedTarget >= 10000)
            return false;
        auto* other = dynamic_cast<Pinokio*>(ObjectAt(static_cast<int>(me->m_selectedTarget)));
        // The own character is ruled out too, so selecting oneself counts as having no target.
        if (!other || other == me || other->classId != kPlayerClass)
            return false;
        *name = other->m_name;
        *gender = other->m_look.bodyKind;
        return true;
    };
    l.quickSlots = [] { return FindGrid(GridList::kQuickBar); };
    l.refreshHud = [] {
        if (g_pIFManager)
            if (OBJECT* hud = g_pIFManager->Window(S::kInterMAIN))
                PostObjectMessage(hud, 1074, 0, 0);
    };
    // The HUD's notice box: its label emptied, set to the text, and the box shown.
    l.showNotice = [](int text) {
        auto* hud = g_pIFManager ? dynamic_cast<InterMAIN*>(g_pIFManager->Window(S::kInterMAIN))
                                 : nullptr;
        // Label and box are both checked before either is touched, so the box is not shown with a
        // text that could not be set.
        if (!hud || !hud->m_pNoticeText || !hud->m_pNoticeBox)
            return;
        hud->m_pNoticeText->SetText("", false);
        hud->m_pNoticeText->SetText(MainTextTable().GetText(static_cast<uint32_t>(text)), false);
        hud->m_pNoticeBox->Show(true);
    };
    l.saveShortcuts = [] {
        if (g_pIFManager)
            g_pIFManager->SaveShortcuts();
    };
    l.refreshStatusInfo = [] {
        if (g_pIFManager)
            if (auto* s = dynamic_cast<InterStatus*>(g_pIFManager->Window(S::kInterStatus)))
                s->RefreshInfoPage();
    };
    l.camera = [](int param) {
        if (CAM* cam = TheCamera())
            cam->OnMessage(1028, param, 0);
    };
    l.closeInventory = [] {
        if (g_pIFManager)
            if (auto* bag = dynamic_cast<InterInventory*>(g_pIFManager->Window(S::kInterInventory)))
                if (bag->Shown())
                    bag->ToggleOpen();
    };
    // seam: auto-play window (couple-gift option): until it lands no gift is taken at once.
}

}  // namespace

// Makes no window itself: it registers how one is built and queried, then hands the other windows
// functions that reach it later.
void InstallCoupleWindows() {
    RegisterInterfaceWindow(S::kInterCouple, CoupleOps());
    FillCoupleLinks();
    HudActions().coupleState = State;
    HudActions().openCouplePropose = [](OBJECT*) {
        // One HUD action both opens and closes the box, because Open is given the opposite of what
        // IsShown reports.
        if (InterCouple* c = Couple())
            if (InterCouplePropose* p = c->GetPropose())
                p->Open(0, !p->IsShown(0), nullptr);
    };
    // The divorce service: the break-up box for a married couple, else text 3186.
    NpcBoxLinks().divorce = [] {
        InterCouple* c = Couple();
        const CoupleRecord* r = OwnCoupleRecord();
        // A missing window, break-up box or record leads to text 3186 just as an unmarried couple
        // does. Open gets a plain true here, so asking again does not close the box.
        if (c && c->GetBreakUp() && r && r->Married())
            c->GetBreakUp()->Open(0, true);
        else if (g_pIFManager)
            g_pIFManager->AddSysMessage(3186, 9);
    };
    ItemUseLinks().coupleState = State;
    HudBuffLinks().coupleState = State;
    HudBuffLinks().coupleLevel = [] {
        const CoupleRecord* r = OwnCoupleRecord();
        return r ? r->Level() : 0;
    };
}
