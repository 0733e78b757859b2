// The try-on window's model on the model manager: the own class and gender built as the select
// screen builds its previews, dressed from a look record by the select looks, and drawn into
// the window's viewport through a camera of its own.
#include <cstring>
#include <memory>
#include <string>

#include "app/CDirectX.h"
#include "app/ModelLink.h"
#include "effect/CFXManager.h"
#include "effect/CFXResource.h"
#include "effect/CObjectInterface.h"
#include "effect/CharacterStateEffects.h"
#include "framework/ModelViewport.h"
#include "framework/DrawLayers.h"
#include "framework/FrameClock.h"
#include "framework/Log.h"
#include "model/AddOn.h"
#include "model/AniContainer.h"
#include "model/CharacterModel.h"
#include "model/D3DModel.h"
#include "model/ModelFiles.h"
#include "model/SelectLooks.h"
#include "platform/gfx/d3dx/D3DXMath.h"
#include "windows/trade/web/InterWebPreview.h"
#include "world/WorldLight.h"

namespace {

namespace gfx = platform::gfx;

// Where a costume-table record keeps the costume's own animation number and the effect that
// goes with it (the fields the costume dances read).
constexpr int kCostumeAnimationAt = 24;
constexpr int kCostumeEffectAt = 28;

int32_t CostumeField(uint64_t costume, int at) {
    D3DModel* m = ModelManager();
    const PartTableEntry* e = m ? m->FindPartA(static_cast<int64_t>(costume)) : nullptr;
    if (!e)
        return 0;
    int32_t n = 0;
    std::memcpy(&n, e->record.data() + at, sizeof n);
    return n;
}

class ManagerPreview final : public WebPreviewModel {
public:
    // At the end of the program the instance goes with the model manager, which may be gone
    // before this: nothing is let go here.
    ~ManagerPreview() override = default;

    void HoldEffects(bool hold) override {
        if (hold)
            FX::CFXResource::GetInstance().InitializeResource();
        else
            FX::CFXResource::GetInstance().ReleaseResources();
    }

    bool Build(const PreviewBuild& b) override {
        Release();
        if (!Manager())
            return false;
        desc_ = ModelPartDesc{};
        desc_.classIndex = b.cls >= 0 && b.cls <= 12 ? b.cls : 1;
        desc_.bodyKind = b.gender == 2 ? 2 : 1;
        desc_.number = 1;
        desc_.style = b.style;
        inst_ = CreateCharacterModel(desc_);
        if (!inst_)
            return false;
        if (b.hairPart > 0)
            Dress(0, b.hairPart);
        if (b.look) {
            SelectLookContext ctx;
            ctx.inst = inst_;
            ctx.desc = &desc_;
            ctx.costumeView = b.costumeView;
            ctx.overlayNumber = b.backDecoration;
            ctx.overlayColour = b.backColour;
            DressSelectLooks(ctx, b.look);
        }
        inst_->modelMatrix = modelfiles::IdentityMatrix();
        inst_->world = modelfiles::IdentityMatrix();
        const WorldLightValues& light = WorldLight();
        for (int c = 0; c < 4; ++c) {
            inst_->materialColour[c] = light.diffuse[c];
            inst_->secondColour[c] = light.ambient[c];
        }
        return true;
    }

    void Dress(int partKind, int number) override {
        if (!inst_ || partKind < 0 || partKind >= kModelPartSlots || number <= 0)
            return;
        desc_.partSlot = partKind;
        desc_.number = number;
        desc_.variant = 0;
        DressModelPart(inst_, desc_, false);
    }

    bool CostumeParts(uint64_t costume, PreviewCostumeParts* out) override {
        ItemLookRecord look;
        if (!Manager() || !FindCostumeLook(static_cast<int64_t>(costume), &look))
            return false;
        out->head = look.slot0;
        out->face = look.slot1;
        out->body = look.slot2;
        out->fifth = look.slot5;
        return true;
    }

    // The part's mesh loses the use this model made of it.
    void EmptyPart(int partKind) override {
        if (!inst_ || partKind < 0 || partKind >= kModelPartSlots)
            return;
        if (ModelPartMesh* p = inst_->parts[partKind]; p && p->useCount > 0)
            --p->useCount;
        inst_->parts[partKind] = nullptr;
        inst_->textures[partKind] = nullptr;
    }

    void SetColour(uint32_t argb) override {
        if (inst_)
            inst_->tint = argb;
    }

    void SetAnimation(const std::string& name) override {
        animation_ = nullptr;
        D3DModel* m = ModelManager();
        if (!inst_ || !m || !inst_->Skeleton())
            return;
        animation_ = Animations().LoadAni(name, inst_->Skeleton(), false);
        if (!animation_)
            return;
        m->SetAnimation(inst_, animation_, kPlayLoop);
        inst_->time = 0;
        inst_->ticksPerSecond = kAniDefaultTicksPerSecond;
        m->ApplyAnimation(inst_, animation_);
    }

