#pragma once
// Two small members of the NPC family. The stone NPC turns message 275 away unless told to take
// it. PET is an NPC-family companion (class 47) that follows an owner object at a distance and
// can play a short chain of action motions; the game's own pets are TcPet, not this.
#include <cstdint>
#include <functional>

#include "npc/NPC1.h"

constexpr int32_t kNpcPetClass = 47;
constexpr uint32_t kNpcPetStepMs = 800;     // at most one follow step in this time
constexpr float kNpcPetFollowFrom = 6.0f;   // the owner farther than this: a step
constexpr float kNpcPetRunFrom = 20.0f;     // this far or more: a run
constexpr float kNpcPetStandOff = 5.0f;     // the step ends this far from the owner
constexpr float kNpcPetSpeedFrom = 12.0f;   // beyond it the steps speed up by distance / 12
constexpr int kNpcStoneRefused = 275;
constexpr float kNpcPetApproach = 7.0f;     // the approach point's distance from its target
constexpr uint16_t kNpcPetMoveReport = 7;   // the movement report's opcode
constexpr int kNpcPetMoveReportSize = 46;   // header and payload

class CNPCStone : public NPC1 {
public:
    explicit CNPCStone(int32_t entityId);
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    int32_t acceptMessage275 = 0;
};

namespace NpcPetAction {
constexpr int32_t kFollow = 0;
constexpr int32_t kChain = 1;
constexpr int32_t kPosing = 2;
}  // namespace NpcPetAction

class PET : public NPC1 {
public:
    // The clock (milliseconds) and the random numbers the follow step draws; the defaults are
    // the process tick count and rand().
    using Clock = std::function<uint32_t()>;
    using Random = std::function<uint32_t()>;
    explicit PET(int32_t entityId, Clock clock = {}, Random random = {});
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // Follows the object in the slot with the model of the NPC number, starting at its feet.
    void Create(int32_t ownerSlot, int32_t npcNumber);
    void FollowStep();
    void ChainStep();
    // The point 7 units from the target towards the pet, on the ground; the pet's own place
    // when that point lies within 1 unit of it (or the target stands where the pet does).
    // False when the target answers no position.
    bool ApproachPoint(OBJECT* target, float out[3]) const;
    // The movement report to the game connection: the move target, the model's place on the
    // ground and the walk's fixed words (unset bytes of the record go out as zeros).
    void SendMoveReport() const;

    uint32_t lastStepTick = 0;
    uint32_t createdTick = 0;
    int32_t ownerSlot = kNoSlot;
    OBJECT* owner = nullptr;
    int32_t petAction = NpcPetAction::kFollow;
    int32_t chainStep = 0;
    // The last step's record and speed factor (what the pet sent itself).
    NpcMoveRecord lastMove;
    float lastSpeed = 1.0f;

private:
    uint32_t Now() const;
    bool OwnerPosition(float out[3]) const;
    Clock clock_;
    Random random_;
};

// The chain's repeats of its last motion, shared by every such pet.
int32_t& NpcPetChainRepeats();
