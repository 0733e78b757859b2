// The scripted partner of --partner: a second other player on the start map, Suri, of the
// other gender than the demo hero and of peaceful karma, who takes every couple proposal and
// master-and-disciple offer, agrees to a break-up and answers the bond's martial-arts requests.
#pragma once

#include <cstdint>
#include <string>

#include "devserver/ByteIo.h"

namespace devserver {

constexpr uint16_t kPartnerId = 2998;
constexpr const char* kPartnerName = "Suri";
// Where she stands, as an offset from the spawn point (x, z): right of the hero as the camera
// looks at the start (585, 370 on a 1024 x 768 screen), clear of the walker.
constexpr float kPartnerPlace[2] = {-7, -8};
constexpr uint8_t kPartnerSex = 2;  // the demo hero's is 1
constexpr uint8_t kPartnerLevel = 30;
constexpr uint8_t kPartnerClass = 1;

namespace couple {
constexpr uint16_t kRequest = 6009, kAnswer = 6010, kRecord = 6012;
constexpr uint16_t kBondRequest = 4160, kBondRequestAnswer = 4161, kBondAnswer = 4163;
constexpr uint16_t kRegisterTechnique = 4168, kTechniquesChanged = 4169;
constexpr uint16_t kDiscipleInfo = 4171, kPartnerTechniques = 4192, kPartnerClassAnswer = 4193;
constexpr uint16_t kBondItemRequest = 5692;
}  // namespace couple

// The 100 payload: count 1, Suri's id and her 276-byte record standing at (x, y, z) on map.
Bytes PartnerRecords(int32_t map, float x, float y, float z);
// A 68-byte couple message: command, value and the two names.
Bytes CouplePayload(int32_t command, int32_t value, const std::string& first,
                    const std::string& second);
// The 128-byte couple record: state, partner, level and points (state 0: all zero).
Bytes CoupleRecordPayload(int32_t state, const std::string& partner, int32_t level,
                          int32_t points);

}  // namespace devserver
