// IFManager::OnMessage: the key switches, the per-frame work and the NPC talk request, Enter,
// every server message (the manager's own reader, then its windows in a fixed order), the
// HUD's main buttons and hot keys, the screen-size change and the HUD relayout.
#include "windows/manager/ManagerCalls.h"
#include "windows/manager/ManagerMessages.h"
#include "framework/ObjectMessage.h"
#include "ui/ControlMessages.h"
#include "ui/INTERBASE.h"
#include "windows/manager/NpcTalkState.h"

#include <cstdlib>
#include <cstring>

#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "net/NetReader.h"
#include "net/PacketDispatcher.h"
#include "platform/base/Clock.h"
#include "ui/UiServices.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/SharedOperations.h"
#include "framework/LinkTables.h"

// One flag for two keys: codes 56 and 184 both set it on press and clear it on release, so letting
// go of one clears it even while the other is still down.
uint8_t AltHeld = 0;
// Follows the press and release messages of kLeftCtrlKey; hot key 13 falls back on it when there
// is no keyDown link.
uint8_t CtrlHeld = 0;
// One on/off byte per digit, flipped by each typed character '0' to '9': typing '3' (code 51)
// flips entry 51 - 48 = 3.
uint8_t SwitchBytes[10] = {};
// Advanced once per update message, before any of OnUpdate's early returns, so it keeps running
// without a player or while a dialog is open.
uint32_t InterfaceFrameCounter = 0;
uint8_t TitleDisplaySwitch = 1;

// Relayout measures one of these two pictures to learn the HUD's height; a nonzero extra picks the
// second.
const char* const kHudImage = "..\\datas\\interface\\DATA\\main_interface_1024.bmp";
const char* const kHudAscImage = "..\\datas\\interface\\DATA\\main_interface_1024_asc.bmp";

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

// Receivers of every server message after the manager's own reader. The two entries without a
// slot (the item-unlock confirmation and the instance-dungeon overlay) are reached by links.
enum Extra { kUnlockConfirm = -1, kDungeonOverlay = -2 };
// Entries are plain ints so that the negative extras can stand among the slot numbers, which start
// at 0. A window absent from this list, such as the quest window, the mini map or the messenger,
// gets no server message from ForwardServerMessage.
constexpr int kServerMessageOrder[] = {
    int(S::kInterEvent),         int(S::kInterJedanbu),          int(S::kInterHairdressing),
    int(S::kInterChangeLooksPet), int(S::kInterCallToGuild),     int(S::kInterInitiateAbility),
    int(S::kInterItemRooting),   int(S::kCBloodBattle),          int(S::kInterAutoPlay),
    int(S::kInterLuckyBag),      int(S::kInterMedicineMaking),   int(S::kInterMyAging),
    int(S::kInterNameChange),    int(S::kInterSecretCode),       int(S::kInterSoulStone),
    int(S::kInterJesukbu),       int(S::kInterWarpToParty),      int(S::kInterWarpToGuild),
    int(S::kInterNPCUnLock),     kUnlockConfirm,                 int(S::kInterPetStatus),
    int(S::kInterPetNaming),     int(S::kInterPetQuickslot),     int(S::kCSajeSystem),
    int(S::kInterAttributeJesukbu), int(S::kInterEscape),        int(S::kInterExchange),
    int(S::kInterCoatChange),    int(S::kInterMail),             int(S::kInterMugongLearn),
    int(S::kInterNotice),        int(S::kInterParty),            int(S::kInterPCStore),
    int(S::kInterPremiumCharm),  int(S::kInterPremiumWin),       int(S::kInterWar),
    int(S::kCInterCharm),        int(S::kInterMunpa),            int(S::kInterStatusReply),
    int(S::kInterOption),        int(S::kInterChat),             int(S::kInterStatus),
    int(S::kInterInventory),     int(S::kInterMugong),           int(S::kInterNpc),
    int(S::kInterMAIN),          int(S::kCInterDye),             kDungeonOverlay,
    int(S::kInterSendPackage),   int(S::kInterExit),
};

