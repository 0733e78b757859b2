// Frames per second of the main loop's frame on the headless device: with an empty object
// table, and with the table full of 10,000 objects that are updated and drawn every frame.
// The update and draw passes alone are measured against a bare loop making the same OnMessage
// calls on the same objects (the floor), and empty against full.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchRatio.h"
#include "app/CDirectX.h"
#include "framework/DrawLayers.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "framework/OptionsRecord.h"
#include "platform/gfx/TestControl.h"
#include "platform/window/HeadlessWindow.h"
#include "platform/window/Window.h"

namespace {

class Quiet : public OBJECT {
public:
    explicit Quiet(int32_t l) : OBJECT(ObjectClassId::kDefault, false) { layer = l; }
    intptr_t OnMessage(int, intptr_t, intptr_t) override { return 0; }
};

platform::gfx::IDirect3D9* QuietDirect3D() {
    platform::gfx::NullConfig c = platform::gfx::DefaultNullConfig();
    c.logging = false;  // the call log would grow without bound
    return platform::gfx::CreateNullDirect3D(c);
}

struct Shell {
    Shell() {
        ResetObjectListForTests();
        ResetDrawLayersForTests();
        ResetOptions();
        Options().bWindowed = 1;
        platform::window::SetMainWindow(
            std::make_unique<platform::window::HeadlessWindow>(platform::window::MainQueue()));
        SetDirect3DFactory(&QuietDirect3D);
        app = std::make_unique<CDirectX>();
        ok = app->Create() == 0;
    }
    ~Shell() {
        app.reset();
        SetDirect3DFactory(nullptr);
        platform::window::SetMainWindow(nullptr);
        ResetObjectListForTests();
    }
    std::unique_ptr<CDirectX> app;
    bool ok = false;
};

void RunFrames(benchmark::State& state, int objectCount) {
    Shell shell;
    if (!shell.ok) {
        state.SkipWithError("no device");
        return;
    }
    std::vector<std::unique_ptr<Quiet>> objects;
    objects.reserve(size_t(objectCount));
    for (int i = 0; i < objectCount; ++i)
        objects.push_back(std::make_unique<Quiet>(i % 24));
    for (auto _ : state)
        shell.app->RunFrame();
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    objects.clear();
}

void BM_EmptyMainLoop(benchmark::State& state) {
    RunFrames(state, 0);
}
void BM_MainLoopWithFullTable(benchmark::State& state) {
    RunFrames(state, kObjectListSize);
}

BENCHMARK(BM_EmptyMainLoop);
BENCHMARK(BM_MainLoopWithFullTable);

// The update pass and the draw-list fill and draw, without the device's frame around them.
void BM_UpdateAndDrawPasses(benchmark::State& state) {
    ResetObjectListForTests();
    ResetDrawLayersForTests();
    std::vector<std::unique_ptr<Quiet>> objects;
    for (int i = 0; i < state.range(0); ++i)
        objects.push_back(std::make_unique<Quiet>(i % 24));
    for (auto _ : state) {
        RunUpdatePass();
        DrawObjectLayers();
    }
    objects.clear();
    ResetDrawLayersForTests();
    ResetObjectListForTests();
}
BENCHMARK(BM_UpdateAndDrawPasses)->Arg(0)->Arg(100)->Arg(1000)->Arg(kObjectListSize);

// The floor: the same update and draw messages from a bare loop over the same objects, in the
// same order: updates in table order, draws list by list (each object's layer), as the frame
// must draw them.
void BM_FloorBareMessageLoop(benchmark::State& state) {
    ResetObjectListForTests();
    std::vector<std::unique_ptr<Quiet>> objects;
    std::vector<OBJECT*> bases;  // called as the passes call them: through the base class
    std::vector<OBJECT*> byLayer[kDrawLayerCount];
    for (int i = 0; i < state.range(0); ++i) {
        objects.push_back(std::make_unique<Quiet>(i % 24));
        bases.push_back(objects.back().get());
        byLayer[i % 24].push_back(objects.back().get());
    }
    std::vector<OBJECT*> drawOrder;
    for (const std::vector<OBJECT*>& list : byLayer)
        drawOrder.insert(drawOrder.end(), list.begin(), list.end());
    benchmark::DoNotOptimize(bases.data());
    benchmark::DoNotOptimize(drawOrder.data());
    for (auto _ : state) {
        for (OBJECT* o : bases)
            benchmark::DoNotOptimize(o->OnMessage(ObjectMessageKind::kUpdate, 0, 0));
        for (OBJECT* o : drawOrder)
            benchmark::DoNotOptimize(o->OnMessage(ObjectMessageKind::kDraw, 0, 0));
        benchmark::ClobberMemory();
    }
    objects.clear();
    ResetObjectListForTests();
}
BENCHMARK(BM_FloorBareMessageLoop)->Arg(100)->Arg(1000)->Arg(kObjectListSize);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv,
                                {{"BM_UpdateAndDrawPasses/100", "BM_FloorBareMessageLoop/100", 1.5},
                                 {"BM_UpdateAndDrawPasses/1000", "BM_FloorBareMessageLoop/1000", 1.5},
                                 {"BM_UpdateAndDrawPasses/10000", "BM_FloorBareMessageLoop/10000", 1.5},
                                 {"BM_UpdateAndDrawPasses/0", "BM_UpdateAndDrawPasses/10000", 0.05},
                                 {"BM_EmptyMainLoop", "BM_MainLoopWithFullTable", 0}});
}
