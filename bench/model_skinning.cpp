// A frame of characters on the CPU path: 200 instances of a 30-bone skeleton advance their
// clocks, sample with the cross-fade, pose the tree, build their palette and skin a 600-vertex
// part of two influences. The floor builds the same 30 palette matrices from precomputed local
// matrices and skins the same vertices. BM_FrameRatio reports the median ratio of the two.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "framework/FrameClock.h"
#include "model/D3DModel.h"
#include "model/ModelDraw.h"
#include "platform/base/MessageBox.h"

namespace {

// Crowd, its two per-frame paths and the benchmarks' item counts all take their sizes from these
// constants. Bone indices are stored as uint8_t, so kBones has to stay within 256.
constexpr int kInstances = 200;
constexpr int kBones = 30;
// Keys stand 160 apart, so 31 of them run from 0 to 30 * 160 = 4800.
constexpr int kKeys = 31;
constexpr int kVertices = 600;

using modelfiles::Matrix;

// The order of the arguments matters: with the row vectors of D3DX, a is applied first and b
// second.
Matrix Mul(const Matrix& a, const Matrix& b) {
    Matrix out;
    platform::gfx::D3DXMatrixMultiply(&out, &a, &b);
    return out;
}

struct Crowd {
    Crowd() {
        // Set before the model exists, so a message box raised during set-up is answered with 1 by
        // this handler.
        platform::base::SetMessageBoxHandler(
            [](const platform::base::MessageBoxRequest&) { return 1; });
        model = std::make_unique<D3DModel>(nullptr, ModelDeviceCaps{});
        modelfiles::BonFile bon;
        for (int i = 0; i < kBones; ++i) {
            Matrix m = modelfiles::IdentityMatrix();
            m._42 = float(i);
            // A binary tree: bones 1 and 2 hang from bone 0, bone 5 from bone 2, and the root has
            // -1. A parent's index is always lower than its child's, which Floor() relies on.
            parents.push_back(i ? (i - 1) / 2 : -1);
            bon.bones.push_back({"Bip01 B" + std::to_string(i),
                                 i ? "Bip01 B" + std::to_string((i - 1) / 2) : "", m});
        }
        // The skeleton goes through the file format and back. It is read before makeAni is called,
        // because BuildRecord is handed the entry that is current at that moment.
        modelfiles::Bytes b = modelfiles::WriteBon(bon);
        model->Bins()->ReadBonBytes(b.data(), b.size(), "bench.bon", 1);
        // Builds one track per bone, under the bone's own name. All keys of a track hold the same
        // position and the same turn about y; only the key times differ.
        auto makeAni = [&](float turn) {
            modelfiles::AniFile a = modelfiles::AniFile::WithHeader(320, 0);
            for (const auto& bone : bon.bones) {
                modelfiles::AniFileTrack t;
                t.bone = bone.name;
                for (int k = 0; k < kKeys; ++k) {
                    t.positions.push_back({k * 160, 0, 1, 0});
                    t.rotations.push_back({k * 160, 0, 1, 0, turn});
                }
                a.tracks.push_back(t);
            }
            modelfiles::Bytes ab = modelfiles::WriteAni(a);
            return AniContainer::BuildRecord(ab.data(), ab.size(), model->Bins()->CurrentEntry(),
                                             nullptr);
        };
        first = makeAni(0.01f);
        second = makeAni(-0.02f);
        for (int i = 0; i < kInstances; ++i) {
            // The model creates the instance and must also delete it; the vector keeps plain
            // pointers for the destructor.
            ModelInstance* inst = model->CreateInstance();
            model->LoadSkeleton(inst, "", 1);
            model->BindAttachBones(inst);
            // A cross-fade from the first animation into the second, started at staggered times.
            model->SetAnimation(inst, first.get(), kPlayLoop);
            // Instance i starts at 320 + 13 * i, so the last one, 199, starts at 2907, well before
            // the last key at 4800.
            inst->time = 320.0f + float(i * 13 % 4000);
            model->ApplyAnimation(inst, first.get());
            model->SetAnimation(inst, second.get(), kPlayLoop);
            inst->time = float(i % 150);
            instances.push_back(inst);
        }
        const float n[3] = {0, 0, 1};
        for (int v = 0; v < kVertices; ++v) {
            const float p[3] = {float(v % 7), float(v % 29), float(v % 3)};
            // The weight cycles through 0.25, 0.375, 0.5 and 0.625. Only this one is passed for
            // the two influences.
            const float w = 0.25f + float(v % 4) * 0.125f;
            // Both indices wrap at kBones, since the palette has just that many matrices: vertex
            // 27 uses bones 27 and 2.
            const uint8_t idx[4] = {uint8_t(v % kBones), uint8_t((v + 5) % kBones), 0, 0};
            modelfiles::PutSkinVertex(vertices, 2, p, &w, idx, n, 0.5f, 0.5f);
        }
        for (int i = 0; i < kBones; ++i) {
            Matrix m = modelfiles::IdentityMatrix();
            m._42 = 1.0f;
            // A turn of 0.01 radians about y, with cos 0.01 near 0.99995 and sin 0.01 near 0.01.
            // Together with the step of 1 along y it resembles the animation keys, so the floor
            // multiplies matrices of the same kind.
            m._11 = 0.99995f, m._13 = 0.01f, m._31 = -0.01f, m._33 = 0.99995f;
            locals.push_back(m);
            Matrix off = modelfiles::IdentityMatrix();
            // Undoes the shift of i along y that bone i was given in the skeleton above.
            off._42 = -float(i);
            offsets.push_back(off);
        }
        // Sized once here, so that neither path has to grow these buffers inside the timed loop.
        out.resize(kVertices);
        palette.resize(kBones);
        world.resize(kBones);
        // A fixed step in the global clock, not measured time, keeps runs comparable. The
        // destructor sets it back to 0.
        GetFrameClock().deltaSeconds = 1.0f / 60.0f;
    }
    // The body runs before any member is destroyed, so the model and both animation records still
    // exist while the instances are deleted.
    ~Crowd() {
        for (ModelInstance* i : instances)
            model->DeleteInstance(i);
        GetFrameClock().deltaSeconds = 0;
        platform::base::SetMessageBoxHandler(nullptr);
    }

