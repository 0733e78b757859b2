#pragma once
// The interface manager's window set: one slot per object it builds, in its fixed build order,
// each with the member that holds it and the entry of the window-position record it starts
// from. A window's own code registers a builder and the operations the manager calls on it
// (toggle, chat line, the Escape, close-all and warp steps, and named queries) from the windows
// layer's install function; a slot nobody registered stays null, as a failed allocation would.
#include <cstdint>
#include <functional>

class OBJECT;
class IFManager;
struct WindowPositions;

// Build order: the IRC client (a member object) first, then objects 1 to 73.
enum class InterfaceWindowSlot : int {
    kIrcClient = 0,
    kInterMAIN,
    kInterStatus,
    kInterChat,
    kInterInventory,
    kInterMugong,
    kInterOption,
    kInterMiniMap,
    kInterHelp,
    kInterExit,
    kInterQuestEx,
    kInterNpc,
    kInterStatusReply,
    kCInterDye,
    kInterMessenger,
    kInterAutoPlay,
    kInterByulho,
    kInterInitiateAbility,
    kInterEvent,
    kInterItemReg,
    kInterJesukbu,
    kInterJedanbu,
    kInterHairdressing,
    kInterChangeLooksPet,
    kInterCallToGuild,
    kInterItemRooting,
    kInterCatcher,
    kCBloodBattle,
    kInterLuckyBag,
    kInterManufacture,
    kInterCouple,
    kInterMedicineMaking,
    kInterMyAging,
    kInterNameChange,
    kInterPartySearch,
    kInterPkPropensityQuestNotice,
    kInterPremiumCashItem,
    kInterPremiumSelect,
    kInterSecretCode,
    kInterSoulStone,
    kInterWarpToGuild,
    kInterWarpToParty,
    kInterGibo,
    kInterNPCUnLock,
    kInterPetStatus,
    kInterPetQuickslot,
    kInterPetNaming,
    kCSajeSystem,
    kInterMunpaWar,
    kInterTimer,
    kInterExchange,
    kInterEscape,
    kInterCoatChange,
    kInterAttributeJesukbu,
    kInterMacro,
    kInterMail,
    kInterMugongLearn,
    kInterNotice,
    kInterParty,
    kInterPCStore,
    kInterPremiumCharm,
    kInterPremiumWin,
    kInterWar,
    kInterWeb,
    kInterWebShop,
    kCInterCharm,
    kInterMunpa,
    kCToolTipRender,
    kCPinoDeburp,
    kCWarringFade,
    kImageWindow,
    kInterPcRoomBenefit,
    kInterLuckyBox,
    kInterSendPackage,
};
constexpr int kInterfaceSlotCount = static_cast<int>(InterfaceWindowSlot::kInterSendPackage) + 1;

// The entry of the window-position record a window's constructor receives.
enum class WindowPositionEntry : int {
    kNone,
    kMain,
    kStatus,
    kInventory,
    kMugong,
    kOptions,
    kMiniMap,
    kHelp,
    kQuest,      // the quest window (x, y) and the status reset window (x, y, flag)
    kGuild,      // the guild summon window (x, y) and the guild window (x, y, flag)
    kMail,       // four values
    kPCStore,
    kMacro,
    kMessenger,  // x, y
    kPetStatus,
    kPetQuickslot,
};

struct InterfaceSlotInfo {
    InterfaceWindowSlot slot;
    const char* member;     // the manager's member that holds the object
    const char* className;  // the class the window's code builds
    WindowPositionEntry position;
};
// The slot's fixed description (every slot has one).
const InterfaceSlotInfo& InterfaceSlot(InterfaceWindowSlot slot);