// The screen-size change, in its own order; two windows get extra 1 instead of the extra.
constexpr int kScreenSizeOrder[] = {
    int(S::kInterEvent),        int(S::kInterCallToGuild),   int(S::kInterInitiateAbility),
    int(S::kInterHairdressing), int(S::kInterChangeLooksPet), int(S::kInterItemRooting),
    int(S::kInterJesukbu),      int(S::kInterMyAging),       int(S::kInterNameChange),
    int(S::kInterSecretCode),   int(S::kInterSoulStone),     int(S::kInterNPCUnLock),
    kUnlockConfirm,             int(S::kInterPetStatus),     int(S::kInterPetQuickslot),
    int(S::kInterPetNaming),    int(S::kCSajeSystem),        int(S::kInterEscape),
    int(S::kInterExchange),     int(S::kInterCoatChange),    int(S::kInterAttributeJesukbu),
    int(S::kInterMail),         int(S::kInterMugongLearn),   int(S::kInterNotice),
    int(S::kInterParty),        int(S::kInterPCStore),       int(S::kInterWar),
    int(S::kInterWeb),          int(S::kInterWebShop),       int(S::kInterMunpa),
    int(S::kInterExit),         int(S::kInterOption),        int(S::kInterChat),
    int(S::kInterStatus),       int(S::kInterInventory),     int(S::kInterMugong),
    int(S::kInterQuestEx),      int(S::kInterNpc),           int(S::kInterMAIN),
    int(S::kInterStatusReply),
};

using linktables::Run;

// An unset link counts as "not in reset mode", so the commands it would block stay available.
bool ResetMode() {
    const auto& f = InterfaceWorld().abilityResetMode;
    return f && f();
}

// The maps on which hot key 11 answers with text 40 instead of toggling the mini map.
bool IsClosedMap(int map) {
    return map == 8001 || map == 9001 || map == 9101 || map == 9201;
}

// The quest window's close command for its page state, 0 for a state without one.
int QuestCloseCommand(intptr_t state) {
    // The results are command numbers sent to the quest window in a 1012 message. Since 0 means
    // "nothing to close", callers can test the result directly.
    switch (state) {
        case 1: return 1000;
        case 2: return 1001;
        case 3: return 1002;
        case 6: return 8804;
        case 7: return 8806;
        default: return 0;
    }
}

// Both ends of the range count, so 15357 and 15371 are silent and 15372 is not. A click on one of
// these sends no talk request.
bool IsSilentNpc(intptr_t id) {
    return (id >= 15357 && id <= 15371) || id == 15454 || id == 15455;
}

}  // namespace

// Built on first use and shared by the whole program, so whoever fills a link changes what every
// later message does.
ManagerMessageLinks& ManagerMessages() {
    static ManagerMessageLinks links;
    return links;
}

void SendToServer(const uint8_t* bytes, int length) {
    if (ManagerMessages().send)
        ManagerMessages().send(bytes, length);
}

// The caller's buffer must hold kSentSize bytes. All of them are cleared first, so the gaps
// between the written fields (bytes 0 to 1 and 10 to 13) go out as zeros and not as leftover stack
// contents.
void NpcTalkPacket::BuildOpen(uint8_t* out, uint32_t npcId) {
    std::memset(out, 0, kSentSize);
    PutU16(out + 2, kOpcode);
    PutU16(out + 4, kPayloadSize);
    PutU32(out + 6, 1);
    PutU32(out + 14, npcId);
}

