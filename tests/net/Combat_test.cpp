// Combat and effect messages: the parser's pass over the attack opcodes (it changes the packet
// for the dispatcher after it), the dispatcher's attack result, emotes and effects.
#include <algorithm>
#include <map>

#include "CharParserTestUtil.h"
#include "fakes/GameEntryFakes.h"
#include "net/CharParserDetail.h"
#include "net/CombatMessages.h"
#include "net/GameEntry.h"

namespace {

using cptest::Pkt;
using fakes::RecordingObject;
using fakes::WorldObject;
using nettest::Bytes;

class CombatTest : public cptest::ParserTest {
protected:
    // The base set-up runs first because it resets the framework and installs the hooks; the
    // combat and game entry state is then cleared on top of it.
    void SetUp() override {
        cptest::ParserTest::SetUp();
        ResetCombatMessagesForTests();
        ResetGameEntryForTests();
    }
    void TearDown() override {
        ResetCombatMessagesForTests();
        cptest::ParserTest::TearDown();
    }
    // The dispatcher sees the caller's bytes, so the changes the handlers make stay visible.
    void DeliverInPlace(Bytes& p) { Receive(p.data(), static_cast<int>(p.size())); }

    // The name becomes the prefix of the object's lines in the world's log, which is how the tests
    // tell objects apart. The id and class are what lookups go by, so both must suit the packet
    // being sent.
    WorldObject* Make(int32_t cls, int32_t id, const std::string& name, float x = 0, float z = 0) {
        auto* o = new WorldObject(world, cls, name);
        o->objectId = id;
        o->pos[0] = x;
        o->pos[2] = z;
        return o;
    }
    // Builds an attack result with a first damage of 40 at offset 10 and the hit count at 51. The
    // builder is returned unfinished, so a test can still overwrite a field, such as the damage or
    // the result byte at 52, before calling Done.
    static Pkt Attack(uint16_t opcode, uint16_t attacker, uint16_t target, int32_t skill,
                      int8_t hits, float x = 0, float z = 0) {
        Pkt p(attacker, opcode);
        p.Put<uint16_t>(6, target)
            .Put<int32_t>(10, 40)
            .Put<int32_t>(30, skill)
            .Put<int32_t>(34, 500)
            .Put<float>(38, x)
            .Put<float>(42, 20)
            .Put<float>(46, z)
            .Put<int8_t>(51, hits)
            .Length(kAttackResultSize);
        return p;
    }
    // Gives the beginning of a logged message line, so the Has check in the first test appends the
    // message's third argument itself.
    static std::string Msg(const std::string& name, int kind, intptr_t param) {
        return name + " msg " + std::to_string(kind) + " " + std::to_string(param);
    }
    bool HasPrefix(const std::string& prefix) { return world.CountPrefix(prefix) > 0; }

