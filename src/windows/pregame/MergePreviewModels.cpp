// The merge screen's previews on the model manager (a select slot's body and looks, with the
// idle motion 51 and no effects), the display mode of the options record and the interface
// manager's class titles.
#include <cstdio>
#include <string>

#include "app/CDirectX.h"
#include "app/ModelLink.h"
#include "framework/OptionsRecord.h"
#include "model/AddOn.h"
#include "model/BinContainer.h"
#include "model/CharacterModel.h"
#include "model/D3DModel.h"
#include "model/SelectLooks.h"
#include "windows/manager/IFManager.h"
#include "windows/pregame/InterSelect.h"
#include "windows/pregame/InterServerUnity.h"

namespace {

constexpr int kKeys = kMergeServers * kMergeCharacters;

// Keeps one preview per key in a fixed array and does its model work through the global model
// manager. BuildPreview creates and dresses the instance, AdvancePreview moves its animation on,
// DrawPreview poses and renders it, and ReleasePreview frees it. These four check the key against
// kKeys, and an instance stays with its key until it is released.
class ModelMergeServices final : public MergeScreenServices {
public:
    ~ModelMergeServices() override {
        for (int k = 0; k < kKeys; ++k)
            ReleasePreview(k);
    }

    bool BuildPreview(int key, const CharacterSummary& s, const uint8_t* equipment) override {
        if (key < 0 || key >= kKeys)
            return false;
        // Rebuilding a key must free its old instance first, or the assignments below would lose
        // the pointer.
        ReleasePreview(key);
        if (!ModelManager())
            GetModelLink().CreateManager();
        // The weapons' add-on manager, as character select makes it, when there is none.
        {
            const CDirectX* app = DirectX();
            CreateAddOnManagerIfNone(app && app->vertexShader11);
        }
        Preview& p = previews_[key];
        p.desc = ModelPartDesc{};
        // Out-of-range codes fall back to 1: class 12 stays but 13 becomes 1, and body kind 7
        // stays but 8 becomes 1. The letters of the motion name are later taken from these checked
        // values.
        p.desc.classIndex = s.WeaponClass() >= 0 && s.WeaponClass() <= 12 ? s.WeaponClass() : 1;
        p.desc.bodyKind = s.Kind() >= 0 && s.Kind() <= 7 ? s.Kind() : 1;
        p.desc.number = 1;
        p.inst = CreateCharacterModel(p.desc);
        if (!p.inst)
            return false;
        p.inst->tint = ModelColourFromCode(s.ColourCode());
        SelectLookContext ctx;
        ctx.inst = p.inst;
        ctx.desc = &p.desc;
        ctx.side = s.Side();
        ctx.headNumber = s.HeadNumber();
        ctx.costumeView = Options().wCostumeView;
        ctx.overlayNumber = s.CostumeNumber();
        ctx.overlayColour = s.CostumeColour();
        DressSelectLooks(ctx, equipment);  // its effects are not attached here
        p.inst->modelMatrix = modelfiles::IdentityMatrix();
        p.inst->world = modelfiles::IdentityMatrix();
        char name[32];
        // Two letters go between M and 0051, so letters a and b would give Mab0051.ani.
        std::snprintf(name, sizeof name, "M%c%c0051.ani", BodyKindLetter(p.desc.bodyKind),
                      ClassLetter(p.desc.classIndex));
        if (D3DModel* m = ModelManager()) {
            p.animation = m->PlayAnimation(p.inst, name, kPlayLoopInPlace);
            // Set after PlayAnimation, so the first pose below is applied with this time in the
            // instance.
            p.inst->time = 320;
            if (p.animation)
                m->ApplyAnimation(p.inst, p.animation);
        }
        // Success means that the instance exists; without a motion it is still drawn, but
        // AdvancePreview skips it.
        return true;
    }

    void AdvancePreview(int key) override {
        D3DModel* m = ModelManager();
        if (key >= 0 && key < kKeys && previews_[key].inst && previews_[key].animation && m)
            m->AdvanceAnimation(previews_[key].inst);
    }

    void DrawPreview(int key) override {
        D3DModel* m = ModelManager();
        if (key < 0 || key >= kKeys || !previews_[key].inst || !m)
            return;
        // The pose is applied again on each draw, right before rendering, so the picture follows
        // the calls to AdvancePreview.
        if (previews_[key].animation)
            m->ApplyAnimation(previews_[key].inst, previews_[key].animation);
        m->RenderPreview(previews_[key].inst);
    }

    void ReleasePreview(int key) override {
        if (key < 0 || key >= kKeys)
            return;
        Preview& p = previews_[key];
        if (p.inst)
            if (D3DModel* m = ModelManager())
                m->DeleteInstance(p.inst);
        // Clearing the record makes a second release of the same key do nothing and stops draws
        // through the old pointer.
        p = Preview{};
    }

    int ResolutionIndex() override { return Options().nResolution; }

    void SetResolution(int index) override {
        Options().nResolution = index;
        // The option is stored even when there is no application object to switch the mode.
        if (CDirectX* app = DirectX())
            app->ChangeScreenMode(index, Options().bWindowed != 0);
    }

    std::string ClassTitle(int side, int cls, int grade) override {
        // Zeroed so that without an interface manager the result is an empty string.
        char title[64] = {}, l1[4] = {}, l2[4] = {};
        if (g_pIFManager)
            g_pIFManager->GetClassTitle(side, cls, grade, title, sizeof title, l1, l2, false);
        return title;
    }

private:
    struct Preview {
        ModelInstance* inst = nullptr;
        ModelPartDesc desc;
        AniRecord* animation = nullptr;
    };
    Preview previews_[kKeys];
};

}  // namespace

MergeScreenServices& DefaultMergeServices() {
    static ModelMergeServices services;
    return services;
}
