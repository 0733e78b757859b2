#pragma once
// Small effect models fixed to a bone of a character or an NPC: at the owner's pelvis, or at a
// player character's weapon. One resident host keeps them, advances and draws them every frame,
// removes those that finished or lost their owner, and shares their models by file name with
// reference counts.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "effect/CObjectInterface.h"

class CASEModel;
class OBJECT;
namespace platform::gfx {
class IDirect3DDevice9;
}

class BaseEffectObject {
public:
    BaseEffectObject(int32_t kind, int32_t ownerClass, const char* bone)
        : ownerKind(kind), ownerClass_(ownerClass), bone_(bone) {}
    virtual ~BaseEffectObject() = default;
    BaseEffectObject(const BaseEffectObject&) = delete;
    BaseEffectObject& operator=(const BaseEffectObject&) = delete;

    // Advances the model's time by the frame (scaled by the speed); a non-looping effect that
    // wrapped to 0 is finished.
    virtual void Animate(float seconds);
    // At the owner's bone; an owner that is gone finishes the effect.
    virtual void Draw();

    CASEModel* model = nullptr;  // the host's
    int32_t loop = 1;
    float speed = 1.0f;
    float time = 0;
    int32_t ownerKind = 0;  // 1 player character, 2 NPC
    int32_t ownerSlot = 0;
    int32_t ownerId = 0;
    std::string modelName;
    int32_t finished = 0;

protected:
    // The owner's world with the bone's placement applied; without the bone the owner's own.
    virtual void Place(OBJECT* owner, platform::gfx::D3DXMATRIX& world,
                       platform::gfx::D3DXMATRIX& second);

    int32_t ownerClass_;
    const char* bone_;
};

class PCEffectObject final : public BaseEffectObject {
public:
    PCEffectObject() : BaseEffectObject(1, 49, "Bip01 Pelvis") {}
};

class NPCEffectObject final : public BaseEffectObject {
public:
    NPCEffectObject() : BaseEffectObject(2, 46, "Bip01 Pelvis") {}
};

class PCSwordEffectObject final : public BaseEffectObject {
public:
    PCSwordEffectObject() : BaseEffectObject(1, 49, "dummy_weapon") {}

protected:
    void Place(OBJECT* owner, platform::gfx::D3DXMATRIX& world,
               platform::gfx::D3DXMATRIX& second) override;
};

class CObjectEffectMng final : public CObjectInterface {
public:
    CObjectEffectMng();
    ~CObjectEffectMng() override;

    void SetDevice(platform::gfx::IDirect3DDevice9* device) { device_ = device; }
    // Attach kind 0: at the pelvis of a player character or an NPC; 1: at a player character's
    // weapon. Null for an empty slot or an owner the kind does not fit (the model reference is
    // given back then).
    BaseEffectObject* AttachEffect(int32_t slot, const std::string& name, int32_t loop, float speed,
                                   int attachKind);
    // Null when the object was listed and is now deleted; the object itself when it was not.
    BaseEffectObject* RemoveEffect(BaseEffectObject* object);
    // The shared model of that file ("..\datas\effect\amd\" + name), one reference more.
    CASEModel* AcquireModel(const std::string& name, int16_t releaseMode);
    // One reference less; the last one of a release-mode-1 model frees it.
    void ReleaseModel(const std::string& name);
    static BaseEffectObject* CreateEffectObject(int32_t classId, int attachKind);

    void Update() override;
    void Render() override;

    size_t EffectCount() const { return effects_.size(); }
    size_t ModelCount() const { return models_.size(); }
    int32_t References(const std::string& name) const;

private:
    struct SharedModel {
        std::unique_ptr<CASEModel> model;
        int32_t references = 0;
        int16_t releaseMode = 1;
    };
    platform::gfx::IDirect3DDevice9* device_ = nullptr;
    std::list<std::unique_ptr<BaseEffectObject>> effects_;
    std::map<std::string, SharedModel> models_;
};
