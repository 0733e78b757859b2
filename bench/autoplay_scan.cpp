// The auto-play monster search: the nearest living monster within range over a full 10,000-slot
// object table that holds 500 monsters among 9,500 other objects (effects, windows, players,
// drops). The floor is a bare loop over every slot that reads each object's class and, for a
// monster, its position, keeping the nearest: what any search over the table must at least do.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BenchRatio.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "windows/skills/AutoPlayEngine.h"

namespace {

constexpr int kMonsters = 500;

class Standing : public OBJECT {
public:
    Standing(int32_t cls, float x, float z) {
        classId = cls;
        at[0] = x, at[2] = z;
    }
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        if (kind == ObjectMessageKind::kPositionQuery && param) {
            auto* p = reinterpret_cast<float*>(param);
            p[0] = at[0], p[1] = at[1], p[2] = at[2];
            return 1;
        }
        if (kind == ObjectMessageKind::kTypeQuery)
            return 2;
        return 0;
    }
    float at[3] = {0, 0, 0};
};

struct Setup {
    std::vector<std::unique_ptr<Standing>> objects;
    Setup() {
        // Every twentieth slot a monster, the rest other classes; the table ends up full.
        for (int i = 0; i < kObjectListSize; ++i) {
            const bool monster = i % (kObjectListSize / kMonsters) == 7;
            const int32_t cls = monster ? ObjectClassId::kNpc : 120 + i % 7;
            const float x = static_cast<float>((i * 37) % 400) - 200.0f;
            const float z = static_cast<float>((i * 91) % 400) - 200.0f;
            objects.push_back(std::make_unique<Standing>(cls, x, z));
        }
    }
};

Setup& S() {
    static Setup s;
    return s;
}

void BM_FindNearestMonster(benchmark::State& state) {
    S();
    const autoplay::Point from{3, 0, 5};
    int found = 0;
    for (auto _ : state) {
        found = autoplay::FindNearestMonster(ObjectList(), from, 150.0f);
        benchmark::DoNotOptimize(found);
    }
    if (found == autoplay::kNone)
        state.SkipWithError("no monster found");
}
BENCHMARK(BM_FindNearestMonster)->Unit(benchmark::kMicrosecond);

void BM_FloorBareLoop(benchmark::State& state) {
    S();
    const ObjectTable& table = ObjectList();
    for (auto _ : state) {
        int best = autoplay::kNone;
        float bestDistance = 150.0f;
        for (int slot = 0; slot < kObjectListSize; ++slot) {
            OBJECT* o = table.At(slot);
            if (!o || o->classId != ObjectClassId::kNpc)
                continue;
            float p[3];
            o->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(p), 0);
            const float d = std::hypot(p[0] - 3.0f, p[2] - 5.0f);
            if (d < bestDistance) {
                best = slot;
                bestDistance = d;
            }
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_FloorBareLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

// The search is wanted within half again of the bare loop: a ratio of at most 1.5.
int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, {{"BM_FindNearestMonster", "BM_FloorBareLoop", 1.5}});
}
