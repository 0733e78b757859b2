/*
 * Feeds packets, records and clock time to CharParser and checks how its NPC, door and clone
 * tables turn into objects in a test world. An NPC list with opcode 103 fills records only; the
 * object comes later, through Scan or a move into view, and its record then keeps the object's
 * slot. Later packets reach record and object by the same id. The world logs calls as strings, so
 * a test sets up, clears the log, runs one step and reads what that step did.
 */
#include "CharParserTestUtil.h"
#include "net/PacketFields.h"

using namespace cptest;

namespace {

// The id alone picks the table, and each bound is tried on both sides: 0 to 2999 are players,
// 10000 to 31499 NPCs, 40000 to 49999 pets. Shop signs share the player range.
TEST(CharParserIds, RangesOfTheTables) {
    CharParser parser;
    struct Case {
        int64_t id;
        bool player, npc, pet;
    } cases[] = {
        {0, true, false, false},      {2999, true, false, false},   {3000, false, false, false},
        {9999, false, false, false},  {10000, false, true, false},  {31499, false, true, false},
        {31500, false, false, false}, {39999, false, false, false}, {40000, false, false, true},
        {40001, false, false, true},  {49999, false, false, true},  {50000, false, false, false},
        {-1, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parser.PlayerEntry(c.id) != nullptr, c.player) << c.id;
        EXPECT_EQ(parser.ShopSign(c.id) != nullptr, c.player) << c.id;
        EXPECT_EQ(parser.NpcEntry(c.id) != nullptr, c.npc) << c.id;
        EXPECT_EQ(IsPetId(c.id), c.pet) << c.id;
    }
    // Two pet ids share one owner, (id - 40000) / 2 rounded down: 40000 and 40001 give 0, 40005
    // gives 5 / 2 = 2.
    EXPECT_EQ(PetOwnerId(40000), 0);
    EXPECT_EQ(PetOwnerId(40001), 0);
    EXPECT_EQ(PetOwnerId(40005), 2);
    EXPECT_EQ(parser.classId, ObjectClassId::kCharParser);
}

TEST_F(ParserTest, NpcsOutsideTheTableAreNotStored) {
    Deliver(NpcList(103, {{.id = 9999}, {.id = 10000}, {.id = 31499}, {.id = 31500}}));
    EXPECT_TRUE(parser->NpcEntry(10000)->present);
    EXPECT_TRUE(parser->NpcEntry(31499)->present);
    int present = 0;
    // Counting over the whole table also catches a rejected id that was written to some other
    // entry.
    for (int i = 0; i < kNpcRecordCount; ++i)
        present += parser->NpcEntry(kFirstNpcId + i)->present;
    EXPECT_EQ(present, 2);
}

// A move for an NPC without an object is kept in its record, not dropped. The later spawn must
// begin at the old position and walk from there; placing it at the destination would skip the
// walk.
TEST_F(ParserTest, MoveOutOfViewThenTheScanCreatesAtTheStoredPositionAndStartsTheMove) {
    world.MakeOwnCharacter(1, 0, 0);
    Deliver(NpcList(103, {{.id = 10005, .x = 1000, .z = 1000}}));
    EXPECT_EQ(Npc(10005), nullptr);  // records only
    // Both ends of the move are more than 1400 units from the own character at (0, 0), so no
    // object is made yet.
    Deliver(NpcMove(10005, 1100, 1000));
    EXPECT_EQ(Npc(10005), nullptr);
    world.own->pos[0] = 1050;
    world.own->pos[2] = 1000;
    world.Clear();
    Scan();
    ASSERT_NE(Npc(10005), nullptr);
    EXPECT_TRUE(world.Has("npc10005 place 1000 0 1000"));
    EXPECT_TRUE(world.Has("npc10005 move 1100 1000"));
    EXPECT_TRUE(parser->NpcEntry(10005)->spawned);
    EXPECT_EQ(parser->NpcEntry(10005)->slot, static_cast<uint32_t>(Npc(10005)->slotIndex));
}

// No Scan runs here: the move itself, from 900 units away to about 14, makes the object. Status 2
// holds 10006 back although it makes the same move.
TEST_F(ParserTest, MoveIntoViewCreatesOnlyAnNpcTheServerShows) {
    world.MakeOwnCharacter(1, 0, 0);
    Deliver(NpcList(103, {{.id = 10005, .status = 1, .x = 900, .z = 0},
                          {.id = 10006, .status = 2, .x = 900, .z = 0}}));
    Deliver(NpcMove(10005, 10, 10));
    Deliver(NpcMove(10006, 10, 10));
    EXPECT_NE(Npc(10005), nullptr);
    EXPECT_EQ(Npc(10006), nullptr);
    EXPECT_TRUE(world.Has("CreateNpc 0 entity 10005"));  // one id scheme: the NPC id
}

// Opcode 123 for an NPC that already has an object depends on the kind. The same kind keeps the
// object, which gets message 1035 and a new place; another kind destroys it and makes a new one
// under the same id.
TEST_F(ParserTest, RegenOfTheSameKindRepositionsAnotherKindReplaces) {
    world.MakeOwnCharacter(1, 0, 0);
    Deliver(NpcList(103, {{.id = 10005, .kind = 100, .x = 5}}));
    Scan();
    OBJECT* first = Npc(10005);
    ASSERT_NE(first, nullptr);
    world.Clear();
    Deliver(NpcList(123, {{.id = 10005, .kind = 100, .x = 7}}));
    EXPECT_EQ(Npc(10005), first);
    EXPECT_TRUE(world.Has("npc10005 msg 1035 0 0"));
    EXPECT_TRUE(world.Has("npc10005 place 7 0 0"));
    world.Clear();
    Deliver(NpcList(123, {{.id = 10005, .kind = 200, .x = 8}}));
    ASSERT_NE(Npc(10005), nullptr);
    EXPECT_TRUE(world.Has("destroyed npc10005"));
    EXPECT_TRUE(world.Has("npc10005 LoadModel 200"));
    EXPECT_TRUE(world.Has("CreateNpc 0 entity 10005"));  // the id SpawnNpc gives it too
    EXPECT_TRUE(world.Has("PlayNpcEvent 200 0"));
}

// Opcode 136 takes a path by the id in its header. NPC, door and own character all get message
// 1110; the NPC also stops being the target and has byte 4 of its record zeroed.
TEST_F(ParserTest, DeathOfTheOwnCharacterAnNpcAndADoor) {
    world.MakeOwnCharacter(7, 0, 0);
    hooks.mapNumber = 8001;
    Deliver(NpcList(103, {{.id = 10005, .kind = 100}, {.id = 10006, .kind = 15169}}));
    Scan();
    ASSERT_NE(Npc(10005), nullptr);
    ASSERT_NE(FindObjectByIdAndClass(10006, ObjectClassId::kDoor), nullptr);
    world.targetSlot = Npc(10005)->slotIndex;
    world.Clear();
    Deliver(Pkt(10005, 136).Done());
    EXPECT_TRUE(world.Has("npc10005 msg 1110 0 0"));
    EXPECT_EQ(world.targetSlot, kNoSlot);
    EXPECT_EQ(parser->NpcEntry(10005)->record[4], 0);
    EXPECT_TRUE(world.Has("PlayNpcEvent 100 1"));
    Deliver(Pkt(10006, 136).Done());
    EXPECT_TRUE(world.Has("door10006 msg 1110 0 0"));
    world.Clear();
    // The 1, 0 and 3 at offsets 6, 10 and 14 match the last three arguments of SetOwnDeath; the
    // leading 10 is not a value put in the packet.
    Deliver(Pkt(7, 136).Put<int32_t>(6, 1).Put<int32_t>(10, 0).Put<uint16_t>(14, 3).Done());
    EXPECT_TRUE(world.Has("own SetOwnDeath 10 1 0 3"));
    EXPECT_TRUE(world.Has("own msg 1110 0 0"));
    EXPECT_TRUE(world.Has("SysMessage 2922 9"));
}

TEST_F(ParserTest, StunOnThenOffSendsTheStunMessageTwice) {
    world.MakeOwnCharacter(1, 0, 0);
    Deliver(NpcList(103, {{.id = 10005}}));
    Scan();
    world.Clear();
    Deliver(Pkt(10005, 8712).Done());
    Deliver(Pkt(10005, 8713).Done());
    // Comparing the whole log fixes the order and rules out extra calls: the flag is set before
    // message 1147 goes out, both times.
    EXPECT_EQ(world.calls,
              (std::vector<std::string>{"npc10005 SetStun 1 1", "npc10005 msg 1147 0 0",
                                        "npc10005 SetStun 0 0", "npc10005 msg 1147 0 0"}));
}

TEST_F(ParserTest, NpcAttackInModeFourOnlyStartsTheTargetsTimer) {
    world.MakeOwnCharacter(1, 0, 0);
    Deliver(NpcList(103, {{.id = 10005}}));
    Scan();
    world.Clear();
    // The target's id, 1, is at offset 6. With 4 at offset 10 the NPC makes no attack call;
    // without it, below, it attacks and is handed the target's slot index, not its id.
    Deliver(Pkt(10005, 8709).Put<uint16_t>(6, 1).Put<int16_t>(10, 4).Length(34).Done());
    EXPECT_EQ(world.calls, (std::vector<std::string>{"own StartHitTimer 3000"}));
    world.Clear();
    Deliver(Pkt(10005, 8709).Put<uint16_t>(6, 1).Put<int16_t>(8, 31).Length(34).Done());
    EXPECT_EQ(world.calls.size(), 2u);
    EXPECT_EQ(world.calls[0], "npc10005 attack " + std::to_string(world.own->slotIndex));
}

TEST_F(ParserTest, LeavingNpcIsDeletedAndItsRecordRetired) {
    world.MakeOwnCharacter(1, 0, 0);
    // Position 3 and destination 9 differ, so the last check can tell them apart: retiring the
    // record sets the destination at offset 40 back to the position.
    Deliver(NpcList(103, {{.id = 10005, .x = 3, .dx = 9}}));
    Scan();
    ASSERT_NE(Npc(10005), nullptr);
    Deliver(NpcList(104, {{.id = 10005}}));
    EXPECT_EQ(Npc(10005), nullptr);
    const NpcRecordEntry* e = parser->NpcEntry(10005);
    EXPECT_FALSE(e->present);
    EXPECT_FALSE(e->spawned);
    float dest;
    std::memcpy(&dest, e->record + 40, 4);
    EXPECT_EQ(dest, 3.0f);
}

TEST_F(ParserTest, StoneMapAndStatusRules) {
    world.MakeOwnCharacter(1, 0, 0);
    hooks.mapNumber = 2901;
    Deliver(NpcList(
        103, {{.id = 10005, .status = 1}, {.id = 10006, .status = 0}, {.id = 10007, .status = 3}}));
    Scan();
    EXPECT_TRUE(world.Has("npc10005 SetStone 1"));
    EXPECT_EQ(Npc(10006), nullptr);
    EXPECT_EQ(Npc(10007), nullptr);  // SpawnNpc shows only status 1
}

// The clone step of map 2401, one step after another: only with the own character on that map,
// never within its wait, never on a point inside an outline; a clone at the first free record
// with the map's kind, placed at (point x, 15, point z); a living clone of the record's kind
// moved, one of another kind made again; the oldest retired once more are in use than the
// map's maximum.
TEST_F(ParserTest, TheCloneStepOfMap2401) {
    hooks.mapNumber = 2401;
    // The checks after a call see that one step alone, but records, objects, wait and rotation
    // carry over, so the calls below cannot be reordered.
    auto step = [&](uint32_t ms) {
        world.Clear();
        clock.Advance(ms);
        parser->CloneStep();
    };
    step(10000);
    EXPECT_EQ(world.CountPrefix("CreateClone"), 0) << "no own character";
    world.MakeOwnCharacter(1, 0, 0);
    hooks.mapNumber = 101;
    step(10000);
    EXPECT_EQ(world.CountPrefix("CreateClone"), 0) << "another map";
    hooks.mapNumber = 2401;
    // The blocked try makes no clone but still starts the wait: with the point free again, 1000 ms
    // later is too soon, and a clone appears 1000 + 5001 = 6001 ms after the try.
    world.povBlocked = 1;
    step(10000);
    EXPECT_FALSE(parser->CloneEntry(0).present) << "a point inside an outline";
    world.povBlocked = 0;
    step(1000);
    EXPECT_EQ(world.CountPrefix("CreateClone"), 0) << "within the wait";

    step(5001);
    // A clone's id is 90000 plus its record index, so record 42 would give 90042.
    EXPECT_TRUE(world.Has("CreateClone 777 entity 90000"));
    EXPECT_TRUE(world.Has("clone90000 RegisterEntity"));
    EXPECT_TRUE(world.Has("clone90000 place 10 15 20"));
    OBJECT* clone = Npc(90000);
    ASSERT_NE(clone, nullptr);
    const NpcRecordEntry& e = parser->CloneEntry(0);
    EXPECT_TRUE(e.present && e.spawned);
    EXPECT_EQ(e.slot, static_cast<uint32_t>(clone->slotIndex));
    EXPECT_EQ(packet_fields::S16(e.record, 2), 777);
    EXPECT_EQ(packet_fields::F32(e.record, 16), 10.0f);
    EXPECT_EQ(packet_fields::F32(e.record, 20), 15.0f);
    EXPECT_EQ(packet_fields::F32(e.record, 24), 20.0f);

    // Its record free again, the living clone of that kind only moves, and stops being the own
    // character's target.
    parser->RetireClone(0);
    world.targetSlot = clone->slotIndex;
    // Retiring freed the record but left the object in the world, so the step finds it by id and
    // has nothing to create.
    step(6001);
    EXPECT_EQ(world.CountPrefix("CreateClone"), 0);
    EXPECT_TRUE(world.Has("clone90000 place 10 15 20"));
    EXPECT_EQ(world.targetSlot, kNoSlot);
    // A record of another kind makes its clone again with the record's kind.
    parser->RetireClone(0);
    // The kind is 16 bits, low byte first. 777 is 0x0309, so both bytes are written to get 5; the
    // first alone would give 0x0305, which is 773.
    parser->CloneEntry(0).record[2] = 5;
    parser->CloneEntry(0).record[3] = 0;
    step(6001);
    EXPECT_TRUE(world.Has("CreateClone 5 entity 90000"));

    // Maximum 1 with three in use: record 0 is retired and taken again, then record 1, and the
    // rotation wraps.
    world.cloneMax = 1;
    // With record 0 from the last step, three are in use. Retiring comes before the search for a
    // free record, so record 0 is freed and taken again; the other order would have used record 3.
    parser->CloneEntry(1).present = 1;
    parser->CloneEntry(2).present = 1;
    step(6001);
    EXPECT_EQ(parser->cloneRotation, 1);
    EXPECT_TRUE(parser->CloneEntry(0).present);
    // The rotation, now 1, names the record to retire, and then returns to 0 instead of going on
    // to 2.
    step(6001);
    EXPECT_EQ(parser->cloneRotation, 0);
    EXPECT_TRUE(parser->CloneEntry(1).present) << "retired, then taken as the first free";
    // With exactly the maximum in use nothing is retired.
    world.cloneMax = 3;
    // Three in use is not over 3, so the new clone goes to record 3 and makes four. That is why
    // the next check looks at record 4.
    step(6001);
    EXPECT_EQ(parser->cloneRotation, 0);
    // A maximum of 0 is a maximum too: record 0 is retired and taken again, record 4 stays free.
    world.cloneMax = 0;
    step(6001);
    EXPECT_TRUE(parser->CloneEntry(0).present);
    EXPECT_FALSE(parser->CloneEntry(4).present);
    EXPECT_EQ(parser->cloneRotation, 0);
}

TEST_F(ParserTest, CloneStepWithEveryRecordInUseTakesRecordZero) {
    world.MakeOwnCharacter(1, 0, 0);
    hooks.mapNumber = 2401;
    // The records are marked in use without objects. Kind 5 in each lets the 777 created below
    // show that a record without an object takes the map's kind, while one with a living clone
    // keeps its own.
    for (int i = 0; i < kCloneRecordCount; ++i) {
        parser->CloneEntry(i).present = 1;
        parser->CloneEntry(i).record[2] = 5;
    }
    clock.Advance(10000);
    parser->CloneStep();
    // Record 0 has no object: a clone of the map's kind is made for it.
    EXPECT_TRUE(world.Has("CreateClone 777 entity 90000"));
    EXPECT_EQ(world.CountPrefix("CreateClone"), 1);
    ASSERT_NE(Npc(90000), nullptr);
    world.Clear();
    // One free record: the clone goes there with the map's kind.
    parser->RetireClone(42);
    clock.Advance(10000);
    parser->CloneStep();
    EXPECT_TRUE(world.Has("CreateClone 777 entity 90042"));
    ASSERT_NE(Npc(90042), nullptr);
    EXPECT_TRUE(parser->CloneEntry(42).present);
}

}  // namespace

