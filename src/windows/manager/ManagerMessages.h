#pragma once
// What the interface manager's messages ask of windows that have no slot query for it yet, and
// the request it sends to open an NPC's dialog. Owners fill the links at start-up.
#include <cstdint>
#include <functional>

class OBJECT;

// The NPC-talk open request: opcode 144, a 24-byte payload, 30 bytes sent.
struct NpcTalkPacket {
    static constexpr uint16_t kOpcode = 144;
    static constexpr int kPayloadSize = 24;
    static constexpr int kSentSize = 6 + kPayloadSize;
    // The bytes of the open request for the NPC (header id 0).
    static void BuildOpen(uint8_t* out30, uint32_t npcId);
};

constexpr uint16_t kWarEntryOpcode = 8724;
constexpr int kWarEntryPayloadSize = 32;
constexpr int kWarEntryNpc = 15371;
constexpr intptr_t kNpcClickParam = 0xFFFF;
constexpr int kFrameCounterWrap = 10000;
constexpr uint32_t kReminderIntervalMs = 10800000;  // three hours
constexpr int kPetQuickSlotKeyData = 2359297;
constexpr int kLeftCtrlKey = 29;
// The toggle argument of InterfaceWindowOps::toggle that means "the other state".
constexpr int kToggleOther = -1;
extern const char* const kHudImage;
extern const char* const kHudAscImage;

struct ManagerMessageLinks {
    // The NPC dialog's war window: false without one, else its current war number.
    std::function<bool(int* warNumber)> warNumber;
    // The options window's tip window: -1 without one, else whether it is visible.
    std::function<int()> optionTipVisible;
    std::function<void()> updateOptionTips;
    // The HUD's recovery-line frames follow the options panel (shown or hidden).
    std::function<void(bool shown)> setProgressFramesY;
    // The quest board's first page.
    std::function<void()> showQuestBoard;
    // A completed ability initiation: the quest boards of the quests in progress and to take
    // are emptied, and with resetSteps every quest's current step goes back to 0.
    std::function<void(bool resetSteps)> abilityReset;
    // The messenger: false when it or its frame is missing; else its list page toggles.
    std::function<bool()> toggleMessengerList;
    // The options from the saved record, before the options window toggles.
    std::function<void()> restoreOptions;
    std::function<void()> petQuickSlotKey;
    std::function<void(int kind)> openWebPage;
    // The server's mall answer (213) opens the web window's mall with its value.
    std::function<void(int value)> openWebMall;
    // The mail list box: hidden when the mail window is open, else shown.
    std::function<void()> toggleMailList;
    // The HUD's actions for hot keys 3, 4, 18, 20, 22 and 24.
    std::function<void(int command)> hudAction;
    std::function<void(int selection)> warSelection;
    // The war overlay: its line and scores hidden; a side's leader id (-1 none); the force
    // war's close.
    std::function<void()> hideWarPanels;
    std::function<int32_t(int which)> warLeader;
    std::function<void()> resetWar;
    // The war windows on a warp: the blood-battle map's state (1 on map 8001, 0 elsewhere); the
    // NPC map warp's destination and the end of its request on a completed zone move; a landed
    // warp for the guard-warp window's count of warps still under way.
    std::function<void(int state)> warWindowState;
    std::function<int()> requestedWarpMap;
    std::function<void()> clearWarpRequest;
    std::function<void()> takePendingMove;
    // The DirectInput state of a key (left Ctrl for command 13).
    std::function<bool(int key)> keyDown;
    // The martial-arts window after its rebuild: the manager's x and y, then its two refreshes.
    std::function<void(OBJECT* window, int32_t* x, int32_t* y)> rebuiltMugong;
    // Sends a request of n bytes to the game server.
    std::function<void(const uint8_t* packet, int n)> send;
    // Writes one log line and posts WM_CLOSE to the main window.
    std::function<void(const char* line)> closeClient;
    // The sub-window the 1006 and 1097 messages also reach after InterNPCUnLock (InterNPCSMS)
    // and the instance-dungeon overlay after CInterDye.
    std::function<OBJECT*()> unlockConfirmWindow;
    std::function<OBJECT*()> dungeonOverlay;
};
ManagerMessageLinks& ManagerMessages();
