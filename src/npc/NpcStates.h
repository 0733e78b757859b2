#pragma once
// The states of an NPC's machine. Each is a process-wide singleton and keeps nothing of its
// own: the server decides, the NPC's messages change the state, and a state only plays the
// motions, lands the hits at the hit frames, moves the model by its root travel and fades.
#include "npc/TcStateMachine.h"

class NPC1;

#define NPC_STATE(Name)                                        \
    class Name final : public TcStateBasis<NPC1> {             \
    public:                                                    \
        static Name& Instance();                               \
        void Enter(NPC1* npc) override;                        \
        void Execute(NPC1* npc) override;                      \
        void Exit(NPC1* npc) override;                         \
        bool OnMessage(NPC1*, const Telegram&) override { return false; } \
    }

NPC_STATE(TcNpcGlobal);
NPC_STATE(TcNpcStand);
NPC_STATE(TcNpcMove);
NPC_STATE(TcNpcAttack);
NPC_STATE(TcNpcCasting);
NPC_STATE(TcNpcStun);
NPC_STATE(TcNpcDead);

#undef NPC_STATE

// The motion numbers the states play.
namespace NpcMotion {
constexpr int kStand = 21;
constexpr int kWalk = 22;
constexpr int kRun = 23;
constexpr int kHit = 24;
constexpr int kDeath = 27;
constexpr int kAttack1 = 28;
constexpr int kAttack2 = 29;
constexpr int kAttack3 = 30;
constexpr int kAttack4 = 31;
}  // namespace NpcMotion

// Seconds of the dying fade and the revive.
constexpr float kNpcFadeSeconds = 2.5f;

// The multi-target attack record as the parser hands it over with message 1014 and slot 0xFFFF.
struct NpcMultiAttackRecord {
    int32_t npcId, count, motion;
    float pos[3];
    uint16_t ids[20];
    int32_t damages[20], results[20];
};
