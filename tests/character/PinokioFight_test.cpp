// The fight of a character: the request bytes it sends, the target rules, the two rings of
// server results with their readers' length checks, the hit points of an attack and the hit
// numbers they raise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "CharacterTestEnv.h"
#include "app/CDirectInput.h"
#include "character/HitNumber.h"
#include "character/PinokioFight.h"
#include "character/PinokioLoot.h"
#include "fakes/LogCapture.h"
#include "fakes/NetFakeSocket.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "framework/SizedRecord.h"
#include "model/AddOn.h"
#include "model/AniContainer.h"
#include "model/D3DModel.h"
#include "model/ModelFiles.h"
#include "net/CLSock.h"
#include "platform/base/Clock.h"
#include "net/CharParserLinks.h"
#include "ui/InterWindow.h"
#include "ui/WindowManager.h"
#include "world/map/MapNumbers.h"
#include "world/terrain/CTerrain.h"

using namespace chartest;

namespace {

template <typename T>
T At(const uint8_t* p, int at) {
    T v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}

// A world object of a class that answers its position and its type.
class Thing final : public OBJECT {
public:
    Thing(int32_t cls, int32_t id, float x, float z, int type = 0)
        : OBJECT(cls, false), x_(x), z_(z), type_(type) {
        objectId = id;
        layer = kNoLayer;
    }
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        if (kind == ObjectMessageKind::kPositionQuery) {
            auto* p = reinterpret_cast<float*>(param);
            p[0] = x_, p[1] = 0, p[2] = z_;
            return 1;
        }
        if (kind == ObjectMessageKind::kTypeQuery)
            return type_;
        if (kind == ObjectMessageKind::kGroundItemNumberQuery)
            return static_cast<intptr_t>(itemNumber);
        if (kind == 1025)
            ++hits;
        if (kind == ObjectMessageKind::kDrawStateQuery)
            return dead ? 1 : 0;
        return 0;
    }
    void MoveTo(float x, float z) { x_ = x, z_ = z; }
    int hits = 0;
    bool dead = false;
    uint64_t itemNumber = 0;  // a dropped item's

private:
    float x_, z_;
    int type_;
};

// A flat map without a path graph (walks go straight) whose pick answers a set point, or none.
class PickTerrain final : public CTerrain {
public:
    PickTerrain() : CTerrain(nullptr) {
        SetGridSize(16, 16);
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                for (TerrainPlane& p : CellAt(c, r)->planes)
                    p = TerrainPlane{{0, 1, 0}, 0};
    }
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override {
        if (kind != TerrainMsg::kPick)
            return CTerrain::OnMessage(kind, param, extra);
        if (!hasPoint)
            return -1;
        std::memcpy(reinterpret_cast<float*>(extra), point, sizeof point);
        return 1;
    }
    void PointAt(float x, float z) {
        point[0] = x, point[1] = 0, point[2] = z;
        hasPoint = true;
    }
    float point[3] = {0, 0, 0};
    bool hasPoint = false;
};

// A 72-byte attack-result payload.
struct Payload {
    uint8_t b[CombatPayload::kHitResultSize] = {};
    Payload& I32(int at, int32_t v) {
        std::memcpy(b + at, &v, 4);
        return *this;
    }
    Payload& U8(int at, uint8_t v) {
        b[at] = v;
        return *this;
    }
    intptr_t Addr() const { return reinterpret_cast<intptr_t>(b); }
};

struct FightWorld : CharacterWorld {
    fakes::ScopedFakeTransport transport;
    CLSock sock;
    platform::base::ManualClock clock{100000};

    void SetUp() override {
        CharacterWorld::SetUp();
        platform::base::SetClockSource(&clock);
        ASSERT_TRUE(sock.Connect("127.0.0.1", 1));
        SetGameConnection(&sock);
        PinokioFight() = PinokioFightLinks{};
        PinokioShared() = PinokioSharedState{};
    }
    void TearDown() override {
        PinokioFight() = PinokioFightLinks{};
        PinokioShared() = PinokioSharedState{};
        SetGameConnection(nullptr);
        platform::base::SetClockSource(nullptr);
        for (int i = 0; i < kObjectListSize; ++i)
            if (auto* n = dynamic_cast<HitNumber*>(ObjectAt(i)))
                delete n;
        ClearObjectMessageQueue();
        ResetHitNumberSharedForTests();
        CharacterWorld::TearDown();
    }
    Pinokio* MakeLocal(int32_t id, int cls = 1) {
        SetOwnObjectId(id);
        return Make(id, RecordBuilder("hero", 1, cls));
    }
    // Every packet the client sent, without the connection's framing.
    std::vector<std::vector<uint8_t>> Sent() {
        std::vector<std::vector<uint8_t>> out;
        const std::vector<uint8_t>& w = transport.wire().sent;
        for (size_t at = 0; at + 4 <= w.size();) {
            const uint16_t len = At<uint16_t>(w.data(), static_cast<int>(at + 2));
            if (at + 4 + len > w.size())
                break;
            out.emplace_back(w.begin() + static_cast<long>(at + 4),
                             w.begin() + static_cast<long>(at + 4 + len));
            at += 4u + len + 2u;
        }
        transport.wire().sent.clear();
        return out;
    }
};

TEST_F(FightWorld, AttackRequestsCarryTheirFields) {
    Pinokio* me = MakeLocal(0x21);
    me->m_position = {10, 0, -4};
    me->m_regionMask = 240;
    Thing monster(ObjectClassId::kNpc, 0x4567, 12, -4);
    QuickSlotView supplyHeld{kSupplySkill, 0, 5, 0};
    bool holdSupply = false;
    PinokioFight().quickSlot = [&](int i, QuickSlotView& q) {
        if (i == 7 && holdSupply) {
            q = supplyHeld;
            return true;
        }
        if (i == 3) {
            q = QuickSlotView{1008000175, 0, 0, 0x3344};
            return true;
        }
        return false;
    };
    PinokioFight().findTechnique = [](int32_t skill, TechniqueRecord& r) {
        r.skill = skill;
        r.requiredLevel = skill == 301205 ? 90 : 1;
        return skill != 555555;
    };
    PinokioFight().ownLevel = [] { return 40; };
    struct Case {
        uint32_t state, skill;
        int32_t reached;
        bool holdSupply;
        uint16_t opcode, size;
        int32_t skillSent;
    };
    const Case cases[] = {
        {2, 0, 0, false, 71, 20, 0},
        {3, 201, 1, false, 9, 20, 201},                  // after a walk reached the target
        {2, 301205, 0, false, 71, 20, 0},                // not a skill action: skill 0
        {3, kSelfSkill, 0, false, 71, 20, 0},            // never sent as a skill
        {3, kSupplySkill, 0, true, 71, 20, 0},           // a ready quick slot holds it
        {3, kSupplySkill, 0, false, 71, 20, kSupplySkill},
        {3, 301205, 0, false, 196, 22, 301205},          // above the own level: supply appended
        {3, 555555, 0, false, 71, 20, 555555},           // unknown: logged, still sent
    };
    for (const Case& c : cases) {
        ActionRecord a;
        a.target = static_cast<uint32_t>(monster.slotIndex);
        a.state = c.state;
        a.skill = c.skill;
        me->m_targetReached = c.reached;
        holdSupply = c.holdSupply;
        EXPECT_TRUE(me->SendAttack(a));
        const auto s = Sent();
        ASSERT_EQ(s.size(), 1u) << c.skill;
        const uint8_t* p = s[0].data();
        EXPECT_EQ(s[0].size(), c.size + 6u);
        EXPECT_EQ(At<uint16_t>(p, 0), 0x21);
        EXPECT_EQ(At<uint16_t>(p, 2), c.opcode) << c.skill;
        EXPECT_EQ(At<uint16_t>(p, 4), c.size);
        EXPECT_EQ(At<uint32_t>(p, 6), 0x4567u);
        EXPECT_EQ(At<int32_t>(p, 10), c.skillSent) << c.skill;
        EXPECT_FLOAT_EQ(At<float>(p, 14), 10);
        EXPECT_FLOAT_EQ(At<float>(p, 18), 240);
        EXPECT_FLOAT_EQ(At<float>(p, 22), -4);
        if (c.opcode == 196) {
            EXPECT_EQ(At<uint16_t>(p, 26), 0x3344);
        }
        EXPECT_EQ(me->m_targetReached, 0);
    }
    // An item or an empty slot sends nothing.
    Thing item(ObjectClassId::kGroundItem, 9, 0, 0);
    for (uint32_t slot : {static_cast<uint32_t>(item.slotIndex), 0xFFFFu, 12000u}) {
        ActionRecord a;
        a.target = slot;
        EXPECT_FALSE(me->SendAttack(a));
    }
    EXPECT_TRUE(Sent().empty());
    delete me;
}

TEST_F(FightWorld, CharacterRequestsHaveTheirLayouts) {
    Pinokio* me = MakeLocal(0x33);
    me->m_position = {1, 2, 3};
    int blocks = 0;
    PinokioFight().setDropBlock = [&] { ++blocks; };
    Thing monster(ObjectClassId::kNpc, 0x700, 0, 0);

    me->m_selectedTarget = kNoSlot;
    EXPECT_TRUE(me->RequestSkillOnTarget(201, 4, 5, 6));
    me->m_selectedTarget = monster.slotIndex;
    EXPECT_TRUE(me->SendTargetedRequest(77, me->SelectedTargetId(), 4, 5, 6));
    EXPECT_TRUE(me->RequestDropItem(801202));
    EXPECT_TRUE(me->SendMugongRequest(12, 34));
    EXPECT_TRUE(me->RequestSkillTarget(2, 301));
    me->m_selectedTarget = me->slotIndex;
    EXPECT_FALSE(me->RequestSkillOnTarget(kSelfSkill, 0, 0, 0));  // oneself: nothing
    EXPECT_TRUE(me->RequestSkillOnTarget(201, 0, 0, 0));
    const auto s = Sent();
    ASSERT_EQ(s.size(), 6u);
    struct Want {
        uint16_t opcode, sizeWord;
        size_t sent;
    };
    const Want want[] = {{9, 20, 26}, {84, 20, 26}, {60, 24, 30}, {69, 316, 322}, {5968, 24, 30},
                         {9, 20, 26}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(At<uint16_t>(s[i].data(), 0), 0x33);
        EXPECT_EQ(At<uint16_t>(s[i].data(), 2), want[i].opcode);
        EXPECT_EQ(At<uint16_t>(s[i].data(), 4), want[i].sizeWord);
        EXPECT_EQ(s[i].size(), want[i].sent);
    }
    EXPECT_EQ(At<uint16_t>(s[0].data(), 6), 0xFFFF);  // no selection
    EXPECT_EQ(At<int32_t>(s[0].data(), 10), 201);
    EXPECT_EQ(At<uint16_t>(s[1].data(), 6), 0x700);
    EXPECT_EQ(At<int32_t>(s[1].data(), 10), 77);
    EXPECT_EQ(At<int32_t>(s[2].data(), 6), 801202);
    for (int i = 10; i < 18; ++i)
        EXPECT_EQ(s[2][static_cast<size_t>(i)], 0) << i;
    EXPECT_FLOAT_EQ(At<float>(s[2].data(), 18), 1);
    EXPECT_FLOAT_EQ(At<float>(s[2].data(), 26), 3);
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(At<int32_t>(s[3].data(), 6), 12);
    EXPECT_EQ(At<int32_t>(s[3].data(), 318), 34);
    EXPECT_EQ(At<int32_t>(s[4].data(), 6), 2);
    EXPECT_EQ(At<int32_t>(s[4].data(), 10), 301);
    EXPECT_EQ(At<int32_t>(s[4].data(), 14), 0x700);
    EXPECT_EQ(At<uint16_t>(s[5].data(), 6), 0x33);  // another skill on oneself goes out
    delete me;
}

