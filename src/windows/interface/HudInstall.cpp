/*
 * Registers how the main HUD and the mini map are built and, for the mini map, toggled and
 * queried. The registered functions run later, when the interface manager and stored positions are
 * passed in.
 */
#include "windows/interface/HudInstall.h"

#include "windows/interface/IFManager.h"
#include "windows/interface/InterMAIN.h"
#include "windows/interface/InterMiniMap.h"
#include "windows/interface/InterfaceWindows.h"
#include "windows/interface/WindowPositions.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

InterfaceWindowOps HudOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions& positions) -> OBJECT* {
        // The HUD gets the address of its position record as well as the current values; the mini
        // map gets values only.
        return new InterMAIN(positions.main.x, positions.main.y, 0, &manager, &positions.main);
    };
    return ops;
}

InterfaceWindowOps MiniMapOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions& positions) -> OBJECT* {
        return new InterMiniMap(positions.miniMap.x, positions.miniMap.y, 1, &manager);
    };
    ops.toggle = [](OBJECT* window, int) { static_cast<InterMiniMap*>(window)->ToggleExpanded(); };
    // The cast is unchecked, so the window passed must be the one build made. An unhandled query
    // answers 0.
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* map = static_cast<InterMiniMap*>(window);
        switch (query) {
            case Q::kSetMiniMap:
                map->SetMap(static_cast<int>(arg));
                return 1;
            case Q::kMiniMapShownMap:
                return MiniMapMapNumber;
            case Q::kShown:
                return map->visible;
            default:
                return 0;
        }
    };
    return ops;
}

}  // namespace

void InstallHudWindows() {
    RegisterInterfaceWindow(S::kInterMAIN, HudOps());
    RegisterInterfaceWindow(S::kInterMiniMap, MiniMapOps());
}
