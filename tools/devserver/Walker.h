// The scripted other player of --walker: one character on the start map that every client
// entering the map is told about (a 100 record), and that walks round a square near the spawn
// point, one corner every few seconds (a 101 move to everyone on the map).
#pragma once

#include <cstdint>

#include "devserver/ByteIo.h"

namespace devserver {

// The walker's server id: the last of the character ids, kept from the connections.
constexpr uint16_t kWalkerId = 2999;
constexpr const char* kWalkerName = "Walker";
// The bow it carries: the demo item table's bow (tools/datatool/sources/tables.txt), whose id's
// digits name its model (kind 4, number 1): its attacks fly as arrows.
constexpr uint64_t kWalkerBowItemId = 400000001;
// Its corners, as offsets from the spawn point (x, z), in walking order.
constexpr float kWalkerCorners[4][2] = {{-5, -25}, {5, -25}, {5, -35}, {-5, -35}};

struct WalkerState {
    int corner = 0;         // the corner it stands on or walks to
    uint64_t next_move = 0;  // when the next move goes out (0: not yet started)
    int moves = 0;
};

// The 100 payload: count 1, the walker's id and its 276-byte record standing at (x, y, z) on map.
Bytes WalkerRecords(int32_t map, float x, float y, float z);
// The 101 payload of a walk from (fx, fy, fz) to (tx, ty, tz).
Bytes WalkerMove(float fx, float fy, float fz, float tx, float ty, float tz);

// What an attack on the walker does: fixed damage, one hit.
constexpr int32_t kWalkerAttackDamage = 105;
constexpr int32_t kWalkerShotDamage = 7;  // the walker's answer to its first hit
constexpr int32_t kWalkerKarma = 20000;
// The 72-byte attack-result payload (opcode 10) of a hit on target with damage at (x, y, z).
Bytes AttackResult(uint16_t target, int32_t damage, int32_t skill, float x, float y, float z);

}  // namespace devserver
