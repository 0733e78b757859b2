#pragma once
// Guild war on the client: the members a master names for a war, the requests that carry them
// (4156 the entry, 4149 the list the server asks for), the arrival report, the war's state
// messages and the clock arithmetic of the score board. The windows are InterMunpa (the guild
// window holds the participants) and InterMunpaWar (the score board of maps 7001 and 7101).
#include <cstdint>

#include "framework/WarState.h"  // kWarNameSize: a character's name in either war's records
// At most this many names travel in a war request; further selected members stay at home.
constexpr int kWarMaxNames = 48;
constexpr int kWarRequestPayload = 752;
constexpr int kWarRequestBytes = 6 + kWarRequestPayload;
constexpr int kWarStartPoints = 10000;
// The other characters' records an index of state 6 may name.
constexpr int kWarCharacterRecords = 3000;

namespace GuildWarOpcode {
constexpr uint16_t kAskParticipants = 4148;  // answer: the server wants the list
constexpr uint16_t kParticipants = 4149;     // request: the list
constexpr uint16_t kParticipantResult = 4150;
constexpr uint16_t kState = 4151;            // request (arrival, sub 2) and answer (state)
constexpr uint16_t kScores = 4153;
constexpr uint16_t kCancel = 4154;
constexpr uint16_t kCancelResult = 4155;
constexpr uint16_t kEntry = 4156;
constexpr uint16_t kEntryResult = 4157;
constexpr uint16_t kTextNotice = 4158;
}  // namespace GuildWarOpcode

struct WarParticipantEntry {
    char name[kWarNameSize + 1] = {};
    uint8_t selected = 0;
    int16_t grade = 0;
    int16_t presence = 0;
};

// The arrival report's first-value flag (process-wide: set by the first report after a war,
// cleared when the war closes).
extern uint8_t WarArrivalReported;

// The payload bytes a guild-war answer needs before it is read; -1 when it is no war answer.
int GuildWarAnswerMinimum(uint16_t opcode);

// The names of the selected entries, officers' entry i before members' entry i (i = 0..69), at
// most kWarMaxNames of them into names (kWarMaxNames x 15 bytes); returns the count written.
int CollectWarNames(const WarParticipantEntry* officers, const WarParticipantEntry* members,
                    int entries, char (*names)[kWarNameSize]);

// The arrival report (4151 sub-command 2 with the value) into out (14 bytes); returns 14.
int BuildWarArrival(int32_t value, uint8_t* out);

// The score board's clock: minutes and seconds shown for the seconds left (59:59 from an hour
// on, 0:00 for nothing left or less).
void WarClockDigits(int32_t seconds, int32_t* minutes, int32_t* secondsPart);
// One second tick of the board's clock: the seconds left after `elapsedMs` since the last tick
// (`lastTick` 0 before the first one).
int32_t WarClockStep(int32_t secondsLeft, uint32_t elapsedMs, uint32_t lastTick);
// A team's shown score for the server's value: on map 7001 the start points count down (never
// below 0), on map 7101 the value itself; -1 on other maps (the board ignores it).
int32_t WarTargetScore(int map, int32_t value);