// Answers 1 for every kind, known or not, except that an update returns OnUpdate's own result,
// which can be 0.
intptr_t IFManager::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kPress:
            if (param == 56 || param == 184)
                AltHeld = 1;
            else if (param == kLeftCtrlKey)
                CtrlHeld = 1;
            return 1;
        case ObjectMessageKind::kCharTyped:
            // Works on typed characters, not key presses, and has no matching release: each
            // character flips its byte and the state stays until the same digit is typed again.
            if (param >= 48 && param <= 57)
                SwitchBytes[param - 48] = SwitchBytes[param - 48] ? 0 : 1;
            return 1;
        case UiMessageKind::kRelease:
            if (param == 56 || param == 184)
                AltHeld = 0;
            else if (param == kLeftCtrlKey)
                CtrlHeld = 0;
            return 1;
        case UiMessageKind::kUpdate:
            return OnUpdate(param, extra);
        case UiMessageKind::kEditKey:
            if (extra == 13)
                OnEnter(param);
            return 1;
        case ObjectMessageKind::kServerPacket:
            // Receive's copy; the forwarded copies carry extra 1 and are the windows'.
            if (extra == 0 && param) {
                // The message carries only the packet's address; its length has to be asked for
                // separately. The manager's reader runs before the windows, so they handle the
                // packet with the manager's state already brought up to date.
                DispatchServerMessage(reinterpret_cast<const uint8_t*>(param),
                                      ReceivedPacketLength());
                ForwardServerMessage(param);
            }
            return 1;
        case UiMessageKind::kClick:
        case 1016:
            // While the chat line is being typed in or the premium cash item window is shown,
            // buttons and hot keys are both swallowed, so typing doesn't open windows.
            if (Query(S::kInterChat, Q::kChatInputActive) ||
                Query(S::kInterPremiumCashItem, Q::kShown))
                return 1;
            // The two numberings are separate: 6 as a button toggles the guild window, while 6 as
            // a hot key toggles the martial-arts window.
            if (kind == 1012)
                OnButtonCommand(static_cast<int>(param));
            else
                OnHotKey(static_cast<int>(param), extra);
            return 1;
        case ObjectMessageKind::kScreenSizeChanged:
            ForwardScreenSize(param, extra);
            return 1;
        case kMsgHudRelayout:
            Relayout(extra);
            return 1;
        default:
            return 1;
    }
}

// Does the timed work first, then either answers an NPC click, sends the war entry request or
// watches the options tip. The checks in between end the frame early, so their order decides what
// still runs without a player or behind an open dialog.
intptr_t IFManager::OnUpdate(intptr_t param, intptr_t extra) {
    InterfaceFrameCounter = InterfaceFrameCounter >= kFrameCounterWrap ? 0 : InterfaceFrameCounter + 1;
    const uint32_t now = platform::base::timeGetTime();
    // Subtracting in 64 bits keeps the sign. When the 32-bit millisecond clock wraps after about
    // 49.7 days, the difference turns hugely negative; the absolute value still exceeds the
    // interval, so the reminder fires and the stamp starts afresh instead of stalling.
    const int64_t since = static_cast<int64_t>(now) - m_dwReminderTime;
    if (std::llabs(since) > kReminderIntervalMs) {
        AddSysMessage(1685, 4);
        AddSysMessage(3539, 4);
        m_dwReminderTime = now;
    }
    LocalPlayerLink* player = LocalPlayer();
    if (!player || !player->PlayerObject())
        return 1;
    // Holds back the war entry and the options tip as well as NPC clicks.
    if ((Window(S::kInterNpc) && Query(S::kInterNpc, Q::kShown)) || WindowBusyFlag)
        return 1;
    ManagerMessageLinks& links = ManagerMessages();
    if (param == kNpcClickParam) {
        // m_bNpcTalkPending is set once a request has gone out, so further clicks stop here and a
        // second request isn't sent while the first is pending.
        if (m_bNpcTalkPending || Query(S::kInterNpc, Q::kShown) || InteractionLock != 0 ||
            Query(S::kInterPCStore, Q::kShopBusy) || ResetMode())
            return 1;
        // Runs before the silent-NPC check, so a click on a silent NPC still closes the quest
        // window. For example, page state 3 sends command 1002; state 4 gives 0 and leaves the
        // window alone.
        if (const int close = QuestCloseCommand(Query(S::kInterQuestEx, Q::kPageState)))
            if (OBJECT* quest = Window(S::kInterQuestEx))
                quest->OnMessage(1012, close, 0);
        if (IsSilentNpc(extra))
            return 1;
        uint8_t packet[NpcTalkPacket::kSentSize];
        NpcTalkPacket::BuildOpen(packet, static_cast<uint32_t>(extra));
        Run(links.send, packet, NpcTalkPacket::kSentSize);
        m_bNpcTalkPending = 1;
        m_nNpcTalkTarget = static_cast<int32_t>(extra);
    } else if (extra == kWarEntryNpc) {
        int war = 0;
        // Without the NPC window or a war number there is nothing to ask for, and this is the one
        // way an update returns 0.
        if (!Window(S::kInterNpc) || !links.warNumber || !links.warNumber(&war))
            return 0;
        // Six header bytes, then the payload. Zero-filling covers the fields not written below,
        // such as bytes 12 and 13. The last write ends at byte 17, so the payload size can't drop
        // below 12.
        uint8_t packet[6 + kWarEntryPayloadSize] = {};
        PutU16(packet + 2, kWarEntryOpcode);
        PutU16(packet + 4, kWarEntryPayloadSize);
        PutU16(packet + 6, 16);
        PutU16(packet + 8, 2);
        // Only the low 16 bits of the war number are sent.
        PutU16(packet + 10, static_cast<uint16_t>(war));
        PutU32(packet + 14, 0xFFFFFFFFu);
        Run(links.send, packet, static_cast<int>(sizeof packet));
        return 1;
    }
    // The options panel's tip window: the HUD hears "shown" the first time it shows and
    // "hidden" the next time it hides.
    const int tip = links.optionTipVisible ? links.optionTipVisible() : -1;
    // -1 stands for a missing link and skips the watch, which would otherwise take it for
    // "hidden".
    if (tip >= 0) {
        if (tip)
            Run(links.updateOptionTips);
        // m_bOptionPanelWatch holds the state being waited for. With watch 1, a visible tip
        // matches: the HUD is told true and the watch becomes 0. Later visible frames no longer
        // match; the first hidden one does, tells false and sets the watch back to 1.
        if ((tip != 0) == (m_bOptionPanelWatch != 0)) {
            Run(links.setProgressFramesY, m_bOptionPanelWatch != 0);
            m_bOptionPanelWatch = m_bOptionPanelWatch ? 0 : 1;
        }
    }
    return 1;
}

