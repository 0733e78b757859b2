/*
 * Registers the guild windows opened from the NPC talk box and fills the links through which the
 * founding and uniform windows reach characters, texts and the guild window. Two templates adapt a
 * window class to NpcServiceOps: one for windows placed at a position, one for windows told to
 * open or close. The uniform links look up the own character at each call and keep no pointer, so
 * they do nothing while there is none. InstallGuildServiceWindows ties all of this together.
 */
#include <utility>

#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "framework/GuildTypeLabels.h"
#include "framework/MsgTable.h"
#include "framework/ObjectList.h"
#include "ui/InterWindow.h"
#include "windows/social/guild/InterMunpaCloth.h"
#include "windows/social/guild/InterMunpaWearSynthesis.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ListCtrl.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/npcservice/GuildWarNpc.h"
#include "windows/npcservice/InterNPCMunpa.h"
#include "windows/npcservice/NpcServiceInstall.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/social/InterMunpa.h"

namespace {

using W = NpcServiceWindow;

// For windows whose ShowAtNpc takes a position; the open flag is dropped, so T itself must decide
// between opening and closing. The static casts are unchecked and rely on these ops getting the
// window that their own build made.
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
    // Here the position is dropped and any non-zero open value counts as open.
    NpcServiceOps ops;
    ops.build = [](OBJECT* box) -> OBJECT* { return new T(box); };
    ops.showAtNpc = [](OBJECT* w, int npc, int, int, int open) {
        static_cast<T*>(w)->ShowAtNpc(npc, open != 0);
    };
    ops.shown = [](OBJECT* w) { return static_cast<T*>(w)->Shown(); };
    return ops;
}

// Takes the open and close ops and adds a query, through which the slot code finds the window's
// two grids and learns whether they are on show.
NpcServiceOps WearSynthesisOps() {
    NpcServiceOps ops = OpenCloseOps<InterMunpaWearSynthesis>();
    ops.query = [](OBJECT* window, InterfaceQuery query, intptr_t arg) -> intptr_t {
        auto* w = static_cast<InterMunpaWearSynthesis*>(window);
        if (query == InterfaceQuery::kSlotGrid) {
            // The grids are matched by their own listId; a null grid is skipped, and an id that
            // neither has gives 0.
            for (ListCtrl* grid : {w->upper, w->lower})
                if (grid && grid->listId == arg)
                    return reinterpret_cast<intptr_t>(grid);
            return 0;
        }
        // Of the hand-over operations just kPanelShown gets an answer, and 1 needs both a list of
        // this window and the window being shown. The others fall through to 0.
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

// Null when there is no local player, or when its object is null or not a Pinokio; dynamic_cast
// covers the last two.
Pinokio* Own() {
    LocalPlayerLink* player = LocalPlayer();
    return player ? dynamic_cast<Pinokio*>(player->PlayerObject()) : nullptr;
}

// The uniform is the guild mark style of the characters: its symbol and 16-bit colour. The
// preview shows the picked colour unquantised on the own model until the window closes.
void FillUniformLinks() {
    GuildUniformLinkSet& u = GuildUniformLinks();
    // Writes the model's fields directly and leaves m_guildMarkKind and m_guildMarkColour alone,
    // because restoreOwn reads the real mark back from those two.
    u.preview = [](uint32_t argb, int symbol) {
        if (Pinokio* own = Own()) {
            own->m_modelMarkColour = argb;
            own->m_modelMarkKind = static_cast<int16_t>(symbol);
        }
    };
    // Dresses the other loaded characters of the guild. The own one is left out even when its
    // guild matches; wearOwn is the link that dresses it.
    u.dressGuild = [](int32_t guildId, uint16_t symbol, uint16_t colour) {
        Pinokio* own = Own();
        ForEachObjectOfClass(ObjectClassId::kPlayerCharacter, [&](OBJECT* o) {
            auto* other = dynamic_cast<Pinokio*>(o);
            if (other && other != own && other->m_guildId == guildId)
                other->SetGuildMarkStyle(static_cast<int16_t>(symbol), colour);
        });
    };
    u.wearOwn = [](uint16_t symbol, uint16_t colour) {
        if (Pinokio* own = Own())
            own->SetGuildMarkStyle(static_cast<int16_t>(symbol), colour);
    };
    // Ends a preview by setting the stored mark again over the previewed one.
    u.restoreOwn = [] {
        if (Pinokio* own = Own())
            own->SetGuildMarkStyle(own->m_guildMarkKind, own->m_guildMarkColour);
    };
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
    // A suffix the label table does not name adds nothing to the name.
    f.suffixText = [](int side, int index) -> const char* {
        // Label number 0 stands for no label and becomes a null pointer, so the text table is not
        // asked for entry 0.
        const uint16_t text = GuildTypeLabelText(side, index);
        return text ? MainTextTable().GetText(text) : nullptr;
    };
    FillUniformLinks();
    f.openGuildWindow = [] {
        auto* guild = g_pIFManager ? dynamic_cast<InterMunpa*>(
                                         g_pIFManager->Window(InterfaceWindowSlot::kInterMunpa))
                                   : nullptr;
        if (!guild)
            return;
        // The frame is hidden first so that Toggle opens the window even if it was already open;
        // otherwise the call would close it.
        if (guild->frame)
            guild->frame->visible = 0;
        guild->Toggle();
    };
}