TEST_F(FightWorld, RelationFollowsMapModeKarmaAndCountdown) {
    Pinokio* me = MakeLocal(1);
    Pinokio* other = Make(2, RecordBuilder("other", 1, 1));
    Thing npc(ObjectClassId::kNpc, 20000, 0, 0), item(ObjectClassId::kGroundItem, 3, 0, 0),
        door(ObjectClassId::kDoor, 4, 0, 0);
    const uint32_t o = static_cast<uint32_t>(other->slotIndex);
    EXPECT_EQ(GetTargetRelationAt(0xFFFF), 0);
    EXPECT_EQ(GetTargetRelationAt(static_cast<uint32_t>(npc.slotIndex)), 1);
    EXPECT_EQ(GetTargetRelationAt(static_cast<uint32_t>(item.slotIndex)), 4);
    EXPECT_EQ(GetTargetRelationAt(static_cast<uint32_t>(door.slotIndex)), 5);
    EXPECT_EQ(GetTargetRelationAt(o), 2);
    PinokioShared().mapMode = 4;
    EXPECT_EQ(GetTargetRelationAt(o), 3);
    PinokioShared().mapMode = 0;
    other->SetRemainSeconds(5000);
    EXPECT_EQ(GetTargetRelationAt(o), 3);
    other->SetRemainSeconds(0);
    other->m_alwaysAttackable = 1;
    EXPECT_EQ(GetTargetRelationAt(o), 3);
    other->m_rideMotion = 0;
    me->m_rideMotion = 601;
    EXPECT_EQ(me->GetTargetRelation(o), 0);  // riding: no relation
    delete other;
    delete me;
}

TEST_F(FightWorld, RangesAndSkillTargets) {
    Pinokio* me = MakeLocal(1);
    Thing monster(ObjectClassId::kNpc, 20000, 0, 0, 1), plain(ObjectClassId::kNpc, 20001, 0, 0),
        item(ObjectClassId::kGroundItem, 3, 0, 0);
    Pinokio* other = Make(2, RecordBuilder("other", 1, 1));
    PinokioFight().findTechnique = [](int32_t skill, TechniqueRecord& r) {
        r.range = skill == 301205 ? 35 : 0;
        r.targetKind = static_cast<uint8_t>(skill % 10);
        return true;
    };
    ActionRecord a;
    a.target = static_cast<uint32_t>(monster.slotIndex);
    EXPECT_FLOAT_EQ(me->GetAttackRange(a, false), 12);
    a.target = 0xFFFF;
    EXPECT_FLOAT_EQ(me->GetAttackRange(a, false), 12);
    a.target = static_cast<uint32_t>(item.slotIndex);
    EXPECT_FLOAT_EQ(me->GetAttackRange(a, false), 3);
    a.target = static_cast<uint32_t>(plain.slotIndex);
    a.skill = 301205;
    EXPECT_FLOAT_EQ(me->GetAttackRange(a, true), 35);
    a.skill = 301200;
    EXPECT_FLOAT_EQ(me->GetAttackRange(a, true), 12);  // range 0: the default

    struct Case {
        int32_t skill;
        uint32_t slot;
        bool valid;
    };
    const uint32_t npcSlot = static_cast<uint32_t>(plain.slotIndex),
                   pcSlot = static_cast<uint32_t>(other->slotIndex),
                   itemSlot = static_cast<uint32_t>(item.slotIndex);
    const Case cases[] = {
        {100003, 0xFFFF, true},  {100000, npcSlot, true}, {100000, pcSlot, true},
        {100000, itemSlot, false}, {100001, npcSlot, true}, {100001, pcSlot, false},
        {100002, pcSlot, true},  {100002, npcSlot, false}, {0, npcSlot, false},
    };
    for (const Case& c : cases) {
        me->m_currentSkill = c.skill;
        EXPECT_EQ(me->IsValidSkillTarget(c.slot), c.valid) << c.skill << " " << c.slot;
    }
    delete other;
    delete me;
}

TEST(StealthSight, AlphaFallsWithDistanceAndLevel) {
    EXPECT_FLOAT_EQ(StealthAlpha(7.5f, -2), 0.25f);
    EXPECT_FLOAT_EQ(StealthAlpha(15, -2), 0);
    EXPECT_FLOAT_EQ(StealthAlpha(16, -2), 0);
    const std::pair<int, float> sight[] = {{5, 50}, {1, 40}, {0, 30}, {-1, 15}, {-3, 10},
                                           {-18, 10}, {-19, 7}};
    for (auto [d, s] : sight)
        EXPECT_FLOAT_EQ(StealthSightDistance(d), s) << d;
}

TEST(DamageSplit, PartsAddUpToTheServersDamage) {
    for (int32_t damage : {1, 3, 7, 100, 101, 99999}) {
        for (int n = 1; n <= 5; ++n) {
            int32_t sum = 0;
            for (int i = 0; i < n; ++i) {
                const int32_t part = SplitDamagePart(damage, n, i);
                if (damage >= n) {
                    EXPECT_GT(part, 0);
                }
                sum += part;
            }
            EXPECT_EQ(sum, damage) << damage << "/" << n;
        }
    }
}

TEST_F(FightWorld, HitResultsQueueAndAnswerWhetherToStartFresh) {
    Pinokio* p = MakeLocal(1);
    Thing monster(ObjectClassId::kNpc, 20000, 0, 0), other(ObjectClassId::kNpc, 20001, 0, 0);
    const intptr_t slot = monster.slotIndex;
    Payload r;
    r.I32(4, 55).U8(45, 1);
    // Idle with nothing in flight: start fresh.
    EXPECT_EQ(p->OnMessage(1111, slot, r.Addr()), 1);
    EXPECT_EQ(p->m_hitsPending, 1);
    EXPECT_EQ(p->m_hitBatchWrite, 1u);
    EXPECT_EQ(p->m_hitBatches[0].damage, 55);
    EXPECT_EQ(p->m_hitBatches[0].targetSlot, slot);
    // In the middle of an attack: queued, not fresh.
    p->m_action.state = 2;
    p->m_action.target = static_cast<uint32_t>(slot);
    EXPECT_EQ(p->OnMessage(1111, slot, r.Addr()), 0);
    // A plain result on a new target only moves it.
    EXPECT_EQ(p->OnMessage(1111, other.slotIndex, r.Addr()), 1);
    EXPECT_EQ(p->m_action.target, static_cast<uint32_t>(other.slotIndex));
    EXPECT_EQ(p->m_hitBatchWrite, 0u);
    // A hit count of 0 ends the action.
    Payload none;
    p->m_attackInFlight = 1;
    EXPECT_EQ(p->OnMessage(1111, slot, none.Addr()), 1);
    EXPECT_EQ(p->m_action.state, 0u);
    EXPECT_EQ(p->m_attackInFlight, 0);
    // A 17th batch replaces the oldest and says so.
    fakes::LogCapture log;
    p->m_action.target = 0xFFFF;
    for (int i = 0; i < 17; ++i)
        p->OnMessage(1111, slot, r.Addr());
    bool logged = false;
    for (const std::string& line : log.Lines())
        logged |= line.find("hit batch ring full") != std::string::npos;
    EXPECT_TRUE(logged);
    delete p;
}

TEST_F(FightWorld, DamageListsAndPendingHitNumbers) {
    Pinokio* p = MakeLocal(1, 11);
    Payload d;
    d.I32(4, 10).I32(8, -3).I32(12, 30).U8(44, 0b110).U8(45, 3);
    p->OnMessage(1114, d.Addr(), 0);
    EXPECT_EQ(p->m_damageWrite, 3u);
    EXPECT_EQ(p->m_damageRing[1].damage, 0);  // never below 0
    EXPECT_EQ(p->m_damageRing[0].critical, 1);
    EXPECT_EQ(p->m_damageRing[1].critical, 1);
    EXPECT_EQ(p->m_damageRing[2].critical, 0);
    d.U8(45, static_cast<uint8_t>(-2));  // negative: clear first
    p->OnMessage(1114, d.Addr(), 0);
    EXPECT_EQ(p->m_damageRead, 0u);
    EXPECT_EQ(p->m_damageWrite, 2u);
    d.I32(28, 150);
    p->OnMessage(1114, d.Addr(), 0);
    EXPECT_EQ(p->m_damageWrite, 2u);  // kind 150 is ignored

    struct Case {
        int cls;
        int32_t kind;
        int32_t wantKind;
    };
    const Case cases[] = {{11, 136, 1}, {11, 157, 1}, {1, 136, 0}, {1, 29, 1}, {1, 134, 1},
                          {1, 5, 0}};
    for (const Case& c : cases) {
        Pinokio* q = Make(50 + c.cls, RecordBuilder("x", 1, c.cls));
        Payload h;
        h.I32(4, 77).I32(28, c.kind);
        const SizedRecord record{h.b, sizeof h.b};
        q->OnMessage(1036, reinterpret_cast<intptr_t>(&record), 0);
        EXPECT_EQ(q->m_pendingHitValue, 77);
        EXPECT_EQ(q->m_pendingHitKind, c.wantKind) << c.cls << " " << c.kind;
        delete q;
    }
    delete p;
}