// A requested quit takes priority: the user files are saved before the client is closed, and no
// window sees the key.
void IFManager::OnEnter(intptr_t param) {
    if (m_bQuitRequested) {
        SaveUserFiles();
        Run(ManagerMessages().closeClient, "IFManager 1");
        return;
    }
    // The HUD's call is nested here on purpose of order: the exit dialog hears Enter first, and
    // without that dialog the HUD doesn't hear it at all.
    if (OBJECT* exitDialog = Window(S::kInterExit)) {
        exitDialog->OnMessage(1005, param, 13);
        if (OBJECT* hud = Window(S::kInterMAIN))
            hud->OnMessage(1005, param, 13);
    }
}

// Each receiver is looked up only when its turn comes, so a window created or removed by an
// earlier receiver's handling is seen in its new state. All of them read the same packet bytes, so
// none may alter them.
void IFManager::ForwardServerMessage(intptr_t packet) {
    ManagerMessageLinks& links = ManagerMessages();
    for (int entry : kServerMessageOrder) {
        OBJECT* w = nullptr;
        if (entry == kUnlockConfirm)
            w = Window(S::kInterNPCUnLock) && links.unlockConfirmWindow ? links.unlockConfirmWindow()
                                                                        : nullptr;
        else if (entry == kDungeonOverlay)
            w = links.dungeonOverlay ? links.dungeonOverlay() : nullptr;
        else
            w = Window(static_cast<S>(entry));
        // Extra 1 marks a forwarded copy; if one came back to the manager, OnMessage would neither
        // read nor forward it again.
        if (w)
            w->OnMessage(1006, packet, 1);
    }
}

