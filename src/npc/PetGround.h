#pragma once
// The owner's terrain attribute word as the pet's code reads it: the ground layer the pet walks
// and mounts on.
#include <cstdint>

class OBJECT;

// Through the pet links; 0 without an owner or the link.
int32_t PetOwnerAttribute(OBJECT* owner);
