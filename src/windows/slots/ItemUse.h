#pragma once
// What the item-use sequence and the slot clicks read of the own character and of the world
// around the grids. The slot controls' install fills the members from the own character and
// the interface manager; an empty member reads as "none": no character, no target, no pet, no
// pending action, no trade, nothing busy.
#include <cstdint>
#include <functional>

constexpr int kNoTargetSlot = 0xFFFF;
constexpr int kPlayerClassId = 49;
constexpr uint32_t kUseResultGuardMs = 6000;

struct ItemUseLinkSet {
    std::function<bool()> ownExists;
    // The object-table slot of the own character's target (0xFFFF none, 10,000 and above no
    // object) and its summoned pet (0xFFFF none).
    std::function<int()> targetSlot;
    std::function<int()> petSlot;
    // The object id in a slot (-1: the slot is empty) and its class id.
    std::function<int(int slot)> objectIdAt;
    std::function<int(int slot)> classIdAt;
    std::function<int()> stateValue;
    std::function<bool()> traceFlag;
    std::function<int()> markState;
    // The own status message's counter (opcode 107).
    std::function<int()> statusCounter;
    // The global pending-action flag.
    std::function<bool()> pendingAction;
    std::function<void(bool on)> setPendingAction;
    std::function<bool()> tradeOpen;
    std::function<int()> cameraViewState;
    // The interface manager's buff-family value (0, 1, 2).
    std::function<int()> buffFamily;
    // The tick of the last use result of items 1000000901 and 1007000013 (0: none).
    std::function<uint32_t()> lastGuardedResult;
    std::function<uint32_t()> tick;
    // The blood battle's item rule on map 8001 (posts its own line); absent: allowed.
    std::function<bool(uint64_t id)> bloodBattleAllows;
    std::function<bool()> npcDialogueOpen;
    // The couple record's state (0, 1, 2).
    std::function<int()> coupleState;
    // The chat window's pending command (-1 none) and the personal shop's deal.
    std::function<int()> chatPendingCommand;
    std::function<bool()> personalShopBusy;
    // An ability exchange is under way (the ability-reset window's preview is on).
    std::function<bool()> abilityExchange;
    // The side and level of a character in the other players' records (false: no record).
    std::function<bool(int characterId, int* side, int* level)> playerRecord;
    // The master and disciple request with the target's record and the use's payload.
    std::function<void(int characterId, const uint8_t* payload, int length)> sajeRequest;
    // Selects a character as the own target (message 1075) and tells the party (1079).
    std::function<void(int id)> selectTarget;
    // One of the items that record a warp point went out outside the 2401 and 21001 map sets:
    // the charm windows may now offer it.
    std::function<void()> warpPointRecorded;
};
ItemUseLinkSet& ItemUseLinks();

// The request time of the use trace line; the use-result handler reads and clears it.
extern uint32_t ItemUseRequestTime;
