/*
 * Registers the bond window with the interface manager and gives other windows two ways to reach
 * it. The manager drives the window through a table of callbacks that take a plain OBJECT pointer
 * and cast it back to CSajeSystem. Item use and the martial-arts window come in through link
 * functions, which look the window up at the moment of the call, so installing needs no window to
 * exist yet.
 */
#include "windows/social/saje/SajeInstall.h"

#include "character/Pinokio.h"
#include "framework/ObjectList.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/social/saje/CSajeSystem.h"
#include "windows/skills/InterMugong.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ItemUse.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

InterfaceWindowOps SajeOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new CSajeSystem(&manager);
    };
    ops.toggle = [](OBJECT* window, int) { static_cast<CSajeSystem*>(window)->Toggle(); };
    // Toggle flips the state, so without the IsShown test closing everything would open a hidden
    // bond window.
    ops.closeAll = [](OBJECT* window, int) {
        auto* saje = static_cast<CSajeSystem*>(window);
        if (saje->IsShown())
            saje->Toggle();
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* saje = static_cast<CSajeSystem*>(window);
        if (query == Q::kShown)
            return saje->IsShown() ? 1 : 0;
        if (query == Q::kMainFrame)
            return reinterpret_cast<intptr_t>(saje->mainWindow);
        if (query == Q::kSlotHandOver && arg) {
            // A technique dropped on a page's technique slot.
            const auto* h = reinterpret_cast<const SlotHandOver*>(arg);
            // Returning 0 tells the caller that the hand-over was not taken here.
            if (h->op != HandOverOp::kSajeRegister)
                return 0;
            saje->SendRegisterTechnique(static_cast<uint32_t>(h->id), h->slot);
            return 1;
        }
        return 0;
    };
    return ops;
}

}  // namespace

void InstallSajeWindow() {
    RegisterInterfaceWindow(S::kCSajeSystem, SajeOps());
    // A bond item used on another player: the player's name and the item-use block.
    ItemUseLinks().sajeRequest = [](int characterId, const uint8_t* payload, int length) {
        CSajeSystem* saje = TheSajeSystem();
        auto* who = dynamic_cast<Pinokio*>(FindObjectById(characterId));
        // SendSajeRequest receives the block without a length, so anything shorter than 24 bytes
        // has to be stopped here.
        if (!saje || !who || !payload || length < kSajeItemBlockSize)
            return;
        saje->SendSajeRequest(who->m_name, payload);
    };
    MugongLinks().refreshDiscipleList = [] {
        if (CSajeSystem* saje = TheSajeSystem())
            if (saje->mugong)
                saje->mugong->Refill();
    };
    // The learned flags are the skill windows' (InstallSkillLinks), which read the own record.
}
