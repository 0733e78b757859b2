// Standalone effects come and go every frame: each is admitted, registered in the object table,
// updated and deleted. The figure makes, updates once and deletes 10,000 admitted effects; the
// floor does the same with as many plain objects of the table, whose registration and release
// are the least the same work can cost. Then the fight's moving objects, once a frame: 1,000
// arrows in flight homing on their targets, against a plain loop of the same target query,
// path and orientation arithmetic; and 1,000 hit marks following their struck objects, against
// a plain loop of the same model clock, slot tests, direction and matrix product. Last the
// ground-item sparkles beyond their range, against a loop of their distances.
#include <cmath>
#include <vector>

#include "BenchRatio.h"
#include "effect/CAloneDirEffect.h"
#include "effect/CAloneEffect.h"
#include "effect/EffectResourceTables.h"
#include "effect/ManagerParticleLists.h"
#include "framework/GameGlobals.h"
#include "model/ASEModel.h"
#include "model/AseFileWriter.h"
#include "npc/FlyingOBJ.h"
#include "framework/FrameClock.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"

namespace {

constexpr int kEffects = 10000;

class Flash final : public CAloneEffect {
public:
    // Clears the failure flag, so that the test at the head of Update lets the object through and
    // the clock step is part of what is timed.
    Flash() { constructionFailed_ = 0; }
    void Update() override {
        if (DeleteIfConstructionFailed())
            return;
        // The clock runs at 30 units a second: with the 0.016 set below, each update adds 0.48.
        playTime += GetFrameClock().deltaSeconds * 30.0f;
    }
};

// Makes the same clock step as Flash but straight from the message handler, with no admission and
// no failure test, so the difference between the two is what an effect adds to a table object.
class Plain final : public OBJECT {
public:
    Plain() : OBJECT(ObjectClassId::kEffectFirst, false) {}
    intptr_t OnMessage(int kind, intptr_t, intptr_t) override {
        if (kind == ObjectMessageKind::kUpdate)
            playTime += GetFrameClock().deltaSeconds * 30.0f;
        return 0;
    }
    float playTime = 0;
};

// Each round makes all the effects, then updates all, then deletes all, so 10,000 are registered
// and admitted at once before the first one goes. The admission state is reset before and after,
// since it is shared with whatever runs next in the process.
void BM_AdmittedEffects(benchmark::State& state) {
    ResetObjectListForTests();
    ResetEffectAdmissionForTests();
    SetEffectAdmissionMode(0);  // every one admitted, each counted
    GetFrameClock().deltaSeconds = 0.016f;
    // Allocated once, outside the timed loop; it holds plain pointers, and the last pass of each
    // round deletes what they point to.
    std::vector<Flash*> made(kEffects);
    for (auto _ : state) {
        for (int i = 0; i < kEffects; ++i) {
            made[i] = new Flash;
            made[i]->admission = AdmitEffectAt(static_cast<float>(i), 0, 1);
        }
        for (Flash* e : made)
            e->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
        for (Flash* e : made)
            delete e;
    }
    benchmark::DoNotOptimize(LiveAdmittedEffects());
    ResetEffectAdmissionForTests();
    state.SetItemsProcessed(state.iterations() * kEffects);
}
BENCHMARK(BM_AdmittedEffects)->Unit(benchmark::kMicrosecond);

void BM_FloorPlainObjects(benchmark::State& state) {
    ResetObjectListForTests();
    GetFrameClock().deltaSeconds = 0.016f;
    std::vector<Plain*> made(kEffects);
    for (auto _ : state) {
        for (int i = 0; i < kEffects; ++i)
            made[i] = new Plain;
        for (Plain* o : made)
            o->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
        for (Plain* o : made)
            delete o;
    }
    state.SetItemsProcessed(state.iterations() * kEffects);
}
BENCHMARK(BM_FloorPlainObjects)->Unit(benchmark::kMicrosecond);

constexpr int kMovers = 1000;

// A creature of the table at a place: answers its world matrix and its position.
class Body final : public OBJECT {
public:
    // The member initialiser has already made world an identity matrix, so setting _41 and _43
    // gives a pure translation at height 0.
    Body(int32_t cls, float x, float z) : OBJECT(cls, false) {
        layer = kNoLayer;
        world._41 = x, world._43 = z;
    }
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        if (kind == ObjectMessageKind::kPositionQuery) {
            // The parameter has two meanings. 0 or 1 asks for the matrix and gets its address
            // back, good only while this body lives; any other value is taken as the address of
            // three floats, which receive the position.
            if (param == 0 || param == 1)
                return reinterpret_cast<intptr_t>(&world);
            auto* p = reinterpret_cast<float*>(param);
            p[0] = world._41, p[1] = world._42, p[2] = world._43;
            return 1;
        }
        return 0;
    }
    platform::gfx::D3DXMATRIX world{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// Makes 1,000 pairs, the shooter at x = 0 and its target at x = 80 with the same z, so each pair
// is 80 apart. The field owns the bodies: whatever refers to them by slot has to be finished with
// before it is destroyed.
struct Field {
    Field() {
        ResetObjectListForTests();
        for (int i = 0; i < kMovers; ++i) {
            shooters.push_back(new Body(ObjectClassId::kPlayerCharacter, 0, static_cast<float>(i % 50)));
            targets.push_back(new Body(ObjectClassId::kNpc, 80, static_cast<float>(i % 50)));
        }
    }
    ~Field() {
        for (Body* b : shooters)
            delete b;
        for (Body* b : targets)
            delete b;
    }
    std::vector<Body*> shooters, targets;
};

constexpr float kFrame = 1.0f / 600.0f;  // a flight of half a second takes 300 frames

void BM_ArrowsInFlight(benchmark::State& state) {
    Field field;
    std::vector<FlyingOBJ*> arrows;
    for (int i = 0; i < kMovers; ++i) {
        TechniqueHitRecord hit;
        // The arrow is given slot numbers, not pointers, for both its target and its shooter, so
        // the bodies must be in the object table before the launch.
        hit.targetSlot = field.targets[i]->slotIndex;
        LaunchRecord launch;
        arrows.push_back(new FlyingOBJ({0, 6, static_cast<float>(i % 50)}, hit, launch,
                                       field.shooters[i]->slotIndex, nullptr, 0));
    }
    for (auto _ : state) {
        for (FlyingOBJ* a : arrows) {
            a->Advance(kFrame);
            // Winding progress back before it reaches 1 keeps the same 1,000 arrows flying for the
            // whole run, so the loop holds no launches or deletions.
            if (a->progress > 0.9f)
                a->progress = 0;  // kept in the air
        }
    }
    benchmark::DoNotOptimize(arrows[0]->world._41);
    for (FlyingOBJ* a : arrows)
        delete a;
    // Empties the shared queue while the field's bodies still exist, so no message from this run
    // is carried over to the next benchmark.
    ClearObjectMessageQueue();
    state.SetItemsProcessed(state.iterations() * kMovers);
}
BENCHMARK(BM_ArrowsInFlight)->Unit(benchmark::kMicrosecond);

// The same per arrow: the slot tests, the target's position, the curved path point and the
// turn towards it.
void BM_FloorArrowPath(benchmark::State& state) {
    Field field;
    struct Flight {
        OBJECT *source, *target;
        int32_t sourceSlot, targetSlot;
        float start[3], aim[3], at[3], progress, arc;
        platform::gfx::D3DXMATRIX world;
    };
    std::vector<Flight> flights(kMovers);
    for (int i = 0; i < kMovers; ++i) {
        Flight& f = flights[i];
        f.source = field.shooters[i];
        f.target = field.targets[i];
        f.sourceSlot = f.source->slotIndex;
        f.targetSlot = f.target->slotIndex;
        f.start[0] = 0, f.start[1] = 6, f.start[2] = static_cast<float>(i % 50);
        f.at[0] = f.start[0], f.at[1] = f.start[1], f.at[2] = f.start[2];
        f.progress = 0;
        f.arc = 4.5f;
    }
    for (auto _ : state) {
        for (Flight& f : flights) {
            // A slot can be emptied or given to another object, so a flight goes on only while
            // both slots still hold the objects it started with.
            if (ObjectAt(f.targetSlot) != f.target || ObjectAt(f.sourceSlot) != f.source)
                continue;
            float p[3];
            f.target->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(p), 0);
            // Aims 6 above the target's origin, the same height as the start, so here d is (80, 0,
            // 0) and dl is 80.
            f.aim[0] = p[0], f.aim[1] = p[1] + 6, f.aim[2] = p[2];
            const float d[3] = {f.aim[0] - f.start[0], f.aim[1] - f.start[1], f.aim[2] - f.start[2]};
            const float dl = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // A target further than 200 leaves the flight where it is, its progress untouched. At
            // a distance of 80 this is never taken, but the test is paid for.
            if (dl > 200)
                continue;
            // One step is 6 / 600 = 0.01 of the path.
            f.progress += 6.0f * kFrame;
            if (f.progress > 0.9f)
                f.progress = 0;
            // c1 is level and at right angles to d, and d x c1 is then the upward normal of the
            // path: for d = (80, 0, 0), c1 is (0, 0, -80) and n is (0, 6400, 0), which becomes (0,
            // 1, 0). This needs d to have a level part, which the 80 in x gives.
            const float c1[3] = {d[2], 0, -d[0]};
            float n[3] = {d[1] * c1[2] - d[2] * c1[1], d[2] * c1[0] - d[0] * c1[2],
                          d[0] * c1[1] - d[1] * c1[0]};
            const float nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (float& v : n)
                v /= nl;
            const float t = f.progress, u = 1 - t, lift = dl / f.arc;
            float q[3];
            for (int k = 0; k < 3; ++k) {
                // A quadratic curve with its control point two thirds of the way along and raised
                // by dl / arc. Here the lift is 80 / 4.5 = 17.8, so the control point is at x =
                // 53.3, y = 23.8, and t = 0.5 gives x = 46.7, y = 14.9.
                const float c = f.start[k] + d[k] * 2.0f / 3.0f + n[k] * lift;
                q[k] = u * u * f.start[k] + 2 * t * u * c + t * t * f.aim[k];
            }
            float fw[3] = {q[0] - f.at[0], q[1] - f.at[1], q[2] - f.at[2]};
            const float fl = std::sqrt(fw[0] * fw[0] + fw[1] * fw[1] + fw[2] * fw[2]);
            // The heading is the step from the last point to the new one. Without movement there
            // is nothing to normalise, so the old orientation stays.
            if (fl > 0) {
                for (float& v : fw)
                    v /= fl;
                float side[3] = {-fw[2], 0, fw[0]};
                const float sl = std::sqrt(side[0] * side[0] + side[2] * side[2]);
                side[0] /= sl, side[2] /= sl;
                // The rows are the level side vector, the heading and their cross product. All
                // three are unit length and at right angles, so the matrix turns the arrow, its
                // own y axis along the flight, without scaling it.
                f.world._11 = side[0], f.world._12 = 0, f.world._13 = side[2];
                f.world._21 = fw[0], f.world._22 = fw[1], f.world._23 = fw[2];
                f.world._31 = side[1] * fw[2] - side[2] * fw[1];
                f.world._32 = side[2] * fw[0] - side[0] * fw[2];
                f.world._33 = side[0] * fw[1] - side[1] * fw[0];
            }
            // The last point is replaced only after the heading has been taken from it; done
            // earlier, the step would be zero and the arrow would never turn.
            f.at[0] = q[0], f.at[1] = q[1], f.at[2] = q[2];
            f.world._41 = q[0], f.world._42 = q[1], f.world._43 = q[2];
        }
    }
    benchmark::DoNotOptimize(flights[0].world._41);
    state.SetItemsProcessed(state.iterations() * kMovers);
}
BENCHMARK(BM_FloorArrowPath)->Unit(benchmark::kMicrosecond);

// Builds a one-triangle model by writing it as model text and loading that text, which keeps the
// mesh small. The caller owns the result.
CASEModel* MarkModel() {
    asefile::Node n;
    n.vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}};
    n.faces = {{0, 1, 2, 0, false}};
    asefile::Scene s;
    s.nodes = {n};
    auto* m = new CASEModel;
    m->LoadText(asefile::WriteAseModel(s));
    return m;
}

