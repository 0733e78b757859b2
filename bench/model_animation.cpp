// A character's per-frame animation work: sampling every bone of a 30-bone skeleton with the
// cross-fade and walking the tree into bone matrices. The floor is the tree walk alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BenchRatio.h"
#include "model/D3DModel.h"
#include "platform/base/MessageBox.h"

namespace {

constexpr int kBones = 30;
// Keys lie 160 apart from 0, so 31 of them end at 30 * 160 = 4800, the time at which
// BM_SampleAndPose wraps.
constexpr int kKeys = 31;

// Builds the skeleton and clip in memory, so no model files are needed. Each benchmark makes its
// own, outside the timed loop.
struct PosedModel {
    PosedModel() {
        // Answers every message box with 1, so none can stop the run to wait for a user.
        platform::base::SetMessageBoxHandler(
            [](const platform::base::MessageBoxRequest&) { return 1; });
        model = std::make_unique<D3DModel>(nullptr, ModelDeviceCaps{});
        modelfiles::BonFile bon;
        for (int i = 0; i < kBones; ++i) {
            // Parent (i - 1) / 2 makes a binary tree five levels deep: bones 1 and 2 hang from 0,
            // bone 29 from 14. Parents are listed before their children.
            modelfiles::Matrix m = modelfiles::IdentityMatrix();
            m._42 = float(i);
            bon.bones.push_back({"Bip01 B" + std::to_string(i),
                                 i ? "Bip01 B" + std::to_string((i - 1) / 2) : "", m});
        }
        modelfiles::Bytes b = modelfiles::WriteBon(bon);
        model->Bins()->ReadBonBytes(b.data(), b.size(), "bench.bon", 1);
        inst = model->CreateInstance();
        model->LoadSkeleton(inst, "", 1);
        modelfiles::AniFile a = modelfiles::AniFile::WithHeader(320, 0);
        for (const auto& bone : bon.bones) {
            modelfiles::AniFileTrack t;
            t.bone = bone.name;
            for (int k = 0; k < kKeys; ++k) {
                t.positions.push_back({k * 160, 0, 1, 0});
                t.rotations.push_back({k * 160, 0, 1, 0, 0.01f});
            }
            a.tracks.push_back(t);
        }
        modelfiles::Bytes ab = modelfiles::WriteAni(a);
        // The record is built against the instance's skeleton, so LoadSkeleton must come first.
        rec = AniContainer::BuildRecord(ab.data(), ab.size(), inst->Skeleton(), nullptr);
        model->SetAnimation(inst, rec.get(), kPlayLoop);
    }
    ~PosedModel() {
        // Runs before the members are destroyed, while both the record and the model still exist.
        model->DeleteInstance(inst);
        platform::base::SetMessageBoxHandler(nullptr);
    }
    std::unique_ptr<D3DModel> model;
    ModelInstance* inst = nullptr;
    std::unique_ptr<AniRecord> rec;
};

void BM_SampleAndPose(benchmark::State& state) {
    PosedModel p;
    float t = 320;
    for (auto _ : state) {
        p.inst->time = t;
        // Steps of 37 from 320 put only the first sample of a pass on a key; the rest fall between
        // keys. The pass runs 320, 357, ... 4797, 4834, then restarts.
        t = t >= 4800 ? 320 : t + 37;
        p.model->ApplyAnimation(p.inst, p.rec.get());
        p.model->UpdateBoneMatrices(p.inst, p.inst->ModelRoot(), p.inst->modelMatrix);
        benchmark::DoNotOptimize(p.inst->boneMatrices.data());
    }
    state.SetItemsProcessed(state.iterations() * kBones);
}
BENCHMARK(BM_SampleAndPose);

// Floor: the matrix walk without sampling.
void BM_PoseOnlyFloor(benchmark::State& state) {
    PosedModel p;
    for (auto _ : state) {
        p.model->UpdateBoneMatrices(p.inst, p.inst->ModelRoot(), p.inst->modelMatrix);
        benchmark::DoNotOptimize(p.inst->boneMatrices.data());
    }
    // Counts bones as the sampling run does, so both rates are per bone.
    state.SetItemsProcessed(state.iterations() * kBones);
}
BENCHMARK(BM_PoseOnlyFloor);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, {{"BM_SampleAndPose", "BM_PoseOnlyFloor", 0}});
}
