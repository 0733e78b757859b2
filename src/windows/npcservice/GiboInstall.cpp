#include <utility>

#include "windows/interface/IFManager.h"
#include "windows/interface/InterfaceWindows.h"
#include "windows/npcservice/InterGibo.h"
#include "windows/slots/ListCtrl.h"

void InstallMixtureWindow() {
    using Q = InterfaceQuery;
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterGibo(&manager);
    };
    ops.toggle = [](OBJECT* window, int on) {
        if (auto* w = dynamic_cast<InterGibo*>(window))
            w->ShowMixture(on != 0);
    };
    ops.escape = [](OBJECT* window, int) {
        auto* w = dynamic_cast<InterGibo*>(window);
        if (!w || !w->MixtureShown())
            return false;
        w->ShowMixture(false);
        return true;
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = dynamic_cast<InterGibo*>(window);
        if (!w)
            return 0;
        switch (query) {
            case Q::kShown: return w->MixtureShown() ? 1 : 0;
            case Q::kMainFrame: return reinterpret_cast<intptr_t>(w->mixtureFrame);
            case Q::kSlotGrid:
                return arg == kMixtureRecipeListId       ? reinterpret_cast<intptr_t>(w->recipeList)
                       : arg == kMixtureResultListId     ? reinterpret_cast<intptr_t>(w->resultList)
                       : arg == kMixtureIngredientListId ? reinterpret_cast<intptr_t>(w->ingredientList)
                                                         : 0;
            default: return 0;
        }
    };
    RegisterInterfaceWindow(InterfaceWindowSlot::kInterGibo, std::move(ops));
}