    fakes::RecordingEntry entry{world};
};

TEST_F(CombatTest, AnOwnAttackWithSkill801202ReachesTheResultWithoutHitsAndValue159) {
    WorldObject* own = world.MakeOwnCharacter(3, 0, 0);
    (void)own;
    Make(ObjectClassId::kNpc, 10005, "npc", 1, 1);
    Bytes p = Attack(10, 3, 10005, 801202, 3).Done();
    DeliverInPlace(p);
    // The packet went in with 3 hits and the value 500 at offset 34; both are rewritten in the
    // caller's buffer.
    EXPECT_EQ(p[51], 0);
    EXPECT_EQ(charparser::S32(p.data(), 34), 159);
    EXPECT_TRUE(world.Has("SetInCombat"));
    // The result handler saw no hits: the attacker is told to show its action alone.
    EXPECT_TRUE(world.Has(Msg("own", CombatMessage::kAttackAction, 0) + " " +
                          std::to_string(reinterpret_cast<intptr_t>(p.data() + 6))));
}

TEST_F(CombatTest, APetThatAnswersTheAttackActionNegatesTheHitCount) {
    world.MakeOwnCharacter(3, 0, 0);
    RecordingObject pet("pet", ObjectClassId::kPet);
    pet.objectId = 40010;
    // The pet reports the origin, where the own character stands too, so distance plays no part.
    // Its answer of 1 to the attack action is what turns the hit count round; other messages get
    // 0.
    pet.onMessage = [](RecordingObject&, int kind, intptr_t param, intptr_t) {
        if (kind == ObjectMessageKind::kPositionQuery) {
            auto* f = reinterpret_cast<float*>(param);
            f[0] = f[1] = f[2] = 0;
        }
        return kind == CombatMessage::kAttackAction ? 1 : 0;
    };
    Make(ObjectClassId::kNpc, 10005, "npc");
    Bytes p = Attack(10, 40010, 10005, 100, 2).Done();
    DeliverInPlace(p);
    // The byte is read as signed: 2 hits become -2, which is stored as 254.
    EXPECT_EQ(static_cast<int8_t>(p[51]), -2);
    bool result = false;
    for (const auto& r : pet.received)
        result |= r.kind == CombatMessage::kPetAttackResult;
    EXPECT_TRUE(result);
}

TEST_F(CombatTest, AnNpcsAreaResultBringsTheMainTargetToTheFront) {
    world.MakeOwnCharacter(3, 0, 0);
    Make(ObjectClassId::kNpc, 10005, "npc", 0, 0);
    Make(ObjectClassId::kPlayerCharacter, 7, "seven");
    Pkt b(10005, 47);
    b.Put<uint16_t>(6, 7).Put<int32_t>(10, 3).Put<int32_t>(18, 1);
    // Entry i has its id at 118 + 2i and its value at 158 + 4i. The main target, 7, is at index 2,
    // so its id is at 122 and its value at 166.
    const uint16_t ids[3] = {5, 6, 7};
    const int32_t values[3] = {50, 60, 70};
    for (int i = 0; i < 3; ++i)
        b.Put<uint16_t>(118 + 2 * i, ids[i]).Put<int32_t>(158 + 4 * i, values[i]);
    b.Length(338 + 4 * 3);
    Bytes p = b.Done();
    DeliverInPlace(p);
    // Id and value move together: 7 with 70 goes to index 0, and 5 with 50 takes index 2. If just
    // the ids were swapped, the damage would be credited to the wrong targets.
    EXPECT_EQ(charparser::U16(p.data(), 118), 7);
    EXPECT_EQ(charparser::S32(p.data(), 158), 70);
    EXPECT_EQ(charparser::U16(p.data(), 122), 5);
    EXPECT_EQ(charparser::S32(p.data(), 166), 50);
    EXPECT_TRUE(world.Has("npc attack 65535"));
    EXPECT_TRUE(HasPrefix("seven attacked by"));
}

// Each NPC target takes the smaller of its hit points and the packet's remaining ones, unless
// it is already falling; an NPC attacker's main target comes to the front with both id bytes.
TEST_F(CombatTest, AnAreaResultLowersEachTargetsHitPoints) {
    world.MakeOwnCharacter(3, 0, 0);
    Make(ObjectClassId::kNpc, 10005, "npc", 0, 0);
    Make(ObjectClassId::kNpc, 10300, "a", 0, 0);
    Make(ObjectClassId::kNpc, 10301, "b", 0, 0);
    Make(ObjectClassId::kNpc, 20302, "c", 0, 0);
    // This is what each NPC is reported to have. Against 100, the packet's 10 and 30 are lower and
    // get applied, while 100 is not below it and changes nothing.
    entry.npcHitPoints = 100;
    Pkt b(10005, 47);
    b.Put<uint16_t>(6, 20302).Put<int32_t>(10, 3).Put<int32_t>(18, 1);
    // 20302 is 0x4F4E and 10300 is 0x283C, so they differ in both bytes and a swap of one byte
    // alone would show.
    const uint16_t ids[3] = {10300, 10301, 20302};
    const int32_t left[3] = {10, 100, 30};  // the second is not below the hit points it has
    for (int i = 0; i < 3; ++i)
        b.Put<uint16_t>(118 + 2 * i, ids[i]).Put<int32_t>(338 + 4 * i, left[i]);
    b.Length(338 + 4 * 3);
    Bytes p = b.Done();
    DeliverInPlace(p);
    EXPECT_TRUE(world.Has("a HitPoints 10"));
    EXPECT_EQ(world.CountPrefix("b HitPoints"), 0);
    EXPECT_TRUE(world.Has("c HitPoints 30"));
    // The main target's id, both of its bytes, changes places with the first.
    EXPECT_EQ(charparser::U16(p.data(), 118), 20302);
    EXPECT_EQ(charparser::U16(p.data(), 122), 10300);
    // A target already falling (action states 11 to 13) keeps its hit points.
    for (const int state : {10, 11, 12, 13, 14}) {
        world.Clear();
        entry.npcActionState = state;
        // The packet is finished afresh from the builder because p was already reordered in place
        // by the first delivery.
        Deliver(b.Done());
        EXPECT_EQ(world.CountPrefix("a HitPoints"), state >= 11 && state <= 13 ? 0 : 1) << state;
    }
    entry.npcActionState = 0;
}

TEST_F(CombatTest, AnAreaResultReadsOnlyTheTargetsInsideThePacket) {
    world.MakeOwnCharacter(3, 0, 0);
    Make(ObjectClassId::kNpc, 10005, "npc", 0, 0);
    Pkt b(10005, 47);
    b.Put<uint16_t>(6, 7).Put<int32_t>(10, 50).Put<int32_t>(18, 1);  // 50 claimed, 20 at most
    b.Put<uint16_t>(118, 5).Put<uint16_t>(118 + 2 * 4, 7);           // the main target fifth
    // The length is 350. The fifth entry's id at 126 lies inside it, but its remaining hit points
    // would be at 354, past the end, so the entry as a whole does not count.
    b.Length(338 + 4 * 3);                                           // three entries fit
    Bytes p = b.Done();
    DeliverInPlace(p);
    EXPECT_EQ(charparser::U16(p.data(), 118), 5) << "an entry past the end is not swapped";
    EXPECT_EQ(p.size(), 338u + 12u);
}

TEST_F(CombatTest, ATechniqueIsMeleeByItsThirdDigitAndRange) {
    struct Case {
        int32_t technique;
        int range;
        bool melee;
    };
    WorldObject* user = Make(ObjectClassId::kPlayerCharacter, 5, "user");
    WorldObject* target = Make(ObjectClassId::kNpc, 10005, "target");
    // With a third digit of 0, technique 100123 is melee up to range 20 and ranged from 21. 801202
    // has a third digit of 1 and stays ranged even at range 5, so a short range alone is not
    // enough.
    for (const Case& c :
         {Case{100123, 20, true}, Case{100123, 21, false}, Case{801202, 5, false}}) {
        // Both objects serve every case, so messages left from the case before would satisfy the
        // checks below.
        user->messages.clear();
        target->messages.clear();
        entry.chosic = {{c.technique, {c.range, 0}}};
        Deliver(Pkt(5, 85)
                    .Put<uint16_t>(6, 10005)
                    .Put<int32_t>(10, 99)
                    .Put<int32_t>(18, c.technique)
                    .Put<int8_t>(22, 1)
                    .Done());
        // Looks a message kind up in what one object received. The melee hit goes to the user and
        // the ranged hit to the target, so each case must find exactly one of the two.
        const auto has = [](const WorldObject* o, int kind) {
            return std::find(o->messages.begin(), o->messages.end(), kind) != o->messages.end();
        };
        EXPECT_EQ(has(user, CombatMessage::kMeleeHit), c.melee) << c.technique << " " << c.range;
        EXPECT_EQ(has(target, CombatMessage::kRangedHit), !c.melee)
            << c.technique << " " << c.range;
    }
}

// The fire attack hands its target the damage alone (no hit record), so the number shown is
// the damage and never the target's id.
TEST_F(CombatTest, AFireAttackHandsItsTargetTheDamageAsADetail) {
    // Keeps the arguments of the ranged hit, since the message's kind alone would not show whether
    // a hit record or just a detail was passed.
    struct Target : WorldObject {
        using WorldObject::WorldObject;
        intptr_t OnMessage(int k, intptr_t param, intptr_t extra) override {
            if (k == CombatMessage::kRangedHit) {
                hitRecord = param;
                // The detail is copied while the message is being handled, so the checks after
                // delivery do not depend on the sender's memory still being there.
                if (extra)
                    detail = *reinterpret_cast<const HitDetail*>(extra);
                ++hits;
            }
            return WorldObject::OnMessage(k, param, extra);
        }
        // Starts at -1 so that the 0 expected later has to come from the message itself.
        intptr_t hitRecord = -1;
        HitDetail detail;
        int hits = 0;
    };
    world.MakeOwnCharacter(3, 0, 0);
    WorldObject* attacker = Make(ObjectClassId::kPlayerCharacter, 5, "att");
    auto* target = new Target(world, ObjectClassId::kNpc, "target");
    target->objectId = 10005;
    Deliver(Attack(10, 5, 10005, 444444, 1).Done());
    ASSERT_EQ(target->hits, 1);
    EXPECT_EQ(target->hitRecord, 0) << "no hit record";
    EXPECT_EQ(target->detail.damage, 40);
    EXPECT_EQ(target->detail.one, 0) << "the plain damage colour";
    EXPECT_EQ(target->detail.userSlot, attacker->slotIndex);
    // Without damage nothing is shown.
    Deliver(Attack(10, 5, 10005, 444444, 1).Put<int32_t>(10, 0).Done());
    EXPECT_EQ(target->hits, 1);
}

// The lines and hit numbers of an attack result, by who attacks, with which skill and result.
TEST_F(CombatTest, AttackResultNoticesAndHitNumbers) {
    world.MakeOwnCharacter(3, 0, 0);
    Make(ObjectClassId::kNpc, 10005, "npc", 0, 0);
    Make(ObjectClassId::kPlayerCharacter, 5, "other", 0, 0);
    entry.ownJobSkill = 300100;
    hooks.interfaceManagerExists = true;
    struct Case {
        uint16_t attacker;
        int32_t skill;
        int8_t hits;
        int32_t damage;
        uint8_t result;
        const char* expect;  // null: none of the lines below
    };
    for (const Case& c : {
             Case{3, 601201, 1, 40, 0, "SysMessage 3183 9"},
             Case{3, 601202, 2, 40, 0, "SysMessage 3184 9"},
             Case{3, 601201, 0, 40, 0, nullptr},
             Case{5, 601201, 1, 40, 0, nullptr},
             Case{3, 300100, 0, 0, 0, "SysMessage 3244 9"},
             Case{3, 300100, 1, 0, 0, nullptr},
             Case{5, 300100, 0, 0, 0, nullptr},
             Case{5, 0, 1, 40, 15, "HitNumber 40 FFFF0000 at 0 13 0"},
             Case{5, 0, 1, 40, 255, "HitNumber 40 FFFF0000 at 0 13 0"},
             Case{5, 0, 1, 0, 15, nullptr},
         }) {
        world.Clear();
        Deliver(Attack(12, c.attacker, 10005, c.skill, c.hits)
                    .Put<int32_t>(10, c.damage)
                    .Put<uint8_t>(52, c.result)
                    .Done());
        // The prefix 318 covers both 3183 and 3184. Counting all the kinds together means a case
        // fails if a second line appears beside the expected one.
        const int lines = world.CountPrefix("SysMessage 318") + world.CountPrefix("SysMessage 3244") +
                          world.CountPrefix("HitNumber");
        if (c.expect) {
            EXPECT_TRUE(world.Has(c.expect)) << c.skill << " " << int(c.hits);
            EXPECT_EQ(lines, 1) << c.skill << " " << int(c.hits);
        } else {
            EXPECT_EQ(lines, 0) << c.skill << " " << int(c.hits);
        }
    }
}

// Another character's attack: its action, and after it the pet-attack result with its own slot.
TEST_F(CombatTest, AnotherCharactersAttackEndsWithItsResult) {
    world.MakeOwnCharacter(3, 0, 0);
    // Keeps both arguments of the closing result message, while the base class goes on recording
    // the kinds in order.
    struct Attacker : WorldObject {
        using WorldObject::WorldObject;
        intptr_t OnMessage(int k, intptr_t param, intptr_t extra) override {
            if (k == CombatMessage::kPetAttackResult) {
                resultPayload = param;
                resultSlot = extra;
            }
            return WorldObject::OnMessage(k, param, extra);
        }
        // No slot is -1 by default here by chance: a result that carried slot 0 could not be told
        // from no result if this started at 0.
        intptr_t resultPayload = 0, resultSlot = -1;
    };
    auto* other = new Attacker(world, ObjectClassId::kPlayerCharacter, "other");
    other->objectId = 5;
    Make(ObjectClassId::kNpc, 10005, "npc", 0, 0);
    Bytes p = Attack(12, 5, 10005, 0, 1).Done();
    DeliverInPlace(p);
    const auto& m = other->messages;
    const auto action = std::find(m.begin(), m.end(), CombatMessage::kAttackAction);
    ASSERT_NE(action, m.end());
    // The search begins at the action, so a result that came before it is not found and the check
    // fails.
    EXPECT_NE(std::find(action, m.end(), CombatMessage::kPetAttackResult), m.end());
    // The payload is handed on by address, not copied, which is why this test has to deliver in
    // place.
    EXPECT_EQ(other->resultPayload, reinterpret_cast<intptr_t>(p.data() + 6));
    EXPECT_EQ(other->resultSlot, other->slotIndex);
}

TEST_F(CombatTest, HitsAreCutToFiveAndADamageOfZeroIsAMiss) {
    world.MakeOwnCharacter(3, 0, 0);
    // 9 hits are claimed for five damage slots. Neither attacker 5 nor target 10005 exists in this
    // test, so the packet is put right even when nobody is there to show the attack.
    Pkt b = Attack(12, 5, 10005, 0, 9);
    const int32_t damages[5] = {5, 0, 3, 0, 0};
    const int32_t misses[5] = {0, 0, 1, 0, 0};
    for (int i = 0; i < 5; ++i)
        b.Put<int32_t>(10 + 4 * i, damages[i]).Put<int32_t>(58 + 4 * i, misses[i]);
    Bytes p = b.Done();
    DeliverInPlace(p);
    EXPECT_EQ(p[51], 5);
    // A miss and a damage of zero are made to agree in both directions. Slot 2 has damage 3 but is
    // marked as a miss, so its damage becomes 0; slots 1, 3 and 4 have no damage, so they are
    // marked as misses.
    const int32_t expectDamage[5] = {5, 0, 0, 0, 0};
    const int32_t expectMiss[5] = {0, 1, 1, 1, 1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(charparser::S32(p.data(), 10 + 4 * i), expectDamage[i]) << i;
        EXPECT_EQ(charparser::S32(p.data(), 58 + 4 * i), expectMiss[i]) << i;
    }
}

TEST_F(CombatTest, FarAttacksShowOnlyWithinTheDisplayDistance) {
    world.MakeOwnCharacter(3, 0, 0);
    // Attacker, target and the packet's place all lie 301 from the own character, just too far for
    // the default distance.
    WorldObject* attacker = Make(ObjectClassId::kPlayerCharacter, 5, "att", 301, 0);
    Make(ObjectClassId::kNpc, 10005, "target", 301, 0);
    Deliver(Attack(12, 5, 10005, 0, 1, 301, 0).Done());
    EXPECT_TRUE(attacker->messages.empty());
    // With the distance raised to 400 the same packet is shown, which proves that distance alone
    // held it back before.
    EffectDisplay().attackDistance = 400;
    Deliver(Attack(12, 5, 10005, 0, 1, 301, 0).Done());
    EXPECT_FALSE(attacker->messages.empty());
}

TEST_F(CombatTest, AnNpcAttackerNearItsPlaceOnlyAttacks) {
    world.MakeOwnCharacter(3, 0, 0);
    // The NPC is at (2, 2) and the first packet places it at (0, 0), about 2.8 away, which is near
    // enough to attack without moving.
    Make(ObjectClassId::kNpc, 10005, "npc", 2, 2);
    Make(ObjectClassId::kPlayerCharacter, 3000 - 1, "victim", 0, 0);
    Deliver(Attack(12, 10005, 2999, 0, 1, 0, 0).Done());
    EXPECT_TRUE(HasPrefix("npc attack"));
    EXPECT_TRUE(HasPrefix("victim attacked by"));
    EXPECT_FALSE(HasPrefix("npc move"));
    EXPECT_FALSE(HasPrefix("npc speed"));
    world.Clear();
    // Now the packet's place is (10, 0), about 8.2 from the NPC, so it is sent there and its speed
    // is set.
    Deliver(Attack(12, 10005, 2999, 0, 1, 10, 0).Done());
    EXPECT_TRUE(world.Has("npc move 10 0"));
    EXPECT_TRUE(world.Has("npc speed 2.5"));
}

TEST_F(CombatTest, AttackPositionsAreStoredOnlyInsideTheTables) {
    world.MakeOwnCharacter(3, 0, 0);
    // The ids sit on both sides of each table's edges: 2999 is the last player, and 10000 and
    // 31499 are the first and last NPC entries. 3000, 9999 and 31500 belong to neither table and
    // are sent to take the path that must not store.
    for (int32_t id : {2999, 3000, 9999, 10000, 31499, 31500}) {
        Make(ObjectClassId::kPlayerCharacter, id, "a" + std::to_string(id));
        Deliver(Attack(12, static_cast<uint16_t>(id), 0, 0, 1, 12, 34).Done());
    }
    // The table is chosen by the id, not the class, as every object here is a player character.
    // The x is at 52 in a player's record and at 16 in an NPC's, whose z is at 24.
    EXPECT_EQ(charparser::F32(parser->PlayerEntry(2999)->record, 52), 12);
    EXPECT_EQ(charparser::F32(parser->NpcEntry(10000)->record, 16), 12);
    EXPECT_EQ(charparser::F32(parser->NpcEntry(31499)->record, 24), 34);
}

TEST_F(CombatTest, EmotesStartOnlyFromTheirStates) {
    WorldObject* p = Make(ObjectClassId::kPlayerCharacter, 5, "p");
    (void)p;
    struct Case {
        int state;
        uint8_t code;
        const char* expect;  // null: ignored
    };
    struct MapCase : Case {
        int map;
    };
    // Whether an emote starts depends on state, code and map together: code 152 starts from state
    // 7 on maps 1 and 8002, but not on 8001, nor from state 3 on map 1. Code 200 starts from state
    // 0 and is logged as 3. Code 151 is checked by the motions it preloads.
    for (const MapCase& c :
         {MapCase{{7, 200, nullptr}, 1}, MapCase{{0, 200, "p Emote 0 3 0"}, 1},
          MapCase{{7, 152, "p Emote 7 152 107"}, 1}, MapCase{{3, 152, nullptr}, 1},
          MapCase{{254, 153, "p Emote 7 153 111"}, 1}, MapCase{{7, 151, "PreloadMotions 815 820"}, 1},
          MapCase{{7, 152, nullptr}, 8001}, MapCase{{0, 200, "p Emote 0 3 0"}, 8001},
          MapCase{{0, 0, "p Emote 0 0 1"}, 8001}, MapCase{{7, 100, "p Emote 7 100 0"}, 8001},
          MapCase{{7, 101, nullptr}, 8001},
          MapCase{{7, 152, "p Emote 7 152 107"}, 8002},
          MapCase{{7, 2, "p Emote 7 2 0"}, 1}}) {  // last: its voice is looked at below
        world.Clear();
        hooks.mapNumber = c.map;
        entry.actionState = c.state;
        Deliver(Pkt(5, 36).Put<uint8_t>(6, c.code).Done());
        if (c.expect) {
            EXPECT_TRUE(world.Has(c.expect)) << c.state << " " << int(c.code);
        } else {
            EXPECT_EQ(world.CountPrefix("p Emote"), 0) << c.state << " " << int(c.code);
        }
    }
    hooks.mapNumber = 1;
    // The log is cleared at the start of each round, so the calls of the last case are still in it
    // here. A case added after that one would make this check fail.
    EXPECT_TRUE(world.Has("Sound 2 36 5"));  // code 2 speaks voice 36
}

TEST_F(CombatTest, ItemEffectsFollowTheItemTable) {
    Make(ObjectClassId::kPlayerCharacter, 5, "p");
    struct Case {
        int32_t item;
        const char* expect;
    };
    // The effects do not follow plain number ranges: 1000000830 gives 101 while 1000000838, above
    // it, gives 100. Some items set a mark instead of adding an effect.
    for (const Case& c :
         {Case{1000000105, "p AddEffect 2 on none"}, Case{1000000107, "p AddEffect 0 on none"},
          Case{1000000090, "p AddEffect 4 on none"}, Case{1000000912, "p AddEffect 313 on none"},
          Case{1008000203, "p SetMark 2 1"}, Case{1008000205, "p SetMark 1 1"},
          Case{1000000296, "p AddEffect 2 on none"}, Case{1008001030, "p AddEffect 89011 on none"},
          Case{1008001050, "p AddEffect 89011 on none"}, Case{1000000415, "p AddEffect 310 on none"},
          Case{1000000093, "p AddEffect 4 on none"}, Case{1007000013, "p AddEffect 9 on none"},
          Case{1000000901, "p AddEffect 9 on none"}, Case{1000000185, "p AddEffect 1 on none"},
          Case{1000000819, "p AddEffect 100 on none"}, Case{1000000838, "p AddEffect 100 on none"},
          Case{1000000830, "p AddEffect 101 on none"}, Case{1000000861, "p AddEffect 101 on none"},
          Case{1000000841, "p AddEffect 102 on none"}, Case{1000000852, "p AddEffect 102 on none"},
          Case{1000000910, "p AddEffect 311 on none"}, Case{1000000915, "p AddEffect 316 on none"},
          Case{1000000103, "p AddEffect 1 on none"}, Case{1000000104, "p AddEffect 2 on none"},
          Case{1000000106, "p AddEffect 2 on none"}}) {
        world.Clear();
        Deliver(Pkt(5, 127).Put<int32_t>(6, c.item).Done());
        EXPECT_TRUE(world.Has(c.expect)) << c.item;
    }
    world.Clear();
    Deliver(Pkt(5, 127).Put<int32_t>(6, 1008000238).Done());
    // An item without an effect must leave the character alone altogether, so the prefix matches
    // any call of its object and not just AddEffect.
    EXPECT_EQ(world.CountPrefix("p "), 0);
}

// A pet's item effect comes from the pet's own rule, shown by the own character on the pet.
TEST_F(CombatTest, PetItemEffectsFollowThePetRule) {
    world.MakeOwnCharacter(3, 0, 0);
    Make(ObjectClassId::kPet, 40010, "pet");
    // An effect of 0 is still shown, as the last two items prove, so it does not mean that nothing
    // happens. The same items used by a character would go through the other table.
    for (const auto& [item, effect] : std::vector<std::pair<int32_t, int>>{{1008000065, 1},
                                                                          {1008000076, 1},
                                                                          {1008000066, 2},
                                                                          {1000000180, 1},
                                                                          {1000000183, 2},
                                                                          {1000000190, 0},
                                                                          {1008000067, 0}}) {
        world.Clear();
        Deliver(Pkt(40010, 127).Put<int32_t>(6, item).Done());
        // The line belongs to the own character, with the pet as its target, so an effect added by
        // the pet itself would not pass.
        EXPECT_TRUE(world.Has("own AddEffect " + std::to_string(effect) + " on pet")) << item;
    }
}

TEST_F(CombatTest, TheEnhancementEffectComesFromGradeAndSign) {
    Make(ObjectClassId::kPlayerCharacter, 5, "p");
    struct Case {
        int32_t grade, sign;
        int effect;
    };
    for (const Case& c :
         {Case{445, -1, 89022}, Case{3, 0, 89011}, Case{16, 5, 89031}, Case{-4, 1, 1}}) {
        world.Clear();
        // The character is named by the payload's first word; the header's id is 0. Grade and sign
        // are signed words at 18 and 22.
        Deliver(Pkt(0, 141)
                    .Put<int32_t>(6, 5)
                    .Put<int32_t>(18, c.grade)
                    .Put<int32_t>(22, c.sign)
                    .Done());
        EXPECT_TRUE(world.Has("p AddEffect " + std::to_string(c.effect) + " on none")) << c.grade;
    }
}

TEST_F(CombatTest, ModeChangesAndNoticesAddTheirLines) {
    Deliver(Pkt(0, 6434).Put<int8_t>(6, 2).Done());
    EXPECT_TRUE(world.Has("SysMessage 3558 with 3561 9"));
    EXPECT_TRUE(world.Has("SelectModeButton 2"));
    // Both packets end in SelectModeButton 2, so without clearing here the second check would be
    // met by the first packet's call.
    world.Clear();
    Deliver(Pkt(0, 6434).Put<int8_t>(6, -5).Done());
    EXPECT_TRUE(world.Has("SysMessage 2234 9"));
    EXPECT_TRUE(world.Has("SelectModeButton 2"));
    Deliver(Pkt(0, 8960).Put<int32_t>(6, 10).Put<int32_t>(10, 7).Done());
    // The line carries the packet's second value, 7, negated; the first value, 10, does not appear
    // in it.
    EXPECT_TRUE(world.Has("SysMessage 3537 number -7 9"));
    // A packet without fields is padded by Done to the bare six-byte header, and that is enough
    // for both lines.
    Deliver(Pkt(0, 16416).Done());
    EXPECT_TRUE(world.Has("SysMessage 3753 9"));
    EXPECT_TRUE(world.Has("SysMessage 3754 9"));
}

}  // namespace