// A monster's attack on the own character (8709) hands the character its attack record, which
// is far shorter than a hit result: the pending hit number takes the damage the record holds and
// reads nothing past its end (on the stack of the handler, where a sanitizer build sees any read
// past it). The record on the real road, from the parser to the own character.
TEST_F(FightWorld, AMonstersAttackOnTheOwnCharacterIsReadNoFurtherThanItsRecord) {
    Pinokio* me = MakeLocal(7);
    Thing npc(ObjectClassId::kNpc, 10003, 0, 0);
    CharParser& parser = TheCharParser();
    parser.NpcEntry(10003)->spawned = 1;
    struct Case {
        int16_t motion;
        int32_t damage;
    };
    for (const Case& c : {Case{29, 6}, Case{30, 0}, Case{31, 1500}}) {
        uint8_t packet[34] = {};
        const uint16_t head[3] = {10003, 8709, 28};
        std::memcpy(packet, head, sizeof head);
        const uint16_t target = 7;
        std::memcpy(packet + 6, &target, 2);
        std::memcpy(packet + 8, &c.motion, 2);
        const float at[3] = {1, 0, 2};
        std::memcpy(packet + 14, at, sizeof at);
        std::memcpy(packet + 26, &c.damage, 4);
        me->m_pendingHitValue = 0xFFFF;
        me->m_pendingHitKind = 1;
        parser.HandlePacket(packet, sizeof packet);
        EXPECT_EQ(me->m_pendingHitValue, c.damage) << c.motion;
        EXPECT_EQ(me->m_pendingHitKind, 0) << "the record holds no attack kind";
    }
    parser.NpcEntry(10003)->spawned = 0;
    delete me;
}

// A record shorter than the damage leaves the pending hit number as it was; one that ends
// inside the hit result is read as far as it goes.
TEST_F(FightWorld, PendingHitRecordsAreReadAsFarAsTheyGo) {
    Pinokio* me = MakeLocal(7);
    struct Case {
        size_t size;
        int32_t wantValue, wantKind;
    };
    const Case cases[] = {{0, 0xFFFF, 1}, {7, 0xFFFF, 1}, {8, 77, 0}, {31, 77, 0}, {32, 77, 1},
                          {CombatPayload::kHitResultSize, 77, 1}};
    for (const Case& c : cases) {
        // Exactly the record's bytes on the heap: a read past them is seen.
        Payload full;
        full.I32(4, 77).I32(28, 29);
        std::vector<uint8_t> bytes(full.b, full.b + c.size);
        const SizedRecord record{bytes.data(), bytes.size()};
        me->m_pendingHitValue = 0xFFFF;
        me->m_pendingHitKind = 1;
        me->OnMessage(1036, reinterpret_cast<intptr_t>(&record), 0);
        EXPECT_EQ(me->m_pendingHitValue, c.wantValue) << c.size;
        EXPECT_EQ(me->m_pendingHitKind, c.wantKind) << c.size;
    }
    EXPECT_EQ(me->OnMessage(1036, 0, 0), 1) << "no record";
    delete me;
}

// The slot that hit the character last is handed out once: the question takes it away.
TEST_F(FightWorld, ThePendingHitterIsTakenOnce) {
    Pinokio* p = MakeLocal(1);
    EXPECT_EQ(p->OnMessage(2323211, 0, 0), 0xFFFF) << "nobody has hit it";
    p->m_pendingHitBy = 17;
    EXPECT_EQ(p->OnMessage(2323211, 0, 0), 17);
    EXPECT_EQ(p->m_pendingHitBy, 0xFFFFu);
    EXPECT_EQ(p->OnMessage(2323211, 0, 0), 0xFFFF);
    delete p;
}

TEST_F(FightWorld, MultiTargetResultsAreClampedToWhatFits) {
    Pinokio* p = MakeLocal(1);
    std::vector<uint8_t> m(CombatPayload::kMultiHitSize, 0);
    auto put32 = [&](int at, int32_t v) { std::memcpy(m.data() + at, &v, 4); };
    put32(4, 25);
    put32(8, 0);
    for (int i = 0; i < 20; ++i) {
        put32(152 + 4 * i, 100 + i);
        uint16_t id = static_cast<uint16_t>(500 + i);
        std::memcpy(m.data() + 112 + 2 * i, &id, 2);
    }
    CombatPayload::MultiHit r;
    ASSERT_TRUE(CombatPayload::ReadMultiHit(m.data(), static_cast<int>(m.size()), r));
    EXPECT_EQ(r.count, 20);
    EXPECT_EQ(r.damage[19], 119);
    // A payload that ends after the fifth target holds five.
    ASSERT_TRUE(CombatPayload::ReadMultiHit(m.data(), 292 + 2 * 5, r));
    EXPECT_EQ(r.count, 5);
    EXPECT_FALSE(CombatPayload::ReadMultiHit(m.data(), 15, r));
    EXPECT_EQ(p->OnMessage(1112, 0, reinterpret_cast<intptr_t>(m.data())), 1);
    EXPECT_EQ(p->m_hitBatches[0].count, 20);
    EXPECT_EQ(p->m_hitBatches[0].targetSlot, p->slotIndex);  // no object of that id
    put32(4, 0);
    p->m_action.state = 2;
    EXPECT_EQ(p->OnMessage(1112, 0, reinterpret_cast<intptr_t>(m.data())), 1);
    EXPECT_EQ(p->m_action.state, 0u);
    // Every reader refuses a payload shorter than its record.
    CombatPayload::HitResult h;
    CombatPayload::DamageList dl;
    CombatPayload::ShortOrder so;
    EXPECT_FALSE(CombatPayload::ReadHitResult(m.data(), 71, h));
    EXPECT_FALSE(CombatPayload::ReadDamageList(m.data(), 71, dl));
    EXPECT_FALSE(CombatPayload::ReadShortOrder(m.data(), 15, so));
    EXPECT_FALSE(CombatPayload::ReadHitResult(nullptr, 100, h));
    delete p;
}

TEST_F(FightWorld, NextHitBatchReplaysAndCountsThenWaits) {
    Pinokio* p = MakeLocal(1);
    Thing monster(ObjectClassId::kNpc, 20000, 0, 0);
    EXPECT_FALSE(p->NextHitBatch());
    EXPECT_EQ(p->m_action.state, 255u);  // an empty ring: waiting for the server
    Payload r;
    r.I32(4, -1).U8(45, 1);  // -1 arrives as 0xFFFF
    p->OnMessage(1111, monster.slotIndex, r.Addr());
    EXPECT_TRUE(p->NextHitBatch());
    EXPECT_EQ(p->m_combatLog.attacks, 1);
    EXPECT_EQ(p->m_combatLog.attackSum, -1);
    EXPECT_EQ(p->m_action.state, 2u);
    EXPECT_EQ(p->m_action.active, 1);
    EXPECT_EQ(p->m_action.target, static_cast<uint32_t>(monster.slotIndex));
    delete p;
}

// An attack animation with three hit points at ticks 10, 20 and 30.
void GiveHitPoints(Pinokio* p, int count) {
    uint8_t* h = p->m_instance->header.data();
    h[12] = static_cast<uint8_t>(count);
    for (int i = 0; i < count; ++i) {
        const int32_t t = 10 * (i + 1), finish = 1000;
        std::memcpy(h + 16 + 4 * i, &t, 4);
        std::memcpy(h + 36 + 4 * i, &finish, 4);
    }
    p->m_instance->time = 500;
}

TEST_F(FightWorld, AttackHitPointsSpendTheDamageRing) {
    Pinokio* p = MakeLocal(1);
    Pinokio* target = Make(2, RecordBuilder("t", 1, 1));
    struct Case {
        uint32_t skill;
        uint32_t readAfter;
        int numbers;
    };
    // A plain attack takes one entry per hit point; a skill splits one entry over all three.
    const Case cases[] = {{0, 3, 3}, {302205, 1, 3}};
    for (const Case& c : cases) {
        p->ResetRings();
        Payload d;
        d.I32(4, 90).I32(8, 40).I32(12, 50).U8(45, 3);
        p->OnMessage(1114, d.Addr(), 0);
        GiveHitPoints(p, 3);
        p->m_action = ActionRecord{};
        p->m_action.state = 2;
        p->m_action.step = 2;
        p->m_action.active = 1;
        p->m_action.skill = c.skill;
        p->m_action.target = static_cast<uint32_t>(target->slotIndex);
        std::memset(p->m_hitDone, 0, sizeof p->m_hitDone);
        p->UpdateAction(&p->m_action, 0);
        EXPECT_EQ(p->m_damageRead, c.readAfter) << c.skill;
        int numbers = 0, sum = 0;
        for (int i = 0; i < kObjectListSize; ++i)
            if (auto* n = dynamic_cast<HitNumber*>(ObjectAt(i))) {
                ++numbers;
                sum += n->value;
                delete n;
            }
        EXPECT_EQ(numbers, c.numbers) << c.skill;
        EXPECT_EQ(sum, c.skill ? 90 : 180) << c.skill;
    }
    delete target;
    delete p;
}

TEST_F(FightWorld, MissedHitPointsShowTheMarkNotANumber) {
    Pinokio* p = MakeLocal(1);
    Thing monster(ObjectClassId::kNpc, 20000, 0, 0);
    Payload d;
    d.I32(4, 9).I32(8, 9).U8(45, 2);
    p->OnMessage(1114, d.Addr(), 0);
    GiveHitPoints(p, 2);
    p->m_action = ActionRecord{};
    p->m_action.state = 2;
    p->m_action.step = 2;
    p->m_action.active = 1;
    p->m_action.target = static_cast<uint32_t>(monster.slotIndex);
    p->m_action.hitResult[0] = 1;
    p->m_action.hitResult[1] = 2;
    p->UpdateAction(&p->m_action, 0);
    std::vector<std::string> marks;
    for (int i = 0; i < kObjectListSize; ++i)
        if (auto* n = dynamic_cast<HitNumber*>(ObjectAt(i))) {
            EXPECT_EQ(n->digitForm, 0);
            marks.push_back(n->pictureName.substr(n->pictureName.rfind('\\') + 1));
            EXPECT_GE(n->scale, 1.3f * 0.5f);
            EXPECT_LE(n->scale, 1.3f * 1.4f);
        }
    EXPECT_EQ(marks, (std::vector<std::string>{"miss_attack_npc.bmp", "miss_attack_npc.bmp"}));
    EXPECT_EQ(monster.hits, 0);
    delete p;
}

TEST(HitNumberDigits, DigitsOfTheValue) {
    struct Case {
        int32_t value;
        int count;
        std::vector<int> highFirst;
    };
    const Case cases[] = {{0, 0, {}},
                          {105, 3, {1, 0, 5}},
                          {123456, 6, {1, 2, 3, 4, 5, 6}},  // every digit, not the low five
                          {-7, 0, {}},
                          {2147483647, 10, {2, 1, 4, 7, 4, 8, 3, 6, 4, 7}}};
    for (const Case& c : cases) {
        HitNumber n(0, 0, 0, 0xFFFFFFFF, c.value, 0);
        EXPECT_EQ(n.digitCount, c.count) << c.value;
        EXPECT_GE(n.value, 0);
        for (int i = 0; i < n.digitCount; ++i)
            EXPECT_EQ(n.digits[n.digitCount - 1 - i], c.highFirst[static_cast<size_t>(i)]) << c.value;
    }
    ResetHitNumberSharedForTests();
}

