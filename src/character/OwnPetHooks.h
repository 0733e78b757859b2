#pragma once
// What the own character's link asks of its pet object (after a warp, at a reset); the pet
// layer above fills it in its install.
#include <cstdint>

class OBJECT;

struct OwnPetHooks {
    void (*setWarpFlag)(OBJECT* pet, bool on) = nullptr;
    int (*stateValue)(OBJECT* pet) = nullptr;
    // The own character was struck by the object in attackerSlot: a defending pet answers.
    void (*ownerStruck)(OBJECT* pet, int32_t attackerSlot) = nullptr;
};
OwnPetHooks& TheOwnPetHooks();
