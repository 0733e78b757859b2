#pragma once
// The name colours of the karma bands, as the player records and the own character show them.
#include <cstdint>

// White from 0 up, then pinker to red down to -30000; 0 below that, where no band applies.
uint32_t KarmaBandColour(int32_t karma);
