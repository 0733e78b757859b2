// The effect object base and the standalone effects: an effect whose constructor failed removes
// itself at its first call, the visibility and owner tests against the objects effects follow,
// the admission of effects by distance and count, the firework drops that end with their item
// and the plasma renderer's levels.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EffectTestPlayer.h"
#include "effect/CAloneEffect.h"
#include "effect/CPlasmaEffect.h"
#include "effect/EffectResourceTables.h"
#include "fakes/LogCapture.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/ASEModel.h"
#include "model/AseFileWriter.h"
#include "platform/base/DebugOutput.h"

namespace {

namespace gfx = platform::gfx;

// An object of the table of a chosen class that answers the gone query and the position query
// (a world matrix for 0, the position otherwise).
class Thing final : public OBJECT {
public:
    // The second argument is the answer to the gone query: 0 means present, and the tests use 1
    // and 2 for gone.
    explicit Thing(int32_t cls, intptr_t goneAnswer = 0) : OBJECT(cls, false), gone_(goneAnswer) {}
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        if (kind == ObjectMessageKind::kDrawStateQuery)
            return gone_;
        if (kind == ObjectMessageKind::kPositionQuery) {
            if (param == 0)
                return reinterpret_cast<intptr_t>(&world);
            // A nonzero param is the address of the caller's three floats, so the answer is
            // written there and 1 is returned instead of a pointer.
            std::memcpy(reinterpret_cast<float*>(param), position, sizeof position);
            return 1;
        }
        return 0;
    }
    gfx::D3DXMATRIX world{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float position[3] = {0, 0, 0};

private:
    intptr_t gone_;
};

// An effect that never gets what it needs: the flag stays set.
class Failing final : public CObjectInterface {
public:
    void Update() override {
        // A true result means this object has just been deleted, so the method must return without
        // touching a member.
        if (DeleteIfConstructionFailed())
            return;
        ++updates;
    }
    void Render() override {
        if (DeleteIfConstructionFailed())
            return;
        ++draws;
    }
    // The counters are static so that they can still be read after the effect has deleted itself;
    // SetUp zeroes them.
    static inline int updates = 0, draws = 0;
};

using Player = effect_test::TestPlayer;

// The one answer that Shown gives for whatever object is asked about; a test sets it before each
// check.
bool g_shown = true;
bool Shown(OBJECT*) {
    return g_shown;
}

struct EffectObjects : ::testing::Test {
    void SetUp() override {
        ResetObjectListForTests();
        ResetEffectAdmissionForTests();
        platform::base::ClearDebugOutput();
        Failing::updates = Failing::draws = 0;
    }
    void TearDown() override {
        // These are the four classes for which a test installs Shown; clearing them keeps that
        // answer from reaching later tests.
        for (int cls : {46, 47, 49, 51})
            SetBoundVisibilityQuery(cls, nullptr);
        // The admission test registers a player that lives on its own stack, so the pointer must
        // not stay behind.
        SetLocalPlayer(nullptr);
        ResetEffectAdmissionForTests();
        GetFrameClock().deltaSeconds = 0;
        // Checked before the object list is reset, so that an effect a test forgot to delete is
        // reported by that test.
        EXPECT_EQ(LiveEffectObjects(), 0) << "an effect was left behind";
        ResetObjectListForTests();
    }
};

TEST_F(EffectObjects, AFailedConstructorDeletesAtItsFirstUpdateAndPrintsOnce) {
    auto* e = new Failing;
    // The slot number is kept because the first pass deletes the effect; afterwards the test looks
    // at the slot, not at the members.
    const int slot = e->slotIndex;
    EXPECT_EQ(e->classId, EffectClass::kInterface);
    EXPECT_EQ(e->layer, kEffectLayer);
    EXPECT_EQ(e->boundIndex, kUnboundSlot);
    ASSERT_EQ(ObjectAt(slot), e);
    RunUpdatePass();
    EXPECT_EQ(ObjectAt(slot), nullptr);
    EXPECT_FALSE(IsLiveEffect(e));
    // A second pass shows that the removal is final: the counters stay at 0 and the failure text
    // is still there just once.
    RunUpdatePass();
    EXPECT_EQ(Failing::updates + Failing::draws, 0) << "it ran past the check";
    EXPECT_EQ(platform::base::DebugOutputLines(),
              std::vector<std::string>{kEffectConstructorFailedText});
}

TEST_F(EffectObjects, TheInitRecordArrivesWithMessageZero) {
    auto* e = new Failing;
    EffectInitRecord r;
    r.technique = 400001;
    e->OnMessage(ObjectMessageKind::kInit, reinterpret_cast<intptr_t>(&r), 0);
    EXPECT_EQ(e->init.technique, 400001);
    EXPECT_EQ(e->init.received, 1);
    // A second record replaces the first, so technique goes from 400001 to 7. The message without
    // a record then leaves both that 7 and the received mark as they were.
    r.technique = 7;
    e->OnMessage(ObjectMessageKind::kInit, reinterpret_cast<intptr_t>(&r), 0);
    e->OnMessage(ObjectMessageKind::kInit, 0, 0);  // no record: nothing copied
    EXPECT_EQ(e->init.technique, 7);
    EXPECT_EQ(e->init.received, 1);
    delete e;
}

TEST_F(EffectObjects, TheBoundObjectIsShownByItsClassAndItsOwnFlag) {
    // One query serves the four classes, so g_shown alone decides for them. Classes 48 and 5 get
    // none, and the table expects them hidden even when g_shown is true.
    for (int cls : {46, 47, 49, 51})
        SetBoundVisibilityQuery(cls, &Shown);
    auto* e = new Failing;
    struct Case {
        const char* what;
        int32_t cls;  // -1: the index below, no object
        int32_t index;
        bool visible;
        bool shown;
    };
    // The first four rows have no object to ask: g_shown is false there, yet the effect counts as
    // shown.
    const Case cases[] = {
        {"unbound", -1, -1, false, true},
        {"standalone", -1, 0xFFFF, false, true},
        {"outside the table", -1, 10000, false, true},
        {"an empty slot", -1, 9000, false, true},
        {"an NPC shown", 46, 0, true, true},
        {"an NPC faded out", 46, 0, false, false},
        {"a pet out of view", 47, 0, false, false},
        {"a character shown", 49, 0, true, true},
        {"a character faded out", 49, 0, false, false},
        {"a ground item near", 51, 0, true, true},
        {"a ground item far", 51, 0, false, false},
        {"a door", 48, 0, true, false},
        {"the terrain", 5, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The object lives for one case only. Where cls is -1 none is made and the row's index is
        // used directly; otherwise the slot the object received replaces it.
        std::unique_ptr<Thing> t;
        e->boundIndex = c.index;
        if (c.cls >= 0) {
            t = std::make_unique<Thing>(c.cls);
            e->boundIndex = t->slotIndex;
        }
        g_shown = c.visible;
        EXPECT_EQ(e->IsBoundObjectShown(), c.shown);
    }
    // The flag is global to this file, so it is put back for the tests that follow.
    g_shown = true;
    delete e;
}

TEST_F(EffectObjects, TheOwnerIsGoneOutsideTheTableInAnEmptySlotWhenDeadOrOfAnotherClass) {
    struct Case {
        const char* what;
        int32_t cls;
        intptr_t answer;  // to the gone query
        bool gone, actorGone;
    };
    // The door is the one row where the two tests differ: it is no valid owner but is a valid
    // actor. The ground item and the effect answer 0 to the gone query and are still gone, because
    // of their class.
    const Case cases[] = {
        {"a character", 49, 0, false, false}, {"a dead character", 49, 1, true, true},
        {"an NPC", 46, 0, false, false},      {"a gone NPC", 46, 2, true, true},
        {"a pet", 47, 0, false, false},       {"a door", 48, 0, true, false},
        {"a ground item", 51, 0, true, true}, {"an effect", 104, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Thing t(c.cls, c.answer);
        EXPECT_EQ(IsEffectOwnerGone(t.slotIndex), c.gone);
        EXPECT_EQ(IsEffectActorGone(t.slotIndex), c.actorGone);
    }
    // No object stands at these indices: -1, 10000 and 0xFFFF lie outside the table, and 500 is an
    // empty slot.
    for (int32_t index : {-1, 10000, 0xFFFF, 500}) {
        EXPECT_TRUE(IsEffectOwnerGone(index)) << index;
        EXPECT_TRUE(IsEffectActorGone(index)) << index;
    }
}

TEST_F(EffectObjects, AdmissionByModeDistanceAndCount) {
    Thing me(ObjectClassId::kPlayerCharacter);
    // The effects are placed at the same y and z and shifted along x alone, so the x offset is
    // exactly the distance from the player.
    me.position[0] = 100, me.position[1] = 5, me.position[2] = -20;
    Player player;
    player.object = &me;
    SetLocalPlayer(&player);
    struct Case {
        int mode;
        float distance;
        int alive;
        bool admitted;
    };
    std::vector<Case> cases;
    // Three modes, three distances and two counts make 18 cases. 50 is the last distance admitted
    // and 10 the first count refused, so 51 and 9 sit just across those limits.
    for (int mode : {1, 2, 3})
        for (float d : {0.0f, 50.0f, 51.0f})
            for (int alive : {9, 10}) {
                bool admitted = true;
                if (d > 0) {
                    // Mode 1 looks at distance, mode 2 at the count and mode 3 at both. At
                    // distance 50 with 10 alive, mode 1 admits while modes 2 and 3 refuse; at
                    // distance 0 this is skipped and all three admit.
                    const bool far = d > 50, full = alive >= 10;
                    admitted = mode == 1 ? !far : mode == 2 ? !full : !far && !full;
                }
                cases.push_back({mode, d, alive, admitted});
            }
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " at " + std::to_string(c.distance) +
                     " with " + std::to_string(c.alive));
        ResetEffectAdmissionForTests();
        SetEffectAdmissionMode(c.mode);
        std::vector<EffectAdmission> alive;
        // Room is reserved first so that the vector does not relocate tokens as it grows; each
        // token is then built once, in place, and counted once.
        alive.reserve(c.alive);
        for (int i = 0; i < c.alive; ++i)
            alive.emplace_back(0);
        ASSERT_EQ(LiveAdmittedEffects(), c.alive);
        std::unique_ptr<EffectAdmission> t(AdmitEffectAt(100 + c.distance, 5, -20));
        EXPECT_EQ(t != nullptr, c.admitted);
        if (t) {
            // Only a token away from the player counts.
            EXPECT_EQ(t->Exempt(), c.distance == 0);
            // With 9 alive, a token at distance 50 raises the count to 10, while one at distance 0
            // leaves it at 9.
            EXPECT_EQ(LiveAdmittedEffects(), c.alive + (c.distance == 0 ? 0 : 1));
        }
    }
    // One unit off the exact place is counted; the exact place is never refused.
    ResetEffectAdmissionForTests();
    std::vector<EffectAdmission> alive;
    alive.reserve(10);
    for (int i = 0; i < 10; ++i)
        alive.emplace_back(0);
    // The unique_ptr owns whatever comes back, so a token granted against expectation is still
    // freed at the end of the statement.
    EXPECT_EQ(std::unique_ptr<EffectAdmission>(AdmitEffectAt(101, 5, -20)), nullptr);
    EXPECT_NE(std::unique_ptr<EffectAdmission>(AdmitEffectAt(100, 5, -20)), nullptr);
}

TEST_F(EffectObjects, ReleasingGivesBackOnlyWhatWasCounted) {
    // The argument 0 makes a token that takes a place and 1 makes an exempt one, so the count is 1
    // and not 2.
    EffectAdmission counted(0), exempt(1);
    EXPECT_EQ(LiveAdmittedEffects(), 1);
    exempt.Release();
    EXPECT_EQ(LiveAdmittedEffects(), 1) << "an exempt token took no place";
    counted.Release();
    // Releasing twice is allowed: the second call gives nothing back, and the count stays at 0.
    counted.Release();
    EXPECT_EQ(LiveAdmittedEffects(), 0);
    EffectAdmission another(0);
    // The token still believes it holds a place when the count is already 0; its release must not
    // take the count below zero.
    ResetEffectAdmissionForTests();  // the count is 0 while a token still lives
    another.Release();
    EXPECT_EQ(LiveAdmittedEffects(), 0);
    // A standalone effect gives its token back as it goes.
    auto* e = new CArrow({0, 0, 0});
    // The effect takes over this token, so deleting the effect is what brings the count from 1
    // back to 0.
    e->admission = new EffectAdmission(0);
    EXPECT_EQ(LiveAdmittedEffects(), 1);
    delete e;
    EXPECT_EQ(LiveAdmittedEffects(), 0);
}

// A model of 100 frames at 30 frames a second, 160 ticks a frame.
CASEModel* FramesModel() {
    // Writes a one-triangle scene as ASE text and lets the model parse it, so the test plays a
    // model that came through the real loader. The timing is left to the scene's defaults. The
    // caller owns the result.
    asefile::Node n;
    n.name = "Aura";
    n.vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}};
    n.faces = {{0, 1, 2, 0, false}};
    asefile::Scene s;
    s.nodes = {n};
    auto* m = new CASEModel;
    m->LoadText(asefile::WriteAseModel(s));
    return m;
}

