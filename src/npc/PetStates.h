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
PET_STATE(TcPetAttack);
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
