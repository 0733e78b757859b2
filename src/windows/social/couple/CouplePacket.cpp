/*
 * Packs and unpacks the couple packets and holds the rules for couple techniques, level gauges,
 * notice dates and gift items. A request goes from CouplePacket through Payload into
 * BuildCoupleRequest, which sets a six-byte head before it. Incoming packets pass the checks in
 * Read before FromPayload takes out the fields. CoupleRecord keeps the raw bytes that Replace
 * accepted and decodes them on each query. Payload and FromPayload use the same offsets and must
 * be changed together.
 */
#include "windows/social/couple/CouplePacket.h"

#include <cstring>

#include "net/NetReader.h"
#include "net/PacketFields.h"
#include "windows/manager/UserFiles.h"

namespace {

using packet_fields::S32;
using packet_fields::U16;
// Clearing the field first ensures an ending zero after the shortened copy, and makes a null name
// an empty one.
void CopyName(char* out, const char* name) {
    std::memset(out, 0, kCoupleNameSize);
    if (name)
        std::memcpy(out, name, strnlen(name, kCoupleNameSize - 1));
}

constexpr uint64_t kCoupleTechniques[] = {100301, 200301, 300301, 400301, 500301,
                                          800301, 900301, 601201, 601202};

}  // namespace

void CouplePacket::SetNames(const char* firstName, const char* secondName) {
    CopyName(first, firstName);
    CopyName(second, secondName);
}

// The names start at bytes 8 and 23, and the seven args fill bytes 40 to 67. Gaps stay zero.
std::vector<uint8_t> CouplePacket::Payload() const {
    std::vector<uint8_t> p(kCouplePacketSize, 0);
    PutU32(p.data(), command);
    PutU32(p.data() + 4, value);
    std::memcpy(p.data() + 8, first, strnlen(first, kCoupleNameSize - 1));
    std::memcpy(p.data() + 23, second, strnlen(second, kCoupleNameSize - 1));
    for (int i = 0; i < 7; ++i)
        PutU32(p.data() + 40 + 4 * i, args[i]);
    return p;
}

CouplePacket CouplePacket::FromPayload(const uint8_t* b) {
    CouplePacket p;
    p.command = S32(b, 0);
    p.value = S32(b, 4);
    std::memcpy(p.first, b + 8, kCoupleNameSize - 1);
    std::memcpy(p.second, b + 23, kCoupleNameSize - 1);
    for (int i = 0; i < 7; ++i)
        p.args[i] = S32(b, 40 + 4 * i);
    return p;
}

// A length of 0 or less skips the buffer check. Longer payloads pass, and on false out is
// unchanged.
bool CouplePacket::Read(const uint8_t* packet, int length, uint16_t opcode, CouplePacket* out) {
    if (!packet || U16(packet, 2) != opcode || U16(packet, 4) < kCouplePacketSize)
        return false;
    if (length > 0 && length < kCoupleRequestLength)
        return false;
    *out = FromPayload(packet + 6);
    return true;
}

std::vector<uint8_t> BuildCoupleRequest(uint16_t ownId, const CouplePacket& p) {
    std::vector<uint8_t> out(6, 0);
    // Low byte first: id 0x1234 is written as 0x34, 0x12.
    out[0] = static_cast<uint8_t>(ownId);
    out[1] = static_cast<uint8_t>(ownId >> 8);
    out[2] = static_cast<uint8_t>(CoupleOpcode::kRequest);
    out[3] = static_cast<uint8_t>(CoupleOpcode::kRequest >> 8);
    out[4] = kCouplePacketSize;
    const std::vector<uint8_t> payload = p.Payload();
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// The action follows the six-byte head, whose id and size fields stay 0.
std::vector<uint8_t> BuildCoupleAction(uint8_t action) {
    std::vector<uint8_t> out(7, 0);
    out[2] = static_cast<uint8_t>(CoupleOpcode::kAction);
    out[6] = action;
    return out;
}

int32_t CoupleRecord::I32(int off) const {
    return S32(bytes, off);
}

std::string CoupleRecord::Partner() const {
    return std::string(reinterpret_cast<const char*>(bytes + 20), strnlen(reinterpret_cast<const char*>(bytes + 20), 14));
}

std::string CoupleRecord::RingText() const {
    return std::string(reinterpret_cast<const char*>(bytes + 92), strnlen(reinterpret_cast<const char*>(bytes + 92), 32));
}

// Here the size must match exactly. A refused packet leaves the old record standing.
bool CoupleRecord::Replace(const uint8_t* packet, int length) {
    if (!packet || U16(packet, 2) != CoupleOpcode::kRecord || U16(packet, 4) != kCoupleRecordSize)
        return false;
    if (length > 0 && length < 6 + kCoupleRecordSize)
        return false;
    std::memcpy(bytes, packet + 6, kCoupleRecordSize);
    // The partner's name takes the 14 bytes from 20 to 33; this zero ends it.
    bytes[34] = 0;
    return true;
}

bool IsCoupleSkillId(uint64_t id) {
    for (uint64_t t : kCoupleTechniques)
        if (t == id)
            return true;
    return false;
}

uint64_t ClassCoupleTechnique(int ownClass) {
    switch (ownClass) {
        case 1: return 100301;
        case 2: return 200301;
        case 3: return 300301;
        case 4: return 400301;
        case 5: return 500301;
        case 11: return 800301;
        case 12: return 900301;
        default: return 0;
    }
}

// Every value other than 1 gets the second technique.
uint64_t GenderCoupleTechnique(int gender) {
    return gender == 1 ? 601201 : 601202;
}

const int32_t CoupleLevelPoints[12] = {0,    35000, 30000, 21000, 14700, 10290,
                                       7203, 5042,  3025,  1513,  605,   0};

// The gauge runs from the next level's points up to this level's: level 1 with 32000 points gives
// 32000 - 30000 = 2000 of 5000. Level 10 needs the table's closing 0. The value is not clamped.
bool CoupleGauge(int level, int64_t points, int64_t* value, int64_t* maximum) {
    if (level < 1 || level > 10)
        return false;
    *value = points - CoupleLevelPoints[level + 1];
    *maximum = int64_t{CoupleLevelPoints[level]} - CoupleLevelPoints[level + 1];
    return true;
}

CoupleDate BreakUpNoticeDate(std::time_t breakUpTime) {
    // Eight calendar days on from the local break-up date; mktime carries the day over the
    // month's and the year's end (and over a change of summer time).
    std::tm t{};
    localtime_r(&breakUpTime, &t);
    // March 28 becomes day 36, which mktime turns into April 5.
    t.tm_mday += 8;
    t.tm_isdst = -1;
    std::mktime(&t);
    return {t.tm_mon + 1, t.tm_mday};
}

// Returns the indexes of the emptied records; a null array gives none.
std::vector<int> ClearCoupleShortcuts(ShortcutRecord* records, int count) {
    std::vector<int> cleared;
    for (int i = 0; records && i < count; ++i)
        if (IsCoupleSkillId(records[i].id)) {
            records[i] = ShortcutRecord{};
            cleared.push_back(i);
        }
    return cleared;
}

// Both ends belong to the range, which makes three ids.
bool IsCoupleGiftItem(uint64_t id) {
    return id >= 1000000891 && id <= 1000000893;
}