namespace {

// Every opcode of the world entry, the zone moves and the combat messages, cut at every length
// up to past its last field, from a buffer of exactly that length (the sanitizer build runs
// this too).
class NewOpcodesCut : public CombatTest {};

// Where the fields of each message end (header included), for the messages whose handlers act
// on the values the cut test fills in.
const std::map<uint16_t, int>& FieldsEnd() {
    // Each value is the shortest packet length at which the handler may act; opcode 36 has one
    // byte at offset 6 and so ends at 7. The map is static so that iterators from separate calls
    // belong to the same map and can be compared.
    static const std::map<uint16_t, int> ends = {
        {10, 78}, {12, 78},  {36, 7},   {47, 34},  {83, 22}, {85, 23},   {119, 8},  {121, 26},
        {126, 6}, {127, 10}, {141, 26}, {214, 27}, {219, 7}, {5653, 30}, {6434, 7}, {8960, 14}};
    return ends;
}

TEST_F(NewOpcodesCut, EveryLengthIsReadWithinThePacket) {
    constexpr uint16_t kOpcodes[] = {10,   12,   36,   47,   83,   85,   100,  119,
                                     121,  126,  127,  137,  141,  210,  214,  219,
                                     5636, 5646, 5653, 5664, 5909, 5969, 6434, 8960};
    world.MakeOwnCharacter(1, 0, 0);
    world.MakeTerrain();
    Make(ObjectClassId::kNpc, 10005, "npc", 1, 1);
    Make(ObjectClassId::kPlayerCharacter, 5, "five", 2, 2);
    Make(ObjectClassId::kPet, 40010, "pet", 1, 0);
    entry.chosic = {{100123, {20, 0}}};
    for (uint16_t opcode : kOpcodes) {
        // The ids stand for the own character, another character, an NPC and a pet, so each opcode
        // is tried with every kind of object made above.
        for (uint16_t id : {uint16_t(1), uint16_t(5), uint16_t(10005), uint16_t(40010)}) {
            Pkt p(id, opcode);
            p.Length(700);
            // The values have to be ones the handlers act on, or no cut would show an effect:
            // 100123 is the technique put into the table above, and the small numbers serve as
            // ids, counts or modes depending on the opcode.
            p.Put<int32_t>(6, 1).Put<int32_t>(10, 3).Put<int32_t>(14, 5).Put<int32_t>(18, 100123);
            p.Put<int8_t>(22, 3).Put<int32_t>(26, 5).Put<int8_t>(51, 3).Put<int32_t>(58, 1);
            for (int i = 0; i < 20; ++i)
                p.Put<uint16_t>(118 + 2 * i, i % 2 ? 5 : 10005);
            const Bytes full = p.Done();
            // The reach goes past each message's last field. For opcode 47 twenty targets end at
            // 338 + 4 * 20 = 418, so cuts up to 420 cover the whole table.
            const size_t reach = opcode == 100 ? 10 + 2 * 280 : opcode == 47 ? 420 : 90;
            // The first length at which the handler does anything at all.
            int first = -1;
            for (size_t n = 0; n <= reach && n <= full.size(); ++n) {
                // The copy holds exactly n bytes, so a read past the cut leaves the allocation and
                // can be caught. The header still claims the full payload of 694 bytes, so a
                // handler has to go by the received length and not by that field.
                Bytes cut(full.begin(), full.begin() + static_cast<long>(n));
                world.Clear();
                Receive(cut.data(), static_cast<int>(cut.size()));
                // Any logged call counts as acting, and the first such length is kept. The log is
                // cleared before each cut, so a call cannot be credited to a longer one.
                if (first < 0 && !world.calls.empty())
                    first = static_cast<int>(n);
            }
            // A handler acts only once all its fields are in the packet: a cut one byte shorter
            // leaves everything as it was. (An id the message does not concern: nothing.)
            const auto end = FieldsEnd().find(opcode);
            // An opcode without an entry in the map has no length to compare with; for it the loop
            // checks just that every cut can be read.
            if (end == FieldsEnd().end())
                continue;
            // The own character must act at exactly the listed length. For the other ids the
            // message may do nothing at all, but if it acts, it must not be at any other length.
            if (id == 1)
                EXPECT_EQ(first, end->second) << opcode;
            else
                EXPECT_TRUE(first == -1 || first == end->second)
                    << opcode << " of " << id << " acted at " << first;
        }
    }
}

}  // namespace

TEST_F(CombatTest, AnObjectMoveWalksTheObjectOfTheId) {
    Make(ObjectClassId::kNpc, 10005, "npc", 0, 0);
    const Bytes packet =
        Pkt(0, 0).Put<int32_t>(6, 10005).Put<float>(10, 7).Put<float>(14, 9).Put<int32_t>(18, 4).Done();
    world.Clear();
    // The handler is called directly and not through Receive, which is why the packet's id and
    // opcode can be 0. The object's id comes from the payload.
    HandleObjectMove(packet.data(), static_cast<int>(packet.size()));
    EXPECT_TRUE(world.Has("npc walk 7 9 t65535 x4"));
    world.Clear();
    // The whole packet is 22 bytes, with its last word at 18 to 21, so 21 bytes cut that word
    // short and the move must not start.
    HandleObjectMove(packet.data(), 21);  // cut before its last word
    // This packet has its full length but names an id for which no object was made, so the lookup
    // and not the length has to stop it.
    const Bytes nobody = Pkt(0, 0).Put<int32_t>(6, 10006).Length(22).Done();
    HandleObjectMove(nobody.data(), 22);
    EXPECT_TRUE(world.calls.empty());
}