void IFManager::ForwardScreenSize(intptr_t param, intptr_t extra) {
    ManagerMessageLinks& links = ManagerMessages();
    // Unlike the server messages, this loop has no branch for kDungeonOverlay. Adding that entry
    // to kScreenSizeOrder would need one, or -2 would be looked up as a slot.
    for (int entry : kScreenSizeOrder) {
        OBJECT* w = nullptr;
        if (entry == kUnlockConfirm)
            w = Window(S::kInterNPCUnLock) && links.unlockConfirmWindow ? links.unlockConfirmWindow()
                                                                        : nullptr;
        else
            w = Window(static_cast<S>(entry));
        if (!w)
            continue;
        const bool one = entry == int(S::kInterNameChange) || entry == int(S::kInterCoatChange);
        w->OnMessage(1097, param, one ? 1 : extra);
    }
}

// Shared by the HUD button and the hot key. With page state 0 both open the quest board; otherwise
// the button closes any state that has a close command, while the key acts only on states 1 to 3
// and leaves 6 and 7 open.
void IFManager::QuestCommand(bool hotKey) {
    if (Query(S::kInterNpc, Q::kShown)) {
        AddSysMessage(40, 9);
        return;
    }
    const intptr_t state = Query(S::kInterQuestEx, Q::kPageState);
    OBJECT* quest = Window(S::kInterQuestEx);
    if (state == 0) {
        Run(ManagerMessages().showQuestBoard);
        return;
    }
    if (hotKey && state != 1 && state != 2 && state != 3)
        return;
    if (const int close = QuestCloseCommand(state); close && quest) {
        quest->OnMessage(1012, close, 0);
        // State 2 takes two commands from the hot key, 1001 and then 1003. The state was read
        // before the first one, so the test still holds after it.
        if (hotKey && state == 2)
            quest->OnMessage(1012, 1003, 0);
    }
}

// Text 40 covers three failures: no messenger window, no link, or a link that reports false. The
// level is checked in between, so level 19 gets text 897 and level 20 passes.
void IFManager::MessengerCommand() {
    if (!Window(S::kInterMessenger) || !ManagerMessages().toggleMessengerList) {
        AddSysMessage(40, 9);
        return;
    }
    if (OwnCharacterInfo().level < 20) {
        AddSysMessage(897, 9);
        return;
    }
    if (!ManagerMessages().toggleMessengerList())
        AddSysMessage(40, 9);
}

// The restore comes before the toggle and runs on every call, whichever way the window is
// switched.
void IFManager::OptionsCommand() {
    Run(ManagerMessages().restoreOptions);
    ToggleWindow(S::kInterOption, kToggleOther);
}

// Reset mode blocks only the status and martial-arts buttons (7 and 9); unknown numbers do
// nothing.
void IFManager::OnButtonCommand(int command) {
    const bool reset = ResetMode();
    switch (command) {
        case 6: ToggleWindow(S::kInterMunpa, kToggleOther); break;
        case 7: if (!reset) ToggleWindow(S::kInterStatus, kToggleOther); break;
        case 8: ToggleWindow(S::kInterInventory, kToggleOther); break;
        case 9: if (!reset) ToggleWindow(S::kInterMugong, kToggleOther); break;
        case 10: QuestCommand(false); break;
        case 11: ToggleWindow(S::kInterManufacture, kToggleOther); break;
        case 12: MessengerCommand(); break;
        case 13: OptionsCommand(); break;
        default: break;
    }
}

