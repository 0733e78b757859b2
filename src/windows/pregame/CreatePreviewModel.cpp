// The creation screen's preview on the model manager (the bare body of the chosen class and
// body kind, standing beside the select backdrop) and its voice samples on the sound manager.
#include <cstdio>

#include "app/ModelLink.h"
#include "app/SoundMgr.h"
#include "model/BinContainer.h"
#include "model/CharacterModel.h"
#include "model/D3DModel.h"
#include "windows/pregame/InterCreate.h"

namespace {

class ModelCreateServices final : public CreateScreenServices {
public:
    ~ModelCreateServices() override { ReleasePreview(); }

    bool BuildPreview(int cls, int kind, uint32_t argb) override {
        ReleasePreview();
        if (!ModelManager())
            GetModelLink().CreateManager();
        // The file-name letters exist for kinds 0..7 and classes 0..12 only.
        desc_ = ModelPartDesc{};
        desc_.classIndex = cls >= 0 && cls <= 12 ? cls : 1;
        desc_.bodyKind = kind >= 0 && kind <= 7 ? kind : 1;
        desc_.number = 1;
        desc_.headNumber = 0;
        inst_ = CreateCharacterModel(desc_);
        if (!inst_)
            return false;
        inst_->tint = argb;
        modelfiles::Matrix world = modelfiles::IdentityMatrix();
        world._41 = 58.0f;
        world._42 = 3.25f;
        world._43 = -11.7f;
        inst_->modelMatrix = modelfiles::IdentityMatrix();
        inst_->world = world;
        char name[32];
        std::snprintf(name, sizeof name, "M%c%c%04d.ani", BodyKindLetter(desc_.bodyKind),
                      ClassLetter(desc_.classIndex), kCreateMotion);
        if (D3DModel* m = ModelManager()) {
            animation_ = m->PlayAnimation(inst_, name, kPlayLoopInPlace);
            if (animation_)
                m->ApplyAnimation(inst_, animation_);
        }
        return true;
    }

    void AdvancePreview(float) override {
        D3DModel* m = ModelManager();
        if (inst_ && m && animation_)
            m->AdvanceAnimation(inst_);
    }

    void DrawPreview() override {
        D3DModel* m = ModelManager();
        if (!inst_ || !m)
            return;
        if (animation_)
            m->ApplyAnimation(inst_, animation_);
        m->RenderPreview(inst_);
    }

    void ReleasePreview() override {
        if (inst_)
            if (D3DModel* m = ModelManager())
                m->DeleteInstance(inst_);
        inst_ = nullptr;
        animation_ = nullptr;
    }

    void PlayVoice(const char* path) override {
        // The manager owns the sample from its construction on.
        new CSoundSample(path, nullptr, kSoundKindVoice);
    }

private:
    ModelInstance* inst_ = nullptr;
    ModelPartDesc desc_;
    AniRecord* animation_ = nullptr;
};

}  // namespace

CreateScreenServices& DefaultCreateServices() {
    static ModelCreateServices services;
    return services;
}
