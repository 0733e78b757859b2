#include "framework/DataContract.h"

namespace datacontract {
namespace {

// Bit i of a stored word moves to bit (7 * i + 3) mod 32; 7 is prime to 32, so this is a
// permutation. Written out so that the stored files stay readable even if the rule changes.
constexpr uint8_t kWordLoad[32] = {3,  10, 17, 24, 31, 6,  13, 20, 27, 2,  9,  16, 23, 30, 5,  12,
                                   19, 26, 1,  8,  15, 22, 29, 4,  11, 18, 25, 0,  7,  14, 21, 28};

struct InverseWordTable {
    uint8_t v[32];
    constexpr InverseWordTable() : v{} {
        for (int i = 0; i < 32; ++i)
            v[kWordLoad[i]] = static_cast<uint8_t>(i);
    }
};
constexpr InverseWordTable kWordStore;

// The hair-style file's own order: bit i of a stored word moves to bit (11 * i + 5) mod 32
// (11 is prime to 32). One table and its inverse, shared by the reader and the data tool.
constexpr uint8_t kHairLoad[32] = {5,  16, 27, 6,  17, 28, 7,  18, 29, 8,  19, 30, 9,  20, 31, 10,
                                   21, 0,  11, 22, 1,  12, 23, 2,  13, 24, 3,  14, 25, 4,  15, 26};
struct InverseHairTable {
    uint8_t v[32];
    constexpr InverseHairTable() : v{} {
        for (int i = 0; i < 32; ++i)
            v[kHairLoad[i]] = static_cast<uint8_t>(i);
    }
};
constexpr InverseHairTable kHairStore;

// Chosen so that the plain bytes that would be stored as 0x1A and 0x0D are the rarely used
// control characters 0x1C and 0x13, and no other plain byte is lost to the text-mode read.
constexpr uint8_t kQuestBits[8] = {1, 2, 0, 4, 3, 7, 5, 6};

constexpr uint8_t MoveBits(uint8_t b, const uint8_t* target) {
    uint8_t out = 0;
    for (int i = 0; i < 8; ++i)
        if (b & (1u << i))
            out = static_cast<uint8_t>(out | (1u << target[i]));
    return out;
}

struct QuestTables {
    uint8_t decode[256];
    uint8_t encode[256];
    constexpr QuestTables() : decode{}, encode{} {
        for (int b = 0; b < 256; ++b) {
            decode[b] = MoveBits(static_cast<uint8_t>(b), kQuestBits);
            encode[decode[b]] = static_cast<uint8_t>(b);
        }
    }
};
constexpr QuestTables kQuest;

static_assert(kQuest.decode[0x1A] == 0x1C && kQuest.decode[0x0D] == 0x13);
static_assert(kQuest.decode[0] == 0);

}  // namespace

std::string_view ArchiveScrambleKey() {
    return "Tq7#mArch1ve-kEy!";
}
std::string_view ConfigScrambleKey() {
    return "Scr1pt0r@cfg%9";
}

const uint8_t* WordBitTarget(int mode) {
    return mode == kWordModeLoad ? kWordLoad : kWordStore.v;
}

const uint8_t* HairIndexBitTarget(int mode) {
    return mode == kWordModeLoad ? kHairLoad : kHairStore.v;
}

uint32_t HairIndexWord(uint32_t word, int mode) {
    const uint8_t* target = HairIndexBitTarget(mode);
    uint32_t out = 0;
    for (int i = 0; i < 32; ++i)
        if (word & (1u << i))
            out |= 1u << target[i];
    return out;
}

uint8_t QuestDecodeByte(uint8_t stored) {
    return kQuest.decode[stored];
}
uint8_t QuestEncodeByte(uint8_t plain) {
    return kQuest.encode[plain];
}
bool QuestPlainByteStorable(uint8_t plain) {
    uint8_t stored = kQuest.encode[plain];
    return stored != 0x1A && stored != 0x0D;
}

}  // namespace datacontract
