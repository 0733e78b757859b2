#pragma once
// The benefit state message (249) in its decoded form: the premium benefit and the PC-room
// benefit of the own character with their end times.
#include <cstdint>
#include <ctime>

struct ItemBuffState {
    uint8_t premiumKind = 0;
    std::tm premiumEnd{};  // local calendar time; filled only for an end time above 0
    int32_t premiumEndTime = 0;
    uint8_t pcRoomKind = 0;
    std::tm pcRoomEnd{};
    int32_t pcRoomEndTime = 0;
    int16_t position = 0;

    // The four fields in order; true only when exactly size (10) bytes were read.
    bool Read(const uint8_t* payload, int size);
};

// What a premium kind shows: its icon item (0 for none), the item the icon is built from, the
// premium level it sets (-1 unchanged) and the PC-room level (-1 unchanged).
struct BenefitKind {
    int kind;
    uint32_t iconItem;
    uint32_t shownItem;
    int premiumLevel;
    int pcRoomLevel;
};
// Null for a kind without an icon.
const BenefitKind* FindBenefitKind(int kind);
