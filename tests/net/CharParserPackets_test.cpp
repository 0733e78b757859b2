// The packets that act on objects that exist: one case per opcode and the calls it makes.
#include "CharParserTestUtil.h"

using namespace cptest;

namespace {

// Gives each test the same small world: own character 1, player 5, NPC 10005 and pet 40010, each
// with a record and an object for packets to act on.
class PacketsTest : public ParserTest {
protected:
    void SetUp() override {
        ParserTest::SetUp();
        world.MakeOwnCharacter(1, 0, 0);
        parser->StorePlayerRecord(1, PlayerRecord({.name = "Me"}).data());
        parser->StorePlayerRecord(5, PlayerRecord({.name = "Other", .x = 3}).data());
        Deliver(NpcList(103, {{.id = 10005, .x = 5}}));
        Scan();
        // Pet 40010 belongs to player (40010 - 40000) / 2 = 5, whose object the first Scan has
        // made.
        parser->StorePetRecord(40010, PetRecord("Rex", 1, 4, 0).data());
        Scan();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use these
        // objects without checking for null.
        ASSERT_NE(Char(5), nullptr);
        ASSERT_NE(Pet(40010), nullptr);
        ASSERT_NE(Npc(10005), nullptr);
        world.Clear();
    }
};

// The rows run in order on the same objects, so the one that destroys NPC 10005 has to stay last.
// Some packets name their object in the header, others put 0 there and the id at offset 6. Rows
// also pin limits: 25 area targets become 20, 50 rings become 10, -3 becomes 1, and a scale of 150
// is 1.5 while 10 gives 1, not 0.1.
TEST_F(PacketsTest, EachOpcodeMakesItsCalls) {
    struct Case {
        const char* what;
        Bytes packet;
        std::vector<std::string> calls;  // in order, among the calls made
    } cases[] = {
        {"8494 hit points",
         Pkt(0, 8494).Put<int16_t>(6, 10005).Put<int32_t>(10, 7).Put<int32_t>(14, 9).Done(),
         {"npc10005 SetHitPoints 7 9"}},
        {"8705 casting",
         Pkt(10005, 8705).Length(16).Done(),
         {"npc10005 StartCasting", "npc10005 msg 1146 0 0"}},
        {"8706 cast cancelled", Pkt(10005, 8706).Done(), {"npc10005 CancelCasting"}},
        {"8710 area attack of 25 is 20",
         Pkt(10005, 8710).Put<int16_t>(8, 33).Put<int32_t>(14, 25).Length(230).Done(),
         {"npc10005 SetAreaTargets 20", "npc10005 attack 65535"}},
        {"5633 aura",
         Pkt(0, 5633).Put<int16_t>(6, 10005).Put<int16_t>(8, 1).Put<int16_t>(10, 1).Done(),
         {"npc10005 SetAura 1"}},
        {"5633 state text",
         Pkt(0, 5633).Put<int16_t>(6, 10005).Put<int16_t>(8, 2).Put<int16_t>(10, 6).Done(),
         {"SysMessage 2325 with 2602 9"}},
        {"5633 stone",
         Pkt(0, 5633).Put<int16_t>(6, 10005).Put<int16_t>(8, 21).Put<int16_t>(10, 0).Done(),
         {"npc10005 SetStone 1"}},
        {"6361 rings at most 10",
         Pkt(5, 6361).Put<int32_t>(6, 10005).Put<int32_t>(18, 50).Done(),
         {"npc10005 BindToCharacter char5 10"}},
        {"6361 negative rings are 1",
         Pkt(5, 6361).Put<int32_t>(6, 10005).Put<int32_t>(18, -3).Done(),
         {"npc10005 BindToCharacter char5 1"}},
        {"107 scale",
         Pkt(5, 107).Put<int32_t>(414, 6).Put<int16_t>(418, 150).Length(420).Done(),
         {"char5 SetModelScale 1.5"}},
        {"8198 small scale is 1",
         Pkt(5, 8198).Put<int32_t>(14, 10).Done(),
         {"char5 SetModelScale 1"}},
        {"8197 riding", Pkt(5, 8197).Put<int32_t>(10, 3).Done(), {"char5 SetRiding 3"}},
        {"140 item buff",
         Pkt(0, 140).Put<int32_t>(6, 5).Put<int32_t>(10, 4).Put<int32_t>(14, 1).Done(),
         {"char5 AddItemBuff 4"}},
        {"188 status A", Pkt(5, 188).Put<int32_t>(6, 12).Done(), {"char5 SetStatusA 12"}},
        {"4130 on/off", Pkt(5, 4130).Put<int32_t>(6, 2).Done(), {"char5 SetOnOffFlag 1"}},
        {"8193 status byte", Pkt(5, 8193).Put<int16_t>(6, 4).Done(), {"char5 SetStatusByte 4"}},
        {"12546 mark C",
         Pkt(0, 12546).Put<int32_t>(6, 5).Put<uint8_t>(14, 1).Put<int32_t>(18, 8).Done(),
         {"char5 SetMarkC 1 8"}},
        {"5657 rename with pet",
         Pkt(0, 5657).Put<int32_t>(6, 5).Raw(10, Bytes{'N', 'e', 'w'}).Length(24).Done(),
         {"char5 SetName New", "pet40010 SetPetOwnerName New"}},
        {"134 side", Pkt(5, 134).Put<uint8_t>(6, 2).Done(), {"char5 DressSide 2", "char5 Redress"}},
        {"126 grade",
         Pkt(5, 126).Put<uint8_t>(6, 3).Done(),
         {"char5 ApplyEquipment 1", "char5 Redress"}},
        {"126 grade of the own name",
         Pkt(1, 126).Put<uint8_t>(6, 4).Done(),
         {"StoreOwnJobGrade 4"}},
        {"4181 pet state", Pkt(40010, 4181).Put<int32_t>(6, 7).Done(), {"pet40010 command 3"}},
        {"61 pet skill", Pkt(40010, 61).Length(11).Done(), {"pet40010 command 2"}},
        {"5642 own countdown starts",
         Pkt(0, 5642).Put<int32_t>(6, 1).Put<int32_t>(10, 500).Done(),
         {"own SetCountdownActive 1", "own SetRemainSeconds 500", "SysMessage 2114 9"}},
        {"8720 vanishes",
         Pkt(10005, 8720).Done(),
         {"CreateSimpleEffect 1000", "destroyed npc10005"}},
    };
    for (Case& c : cases) {
        world.Clear();
        Deliver(c.packet);
        // Moves only forward through the log, so wanted calls must come in the listed order while
        // others may lie between. A missing call runs it to the end, which fails the check.
        size_t at = 0;
        for (const std::string& want : c.calls) {
            while (at < world.calls.size() && world.calls[at] != want)
                ++at;
            EXPECT_LT(at, world.calls.size()) << c.what << ": no " << want;
        }
    }
    // 188 and 8193 changed the record as well.
    int32_t statusA, flags;
    std::memcpy(&statusA, parser->PlayerEntry(5)->record + 144, 4);
    std::memcpy(&flags, parser->PlayerEntry(5)->record + 128, 4);
    EXPECT_EQ(statusA, 12);
    EXPECT_EQ(flags & 0x4, 0x4);
    // The vanish packet retires the record as well as the object, so no present record is left to
    // spawn from.
    EXPECT_FALSE(parser->NpcEntry(10005)->present);
}

TEST_F(PacketsTest, EquipmentSlotsLandInTheRecord) {
    Pkt p(5, 118);
    p.Length(990);
    // Packet offsets: six items 88 bytes apart, from 14 to 454, and a seventh at 982, whose 8
    // bytes end exactly at 990.
    const int at[] = {14, 102, 190, 278, 366, 454, 982};
    for (int i = 0; i < 7; ++i)
        p.Put<uint64_t>(at[i], 1000 + i);
    Deliver(p.Done());
    // Record offsets, paired by index with the packet offsets. They do not simply ascend: the
    // fourth item goes to 100 and the fifth to 92. The values 1000 to 1006 all differ, so swapped
    // slots would show.
    const int rec[] = {68, 76, 84, 100, 92, 108, 120};
    for (int i = 0; i < 7; ++i) {
        uint64_t v;
        std::memcpy(&v, parser->PlayerEntry(5)->record + rec[i], 8);
        EXPECT_EQ(v, 1000u + i) << i;
    }
    // 3000 is the first id past the player range and has no entry to write to, so the packet
    // leaves a log line instead.
    Deliver(Pkt(3000, 118).Length(990).Done());
    bool logged = false;
    for (const std::string& line : log.Lines())
        logged |= line.find("UserEquipment error :3000") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(PacketsTest, GuildMarksReachEveryMemberOfTheGuild) {
    world.own->guild = 0;
    static_cast<fakes::WorldObject*>(Char(5))->guild = 33;
    Deliver(Pkt(0, 161).Put<int32_t>(6, 33).Put<int16_t>(12, 2).Length(784).Done());
    EXPECT_EQ(world.calls,
              (std::vector<std::string>{"SaveGuildMark 33 2", "char5 SetGuildMark 2"}));
    world.Clear();
    Deliver(Pkt(0, 235).Put<int32_t>(6, 33).Put<int16_t>(12, -2).Length(784).Done());
    // Guild 0 equals the own character's guild value here, yet no mark is saved or set, so 0 is
    // not matched as a guild.
    Deliver(Pkt(0, 161).Put<int32_t>(6, 0).Put<int16_t>(12, 2).Length(784).Done());
    EXPECT_EQ(world.calls, std::vector<std::string>{"GuildMarkNotice 527 9"});
}

TEST_F(PacketsTest, PetReleasedAndPetStates) {
    // The own character's pet, released with its record.
    parser->StorePetRecord(40002, PetRecord("Mine", 2, 0, 0).data());
    ASSERT_NE(Pet(40002), nullptr);
    // Pet 40002 belongs to player 2 / 2 = 1, the own character, named at offset 6. Both the object
    // and the entry in Pets() must go.
    Deliver(Pkt(0, 4177).Put<int32_t>(6, 1).Put<int32_t>(10, 1).Done());
    EXPECT_EQ(Pet(40002), nullptr);
    EXPECT_EQ(parser->Pets().count(40002), 0u);
    // 4181: 3 becomes the owner's pet state, 5 clears it.
    Deliver(Pkt(40010, 4181).Put<int32_t>(6, 3).Done());
    int32_t state;
    std::memcpy(&state, parser->PlayerEntry(5)->record + 152, 4);
    EXPECT_EQ(state, 3);
    Deliver(Pkt(40010, 4181).Put<int32_t>(6, 5).Done());
    std::memcpy(&state, parser->PlayerEntry(5)->record + 152, 4);
    EXPECT_EQ(state, 0);
}

}  // namespace
