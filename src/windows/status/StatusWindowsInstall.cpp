// The status window (slot 2) and the status-reset window (slot 12): their builders, toggles,
// warp step and queries, and the links of lower layers they fill.
#include <utility>

#include "windows/manager/HudBuffLinks.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/OptionWindowLinks.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ServerMessages.h"
#include "windows/manager/WindowPositions.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ItemUse.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotLinks.h"
#include "windows/status/InterStatus.h"
#include "windows/status/InterStatusReply.h"
#include "windows/status/RankGrades.h"
#include "windows/status/StatusInstall.h"
#include "ui/CheckBoxes.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

// Gives null when there is no manager yet, or when the slot is empty or holds another type.
// Callers must check, as the links below can be called at such times.
InterStatus* Status() {
    return g_pIFManager ? dynamic_cast<InterStatus*>(g_pIFManager->Window(S::kInterStatus))
                        : nullptr;
}

// Answers queries about the status window with numbers or pointers packed into intptr_t. 0 also
// stands for an unhandled query, so a caller can't tell that from a real 0.
intptr_t StatusAnswer(InterStatus& w, Q query, intptr_t arg) {
    switch (query) {
        case Q::kShown:
            return w.Shown() ? 1 : 0;
        case Q::kMainFrame:
            return reinterpret_cast<intptr_t>(w.frame);
        case Q::kRankGrade:
            return GetRankGrade(static_cast<int32_t>(arg));
        case Q::kRankGradeThreshold:
            return GetRankGradeThreshold(static_cast<int>(arg));
        // Two 32-bit numbers travel in one argument, the first in the high half:
        // 0x0000000300000005 calls SetRankGrade(3, 5). This needs an intptr_t of 64 bits.
        case Q::kSetRankGrade: {
            const auto v = static_cast<uint64_t>(arg);
            w.SetRankGrade(static_cast<int32_t>(v >> 32), static_cast<int32_t>(v & 0xFFFFFFFFu));
            return 1;
        }
        case Q::kBeginSkillSlotReset:
            w.BeginSkillSlotReset(static_cast<int>(arg));
            return 1;
        case Q::kSlotGrid:
            // Grids 3 and 4 are the two learn pages, matching the listId values set in
            // BuildLearnFrame. The range check keeps the index within 0 and 1.
            return arg == 3 || arg == 4 ? reinterpret_cast<intptr_t>(w.lists[arg - 3]) : 0;
        default:
            return 0;
    }
}

intptr_t ReplyAnswer(InterStatusReply& w, Q query, intptr_t arg) {
    switch (query) {
        case Q::kShown:
            return w.Shown() ? 1 : 0;
        case Q::kMainFrame:
            return reinterpret_cast<intptr_t>(w.frame);
        // The argument is the address of a SlotHandOver, which has to stay valid for this call.
        // The returned 1 says that the use check was run, not how it came out.
        case Q::kSlotHandOver: {
            if (!arg)
                return 0;
            const auto& h = *reinterpret_cast<const SlotHandOver*>(arg);
            if (h.op != HandOverOp::kUseCheck)
                return 0;
            // The 64-bit id is passed as its low half followed by its high half.
            w.CheckUseItem(static_cast<uint32_t>(h.id), static_cast<uint32_t>(h.id >> 32), h.slot,
                           h.list);
            return 1;
        }
        default:
            return 0;
    }
}

void RegisterStatus() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions& positions) -> OBJECT* {
        return new InterStatus(positions.status.x, positions.status.y, positions.status.open,
                               &manager, &positions.status);
    };
    ops.toggle = [](OBJECT* window, int) {
        if (auto* w = dynamic_cast<InterStatus*>(window))
            w->Toggle();
    };
    // The window stays open in ability reset mode. The link is tested before it is called because
    // calling an empty std::function throws.
    ops.closeAll = [](OBJECT* window, int) {
        auto* w = dynamic_cast<InterStatus*>(window);
        if (w && w->Shown() && !(InterfaceWorld().abilityResetMode &&
                                 InterfaceWorld().abilityResetMode()))
            w->Toggle();
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = dynamic_cast<InterStatus*>(window);
        return w ? StatusAnswer(*w, query, arg) : 0;
    };
    RegisterInterfaceWindow(S::kInterStatus, std::move(ops));
}

// This window takes its position from the quest entry of the saved positions. It registers no
// toggle or closeAll step; a warp clears its marks and hides it if it is shown.
void RegisterReply() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions& positions) -> OBJECT* {
        return new InterStatusReply(positions.quest.x, positions.quest.y, positions.quest.open,
                                    &manager, &positions.quest);
    };
    ops.warp = [](OBJECT* window, int) {
        auto* w = dynamic_cast<InterStatusReply*>(window);
        if (w && w->Shown()) {
            w->ClearMarks();
            w->Show(false);
        }
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = dynamic_cast<InterStatusReply*>(window);
        return w ? ReplyAnswer(*w, query, arg) : 0;
    };
    RegisterInterfaceWindow(S::kInterStatusReply, std::move(ops));
}

// The links look the window up on each call instead of keeping a pointer, so they do nothing, or
// give 0, while it doesn't exist and find a new one after it is rebuilt.
void FillLinks() {
    ServerRecordLinks& sr = ServerRecords();
    sr.refreshStatusInfo = [] {
        if (InterStatus* w = Status())
            w->RefreshInfoPage();
    };
    // 5668 empties the learn lists with the other skill lists.
    sr.emptyTargetLists = [rest = std::move(sr.emptyTargetLists)] {
        // The handler that was set before is moved into the capture and runs after the learn lists
        // are emptied, even without a status window. Assigning the link afresh elsewhere would
        // drop both steps.
        if (InterStatus* w = Status())
            for (ListCtrl* list : w->lists)
                if (list)
                    list->Clear();
        if (rest)
            rest();
    };
    // Index 0 is also the answer when the window or its titles control is missing.
    OptionWindow().statusListIndex = [] {
        InterStatus* w = Status();
        return w && w->titles ? w->titles->GetCurSel() : 0;
    };
    SlotHudLinks().rankGradeThreshold = [](int32_t grade) { return GetRankGradeThreshold(grade); };
    ItemUseLinks().statusCounter = [] { return static_cast<int>(OwnCharacterInfo().lastValue); };
    HudBuffLinks().refreshStatusWindow = [] {
        // No packet goes with this refresh, so OnOwnStatusPacket has to keep accepting null.
        if (InterStatus* w = Status())
            w->OnOwnStatusPacket(nullptr);
    };
}

}  // namespace

// Must run after the install that sets emptyTargetLists, since FillLinks wraps the handler it
// finds there. A second run would wrap it again.
void InstallStatusWindowPair() {
    RegisterStatus();
    RegisterReply();
    FillLinks();
}
