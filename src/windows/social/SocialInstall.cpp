/*
 * Plugs the guild window and the two warp windows into the interface manager and fills the link
 * tables through which they reach the player, the party, the bag and the shortcuts.
 * InstallSocialWindows is the entry: it registers a set of callbacks for each window slot, then
 * assigns the links. The callbacks capture nothing and look up the player, the manager or the bag
 * when they run, so each has its own answer for the case that one is absent. Windows come back to
 * the callbacks as plain OBJECT pointers and are cast to the type that the build callback of the
 * same slot made.
 */
#include "windows/social/SocialInstall.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "character/Pinokio.h"
#include "framework/ObjectList.h"
#include "platform/base/Clock.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/HudActionLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/WindowPositions.h"
#include "windows/manager/UserFiles.h"
#include "windows/items/BagList.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ItemOptions.h"
#include "windows/slots/ListCtrl.h"
#include "windows/social/InterMunpa.h"
#include "windows/social/InterParty.h"
#include "windows/social/InterWarp.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

Pinokio* Own() {
    LocalPlayerLink* player = LocalPlayer();
    return player ? dynamic_cast<Pinokio*>(player->PlayerObject()) : nullptr;
}

// Null when there is no manager yet or the slot holds no guild window, so callers test the result
// before use.
InterMunpa* Guild() {
    return g_pIFManager ? dynamic_cast<InterMunpa*>(g_pIFManager->Window(S::kInterMunpa))
                        : nullptr;
}

InterfaceWindowOps GuildOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions& positions) -> OBJECT* {
        return new InterMunpa(positions.guild.x, positions.guild.y, positions.guild.open,
                              &manager);
    };
    // The unchecked cast holds only because these ops are registered for the slot whose window the
    // build callback above creates.
    ops.toggle = [](OBJECT* window, int) { static_cast<InterMunpa*>(window)->Toggle(); };
    // The close-all before the personal shop closes an open guild window.
    ops.closeAll = [](OBJECT* window, int) {
        auto* guild = static_cast<InterMunpa*>(window);
        // Toggle flips the state, so without this test a close-all would open a guild window that
        // was closed.
        if (guild->Shown())
            guild->Toggle();
    };
    ops.warp = [](OBJECT* window, int) { static_cast<InterMunpa*>(window)->ShowInfoBox(false); };
    ops.query = [](OBJECT* window, Q query, intptr_t) -> intptr_t {
        auto* guild = static_cast<InterMunpa*>(window);
        switch (query) {
            case Q::kShown: return guild->Shown() ? 1 : 0;
            // The frame pointer travels as an integer; the asker has to cast it back.
            case Q::kMainFrame: return reinterpret_cast<intptr_t>(guild->frame);
            // The revive box on map set 2401 closes the guild window's war state.
            case Q::kGuildReset: guild->OnWarClosed(); return 1;
            // A query not handled here answers 0, which for a yes/no query reads as no.
            default: return 0;
        }
    };
    return ops;
}

void FillGuildLinks() {
    GuildWindowLinks& g = GuildWindow();
    g.ownExists = [] { return Own() != nullptr; };
    g.ownGuildId = [] {
        Pinokio* me = Own();
        return me ? me->m_guildId : 0;
    };
    g.ownSide = [] { return static_cast<int>(OwnCharacterInfo().side); };
    g.setOwnGuild = [](const char* name, int32_t id, int32_t version) {
        Pinokio* me = Own();
        if (!me)
            return;
        // Clearing the whole field first supplies the terminator: the copy takes at most 15 bytes
        // and at least one less than the field, and strnlen stops at that limit even if the name
        // has no zero within it.
        std::memset(me->m_guildName, 0, sizeof me->m_guildName);
        std::memcpy(me->m_guildName, name, strnlen(name, std::min<size_t>(15, sizeof me->m_guildName - 1)));
        me->m_guildId = id;
        me->m_guildMarkVersion = version;
    };
    g.setOwnMarkVersion = [](int32_t version) {
        if (Pinokio* me = Own())
            me->m_guildMarkVersion = version;
    };
    g.leaveGuild = [](int32_t id) {
        // The id may belong to any character, not just the player; one that is not found, or is no
        // Pinokio, is left alone.
        if (auto* who = dynamic_cast<Pinokio*>(FindObjectById(id))) {
            who->ClearGuildMark();
            who->m_guildId = 0;
        }
    };
    g.shopBusy = [] {
        return g_pIFManager && g_pIFManager->Query(S::kInterPCStore, Q::kShopBusy) != 0;
    };
    g.frameSeconds = [] {
        // The previous tick is shared by all callers, so each call measures the time since the
        // last call by anyone. The first call gives 0. The unsigned difference survives the
        // counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms, or 0.032 s.
        static uint32_t last = 0;
        const uint32_t now = platform::base::GetTickCount();
        const float seconds = last ? static_cast<float>(now - last) / 1000.0f : 0.0f;
        last = now;
        return seconds;
    };
}

