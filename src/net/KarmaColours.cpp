/*
 * Tests the limits from the top down, so the first one reached decides: -500 gives 0xFFFFDCDE,
 * -501 gives 0xFFFF9AA0.
 */
#include "net/KarmaColours.h"

uint32_t KarmaBandColour(int32_t karma) {
    if (karma >= 0)
        return 0xFFFFFFFF;
    if (karma >= -500)
        return 0xFFFFDCDE;
    if (karma >= -5000)
        return 0xFFFF9AA0;
    if (karma >= -10000)
        return 0xFFFF4753;
    if (karma >= -30000)
        return 0xFFFF0000;
    return 0;
}
