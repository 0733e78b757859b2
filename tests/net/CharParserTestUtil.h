/*
 * Builds packets and records byte by byte and gives the parser tests one fixture around a parser,
 * a fake connection, a recording world and a clock moved by hand. A test describes an NPC, player
 * or drop with defaulted fields, a builder lays it out at the wire offsets, and Deliver hands the
 * bytes to Receive. Time moves when a test advances the clock, so the one-second tick is reached
 * by Second, while Scan runs the visibility pass directly. What came of it is then read from the
 * world's log, the object list, the parser's tables or the bytes sent.
 */
#pragma once
// The parser tests' fixture and packet builders: packets are built from field values placed at
// their wire offsets, and go through the dispatcher's Receive like the server's would.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "NetTestUtil.h"
#include "fakes/CharParserFakes.h"
#include "fakes/LogCapture.h"
#include "fakes/NetFakeHooks.h"
#include "fakes/NetFakeSocket.h"
#include "fakes/RecordingObject.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "net/CLSock.h"
#include "net/CharParser.h"
#include "net/PacketDispatcher.h"
#include "platform/base/Clock.h"

namespace cptest {

using nettest::Bytes;

// A packet whose fields are put at offsets from the header's start; gaps are zeros, and the
// header's size is the payload's length.
class Pkt {
public:
    // The header is six bytes: id at 0, opcode at 2 and payload size at 4, which Done fills in.
    // Payload fields therefore start at offset 6.
    Pkt(uint16_t id, uint16_t opcode) {
        Put<uint16_t>(0, id);
        Put<uint16_t>(2, opcode);
    }
    // T decides how many bytes are written, so callers name it explicitly. The buffer grows but
    // does not shrink here, and a later Put at the same offset replaces the earlier value.
    template <typename T>
    Pkt& Put(int at, T v) {
        if (b_.size() < static_cast<size_t>(at) + sizeof v)
            b_.resize(static_cast<size_t>(at) + sizeof v);
        std::memcpy(b_.data() + at, &v, sizeof v);
        return *this;
    }
    Pkt& Raw(int at, const Bytes& bytes) {
        if (b_.size() < static_cast<size_t>(at) + bytes.size())
            b_.resize(static_cast<size_t>(at) + bytes.size());
        if (!bytes.empty())  // an empty field: no bytes to copy, and no pointer to copy them from
            std::memcpy(b_.data() + at, bytes.data(), bytes.size());
        return *this;
    }
    // n counts the header too. It cuts as well as grows, so a length below an earlier field drops
    // that field.
    Pkt& Length(int n) {
        b_.resize(static_cast<size_t>(n));
        return *this;
    }
    // The size excludes the header: a packet of 10 bytes gets 4. The result is a copy, so the
    // builder can be changed and finished again.
    Bytes Done() {
        if (b_.size() < 6)
            b_.resize(6);
        const uint16_t size = static_cast<uint16_t>(b_.size() - 6);
        std::memcpy(b_.data() + 4, &size, 2);
        return b_;
    }

private:
    Bytes b_;
};

struct Npc {
    int16_t id = 10005;
    int16_t kind = 100;
    uint8_t status = 1;
    int32_t hp = 50;
    float x = 0, y = 0, z = 0;
    float dx = NAN, dz = NAN;  // destination; NaN: the position
    int32_t type = 0;
    uint8_t gradeUp = 0;
};

// A 70-byte list entry: the id, then the record.
inline Bytes NpcEntry(const Npc& n) {
    // The id is written twice, at the entry's start and as the record's first field. Record
    // offsets count from byte 2 of the entry.
    Bytes b(kNpcEntrySize, 0);
    auto put = [&](int at, const void* v, size_t s) { std::memcpy(b.data() + at, v, s); };
    put(0, &n.id, 2);
    uint8_t* r = b.data() + 2;
    std::memcpy(r + 0, &n.id, 2);
    std::memcpy(r + 2, &n.kind, 2);
    r[4] = n.status;
    std::memcpy(r + 8, &n.hp, 4);
    std::memcpy(r + 12, &n.hp, 4);
    float pos[3] = {n.x, n.y, n.z};
    std::memcpy(r + 16, pos, 12);
    // Each axis falls back on its own: with x 260, dx 100 and no dz, the destination is 100 along
    // x and the position's own z.
    float dest[3] = {std::isnan(n.dx) ? n.x : n.dx, n.y, std::isnan(n.dz) ? n.z : n.dz};
    std::memcpy(r + 40, dest, 12);
    r[56] = n.gradeUp;
    std::memcpy(r + 60, &n.type, 4);
    return b;
}

inline Bytes NpcList(uint16_t opcode, const std::vector<Npc>& npcs) {
    Pkt p(0, opcode);
    p.Put<int32_t>(6, static_cast<int32_t>(npcs.size()));
    int at = 10;
    for (const Npc& n : npcs) {
        p.Raw(at, NpcEntry(n));
        at += kNpcEntrySize;
    }
    if (npcs.empty())
        p.Length(10);
    return p.Done();
}

inline Bytes NpcMove(uint16_t id, float x, float z, int32_t hp = 0) {
    return Pkt(id, 116)
        .Put<float>(6, x)
        .Put<float>(10, z)
        .Put<float>(14, 0)
        .Put<uint32_t>(18, kNoSlot)
        .Put<int32_t>(30, hp)
        .Done();
}

// A 276-byte character record.
struct Player {
    const char* name = "Someone";
    float x = 0, y = 0, z = 0;
    float dx = NAN, dz = NAN;
    uint32_t flags = 0;
    int32_t petState = 0;
};
inline Bytes PlayerRecord(const Player& p) {
    Bytes b(kCharacterRecordSize, 0);
    // No terminator is copied; the zero fill supplies it. The name has to end before offset 52,
    // where the position is written over it.
    std::memcpy(b.data(), p.name, std::strlen(p.name));
    float pos[3] = {p.x, p.y, p.z};
    std::memcpy(b.data() + 52, pos, 12);
    std::memcpy(b.data() + 128, &p.flags, 4);
    float dest[3] = {std::isnan(p.dx) ? p.x : p.dx, p.y, std::isnan(p.dz) ? p.z : p.dz};
    std::memcpy(b.data() + 132, dest, 12);
    std::memcpy(b.data() + 152, &p.petState, 4);
    return b;
}

// An 80-byte pet record.
inline Bytes PetRecord(const char* name, uint8_t kind, float x, float z) {
    Bytes b(kPetRecordSize, 0);
    std::memcpy(b.data(), name, std::strlen(name));
    b[22] = kind;
    float pos[3] = {x, 0, z};
    std::memcpy(b.data() + 28, pos, 12);
    std::memcpy(b.data() + 64, pos, 12);
    return b;
}

struct Drop {
    int32_t key1, key2;
    float x, z;
};
inline Bytes DropList(uint16_t dropper, const std::vector<Drop>& drops) {
    Pkt p(dropper, 114);
    p.Put<int32_t>(6, static_cast<int32_t>(drops.size()));
    int at = 10;
    for (const Drop& d : drops) {
        p.Put<int32_t>(at, d.key1).Put<int32_t>(at + 4, d.key2);
        p.Put<float>(at + 20, d.x).Put<float>(at + 28, d.z);
        // Writing a zero at 92 stretches the last record to 96 bytes; its last field set above
        // ends at 32.
        p.Put<int32_t>(at + 92, 0);
        at += kDropRecordSize;
    }
    return p.Done();
}

class ParserTest : public ::testing::Test {
protected:
    // The resets come before the new hooks and connection, which they would otherwise undo, and
    // the parser is made once these are in place.
    void SetUp() override {
        fakes::ResetFrameworkState();
        ResetNetHooksForTests();
        ResetDispatcherForTests();
        SetNetHooks(&hooks);
        ASSERT_TRUE(sock.Connect("127.0.0.1", 4000));
        SetGameConnection(&sock);
        parser = std::make_unique<CharParser>();
        SetCharParserObject(parser.get());
    }
    void TearDown() override {
        parser.reset();
        SetGameConnection(nullptr);
        ResetNetHooksForTests();
    }

