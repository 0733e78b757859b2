/*
 * Connects the skill windows to the interface manager and to the link functions through which
 * other windows reach them. An installer fills an InterfaceWindowOps with callbacks and registers
 * it under the window's slot; the mugong, macro and initiation installers also set links. The
 * callbacks get a plain OBJECT pointer and cast it back, so a null or a window of another type
 * yields 0, false or no action. Query answers travel as intptr_t, with pointers and flags cast
 * into it, and for kSlotHandOver the argument is the address of a SlotHandOver. Links that need a
 * window look it up on each call and keep no pointer to it.
 */
#include "windows/skills/SkillsInstall.h"

#include <utility>

#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "net/GameEntryLinks.h"
#include "ui/controls/BoxMessage.h"
#include "windows/manager/HudBuffLinks.h"
#include "windows/chat/InterChat.h"
#include "windows/manager/CharacterInfo.h"

#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/WindowPositions.h"
#include "windows/manager/HudActionLinks.h"
#include "windows/manager/OptionWindowLinks.h"
#include "windows/manager/ServerMessages.h"
#include "windows/manager/SharedOperations.h"
#include "windows/skills/CraftInstall.h"
#include "windows/skills/InterAutoPlay.h"
#include "windows/skills/InterInitiateAbility.h"
#include "windows/skills/InterMacro.h"
#include "windows/skills/InterMugong.h"
#include "windows/skills/InterMugongLearn.h"
#include "windows/items/ItemResultLinks.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/SlotLinks.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

// Answers the slot requests passed on by the kSlotHandOver query below. An operation without a
// case gives 0, which the asking side cannot tell from a plain "no".
intptr_t MugongHandOver(InterMugong& w, const SlotHandOver& h) {
    switch (h.op) {
        case HandOverOp::kUseCheck:
            return w.CheckUseItem(h.id, static_cast<int16_t>(h.slot), h.list);
        case HandOverOp::kPanelShown:
            return w.Shown() ? 1 : 0;
        case HandOverOp::kUseShow:
            // A click on a note of the song grid steps it.
            if (h.list == kSongListId)
                w.NextSongNote(h.slot);
            // 1 tells the caller that the click was taken; a click on another list changes nothing
            // here and gives 0.
            return h.list == kSongListId ? 1 : 0;
        default:
            return 0;
    }
}

void InstallMugong() {
    InterfaceWindowOps ops;
    // The position and the open flag come from the stored window positions, so the window starts
    // where and as they say. The new object passes to the caller.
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
    // Shared by closeAll and warp. The Shown test is needed because Toggle flips the state:
    // without it, closing everything would open a hidden window.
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
                // The argument is a list id here, and the answer is the address of that list's
                // grid as an integer. Other list ids give 0, which reads as a null grid.
                switch (arg) {
                    case kAttackListId: return reinterpret_cast<intptr_t>(w->attackList);
                    case kOtherListId: return reinterpret_cast<intptr_t>(w->otherList);
                    case kAscensionListId: return reinterpret_cast<intptr_t>(w->ascensionList);
                    case kComboListId: return reinterpret_cast<intptr_t>(w->comboGrid);
                    case kSongListId: return reinterpret_cast<intptr_t>(w->songGrid);
                    default: return 0;
                }
            case Q::kSlotHandOver:
                // The argument is an address, so a zero is answered before it is dereferenced.
                return arg ? MugongHandOver(*w, *reinterpret_cast<const SlotHandOver*>(arg)) : 0;
            default:
                return 0;
        }
    };
    RegisterInterfaceWindow(S::kInterMugong, std::move(ops));
    // A window built again for a new layout shows the own values at once.
    ManagerMessages().rebuiltMugong = [](OBJECT* window, int32_t*, int32_t*) {
        // The two value pointers of the link are not used: the pages and the name line are filled
        // from the window's own sources.
        if (auto* w = dynamic_cast<InterMugong*>(window)) {
            w->FillPages(nullptr);
            w->ShowNameAndPoints();
        }
    };
    InterfaceWorld().abilityResetMode = [] { return SkillPreviewMode(); };
    // The learn effect (character effect 3) on whichever character learned.
    MugongLinks().learnEffect = [](int characterId) {
        // An id that finds no object, or an object that is not a Pinokio, makes the cast null and
        // the effect is skipped.
        if (auto* who = dynamic_cast<Pinokio*>(FindObjectById(characterId)))
            who->AddEffect(3, nullptr);
    };
    MugongLinks().ownPetId = [] { return static_cast<int>(OwnPetInfo().id); };
    // The transformed body's special items (1000000133/134) strike with a learned technique.
    HudBuffLinks().chooseMartialArt = []() -> int32_t {
        // The level is read at the moment of the call, so a level gained since the last strike
        // counts. Without a manager or window the answer is 0.
        auto* w = g_pIFManager
                      ? dynamic_cast<InterMugong*>(g_pIFManager->Window(S::kInterMugong))
                      : nullptr;
        return w ? w->SpecialUseTechnique(OwnCharacterInfo().level) : 0;
    };
}

