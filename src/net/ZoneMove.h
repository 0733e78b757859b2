#pragma once
// Zone moves. Within the connected server a character's new place and map arrive as
// AckUserWarp (121). A map served by another zone server comes with a zone login order (210):
// the game connection reconnects to the given host and port and announces itself with the
// zone-login record (218) once a second until the result (219) arrives; success is confirmed
// with 211.
#include <cstdint>

class CharParser;

namespace ZoneOpcode {
constexpr uint16_t kWarp = 121;
constexpr uint16_t kLoginOrder = 210;
constexpr uint16_t kLoginConfirm = 211;
constexpr uint16_t kLogin = 218;
constexpr uint16_t kLoginResult = 219;
}  // namespace ZoneOpcode

constexpr int kZoneBlockSize = 40;        // the payload of opcode 210
constexpr int kZoneLoginRecordSize = 68;  // the payload of 218 and 211
constexpr uint16_t kZoneClientVersion = 227;
constexpr uint32_t kZoneLoginIntervalMs = 1000;
constexpr int kWarpPacketSize = 26;

struct ZoneLoginState {
    uint8_t warpPending = 0;
    uint32_t lastSend = 0;  // timeGetTime of the last 218 (or of the order)
    uint8_t block[kZoneBlockSize] = {};
    uint8_t loginDone = 0;
    uint32_t doneTime = 0;  // GetTickCount of the success
};
ZoneLoginState& ZoneState();

void ZoneLoginOrder(const uint8_t* packet, int length);
// The zone-login record from the stored order: 218 while waiting, 211 to confirm.
void SendZoneLogin(uint16_t opcode = ZoneOpcode::kLogin);
void BuildZoneLoginRecord(uint8_t out[kZoneLoginRecordSize]);
void ZoneLoginResult(const uint8_t* packet, int length);
void AckUserWarp(CharParser& parser, const uint8_t* packet, int length);
// Every kind-8 message: 218 again once a second while the result is awaited.
void ZoneLoginTick();

// The first network adapter's address as 12 upper-case hex digits, empty without an adapter.
void GetMacAddressText(char* destination, int size);
// The strip of map 801 that decides flag 0x0004 of a character record.
bool IsInArenaStrip(float x, float z);

void ResetZoneMoveForTests();
