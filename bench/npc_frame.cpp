// A frame of 500 standing NPCs: each gets the update (message 8: fade, visibility, turn, its
// state machine's stand step, damage over time) and the draw pass (message 2: root-motion
// sampling and the model queue) on the null device. The floor is the animation work alone: 500
// AdvanceAnimation and AnimateWithRootMotion calls on the same models. Also a frame of 200 pets
// following their owners (below).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "framework/DrawLayers.h"
#include "framework/FrameClock.h"
#include "framework/ObjectMessage.h"
#include "model/AniContainer.h"
#include "model/D3DModel.h"
#include "npc/NPC1.h"
#include "npc/NpcStates.h"
#include "npc/PetStates.h"
#include "npc/TcPet.h"
#include "character/Pinokio.h"
#include "platform/base/MessageBox.h"

namespace {

constexpr int kNpcs = 500;
constexpr int kBones = 30;

struct StandingNpcs {
    StandingNpcs() {
        platform::base::SetMessageBoxHandler(
            [](const platform::base::MessageBoxRequest&) { return 1; });
        SetModelManager(new D3DModel(nullptr, ModelDeviceCaps{}));
        D3DModel* m = ModelManager();
        modelfiles::BonFile bon;
        for (int i = 0; i < kBones; ++i) {
            modelfiles::Matrix x = modelfiles::IdentityMatrix();
            x._42 = float(i);
            bon.bones.push_back({i ? "Bip01 B" + std::to_string(i) : std::string("Bip01"),
                                 i ? (i == 1 ? std::string("Bip01")
                                             : "Bip01 B" + std::to_string((i - 1) / 2))
                                   : std::string(),
                                 x});
        }
        modelfiles::Bytes b = modelfiles::WriteBon(bon);
        m->Bins()->ReadBonBytes(b.data(), b.size(), "npc.bon", 1);
        modelfiles::AniFile a = modelfiles::AniFile::WithHeader(0, 0);
        for (const auto& bone : bon.bones) {
            modelfiles::AniFileTrack t;
            t.bone = bone.name;
            for (int k = 0; k < 31; ++k) {
                t.positions.push_back({k * 160, 0, 1, 0});
                t.rotations.push_back({k * 160, 0, 1, 0, 0.01f});
            }
            a.tracks.push_back(t);
        }
        const modelfiles::Bytes ab = modelfiles::WriteAni(a);
        for (int i = 0; i < kNpcs; ++i) {
            auto* n = new NPC1(i, kNpcLayer, kNpcClass);
            n->model = m->CreateInstance();
            m->LoadSkeleton(n->model, "", 1);
            if (!rec)
                rec = AniContainer::BuildRecord(ab.data(), ab.size(), n->model->Skeleton(), nullptr);
            m->SetAnimation(n->model, rec.get(), kPlayLoop);
            n->currentAnim = rec.get();
            n->motionAnims[21] = rec.get();
            n->SetPosition(float(i % 25) * 4.0f, 0, float(i / 25) * 4.0f);
            n->InitStateMachine();
            n->shown = 1;
            npcs.push_back(n);
        }
        GetFrameClock().deltaSeconds = 1.0f / 60.0f;
    }
    ~StandingNpcs() {
        for (NPC1* n : npcs)
            delete n;
        SetModelManager(nullptr);
        platform::base::SetMessageBoxHandler(nullptr);
    }
    std::vector<NPC1*> npcs;
    std::unique_ptr<AniRecord> rec;
};

void BM_NpcFrame(benchmark::State& state) {
    StandingNpcs w;
    for (auto _ : state) {
        for (NPC1* n : w.npcs) {
            n->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
            n->OnMessage(ObjectMessageKind::kDraw, 0, 0);
        }
        if (ModelQueueLink* q = GetModelQueueLink())
            q->ClearQueue(0);
    }
    state.SetItemsProcessed(state.iterations() * kNpcs);
}
BENCHMARK(BM_NpcFrame);

// Floor: the animation advance and the root-motion sampling of the same 500 models.
void BM_AnimationFloor(benchmark::State& state) {
    StandingNpcs w;
    D3DModel* m = ModelManager();
    for (auto _ : state) {
        for (NPC1* n : w.npcs) {
            benchmark::DoNotOptimize(m->AdvanceAnimation(n->model));
            benchmark::DoNotOptimize(m->AnimateWithRootMotion(n->model, n->currentAnim, true));
        }
    }
    state.SetItemsProcessed(state.iterations() * kNpcs);
}
BENCHMARK(BM_AnimationFloor);

// 200 pets following their owners, a frame like the NPCs' above: each gets its upkeep and its
// state machine's step (message 8: watchdogs, fade, visibility, turn, the animation advance, the
// follow step toward an owner far enough away that it never arrives) and its draw (message 2:
// the pose sampling, the model queue and the name label) on the null device. The floor is the
// animation work such a frame cannot do without: the advance and the pose sampling of the same
// 200 models.
constexpr int kPets = 200;

struct FollowingPets {
    FollowingPets() {
        D3DModel* m = ModelManager();
        for (int i = 0; i < kPets; ++i) {
            auto* owner = new Pinokio;
            owner->objectId = i + 1;
            owner->SetPosition(platform::gfx::D3DXVECTOR3(float(i) * 4.0f, 0, 1.0e6f));
            auto* pet = new TcPet(kPetFirstId + 2 * (i + 1));
            pet->objectId = kPetFirstId + 2 * (i + 1);
            pet->model = m->CreateInstance();
            m->LoadSkeleton(pet->model, "", 1);
            m->SetAnimation(pet->model, npcs.rec.get(), kPlayLoop);
            pet->animation = npcs.rec.get();
            pet->animationCache[4] = npcs.rec.get();
            pet->values.ownerSlot = owner->slotIndex;
            pet->values.targetSlot = owner->slotIndex;
            pet->look.bodyKind = 6;
            pet->look.classIndex = 9;
            owner->m_petSlot = pet->slotIndex;
            pet->SetPosition(float(i) * 4.0f, 0, 0);
            pet->fadeDir = 0;
            pet->alpha = 1;
            pet->stateMachine = std::make_unique<TcStateMachine<TcPet>>(pet);
            pet->stateMachine->SetGlobalState(&TcPetGlobal::Instance());
            pet->stateMachine->SetCurrentState(&TcPetStand::Instance());
            pet->stateMachine->ChangeState(&TcPetMove::Instance());
            owners.push_back(owner);
            pets.push_back(pet);
        }
    }
    ~FollowingPets() {
        for (TcPet* p : pets)
            delete p;
        for (Pinokio* o : owners)
            delete o;
    }
    StandingNpcs npcs;  // the model manager, the skeleton and the animation
    std::vector<Pinokio*> owners;
    std::vector<TcPet*> pets;
};

void BM_PetFrame(benchmark::State& state) {
    FollowingPets w;
    for (auto _ : state) {
        for (TcPet* p : w.pets) {
            p->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
            p->OnMessage(ObjectMessageKind::kDraw, 0, 0);
        }
        if (ModelQueueLink* q = GetModelQueueLink())
            q->ClearQueue(0);
    }
    state.SetItemsProcessed(state.iterations() * kPets);
}
BENCHMARK(BM_PetFrame);

void BM_PetFloor(benchmark::State& state) {
    FollowingPets w;
    D3DModel* m = ModelManager();
    for (auto _ : state)
        for (TcPet* p : w.pets) {
            benchmark::DoNotOptimize(m->AdvanceAnimation(p->model));
            benchmark::DoNotOptimize(m->AnimateWithRootMotion(p->model, p->animation, true));
        }
    state.SetItemsProcessed(state.iterations() * kPets);
}
BENCHMARK(BM_PetFloor);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv,
                                {{"BM_NpcFrame", "BM_AnimationFloor", 2}, {"BM_PetFrame", "BM_PetFloor", 2}});
}
