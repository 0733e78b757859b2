// The world scene's frame: the demo map 101 entered as the client enters it (every layer's
// install, the game entry, the map load) with 20 player characters standing in front of the
// camera and 50 NPCs of the demo's monster kinds around them, drawn through the main loop's frame on the null device and on the GL device. Each
// figure is the process's CPU time per frame (every thread: the GL driver's too). The floor of
// the null frame is the same frame with drawing switched off (the update pass and everything
// else but drawing) plus what drawing an NPC cannot do without: the sampling of its animation's
// pose and root travel, which an NPC does in its first draw pass (its animation advances in its
// state's update, and the characters' pose in theirs, which the floor runs anyway); the GL frame is printed against the null frame, and the share of it spent
// in the GL driver is estimated as the part the null frame does not have.
#include "WorldScene.h"

namespace {

using bench::Backend;

bench::WorldScene& TheWorld() {
    static bench::WorldScene world(bench::SceneLayout{});  // 20 characters, 50 NPCs
    return world;
}

void BM_WorldFrameNull(benchmark::State& state) {
    bench::RunFrames(state, TheWorld(), Backend::kNull, true);
}
void BM_WorldFrameNullWithoutDrawing(benchmark::State& state) {
    bench::RunFrames(state, TheWorld(), Backend::kNull, false);
}
void BM_WorldFrameGl(benchmark::State& state) {
    bench::RunFrames(state, TheWorld(), Backend::kGl, true);
}
BENCHMARK(BM_WorldFrameNull)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldFrameNullWithoutDrawing)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldFrameGl)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::EndProcessOnFatalExit();
    const double gl = bench::RunGlInChild(argc, argv, "BM_WorldFrameGl", TheWorld());
    bench::MedianReporter reporter;
    bench::RunFiltered(argc, argv, "BM_WorldFrameNull", &reporter);
    bench::PrintFrameFigures(reporter, "BM_WorldFrameNull", "BM_WorldFrameNullWithoutDrawing", gl,
                             2.0);
    TheWorld().Leave();
    return 0;
}
