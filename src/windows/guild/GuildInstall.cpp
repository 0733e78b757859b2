/*
 * Registers the guild war board with the interface manager and fills the links the board uses to
 * reach the world. The manager builds the board through the ops and later talks to it through the
 * query function, which reports visibility, plays gate events and clears the board when an item is
 * used. Of the links only the map mode is connected; the two gate links are left empty.
 */
#include "windows/guild/GuildInstall.h"

#include <utility>

#include "windows/guild/InterMunpaWar.h"
#include "windows/interface/HudActions.h"
#include "windows/interface/IFManager.h"
#include "windows/interface/InterfaceWindows.h"
#include "windows/slots/DragDrop.h"
#include "windows/social/InterMunpa.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

InterfaceWindowOps WarBoardOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterMunpaWar(&manager);
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* board = static_cast<InterMunpaWar*>(window);
        switch (query) {
            case Q::kShown: return board->Shown() ? 1 : 0;
            case Q::kGuildWarGate:
                // arg packs two values: the low bit is the flag and the rest the number, so 7
                // gives 3 with true and 6 gives 3 with false.
                board->PlayNpcEvent(static_cast<int32_t>(arg / 2), (arg & 1) != 0);
                return 1;
            case Q::kSlotHandOver: {
                // An item used on the war maps puts the board away and ends the entry.
                const auto* h = reinterpret_cast<const SlotHandOver*>(arg);
                if (!h || h->op != HandOverOp::kUseShow)
                    return 0;
                board->Reset();
                // The guild window may be missing; the board is reset and the answer is 1 all the
                // same.
                if (auto* guild = g_pIFManager ? dynamic_cast<InterMunpa*>(
                                                     g_pIFManager->Window(S::kInterMunpa))
                                               : nullptr)
                    guild->warEntered = 0;
                return 1;
            }
            default: return 0;
        }
    };
    return ops;
}

void FillWarLinks() {
    GuildWarLinks& l = GuildWarWorld();
    l.setMapMode = [](int mode) {
        // The HUD action is read at call time, so it may be installed after this link; while it is
        // empty the mode change is dropped.
        if (const auto& f = HudActions().setMapMode)
            f(mode);
    };
    // seam: world (the terrain's event manager): the war gates' map events.
    l.gateEvent = nullptr;
    // seam: characters (the local player's war-gate flags).
    l.setGateFlag = nullptr;
}

}  // namespace

void InstallGuildWindows() {
    RegisterInterfaceWindow(S::kInterMunpaWar, WarBoardOps());
    FillWarLinks();
}
