/*
 * Keeps two arrays indexed by the slot's number: a constant one that describes each slot, and one
 * filled at run time with the operations registered for it. A window's code moves its callbacks in
 * through RegisterInterfaceWindow, and callers read them back by slot through
 * InterfaceWindowRegistration. Both lookups turn a number outside the table into slot 0, so they
 * return a valid reference for any argument, while a registration under such a number is dropped.
 * Nothing here takes a lock, so registering, clearing and reading must not overlap across threads.
 */
#include "windows/manager/InterfaceWindows.h"

#include <array>

namespace {

using S = InterfaceWindowSlot;
using P = WindowPositionEntry;

// Rows are found by position, so row i must describe the slot whose enum value is i; a new window
// needs its enum entry and its row at the same place. A position entry need not be unique: kQuest
// serves both InterQuestEx and InterStatusReply, and kGuild both InterCallToGuild and InterMunpa.
constexpr InterfaceSlotInfo kSlots[kInterfaceSlotCount] = {
    {S::kIrcClient, "m_IRC", "CIRC", P::kNone},
    {S::kInterMAIN, "m_pInterMAIN", "InterMAIN", P::kMain},
    {S::kInterStatus, "m_pInterStatus", "InterStatus", P::kStatus},
    {S::kInterChat, "m_pInterChat", "InterChat", P::kNone},
    {S::kInterInventory, "m_pInterInventory", "InterInventory", P::kInventory},
    {S::kInterMugong, "m_pInterMugong", "InterMugong", P::kMugong},
    {S::kInterOption, "m_pInterOption", "InterOption", P::kOptions},
    {S::kInterMiniMap, "m_pInterMiniMap", "InterMiniMap", P::kMiniMap},
    {S::kInterHelp, "m_pInterHelp", "InterHelp", P::kHelp},
    {S::kInterExit, "m_pInterExit", "InterExit", P::kNone},
    {S::kInterQuestEx, "m_pInterQuestEx", "InterQuestEx", P::kQuest},
    {S::kInterNpc, "m_pInterNpc", "InterNpc", P::kNone},
    {S::kInterStatusReply, "m_pInterStatusReply", "InterStatusReply", P::kQuest},
    {S::kCInterDye, "m_pCInterDye", "CInterDye", P::kNone},
    {S::kInterMessenger, "m_pInterMessenger", "InterMessenger", P::kMessenger},
    {S::kInterAutoPlay, "m_pInterAutoPlay", "InterAutoPlay", P::kNone},
    {S::kInterByulho, "m_pInterByulho", "InterByulho", P::kNone},
    {S::kInterInitiateAbility, "m_pInterInitiateAbility", "InterInitiateAbility", P::kNone},
    {S::kInterEvent, "m_pInterEvent", "InterEvent", P::kNone},
    {S::kInterItemReg, "m_pInterItemReg", "InterItemReg", P::kNone},
    {S::kInterJesukbu, "m_pInterJesukbu", "InterJesukbu", P::kNone},
    {S::kInterJedanbu, "m_pInterJedanbu", "InterJedanbu", P::kNone},
    {S::kInterHairdressing, "m_pInterHairdressing", "InterHairdressing", P::kNone},
    {S::kInterChangeLooksPet, "m_pInterChangeLooksPet", "InterChangeLooksPet", P::kNone},
    {S::kInterCallToGuild, "m_pInterCallToGuild", "InterCallToGuild", P::kGuild},
    {S::kInterItemRooting, "m_pInterItemRooting", "InterItemRooting", P::kNone},
    {S::kInterCatcher, "m_pInterCatcher", "InterCatcher", P::kNone},
    {S::kCBloodBattle, "m_pCBloodBattle", "CBloodBattle", P::kNone},
    {S::kInterLuckyBag, "m_pInterLuckyBag", "InterLuckyBag", P::kNone},
    {S::kInterManufacture, "m_pInterManufacture", "InterManufacture", P::kNone},
    {S::kInterCouple, "m_pInterCouple", "InterCouple", P::kNone},
    {S::kInterMedicineMaking, "m_pInterMedicineMaking", "InterMedicineMaking", P::kNone},
    {S::kInterMyAging, "m_pInterMyAging", "InterMyAging", P::kNone},
    {S::kInterNameChange, "m_pInterNameChange", "InterNameChange", P::kNone},
    {S::kInterPartySearch, "m_pInterPartySearch", "InterPartySearch", P::kNone},
    {S::kInterPkPropensityQuestNotice, "m_pInterPkPropensityQuestNotice",
     "InterPkPropensityQuestNotice", P::kNone},
    {S::kInterPremiumCashItem, "m_pInterPremiumCashItem", "InterPremiumCashItem", P::kNone},
    {S::kInterPremiumSelect, "m_pInterPremiumSelect", "InterPremiumSelect", P::kNone},
    {S::kInterSecretCode, "m_pInterSecretCode", "InterSecretCode", P::kNone},
    {S::kInterSoulStone, "m_pInterSoulStone", "InterSoulStone", P::kNone},
    {S::kInterWarpToGuild, "m_pInterWarpToGuild", "InterWarpToGuild", P::kNone},
    {S::kInterWarpToParty, "m_pInterWarpToParty", "InterWarpToParty", P::kNone},
    {S::kInterGibo, "m_pInterGibo", "InterGibo", P::kNone},
    {S::kInterNPCUnLock, "m_pInterNPCUnLock", "InterNPCUnLock", P::kNone},
    {S::kInterPetStatus, "m_pInterPetStatus", "InterPetStatus", P::kPetStatus},
    {S::kInterPetQuickslot, "m_pInterPetQuickslot", "InterPetQuickslot", P::kPetQuickslot},
    {S::kInterPetNaming, "m_pInterPetNaming", "InterPetNaming", P::kNone},
    {S::kCSajeSystem, "m_pCSajeSystem", "CSajeSystem", P::kNone},
    {S::kInterMunpaWar, "m_pInterMunpaWar", "InterMunpaWar", P::kNone},
    {S::kInterTimer, "m_pInterTimer", "InterTimer", P::kNone},
    {S::kInterExchange, "m_pInterExchange", "InterExchange", P::kNone},
    {S::kInterEscape, "m_pInterEscape", "InterEscape", P::kNone},
    {S::kInterCoatChange, "m_pInterCoatChange", "InterCoatChange", P::kNone},
    {S::kInterAttributeJesukbu, "m_pInterAttributeJesukbu", "InterAttributeJesukbu", P::kNone},
    {S::kInterMacro, "m_pInterMacro", "InterMacro", P::kMacro},
    {S::kInterMail, "m_pInterMail", "InterMail", P::kMail},
    {S::kInterMugongLearn, "m_pInterMugongLearn", "InterMugongLearn", P::kNone},
    {S::kInterNotice, "m_pInterNotice", "InterNotice", P::kNone},
    {S::kInterParty, "m_pInterParty", "InterParty", P::kNone},
    {S::kInterPCStore, "m_pInterPCStore", "InterPCStore", P::kPCStore},
    {S::kInterPremiumCharm, "m_pInterPremiumCharm", "InterPremiumCharm", P::kNone},
    {S::kInterPremiumWin, "m_pInterPremiumWin", "InterPremiumWin", P::kNone},
    {S::kInterWar, "m_pInterWar", "InterWar", P::kNone},
    {S::kInterWeb, "m_pInterWeb", "InterWeb", P::kNone},
    {S::kInterWebShop, "m_pInterWebShop", "InterWebShop", P::kNone},
    {S::kCInterCharm, "m_pCInterCharm", "CInterCharm", P::kNone},
    {S::kInterMunpa, "m_pInterMunpa", "InterMunpa", P::kGuild},
    {S::kCToolTipRender, "g_pToolTipRender", "CToolTipRender", P::kNone},
    {S::kCPinoDeburp, "m_pCPinoDeburp", "CPinoDeburp", P::kNone},
    {S::kCWarringFade, "m_pCWarringFade", "CWarringFade", P::kNone},
    {S::kImageWindow, "m_pImageWindow", "ImageWindow", P::kNone},
    {S::kInterPcRoomBenefit, "m_pInterPcRoomBenefit", "InterPcRoomBenefit", P::kNone},
    {S::kInterLuckyBox, "m_pInterLuckyBox", "InterLuckyBox", P::kNone},
    {S::kInterSendPackage, "m_pInterSendPackage", "InterSendPackage", P::kNone},
};

// Compares each row's slot with its index. A forgotten row is caught too: the array has a fixed
// size of 74, so the missing last element is zero-filled, its slot reads 0 instead of 73, and the
// check fails.
constexpr bool SlotsInOrder() {
    for (int i = 0; i < kInterfaceSlotCount; ++i)
        if (static_cast<int>(kSlots[i].slot) != i)
            return false;
    return true;
}
// Breaks the build on a misplaced row, which at run time would quietly hand out another window's
// names and position entry.
static_assert(SlotsInOrder());

// The array is a local static, built on the first call, so a registration made during another
// source file's static initialisation still finds it constructed. Every entry starts with empty
// functions.
std::array<InterfaceWindowOps, kInterfaceSlotCount>& Registry() {
    static std::array<InterfaceWindowOps, kInterfaceSlotCount> registry;
    return registry;
}

}  // namespace

