#pragma once
// The model manager's part of the characters' blurred shadow: the light camera's aim and
// extents, the root bone held at its base while the silhouette is drawn, and the untextured
// silhouette of the body and the weapon. Installed as the shadow's model part; the character
// and terrain parts belong to their own layers.
#include "app/RenderObjectToTexture.h"

class ModelShadowLinks : public ShadowLinks {
public:
    ShadowModelFrame ModelFrame(ShadowModel& model) override;
    platform::gfx::D3DXMATRIX RootBoneMatrix(ShadowModel& model) override;
    void SetRootBoneMatrix(ShadowModel& model, const platform::gfx::D3DXMATRIX& m) override;
    void PutRootBoneAtBase(ShadowModel& model) override;
    void DrawBodyParts(ShadowModel& model) override;
    void DrawWeaponAddOn(ShadowModel& model) override;
    void UpdateBoneMatrices(ShadowModel& model) override;
    void UpdateAddOnMatrices(ShadowModel& model) override;
};
