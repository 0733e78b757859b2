#pragma once
// The NPC service windows the dialogue box owns, in its build order, and the calls the box makes
// of each: a window's own code registers its builder and calls from its install function; a slot
// nobody registered stays null, and the box then skips it (a granted choice of its kind shows
// nothing and ends the talk).
#include <cstdint>
#include <functional>

#include "windows/manager/InterfaceWindows.h"

class OBJECT;

enum class NpcServiceWindow : int {
    kShop,
    kAttribute,
    kStore,
    kEnchant,
    kAging,
    kGuildFounding,
    kCombination,
    kPetEnchant,
    kPetItemUse,
    kPetStorage,
    kItemLock,
    kGuildUniform,
    kGuildWearSynthesis,
    kBloodBattle,
    kCraftProfession,
    kManufactureUnion,
    kForceWar,
    kArenaWar,
    kOutfitExchange,
    kGuildWarEnter,
    kGuildWarRank,
    kGuildWarCancel,
    kAccessoryUpgrade,
    kAccessoryDisassemble,
    kCostumeUpgrade,
    kCostumeDisassemble,
    kCostumeTransference,
    kItemSeal,
    kLottery,
    kRepair,
};
constexpr int kNpcServiceWindowCount = static_cast<int>(NpcServiceWindow::kRepair) + 1;

struct NpcServiceOps {
    // Builds the window with the dialogue box as its owner.
    std::function<OBJECT*(OBJECT* box)> build;
    // The show-at-NPC toggle: opens for the NPC at (x, y) while hidden, closes while shown. `arg`
    // carries the few windows' extra argument (profession, mode, page), 0 for the others.
    std::function<void(OBJECT* window, int npc, int x, int y, int arg)> showAtNpc;
    std::function<bool(OBJECT* window)> shown;
    // Marks (1) or unmarks (0) the bag item the window took.
    std::function<void(OBJECT* window, uint64_t itemId, int bagSlot, uint8_t mask)> setItemMask;
    // The premium cash-item hooks: the cash slot's icon, and the window's go (true) or cancel.
    std::function<void(OBJECT* window, bool on)> setCashIcon;
    std::function<void(OBJECT* window, bool withCash)> sendCashRequest;
    // What the slot grids and the manager ask of the window (its grids, its shown state).
    std::function<intptr_t(OBJECT* window, InterfaceQuery query, intptr_t arg)> query;
};

void RegisterNpcServiceWindow(NpcServiceWindow window, NpcServiceOps ops);
const NpcServiceOps& NpcServiceRegistration(NpcServiceWindow window);
// Every window back to unregistered (tests).
void ClearNpcServiceRegistry();

// The box's fixed orders: the forward of server packets (extra 1), of the screen-size change,
// and the close of every shown window at the end of a talk.
struct NpcServiceOrder {
    const NpcServiceWindow* windows;
    int count;
};
NpcServiceOrder NpcPacketForwardOrder();
NpcServiceOrder NpcScreenSizeOrder();
NpcServiceOrder NpcCloseOrder();
// Whether the window acts on the box's forwarded copy (extra 1) rather than the direct delivery.
bool NpcWindowTakesForward(NpcServiceWindow window);
