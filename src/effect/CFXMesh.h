#pragma once
// The mesh member of a composite effect: an animated effect model (".amd") drawn with a chosen
// blend pair, optionally with a scrolling texture and a fixed correction under its parent
// transform. Clones share the loaded model; the model is shared-owned, so a clone kept after
// its source (or after the registry emptied) still draws a model that exists.
#include <memory>
#include <string>

#include "effect/FXObject.h"

// An effect model on the registry's device, model buffer and texture pool; null when the file
// does not load. The model holds a reference on the buffer for as long as it lives.
std::shared_ptr<CASEModel> LoadFxModel(const char* path);

class CFXMesh final : public IFXObject {
public:
    CFXMesh();
    ~CFXMesh() override;
    CFXMesh(const CFXMesh&) = delete;
    CFXMesh& operator=(const CFXMesh&) = delete;

    IFXObject* Clone() override;
    bool Update(float dt) override;
    bool Render() override;
    bool Release() override;
    bool Reset() override;
    bool Load(const char* path) override;
    void SetWorldMatrix(const platform::gfx::D3DXMATRIX& m) override { world_ = m; }
    bool IsFinished() override { return loop_ != 1 && !playing_; }
    platform::gfx::D3DXVECTOR3& GetPosition(platform::gfx::D3DXVECTOR3& out) override;

    void SetBlendMode(int mode);
    void SetUVTransform(int enable, float delay, float uStep, float vStep);
    void SetRevision(bool enable, const platform::gfx::D3DXVECTOR3& position,
                     const platform::gfx::D3DXVECTOR3& rotationDegrees,
                     const platform::gfx::D3DXVECTOR3& scale);
    void SetUseZBuffer(int v) { useZBuffer_ = v; }
    const std::string& ModelFileName() const { return modelFile_; }

    // What the tests and the composite read.
    CASEModel* Model() const { return model_.get(); }
    bool Playing() const { return playing_; }
    int BlendMode() const { return blendMode_; }
    uint32_t SrcBlend() const { return srcBlend_; }
    uint32_t DestBlend() const { return destBlend_; }
    int UseZBuffer() const { return useZBuffer_; }
    bool UVEnabled() const { return uvEnabled_ != 0; }
    float UVDelay() const { return uvDelay_; }
    float UStep() const { return uStep_; }
    float VStep() const { return vStep_; }
    float UOffset() const { return uOffset_; }
    float VOffset() const { return vOffset_; }
    bool RevisionOn() const { return revisionFlag_ != 0; }
    const platform::gfx::D3DXVECTOR3& RevisionPosition() const { return revPosition_; }
    const platform::gfx::D3DXVECTOR3& RevisionScale() const { return revScale_; }
    float AnimationTime() const { return time_; }

private:
    std::string modelFile_;
    std::shared_ptr<CASEModel> model_;
    bool playing_ = true;
    float time_ = 0;
    platform::gfx::D3DXMATRIX world_, revision_;
    int blendMode_ = 0;
    uint32_t srcBlend_ = 2, destBlend_ = 4;
    int useZBuffer_ = 0;
    int uvEnabled_ = 0;
    float uvDelay_ = 0, uStep_ = 0, vStep_ = 0, uOffset_ = 0, vOffset_ = 0, uvTimer_ = 0;
    int revisionFlag_ = 0;
    platform::gfx::D3DXVECTOR3 revPosition_{0, 0, 0}, revRotation_{0, 0, 0}, revScale_{1, 1, 1};
};
