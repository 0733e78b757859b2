// The kill cut-in's two fighters on the model manager: each the NPC kind's monster model with
// the kind's motions, standing at its place and drawn into the cut-in's view through a camera of
// its own (fighter 0 seen from the left, fighter 1 from the right, so they face each other).
#include <cmath>
#include <memory>
#include <string>

#include "character/MotionNames.h"
#include "core/EngineContext.h"
#include "effect/CFXResource.h"
#include "framework/ModelViewport.h"
#include "framework/DrawLayers.h"
#include "framework/Log.h"
#include "model/ASEModel.h"
#include "model/AniContainer.h"
#include "model/CharacterModel.h"
#include "model/D3DModel.h"
#include "model/ModelFiles.h"
#include "platform/gfx/d3dx/D3DXMath.h"
#include "windows/npcservice/InterNPCWarEx.h"
#include "windows/npcservice/WarInstall.h"
#include "world/WorldLight.h"

namespace {

namespace gfx = platform::gfx;

constexpr int kMonsterBodyKind = 3;
constexpr float kPi = 3.14159265f;
// The striker's attack effect of each cut-in kind (1 to 4).
constexpr const char* kAttackEffects[4] = {
    "..\\datas\\effect\\amd\\MNK15450280_1.amd", "..\\datas\\effect\\amd\\MNK15451280_1.amd",
    "..\\datas\\effect\\amd\\MNK15452280_1.amd", "..\\datas\\effect\\amd\\MNK15453280_1.amd"};

class ModelCutInScene final : public WarCutInScene {
public:
    // At the end of the program the instances go with the model manager and the effects' pooled
    // textures with their pool, which may be gone before this: nothing is let go here.
    ~ModelCutInScene() override {
        for (auto& e : effects_)
            static_cast<void>(e.release());
    }

    void CreateFighter(int i, int npcKind, float x, float y, float z) override {
        if (i < 0 || i > 1)
            return;
        Release(i);
        effectTime_ = 0;
        effectPlaying_ = true;
        Fighter& f = fighters_[i];
        f.desc = ModelPartDesc{};
        f.desc.classIndex = 1;
        f.desc.bodyKind = kMonsterBodyKind;
        f.desc.number = npcKind;
        if (!ModelManager())
            return;
        ModelPartDesc build = f.desc;
        f.inst = CreateCharacterModel(build);
        if (!f.inst)
            return;
        f.inst->modelMatrix = modelfiles::IdentityMatrix();
        f.inst->world = modelfiles::IdentityMatrix();
        f.inst->world._41 = x;
        f.inst->world._42 = y;
        f.inst->world._43 = z;
        // Lit as the characters are, by the world's light values.
        const WorldLightValues& light = WorldLight();
        for (int c = 0; c < 4; ++c) {
            f.inst->materialColour[c] = light.diffuse[c];
            f.inst->secondColour[c] = light.ambient[c];
        }
    }

    void PlayMotion(int i, int, int motion) override {
        if (i < 0 || i > 1)
            return;
        Fighter& f = fighters_[i];
        f.animation = nullptr;
        D3DModel* m = ModelManager();
        if (!m || !f.inst || !f.inst->Skeleton())
            return;
        const std::string file = MakeMotionFileName(f.desc, motion);
        if (file.empty())
            return;
        f.animation = Animations().LoadAni(file, f.inst->Skeleton(), false);
        if (!f.animation)
            return;
        m->SetAnimation(f.inst, f.animation, kPlayLoop);
        f.inst->time = 0;
        f.inst->ticksPerSecond = kAniDefaultTicksPerSecond;
        m->ApplyAnimation(f.inst, f.animation);
    }

    // A fighter without a model or a motion has nothing to play: its motion counts as ended.
    int Advance(int i) override {
        const Fighter* f = At(i);
        D3DModel* m = ModelManager();
        if (!f || !f->inst || !f->animation || !m)
            return kAniLoopDone;
        return m->AdvanceAnimation(f->inst) == kAniLoopDone ? kAniLoopDone : 0;
    }

    float HitTime(int i) override {
        const Fighter* f = At(i);
        if (!f || !f->inst || !f->animation)
            return 0;
        return static_cast<float>(
            modelfiles::HeaderI32(f->inst->header.data(), modelfiles::kAniHitTimesOffset));
    }

    float PlayTime(int i) override {
        const Fighter* f = At(i);
        return f && f->inst ? f->inst->time : 0;
    }