void BM_HitMarksUpdated(benchmark::State& state) {
    Field field;
    // The model goes into the shared table before any mark is made and is deleted only after the
    // last mark, so no mark outlives it.
    EffectTables().normalHit = MarkModel();
    GetFrameClock().deltaSeconds = kFrame;
    std::vector<CHitMark*> marks;
    for (int i = 0; i < kMovers; ++i)
        marks.push_back(new CHitMark(field.targets[i]->slotIndex, field.shooters[i]->slotIndex, 0));
    for (auto _ : state) {
        for (CHitMark* m : marks) {
            m->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
            m->play.playTime = 0;  // kept playing
        }
    }
    benchmark::DoNotOptimize(marks[0]->direction._11);
    for (CHitMark* m : marks)
        delete m;
    DeleteEffectModel(EffectTables().normalHit);
    // The frame clock is global, so the step set for this run is taken back to 0.
    GetFrameClock().deltaSeconds = 0;
    state.SetItemsProcessed(state.iterations() * kMovers);
}
BENCHMARK(BM_HitMarksUpdated)->Unit(benchmark::kMicrosecond);

// The same per mark: the model clock, the direction from the two objects, its product with the
// struck object's matrix, the two slot tests and the struck object's matrix read again.
void BM_FloorHitMarkMatrices(benchmark::State& state) {
    Field field;
    // a is the struck object's matrix and b the striker's, both held as copies; dir is the
    // direction made from them and at is the placed result.
    struct Mark {
        int32_t first, second;
        float time;
        platform::gfx::D3DXMATRIX a, b, dir, at;
    };
    std::vector<Mark> marks(kMovers);
    for (int i = 0; i < kMovers; ++i) {
        marks[i].first = field.targets[i]->slotIndex;
        marks[i].second = field.shooters[i]->slotIndex;
        marks[i].time = 0;
        marks[i].a = *reinterpret_cast<const platform::gfx::D3DXMATRIX*>(
            ObjectAt(marks[i].first)->OnMessage(ObjectMessageKind::kPositionQuery, 0, 0));
        marks[i].b = *reinterpret_cast<const platform::gfx::D3DXMATRIX*>(
            ObjectAt(marks[i].second)->OnMessage(ObjectMessageKind::kPositionQuery, 0, 0));
    }
    for (auto _ : state) {
        for (Mark& m : marks) {
            // One step is 30 / 600 * 160, about 8, so the clock wraps after roughly 2,000 updates.
            m.time += 30.0f * kFrame * 160.0f;
            if (m.time > 16000)
                m.time = 0;
            m.dir = DirectionMatrix(m.a, m.b);
            // The direction is applied first and the struck object's matrix second, which carries
            // the turned mark to the object's place.
            platform::gfx::D3DXMatrixMultiply(&m.at, &m.dir, &m.a);
            OBJECT* s = ObjectAt(m.first);
            OBJECT* t = ObjectAt(m.second);
            // The null tests come first because the creature tests are given the object itself.
            // When either object is gone the refresh below is skipped and the mark keeps the last
            // matrix it read.
            if (!s || !t || !EffectActors::IsCreature(s) || !EffectActors::IsCreature(t))
                continue;
            // Read after the product, so the next frame's direction uses this copy; b stays as it
            // was first read.
            m.a = *reinterpret_cast<const platform::gfx::D3DXMATRIX*>(
                s->OnMessage(ObjectMessageKind::kPositionQuery, 0, 0));
        }
    }
    benchmark::DoNotOptimize(marks[0].at._11);
    state.SetItemsProcessed(state.iterations() * kMovers);
}
BENCHMARK(BM_FloorHitMarkMatrices)->Unit(benchmark::kMicrosecond);

