// Packets cut short or carrying hostile counts never read or write outside their bytes (the
// sanitizer build runs these too).
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CharParserTestUtil.h"
#include "net/CombatMessages.h"

using namespace cptest;

namespace {

constexpr uint16_t kOpcodes[] = {13,   61,   99,   101,  103,  104,  107,  114,  115,  116,  118,
                                 122,  123,  126,  134,  136,  140,  155,  161,  188,  202,  235,
                                 4130, 4177, 4181, 5633, 5642, 5643, 5657, 6357, 6361, 8193, 8197,
                                 8198, 8494, 8705, 8706, 8709, 8710, 8712, 8713, 8720, 12546};

class RobustTest : public ParserTest {
protected:
    void SetUp() override {
        ParserTest::SetUp();
        world.MakeOwnCharacter(1, 0, 0);
        world.MakeTerrain();
        Deliver(NpcList(103, {{.id = 10005, .x = 5}}));
        parser->StorePlayerRecord(5, PlayerRecord({.x = 3}).data());
        parser->StorePlayerRecord(1, PlayerRecord({}).data());
        Scan();
        parser->StorePetRecord(40010, PetRecord("Rex", 1, 1, 1).data());
        Deliver(DropList(9, {{1, 1, 10, 10}}));
        Scan();
    }
    // What the parser holds of the objects the packets name.
    std::string State() {
        std::string s;
        for (int64_t id : {1, 5}) {
            const PlayerRecordEntry* e = parser->PlayerEntry(id);
            s.append(reinterpret_cast<const char*>(e), sizeof *e);
        }
        const NpcRecordEntry* npc = parser->NpcEntry(10005);
        s.append(reinterpret_cast<const char*>(npc), sizeof *npc);
        for (const auto& [petId, pet] : parser->Pets()) {
            s.append(reinterpret_cast<const char*>(&petId), sizeof petId);
            s.append(reinterpret_cast<const char*>(pet.get()), sizeof *pet);
        }
        for (const auto& item : parser->GroundItems())
            s.append(reinterpret_cast<const char*>(item.get()), sizeof *item);
        return s;
    }
    // Hands exactly n bytes, from a buffer of exactly n bytes, to the parser as the dispatcher
    // would (the dispatcher's own walk is not what is tested here).
    void DeliverCut(const Bytes& full, size_t n) {
        Bytes cut(full.begin(), full.begin() + static_cast<long>(n));
        const ReceivedPacketScope length(static_cast<int>(cut.size()));
        parser->OnMessage(ObjectMessageKind::kServerPacket, reinterpret_cast<intptr_t>(cut.data()),
                          0);
    }
};

// A full-size packet of the opcode whose fields name the objects that exist, so the cut
// packets reach the handlers' deep paths.
Bytes Full(uint16_t opcode, uint16_t id) {
    Pkt p(id, opcode);
    p.Length(1200);
    p.Put<int32_t>(6, 1);  // a count of one, an id of one
    p.Put<int32_t>(10, 1);
    p.Put<int16_t>(12, 3);
    p.Put<int32_t>(14, 2);
    p.Put<uint16_t>(42, 0xFFFF);
    return p.Done();
}

// Past its last field a handler reads nothing more, so each opcode is cut at every length up to
// a little past its longest reach.
size_t Reach(uint16_t opcode) {
    switch (opcode) {
        case 118:
            return 1000;
        case 161:
        case 235:
            return 800;
        case 107:
            return 430;
        case 8710:
            return 240;
        case 114:
            return 10 + 2 * kDropRecordSize + 8;
        case 103:
        case 104:
        case 123:
            return 10 + 2 * kNpcEntrySize + 8;
        default:
            return 64;
    }
}

// For the messages and objects whose handlers act on the full packets above: the length at
// which the fields they read end (header included).
const std::map<std::pair<uint16_t, uint16_t>, int>& FieldsEnd() {
    static const std::map<std::pair<uint16_t, uint16_t>, int> ends = {
        {{61, 40010}, 11},    {{101, 1}, 44},      {{101, 5}, 44},      {{101, 40010}, 44},
        {{114, 1}, 106},      {{114, 5}, 106},     {{114, 10005}, 106}, {{114, 40010}, 106},
        {{116, 10005}, 34},   {{118, 1}, 990},     {{118, 5}, 990},     {{118, 40010}, 22},
        {{122, 1}, 18},       {{122, 5}, 18},      {{122, 10005}, 18},  {{122, 40010}, 18},
        {{126, 1}, 7},        {{126, 5}, 7},       {{134, 1}, 7},       {{134, 5}, 7},
        {{136, 1}, 6},        {{136, 5}, 6},       {{136, 10005}, 6},   {{161, 1}, 784},
        {{161, 5}, 784},      {{161, 10005}, 784}, {{161, 40010}, 784}, {{188, 1}, 10},
        {{188, 5}, 10},       {{235, 1}, 784},     {{235, 5}, 784},     {{235, 10005}, 784},
        {{235, 40010}, 784},  {{4130, 1}, 10},     {{4130, 5}, 10},     {{4181, 40010}, 10},
        {{5642, 1}, 14},      {{5642, 5}, 14},     {{5642, 10005}, 14}, {{5642, 40010}, 14},
        {{5643, 1}, 14},      {{5643, 5}, 14},     {{5643, 10005}, 14}, {{5643, 40010}, 14},
        {{5657, 1}, 24},      {{5657, 5}, 24},     {{5657, 10005}, 24}, {{5657, 40010}, 24},
        {{8193, 1}, 8},       {{8193, 5}, 8},      {{8197, 1}, 14},     {{8197, 5}, 14},
        {{8198, 1}, 18},      {{8198, 5}, 18},     {{8705, 10005}, 16}, {{8706, 10005}, 6},
        {{8709, 10005}, 34},  {{8710, 10005}, 18}, {{8712, 10005}, 6},  {{8713, 10005}, 6},
        {{8720, 10005}, 6},   {{12546, 1}, 22},    {{12546, 5}, 22},    {{12546, 10005}, 22},
        {{12546, 40010}, 22},
    };
    return ends;
}

TEST_F(RobustTest, EveryOpcodeCutAtEveryLength) {
    for (uint16_t opcode : kOpcodes) {
        for (uint16_t id : {uint16_t(1), uint16_t(5), uint16_t(10005), uint16_t(40010)}) {
            const Bytes full = Full(opcode, id);
            int first = -1;
            for (size_t n = 0; n <= Reach(opcode); ++n) {
                const std::string before = State();
                world.Clear();
                DeliverCut(full, n);
                if (first < 0 && (!world.calls.empty() || State() != before))
                    first = static_cast<int>(n);
            }
            // A handler acts only once all the fields it reads are in the packet: a cut one byte
            // shorter leaves the records and the objects as they were.
            const auto end = FieldsEnd().find({opcode, id});
            if (end != FieldsEnd().end()) {
                EXPECT_EQ(first, end->second) << opcode << " of " << id;
            }
        }
    }
}

TEST_F(RobustTest, HostileCountsInEveryList) {
    struct List {
        uint16_t opcode;
        int entrySize;
    } lists[] = {{103, kNpcEntrySize},
                 {104, kNpcEntrySize},
                 {123, kNpcEntrySize},
                 {99, 4},
                 {202, 8},
                 {114, kDropRecordSize},
                 {122, 8},
                 {8710, 4}};
    for (const List& l : lists) {
        const int held = 3;
        for (int64_t count :
             {int64_t(-1), int64_t(INT32_MAX), int64_t(INT32_MIN), int64_t(held + 1)}) {
            Bytes p = Pkt(0, l.opcode)
                          .Put<int32_t>(6, static_cast<int32_t>(count))
                          .Put<int32_t>(14, static_cast<int32_t>(count))
                          .Length(10 + held * l.entrySize)
                          .Done();
            Receive(p.data(), static_cast<int>(p.size()));
        }
    }
    // One past the payload: the entries held are stored, nothing more.
    Bytes p = NpcList(103, {{.id = 10010}, {.id = 10011}});
    int32_t three = 3;
    std::memcpy(p.data() + 6, &three, 4);
    Receive(p.data(), static_cast<int>(p.size()));
    EXPECT_TRUE(parser->NpcEntry(10010)->present);
    EXPECT_TRUE(parser->NpcEntry(10011)->present);
}

// Every reader of a float the server sends drops what carries one off the world (a NaN, an
// infinity, a value far past every map, as the lying server sends them): nothing is stored,
// placed, moved or attacked with it. The same packet with a far but honest value acts, so each
// case reaches the use it guards.
TEST_F(RobustTest, EveryReaderDropsWhatCarriesAFloatOffTheWorld) {
    auto withFloat = [](Bytes p, int at, float v) {
        std::memcpy(p.data() + at, &v, 4);
        return p;
    };
    // A record of the 103 list at its record offset (the entry's id comes first).
    auto npcList = [&](uint16_t opcode, int16_t id, int at, float v) {
        return withFloat(NpcList(opcode, {{.id = id, .x = 5, .dx = 5, .dz = 0}}), 10 + 2 + at, v);
    };
    struct Reader {
        const char* name;
        std::vector<int> at;  // the float fields, by offset
        std::function<Bytes(int at, float v)> packet;
    };
    const std::vector<Reader> readers = {
        // position, destination, direction
        {"a new NPC's record (103)", {16, 20, 24, 40, 44, 48, 32, 36},
         [&](int at, float v) { return npcList(103, 10006, at, v); }},
        {"an NPC's regen (123)", {16, 20, 24, 40, 44, 48, 32, 36},
         [&](int at, float v) { return npcList(123, 10005, at, v); }},
        // x, z, height, distance
        {"an NPC's move (116)", {6, 10, 14, 26},
         [&](int at, float v) { return withFloat(NpcMove(10005, 1, 1), at, v); }},
        {"an NPC's attack on the own character (8709)", {14, 18, 22},
         [&](int at, float v) {
             return withFloat(Pkt(10005, 8709).Put<uint16_t>(6, 1).Length(34).Done(), at, v);
         }},
        // destination, then start
        {"a character's move (101)", {10, 14, 18, 22, 26, 30},
         [&](int at, float v) {
             Bytes p = Pkt(5, 101).Put<uint8_t>(6, 2).Put<float>(10, 100).Put<float>(18, 100)
                           .Put<float>(22, 100).Put<float>(30, 100).Put<float>(38, 1)
                           .Put<uint16_t>(42, 0xFFFF).Length(44).Done();
             return withFloat(p, at, v);
         }},
        {"a drop (114)", {10 + 20, 10 + 28},
         [&](int at, float v) { return withFloat(DropList(9, {{7, 7, 1, 1}}), at, v); }},
        {"an attack result's point (10)", {38, 42, 46},
         [&](int at, float v) {
             Bytes p = Pkt(5, 10).Put<uint16_t>(6, 1).Put<float>(38, 100).Put<float>(46, 100)
                           .Length(kAttackResultSize).Done();
             return withFloat(p, at, v);
         }},
    };
    const float bad[] = {NAN, INFINITY, -INFINITY, 3.4e38f, -3.4e38f, 10000.5f};
    auto acted = [&](const std::string& before) {
        return State() != before || parser->NpcEntry(10006)->present || !world.calls.empty();
    };
    for (const Reader& r : readers) {
        for (int at : r.at) {
            SCOPED_TRACE(std::string(r.name) + " at " + std::to_string(at));
            for (float v : bad) {
                const std::string before = State();
                world.Clear();
                Deliver(r.packet(at, v));
                EXPECT_FALSE(acted(before)) << v;
                for (const std::string& call : world.calls)
                    ADD_FAILURE() << v << ": " << call;
            }
            const std::string before = State();
            world.Clear();
            Deliver(r.packet(at, 9999.0f));
            EXPECT_TRUE(acted(before)) << "an honest far value";
            parser->RetireNpc(10006 - kFirstNpcId);  // the next case's new NPC is new again
        }
    }
}

// The records stored without a packet of their own (the world entry's characters, the pets)
// are dropped whole with a point off the world; the height is taken from the stored record.
TEST_F(RobustTest, StoredRecordsOffTheWorldAreDropped) {
    for (float v : {NAN, INFINITY, -3.4e38f, 10000.5f}) {
        for (int field = 0; field < 6; ++field) {
            Player pl{.x = 1, .y = 2, .z = 3};
            Bytes rec = PlayerRecord(pl);
            std::memcpy(rec.data() + (field < 3 ? 52 : 132 - 12) + 4 * field, &v, 4);
            parser->StorePlayerRecord(7, rec.data());
            EXPECT_FALSE(parser->PlayerEntry(7)->present) << v << " in " << field;
            Bytes pet = PetRecord("Rex", 1, 1, 1);
            std::memcpy(pet.data() + (field < 3 ? 28 : 64 - 12) + 4 * field, &v, 4);
            parser->StorePetRecord(40020, pet.data());
            EXPECT_EQ(parser->Pets().count(40020), 0u) << v << " in " << field;
        }
    }
    parser->StorePlayerRecord(7, PlayerRecord({.y = -9999.5f}).data());
    ASSERT_TRUE(parser->PlayerEntry(7)->present);
    EXPECT_EQ(parser->PlayerEntry(7)->height, -9999);
}

TEST_F(RobustTest, TheParserReadsOnlyWhatTheDispatcherDispatched) {
    // A packet whose size field claims more than the bytes given: the handler sees the length
    // Receive was given.
    int seen = -1;
    fakes::RecordingObject probe("probe", ObjectClassId::kInterface);
    probe.onMessage = [&](fakes::RecordingObject&, int kind, intptr_t, intptr_t extra) {
        if (kind == ObjectMessageKind::kServerPacket) {
            seen = ReceivedPacketLength();
            EXPECT_EQ(extra, 0);
        }
        return 0;
    };
    Bytes p = NpcList(103, {{.id = 10012}});
    Receive(p.data(), 40);  // the entry is cut
    EXPECT_EQ(seen, 40);
    EXPECT_FALSE(parser->NpcEntry(10012)->present);
    EXPECT_EQ(ReceivedPacketLength(), 0);
}

}  // namespace
