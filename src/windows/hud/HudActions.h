#pragma once
// What the HUD's buttons, boxes and actions ask of the world, the own character and the windows
// around the HUD; the one-shot pending bytes of the requests the HUD sends; and the readers of
// the answers the HUD handles (PK mode, look around, play time).
#include <cstdint>
#include <functional>

#include "windows/manager/HudActionLinks.h"

class OBJECT;

constexpr uint16_t kEmoteOpcode = 36;
constexpr uint16_t kPartyInviteOpcode = 48;
constexpr uint16_t kPartyLeaveOpcode = 54;
constexpr uint16_t kCommand60Opcode = 60;
constexpr uint16_t kTradeRequestOpcode = 151;
constexpr uint16_t kGuildInviteOpcode = 231;
constexpr uint16_t kPkModeOpcode = 4117;
constexpr uint16_t kPkModeAnswerOpcode = 4118;
constexpr uint16_t kPlayTimeOpcode = 6356;
constexpr uint16_t kSavedPlacesOpcode = 4107;
constexpr uint16_t kLookAroundOpcode = 6418;
constexpr uint16_t kLookAroundAnswerOpcode = 6419;
constexpr uint16_t kPremiumRebirthOpcode = 5924;
constexpr uint16_t kUseItemOpcode = 58;
// Requests whose header names a payload size other than the bytes sent; the server reads them
// by their frame's length and expects these sizes.
constexpr int kEmoteSent = 7, kEmoteHeaderSize = 0;
constexpr int kPartyInviteSent = 38, kPartyInviteHeaderSize = 6;
constexpr int kLookAroundSent = 110, kLookAroundHeaderSize = 2648;
constexpr int kLookAroundAnswerSize = 6 + 8 + kLookAroundRecords * kItemRecordSize;
constexpr int kLookAroundTitleSize = 24;
constexpr int kPkModeAnswerSize = 8;
constexpr int kPlayTimeMinSize = 10;
constexpr int kUseItemSent = 34;
constexpr uint32_t kReviveGuardMs = 3000;
constexpr uint64_t kTicketItemId = 1000000306;

// The answer 6419's fields; false when the packet is shorter than its fixed part.
struct LookAroundAnswer {
    int32_t result = 0;
    int32_t characterId = 0;
    LookAroundRecord records[kLookAroundRecords];
};
bool ReadLookAroundAnswer(const uint8_t* packet, int length, LookAroundAnswer* out);
// Whether an item's uses are its stored value modulo 1,000.
bool UsesCountedModulo(uint64_t itemId);
// The look-around title "%s(%d)", cut to 24 bytes (always terminated).
void FormatLookAroundTitle(char* out, const char* name, int level);

// The play-time notice: hours and mode (mode 0 when the size field is 4 or less); false when
// the packet is too short for the hours.
bool ReadPlayTimeNotice(const uint8_t* packet, int length, int32_t* hours, int32_t* mode);

