#pragma once
// A small queue of movement destinations and the movement report (opcode 7) made from one of
// them. Nothing in the client creates one yet; whoever does decides when sending is allowed.
#include <cstdint>

constexpr int kPosUnitEntries = 10;
constexpr int kMoveReportPayload = 40;
constexpr int kMoveReportStateByte = 2;

struct PosEntry {
    float x = 0, y = 0, z = 0;
    int32_t targetSlot = 0xFFFF;  // object-table slot, 0xFFFF none
};

class PosUnit {
public:
    PosUnit();
    virtual ~PosUnit() = default;

    // False when the queue is full.
    bool Push(float x, float y, float z, int32_t targetSlot);
    bool Pop(PosEntry& out);
    void Drain();
    void Process();
    // Builds the 46-byte report into out and sends it through the game connection.
    void SendReport(const PosEntry& entry);
    static void BuildReport(const PosEntry& entry, uint8_t out[6 + kMoveReportPayload]);

    int Count() const { return count_; }
    bool sendAllowed = true;
    uint32_t createdTick = 0;

private:
    PosEntry entries_[kPosUnitEntries];
    int read_ = 0;
    int write_ = 0;
    // Equal indexes mean both empty and full; the count tells them apart.
    int count_ = 0;
};