// Serves both warp windows. Only the build and query callbacks are set; the other ops keep their
// defaults.
template <class W>
InterfaceWindowOps WarpOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* { return new W(&manager); };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* warp = static_cast<W*>(window);
        if (query == Q::kShown)
            return warp->Shown() ? 1 : 0;
        // Decided at compile time, so the guild warp window needs no CheckUseItem of its own.
        if constexpr (std::is_same_v<W, InterWarpToParty>) {
            // The item use hands the party warp item over for its check.
            if (query == Q::kSlotHandOver && arg) {
                const auto* h = reinterpret_cast<const SlotHandOver*>(arg);
                if (h->op != HandOverOp::kUseCheck)
                    return 0;
                // The 64-bit item id goes over as two halves, low one first: 0x0000000500000007
                // becomes 7 and 5.
                warp->CheckUseItem(h->list, h->slot, static_cast<uint32_t>(h->id),
                                   static_cast<uint32_t>(h->id >> 32));
                return 1;
            }
        }
        return 0;
    };
    return ops;
}

ItemClass* BagItem(int slot) {
    return BagList ? dynamic_cast<ItemClass*>(BagList->At(slot)) : nullptr;
}

void FillWarpLinks() {
    WarpWindowLinks& w = WarpWindow();
    // 0 without a player or a target, 1 when players have selected themselves, 2 for any other
    // object.
    w.targetKind = [] {
        LocalPlayerLink* player = LocalPlayer();
        if (!player)
            return 0;
        OBJECT* target = ObjectAt(player->SelectedTargetSlot());
        if (!target)
            return 0;
        return target == player->PlayerObject() ? 1 : 2;
    };
    // The party warp goes to the selected character when a party row holds it; the name comes
    // from that row (names are 14 bytes, the caller's buffer holds 64).
    w.selectedPartyMember = [](char* name) {
        LocalPlayerLink* player = LocalPlayer();
        if (!player || !name)
            return false;
        OBJECT* target = ObjectAt(player->SelectedTargetSlot());
        if (!target || target == player->PlayerObject())
            return false;
        const int32_t id = static_cast<int32_t>(target->objectId);
        // Membership is tested by the target's object id, and the name buffer is written only
        // after every test has passed; on false it keeps its old content.
        if (!PartyHasMember(id))
            return false;
        const char* member = PartyMemberName(id);
        std::snprintf(name, 64, "%.14s", member ? member : "");
        return true;
    };
    // Answers the item's count after the update, or -1 when the slot is empty or now holds another
    // item, in which case nothing changes.
    w.updateItem = [](int slot, uint64_t id, int32_t optionCode, int32_t) -> int64_t {
        ItemClass* item = BagItem(slot);
        if (!item || item->itemId != id)
            return -1;
        ItemOption decoded;
        DecodeItemOption(decoded, optionCode);
        for (ItemOption& o : item->options)
            if (o.kind == 100 || o.kind == 101 || o.kind == 200 || o.kind == 201 ||
                o.kind == 202) {
                // Each option of the five kinds takes the decoded amount, but only kind 200 also
                // sets the count. An item with a kind 100 option alone gets the new amount there
                // and still answers its old count.
                o.amount = decoded.amount;
                if (o.kind == 200)
                    item->count = decoded.amount;
            }
        return item->count;
    };
    w.removeItem = [](int slot) {
        if (BagList)
            BagList->RemoveSlot(slot);
    };
    w.refreshQuickSlots = [](int slot, int64_t count) {
        ShortcutRecord* records = ShortcutTable();
        if (!records)
            return;
        // Touches only filled records of kind 0 that point at this bag slot and hold one of the
        // two party warp items. A count of 0 resets the whole record and so frees the shortcut; a
        // count of 3 just rewrites the number.
        for (int i = 0; i < kShortcutCount; ++i) {
            ShortcutRecord& r = records[i];
            if (r.kind != 0 || r.count == 0 || r.sourceSlot != slot ||
                (r.id != kPartyWarpItems[0] && r.id != kPartyWarpItems[1]))
                continue;
            if (count == 0)
                r = ShortcutRecord{};
            else
                r.count = static_cast<uint16_t>(count);
        }
    };
}

}  // namespace

void InstallSocialWindows() {
    RegisterInterfaceWindow(S::kInterMunpa, GuildOps());
    RegisterInterfaceWindow(S::kInterWarpToParty, WarpOps<InterWarpToParty>());
    RegisterInterfaceWindow(S::kInterWarpToGuild, WarpOps<InterWarpToGuild>());
    FillWarpLinks();
    FillGuildLinks();
    InterfaceWorldLinks& world = InterfaceWorld();
    // Copies the whole colour table by its own size, so the caller's buffer must be at least as
    // large.
    world.guildColours = [](uint16_t* five) {
        std::memcpy(five, GuildUniformColours, sizeof GuildUniformColours);
    };
    world.setGuildColours = [](const uint16_t* five) {
        std::memcpy(GuildUniformColours, five, sizeof GuildUniformColours);
    };
    HudActionLinks& hud = HudActions();
    hud.guildRank = [] { return static_cast<int>(OwnGuildGrade); };
    hud.rememberGuildTarget = [](int id, const char* name) {
        // With no guild window the target is dropped, not kept for later.
        if (InterMunpa* guild = Guild())
            guild->RememberInvitee(id, name);
    };
}
