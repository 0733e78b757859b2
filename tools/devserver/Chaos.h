// A lying server (--chaos SEED): a seeded share of the game packets the server sends is mutated
// on its way out, so that a run of the client shows how it takes what a faulty or hostile server
// sends. The same seed and the same traffic give the same lies.
//
// A random lie seldom lands on the few bytes that decide what the player is told, so answers whose
// result field the client turns into a refusal text get a lie aimed at it (kResult): the first of
// them and every kResultEvery-th after it (at any share above 0) go out with the result changed to
// another refusal, the seed choosing which.
//
// The monsters' attacks on the character (8709) and their moves (116) carry floats the client
// turns into positions and heights, and an attack's record is shorter than what the client reads
// of other attacks. They get lies aimed at those bytes on their turns (every kAimedEvery-th of
// them, the first included): an attack is cut to a record shorter than the client reads
// (kShort) or has one of its coordinates replaced (kFloat), a move has one of its coordinates or
// its height replaced (kFloat), by a NaN, an infinity or a value far past every map.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "devserver/ByteIo.h"

namespace devserver {

enum class ChaosKind {
    kNone,
    kCut,
    kLength,
    kFlip,
    kRepeat,
    kReorder,
    kDrop,
    kResult,
    kShort,
    kFloat
};
const char* ChaosKindName(ChaosKind kind);
// "N bytes" and the first kChaosLoggedBytes of them in hexadecimal ("N bytes: 0a 00 93 00 ...").
constexpr size_t kChaosLoggedBytes = 48;
std::string ChaosBytesText(const Bytes& packet);

// Of the answers with a known result field (an item use's 59, a purchase's 147), the first and then
// every kResultEvery-th one lies about its result.
constexpr uint32_t kResultEvery = 2;
// Of the monsters' attacks and moves, the first and then every kAimedEvery-th one lies about its
// length or its floats.
constexpr uint32_t kAimedEvery = 2;
// The shortest attack (8709) the client reads, the head included.
constexpr size_t kNpcAttackLeast = 34;

class Chaos {
public:
    // share: percent of the packets that are mutated (0 to 100).
    Chaos(uint64_t seed, int share);

    // What goes out in place of one game packet (its 6-byte head: id, opcode, size), in order.
    // held is the connection's packet kept back by a reorder: it goes out after the next one.
    // kind says what was done (kNone: the packet goes out as it came).
    std::vector<Bytes> Pass(const Bytes& packet, std::optional<Bytes>* held, ChaosKind* kind);

private:
    uint32_t Below(uint32_t n);  // a number in [0, n)

    std::mt19937_64 random_;
    int share_;
    uint32_t results_ = 0;  // answers with a known result field passed so far
    uint32_t aimed_ = 0;    // monsters' attacks and moves passed so far
};

}  // namespace devserver