TEST_F(EffectObjects, TheFireWatermelonEndsWithItsItemAndWithoutItsModel) {
    // Without the shared drop model the constructor fails.
    auto item = std::make_unique<Thing>(ObjectClassId::kGroundItem);
    auto* orphan = new CFireWatermelonEffect(item->slotIndex);
    EXPECT_TRUE(orphan->ConstructionFailed());
    RunUpdatePass();
    EXPECT_FALSE(IsLiveEffect(orphan));

    // The drop model is shared through the table, so it stays until the last effect of this test
    // is gone and is deleted at the end.
    EffectTables().fireworkDrop = FramesModel();
    GetFrameClock().deltaSeconds = 0.1f;
    auto* e = new CFireWatermelonEffect(item->slotIndex);
    EXPECT_EQ(e->classId, EffectClass::kFireWatermelon);
    ASSERT_FALSE(e->ConstructionFailed());
    RunUpdatePass();
    ASSERT_TRUE(IsLiveEffect(e));
    // 0.1 seconds at 30 frames a second is 3 frames, and 3 frames of 160 ticks are 480.
    EXPECT_FLOAT_EQ(e->play.playTime, 480.0f);
    item.reset();  // picked up
    RunUpdatePass();
    EXPECT_FALSE(IsLiveEffect(e));
    // Bound to something that is not a ground item, it never starts.
    Thing npc(ObjectClassId::kNpc);
    // The shared model is present by now, so the class of the bound object is the only reason left
    // for this constructor to fail.
    auto* wrong = new CFireWatermelonEffect(npc.slotIndex);
    EXPECT_TRUE(wrong->ConstructionFailed());
    RunUpdatePass();
    EXPECT_FALSE(IsLiveEffect(wrong));
    DeleteEffectModel(EffectTables().fireworkDrop);
}

