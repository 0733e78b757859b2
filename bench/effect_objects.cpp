// Standalone effects come and go every frame: each is admitted, registered in the object table,
// updated and deleted. The figure makes, updates once and deletes 10,000 admitted effects; the
// floor does the same with as many plain objects of the table, whose registration and release
// are the least the same work can cost.
#include <vector>

#include "BenchRatio.h"
#include "effect/CAloneEffect.h"
#include "framework/FrameClock.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"

namespace {

constexpr int kEffects = 10000;

class Flash final : public CAloneEffect {
public:
    Flash() { constructionFailed_ = 0; }
    void Update() override {
        if (DeleteIfConstructionFailed())
            return;
        playTime += GetFrameClock().deltaSeconds * 30.0f;
    }
};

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

void BM_AdmittedEffects(benchmark::State& state) {
    ResetObjectListForTests();
    ResetEffectAdmissionForTests();
    SetEffectAdmissionMode(0);  // every one admitted, each counted
    GetFrameClock().deltaSeconds = 0.016f;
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

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, {{"BM_AdmittedEffects", "BM_FloorPlainObjects", 3}});
}
