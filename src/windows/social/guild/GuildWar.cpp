/*
 * Helpers for the guild war's packets and score board, plus the one flag that remembers whether an
 * arrival was reported. They give the minimum answer lengths, gather the chosen names, lay out the
 * arrival report and work out the clock and the shown scores.
 */
#include "windows/social/guild/GuildWar.h"

#include <cstring>
#include <initializer_list>

uint8_t WarArrivalReported = 0;

int GuildWarAnswerMinimum(uint16_t opcode) {
    switch (opcode) {
        case GuildWarOpcode::kAskParticipants: return 0;
        case GuildWarOpcode::kParticipantResult:
        case GuildWarOpcode::kCancelResult:
        case GuildWarOpcode::kEntryResult:
        case GuildWarOpcode::kTextNotice: return 4;
        case GuildWarOpcode::kState:
        case GuildWarOpcode::kScores: return 8;
        // Callers must test for a negative result, since 0 is the valid minimum of an answer that
        // needs no payload.
        default: return -1;
    }
}

int CollectWarNames(const WarParticipantEntry* officers, const WarParticipantEntry* members,
                    int entries, char (*names)[kWarNameSize]) {
    int n = 0;
    for (int i = 0; i < entries && n < kWarMaxNames; ++i)
        for (const WarParticipantEntry* e : {&officers[i], &members[i]})
            if (e->selected && n < kWarMaxNames) {
                std::memset(names[n], 0, kWarNameSize);
                // A name that fills all 15 bytes is stored without a terminating zero; a shorter
                // one is zero-padded.
                std::memcpy(names[n], e->name, strnlen(e->name, kWarNameSize));
                ++n;
            }
    return n;
}

int BuildWarArrival(int32_t value, uint8_t* out) {
    std::memset(out, 0, 14);
    out[2] = static_cast<uint8_t>(GuildWarOpcode::kState & 0xFF);
    out[3] = static_cast<uint8_t>(GuildWarOpcode::kState >> 8);
    out[4] = 8;
    out[6] = 2;
    for (int i = 0; i < 4; ++i)
        out[10 + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    return 14;
}

void WarClockDigits(int32_t seconds, int32_t* minutes, int32_t* secondsPart) {
    if (seconds >= 3600) {
        *minutes = *secondsPart = 59;
    } else if (seconds <= 0) {
        *minutes = *secondsPart = 0;
    } else {
        *minutes = seconds / 60;
        *secondsPart = seconds % 60;
    }
}

int32_t WarClockStep(int32_t secondsLeft, uint32_t elapsedMs, uint32_t lastTick) {
    const int32_t d = static_cast<int32_t>(elapsedMs / 1000);
    // An ordinary tick takes its whole seconds; the first tick (no last tick: the elapsed time is
    // the clock's whole reading), a pause longer than the clock and a pause of several seconds
    // take one second only.
    if (secondsLeft < d || (d > 1 && lastTick != 0 && d < secondsLeft))
        return secondsLeft - 1 < 0 ? 0 : secondsLeft - 1;
    // With 100 seconds left and 5000 ms elapsed, a non-zero lastTick has already returned 99
    // above; a zero one arrives here and gives 95.
    const int32_t left = secondsLeft - d;
    return left < 0 ? 0 : left;
}

int32_t WarTargetScore(int map, int32_t value) {
    if (map == 7001) {
        const int64_t left = int64_t{kWarStartPoints} - value;
        // A value of 2500 leaves 7500; 12000 would leave -2000 and shows 0.
        return left < 0 ? 0 : static_cast<int32_t>(left);
    }
    if (map == 7101)
        return value;
    return -1;
}
