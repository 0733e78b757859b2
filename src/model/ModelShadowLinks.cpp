/*
 * Serves the shadow pass by treating its opaque model as the model manager's instance and reading
 * or moving that instance's bones. A caller can read the root's local matrix, move the root to its
 * base, draw the silhouettes and put the saved matrix back. Changes to the root touch only its
 * local matrix, so an UpdateBoneMatrices pass has to follow before boneMatrices are relied on.
 */
#include "model/ModelShadowLinks.h"

#include "model/AddOn.h"
#include "model/D3DModel.h"

namespace gfx = platform::gfx;

namespace {

// The shadow's opaque model is the model manager's instance.
::ModelInstance& Inst(ShadowModel& m) {
    // Holds only while each ShadowModel reference was made from a ModelInstance; nothing checks it
    // here.
    return reinterpret_cast<::ModelInstance&>(m);
}

}  // namespace

ShadowModelFrame ModelShadowLinks::ModelFrame(ShadowModel& model) {
    ::ModelInstance& inst = Inst(model);
    ShadowModelFrame f;
    // Without a root, or with an index past boneMatrices, rootBone keeps the frame's default.
    if (BoneNode* root = inst.ModelRoot())
        if (root->index < inst.boneMatrices.size()) {
            const auto& m = inst.boneMatrices[root->index];
            f.rootBone = gfx::D3DXVECTOR3(m._41, m._42, m._43);
        }
    f.modelPosition = gfx::D3DXVECTOR3(inst.world._41, inst.world._42, inst.world._43);
    f.widthExtent = inst.extentX;
    f.heightExtent = inst.extentY;
    return f;
}

gfx::D3DXMATRIX ModelShadowLinks::RootBoneMatrix(ShadowModel& model) {
    BoneNode* root = Inst(model).ModelRoot();
    // A rootless model yields identity, and SetRootBoneMatrix then ignores it, so saving and
    // restoring needs no special case.
    return root ? root->local : modelfiles::IdentityMatrix();
}

void ModelShadowLinks::SetRootBoneMatrix(ShadowModel& model, const gfx::D3DXMATRIX& m) {
    if (BoneNode* root = Inst(model).ModelRoot())
        root->local = m;
}

void ModelShadowLinks::PutRootBoneAtBase(ShadowModel& model) {
    if (BoneNode* root = Inst(model).ModelRoot()) {
        // Only the translation row is replaced; the root's rotation and scale stay as animated.
        root->local._41 = root->reference._41;
        root->local._42 = root->reference._42;
        root->local._43 = root->reference._43;
    }
}

void ModelShadowLinks::DrawBodyParts(ShadowModel& model) {
    D3DModel* m = ModelManager();
    if (!m)
        return;
    ::ModelInstance& inst = Inst(model);
    // The root may have just been moved, so the bones are updated before the silhouette is drawn.
    if (BoneNode* root = inst.ModelRoot())
        m->UpdateBoneMatrices(&inst, root, inst.modelMatrix);
    m->DrawInstanceSilhouette(&inst);
}

void ModelShadowLinks::DrawWeaponAddOn(ShadowModel& model) {
    ::ModelInstance& inst = Inst(model);
    D3DAddOn* addOns = AddOnManager();
    if (!addOns || !inst.weaponAddOn)
        return;
    if (inst.weaponAddOn->skinned) {
        addOns->DrawBowSilhouette(&inst);
        return;
    }
    BoneNode* weapon = inst.attachBones[0];
    if (!weapon || weapon->index >= inst.boneMatrices.size())
        return;
    modelfiles::Matrix m = inst.boneMatrices[weapon->index];
    // Bone matrices lack the world position: a bone at x 2 in a model at x 100 belongs at 102.
    m._41 += inst.world._41, m._42 += inst.world._42, m._43 += inst.world._43;
    addOns->DrawSilhouette(inst.weaponAddOn, m);
}

void ModelShadowLinks::UpdateBoneMatrices(ShadowModel& model) {
    D3DModel* m = ModelManager();
    ::ModelInstance& inst = Inst(model);
    if (m && inst.ModelRoot())
        m->UpdateBoneMatrices(&inst, inst.ModelRoot(), inst.modelMatrix);
}

void ModelShadowLinks::UpdateAddOnMatrices(ShadowModel& model) {
    if (D3DModel* m = ModelManager())
        m->UpdateAttachMatrices(&Inst(model));
}