    // The packet is taken by value, so changes a handler makes to the bytes are lost to the
    // caller.
    void Deliver(Bytes p) { Receive(p.data(), static_cast<int>(p.size())); }
    // The one-second tick after a second has passed.
    void Second() {
        clock.Advance(1001);
        parser->OnMessage(ObjectMessageKind::kUpdate, 255, 0);
    }
    void Scan() {
        // Creations counted by an earlier run would otherwise carry over into this one.
        parser->spawnCounter = 0;
        parser->VisibilityScan();
    }
    // Walks the sent stream frame by frame: the length is at 2 and the opcode at 6, low byte
    // first, and a frame takes its length plus 6 bytes, so length 4 means a step of 10.
    int SentWithOpcode(uint16_t opcode) {
        int n = 0;
        const Bytes& s = transport.wire().sent;
        for (size_t at = 0; at + 8 <= s.size();) {
            const size_t len = s[at + 2] | (s[at + 3] << 8);
            if ((s[at + 6] | (s[at + 7] << 8)) == opcode)
                ++n;
            at += len + 6;
        }
        return n;
    }
    OBJECT* Npc(int32_t id) { return FindObjectByIdAndClass(id, ObjectClassId::kNpc); }
    OBJECT* Char(int32_t id) { return FindObjectByIdAndClass(id, ObjectClassId::kPlayerCharacter); }
    OBJECT* Pet(int32_t id) { return FindObjectByIdAndClass(id, ObjectClassId::kPet); }

    // The order matters: scopedClock refers to clock, and members are destroyed in reverse, so the
    // parser goes before the world and the clock.
    platform::base::ManualClock clock{100000};
    platform::base::ScopedClock scopedClock{clock};
    fakes::LogCapture log;
    fakes::ScopedFakeTransport transport;
    fakes::NetFakeHooks hooks;
    CLSock sock;
    fakes::RecordingWorld world;
    std::unique_ptr<CharParser> parser;
};

}  // namespace cptest