// The same reset-mode rule as for the buttons applies to hot keys 6 and 19, and also to the macro
// window on 1.
void IFManager::OnHotKey(int command, intptr_t extra) {
    ManagerMessageLinks& links = ManagerMessages();
    const bool reset = ResetMode();
    switch (command) {
        case 1: if (!reset) ToggleWindow(S::kInterMacro, kToggleOther); break;
        case 2: ToggleWindow(S::kCSajeSystem, kToggleOther); break;
        // These share one link and pass their own number on, so the receiver tells them apart by
        // the hot-key number.
        case 3: case 4: case 18: case 20: case 22: case 24:
            if (Window(S::kInterMAIN))
                Run(links.hudAction, command);
            break;
        case 5: ToggleWindow(S::kInterInventory, kToggleOther); break;
        case 6: if (!reset) ToggleWindow(S::kInterMugong, kToggleOther); break;
        case 7: ToggleWindow(S::kInterMunpa, kToggleOther); break;
        case 10: if (extra == kPetQuickSlotKeyData) Run(links.petQuickSlotKey); break;
        case 11:
            // With the world links unfilled the map reads 0, which is not a closed map, so the
            // toggle goes ahead.
            if (IsClosedMap(CurrentWorldMap()))
                AddSysMessage(40, 9);
            else
                ToggleWindow(S::kInterMiniMap, kToggleOther);
            break;
        case 12: Run(links.openWebPage, 0); break;
        case 13: {
            // Asks for the key's current state where possible, since CtrlHeld is only as good as
            // the press and release messages that reached the manager. Without Ctrl the key does
            // nothing.
            const bool ctrl = links.keyDown ? links.keyDown(kLeftCtrlKey) : CtrlHeld != 0;
            if (ctrl)
                ToggleWindow(S::kInterManufacture, kToggleOther);
            break;
        }
        case 14: TitleDisplaySwitch = TitleDisplaySwitch ? 0 : 1; break;
        case 15: OptionsCommand(); break;
        case 16: Run(links.toggleMailList); break;
        case 17: QuestCommand(true); break;
        case 19: if (!reset) ToggleWindow(S::kInterStatus, kToggleOther); break;
        case 21: MessengerCommand(); break;
        case 23: ToggleWindow(S::kInterPetStatus, kToggleOther); break;
        case 25:
            if (WindowBusyFlag)
                AddSysMessage(878, 9);
            else
                OpenPersonalShop(1);
            break;
        case 26: AddSysMessage(839, 9); break;
        case 27:
        case 29:
            // Hot key 27 becomes mini-map command 98 and 29 becomes 99.
            if (OBJECT* map = Window(S::kInterMiniMap))
                map->OnMessage(1012, command == 27 ? 98 : 99, 0);
            break;
        // Turns the key into a selection index: 304 gives 0, 305 gives 1 and 306 gives 2.
        case 304: case 305: case 306: Run(links.warSelection, command - 304); break;
        default: break;
    }
}

void IFManager::Relayout(intptr_t extra) {
    // The martial-arts window is built afresh for the layout.
    const int mugong = static_cast<int>(S::kInterMugong);
    // The slot is emptied before the delete, so code reached from the destructor finds no window
    // there instead of one half destroyed. Pointers to the old window kept elsewhere are invalid
    // from here on.
    if (OBJECT* old = windows_[mugong]) {
        windows_[mugong] = nullptr;
        delete old;
    }
    Build(S::kInterMugong);
    // The build may leave the slot empty, so it is read again. The link gets the addresses of the
    // manager's x and y, not their values.
    if (OBJECT* w = windows_[mugong])
        Run(ManagerMessages().rebuiltMugong, w, &x, &y);
    int width = 0, height = 0;
    // A picture that can't be measured gives height 0, and the relayout still goes out with it.
    if (!UiShell().ImageFileSize(extra ? kHudAscImage : kHudImage, &width, &height))
        height = 0;
    // The HUD is told first, then the other three, each with the measured height as param; a
    // window that doesn't exist is skipped.
    for (S slot : {S::kInterMAIN, S::kInterChat, S::kInterMail, S::kInterNotice})
        if (OBJECT* w = Window(slot))
            w->OnMessage(kMsgHudRelayout, height, extra);
}

CLIENT_LINK_TABLE(ManagerMessageLinks, ManagerMessages(), warNumber, optionTipVisible,
                  updateOptionTips, setProgressFramesY, showQuestBoard, abilityReset,
                  toggleMessengerList, restoreOptions, petQuickSlotKey, openWebPage, openWebMall,
                  toggleMailList, hudAction, warSelection, hideWarPanels, warLeader, resetWar,
                  warWindowState, requestedWarpMap, clearWarpRequest, takePendingMove, keyDown,
                  rebuiltMugong, send, closeClient, unlockConfirmWindow, dungeonOverlay);