TEST(HitNumberLife, AgesAndDeletesItself) {
    auto* n = new HitNumber(0, 0, 0, 0xFFFFFF00, 5, 0);
    const int slot = n->slotIndex;
    n->speed = 1.0f;
    GetFrameClock().deltaSeconds = 0.5f;
    n->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    EXPECT_FLOAT_EQ(n->life, 0.5f);
    EXPECT_FLOAT_EQ(n->Rise(), 0.5f * 8.3f);
    // Without a local player it is not drawn, but it still ages.
    n->OnMessage(ObjectMessageKind::kDraw, 0, 0);
    EXPECT_EQ(n->drawnFrames, 0);
    n->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    EXPECT_FLOAT_EQ(n->life, 0);
    GetFrameClock().deltaSeconds = 0;
    // The end it posted to itself deletes it.
    while (ObjectMessageEntry* e = PopObjectMessage())
        if (OBJECT* o = ObjectAt(e->targetSlot); o && o->Serial() == e->targetSerial)
            o->OnMessage(e->kind, e->param, e->extra);
    EXPECT_EQ(ObjectAt(slot), nullptr);
    ResetHitNumberSharedForTests();
}

}  // namespace

namespace {

// A skill-use packet: the skill id at 6, the own-charge byte at 10 and the sub-mode at 11.
std::vector<uint8_t> SkillUse(int32_t skill, uint8_t own = 0, uint8_t subMode = 0) {
    std::vector<uint8_t> r(30, 0);
    std::memcpy(r.data() + 6, &skill, 4);
    r[10] = own;
    r[11] = subMode;
    return r;
}

TEST_F(FightWorld, StartersRefuseQueueAndToggle) {
    Pinokio* me = MakeLocal(1);
    ASSERT_NE(me->m_instance, nullptr);
    me->ChangeWeapon(100000001);
    ASSERT_NE(me->m_instance->weaponAddOn, nullptr);
    Pinokio* friendPc = Make(2, RecordBuilder("friend", 1, 1));
    Thing monster(ObjectClassId::kNpc, 20000, 3, 0);
    PinokioFight().findTechnique = [](int32_t skill, TechniqueRecord& r) {
        r.skill = skill;
        return true;
    };
    // A skill with '0' as its third digit is refused on a friendly player, taken on a monster.
    ActionRecord a;
    me->FindTechniqueCached(100302);
    EXPECT_FALSE(me->PrepareSkillAction(a, static_cast<uint32_t>(friendPc->slotIndex)));
    EXPECT_TRUE(me->PrepareSkillAction(a, static_cast<uint32_t>(monster.slotIndex)));
    EXPECT_EQ(a.state, 1u);
    EXPECT_EQ(a.skill, 100302u);

    // The own charge sends the position request and prepares nothing.
    const auto charge = SkillUse(401201, 255);
    me->m_action = ActionRecord{};
    EXPECT_EQ(me->StartSkillAction(charge.data(), 30), 401201);
    const auto s = Sent();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(At<uint16_t>(s[0].data(), 2), 60);
    EXPECT_EQ(At<int32_t>(s[0].data(), 6), 401201);
    EXPECT_EQ(me->m_action.active, 0);

    // Skill 2 twice gives back the first walk style.
    const int style = me->m_walkStyle;
    const auto walk = SkillUse(2);
    me->StartSkillAction(walk.data(), 30);
    EXPECT_NE(me->m_walkStyle, style);
    me->StartSkillAction(walk.data(), 30);
    EXPECT_EQ(me->m_walkStyle, style);

    // In movement state 3 only 601102 with sub-mode 0 passes.
    me->m_moveState = 3;
    EXPECT_EQ(me->StartSkillAction(walk.data(), 30), 0);
    const auto move = SkillUse(601102, 0, 0);
    EXPECT_EQ(me->StartSkillAction(move.data(), 30), 601102);
    me->m_moveState = 0;
    EXPECT_EQ(me->StartSkillAction(walk.data(), 20), 0);  // a short record is refused

    // A skill while attacking is queued as state 8 and answers 1.
    {
        me->m_selectedTarget = monster.slotIndex;
        me->m_action = ActionRecord{};
        me->m_action.state = 2;
        me->m_action.active = 1;
        int32_t skill = 302205 | int32_t(0x80000000u);
        EXPECT_EQ(me->UseSkillFromSlot(&skill, 1000000133, 4), 1);
        EXPECT_EQ(skill, 302205);  // the top bit is cleared in place
        EXPECT_EQ(me->m_nextAction.state, 8u);
        EXPECT_EQ(me->m_nextAction.attackKind, 1000000133u);
        EXPECT_EQ(me->m_nextAction.damage, 4);
        EXPECT_EQ(me->m_action.state, 2u);

        // Its turn: the skill window's use request goes out with the use kind and the quick slot,
        // and the skill becomes the current action toward its target.
        std::vector<std::vector<int32_t>> uses;
        PinokioFight().sendSkillUse225 = [&](int32_t id, uint8_t slot, int32_t kind) {
            uses.push_back({id, slot, kind});
        };
        me->m_action = me->m_nextAction;
        me->m_nextAction = ActionRecord{};
        me->UpdateAction(&me->m_action, 0);
        EXPECT_EQ(uses, (std::vector<std::vector<int32_t>>{{302205, 4, 1000000133}}));
        EXPECT_EQ(me->m_currentSkill, 302205);
        EXPECT_EQ(me->m_action.skill, 302205u);
        EXPECT_EQ(me->m_action.target, static_cast<uint32_t>(monster.slotIndex));
        EXPECT_EQ(me->m_action.state, 1u);
        EXPECT_EQ(me->m_action.active, 1);
    }
    delete friendPc;
    delete me;
}

}  // namespace