// Named requests the manager's operations make of a window and queries it asks; a window
// answers those its code knows and 0 for the others.
enum class InterfaceQuery : int {
    kShown = 1,           // the window (or its main frame) is shown
    kPageState,           // the quest window's page state
    kOwnShopOpen,         // personal shop: the own shop is open already
    kShopBusy,            // personal shop: a deal is busy
    kShowPage,            // personal shop: arg = page * 16 + value
    kReviveBoxExists,     // HUD: arg 0 ordinary, 1 premium
    kShowReviveBox,       // HUD: arg 0 ordinary, 1 premium
    kReviveText3,         // HUD: the third revive text is in force
    kSetReviveTime,       // HUD: arg = timeGetTime()
    kSetReviveText,       // HUD: arg = const char* text
    kBloodBattleRevive,   // NPC dialog: the blood-battle part's timer and revive; 0 without it
    kGuildReset,          // guild window's reset
    kMiniMapShownMap,     // mini map: the map it shows
    kSetMiniMap,          // mini map: arg = map
    kChatInputActive,     // chat window: its input line is active
    kSecondStateByte,     // chat window: arg = the value of its second state byte
    kSelectedMode,        // premium charm window: its selected mode
    kSetSelectedMode,     // premium charm window: arg = the saved mode
    kFavouriteColours,    // dye window: arg = uint16_t[5] to fill
    kSetFavouriteColours, // dye window: arg = const uint16_t[5]
    kQuickSlotTechnique,  // HUD: arg = quick-slot index; the technique's chosic id or 0
    kSetQuickSlotTechnique,  // HUD: arg = slot * 2^32 + chosic id
    kSavePetLayout,       // pet quick-slot bar writes "%s.scp"
    kFollowManager,       // help window: arg = int32_t*[2], the manager's x and y
    kStartWhisper,        // chat window: arg = const char* name
    kAddMessageUnit,      // chat window: arg = MessageUnit*
    kPartyMembers,        // party window: bit i set when member entry i (0..7) is present
    kPartyLeaderId,       // party window: the leader's character id
    // The own inventory list (inventory window): its slot count; a slot's item id (0 when the
    // slot is empty); 1 when a slot holds an item neither locked nor in use; arg = slot * 2 +
    // flag sets that item's mark.
    kItemSlotCount,
    kItemSlotId,
    kItemSlotFree,
    kSetItemMark,
    // The slot grids (slot controls) reach the grids of other windows and what those windows
    // hold through these; a window that does not answer reads as "not there".
    kSlotGrid,            // arg = list id: the window's grid of that list (ListCtrl*), or 0
    kSecondEquipPage,     // inventory window: 1 while it shows the second equipment set
    kMainFrame,           // the window's frame (InterWindow*)
    kPouchFrame,          // inventory window: the pouch's frame, 0 without a pouch
    kPetSummonRequest,    // inventory window: sends the pet summon request
    kChatMode,            // chat window: its mode (1 = the grids draw nothing)
    kChatInputFocus,      // chat window: arg 1 its input line takes the focus, 0 gives it up
    kPremiumPanelsShown,  // premium cash item window: 1 while either of its panels is shown
    kWebShopClosed,       // premium cash item window: the web shop closed, the choice comes back
    kServiceKeyItemSlot,  // service window: the bag slot of its key item + 1, 0 without one
    kServiceCashItem,     // service window: the id of the cash item it holds, 0 without one
    kServiceMode,         // service window: its mode (the manufacture union's 1 or 2)
    kSetServiceItemMask,  // service window: arg = source slot, marks that bag item as in use
    // A put-down's hand-over to the window or the state it reads of it: arg = const
    // SlotHandOver* (windows/slots/DragDrop.h).
    kSlotHandOver,
    // The slot tooltips (records of windows/manager/TooltipQueries.h, answered 1 when filled).
    kLotteryNumbers,      // NPC dialog: arg = LotteryNumbersQuery*, the draw table's numbers
    kLotterySchedule,     // NPC dialog: arg = LotteryScheduleQuery*, the round's record
    kCoupleInfo,          // couple window: arg = CoupleInfoQuery*
    kManufactureCount,    // manufacture window: arg = item id, how many can be made
    kManufactureMaterials,  // manufacture window: arg = ManufactureMaterialsQuery*
    kRankGrade,           // status window: arg = rank points, the grade 1..7
    kRankGradeThreshold,  // status window: arg = grade, the points it needs (0 for none)
    kOwnPet,              // pet window: arg = OwnPetQuery* (its index set)
    kLookAroundPlayer,    // HUD: the look-around list's player index + 1 (0: none)
    kSettingsPageShown,   // auto-play window: its settings page is shown
    kSubFrameShown,       // title window, parcel window: its sub-window is shown
    kSetRankGrade,        // status window: arg = rank points << 32 | character id
    kBeginSkillSlotReset, // status window: arg = the bag slot of the skill-slot reset item used
    kFocusedConversation, // messenger: the slot + 1 of the focused conversation (0: none)
    kConversationButton,  // messenger: arg = slot << 16 | button, pressed on that conversation
    kAutoPlayNoHit,       // auto-play window: the own attack hit nothing (a random step follows)
    kAutoPlayCombat,      // auto-play window: the own character acted in a fight
    kAutoPlayRevived,     // auto-play window: the own character was warped (a revival's end)
    kLoadZoneEvents,      // blood-battle window: takes the zone places from the loaded map
    // Exit dialog: arg moves its hold count (a window that must finish before the exit raises
    // it and lowers it when done); 1 when the dialog is there to take it.
    kAdjustExitHold,
    // Notice window: arg = const NoticeCommandBytes* (windows/manager/HudLinks.h), a coded
    // notice to run; and its panel of timed notices (NoticeChat*).
    kRunNoticeCommand,
    kNoticePanel,
};

// The map load's message to the macro window: its toggle actions go off.
constexpr int kMsgResetToggleActions = 1181;

struct InterfaceWindowOps {
    // Builds the window with the manager as its owner; receives the position record.
    std::function<OBJECT*(IFManager& manager, WindowPositions& positions)> build;
    std::function<void(OBJECT* window, int on)> toggle;
    // The chat window: one system line (text number, colour code).
    std::function<void(OBJECT* window, int text, int colour)> chatLine;
    // The Escape step of the window (the step's number); true ends the Escape.
    std::function<bool(OBJECT* window, int step)> escape;
    // The close-all step before the personal shop opens.
    std::function<void(OBJECT* window, int step)> closeAll;
    // The step of closing on a warp.
    std::function<void(OBJECT* window, int step)> warp;
    std::function<intptr_t(OBJECT* window, InterfaceQuery query, intptr_t arg)> query;
};

void RegisterInterfaceWindow(InterfaceWindowSlot slot, InterfaceWindowOps ops);
const InterfaceWindowOps& InterfaceWindowRegistration(InterfaceWindowSlot slot);
// Every slot back to unregistered (tests).
void ClearInterfaceWindowRegistry();

// One step of a fixed order: a slot and the step number its operation receives.
struct InterfaceOrderStep {
    InterfaceWindowSlot slot;
    int step;
};

// The fixed orders of Escape, the close-all before the personal shop and the warp.
const InterfaceOrderStep* EscapeOrder(int* n);
const InterfaceOrderStep* CloseAllOrder(int* n);
const InterfaceOrderStep* WarpOrder(int* n);