// Finds the macro window anew for each link call. It is null before the manager exists and while
// the slot holds no such window, so callers must test it.
InterMacro* Macro() {
    return g_pIFManager ? dynamic_cast<InterMacro*>(g_pIFManager->Window(S::kInterMacro)) : nullptr;
}

// This window has no toggle and no closeAll callback. It is shown through the kUseShow hand-over
// below, which brings the book to be confirmed.
void InstallBookConfirmation() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterMugongLearn(&manager);
    };
    ops.escape = [](OBJECT* window, int) {
        auto* w = dynamic_cast<InterMugongLearn*>(window);
        return w && w->CloseOnEscape();
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = dynamic_cast<InterMugongLearn*>(window);
        if (!w)
            return 0;
        if (query == Q::kShown)
            return w->Shown() ? 1 : 0;
        if (query != Q::kSlotHandOver || !arg)
            return 0;
        const auto& h = *reinterpret_cast<const SlotHandOver*>(arg);
        if (h.op != HandOverOp::kUseShow)
            return 0;
        // The request belongs to its caller, so the values are copied into a PendingBookUse. List
        // and slot are narrowed to a byte each.
        PendingBookUse use;
        use.bagKind = static_cast<uint8_t>(h.list);
        use.slot = static_cast<uint8_t>(h.slot);
        use.itemId = h.id;
        use.count = static_cast<uint32_t>(h.count);
        // The pending use is set before the window is shown, so the window never appears with an
        // earlier book's values. The 1 tells the caller that the request was taken.
        w->SetPendingUse(use);
        w->Show(true);
        return 1;
    };
    RegisterInterfaceWindow(S::kInterMugongLearn, std::move(ops));
}

void InstallMacro() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions& positions) -> OBJECT* {
        return new InterMacro(positions.macro.x, positions.macro.y, positions.macro.open,
                              &manager);
    };
    ops.toggle = [](OBJECT* window, int) {
        if (auto* w = dynamic_cast<InterMacro*>(window))
            w->Toggle();
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = dynamic_cast<InterMacro*>(window);
        if (!w)
            return 0;
        switch (query) {
            case Q::kShown: return w->Shown() ? 1 : 0;
            case Q::kMainFrame: return reinterpret_cast<intptr_t>(w->frame);
            case Q::kSlotGrid:
                // Only the action list and the special list can be asked for; another list id
                // gives a null grid.
                return arg == kActionListId    ? reinterpret_cast<intptr_t>(w->actionList)
                       : arg == kSpecialListId ? reinterpret_cast<intptr_t>(w->specialList)
                                               : 0;
            default: return 0;
        }
    };
    RegisterInterfaceWindow(S::kInterMacro, std::move(ops));
    // Every money message names the unlocked special actions again.
    ServerRecords().unlockActions = [](uint64_t mask) {
        // Clearing comes first because the mask names the whole set each time; adding alone would
        // repeat actions on the next message.
        if (InterMacro* m = Macro()) {
            m->ClearExtraActions();
            m->AddUnlockedActions(mask);
        }
    };
    HudActions().toggleMacro = [] {
        if (InterMacro* m = Macro())
            m->Toggle();
    };
    // An action item used from the bag unlocks its action in the emote list.
    ItemResultLinks().addMacroAction = [](uint64_t id) {
        // The HasAction test keeps a second use of the same item from adding a second entry.
        if (InterMacro* m = Macro(); m && !m->HasAction(id))
            m->AddAction(id);
    };
}

}  // namespace

