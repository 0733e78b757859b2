/*
 * Keeps one table of calls per NPC service window and the fixed orders in which the dialogue box
 * walks those windows. Install code fills a slot through RegisterNpcServiceWindow, and the box
 * reads it back through NpcServiceRegistration, where an unfilled slot yields empty functions to
 * test before calling. The orders are constant arrays handed out as pointer and count, so callers
 * own nothing.
 */
#include "windows/npcservice/NpcServiceRegistry.h"

#include <array>
#include <iterator>
#include <utility>

namespace {

using W = NpcServiceWindow;

// The table is built on the first call, so registering works even during another file's static
// initialisation.
std::array<NpcServiceOps, kNpcServiceWindowCount>& Registry() {
    static std::array<NpcServiceOps, kNpcServiceWindowCount> ops;
    return ops;
}

// The sequence differs from the enum's (kForceWar comes before kCombination), and
// NpcWindowTakesForward uses the same list as its membership test, so adding a window here changes
// both.
constexpr W kPacketForward[] = {
    W::kShop,           W::kAttribute,     W::kStore,          W::kEnchant,
    W::kAging,          W::kGuildFounding, W::kForceWar,       W::kCombination,
    W::kPetEnchant,     W::kPetItemUse,    W::kPetStorage,     W::kItemLock,
    W::kGuildUniform,   W::kGuildWearSynthesis, W::kBloodBattle, W::kAccessoryUpgrade,
    W::kAccessoryDisassemble, W::kCostumeUpgrade, W::kCostumeDisassemble,
    W::kCostumeTransference,
};

constexpr W kScreenSize[] = {
    W::kShop,          W::kAttribute,      W::kStore,         W::kEnchant,
    W::kAging,         W::kGuildFounding,  W::kForceWar,      W::kCombination,
    W::kPetEnchant,    W::kPetItemUse,     W::kPetStorage,    W::kItemLock,
    W::kBloodBattle,   W::kOutfitExchange, W::kGuildWarEnter, W::kGuildWarRank,
    W::kGuildWarCancel, W::kAccessoryUpgrade, W::kCostumeUpgrade, W::kCostumeDisassemble,
    W::kCostumeTransference,
};

// kForceWar, kArenaWar, kLottery and kRepair are not in this list, so a walk over it does not
// close them.
constexpr W kClose[] = {
    W::kShop,           W::kStore,          W::kEnchant,       W::kPetEnchant,
    W::kPetItemUse,     W::kPetStorage,     W::kAging,         W::kGuildFounding,
    W::kCombination,    W::kAttribute,      W::kItemLock,      W::kGuildWearSynthesis,
    W::kGuildUniform,   W::kCraftProfession, W::kManufactureUnion, W::kBloodBattle,
    W::kOutfitExchange, W::kGuildWarEnter,  W::kGuildWarRank,  W::kGuildWarCancel,
    W::kAccessoryUpgrade, W::kAccessoryDisassemble, W::kCostumeDisassemble,
    W::kCostumeUpgrade, W::kCostumeTransference, W::kItemSeal,
};

}  // namespace

void RegisterNpcServiceWindow(NpcServiceWindow window, NpcServiceOps ops) {
    const int i = static_cast<int>(window);
    if (i >= 0 && i < kNpcServiceWindowCount)
        Registry()[static_cast<size_t>(i)] = std::move(ops);
}

// Returns a reference to the live slot: a later registration or clear shows through it. A number
// outside the enum gets the shared empty entry.
const NpcServiceOps& NpcServiceRegistration(NpcServiceWindow window) {
    static const NpcServiceOps kNone;
    const int i = static_cast<int>(window);
    return i >= 0 && i < kNpcServiceWindowCount ? Registry()[static_cast<size_t>(i)] : kNone;
}

void ClearNpcServiceRegistry() {
    for (NpcServiceOps& ops : Registry())
        ops = NpcServiceOps{};
}

NpcServiceOrder NpcPacketForwardOrder() {
    return {kPacketForward, static_cast<int>(std::size(kPacketForward))};
}
NpcServiceOrder NpcScreenSizeOrder() {
    return {kScreenSize, static_cast<int>(std::size(kScreenSize))};
}
NpcServiceOrder NpcCloseOrder() {
    return {kClose, static_cast<int>(std::size(kClose))};
}

bool NpcWindowTakesForward(NpcServiceWindow window) {
    for (W w : kPacketForward)
        if (w == window)
            return true;
    return false;
}
