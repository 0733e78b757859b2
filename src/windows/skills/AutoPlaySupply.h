#pragma once
// The premium side of auto-play: the supply run (leave the hunt, store loot with the storage NPC,
// sell loot and buy potions and ammunition at the shop NPC, come back) and the automatic revival
// a set number of times. The run is a chain of steps, one action per second; each waiting step
// moves on only on the reply it waits for, and a step that hears nothing for 30 s, or a supply
// answer other than 1, ends the run so that hunting resumes.
#include <cstdint>
#include <vector>

#include "windows/skills/AutoPlayPreset.h"

namespace autoplay {

constexpr uint16_t kSupplyStepOpcode = 310, kSupplyAnswerOpcode = 311;
constexpr uint16_t kTalkOpcode = 144, kTalkReplyOpcode = 145;
constexpr uint16_t kShopOpcode = 146, kShopAnswerOpcode = 147;
constexpr uint16_t kStoreOpcode = 148, kStoreAnswerOpcode = 149;
constexpr uint16_t kDeathOpcode = 136;
constexpr int kSupplyStepSize = 18, kTalkSize = 30, kTradeSize = 138;
// The shortest replies read: the supply answer's status ends at 18, the talk reply at 14; the
// trade and store answers and the death notice carry at least their header and one word.
constexpr int kSupplyAnswerMin = 18, kTalkReplyMin = 14, kTradeAnswerMin = 10, kDeathMin = 6;
constexpr uint32_t kSupplyTickMs = 1000, kSupplyReplyWaitMs = 30000;
constexpr int kSupplyIdle = 0, kSupplyDone = -1;

// A bag item as the run reads it: the icon's values and the item table's.
struct SupplyBagItem {
    uint64_t id = 0;  // 0: empty slot
    int64_t count = 0;
    uint64_t serial = 0;
    int slot = 0;
    uint8_t sourceList = 1;
    uint8_t s[4] = {};
};

class SupplyHost {
public:
    virtual ~SupplyHost() = default;
    virtual uint32_t NowMs() = 0;
    virtual void Send(const std::vector<uint8_t>& packet) = 0;
    virtual std::vector<SupplyBagItem> Bag() = 0;
    virtual bool StoreListFull(int list) = 0;  // list 0 (A) or 1 (B) of the NPC store window
    virtual int64_t Money() = 0;
    virtual int CarryWeight() = 0;
    virtual int MaxCarryWeight() = 0;
    virtual uint64_t AmmunitionId() = 0;  // equipment slot 12
    virtual int64_t AmmunitionCount() = 0;
    virtual void HudCommand(int id) = 0;  // message 1012 to the HUD
    virtual bool HudRevivalBoxShown() = 0;
    // The premium rebirth window (slot 36): false when it is not there.
    virtual bool RebirthWindowCommand(int id) = 0;
    virtual int RevivalBuff() = 0;
    virtual void StopAutoPlay() = 0;  // command 50 of the window
};

// Whether a bag item passes the storage (store = true) or the sale filter.
bool PassesSupplyFilter(const uint8_t (&filter)[9], uint64_t id, bool store);

class SupplyRun {
public:
    SupplyRun(SupplyHost& host, AutoPlayPreset& record) : host_(host), record_(record) {}

    // Play: the run idle, the revival count from the record, the last-supply time now.
    void Reset(int revivals);
    // Before the engine on every update while premium is active. True while the run holds the
    // engine (the state is above 0).
    bool Update(int map, int hp, int hpMax, uint32_t lastFightMs);
    // A run asked for by the potion step (premium option 126).
    void Request();
    // Server replies 145, 147, 149, 311 and the death notice 136.
    void OnPacket(const uint8_t* p, int length, int ownId, bool rebirthOn);
    // The premium rebirth window's answer (result word at the body's start).
    void OnRebirthAnswer(int32_t result, bool rebirthOn);
    void OnRevived();

    int state = kSupplyIdle;
    uint32_t npcId = 0;
    int replies = 0;
    int remainingRevivals = 0;
    bool revivePending = false;

private:
    void Step();
    void Advance(int from);
    void Wait(int next);
    void End();
    int Storage();
    int Sale();
    int Purchase();
    void Talk(int kind);
    void SupplyStep(uint16_t a, uint16_t b);

    SupplyHost& host_;
    AutoPlayPreset& record_;
    uint32_t lastTickMs_ = 0, waitSinceMs_ = 0, lastSupplyMs_ = 0;
};

}  // namespace autoplay