TEST_F(EffectObjects, ThePlasmaLevelsPickTheirModelOrAreLogged) {
    fakes::LogCapture log;
    auto* plasma = new CPlasmaEffect;
    EXPECT_EQ(plasma->classId, EffectClass::kPlasma);
    // Indices 0 to 4 are filled on both sides. Level 8 picks the sixth model, which is left empty,
    // so its play time stays at 0 and nothing is logged.
    for (int i = 0; i < 5; ++i) {
        plasma->blue[i] = FramesModel();
        plasma->red[i] = FramesModel();
    }
    plasma->play.ResetPlay();
    GetFrameClock().deltaSeconds = 0.1f;
    struct Case {
        int32_t level, side;
        float after;  // the character's play time after one advance from 0
        const char* logged;
    };
    const Case cases[] = {
        {1, 1, 0, nullptr},                    // below the aura
        {2, 1, 480, nullptr},                  // the third rank
        {3, 2, 480, nullptr},                  // the third rank, red
        {7, 1, 480, nullptr},                  // the seventh rank
        {8, 1, 0, nullptr},                    // the sixth model is empty
        {9, 1, 0, "Muhoon over 1 : 9 "},       // beyond the table
        {4, 3, 0, nullptr},                    // neither side
    };
    // Counts matching lines over the whole log so far. The log keeps growing from case to case, so
    // the loop compares the number before and after one advance.
    auto logged = [&](const std::string& text) {
        int n = 0;
        for (const std::string& l : log.Lines())
            n += l.find(text) != std::string::npos;
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        const int before = logged("Muhoon over");
        // The play time is handed over by reference and starts at 0 in each case: 480 afterwards
        // means a model was found and advanced by 0.1 seconds, and 0 means none was.
        float time = 0;
        plasma->AdvanceFor(time, c.level, c.side);
        EXPECT_FLOAT_EQ(time, c.after);
        EXPECT_EQ(logged("Muhoon over") - before, c.logged ? 1 : 0);
        if (c.logged) {
            EXPECT_EQ(logged(c.logged), 1);
        }
    }
    delete plasma;
}

}  // namespace
