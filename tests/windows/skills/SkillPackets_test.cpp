/*
 * Checks the skill packets in both directions as raw bytes: readers get hand-built buffers and
 * must refuse short ones, and request builders are compared by size and by bytes at fixed offsets.
 * Each reader takes a pointer and a length and answers an optional, empty when the packet is
 * refused. The tests share no state, so they can run in any order.
 */
#include "windows/skills/SkillPackets.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

namespace P = skill_packets;
using Bytes = std::vector<uint8_t>;

// Builds a zeroed packet with the opcode low byte first in bytes 2 and 3; total must be at least
// 4. Bytes 4 and 5 stay zero, so the readers are bounded by the length passed to them.
Bytes Packet(uint16_t opcode, size_t total) {
    Bytes b(total, 0);
    b[2] = static_cast<uint8_t>(opcode);
    b[3] = static_cast<uint8_t>(opcode >> 8);
    return b;
}

// The lambdas turn the readers' different optional types into one bool, so a single loop can test
// them all.
TEST(SkillPackets, EveryAnswerBelowItsSmallestLengthIsDroppedWhole) {
    const struct {
        const char* name;
        int size;
        std::function<bool(const uint8_t*, int)> read;
    } cases[] = {
        {"70", P::kLearnResultSize, [](const uint8_t* p, int n) { return P::ReadLearnResult(p, n).has_value(); }},
        {"4100", P::kRestoreResultSize, [](const uint8_t* p, int n) { return P::ReadRestoreResult(p, n).has_value(); }},
        {"6151", P::kRaiseResultSize, [](const uint8_t* p, int n) { return P::ReadRaiseResult(p, n).has_value(); }},
        {"195", P::kComboResultSize, [](const uint8_t* p, int n) { return P::ReadComboResult(p, n).has_value(); }},
        {"198", P::kComboInfoSize, [](const uint8_t* p, int n) { return P::ReadComboInfo(p, n).has_value(); }},
        {"322", P::kSongResultSize, [](const uint8_t* p, int n) { return P::ReadSongResult(p, n).has_value(); }},
        {"217", P::kItemSlotResultSize, [](const uint8_t* p, int n) { return P::ReadItemSlotResult(p, n).has_value(); }},
        {"5663", P::kInitiationAnswerSize, [](const uint8_t* p, int n) { return P::ReadInitiationAnswer(p, n).has_value(); }},
        {"154", P::kOfferSize, [](const uint8_t* p, int n) { return P::ReadOffer(p, n).has_value(); }},
    };
    for (const auto& c : cases) {
        // Exactly the bytes on the heap: a read past them is the sanitizer's to see.
        Bytes whole(static_cast<size_t>(c.size), 0);
        // The buffer is all zero, opcode included, and is still accepted: these readers decide by
        // length here, not by opcode.
        EXPECT_TRUE(c.read(whole.data(), c.size)) << c.name;
        Bytes cut(static_cast<size_t>(c.size - 1), 0);
        EXPECT_FALSE(c.read(cut.data(), c.size - 1)) << c.name;
        EXPECT_FALSE(c.read(nullptr, 0)) << c.name;
    }
    // A done restore needs its whole body; another result does not.
    Bytes done = Packet(4100, P::kRestoreDoneSize - 1);
    // Byte 6 holds the result. With the same length, one byte short of the done size, result 1 is
    // refused and result 3 is read.
    done[6] = 1;
    EXPECT_FALSE(P::ReadRestoreResult(done.data(), static_cast<int>(done.size())));
    done[6] = 3;
    EXPECT_TRUE(P::ReadRestoreResult(done.data(), static_cast<int>(done.size())));
}

// The number read is the smallest of the declared count, four and the whole records present, and a
// negative count reads none: 1000 declared with one record present gives 1.
TEST(SkillPackets, ComboRecordsAreBoundedByTheCountFourAndThePacket) {
    const struct {
        int32_t count;
        size_t records;  // in the packet
        int read;
    } cases[] = {{2, 2, 2}, {1000, 4, 4}, {1000, 1, 1}, {-1, 3, 0}, {3, 2, 2}};
    for (const auto& c : cases) {
        Bytes b = Packet(198, 10 + 16 * c.records);
        for (int i = 0; i < 4; ++i)
            b[6 + i] = static_cast<uint8_t>(static_cast<uint32_t>(c.count) >> (8 * i));
        // Each record is four 32-bit ids, and its first id is set to its 1-based number. The last
        // record read therefore starts with the number of records read: for four, ids[12] is 4.
        for (size_t r = 0; r < c.records; ++r)
            b[10 + 16 * r] = static_cast<uint8_t>(r + 1);
        const auto got = P::ReadComboInfo(b.data(), static_cast<int>(b.size()));
        ASSERT_TRUE(got);
        EXPECT_EQ(got->records, c.read) << c.count << " / " << c.records;
        // The declared count is handed back unclamped, even 1000 or -1, so a loop over ids must be
        // bounded by records.
        EXPECT_EQ(got->count, c.count);
        const uint32_t last = c.read > 0 ? got->ids[4 * (c.read - 1)] : 0;
        EXPECT_EQ(last, static_cast<uint32_t>(c.read)) << "the last record read is whole";
    }
}

TEST(SkillPackets, RequestsCarryTheirFieldsAtTheirOffsets) {
    const Bytes learn = P::LearnRequest(7, 101101, 3);
    ASSERT_EQ(learn.size(), 322u);
    // Bytes 4 and 5 carry the size without the first six bytes: 322 - 6 = 316, and 42 - 6 = 36 for
    // the combo below.
    EXPECT_EQ(learn[4] | learn[5] << 8, 316);
    const Bytes restore = P::RestoreRequest(40014, 5, 33, 601101);
    ASSERT_EQ(restore.size(), 14u);
    // The first argument lands in bytes 0 and 1, ahead of the opcode's place.
    EXPECT_EQ(restore[0] | restore[1] << 8, 40014);
    EXPECT_EQ(restore[8], 33);
    // Four ids form a record, so 112102 opens the second one, at byte 10 + 16 = 26. Two records
    // make 10 + 2 * 16 = 42 bytes.
    uint32_t table[16] = {112101, 101101, 101102, 0, 112102, 1, 2, 3};
    const Bytes combo = P::ComboRequest(table, 2);
    ASSERT_EQ(combo.size(), 42u);
    EXPECT_EQ(combo[4] | combo[5] << 8, 36);
    EXPECT_EQ(combo[26], static_cast<uint8_t>(112102 & 0xFF));
    // Nine is cut to four, 10 + 4 * 16 = 74 bytes, which is also all that the 16-element table
    // holds.
    EXPECT_EQ(P::ComboRequest(table, 9).size(), 74u) << "at most four records";
    const Bytes init = P::InitiationRequest(2, 31, "a name longer than the field", 9);
    ASSERT_EQ(init.size(), 54u);
    EXPECT_EQ(init[38], 0) << "the name keeps its terminator inside char[21]";
    EXPECT_EQ(init[42], 9);
}

}  // namespace
