/*
 * Two in-memory hosts let the auto-play engine and the supply run be tested without a running
 * game. Queries answer from public fields that a test sets beforehand, or from fixed values, while
 * commands are logged in vectors and counters for the test to read afterwards. Commands have
 * almost no effect on the state that queries report: a move leaves the character in place and a
 * used item stays in the bag. Time stands still until the test changes the clock fields, so each
 * timed step has to be made due by hand.
 */
#pragma once
// A recording stand-in for the engine's host: the keys pressed, items used, casts, moves and
// selections, with a hand-set clock, character, quick slots, bag, buff bar and party.
#include <map>
#include <vector>

#include <cstring>

#include "windows/skills/AutoPlayEngine.h"
#include "windows/skills/AutoPlaySupply.h"

namespace fakes {

using autoplay::BagItem;
using autoplay::kBuffBarIcons;
using autoplay::kNone;
using autoplay::kPartyMembers;
using autoplay::PartyMember;
using autoplay::Point;
using autoplay::QuickSlot;

// The player's inputs as the engine gives them, and the state it reads.
class FakeHost : public autoplay::Host {
public:
    // One value serves both millisecond clocks, but seconds is independent: raising ms by 1000
    // leaves seconds as it was, so a test moves both when the code under test reads both.
    uint32_t ms = 100000, seconds = 1000;
    Point own;
    int actionState = 0, target = kNone, type = 1, job = 1;
    int hp = 100, hpMax = 100, mp = 100, mpMax = 100;
    QuickSlot quick[10];
    BagItem bag[66];
    uint64_t buffBar[kBuffBarIcons] = {};
    bool partyWindow = false, inParty = false;
    PartyMember members[kPartyMembers];

    // targets keeps the whole history of SetTarget calls, whereas target above holds just the
    // latest.
    std::vector<int> keys, uses, selects, targets;
    std::vector<float> pickReaches;  // the character's pick-ups asked for, by reach
    std::vector<uint64_t> casts;
    std::vector<Point> moves;
    int attacks = 0, homeWalks = 0, stops = 0;

    uint32_t NowMs() override { return ms; }
    uint32_t TickMs() override { return ms; }
    uint32_t NowSeconds() override { return seconds; }
    bool OwnExists() override { return true; }
    int OwnId() override { return 7; }
    Point OwnPosition() override { return own; }
    int ActionState() override { return actionState; }
    int TypeWord() override { return type; }
    int Job() override { return job; }
    bool ToggleTechniqueActive() override { return false; }
    int Target() override { return target; }
    // Unlike the other commands this one feeds back, so a Target() call later in the same step
    // sees the new choice.
    void SetTarget(int slot) override {
        target = slot;
        targets.push_back(slot);
    }
    void Attack() override { ++attacks; }
    void Cast(uint64_t id) override { casts.push_back(id); }
    // The call carries no height, so the recorded point has 0 in its middle member.
    void MoveTo(float x, float z) override { moves.push_back({x, 0, z}); }
    void WalkHome() override { ++homeWalks; }
    void PickUpNearest(float reach) override { pickReaches.push_back(reach); }
    void Highlight(int, bool) override {}
    void Select(int id) override { selects.push_back(id); }
    int Hp() override { return hp; }
    int HpMax() override { return hpMax; }
    int Mp() override { return mp; }
    int MpMax() override { return mpMax; }
    // The index goes straight into the array, so it must be 0 to 9; the bag, buff bar and party
    // getters below rely on their array sizes in the same way.
    QuickSlot QuickSlotAt(int i) override { return quick[i]; }
    void PressKey(int code) override { keys.push_back(code); }
    uint64_t BuffBarIcon(int i) override { return buffBar[i]; }
    int PouchState() override { return 0; }
    BagItem BagAt(int slot) override { return bag[slot]; }
    void UseBagItem(int slot) override { uses.push_back(slot); }
    int AmmunitionCount() override { return 1; }
    int FreePetBagSlots() override { return 0; }
    bool HasPartyWindow() override { return partyWindow; }
    bool InParty() override { return inParty; }
    PartyMember PartyMemberAt(int i) override { return members[i]; }
    // Any id resolves to the character's own position, which makes the distance to it zero.
    bool PositionOfId(int, Point* out) override {
        *out = own;
        return true;
    }
    int TechniqueSeconds(uint64_t) override { return 60; }
    void Stop() override {
        ++stops;
        running = false;  // the window's running flag: no engine step after a stop
    }
    // The fake does not consult this itself; the loop that steps the engine has to check it.
    bool running = true;

    int Count(int key) const {
        int n = 0;
        // Each comparison adds 0 or 1, so keys {5, 7, 5} give 2 for key 5.
        for (int k : keys)
            n += k == key;
        return n;
    }
};

// The run's inputs and what it sends.
class FakeSupplyHost : public autoplay::SupplyHost {
public:
    uint32_t ms = 100000;
    // Packets are copied in sending order, and the index i of Opcode, At64 and At32 counts into
    // this list.
    std::vector<std::vector<uint8_t>> sent;
    std::vector<autoplay::SupplyBagItem> bag;
    bool full[2] = {false, false};
    int carry = 100, maxCarry = 1000;
    uint64_t ammoId = 0;
    int64_t ammoCount = 0;
    std::vector<int> hud, rebirth;
    bool revivalBox = false, rebirthWindow = true;
    int revivalBuff = 0, stops = 0;

    uint32_t NowMs() override { return ms; }
    void Send(const std::vector<uint8_t>& p) override { sent.push_back(p); }
    std::vector<autoplay::SupplyBagItem> Bag() override { return bag; }
    bool StoreListFull(int list) override { return full[list]; }
    // Fixed, so purchases do not lower it.
    int64_t Money() override { return 5000; }
    int CarryWeight() override { return carry; }
    int MaxCarryWeight() override { return maxCarry; }
    uint64_t AmmunitionId() override { return ammoId; }
    int64_t AmmunitionCount() override { return ammoCount; }
    void HudCommand(int id) override { hud.push_back(id); }
    bool HudRevivalBoxShown() override { return revivalBox; }
    // Without the window the command is refused and leaves no entry in rebirth.
    bool RebirthWindowCommand(int id) override {
        if (rebirthWindow)
            rebirth.push_back(id);
        return rebirthWindow;
    }
    int RevivalBuff() override { return revivalBuff; }
    void StopAutoPlay() override { ++stops; }

    // The low byte comes first: bytes 2 and 3 holding 0x34, 0x12 give 0x1234. The packet needs at
    // least four bytes.
    uint16_t Opcode(size_t i) const { return static_cast<uint16_t>(sent[i][2] | sent[i][3] << 8); }
    uint64_t At64(size_t i, int at) const {
        uint64_t v = 0;
        // Copied because packet fields such as the one at 14 are not aligned for a 64-bit read; at
        // + 8 must stay within the packet.
        std::memcpy(&v, sent[i].data() + at, 8);
        return v;
    }
    uint32_t At32(size_t i, int at) const {
        uint32_t v = 0;
        std::memcpy(&v, sent[i].data() + at, 4);
        return v;
    }
};

}  // namespace fakes
