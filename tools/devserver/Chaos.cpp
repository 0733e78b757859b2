#include "devserver/Chaos.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace devserver {

namespace {
constexpr size_t kHead = 6;  // id, opcode, size
constexpr uint16_t kNpcAttack = 8709;
constexpr uint16_t kNpcMove = 116;

uint16_t OpcodeOf(const Bytes& p) {
    return p.size() < kHead ? 0 : static_cast<uint16_t>(p[2] | p[3] << 8);
}

// The floats of a monster's packet that become positions or heights on the client, by their
// offsets from the packet's first byte: an attack's x, y, z; a move's x, z and height.
struct FloatFields {
    uint16_t opcode;
    size_t at[3];
};
constexpr FloatFields kFloatFields[] = {{kNpcAttack, {20, 24, 28}}, {kNpcMove, {12, 16, 20}}};

const FloatFields* FloatFieldsOf(const Bytes& p) {
    for (const FloatFields& f : kFloatFields)
        if (OpcodeOf(p) == f.opcode && p.size() >= f.at[2] + 4)
            return &f;
    return nullptr;
}

// Floats no honest server sends: not numbers, infinities, and values far past every map.
constexpr float kBadFloats[] = {std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(),
                                3.4e38f,
                                -3.4e38f,
                                1.0e20f};

// A little-endian field of 1 or 4 bytes; the callers have checked that it lies in the packet.
uint32_t ReadLe(const Bytes& p, size_t at, size_t width) {
    ByteReader r(p);
    r.Seek(at);
    return width == 1 ? r.U8() : r.U32();
}

// An answer whose result field the client reads into a refusal text the player is shown. The
// offsets count from the packet's first byte (the head included), as the client's handlers do.
struct ResultField {
    uint16_t opcode;
    size_t least;        // the shortest packet the client reads
    size_t kindAt;       // a 32-bit kind the field's meaning depends on (0: none)
    uint32_t kind;
    size_t at, width;    // the result field, little-endian
    uint32_t kept;       // bits of the field that are not the result (a flag beside it)
    std::vector<uint32_t> refusals;  // results the client answers with a text of its own
};

const std::vector<ResultField>& ResultFields() {
    static const std::vector<ResultField> kFields = {
        // An item use (and the auto-play notice in its layout): the result byte beside the keep
        // flag (0x80).
        {59, 30, 0, 0, 18, 1, 0x80, {12, 13, 14, 20, 21, 22, 77}},
        // A purchase (trade kind 1): the 32-bit result.
        {147, 138, 6, 1, 10, 4, 0, {10, 11, 12, 13, 14, 18, 19, 28}},
    };
    return kFields;
}

// The packet's result field, or none (another opcode, too short, another kind of answer).
const ResultField* ResultFieldOf(const Bytes& p) {
    if (p.size() < kHead)
        return nullptr;
    const uint16_t opcode = static_cast<uint16_t>(p[2] | p[3] << 8);
    for (const ResultField& f : ResultFields())
        if (f.opcode == opcode && p.size() >= f.least && p.size() >= f.at + f.width &&
            p.size() >= f.kindAt + 4 && (f.kindAt == 0 || ReadLe(p, f.kindAt, 4) == f.kind))
            return &f;
    return nullptr;
}
}  // namespace

const char* ChaosKindName(ChaosKind kind) {
    switch (kind) {
        case ChaosKind::kNone: return "none";
        case ChaosKind::kCut: return "cut";
        case ChaosKind::kLength: return "length";
        case ChaosKind::kFlip: return "flip";
        case ChaosKind::kRepeat: return "repeat";
        case ChaosKind::kReorder: return "reorder";
        case ChaosKind::kDrop: return "drop";
        case ChaosKind::kResult: return "result";
        case ChaosKind::kShort: return "short";
        case ChaosKind::kFloat: return "float";
    }
    return "?";
}

std::string ChaosBytesText(const Bytes& packet) {
    std::string text = std::to_string(packet.size()) + " bytes:";
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < packet.size() && i < kChaosLoggedBytes; ++i) {
        text += ' ';
        text += kDigits[packet[i] >> 4];
        text += kDigits[packet[i] & 15];
    }
    return text;
}