// The manager's ground-item sparkles, once a frame: 2,000 drops all beyond the 150 of the
// sparkle range, so that the pass is the distance test alone; against a plain loop of the same
// distances from the emitters' translations.
constexpr int kSparkles = 2000;

class Standing final : public OBJECT {
public:
    Standing() : OBJECT(ObjectClassId::kPlayerCharacter, false) {}
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        // Stands at the origin and answers only the form of the query that passes the address of
        // three floats, so a sparkle's distance is simply its radius.
        if (kind == ObjectMessageKind::kPositionQuery && param) {
            float* out = reinterpret_cast<float*>(param);
            out[0] = out[1] = out[2] = 0;
            return 1;
        }
        return 0;
    }
};

struct StandingPlayer final : LocalPlayerLink {
    OBJECT* object = nullptr;
    OBJECT* PlayerObject() override { return object; }
    int32_t SelectedTargetSlot() const override { return kNoSlot; }
    void SetSelectedTargetSlot(int32_t) override {}
};

// Spreads the drops on a spiral of radius 200 to 249, all out of range: drop 60 has angle 0.6 and
// radius 210. The 2,000 drops cover 20 radians, a little over three turns.
platform::gfx::D3DXVECTOR3 SparklePlace(int i) {
    const float angle = static_cast<float>(i) * 0.01f;
    const float r = 200.0f + static_cast<float>(i % 50);
    return {r * std::cos(angle), 0, r * std::sin(angle)};
}