namespace {

// Filling with zeros would not do for a clear: an empty slot is kNoSlot, and an unused sign or
// debuff is -1.
TEST_F(ParserTest, ClearingTheTablesPutsTheSentinelsBack) {
    world.MakeOwnCharacter(1, 0, 0);
    Deliver(NpcList(103, {{.id = 10005}}));
    Scan();
    parser->StorePlayerRecord(5, PlayerRecord({}).data());
    parser->ShopSign(5)->signId = 3;
    parser->PendingDebuff(5)->mode = 2;
    parser->ClearTables();
    EXPECT_FALSE(parser->NpcEntry(10005)->present);
    EXPECT_EQ(parser->NpcEntry(10005)->slot, static_cast<uint32_t>(kNoSlot));
    EXPECT_FALSE(parser->PlayerEntry(5)->present);
    EXPECT_EQ(parser->PlayerEntry(5)->slot, static_cast<uint32_t>(kNoSlot));
    EXPECT_EQ(parser->ShopSign(5)->signId, -1);
    EXPECT_EQ(parser->PendingDebuff(5)->mode, -1);
    EXPECT_EQ(parser->PendingDebuff(5)->ids[11], -1);
    EXPECT_EQ(parser->CloneEntry(99).slot, static_cast<uint32_t>(kNoSlot));
}

}  // namespace

