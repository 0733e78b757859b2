/*
 * Queues movement destinations in a fixed ring and turns them into movement reports for the
 * server. Push fills the ring, and Process takes the oldest entry, has SendReport build and send
 * it, then clears sendAllowed. Nothing here sets that flag again, so the caller must do so before
 * the next report. While it is clear, Process discards whatever has been queued rather than
 * keeping it.
 */
#include "net/PosUnit.h"

#include <cmath>
#include <cstring>

#include "framework/GameGlobals.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "net/CLSock.h"
#include "net/NetHooks.h"
#include "net/NetReader.h"
#include "platform/base/Clock.h"

namespace {
void PutF32(uint8_t* p, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    PutU32(p, u);
}
}  // namespace

PosUnit::PosUnit() : createdTick(platform::base::GetTickCount()) {}

bool PosUnit::Push(float x, float y, float z, int32_t targetSlot) {
    if (count_ == kPosUnitEntries)
        return false;
    entries_[write_] = PosEntry{x, y, z, targetSlot};
    // Wraps within the ring: after slot 9 comes slot 0.
    write_ = (write_ + 1) % kPosUnitEntries;
    ++count_;
    return true;
}

bool PosUnit::Pop(PosEntry& out) {
    if (count_ == 0)
        return false;
    out = entries_[read_];
    read_ = (read_ + 1) % kPosUnitEntries;
    --count_;
    return true;
}

void PosUnit::Drain() {
    PosEntry e;
    while (Pop(e)) {
    }
}

void PosUnit::Process() {
    if (count_ == 0)
        return;
    if (!sendAllowed) {
        Drain();
        return;
    }
    PosEntry e;
    if (Pop(e)) {
        SendReport(e);
        sendAllowed = false;
    }
}

void PosUnit::BuildReport(const PosEntry& entry, uint8_t out[6 + kMoveReportPayload]) {
    // The caller's buffer is uninitialised, and bytes 7 to 9 and 44 to 45 are not written below;
    // this makes them zero.
    std::memset(out, 0, 6 + kMoveReportPayload);
    NetHooks& hooks = NetServices();
    float pos[3] = {};
    hooks.LocalPlayerPosition(pos);
    int first = 0, second = 0;
    hooks.LocalPlayerMoveStyle(first, second);
    PutU16(out, static_cast<uint16_t>(OwnObjectId()));
    PutU16(out + 2, GameOpcode::kMoveReport);
    PutU16(out + 4, kMoveReportPayload);
    out[6] = kMoveReportStateByte;
    PutF32(out + 10, entry.x);
    PutF32(out + 14, entry.y);
    PutF32(out + 18, entry.z);
    PutF32(out + 22, pos[0]);
    PutF32(out + 26, pos[1]);
    PutF32(out + 30, pos[2]);
    // Packs both values into one field: first 1 and second 2 give 258.
    PutU32(out + 34, static_cast<uint32_t>((first << 8) | second));
    // Distance on the ground only, height left out: 3 along x and 4 along z give 5.
    const float dx = entry.x - pos[0], dz = entry.z - pos[2];
    PutF32(out + 38, std::sqrt(dx * dx + dz * dz));
    // Stays 0xFFFF when the entry has no target or its slot holds no object by now.
    uint16_t target = 0xFFFF;
    if (entry.targetSlot != kNoSlot)
        if (OBJECT* o = ObjectAt(entry.targetSlot))
            target = static_cast<uint16_t>(o->objectId);
    PutU16(out + 42, target);
}

void PosUnit::SendReport(const PosEntry& entry) {
    uint8_t report[6 + kMoveReportPayload];
    BuildReport(entry, report);
    if (CLSock* c = GameConnection())
        c->SendPacket(report, sizeof report);
}