void BM_GroundSparklesOutOfRange(benchmark::State& state) {
    ResetObjectListForTests();
    Standing me;
    StandingPlayer player;
    player.object = &me;
    SetLocalPlayer(&player);
    GroundItemParticleList list;
    for (int i = 0; i < kSparkles; ++i)
        list.Add(static_cast<uint64_t>(i), SparklePlace(i));
    for (auto _ : state) {
        list.Update(kFrame);
        list.Draw();
    }
    benchmark::DoNotOptimize(list.UpdatedLastFrame());
    // The link points at a local object, so it is cleared before that object goes out of scope.
    SetLocalPlayer(nullptr);
    state.SetItemsProcessed(state.iterations() * kSparkles);
}
BENCHMARK(BM_GroundSparklesOutOfRange)->Unit(benchmark::kMicrosecond);

// The same two passes' distance tests over the emitters' translations in a plain array, the
// player's position asked once per pass as the list asks it.
void BM_FloorSparkleDistances(benchmark::State& state) {
    ResetObjectListForTests();
    Standing me;
    std::vector<platform::gfx::D3DXMATRIX> emitters(kSparkles);
    for (int i = 0; i < kSparkles; ++i) {
        const platform::gfx::D3DXVECTOR3 at = SparklePlace(i);
        emitters[i] = platform::gfx::D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at.x, at.y,
                                                at.z, 1);
    }
    int near = 0;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass) {
            float own[3];
            me.OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(own), 0);
            for (const platform::gfx::D3DXMATRIX& m : emitters) {
                const float dx = m._41 - own[0], dz = m._43 - own[2];
                // Compares squares, which needs no root: at least 40,000 against 150 * 150 =
                // 22,500, so the comparison adds 0 each time. Height is left out, and the sum is
                // kept so that the loop has a result to deliver.
                near += dx * dx + dz * dz <= kGroundSparkleRange * kGroundSparkleRange;
            }
        }
    }
    benchmark::DoNotOptimize(near);
    state.SetItemsProcessed(state.iterations() * kSparkles);
}
BENCHMARK(BM_FloorSparkleDistances)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Each row names a figure, its floor and the highest ratio wanted. The names are plain strings
    // that repeat the benchmark functions' names, so renaming a function means changing its row
    // too.
    return bench::RunWithRatios(argc, argv,
                                {{"BM_AdmittedEffects", "BM_FloorPlainObjects", 3},
                                 {"BM_ArrowsInFlight", "BM_FloorArrowPath", 2},
                                 {"BM_HitMarksUpdated", "BM_FloorHitMarkMatrices", 2},
                                 {"BM_GroundSparklesOutOfRange", "BM_FloorSparkleDistances", 1.5}});
}
