#include "devserver/Chaos.h"

#include <algorithm>

namespace devserver {

namespace {
constexpr size_t kHead = 6;  // id, opcode, size
}

const char* ChaosKindName(ChaosKind kind) {
    switch (kind) {
        case ChaosKind::kNone: return "none";
        case ChaosKind::kCut: return "cut";
        case ChaosKind::kLength: return "length";
        case ChaosKind::kFlip: return "flip";
        case ChaosKind::kRepeat: return "repeat";
        case ChaosKind::kReorder: return "reorder";
        case ChaosKind::kDrop: return "drop";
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
    const bool lie = static_cast<int>(Below(100)) < share_;
    if (lie) {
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
    }
    if (held->has_value()) {
        out.push_back(std::move(**held));
        held->reset();
    }
    return out;
}

}  // namespace devserver
