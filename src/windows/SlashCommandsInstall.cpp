// The chat line's commands reach the windows of the subsystems above the chat (party, guild,
// trade, skills, the web window) and the own character through this install: the chat's
// command hand-over and every link of SlashCommandLinks whose owner exists.
#include "windows/SlashCommandsInstall.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "world/map/MapNumbers.h"
#include "windows/items/BagList.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/social/GuildRecord.h"
#include "windows/social/InterMunpa.h"
#include "windows/social/InterWarp.h"
#include "windows/chat/InterChat.h"
#include "windows/chat/SlashCommands.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/HudActionLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/social/partysearch/InterPartySearch.h"
#include "windows/skills/InterMacro.h"
#include "windows/skills/InterManufacture.h"
#include "windows/social/InterParty.h"
#include "windows/trade/web/InterWeb.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

// Finds the window anew on each call, so no link keeps a pointer to one that may since have been
// closed or rebuilt. The result is null without a manager, for an empty slot, or when the slot
// holds another class, so callers test it before use.
template <class T>
T* WindowOf(S slot) {
    return g_pIFManager ? dynamic_cast<T*>(g_pIFManager->Window(slot)) : nullptr;
}

// Without a manager the answer is 0, which the links below pass on as "no" or "none". The same
// call also carries orders such as kSetItemMark, where the answer is dropped.
intptr_t Ask(S slot, Q query, intptr_t arg = 0) {
    return g_pIFManager ? g_pIFManager->Query(slot, query, arg) : 0;
}

Pinokio* Own() {
    LocalPlayerLink* player = LocalPlayer();
    return player ? dynamic_cast<Pinokio*>(player->PlayerObject()) : nullptr;
}

// Null covers a missing bag list, an empty entry and an entry of another class alike.
ItemClass* BagItem(int slot) {
    return BagList ? dynamic_cast<ItemClass*>(BagList->At(slot)) : nullptr;
}

}  // namespace