Chaos::Chaos(uint64_t seed, int share) : random_(seed), share_(std::clamp(share, 0, 100)) {}

uint32_t Chaos::Below(uint32_t n) {
    return n == 0 ? 0 : static_cast<uint32_t>(random_() % n);
}

std::vector<Bytes> Chaos::Pass(const Bytes& packet, std::optional<Bytes>* held, ChaosKind* kind) {
    *kind = ChaosKind::kNone;
    std::vector<Bytes> out;
    // An answer with a known result field on its turn lies about the result; the others (and the
    // rest of the traffic) take their chance of any other lie.
    const ResultField* field = share_ > 0 ? ResultFieldOf(packet) : nullptr;
    const FloatFields* floats = share_ > 0 ? FloatFieldsOf(packet) : nullptr;
    if (field && results_++ % kResultEvery == 0) {
        *kind = ChaosKind::kResult;
    } else if (floats && aimed_++ % kAimedEvery == 0) {
        // An attack lies about its length or its floats, the seed choosing which.
        *kind = floats->opcode == kNpcAttack && Below(2) == 0 ? ChaosKind::kShort
                                                               : ChaosKind::kFloat;
    } else if (static_cast<int>(Below(100)) < share_) {
        *kind = static_cast<ChaosKind>(1 + Below(6));
        // A packet already held back is not held again: it goes out after this one.
        if (*kind == ChaosKind::kReorder && held->has_value())
            *kind = ChaosKind::kRepeat;
    }
    Bytes p = packet;
    switch (*kind) {
        case ChaosKind::kNone:
            out.push_back(std::move(p));
            break;
        case ChaosKind::kCut:
            // Any length from nothing to one byte short, the head included.
            if (!p.empty())
                p.resize(Below(static_cast<uint32_t>(p.size())));
            out.push_back(std::move(p));
            break;
        case ChaosKind::kLength:
            // The size word says what it likes; the bytes stay as they were.
            if (p.size() >= kHead) {
                const uint32_t size = static_cast<uint32_t>(random_());
                p[4] = static_cast<uint8_t>(size);
                p[5] = static_cast<uint8_t>(size >> 8);
            }
            out.push_back(std::move(p));
            break;
        case ChaosKind::kFlip:
            // One to four bytes of the body take other values.
            if (p.size() > kHead) {
                const uint32_t flips = 1 + Below(4);
                for (uint32_t i = 0; i < flips; ++i) {
                    const size_t at = kHead + Below(static_cast<uint32_t>(p.size() - kHead));
                    p[at] = static_cast<uint8_t>(p[at] ^ (1 + Below(255)));
                }
            }
            out.push_back(std::move(p));
            break;
        case ChaosKind::kRepeat:
            out.push_back(p);
            out.push_back(std::move(p));
            break;
        case ChaosKind::kReorder:
            *held = std::move(p);
            return out;
        case ChaosKind::kDrop:
            break;
        case ChaosKind::kShort:
            // The head and part of the record: shorter than the client reads.
            p.resize(kHead + Below(static_cast<uint32_t>(kNpcAttackLeast - kHead)));
            out.push_back(std::move(p));
            break;
        case ChaosKind::kFloat: {
            const float bad = kBadFloats[Below(static_cast<uint32_t>(std::size(kBadFloats)))];
            std::memcpy(p.data() + floats->at[Below(3)], &bad, sizeof bad);
            out.push_back(std::move(p));
            break;
        }
        case ChaosKind::kResult: {
            // Another of the refusals (the bits beside the result kept), the seed choosing which.
            const uint32_t old = ReadLe(p, field->at, field->width);
            std::vector<uint32_t> others;
            for (uint32_t r : field->refusals)
                if (r != (old & ~field->kept))
                    others.push_back(r);
            if (!others.empty()) {
                const uint32_t value =
                    (old & field->kept) | others[Below(static_cast<uint32_t>(others.size()))];
                for (size_t i = 0; i < field->width; ++i)
                    p[field->at + i] = static_cast<uint8_t>(value >> (8 * i));
            }
            out.push_back(std::move(p));
            break;
        }
    }
    if (held->has_value()) {
        out.push_back(std::move(**held));
        held->reset();
    }
    return out;
}

}  // namespace devserver
