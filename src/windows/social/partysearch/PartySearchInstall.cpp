// The party search board in its manager slot: built with the manager, shown by its toggle,
// closed by Escape, the close-all before a personal shop and a warp.
#include "windows/social/partysearch/PartySearchInstall.h"

#include "app/AppTimer.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/social/partysearch/InterPartySearch.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

// Shared by the close-all and the warp. The visibility check keeps Show(false) from running on a
// board that is already hidden.
void Close(OBJECT* window, int) {
    auto* board = static_cast<InterPartySearch*>(window);
    if (board->IsVisible())
        board->Show(false);
}

InterfaceWindowOps BoardOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterPartySearch(&manager);
    };
    ops.toggle = [](OBJECT* window, int) {
        auto* board = static_cast<InterPartySearch*>(window);
        board->Show(!board->IsVisible());
    };
    // The result tells the caller whether Escape closed something here: false for a hidden board,
    // true once a visible one has been hidden.
    ops.escape = [](OBJECT* window, int) {
        auto* board = static_cast<InterPartySearch*>(window);
        if (!board->IsVisible())
            return false;
        board->Show(false);
        return true;
    };
    ops.closeAll = Close;
    ops.warp = Close;
    // The answers travel as integers: 1 or 0 for the shown state, the frame's pointer cast to
    // intptr_t for the main frame, and 0 for a query the board does not know.
    ops.query = [](OBJECT* window, Q query, intptr_t) -> intptr_t {
        auto* board = static_cast<InterPartySearch*>(window);
        if (query == Q::kShown)
            return board->IsVisible() ? 1 : 0;
        if (query == Q::kMainFrame)
            return reinterpret_cast<intptr_t>(board->frame);
        return 0;
    };
    return ops;
}

}  // namespace

void InstallPartySearch() {
    RegisterInterfaceWindow(S::kInterPartySearch, BoardOps());
    // Gives the board its clock in seconds through a link, so the board itself need not reach for
    // the application timer.
    PartySearchLinks().now = [] { return ApplicationTimer().Seconds(); };
}
