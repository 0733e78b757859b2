#include <utility>

#include "ui/InterWindow.h"
#include "windows/guild/InterMunpaCloth.h"
#include "windows/guild/InterMunpaWearSynthesis.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ListCtrl.h"
#include "windows/interface/IFManager.h"
#include "windows/interface/InterfaceWindows.h"
#include "windows/npcservice/GuildWarNpc.h"
#include "windows/npcservice/InterNPCMunpa.h"
#include "windows/npcservice/NpcServiceInstall.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/social/InterMunpa.h"

namespace {

using W = NpcServiceWindow;

template <class T>
NpcServiceOps ToggleOps() {
    NpcServiceOps ops;
    ops.build = [](OBJECT* box) -> OBJECT* { return new T(box); };
    ops.showAtNpc = [](OBJECT* w, int npc, int x, int y, int) {
        static_cast<T*>(w)->ShowAtNpc(npc, x, y);
    };
    ops.shown = [](OBJECT* w) { return static_cast<T*>(w)->Shown(); };
    return ops;
}

// The uniform and the wear synthesis: the box opens them with 1 and closes them with 0 at the
// talk's end.
template <class T>
NpcServiceOps OpenCloseOps() {
    NpcServiceOps ops;
    ops.build = [](OBJECT* box) -> OBJECT* { return new T(box); };
    ops.showAtNpc = [](OBJECT* w, int npc, int, int, int open) {
        static_cast<T*>(w)->ShowAtNpc(npc, open != 0);
    };
    ops.shown = [](OBJECT* w) { return static_cast<T*>(w)->Shown(); };
    return ops;
}

NpcServiceOps WearSynthesisOps() {
    NpcServiceOps ops = OpenCloseOps<InterMunpaWearSynthesis>();
    ops.query = [](OBJECT* window, InterfaceQuery query, intptr_t arg) -> intptr_t {
        auto* w = static_cast<InterMunpaWearSynthesis*>(window);
        if (query == InterfaceQuery::kSlotGrid) {
            for (ListCtrl* grid : {w->upper, w->lower})
                if (grid && grid->listId == arg)
                    return reinterpret_cast<intptr_t>(grid);
            return 0;
        }
        if (query == InterfaceQuery::kSlotHandOver && arg) {
            const auto* h = reinterpret_cast<const SlotHandOver*>(arg);
            if (h->op == HandOverOp::kPanelShown)
                return (h->list == kWearUpperList || h->list == kWearLowerList) && w->Shown() ? 1
                                                                                                : 0;
        }
        return 0;
    };
    return ops;
}

}  // namespace

void InstallGuildServiceWindows() {
    RegisterNpcServiceWindow(W::kGuildUniform, OpenCloseOps<InterMunpaCloth>());
    RegisterNpcServiceWindow(W::kGuildWearSynthesis, WearSynthesisOps());
    RegisterNpcServiceWindow(W::kGuildFounding, ToggleOps<InterNPCMunpa>());
    RegisterNpcServiceWindow(W::kGuildWarEnter, ToggleOps<InterNpc_GuildWar_Enter>());
    RegisterNpcServiceWindow(W::kGuildWarRank, ToggleOps<InterNpc_GuildWar_ShowRank>());
    RegisterNpcServiceWindow(W::kGuildWarCancel, ToggleOps<InterNpc_GuildWar_Cancel>());
    GuildFoundingLinkSet& f = GuildFoundingLinks();
    // seam: NPC services (the data tables' guild-type labels by side): until the table is read,
    // a name takes no suffix.
    f.suffixText = nullptr;
    GuildUniformLinkSet& u = GuildUniformLinks();
    // seam: NPC services (the characters' guild uniform look: preview and wearing).
    u.preview = nullptr;
    u.dressGuild = nullptr;
    f.openGuildWindow = [] {
        auto* guild = g_pIFManager ? dynamic_cast<InterMunpa*>(
                                         g_pIFManager->Window(InterfaceWindowSlot::kInterMunpa))
                                   : nullptr;
        if (!guild)
            return;
        if (guild->frame)
            guild->frame->visible = 0;
        guild->Toggle();
    };
}