// The links hold no window, bag or player pointer; each looks up what it needs when it is called.
// The install can therefore run before any of these exist, and running it again only assigns the
// same links.
void InstallSlashCommands() {
    // The text handed over is not used here; the chat window is only told to run its command.
    ChatWorld().slashCommand = [](const char*) {
        if (InterChat* chat = WindowOf<InterChat>(S::kInterChat))
            chat->RunSlashCommand(0);
    };
    SlashCommandLinkSet& l = SlashCommandLinks();
    l.ownExists = [] { return FindObjectById(OwnObjectId()) != nullptr; };
    // The chat's guild-warp command: the warp item in the bag, and the warp window opened for a
    // member of the own guild as the guild window lists them.
    l.guildWarpItemSlot = [] {
        // The lowest matching slot wins. The bag list is tested in the loop condition, so a
        // missing bag ends in -1, just as a bag without the item does.
        for (int s = 0; BagList && s < BagList->slotCount; ++s)
            if (ItemClass* item = BagItem(s); item && item->itemId == kGuildWarpItem)
                return s;
        return -1;
    };
    // Every check comes before Open, so a false answer leaves the warp window untouched.
    l.openGuildWarp = [](int slot, const char* name) {
        auto* guild = WindowOf<InterMunpa>(S::kInterMunpa);
        ItemClass* item = BagItem(slot);
        auto* warp = WindowOf<InterWarpToGuild>(S::kInterWarpToGuild);
        // A found item also proves that BagList is set, which the use of BagList->listId below
        // relies on.
        if (!guild || !item || !warp || !name || !name[0])
            return false;
        const GuildInfoBlock* info = guild->GetGuildInfo();
        const auto member = std::find_if(
            std::begin(info->members), std::end(info->members), [name](const GuildMemberEntry& m) {
                // Entries with an empty name are skipped. The comparison is case-sensitive and
                // stops after kGuildNameField characters, so a name filling its whole field needs
                // no terminator.
                return m.name[0] && std::strncmp(m.name, name, kGuildNameField) == 0;
            });
        if (member == std::end(info->members))
            return false;
        // The item id travels as two 32-bit halves, low one first: 0x100000002 goes out as 2 and
        // then 1.
        warp->Open(BagList->listId, slot, static_cast<uint32_t>(item->itemId),
                   static_cast<uint32_t>(item->itemId >> 32), name);
        return true;
    };
    l.guild = [] {
        SlashGuild g;
        g.id = OwnCharacterInfo().guildId;
        g.rank = OwnCharacterInfo().guildRank;
        return g;
    };
    // The map mode source is itself an optional link; until it is set the mode reads as 0.
    l.mapMode = [] { return InterfaceWorld().mapMode ? InterfaceWorld().mapMode() : 0; };
    l.partyInviteState = [] { return g_pIFManager ? g_pIFManager->GetPartyInviteState() : 0; };
    l.openWebPage = [](const char* address) {
        if (InterWeb* web = WindowOf<InterWeb>(S::kInterWeb))
            web->OpenPage(4, address, 0);
    };
    l.inviteByName = [](const char* name) {
        InterParty* party = ThePartyWindow();
        // False means either that there is no party window or that it did not send the invitation.
        return party && party->SendInviteByName(name);
    };
    l.leaveParty = [] {
        if (InterParty* party = ThePartyWindow())
            party->SendLeave();
    };
    l.tradePending = [] { return TradeRequestPending != 0; };
    l.setTradePending = [](bool on) { TradeRequestPending = on ? 1 : 0; };
    l.togglePartySearch = [] {
        if (InterPartySearch* board = ThePartySearchBoard())
            board->Show(!board->IsVisible());
    };
    l.hasAction = [](uint32_t action) {
        InterMacro* macro = WindowOf<InterMacro>(S::kInterMacro);
        return macro && macro->HasAction(action);
    };
    l.making = [] {
        InterManufacture* m = WindowOf<InterManufacture>(S::kInterManufacture);
        return m && m->IsMaking();
    };
    l.shopBusy = [] { return Ask(S::kInterPCStore, Q::kShopBusy) != 0; };
    // The outputs are written only once an object is found; on false they keep the caller's
    // values.
    l.target = [](int32_t* id, bool* player, std::string* name) {
        LocalPlayerLink* own = LocalPlayer();
        if (!own)
            return false;
        const int slot = own->SelectedTargetSlot();
        // Only 0 to 9999 reach the object table; a negative slot, as with nothing selected, stops
        // here.
        if (slot < 0 || slot >= 10000)
            return false;
        OBJECT* o = ObjectAt(slot);
        if (!o)
            return false;
        *id = o->objectId;
        *player = o->classId == ObjectClassId::kPlayerCharacter;
        // A target that is no Pinokio still succeeds but leaves the name as the caller set it.
        if (auto* p = dynamic_cast<Pinokio*>(o))
            *name = p->m_name;
        return true;
    };
    // The costume motion words follow the motion set the own character's costume gives it.
    l.costumeMotionSet = [] {
        const Pinokio* me = Own();
        return me ? me->m_costumeCode : int64_t{0};
    };
    // The map number is 0 until the game entry or a warp answer sets it.
    l.mapKnown = [] { return GetMapNumber() != 0; };
    // The effect display settings are the program's own, kept across maps.
    l.weaponEffectLevel = [] { return EffectDisplay().weaponEffectLevel; };
    l.setWeaponEffectLevel = [](int level) { EffectDisplay().weaponEffectLevel = level; };
    l.skillEffectLevel = [] { return EffectDisplay().skillEffectLevel; };
    l.setSkillEffectLevel = [](int level) { EffectDisplay().skillEffectLevel = level; };
    l.setAttackDistance = [](int value) { EffectDisplay().attackDistance = value; };
    l.bagSlots = [] { return static_cast<int>(Ask(S::kInterInventory, Q::kItemSlotCount)); };
    l.bagItem = [](int slot) {
        return static_cast<uint64_t>(Ask(S::kInterInventory, Q::kItemSlotId, slot));
    };
    // Without a manager this says not free, so no slot is offered for use.
    l.bagItemFree = [](int slot) { return Ask(S::kInterInventory, Q::kItemSlotFree, slot) != 0; };
    l.markBagItem = [](int slot, bool on) {
        // Slot and mark share the one argument, with the mark in the lowest bit: slot 7 gives 15
        // to set the mark and 14 to clear it.
        Ask(S::kInterInventory, Q::kSetItemMark, slot * 2 + (on ? 1 : 0));
    };
}
