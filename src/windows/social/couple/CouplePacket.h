#pragma once
// The couple traffic: one 68-byte record (CouplePacket) carries every couple request (6009 to
// the server), every notification (6009 from it) and every answer (6010, its command is the
// answer code); 6012 brings the own character's couple state (CoupleRecord, 128 bytes). Also
// the couple rules the windows share: the couple techniques, the level point bounds, the
// break-up notice date and the clean-up of the shortcuts.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace CoupleOpcode {
constexpr uint16_t kRequest = 6009;  // also the notifications
constexpr uint16_t kAnswer = 6010;
constexpr uint16_t kRecord = 6012;
constexpr uint16_t kAction = 36;
}  // namespace CoupleOpcode

constexpr int kCouplePacketSize = 68;
constexpr int kCoupleRequestLength = 6 + kCouplePacketSize;
constexpr int kCoupleNameSize = 15;  // 14 characters and a zero
constexpr int kCoupleRecordSize = 128;

struct CouplePacket {
    int32_t command = 0;
    int32_t value = 0;
    char first[kCoupleNameSize] = {};
    char second[kCoupleNameSize] = {};
    int32_t args[7] = {};

    // Names are cut to 14 characters; a null name stays empty.
    void SetNames(const char* firstName, const char* secondName);
    std::vector<uint8_t> Payload() const;
    // From a received 6009/6010 packet (header included): false for another opcode or when
    // the packet is shorter than 74 bytes (size word or received length). The names end at
    // their 15th byte whatever arrived.
    static bool Read(const uint8_t* packet, int length, uint16_t opcode, CouplePacket* out);
    static CouplePacket FromPayload(const uint8_t* payload);
};

// The request as it goes out: the header (own id, 6009, size 68) and the payload, 74 bytes.
std::vector<uint8_t> BuildCoupleRequest(uint16_t ownId, const CouplePacket& p);
// The action request of the proposal's outcome: opcode 36, header id 0 and size 0, one byte.
std::vector<uint8_t> BuildCoupleAction(uint8_t action);

class CoupleRecord {
public:
    uint8_t bytes[kCoupleRecordSize] = {};

    int32_t State() const { return I32(0); }
    std::string Partner() const;
    int32_t BreakUpState() const { return I32(48); }
    int32_t BreakUpTime() const { return I32(52); }
    int32_t Level() const { return I32(56); }
    int32_t Points() const { return I32(60); }
    bool Married() const { return bytes[64] != 0; }
    int32_t WeddingDate() const { return I32(80); }
    std::string RingText() const;
    // From a 6012 packet: only a size word of exactly 128 (and, when the length is known, the
    // whole record there) replaces the record; byte 34 then ends the partner name.
    bool Replace(const uint8_t* packet, int length);

private:
    int32_t I32(int off) const;
};

// The class and gender couple techniques: 100301 .. 500301, 800301, 900301, 601201, 601202.
bool IsCoupleSkillId(uint64_t id);
// The class couple technique of a class (0 for a class without one); the gender technique.
uint64_t ClassCoupleTechnique(int ownClass);
uint64_t GenderCoupleTechnique(int gender);

extern const int32_t CoupleLevelPoints[12];
// The gauge of a level 1 to 10: points above the level's lower bound of the level's span;
// false for any other level (the gauge keeps its value).
bool CoupleGauge(int level, int64_t points, int64_t* value, int64_t* maximum);

// The date the break-up notice names: eight days after the break-up time, as a local date.
struct CoupleDate {
    int month = 0;  // 1..12
    int day = 0;
};
CoupleDate BreakUpNoticeDate(std::time_t breakUpTime);

// Zeroes every shortcut whose id is a couple technique (IsCoupleSkillId: 900301 too); the
// indexes of the zeroed records.
struct ShortcutRecord;
std::vector<int> ClearCoupleShortcuts(ShortcutRecord* records, int count);

// The couple gift items 1000000891 .. 1000000893.
bool IsCoupleGiftItem(uint64_t id);
