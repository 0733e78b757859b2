#pragma once
// A composite effect: billboard emitters and effect meshes that play together, each at the
// composite's own place or at a bone of the model it is attached to, read from a composite file
// (".fxm", header "MANAGER:") or made of one effect model. The registry keeps one master of each
// file and hands out clones; owners attach, update, draw and finally release and delete theirs.
#include <string>
#include <vector>

#include "character/CharacterEffects.h"
#include "effect/FXObject.h"

class CFXManager final : public FxComposite {
public:
    CFXManager();
    ~CFXManager() override;
    CFXManager(const CFXManager&) = delete;
    CFXManager& operator=(const CFXManager&) = delete;

    // 1 on success. A child that fails ends the file at once; the children read before stay.
    int LoadFile(const char* path);
    bool LoadFile(const std::string& path) override { return LoadFile(path.c_str()) != 0; }
    // One mesh following "Bip01 Footsteps"; 1 on success.
    int LoadMesh(const char* path);
    CFXManager* Clone() override;
    void AttachToModel(ModelInstance* model) override;
    void Update(float dt) override;
    void UpdateWithCamera(float dt, const platform::gfx::D3DXMATRIX& view,
                          const platform::gfx::D3DXMATRIX& projection);
    int Render() override;
    bool IsFinished() const override;
    void SetLoop(int flag) override;
    void SetStopEmitting(uint8_t v);
    int ResetChildren();
    void PrepareRenderOrder();
    void Release() override;

    int AddChild(IFXObject* object);
    IFXObject* GetChild(int index) const;
    int RemoveChild(int index);
    // Empties the list without deleting the children (the caller now owns them).
    void ClearChildList();
    int ChildCount() const { return static_cast<int>(children_.size()); }

    void SetFollowBone(const std::string& name) { followBone_ = name.substr(0, 255); }
    const std::string& GetFollowBone() const { return followBone_; }
    const std::string& FileName() const { return fileName_; }
    void SetWorldMatrix(const platform::gfx::D3DXMATRIX& m) { world_ = m; }
    const platform::gfx::D3DXMATRIX& WorldMatrix() const { return world_; }
    // The order the last Render drew in.
    const std::vector<IFXObject*>& RenderOrder() const { return order_; }

private:
    void UpdateChildren(float dt, bool ownCamera);

    std::vector<IFXObject*> children_;
    std::string fileName_;
    std::string followBone_;
    std::vector<IFXObject*> order_;
    platform::gfx::D3DXMATRIX world_;
    int loop_ = 1;
    ModelInstance* owner_ = nullptr;
    int ownCamera_ = 0;
    platform::gfx::D3DXMATRIX view_, projection_;
};
