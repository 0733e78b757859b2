#include "windows/skills/SkillsInstall.h"

#include <utility>

#include "windows/interface/IFManager.h"
#include "windows/interface/InterfaceWindows.h"
#include "windows/interface/ManagerMessages.h"
#include "windows/interface/WindowPositions.h"
#include "windows/skills/InterMugong.h"
#include "windows/slots/DragDrop.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

intptr_t MugongHandOver(InterMugong& w, const SlotHandOver& h) {
    switch (h.op) {
        case HandOverOp::kUseCheck:
            return w.CheckUseItem(h.id, static_cast<int16_t>(h.slot), h.list);
        case HandOverOp::kPanelShown:
            return w.Shown() ? 1 : 0;
        default:
            return 0;
    }
}

void InstallMugong() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions& positions) -> OBJECT* {
        return new InterMugong(positions.mugong.x, positions.mugong.y, positions.mugong.open,
                               &manager);
    };
    ops.toggle = [](OBJECT* window, int) {
        if (auto* w = dynamic_cast<InterMugong*>(window))
            w->Toggle();
    };
    ops.escape = [](OBJECT* window, int) {
        auto* w = dynamic_cast<InterMugong*>(window);
        return w && w->CloseOnEscape();
    };
    auto close = [](OBJECT* window, int) {
        if (auto* w = dynamic_cast<InterMugong*>(window); w && w->Shown())
            w->Toggle();
    };
    ops.closeAll = close;
    ops.warp = close;
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = dynamic_cast<InterMugong*>(window);
        if (!w)
            return 0;
        switch (query) {
            case Q::kShown:
                return w->Shown() ? 1 : 0;
            case Q::kMainFrame:
                return reinterpret_cast<intptr_t>(w->frame);
            case Q::kSlotGrid:
                switch (arg) {
                    case kAttackListId: return reinterpret_cast<intptr_t>(w->attackList);
                    case kOtherListId: return reinterpret_cast<intptr_t>(w->otherList);
                    case kAscensionListId: return reinterpret_cast<intptr_t>(w->ascensionList);
                    case kComboListId: return reinterpret_cast<intptr_t>(w->comboGrid);
                    case kSongListId: return reinterpret_cast<intptr_t>(w->songGrid);
                    default: return 0;
                }
            case Q::kSlotHandOver:
                return arg ? MugongHandOver(*w, *reinterpret_cast<const SlotHandOver*>(arg)) : 0;
            default:
                return 0;
        }
    };
    RegisterInterfaceWindow(S::kInterMugong, std::move(ops));
    // A window built again for a new layout shows the own values at once.
    ManagerMessages().rebuiltMugong = [](OBJECT* window, int32_t*, int32_t*) {
        if (auto* w = dynamic_cast<InterMugong*>(window)) {
            w->FillPages(nullptr);
            w->ShowNameAndPoints();
        }
    };
    InterfaceWorld().abilityResetMode = [] { return SkillPreviewMode(); };
}

}  // namespace

void InstallSkillWindows() {
    InstallMugong();
}