// The reference points into the constant table and stays valid for the whole run. A number such as
// -1 or 74 yields the row of kIrcClient, so a caller can't tell a bad slot from slot 0.
const InterfaceSlotInfo& InterfaceSlot(InterfaceWindowSlot slot) {
    const int i = static_cast<int>(slot);
    return kSlots[i >= 0 && i < kInterfaceSlotCount ? i : 0];
}

// A second registration for the same slot replaces all its operations at once; nothing is merged,
// so a callback left empty in the new set is lost from the old one.
void RegisterInterfaceWindow(InterfaceWindowSlot slot, InterfaceWindowOps ops) {
    const int i = static_cast<int>(slot);
    if (i >= 0 && i < kInterfaceSlotCount)
        Registry()[i] = std::move(ops);
}

// Returns the live entry, not a copy: a later registration or clear changes what a kept reference
// sees. Each std::function in it may be empty, and calling an empty one throws, so test it first.
const InterfaceWindowOps& InterfaceWindowRegistration(InterfaceWindowSlot slot) {
    const int i = static_cast<int>(slot);
    return Registry()[i >= 0 && i < kInterfaceSlotCount ? i : 0];
}

// Assigns empty operations in place, so references handed out earlier stay valid but now show an
// unregistered slot. Captured state held by the old callbacks is released here.
void ClearInterfaceWindowRegistry() {
    for (InterfaceWindowOps& ops : Registry())
        ops = InterfaceWindowOps{};
}
