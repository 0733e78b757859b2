// A debuff the character gets at its first move in the world, so that the client's debuff
// strip and the icon row over the character have something to show: opcode 5440 with one
// 56-byte debuff record for the character's own id (kind 2, a stun colour, value 1 for active).
// The extended item use of the special items and the queued skills (225) is decoded field by
// field and logged; its answers come from scenarios, but the costume change's (Looks.cpp).
#include <cinttypes>
#include <cstdio>
#include <string>

#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "devserver/Server.h"

namespace devserver {

namespace {

constexpr uint16_t kDebuffRecord = 5440;
constexpr int16_t kDemoDebuffKind = 2;
constexpr int kDetailStart = 20, kDetailEnd = 52;
constexpr uint16_t kSlotList = 1, kIdList = 2, kValueList = 4, kTextList = 8;
constexpr int kListMax = 3, kTextsMax = 2, kTextMax = 201;

// "name [a b c]" of a list read with its count; false when the count or an entry does not fit.
template <class Read>
bool List(ByteReader& r, const char* name, int most, Read read, std::string& out) {
    const int count = r.I16();
    if (!r.ok() || count > most)
        return false;
    out += std::string(" ") + name + " [";
    for (int i = 0; i < count; ++i) {
        if (i)
            out += " ";
        out += read();
    }
    out += "]";
    return r.ok();
}

}  // namespace

void Server::SendDemoDebuff(Connection& c) {
    c.debuff_sent = true;
    Bytes payload;
    ByteWriter w(payload);
    w.U32(0);     // 0: not read
    w.U32(c.id);  // 4: the affected character
    w.U16(static_cast<uint16_t>(kDemoDebuffKind));  // 8: the kind
    for (int at = 10; at < kDetailStart; ++at)
        w.U8(0);
    // 20..51: the timer detail: start and end second, the activity word, the rest 0.
    w.U32(0);
    w.U32(0);
    w.U32(1);
    for (int at = kDetailStart + 12; at < kDetailEnd; ++at)
        w.U8(0);
    w.U16(1);  // 52: the value (0 ends the debuff)
    w.U16(0);
    EmitGame(c, c.id, kDebuffRecord, payload);
}

void Server::ExtendedItemUse(Connection& c, const Bytes& packet) {
    ByteReader r(packet);
    r.Seek(6);
    const uint16_t flags = r.U16();
    const int64_t item = static_cast<int64_t>(r.U64());
    const int slot = r.I16();
    char head[96];
    std::snprintf(head, sizeof head, "extended item use: flags %u item %" PRId64 " slot %d", flags,
                  item, slot);
    std::string line = head;
    bool ok = r.ok();
    if (ok && (flags & kSlotList))
        ok = List(r, "slots", kListMax, [&] { return std::to_string(r.I16()); }, line);
    int64_t firstId = 0;
    if (ok && (flags & kIdList))
        ok = List(r, "ids", kListMax,
                  [&] {
                      const auto id = static_cast<int64_t>(r.U64());
                      if (firstId == 0)
                          firstId = id;
                      return std::to_string(id);
                  },
                  line);
    if (ok && (flags & kValueList))
        ok = List(r, "values", kListMax, [&] { return std::to_string(r.I32()); }, line);
    if (ok && (flags & kTextList))
        ok = List(r, "texts", kTextsMax,
                  [&] {
                      const int n = r.I16();
                      if (n < 0 || n > kTextMax || static_cast<size_t>(n) > r.remaining()) {
                          r.Skip(r.remaining() + 1);  // fails the read
                          return std::string();
                      }
                      std::string t(reinterpret_cast<const char*>(packet.data() + r.pos()),
                                    static_cast<size_t>(n));
                      r.Skip(static_cast<size_t>(n));
                      return "\"" + t + "\"";
                  },
                  line);
    const int result = r.I16();
    if (!ok || !r.ok() || r.remaining() != 0) {
        Log(c, "ignored: malformed extended item use");
        return;
    }
    line += " result " + std::to_string(result);
    Log(c, line);
    CostumeChangeAnswer(c, item, slot, firstId);
}

}  // namespace devserver