    // The order is fixed: the clock moves first, the pose is sampled from it, the tree is updated
    // from the pose, and only then are the bone matrices read for the palette.
    void Frame() {
        const CpuLight light;
        for (ModelInstance* inst : instances) {
            model->AdvanceAnimation(inst);
            model->ApplyAnimation(inst, second.get());
            model->UpdateBoneMatrices(inst, inst->ModelRoot(), inst->modelMatrix);
            const BoneNode* root = inst->skeletonRoot;
            for (int k = 0; k < kBones; ++k) {
                // A bone index past the end of skinBones, or a null entry, leaves the offset
                // matrix alone in the palette, so every slot is written for each instance.
                const Matrix* bone =
                    size_t(k) < inst->skinBones.size() ? inst->skinBones[size_t(k)] : nullptr;
                palette[size_t(k)] =
                    bone ? Mul(root->offsets[size_t(k)], *bone) : root->offsets[size_t(k)];
            }
            SkinVerticesCpu(vertices.data(), 2, kVertices, palette.data(), kBones, light, 0, 0,
                            out.data());
            // Makes the skinned vertices count as used, so the compiler can't drop the work.
            benchmark::DoNotOptimize(out.data());
        }
    }
    void Floor() {
        const CpuLight light;
        for (int i = 0; i < kInstances; ++i) {
            for (int k = 0; k < kBones; ++k) {
                const int p = parents[size_t(k)];
                // One forward pass is enough because parents come first: bone 5 needs world[2],
                // which was written three steps earlier.
                world[size_t(k)] =
                    p < 0 ? locals[size_t(k)] : Mul(locals[size_t(k)], world[size_t(p)]);
                palette[size_t(k)] = Mul(offsets[size_t(k)], world[size_t(k)]);
            }
            SkinVerticesCpu(vertices.data(), 2, kVertices, palette.data(), kBones, light, 0, 0,
                            out.data());
            benchmark::DoNotOptimize(out.data());
        }
    }

    // Members are destroyed in reverse order, so the animation records go before the model.
    std::unique_ptr<D3DModel> model;
    std::unique_ptr<AniRecord> first, second;
    std::vector<ModelInstance*> instances;
    std::vector<int> parents;
    std::vector<Matrix> locals, offsets, palette, world;
    modelfiles::Bytes vertices;
    std::vector<CpuSkinVertex> out;
};

void BM_Frame(benchmark::State& state) {
    // Built outside the timed loop. The animation clocks carry on from one iteration to the next.
    Crowd c;
    for (auto _ : state)
        c.Frame();
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond);

void BM_FrameFloor(benchmark::State& state) {
    Crowd c;
    for (auto _ : state)
        c.Floor();
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_FrameFloor)->Unit(benchmark::kMillisecond);

// Frame and floor timed in turn in the same iterations: the median of their ratio.
void BM_FrameRatio(benchmark::State& state) {
    // Both sides run on the same Crowd and share its output and palette buffers, so they touch the
    // same memory.
    Crowd c;
    std::vector<double> ratios;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        c.Frame();
        const auto t1 = Clock::now();
        c.Floor();
        const auto t2 = Clock::now();
        const double floor = std::chrono::duration<double>(t2 - t1).count();
        // A floor too short for the clock to measure would divide by zero, so that pair is left
        // out.
        if (floor > 0)
            ratios.push_back(std::chrono::duration<double>(t1 - t0).count() / floor);
    }
    if (!ratios.empty()) {
        // Only the middle element needs to be in its sorted place. With an even count this takes
        // the upper of the two middle values: of 10 ratios, the sixth smallest.
        std::nth_element(ratios.begin(), ratios.begin() + long(ratios.size() / 2), ratios.end());
        state.counters["median_ratio"] = ratios[ratios.size() / 2];
    }
}
BENCHMARK(BM_FrameRatio)->Unit(benchmark::kMillisecond);

}  // namespace
