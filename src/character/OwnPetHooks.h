#pragma once
// What the own character's link asks of its pet object (after a warp, at a reset); the pet
// layer above fills it in its install.
class OBJECT;

struct OwnPetHooks {
    void (*setWarpFlag)(OBJECT* pet, bool on) = nullptr;
    int (*stateValue)(OBJECT* pet) = nullptr;
};
OwnPetHooks& TheOwnPetHooks();
