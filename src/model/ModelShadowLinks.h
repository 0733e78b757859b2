#pragma once
// The model manager's half of the characters' blurred shadow: the light camera's aim and
// extents, the root bone held at its base while the silhouette is drawn, and the untextured
// silhouette of the body and the weapon. The character and terrain halves are forwarded to
// the links installed before these (the layer below's, or the defaults), so installing the
// model half takes nothing away from them.
#include "app/RenderObjectToTexture.h"

class ModelShadowLinks : public ShadowLinks {
public:
    explicit ModelShadowLinks(ShadowLinks* next) : next_(next) {}

    int ModelKind(OBJECT& character) override { return next_->ModelKind(character); }
    ShadowModel* ModelInstance(OBJECT& character) override {
        return next_->ModelInstance(character);
    }
    platform::gfx::D3DXVECTOR3 CharacterPosition(OBJECT& character) override {
        return next_->CharacterPosition(character);
    }

    ShadowModelFrame ModelFrame(ShadowModel& model) override;
    platform::gfx::D3DXMATRIX RootBoneMatrix(ShadowModel& model) override;
    void SetRootBoneMatrix(ShadowModel& model, const platform::gfx::D3DXMATRIX& m) override;
    void PutRootBoneAtBase(ShadowModel& model) override;
    void ClearAnimationWords(ShadowModel& model) override { next_->ClearAnimationWords(model); }
    void DrawBodyParts(ShadowModel& model) override;
    void DrawWeaponAddOn(ShadowModel& model) override;
    void UpdateBoneMatrices(ShadowModel& model) override;
    void UpdateAddOnMatrices(ShadowModel& model) override;

    bool CellAt(OBJECT& terrain, const platform::gfx::D3DXVECTOR3& point,
                TerrainCell* cell) override {
        return next_->CellAt(terrain, point, cell);
    }
    bool CellHidden(OBJECT& terrain, const TerrainCell& cell) override {
        return next_->CellHidden(terrain, cell);
    }
    void DrawCellStrip(OBJECT& terrain, const TerrainCell& cell) override {
        next_->DrawCellStrip(terrain, cell);
    }
    // The world's light direction, as the model drawing reads it.
    platform::gfx::D3DXVECTOR3 LightDirection() override;

private:
    ShadowLinks* next_;
};
