#pragma once
// The pet's states: every state is one object of the process, shared by all pets.
#include "npc/TcStateMachine.h"

class TcPet;

#define PET_STATE(Name)                                         \
    class Name final : public TcStateBasis<TcPet> {             \
    public:                                                     \
        static Name& Instance() {                               \
            static Name state;                                  \
            return state;                                       \
        }                                                       \
        void Enter(TcPet* pet) override;                        \
        void Execute(TcPet* pet) override;                      \
        void Exit(TcPet* pet) override;                         \
        bool OnMessage(TcPet* pet, const Telegram& t) override; \
    }

PET_STATE(TcPetGlobal);
PET_STATE(TcPetStand);
PET_STATE(TcPetMove);
PET_STATE(TcPetRevisionMove);
PET_STATE(TcPetAttack);
PET_STATE(TcPetBuff);
PET_STATE(TcPetAction);
PET_STATE(TcPetGoUser);
PET_STATE(TcPetRide);
PET_STATE(TcPetRideMove);
PET_STATE(TcPetDead);

#undef PET_STATE

// The owner's telegrams to its pet.
namespace PetTelegram {
constexpr int kGoToOwner = 3;
constexpr int kGoToOwnerB = 4;
constexpr int kRiderMoves = 30;
constexpr int kOwnerMoved = 0xFFFE;
constexpr int kOwnerStopped = 0xFFFF;
}  // namespace PetTelegram

// Shared steps of the pet states.
constexpr float kPetFlinchYaw = 0.785398f;  // the flinch's turn (a quarter of a half turn)
// The flinch of a critical hit: its motion with the yaw offset, then resumeMotion again; true
// while it runs (the state does nothing else).
bool PetFlinchStep(TcPet* pet, int resumeMotion, int resumeMode);
void PetEndFlinch(TcPet* pet);
// A pending buff or ride skill (the shared helper, with the pet's values by role); true taken.
bool PetRideOrBuff(TcPet* pet);
// One frame of a walk through the shared step: the pet's travel this frame (the run's at its
// animation rate, never past moveTarget) along its heading to moveTarget, through the terrain's
// move test; true when the pet moved or was stopped, false when it could not step.
bool PetStep(TcPet* pet);
// The walk's arrival test: an axis has arrived once the sign of moveTarget - position on it
// turned against the sign kept since the leg began (or became 0), and stays so until the next
// leg; true when both have.
bool PetArrived(TcPet* pet);