namespace {

TEST_F(FightWorld, FirstClickSelectsSecondWalksToAttackItemsAtOnce) {
    Pinokio* me = MakeLocal(1);
    Thing monster(ObjectClassId::kNpc, 20000, 30, 0), item(ObjectClassId::kGroundItem, 9, -30, 0);
    Pinokio* friendPc = Make(2, RecordBuilder("friend", 1, 1));
    auto click = [&](int slot) {
        SetHoveredObjectIndex(slot);
        me->OnMessage(ObjectMessageKind::kKeyPress, kLocalWalkKey, 0);
    };
    click(monster.slotIndex);
    EXPECT_EQ(me->m_selectedTarget, monster.slotIndex);
    EXPECT_EQ(me->m_action.active, 0) << "the first click only selects";
    click(monster.slotIndex);
    EXPECT_EQ(me->m_action.active, 1);
    EXPECT_EQ(me->m_action.state, 1u);
    EXPECT_EQ(me->m_action.target, static_cast<uint32_t>(monster.slotIndex));
    EXPECT_FLOAT_EQ(me->m_action.range, 12);

    me->m_action = ActionRecord{};
    click(item.slotIndex);
    EXPECT_EQ(me->m_action.active, 1) << "an item at once";
    EXPECT_EQ(me->m_action.target, static_cast<uint32_t>(item.slotIndex));
    EXPECT_FLOAT_EQ(me->m_action.range, 3);

    // A friendly player is selected, never attacked; busy, a click fills the queued record.
    me->m_action = ActionRecord{};
    click(friendPc->slotIndex);
    click(friendPc->slotIndex);
    EXPECT_EQ(me->m_action.active, 0);
    me->m_action.state = 3;
    me->m_action.active = 1;
    click(monster.slotIndex);
    click(monster.slotIndex);
    EXPECT_EQ(me->m_nextAction.target, static_cast<uint32_t>(monster.slotIndex));
    EXPECT_EQ(me->m_action.state, 3u);

    // With Control held the click is the ground's: no pick (and no terrain here: nothing).
    me->m_action = ActionRecord{};
    me->m_nextAction = ActionRecord{};
    me->OnMessage(ObjectMessageKind::kKeyPress, kLeftControlKey, 0);
    click(item.slotIndex);
    EXPECT_EQ(me->m_action.active, 0);
    me->OnMessage(ObjectMessageKind::kKeyRelease, kLeftControlKey, 0);
    EXPECT_EQ(PinokioShared().ctrlHeld, 0);
    SetHoveredObjectIndex(kNoSlot);
    delete friendPc;
    delete me;
}

// A press while the cursor's hover belongs to the interface (a window, a control, the interface
// manager) is the interface's: the own character neither picks nor walks; the same press over
// the ground walks.
TEST_F(FightWorld, APressOnTheInterfaceMovesNothing) {
    PickTerrain terrain;
    terrain.PointAt(13, 0);
    Pinokio* me = MakeLocal(1);
    me->m_position = {10, 0, -4};
    struct Case {
        const char* name;
        int32_t cls;
        bool walks;
    };
    const Case cases[] = {{"the HUD's frame window", ObjectClassId::kFrameWindow, false},
                          {"an interface window", ObjectClassId::kInterface, false},
                          {"the window manager", ObjectClassId::kWindowManager, false},
                          {"nothing", -1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        me->m_action = ActionRecord{};
        std::unique_ptr<Thing> under;
        if (c.cls >= 0) {
            under = std::make_unique<Thing>(c.cls, 0, 0, 0);
            SetHoveredObjectIndex(under->slotIndex);
        } else {
            SetHoveredObjectIndex(kNoSlot);
        }
        me->OnMessage(ObjectMessageKind::kKeyPress, kLocalWalkKey, 0);
        EXPECT_EQ(me->m_action.active, c.walks ? 1 : 0);
        EXPECT_EQ(me->m_moveReportDue, c.walks ? 1 : 0);
        me->m_moveReportDue = 0;
    }
    SetHoveredObjectIndex(kNoSlot);
    delete me;
}

// Auto-play's pick-up: the nearest drop within reach that auto-play's filter lets pass and that
// lies within its home radius; the character walks to it. Without the window every drop passes.
TEST_F(FightWorld, AutoPlayPickUpAsksTheFilterAndTheHomeRadius) {
    Pinokio* me = MakeLocal(1);
    me->m_position = {0, 0, 0};
    Thing filtered(ObjectClassId::kGroundItem, 9, 4, 0), away(ObjectClassId::kGroundItem, 10, 6, 0),
        loot(ObjectClassId::kGroundItem, 11, 8, 0), monster(ObjectClassId::kNpc, 20000, 2, 0, 2);
    filtered.itemNumber = 555;
    away.itemNumber = loot.itemNumber = 666;
    std::vector<uint64_t> asked;
    PinokioWindowLinks& w = PinokioWindows();
    w.autoPlayPassesPickFilter = [&](uint64_t item) {
        asked.push_back(item);
        return item != 555;
    };
    w.autoPlayIsHomeInRadius = [](float x, float) { return x != 6; };
    EXPECT_EQ(me->PickUpNearest(7.5f), kNoSlot) << "the one in reach beyond home's radius";
    EXPECT_EQ(me->m_action.active, 0);
    EXPECT_EQ(me->PickUpNearest(300), static_cast<uint32_t>(loot.slotIndex));
    EXPECT_EQ(me->m_action.target, static_cast<uint32_t>(loot.slotIndex));
    EXPECT_EQ(me->m_action.state, 1u);
    EXPECT_EQ(me->m_action.active, 1);
    EXPECT_NE(std::find(asked.begin(), asked.end(), 555u), asked.end());
    w = PinokioWindowLinks{};
    me->m_action = ActionRecord{};
    EXPECT_EQ(me->PickUpNearest(300), static_cast<uint32_t>(filtered.slotIndex));
    delete me;
}

// The HUD's pick-up: the nearest drop within 100, whatever auto-play's filter says; the
// character walks to it. Nothing beyond 100, nothing while input is blocked, and a monster
// nearer than the drop is no drop.
TEST_F(FightWorld, TheHudsPickUpWalksToTheNearestDropWithinAHundred) {
    Pinokio* me = MakeLocal(1);
    me->m_position = {0, 0, 0};
    Thing beyond(ObjectClassId::kGroundItem, 9, 100.5f, 0);
    EXPECT_EQ(LootNearestItem(*me), kNoSlot);
    EXPECT_EQ(me->m_action.active, 0);

    Thing edge(ObjectClassId::kGroundItem, 10, 0, 100), nearer(ObjectClassId::kGroundItem, 11, 40, 0),
        monster(ObjectClassId::kNpc, 20000, 2, 0, 2);
    PinokioWindows().autoPlayPassesPickFilter = [](uint64_t) { return false; };
    PinokioShared().inputBlocked = 1;
    EXPECT_EQ(LootNearestItem(*me), kNoSlot);
    EXPECT_EQ(me->m_action.active, 0);
    PinokioShared().inputBlocked = 0;
    EXPECT_EQ(LootNearestItem(*me), static_cast<uint32_t>(nearer.slotIndex));
    EXPECT_EQ(me->m_action.target, static_cast<uint32_t>(nearer.slotIndex));
    EXPECT_EQ(me->m_action.active, 1);
    EXPECT_FLOAT_EQ(me->m_action.range, 3.0f);
    PinokioWindows() = PinokioWindowLinks{};
    delete me;
}

// Auto-play's walk home is a left click that, while its home-walk flag is up, takes the home point
// for the ground under the mouse and passes over the object and the window under it.
TEST_F(FightWorld, AutoPlayWalkHomeClickGoesToTheHomePoint) {
    PickTerrain terrain;
    terrain.PointAt(13, 0);
    Pinokio* me = MakeLocal(1);
    me->m_position = {0, 0, 0};
    Thing window(ObjectClassId::kInterface, 0, 0, 0);
    SetHoveredObjectIndex(window.slotIndex);
    bool walking = true;
    PinokioWindows().autoPlayHomeWalk = [&](float (&home)[3]) {
        home[0] = 40, home[1] = 0, home[2] = 30;
        return walking;
    };
    me->OnMessage(ObjectMessageKind::kKeyPress, kLocalWalkKey, 0);
    EXPECT_EQ(me->m_action.active, 1);
    EXPECT_EQ(me->m_action.target, 0xFFFFu);
    EXPECT_NEAR(std::atan2(me->m_action.z, me->m_action.x), std::atan2(30.0f, 40.0f), 1e-3)
        << "toward home, not toward the pick (13, 0)";
    // The flag down: the same press is the player's, and the window under the mouse takes it.
    walking = false;
    me->m_action = ActionRecord{};
    me->OnMessage(ObjectMessageKind::kKeyPress, kLocalWalkKey, 0);
    EXPECT_EQ(me->m_action.active, 0);
    PinokioWindows() = PinokioWindowLinks{};
    SetHoveredObjectIndex(kNoSlot);
    delete me;
}

// With a direction pick pending, the click names a direction: 17 units from the position toward
// the point under the mouse, as whole numbers in a 26-byte opcode-72 request; nothing moves.
TEST_F(FightWorld, DirectionPickSendsOnlyTheDirection) {
    PickTerrain terrain;
    Pinokio* me = MakeLocal(1);
    me->m_position = {10, 0, -4};
    Sent();
    PinokioShared().directionPickPending = 1;
    me->OnMessage(ObjectMessageKind::kKeyPress, kLocalWalkKey, 0);
    EXPECT_TRUE(Sent().empty()) << "no point under the mouse";
    EXPECT_EQ(PinokioShared().directionPickPending, 1);

    terrain.PointAt(13, 0);  // (3, 0, 4) away: x 10 + 10.2, z -4 + 13.6
    me->OnMessage(ObjectMessageKind::kKeyPress, kLocalWalkKey, 0);
    const auto s = Sent();
    ASSERT_EQ(s.size(), 1u);
    const uint8_t* p = s[0].data();
    EXPECT_EQ(s[0].size(), 26u);
    EXPECT_EQ(At<uint16_t>(p, 2), 72);
    EXPECT_EQ(At<uint16_t>(p, 4), 0) << "length word";
    EXPECT_EQ(At<uint32_t>(p, 6), 98u);
    EXPECT_EQ(At<int32_t>(p, 10), 20);
    EXPECT_EQ(At<int32_t>(p, 14), 9);
    for (int i = 18; i < 26; ++i)
        EXPECT_EQ(p[i], 0) << i;
    EXPECT_EQ(PinokioShared().directionPickPending, 0);
    EXPECT_EQ(me->m_action.active, 0) << "the character does not move";
    delete me;
}

// A click on the ground while a straight walk runs: one close by, or one on the walk's line that
// reaches less than seven times past the way still to go, keeps the walk as it is.
TEST_F(FightWorld, GroundClicksDuringAWalkFollowTheSevenTimesRule) {
    PickTerrain terrain;
    Pinokio* me = MakeLocal(1);
    struct Case {
        float x, z;
        bool taken;
        const char* why;
    };
    const Case cases[] = {
        {1.0f, 1.5f, false, "under 2 units: no walk at all"},
        {2.0f, 1.5f, false, "under 3 units from the position"},
        {60, 0, false, "on the line, 60 / 7 below the 10 to go"},
        {80, 0, true, "on the line, 80 / 7 beyond the 10 to go"},
        {0, 30, true, "another way"},
    };
    for (const Case& c : cases) {
        me->m_position = {0, 0, 0};
        me->m_lastServerDest = {10, 0, 0};
        me->m_action = ActionRecord{};
        me->m_action.active = 1;
        me->m_action.state = 1;
        me->m_action.x = 10;
        me->m_path.clear();
        terrain.PointAt(c.x, c.z);
        me->OnMessage(ObjectMessageKind::kKeyPress, kLocalWalkKey, 0);
        if (c.taken) {
            EXPECT_FLOAT_EQ(me->m_action.x, c.x) << c.why;
            EXPECT_FLOAT_EQ(me->m_action.z, c.z) << c.why;
        } else {
            EXPECT_FLOAT_EQ(me->m_action.x, 10) << c.why;
        }
    }
    // Standing, the same click on the line is a new walk.
    me->m_action = ActionRecord{};
    terrain.PointAt(60, 0);
    me->OnMessage(ObjectMessageKind::kKeyPress, kLocalWalkKey, 0);
    EXPECT_EQ(me->m_action.active, 1);
    EXPECT_FLOAT_EQ(me->m_action.x, 60);
    delete me;
}

// The right button selects another player and nothing else; the middle button (and Page Up)
// takes the nearest living monster within 100, else the nearest item, and walks to it. Busy, the
// character keeps its target.
TEST_F(FightWorld, RightClickSelectsAPlayerAndTheMiddleButtonTheNearestTarget) {
    Pinokio* me = MakeLocal(1);
    Pinokio* other = Make(2, RecordBuilder("other", 1, 1));
    Thing far(ObjectClassId::kNpc, 20001, 120, 0), near(ObjectClassId::kNpc, 20002, 40, 0);
    const int32_t none = me->m_selectedTarget;
    auto press = [&](int key, int32_t hovered) {
        SetHoveredObjectIndex(hovered);
        me->OnMessage(ObjectMessageKind::kKeyPress, key, 0);
    };
    press(kRightMouseKey, near.slotIndex);
    EXPECT_EQ(me->m_selectedTarget, none) << "a monster is not the right button's";
    press(kRightMouseKey, other->slotIndex);
    EXPECT_EQ(me->m_selectedTarget, other->slotIndex);
    EXPECT_EQ(me->m_action.active, 0) << "selected only";
    SetHoveredObjectIndex(kNoSlot);

    for (int key : {kMiddleMouseKey, kPageUpKey}) {
        me->m_action = ActionRecord{};
        me->m_selectedTarget = none;
        {
            Thing item(ObjectClassId::kGroundItem, 9, 5, 0);
            me->OnMessage(ObjectMessageKind::kKeyRelease, key, 0);
            EXPECT_EQ(me->m_selectedTarget, near.slotIndex) << "a monster before a nearer item";
            EXPECT_EQ(me->m_action.target, static_cast<uint32_t>(near.slotIndex));
            EXPECT_EQ(me->m_action.state, 1u);
            EXPECT_EQ(me->m_action.active, 1);
            EXPECT_FLOAT_EQ(me->m_action.range, 12);
        }
        // Busy attacking: the target stays.
        me->m_action.state = 2;
        me->OnMessage(ObjectMessageKind::kKeyRelease, key, 0);
        EXPECT_EQ(me->m_action.state, 2u);
    }
    // Out of reach of every monster, the item is taken, with its own range.
    me->m_action = ActionRecord{};
    me->m_position = {0, 0, 200};
    Thing item(ObjectClassId::kGroundItem, 9, 0, 150);
    me->OnMessage(ObjectMessageKind::kKeyRelease, kMiddleMouseKey, 0);
    EXPECT_EQ(me->m_selectedTarget, item.slotIndex);
    EXPECT_FLOAT_EQ(me->m_action.range, 3);
    EXPECT_EQ(me->FindNearestMonsterOrItem(), static_cast<uint32_t>(item.slotIndex));
    me->m_position = {0, 0, 400};
    EXPECT_EQ(me->FindNearestMonsterOrItem(), kNoSlot) << "nothing within 100";
    delete other;
    delete me;
}

// The second click on an attackable player tells why the attack will not count, and the click
// still goes on to the attack: the town's text on map 101, the level gap's elsewhere; players of
// one grade outside the marked maps, and the war maps, get no line.
TEST_F(FightWorld, ClicksOnAttackablePlayersWarnInTheChat) {
    struct Lines final : ParserWindowsLink {
        void AddSysMessage(int text, int channel) override {
            texts.push_back(text);
            EXPECT_EQ(channel, 9);
        }
        std::vector<int> texts;
    } lines;
    SetParserWindowsLink(&lines);
    Pinokio* me = MakeLocal(1);
    Pinokio* other = Make(2, RecordBuilder("other", 1, 1));
    other->m_alwaysAttackable = 1;
    struct Case {
        int32_t map;
        uint8_t myGrade, theirGrade;
        int32_t theirLevel;
        int text;
    };
    const Case cases[] = {
        {101, 0, 0, 12, 1240},   // the town
        {102, 1, 1, 60, 0},      // one grade, not a marked map
        {102, 2, 3, 60, 1237},   // 21 levels apart
        {102, 2, 3, 32, 0},      // 20 apart
        {1301, 2, 2, 60, 1237},  // a marked map: one grade is no excuse
        {801, 2, 3, 60, 0},      // no level rule here
        {2311, 2, 3, 60, 0},     // a war map
        {102, 1, 3, 32, 1238},   // the own job grade below 2
        {102, 3, 0, 60, 1238},   // the target's below 2 goes before the level gap
        {801, 2, 1, 12, 1238},
    };
    for (const Case& c : cases) {
        SetMapNumber(c.map);
        me->m_level = 12;
        me->m_grade = c.myGrade;
        other->m_grade = c.theirGrade;
        other->m_level = c.theirLevel;
        me->m_selectedTarget = other->slotIndex;
        me->m_action = ActionRecord{};
        lines.texts.clear();
        SetHoveredObjectIndex(other->slotIndex);
        me->OnMessage(ObjectMessageKind::kKeyPress, kLocalWalkKey, 0);
        EXPECT_EQ(lines.texts, c.text ? std::vector<int>{c.text} : std::vector<int>{}) << c.map;
        EXPECT_EQ(me->m_action.active, 1) << c.map << ": the click still attacks";
    }
    // The job grade the server reported into the player record holds over the look's.
    SetMapNumber(102);
    me->m_grade = 2;
    other->m_grade = 3;
    other->m_level = 12;
    PlayerRecordEntry* mine = TheCharParser().PlayerEntry(me->objectId);
    mine->present = 1;
    mine->record[CharacterLookRecord::kGrade] = 0;
    me->m_action = ActionRecord{};
    lines.texts.clear();
    SetHoveredObjectIndex(other->slotIndex);
    me->OnMessage(ObjectMessageKind::kKeyPress, kLocalWalkKey, 0);
    EXPECT_EQ(lines.texts, std::vector<int>{1238});
    // With a shown window under the pointer the second click is the window's: no line, no attack.
    {
        WindowManager windows;
        InterWindow* frame = InterWindow::InterWindowBare(0, 0, 400, 300, nullptr);
        MousePosition() = {100, 100};
        me->m_action = ActionRecord{};
        lines.texts.clear();
        SetHoveredObjectIndex(other->slotIndex);
        me->OnMessage(ObjectMessageKind::kKeyPress, kLocalWalkKey, 0);
        EXPECT_TRUE(lines.texts.empty());
        EXPECT_EQ(me->m_action.active, 0);
        delete frame;
        MousePosition() = {};
    }
    mine->present = 0;
    mine->record[CharacterLookRecord::kGrade] = 0;
    SetHoveredObjectIndex(kNoSlot);
    SetMapNumber(0);
    SetParserWindowsLink(nullptr);
    delete other;
    delete me;
}

// A character that is hit shows the damage in the colour of the hit: plain yellow, the weapon
// hit's orange, a critical white (plain) or green (skill), the two hit styles' blue; an odd-group
// skill and a damage of 0 show nothing.
TEST_F(FightWorld, HitNumbersTakeTheColourOfTheHit) {
    struct Case {
        bool withInfo;
        int32_t technique, critical, kind;
        int32_t weaponFlag, pendingKind;
        int32_t damage;
        uint32_t colour;
        int32_t style;  // -1: no number
    };
    const Case cases[] = {
        {false, 0, 0, 0, 0, 0, 40, 0xFFFFFF00u, 0},
        {false, 0, 0, 0, 1, 1, 40, 0xFFF9972Bu, 1},
        {true, 0, 0, 0, 0, 0, 40, 0xFFFFFF00u, 0},
        {true, 0, 1, 0, 0, 0, 40, 0xFFFFFFFFu, 1},
        {true, 2001, 1, 0, 0, 0, 40, 0xFFC8F078u, 1},
        {true, 0, 0, 136, 0, 0, 40, 0x002AA4FAu, 0},
        {true, 0, 0, 157, 0, 0, 40, 0x002AA4FAu, 0},
        {true, 3001, 0, 0, 0, 0, 40, 0, -1},
        {true, 0, 0, 0, 0, 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        Pinokio* p = Make(7, RecordBuilder("target", 1, 1));
        p->m_pendingHitKind = c.pendingKind;
        HitInfo info;
        info.value = c.damage;
        info.byte14 = c.critical;
        info.kind = c.kind;
        info.technique = c.technique;
        info.targetSlot = p->slotIndex;
        HitDetail detail;
        detail.one = c.weaponFlag;
        detail.damage = c.damage;
        p->OnMessage(1025, c.withInfo ? reinterpret_cast<intptr_t>(&info) : 0,
                     reinterpret_cast<intptr_t>(&detail));
        HitNumber* shown = nullptr;
        for (int i = 0; i < kObjectListSize; ++i)
            if (auto* n = dynamic_cast<HitNumber*>(ObjectAt(i)))
                shown = n;
        SCOPED_TRACE(testing::Message() << c.technique << " " << c.critical << " " << c.kind << " "
                                        << c.weaponFlag);
        if (c.style < 0) {
            EXPECT_EQ(shown, nullptr);
        } else {
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->colour, c.colour);
            EXPECT_EQ(shown->style, c.style);
            EXPECT_EQ(shown->value, c.damage);
            delete shown;
        }
        delete p;
    }
}

// The skill repeat presses the first of F1..F10 that holds the skill and is not cooling down,
// with the option on only; skill 0 and odd groups but 501203 never repeat.
TEST_F(FightWorld, TheSkillRepeatPressesTheFirstReadySlotOfTheSkill) {
    Pinokio* me = MakeLocal(1);
    bool repeat = true;
    std::vector<int> pressed;
    const QuickSlotView slots[10] = {{100201, 0, 0, 0}, {200201, 1, 0, 0}, {200201, 0, 0, 0},
                                     {501203, 0, 0, 0}, {301201, 0, 0, 0}, {}, {}, {}, {},
                                     {200201, 0, 0, 0}};
    PinokioFight().skillRepeat = [&] { return repeat; };
    PinokioFight().quickSlot = [&](int i, QuickSlotView& q) {
        q = i < 10 ? slots[i] : QuickSlotView{};
        return true;
    };
    PinokioFight().pressQuickSlot = [&](int i) { pressed.push_back(i); };
    struct Case {
        int32_t skill;
        int slot;  // -1: none pressed
    };
    for (const Case& c : {Case{200201, 2}, Case{501203, 3}, Case{301201, -1}, Case{0, -1},
                          Case{700701, -1}}) {
        pressed.clear();
        EXPECT_EQ(me->TriggerQuickSlotSkill(c.skill), c.slot >= 0) << c.skill;
        EXPECT_EQ(pressed, c.slot >= 0 ? std::vector<int>{c.slot} : std::vector<int>{}) << c.skill;
    }
    repeat = false;
    pressed.clear();
    EXPECT_FALSE(me->TriggerQuickSlotSkill(200201));
    EXPECT_TRUE(pressed.empty());
    delete me;
}

// The own heavy blows shake the camera at their hit point; a plain one and another player's
// blow do not.
TEST_F(FightWorld, HeavyOwnHitsShakeTheCamera) {
    Pinokio* me = MakeLocal(1);
    Pinokio* other = Make(3, RecordBuilder("o", 1, 1));
    Pinokio* target = Make(2, RecordBuilder("t", 1, 1));
    CAM* camera = CreateGameCamera(me);
    struct Case {
        bool own;
        uint32_t skill, kind;
        bool shakes;
    };
    for (const Case& c : {Case{true, 0, 0, false}, Case{true, 0, 134, true},
                          Case{true, 302205, 0, true}, Case{true, 0, 401, true},
                          Case{false, 0, 134, false}}) {
        Pinokio* p = c.own ? me : other;
        SharedCamera().shakeActive = 0;
        p->ResetRings();
        Payload d;
        d.I32(4, 90).U8(45, 1);
        p->OnMessage(1114, d.Addr(), 0);
        GiveHitPoints(p, 1);
        p->m_action = ActionRecord{};
        p->m_action.state = 2;
        p->m_action.step = 2;
        p->m_action.active = 1;
        p->m_action.skill = c.skill;
        p->m_action.attackKind = c.kind;
        p->m_action.target = static_cast<uint32_t>(target->slotIndex);
        std::memset(p->m_hitDone, 0, sizeof p->m_hitDone);
        p->UpdateAction(&p->m_action, 0);
        EXPECT_EQ(SharedCamera().shakeActive != 0, c.shakes) << c.own << " " << c.skill << " " << c.kind;
    }
    delete camera;
    delete target;
    delete other;
    delete me;
}

}  // namespace

namespace {

// At the end of a swing the own character goes after a target that stepped out of reach (a
// plain attack) or any target still there (a skill); a target in reach keeps the plain record
// waiting for the server's next result; a dead target, and another player's character waits.
TEST_F(FightWorld, TheEndOfASwingChasesATargetOutOfReachAndStandsOtherwise) {
    Pinokio* me = MakeLocal(1);
    Pinokio* other = Make(3, RecordBuilder("o", 1, 1));
    Thing monster(ObjectClassId::kNpc, 20000, 5, 0);
    struct Case {
        bool own;
        uint32_t state, skill;
        float targetX;
        bool dead;
        uint32_t state2, step;
        uint8_t active;
        uint8_t running;
    };
    const Case cases[] = {
        {true, 2, 0, 5, false, 2, 2, 1, 0},        // in reach: waits, reports done
        {true, 2, 0, 40, false, 1, 0, 1, 1},       // out of reach: a walk to the target
        {true, 2, 0, 40, true, 0, 0, 0, 0},        // dead: stands
        {true, 3, 302205, 5, false, 1, 0, 1, 1},   // a skill over: after the target again
        {false, 2, 0, 40, false, 2, 2, 1, 0},      // another player's waits for its server
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.own << " " << c.state << " " << c.targetX);
        Pinokio* p = c.own ? me : other;
        monster.MoveTo(c.targetX, 0);
        monster.dead = c.dead;
        GiveHitPoints(p, 0);
        p->m_position = {0, 0, 0};
        p->m_action = ActionRecord{};
        p->m_action.state = c.state;
        p->m_action.step = 2;
        p->m_action.active = 1;
        p->m_action.skill = c.skill;
        p->m_action.range = 12;
        p->m_action.target = static_cast<uint32_t>(monster.slotIndex);
        p->m_hitsPending = 1;
        const uint8_t running = p->UpdateAction(&p->m_action, 0xFFFF);
        EXPECT_EQ(running, c.running);
        EXPECT_EQ(p->m_action.state, c.state2);
        EXPECT_EQ(p->m_action.step, c.step);
        EXPECT_EQ(p->m_action.active, c.active);
        if (c.state2 == 1) {
            EXPECT_EQ(p->m_action.target, static_cast<uint32_t>(monster.slotIndex));
            EXPECT_EQ(p->m_action.skill, 0u);
            EXPECT_EQ(p->m_hitsPending, 0);
            EXPECT_LE(std::hypot(p->m_action.x - c.targetX, p->m_action.z), 12.5f)
                << "the approach point lies by the target";
        }
    }
    delete other;
    delete me;
}

// An attack played from the server's order (state 5) ends its swing early when the living
// target stepped out of reach; an NPC target then also drops the skill. In reach, the swing goes
// on until its end.
TEST_F(FightWorld, AnOrderedSwingEndsWhenTheTargetLeavesReach) {
    Pinokio* me = MakeLocal(1);
    Pinokio* other = Make(3, RecordBuilder("o", 1, 1));
    Thing monster(ObjectClassId::kNpc, 20000, 5, 0);
    struct Case {
        const char* what;
        OBJECT* target;
        float targetX;
        uint32_t step, skill;
    } cases[] = {
        {"an NPC in reach", &monster, 5, 1, 4242},
        {"an NPC out of reach", &monster, 40, 2, 0},
        {"a player out of reach", other, 40, 2, 4242},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        monster.MoveTo(c.targetX, 0);
        other->m_position = {c.targetX, 0, 0};
        GiveHitPoints(me, 0);
        me->m_position = {0, 0, 0};
        me->m_action = ActionRecord{};
        me->m_action.state = 5;
        me->m_action.step = 1;
        me->m_action.active = 1;
        me->m_action.skill = 4242;
        me->m_action.range = 12;
        me->m_action.target = static_cast<uint32_t>(c.target->slotIndex);
        me->UpdateAction(&me->m_action, 0);
        EXPECT_EQ(me->m_action.step, c.step);
        EXPECT_EQ(me->m_action.skill, c.skill);
    }
    delete other;
    delete me;
}

// Resting (state 6): sitting down stops the own performance's music and empties the rings; each
// loop of the rest motion plays its sound cues again.
TEST_F(FightWorld, RestStopsTheOwnMusicEmptiesTheRingsAndRepeatsTheSoundCues) {
    Pinokio* me = MakeLocal(1);
    Pinokio* other = Make(3, RecordBuilder("o", 1, 1));
    std::vector<int> buttons;
    int stops = 0;
    PinokioAround().stopMusic = [&] { ++stops; };
    PinokioAround().musicPlayerButton = [&](int b) { buttons.push_back(b); };
    for (Pinokio* p : {me, other}) {
        SCOPED_TRACE(p == me ? "own" : "other");
        stops = 0;
        buttons.clear();
        p->m_action = ActionRecord{};
        p->m_action.state = 6;
        p->m_action.active = 1;
        p->m_damageWrite = 3;
        p->m_hitBatchWrite = 2;
        p->UpdateAction(&p->m_action, 0);
        EXPECT_EQ(p->m_action.step, 1u);
        EXPECT_EQ(p->m_damageWrite, 0u);
        EXPECT_EQ(p->m_hitBatchWrite, 0u);
        EXPECT_EQ(stops, p == me ? 1 : 0);
        EXPECT_EQ(buttons, p == me ? std::vector<int>{4} : std::vector<int>{});
        p->UpdateAction(&p->m_action, 0xFFFF);
        EXPECT_EQ(p->m_action.step, 2u);
        p->m_soundCueDone[1] = 1;
        p->UpdateAction(&p->m_action, 0);
        EXPECT_EQ(p->m_soundCueDone[1], 1) << "only a loop's end repeats them";
        p->UpdateAction(&p->m_action, 0xFFFF);
        EXPECT_EQ(p->m_soundCueDone[1], 0);
    }
    PinokioAround() = PinokioAroundLinks{};
    delete other;
    delete me;
}

// A hit pushes the drawn model away from the attacker by what is left of the push (1 unit at the
// hit, gone after 0.4 s) and plays the hurt motion's sound, unless a zone move is awaited.
TEST_F(FightWorld, AHitPushesTheModelAwayFromTheAttackerAndPlaysTheHurtSound) {
    Pinokio* me = MakeLocal(1);
    ASSERT_NE(me->m_instance, nullptr);
    ASSERT_EQ(me->m_weaponFlag, 0);
    std::vector<std::string> sounds;
    PinokioAround().playSound = [&](const char* path, const float*) { sounds.emplace_back(path); };
    // The unarmed hurt motion, with its sound number in the header.
    modelfiles::AniFile hurt = modelfiles::AniFile::WithHeader(320, 0);
    modelfiles::SetHeaderI32(hurt.headerBlock.data(), modelfiles::kAniSoundOffset, 36);
    for (const auto& [bone, parent] : Bones()) {
        modelfiles::AniFileTrack t;
        t.bone = bone;
        t.positions = {{0, 0, 1, 0}, {640, 0, 1, 0}};
        t.rotations = {{0, 0, 1, 0, 0}, {640, 0, 1, 0, 0}};
        hurt.tracks.push_back(t);
    }
    folder.Write("datas/animation/" + MakeMotionFileName(me->m_look, MotionTableEntry(72)),
                 modelfiles::WriteAni(hurt));

    Thing attacker(ObjectClassId::kNpc, 20000, 0, -10);
    me->SetPosition({0, 0, 0});
    HitDetail d;
    d.userSlot = attacker.slotIndex;
    d.damage = 50;
    me->OnMessage(1025, 0, reinterpret_cast<intptr_t>(&d));
    const float* dir = me->m_instance->knockDirection;
    EXPECT_NEAR(dir[0], 0, 1e-5);
    EXPECT_NEAR(dir[2], 1, 1e-5);
    EXPECT_FLOAT_EQ(me->m_instance->hitShake, 1.0f);
    EXPECT_EQ(sounds, std::vector<std::string>{"..\\datas\\sound\\0036.wav"});

    GetFrameClock().deltaSeconds = 0.2f;
    me->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    EXPECT_NEAR(me->m_instance->hitShake, 0.5f, 1e-5);
    EXPECT_NEAR(me->m_instance->world._43, 0.5f, 1e-4) << "pushed away from the attacker";
    EXPECT_FLOAT_EQ(me->m_position.z, 0.0f) << "the character itself stays";
    me->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    EXPECT_FLOAT_EQ(me->m_instance->hitShake, 0.0f);
    EXPECT_FLOAT_EQ(me->m_instance->world._43, 0.0f) << "back on its spot";

    // An attacker on the very spot pushes along z; awaiting a zone move plays no sound.
    attacker.MoveTo(0, 0);
    me->m_awaitingWarp = 1;
    sounds.clear();
    me->OnMessage(1025, 0, reinterpret_cast<intptr_t>(&d));
    EXPECT_NEAR(me->m_instance->knockDirection[2], 1, 1e-5);
    EXPECT_TRUE(sounds.empty());
    me->m_awaitingWarp = 0;
    PinokioAround() = PinokioAroundLinks{};
    GetFrameClock().deltaSeconds = 0;
    delete me;
}

// The charge turns about, runs to its point and then walks to the selected target; without one
// it stands. Steps past the run answer the step - 1.
TEST_F(FightWorld, TheChargeRunsToItsPointThenGoesAfterTheTarget) {
    Pinokio* me = MakeLocal(1);
    Thing monster(ObjectClassId::kNpc, 20000, 0, 60);
    for (bool withTarget : {true, false}) {
        SCOPED_TRACE(withTarget);
        me->SetPosition({0, 0, 0});
        me->m_selectedTarget = withTarget ? monster.slotIndex : kNoSlot;
        ActionRecord& a = me->m_action;
        a = ActionRecord{};
        a.state = 9;
        a.active = 1;
        a.skill = 401201;
        a.x = 0, a.z = 20;
        EXPECT_EQ(me->UpdateAction(&a, 0), 1);
        EXPECT_EQ(a.step, 1u);
        EXPECT_FLOAT_EQ(me->m_lastServerDest.z, 20.0f);
        GetFrameClock().deltaSeconds = 0.1f;
        for (int frame = 0; frame < 50 && a.state == 9; ++frame)
            me->UpdateAction(&a, 0);
        EXPECT_FLOAT_EQ(me->m_position.z, 20.0f);
        if (withTarget) {
            EXPECT_EQ(a.state, 1u);
            EXPECT_EQ(a.active, 1);
            EXPECT_EQ(a.target, static_cast<uint32_t>(monster.slotIndex));
            EXPECT_GT(a.z, 40.0f) << "toward the target";
        } else {
            EXPECT_EQ(a.state, 0u);
            EXPECT_EQ(a.active, 0);
        }
        EXPECT_EQ(me->m_arrivedA, 0);
    }
    me->m_action.state = 9;
    me->m_action.active = 1;
    me->m_action.step = 3;
    EXPECT_EQ(me->UpdateAction(&me->m_action, 0), 2);
    GetFrameClock().deltaSeconds = 0;
    delete me;
}

// A skill of the combo table starts a combo with its follow-up count, or queues one while busy; a
// friendly target refuses it. Its end tries the follow-ups' quick slots with the repeat on, else
// the plain attack request goes out (the own character only).
TEST_F(FightWorld, TheComboTableStartsCombosAndItsEndAttacksOrPressesTheFollowUp) {
    Pinokio* me = MakeLocal(1);
    me->ChangeWeapon(100000001);
    ASSERT_NE(me->m_instance->weaponAddOn, nullptr);
    Pinokio* friendPc = Make(2, RecordBuilder("friend", 1, 1));
    Pinokio* other = Make(3, RecordBuilder("other", 1, 1));
    Thing monster(ObjectClassId::kNpc, 20000, 3, 0);
    PinokioFight().findTechnique = [](int32_t skill, TechniqueRecord& r) {
        r.skill = skill;
        return true;
    };
    ComboTable& table = CombatComboTable();
    table = ComboTable{};
    table.rows[1][0] = 302205;
    table.rows[1][1] = 302206;
    table.rows[1][3] = 302207;
    EXPECT_EQ(ComboTable::FollowUps(table.Find(302205)), 2);
    EXPECT_EQ(table.Find(0), nullptr);

    int32_t skill = 302205;
    me->m_selectedTarget = monster.slotIndex;
    EXPECT_EQ(me->UseSkillFromSlot(&skill, 1000000133, 0), 0);
    EXPECT_EQ(me->m_comboActive, 1);
    EXPECT_EQ(me->m_comboLeft, 2);

    me->m_comboActive = 0;
    me->m_action = ActionRecord{};
    me->m_selectedTarget = friendPc->slotIndex;
    EXPECT_EQ(me->UseSkillFromSlot(&skill, 1000000133, 0), 1);
    EXPECT_EQ(me->m_comboActive, 0);
    EXPECT_EQ(me->m_currentSkill, 0);
    EXPECT_EQ(me->m_action.active, 0);

    me->m_selectedTarget = monster.slotIndex;
    me->m_action.state = 2;
    me->m_action.active = 1;
    EXPECT_EQ(me->UseSkillFromSlot(&skill, 1000000133, 4), 1);
    EXPECT_EQ(me->m_nextComboActive, 1);
    EXPECT_EQ(me->m_nextComboLeft, 2);
    EXPECT_EQ(me->m_comboActive, 0);

    // Kinds above 400 use up the follow-ups; a plain kind then ends the combo.
    me->m_comboActive = 1;
    me->m_comboLeft = 1;
    Payload r;
    r.I32(4, 10).I32(28, 401).U8(45, 1);
    me->m_action = ActionRecord{};
    me->OnMessage(1111, monster.slotIndex, r.Addr());
    me->NextHitBatch();
    EXPECT_EQ(me->m_comboLeft, 0);
    EXPECT_EQ(me->m_comboActive, 1);
    Payload plain;
    plain.I32(4, 10).U8(45, 1);
    me->OnMessage(1111, monster.slotIndex, plain.Addr());
    me->NextHitBatch();
    EXPECT_EQ(me->m_comboActive, 0);
    Sent();

    bool repeat = false;
    std::vector<int> pressed;
    PinokioFight().skillRepeat = [&] { return repeat; };
    PinokioFight().quickSlot = [&](int i, QuickSlotView& q) {
        q = QuickSlotView{};
        if (i == 6)
            q.id = 302207;
        return true;
    };
    PinokioFight().pressQuickSlot = [&](int i) { pressed.push_back(i); };
    struct Case {
        Pinokio* who;
        bool repeat;
        size_t sent;
        std::vector<int> pressed;
    };
    for (const Case& c : {Case{me, false, 1, {}}, Case{other, false, 0, {}},
                          Case{me, true, 0, {6}}}) {
        SCOPED_TRACE(testing::Message() << (c.who == me) << " " << c.repeat);
        repeat = c.repeat;
        pressed.clear();
        Pinokio* p = c.who;
        p->m_action = ActionRecord{};
        p->m_nextAction = ActionRecord{};
        p->m_action.target = static_cast<uint32_t>(monster.slotIndex);
        p->m_action.skill = 302205;
        p->m_currentSkill = 302205;
        p->m_comboActive = 1;
        p->m_comboLeft = 0;
        p->EndCombo();
        EXPECT_EQ(p->m_comboActive, 0);
        EXPECT_EQ(Sent().size(), c.sent);
        EXPECT_EQ(pressed, c.pressed);
    }
    table = ComboTable{};
    delete other;
    delete friendPc;
    delete me;
}

// Under a map mode the middle button only moves the selection to the nearest opponent other
// than the current one (players; on map 8001 monsters too); Page Up still walks to the nearest
// monster.
TEST_F(FightWorld, UnderAMapModeTheMiddleButtonOnlyMovesToTheNextOpponent) {
    Pinokio* me = MakeLocal(1);
    Pinokio* near = Make(2, RecordBuilder("near", 1, 1));
    Pinokio* far = Make(3, RecordBuilder("far", 1, 1));
    near->SetPosition({10, 0, 0});
    far->SetPosition({30, 0, 0});
    Thing monster(ObjectClassId::kNpc, 20000, 5, 0);
    PinokioShared().mapMode = 1;
    const int32_t none = me->m_selectedTarget;
    me->OnMessage(ObjectMessageKind::kKeyRelease, kMiddleMouseKey, 0);
    EXPECT_EQ(me->m_selectedTarget, near->slotIndex) << "players only";
    EXPECT_EQ(me->m_action.active, 0) << "no walk";
    me->OnMessage(ObjectMessageKind::kKeyRelease, kMiddleMouseKey, 0);
    EXPECT_EQ(me->m_selectedTarget, far->slotIndex) << "the next one";
    me->OnMessage(ObjectMessageKind::kKeyRelease, kPageUpKey, 0);
    EXPECT_EQ(me->m_selectedTarget, monster.slotIndex);
    EXPECT_EQ(me->m_action.state, 1u);

    me->m_action = ActionRecord{};
    me->m_selectedTarget = none;
    PinokioShared().mapMode = 0;
    SetMapNumber(8001);
    me->OnMessage(ObjectMessageKind::kKeyRelease, kMiddleMouseKey, 0);
    EXPECT_EQ(me->m_selectedTarget, monster.slotIndex) << "monsters count on map 8001";
    EXPECT_EQ(me->m_action.active, 0);
    SetMapNumber(0);
    delete far;
    delete near;
    delete me;
}

// A drawn bow in view shoots an arrow carrying the hit; a plain shot uses one arrow. Out of view
// nothing flies; a job skill of the own class lands at once.
TEST_F(FightWorld, ABowInViewShootsTheHitAsAnArrow) {
    Pinokio* me = MakeLocal(1);
    me->ChangeWeapon(100000001);
    ASSERT_NE(me->m_instance->weaponAddOn, nullptr);
    me->m_instance->weaponAddOn->header.kind = 1;
    me->m_instance->weaponAddOn->skinned = 0;
    ASSERT_TRUE(me->HasRangedWeapon());
    Thing monster(ObjectClassId::kNpc, 20000, 30, 0);
    struct Shot {
        int32_t damage, target, result;
    };
    std::vector<Shot> shots;
    // The interface's count of the own job skills (class 1: 100201..100203).
    PinokioFight().ownJobSkillIndex = [](int32_t s) {
        return s >= 100201 && s <= 100203 ? s - 100200 : 0;
    };
    PinokioFight().launchProjectile = [&](Pinokio&, const TechniqueHitRecord& hit,
                                          const HitDetail& detail, int32_t result) {
        EXPECT_EQ(detail.userSlot, me->slotIndex);
        shots.push_back({hit.value, hit.targetSlot, result});
    };
    struct Case {
        int32_t inView;
        uint32_t skill;
        size_t shots;
        uint16_t ammoAfter;
        int hits;
    };
    for (const Case& c : {Case{1, 0, 1, 4, 0}, Case{0, 0, 0, 5, 0}, Case{1, 100201, 0, 5, 1}}) {
        SCOPED_TRACE(testing::Message() << c.inView << " " << c.skill);
        shots.clear();
        monster.hits = 0;
        me->ResetRings();
        Payload d;
        d.I32(4, 77).U8(45, 1);
        me->OnMessage(1114, d.Addr(), 0);
        GiveHitPoints(me, 1);
        me->m_inView = c.inView;
        me->m_action = ActionRecord{};
        me->m_action.state = 2;
        me->m_action.step = 2;
        me->m_action.active = 1;
        me->m_action.skill = c.skill;
        me->m_action.ammo = 5;
        me->m_action.target = static_cast<uint32_t>(monster.slotIndex);
        std::memset(me->m_hitDone, 0, sizeof me->m_hitDone);
        me->UpdateAction(&me->m_action, 0);
        ASSERT_EQ(shots.size(), c.shots);
        if (c.shots) {
            EXPECT_EQ(shots[0].damage, 77);
            EXPECT_EQ(shots[0].target, monster.slotIndex);
            EXPECT_EQ(shots[0].result, 0);
        }
        EXPECT_EQ(me->m_action.ammo, c.ammoAfter);
        EXPECT_EQ(monster.hits, c.hits);
    }
    // A multi-target batch sends one arrow to each of its targets, one ammunition each.
    Thing second(ObjectClassId::kNpc, 20001, 0, 30);
    shots.clear();
    HitBatch& b = me->m_hitBatches[0];
    b = HitBatch{};
    b.count = 2;
    b.targetId[0] = 20000, b.targetDamage[0] = 11;
    b.targetId[1] = 20001, b.targetDamage[1] = 12;
    me->m_hitBatchRead = 1;
    me->m_hitBatchWrite = 1;
    me->m_multiTarget = 1;
    me->m_inView = 1;
    me->m_action = ActionRecord{};
    me->m_action.state = 2;
    me->m_action.step = 2;
    me->m_action.active = 1;
    me->m_action.ammo = 5;
    me->m_action.target = static_cast<uint32_t>(monster.slotIndex);
    std::memset(me->m_hitDone, 0, sizeof me->m_hitDone);
    me->UpdateAction(&me->m_action, 0);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].damage, 11);
    EXPECT_EQ(shots[1].target, second.slotIndex);
    EXPECT_EQ(me->m_action.ammo, 3);
    EXPECT_EQ(second.hits, 0) << "the arrow carries it";
    delete me;
}

}  // namespace

namespace {

// A town NPC beside the character: each click on it touches it once more (its talk is asked
// again), and the touch leaves no attack in flight to hold back the next one.
TEST_F(FightWorld, EveryClickOnATownNpcBesideTheCharacterTouchesItAgain) {
    Pinokio* me = MakeLocal(1);
    // At the attack range's distance: the approach point is the character's own place.
    Thing town(ObjectClassId::kNpc, 10001, 12, 0, 1);
    auto click = [&] {
        SetHoveredObjectIndex(town.slotIndex);
        me->OnMessage(ObjectMessageKind::kKeyPress, kLocalWalkKey, 0);
        for (int i = 0; i < 4 && me->m_action.active; ++i)
            me->UpdateAction(&me->m_action, 0);
    };
    click();
    EXPECT_EQ(town.hits, 1) << "a town NPC acts at the first click";
    EXPECT_EQ(me->m_action.active, 0);
    EXPECT_EQ(me->m_attackInFlight, 0);
    click();
    EXPECT_EQ(town.hits, 2) << "the second talk";
    click();
    EXPECT_EQ(town.hits, 3);
    SetHoveredObjectIndex(kNoSlot);
    delete me;
}

}  // namespace
