/*
 * Sends the pet enchant's go and cancel requests and turns the server's answers into messages and
 * filled slots. A slot is filled only when an answer accepts the placement (sub-commands 101 to
 * 103), and the go and cancel requests look at the slots to decide whether there is anything to
 * send. The buttons pass through the premium offer first, which can block a click or take over the
 * go.
 */
#include "windows/npcservice/InterNPCPetEnchant.h"

#include <cstdio>

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/CharmWindows.h"
#include "windows/npcservice/InterNPCEnchant.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/npcservice/NpcServiceWindowOps.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "windows/npcservice/UpgradeBands.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotLinks.h"

using namespace enhance;

namespace {

// An unset link counts as not busy, so without the premium part the close button goes straight to
// ending the talk.
bool OfferBusy() {
    const PremiumLinkSet& l = PremiumLinks();
    return (l.offerFramesShown && l.offerFramesShown()) || (l.busy && l.busy());
}

}  // namespace

InterNPCPetEnchant* ThePetEnchantWindow() {
    return NpcServiceAs<InterNPCPetEnchant>(NpcServiceWindow::kPetEnchant);
}

InterNPCPetEnchant::InterNPCPetEnchant(OBJECT* newOwner)
    : EnchantTwinWindow(newOwner, NpcServiceWindow::kPetEnchant, "pet enchant",
                        "NPCPetEnchant SetItemMask slot error :%d", 64, 282) {}

// Go needs both the pet item and the stone, while the extra is optional. Cancel needs any one of
// the three, so with empty slots neither sends a request.
void InterNPCPetEnchant::SendPetEnchantRequest(bool go) {
    if (go) {
        if (Holds(itemGrid) && Holds(stoneGrid))
            SendCharmUpgrade(0, 100, 0, 0);
        return;
    }
    if (Holds(itemGrid) || Holds(extraGrid) || Holds(stoneGrid))
        SendCharmUpgrade(0, 109, 0, 0);
}

// The result and the sub-command together choose the message, the placement and the clear flag.
// Result 1 with 102, for example, shows message 267, puts the stone in its grid and shows the
// cost; result 1 with 100 shows 265 and sets the clear flag.
void InterNPCPetEnchant::OnUpgradeAnswer(const uint8_t* p, int length) {
    UpgradeResult r;
    if (!ReadAnswer(p, length, &r))
        return;
    const int sub = r.subCommand;
    const bool go = sub == 100;
    int text = 0;
    bool clear = false;
    switch (r.result) {
        case 0:
            // Result 0 has a message only for the go; for a placement or a cancel it changes no
            // slot.
            if (go) {
                text = 264;
                clear = true;
            }
            break;
        case 1:
            switch (sub) {
                case 100: text = 265; clear = true; break;
                case 101: text = 266; break;
                case 102: text = 267; break;
                case 103: text = 268; break;
                case 109: text = 269; clear = true; break;
                default: break;
            }
            break;
        case 14: text = 1761; break;
        case 18: text = 1762; break;
        case 19: text = 1763; break;
        case 20: text = 1764; break;
        default:
            // An unknown result shows nothing and changes nothing.
            text = EnchantRefusalText(r.result);
            // Results 3 and 4 set the clear flag as a finished attempt does; other refusals leave
            // the placed items for another try.
            clear = r.result == 3 || r.result == 4;
            break;
    }
    ChatText(text);
    if (r.result == 1 && sub == 101) {
        PlaceInto(itemGrid, r);
        if (const auto& f = PremiumLinks().tryShowOffer)
            f();
    } else if (r.result == 1 && sub == 102) {
        PlaceInto(stoneGrid, r);
        ShowCostAndCount(r);
    } else if (r.result == 1 && sub == 103) {
        PlaceInto(extraGrid, r);
    }
    FinishAnswer(r, clear, go);
}

// Close is handled before the premium block, so it still works while the offer holds the other
// buttons: the first press removes the confirmation instead of ending the talk.
void InterNPCPetEnchant::OnButton(int button) {
    if (!Shown())
        return;
    if (button == 97) {
        // While the offer shows, the close button takes its cash confirmation away.
        if (OfferBusy()) {
            if (const auto& f = PremiumLinks().showCashConfirm)
                f(false);
        } else {
            SendNpcClose();
        }
        return;
    }
    if (PremiumBlocksButtons(button))
        return;
    // OfferTakesGo is called only for button 98, and is told whether the slots are ready. When it
    // returns true, no request goes out from here.
    if (button == 98 && !OfferTakesGo(Holds(itemGrid) && Holds(stoneGrid)))
        SendPetEnchantRequest(true);
    else if (button == 99)
        SendPetEnchantRequest(false);
}

// ---- the box's registry -----------------------------------------------------------------------

void InstallPetEnchantWindow() {
    // The box gets the same request method the buttons call, so the slot conditions hold for both
    // ways in.
    RegisterNpcServiceWindow(
        NpcServiceWindow::kPetEnchant,
        GridWindowOps<InterNPCPetEnchant>(&InterNPCPetEnchant::SendPetEnchantRequest));
}