// The door list: each listed door (10,000 + index) takes its two floats; the list stops at the
// first door not in the world, and a count past the packet's bytes changes nothing.
TEST_F(ParserTest, TheDoorListPlacesTheListedDoorsUpToTheFirstMissingOne) {
    world.MakeOwnCharacter(7, 0, 0);
    hooks.mapNumber = 4001;
    Deliver(NpcList(103, {{.id = 10006, .kind = 15454}, {.id = 10008, .kind = 15455}}));
    Scan();
    ASSERT_NE(FindObjectByIdAndClass(10006, ObjectClassId::kDoor), nullptr);
    ASSERT_NE(FindObjectByIdAndClass(10008, ObjectClassId::kDoor), nullptr);
    // Puts the count at offset 6 and 12 bytes per door from offset 8: two floats, the index and a
    // zero. The second float repeats the index, so a log line shows its record. The count need not
    // match the doors given, and cut drops bytes from the end.
    const auto list = [](int16_t count, std::vector<int16_t> doors, int cut = 0) {
        Pkt p(0, 0);
        p.Put<int16_t>(6, count);
        int at = 8;
        for (int16_t d : doors) {
            p.Put<float>(at, 0.5f).Put<float>(at + 4, static_cast<float>(d)).Put<int16_t>(at + 8, d);
            p.Put<int16_t>(at + 10, 0);
            at += 12;
        }
        Bytes b = p.Done();
        b.resize(b.size() - static_cast<size_t>(cut));
        return b;
    };
    // Two doors take 8 + 2 * 12 = 32 bytes. One byte less places nothing, not even the complete
    // first door, so the length is checked against the count before any door is placed. Door 8
    // exists, yet the missing 7 keeps it from being reached.
    const struct {
        const char* what;
        Bytes packet;
        std::vector<std::string> placed;
    } cases[] = {
        {"both", list(2, {6, 8}), {"door10006 PlaceDoor 0.5 6", "door10008 PlaceDoor 0.5 8"}},
        {"stops at 7", list(3, {6, 7, 8}), {"door10006 PlaceDoor 0.5 6"}},
        {"last record cut", list(2, {6, 8}, 1), {}},
        {"count past the bytes", list(5, {6, 8}), {}},
        {"negative count", list(-1, {6}), {}},
        {"header only", Pkt(0, 0).Done(), {}},
        {"no count", list(1, {6}, 8), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        world.Clear();
        parser->HandleDoorList(c.packet.data(), static_cast<int>(c.packet.size()));
        std::vector<std::string> placed;
        for (const std::string& call : world.calls)
            if (call.find("PlaceDoor") != std::string::npos)
                placed.push_back(call);
        EXPECT_EQ(placed, c.placed);
    }
}