void InstallInitiation() {
    InterfaceWindowOps ops;
    // No stored position is used: unlike the mugong and macro windows, this one is built from the
    // manager alone.
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterInitiateAbility(&manager);
    };
    // Escape stops at the window while its frame is shown; the options window goes only when
    // the window is hidden.
    ops.escape = [](OBJECT* window, int) {
        auto* w = dynamic_cast<InterInitiateAbility*>(window);
        return w && w->Shown();
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = dynamic_cast<InterInitiateAbility*>(window);
        if (!w)
            return 0;
        if (query == Q::kShown)
            return w->Shown() ? 1 : 0;
        if (query == Q::kMainFrame)
            return reinterpret_cast<intptr_t>(w->mainFrame);
        // The argument is passed on unchecked as a list id, so Grid itself has to deal with ids it
        // does not know.
        if (query == Q::kSlotGrid)
            return reinterpret_cast<intptr_t>(w->Grid(static_cast<int>(arg)));
        if (query != Q::kSlotHandOver || !arg)
            return 0;
        const auto& h = *reinterpret_cast<const SlotHandOver*>(arg);
        switch (h.op) {
            case HandOverOp::kUseCheck: return w->CheckUseItem(h.list, h.slot, h.id);
            case HandOverOp::kUseBusy: return w->Shown() ? 1 : 0;
            // The drop rules in DragDrop.cpp subtract 1 from this answer, so 0 reads as no partner
            // and 61 reads as a partner of level 60.
            case HandOverOp::kAbilityPartnerLevel: return w->PartnerLevelForDrops();
            default: return 0;
        }
    };
    RegisterInterfaceWindow(S::kInterInitiateAbility, std::move(ops));
    InitiationWindowLinkSet& l = InitiationLinks();
    l.voice = [](int number) {
        if (EntryInterfaceLink* w = GameEntryLinks().windows) {
            // The ownId link may still be empty; the sound is then played with -1 as the character
            // id.
            const auto& own = InterfaceWorld().ownId;
            w->PlayInterfaceSound(2, number, own ? own() : -1);
        }
    };
    l.itemSound = [](uint64_t itemId) { PlayItemSound(itemId, nullptr); };
    l.removeOwnEffect = [] {
        // The local player can be absent, and its object need not be a Pinokio. Both cases end in
        // a null pointer and leave the effect alone.
        if (auto* own = dynamic_cast<Pinokio*>(LocalPlayer() ? LocalPlayer()->PlayerObject() : nullptr))
            own->RemoveInitiationEffect();
    };
    l.resetOwnMotion = [] {
        if (auto* own = dynamic_cast<Pinokio*>(LocalPlayer() ? LocalPlayer()->PlayerObject() : nullptr))
            own->PlayMotionState(0, 0, 0, 0);
    };
    // The busy value is read at each call, not captured at installation, so the HUD sees its
    // current state.
    HudActions().abilityResetBusy = [] { return InitiationDealBusy != 0; };
    // The channel-27 chat lines are the ability-reset partners' talk: they go into the
    // window's own message box, which takes the line over; without the window the chat drops it.
    ChatWorld().abilityResetLine = [](MessageUnit* unit) {
        auto* w = g_pIFManager ? dynamic_cast<InterInitiateAbility*>(
                                     g_pIFManager->Window(S::kInterInitiateAbility))
                               : nullptr;
        // False leaves the unit with the chat, true means the message box has it. The box must
        // therefore be tested before AddMessage, or the line would have two owners or none.
        if (!w || !w->messageBox || !unit)
            return false;
        w->messageBox->AddMessage(unit);
        return true;
    };
    OptionWindow().abilityResetShown = [] {
        const auto* w = g_pIFManager ? dynamic_cast<InterInitiateAbility*>(
                                           g_pIFManager->Window(S::kInterInitiateAbility))
                                     : nullptr;
        return w && w->Shown();
    };
}

// Registers the callbacks and sets the links; the windows themselves are created by the build
// callbacks. Queries and links reach these windows only after this has run.
void InstallSkillWindows() {
    InstallMugong();
    InstallInitiation();
    InstallBookConfirmation();
    InstallMacro();
    InstallCraftWindows();
    InstallAutoPlayWindow();
    InstallSkillLinks();
}