    void AdvanceEffect(int kind, float seconds) override {
        CASEModel* e = Effect(kind);
        if (!e)
            return;
        bool loop = true;
        float restart = 0, rate = 30;
        e->AdvanceTime(seconds, effectTime_, effectPlaying_, loop, restart, rate);
    }

    void Draw(const int (&view)[4], float nearPlane, float farPlane, int finished, int striker,
              int kind, float effectScale) override {
        gfx::IDirect3DDevice9* d = rozu::EngineDevice();
        D3DModel* m = ModelManager();
        if (!d || !m || view[2] <= 0 || view[3] <= 0)
            return;
        ModelViewportScope viewport(d, view);
        gfx::D3DXMATRIX projection;
        gfx::D3DXMatrixPerspectiveFovLH(&projection, kPi / 4,
                                        static_cast<float>(view[2]) / static_cast<float>(view[3]),
                                        nearPlane, farPlane);
        const gfx::D3DXVECTOR3 at(0, 5, 0), up(0, 1, 0);
        for (int i = 0; i < 2; ++i) {
            Fighter& f = fighters_[i];
            if (!f.inst)
                continue;
            const gfx::D3DXVECTOR3 eye(i == 0 ? -30.0f : 30.0f, 15, 0);
            gfx::D3DXMATRIX camera;
            gfx::D3DXMatrixLookAtLH(&camera, &eye, &at, &up);
            viewport.SetCamera(camera, projection);
            // The fallen fighter keeps its last pose.
            if (i != finished && f.animation)
                m->ApplyAnimation(f.inst, f.animation);
            m->RenderInstance(f.inst);
            if (i == striker)
                if (CASEModel* e = Effect(kind)) {
                    // The sub-captains' small view takes the effect at a quarter, every entry.
                    gfx::D3DXMATRIX w, a, b, c;
                    gfx::D3DXMatrixIdentity(&w);
                    for (auto& row : w.m)
                        for (float& v : row)
                            v *= effectScale;
                    gfx::D3DXMatrixIdentity(&a);
                    b = c = a;
                    e->Render(effectTime_, w, a, b, c, effectPlaying_);
                }
        }
    }

    // Both fighters' instances and the effects let go (before the model manager or the device
    // goes).
    void ReleaseAll() {
        for (int i = 0; i < 2; ++i)
            Release(i);
        for (int k = 0; k < 4; ++k) {
            effects_[k].reset();
            effectTried_[k] = false;
        }
    }

private:
    struct Fighter {
        ModelPartDesc desc;
        ModelInstance* inst = nullptr;
        AniRecord* animation = nullptr;
    };
    Fighter* At(int i) { return i == 0 || i == 1 ? &fighters_[i] : nullptr; }
    // Loaded at its first use on the device with the effects' shared buffer and texture pool;
    // null when the file or the device is not there.
    CASEModel* Effect(int kind) {
        if (kind < 1 || kind > 4)
            return nullptr;
        const int k = kind - 1;
        if (!effectTried_[k]) {
            gfx::IDirect3DDevice9* d = rozu::EngineDevice();
            rozu::cVertexBuffer* shared = FX::CFXResource::GetInstance().GetModelVB();
            if (!d || !shared)
                return nullptr;
            effectTried_[k] = true;
            auto model = std::make_unique<CASEModel>();
            model->SetDevice(d, shared);
            model->SetTexturePool(FX::CFXResource::TexturePool());
            if (model->Load(kAttackEffects[k]) && model->MeshCount() > 0)
                effects_[k] = std::move(model);
            LogLine("kill cut-in effect : %s %s", kAttackEffects[k],
                    effects_[k] ? "loaded" : "missing");
        }
        return effects_[k].get();
    }
    void Release(int i) {
        Fighter& f = fighters_[i];
        if (f.inst)
            if (D3DModel* m = ModelManager())
                m->DeleteInstance(f.inst);
        f = Fighter{};
    }
    Fighter fighters_[2];
    std::unique_ptr<CASEModel> effects_[4];
    bool effectTried_[4] = {};
    float effectTime_ = 0;
    bool effectPlaying_ = true;
};

}  // namespace

namespace {
ModelCutInScene& Scene() {
    static ModelCutInScene scene;
    return scene;
}
}  // namespace

WarCutInScene& WarCutInModels() {
    return Scene();
}

void ReleaseWarCutInFighters() {
    Scene().ReleaseAll();
}