    // The wing or cloak rides in the model's one add-on slot; a missing file leaves none.
    void SetAddOn(const std::string& name) override {
        DropAddOn();
        if (!inst_ || name.empty())
            return;
        const CDirectX* app = DirectX();
        D3DAddOn* addOns = CreateAddOnManagerIfNone(app && app->vertexShader11);
        inst_->weaponAddOn = addOns ? addOns->Load(name) : nullptr;
        LogLine("web preview add-on %s%s", name.c_str(), inst_->weaponAddOn ? "" : " : none");
    }

    int CostumeAnimation(uint64_t costume) override {
        const int32_t n = CostumeField(costume, kCostumeAnimationAt);
        return n > 0 ? n : 0;
    }

    int CostumeGradeUp(uint64_t costume) override {
        const int32_t n = CostumeField(costume, kCostumeEffectAt);
        return n > 0 ? n : 0;
    }

    bool StartGlow(int effect) override {
        StopGlow();
        if (!inst_)
            return false;
        glow_ = new CGradeUp2(inst_->world);
        if (!glow_->SetModel(effect)) {
            delete glow_;
            glow_ = nullptr;
            return false;
        }
        return true;
    }

    void StopGlow() override {
        // A map change's sweep of the effects may have taken it already.
        if (glow_ && IsLiveEffect(glow_))
            delete glow_;
        glow_ = nullptr;
    }

    void SetCostumeEffect(uint64_t costume) override {
        costumeFx_.reset();
        if (!inst_ || costume == 0)
            return;
        const std::string path = CreateCostumeEffect(static_cast<int64_t>(costume), false);
        if (path.empty())
            return;
        auto fx = std::make_unique<CFXManager>();
        if (!fx->LoadFile(path))
            return;
        fx->AttachToModel(inst_);
        costumeFx_ = std::move(fx);
        LogLine("web preview costume effect %s", path.c_str());
    }

    void ShowCostumeEffect(bool show) override { costumeFxShown_ = show; }

    bool TakeLoopEnded() override {
        const bool ended = loopEnded_;
        loopEnded_ = false;
        return ended;
    }

    void Draw(const int (&view)[4], const PreviewCamera& c) override {
        // The device the model manager draws on.
        D3DModel* m = ModelManager();
        gfx::IDirect3DDevice9* d = m ? m->Device() : nullptr;
        if (!d || !inst_)
            return;
        ModelViewportScope viewport(d, view);
        gfx::D3DXMATRIX projection, camera;
        gfx::D3DXMatrixPerspectiveFovLH(&projection, c.fieldOfView, c.aspect, c.nearPlane,
                                        c.farPlane);
        const gfx::D3DXVECTOR3 eye(c.eye[0], c.eye[1], c.eye[2]);
        const gfx::D3DXVECTOR3 at(c.target[0], c.target[1], c.target[2]);
        const gfx::D3DXVECTOR3 up(c.up[0], c.up[1], c.up[2]);
        gfx::D3DXMatrixLookAtLH(&camera, &eye, &at, &up);
        viewport.SetCamera(camera, projection);
        if (animation_) {
            const int end = m->AdvanceAnimation(inst_);
            if (end == kAniLoopDone || end == kAniLoopDoneInPlace)
                loopEnded_ = true;
            m->ApplyAnimation(inst_, animation_);
        }
        m->RenderPreview(inst_);
        // After the model, so the effect follows the bones as drawn this frame.
        if (costumeFx_ && costumeFxShown_) {
            costumeFx_->AttachToModel(inst_);
            costumeFx_->Update(GetFrameClock().deltaSeconds);
            costumeFx_->Render();
        }
        if (glow_ && !IsLiveEffect(glow_))
            glow_ = nullptr;
        if (glow_) {
            // The glow plays once over the model where it stands; played through, it goes.
            if (glow_->Advance()) {
                glow_->Draw();
                glow_->matrices[0] = inst_->world;
                glow_->matrices[1] = inst_->world;
            } else {
                StopGlow();
            }
        }
    }

    void Release() override {
        costumeFx_.reset();
        DropAddOn();
        StopGlow();
        loopEnded_ = false;
        animation_ = nullptr;
        if (inst_)
            if (D3DModel* m = ModelManager())
                m->DeleteInstance(inst_);
        inst_ = nullptr;
    }

    bool Exists() const override { return inst_ != nullptr; }

private:
    // The model manager, made when the game has none yet (the window may open first).
    static D3DModel* Manager() {
        if (!ModelManager())
            GetModelLink().CreateManager();
        return ModelManager();
    }

    // The add-on goes back to the manager's cache; the instance keeps no pointer to it.
    void DropAddOn() {
        if (!inst_ || !inst_->weaponAddOn)
            return;
        if (D3DAddOn* addOns = AddOnManager())
            addOns->Release(inst_->weaponAddOn);
        inst_->weaponAddOn = nullptr;
    }

    ModelPartDesc desc_;
    ModelInstance* inst_ = nullptr;
    AniRecord* animation_ = nullptr;
    CGradeUp2* glow_ = nullptr;
    std::unique_ptr<CFXManager> costumeFx_;
    bool costumeFxShown_ = true;
    bool loopEnded_ = false;
};

}  // namespace

WebPreviewModel& ManagerWebPreviewModel() {
    static ManagerPreview preview;
    return preview;
}
