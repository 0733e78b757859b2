#pragma once
// What the HUD's buttons and actions ask of the world, the own character and the windows
// around the HUD, filled by each answer's owner in its install function; and the one-shot
// pending bytes the HUD's requests and the windows' answers share.
#include <cstdint>
#include <functional>

class OBJECT;

constexpr int kLookAroundRecords = 15, kItemRecordSize = 88;

// The one-shot pending bytes: set by the request, cleared by its answer.
extern uint8_t PartyRequestPending;
extern uint8_t PartyInvitePending;
extern uint8_t TradeRequestPending;
extern uint8_t PkModeRequestPending;
// Set by a revive: the place of the last death can be reached by the charm windows.
extern uint8_t CharmDeadFlag;

struct LookAroundRecord {
    uint64_t itemId = 0;
    uint8_t bytes[kItemRecordSize] = {};  // the record as the server sent it
    // The remaining uses of the counted items (bytes 16..19 modulo 1,000), else -1.
    int32_t uses = -1;
};

struct HudActionLinks {
    // The own character: whether it exists, its target index (0xFFFF none; 10,000 and above no
    // object), the object there, its move state, state value, action lock, side, level, job
    // grade, war code and war flag.
    std::function<bool()> playerExists;
    std::function<int()> targetIndex;
    std::function<OBJECT*()> targetObject;
    std::function<int()> moveState;
    std::function<int()> stateValue;
    std::function<bool()> actionLock;
    std::function<int(OBJECT* character)> side;
    std::function<int()> ownLevel;
    std::function<int()> jobGrade;
    std::function<int()> warCode;
    std::function<int()> warFlag;
    // The own character's requests: command 60 at its place, attack, pick up, revive or warp
    // (kind 99, 100, 102, 105, 106), move style.
    std::function<void(int value)> command60;
    std::function<void()> startAttack;
    std::function<void()> pickUpNearest;
    std::function<void(int kind)> revive;
    std::function<void(int style)> setMoveStyle;
    // The map mode and its change; the region attribute under the own character (mask 15, -1
    // without a region manager); the special war map.
    std::function<void(int mode)> setMapMode;
    std::function<int()> regionAttribute;
    std::function<bool()> specialWarMap;
    // Another character's name and level by id (the character table); false when unknown.
    std::function<bool(int id, char* name15, int* level)> characterNameLevel;
    // The look-around window's slots: an item from its record, or all emptied.
    std::function<void(int slot, const LookAroundRecord& record)> putLookAroundItem;
    std::function<void()> clearLookAround;
    // The bag's slot holds an item: its id and its use field.
    std::function<bool(int slot, uint64_t* id, uint32_t* use)> bagItem;
    // The chat window's entry state is 1 (actions wait).
    std::function<bool()> chatEntryBusy;
    // The chat box's rectangle (x, y, width, height) and the PC-room benefit window's, when
    // shown.
    std::function<bool(int* rect)> chatBoxRect;
    std::function<bool(int* rect)> pcRoomWindowRect;
    // The windows the HUD reaches: the party window's party id and its frame shown, the trade
    // window's frame shown, the personal shop's sub-windows shown, the ability-reset window
    // busy, the premium charm window busy.
    std::function<int()> partyId;
    std::function<bool()> partyFrameShown;
    std::function<bool()> tradeFrameShown;
    std::function<bool()> shopSubWindowShown;
    std::function<bool()> abilityResetBusy;
    std::function<bool()> premiumCharmBusy;
    // The saved-place list (4107) to the charm windows.
    std::function<void(const uint8_t* packet, int length)> savedPlaces;
    // The guild: the own rank and the invited target remembered by the guild window.
    std::function<int()> guildRank;
    std::function<void(int id, const char* name)> rememberGuildTarget;
    // A nameless NPC's kind (the war stones 15121 and 15122 are challenged by it).
    std::function<int(OBJECT* npc)> npcKind;
    // Wars: a challenge by name, the faction challenge, the faction names, the lock, the force
    // war window's fifth panel.
    std::function<void(const char* name, int kind, int value)> challenge;
    std::function<bool(int side)> factionNameStored;
    std::function<bool()> factionWarLock;
    std::function<void()> challengeFaction;
    std::function<void()> showForceWar;
    // Couples: the own couple record's state and the proposal window.
    std::function<int()> coupleState;
    std::function<void(OBJECT* target)> openCouplePropose;
    // The action window, the mail list, the messenger, the party panel, the pet menu, the web
    // shop, the Flash mall and the premium offers, the premium rebirth choice, the dye window.
    std::function<void()> toggleMacro;
    std::function<void()> toggleMailList;
    std::function<void()> openMessenger;
    std::function<void()> showMyParty;
    std::function<bool()> itemRootingShown;
    std::function<void()> openPetMenu;
    std::function<bool()> webShopExists;
    std::function<void()> showWebShop;
    std::function<bool()> clicksBlocked;
    std::function<bool()> premiumRebirthSelected;
    std::function<void()> clearPremiumRebirth;
    std::function<void()> hideDye;
    std::function<const char*()> serviceCode;
    std::function<void(const char* name)> startWhisper;
    std::function<void(const char* name)> writeMailTo;
    // The mini map's shown map (801 keeps the death place unreachable).
    std::function<int()> miniMapShownMap;
};
HudActionLinks& HudActions();
