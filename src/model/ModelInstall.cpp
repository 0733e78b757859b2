#include "model/ModelInstall.h"

#include "app/CDirectX.h"
#include "app/ModelLink.h"
#include "app/ProcControl.h"
#include "app/Startup.h"
#include "framework/DrawLayers.h"
#include "framework/Log.h"
#include "framework/OptionsRecord.h"
#include "model/AddOn.h"
#include "model/AniContainer.h"
#include "model/CFlag.h"
#include "model/D3DModel.h"
#include "model/ModelDraw.h"
#include "model/ModelShadowLinks.h"

namespace {

constexpr int kOldDriverYear = 2003;
// The "W" shaders need the instance constants up to c135.
constexpr uint32_t kWideConstantRegisters = 136;

// The draw pass's link to the frame lists: pass 0 the opaque list, 1 the blended one.
class ModelDrawQueue final : public ModelQueueLink {
public:
    // The add-on list rides with the opaque pass: items lying in the world are drawn (and the
    // list emptied) even in a frame without a character part.
    int QueuedCount(int pass) override {
        const ModelDrawLists& l = DrawLists();
        return pass == 0 ? l.opaqueCount + l.addOnCount : l.blendedCount;
    }
    void RenderQueue(int pass) override {
        D3DModel* m = ModelManager();
        ModelDrawLists& l = DrawLists();
        if (m && pass == 0 && l.opaqueCount > 0)
            m->RenderDrawLists(l.opaque, l.opaqueCount);
        else if (m && pass != 0)
            m->RenderDrawLists(l.blended, l.blendedCount);
        if (pass == 0 && l.addOnCount > 0 && AddOnManager())
            AddOnManager()->DrawList();
    }
    void ClearQueue(int pass) override {
        if (pass == 0) {
            ClearOpaqueList();
            ClearAddOnList();
        } else {
            ClearBlendedList();
        }
    }
};

// The shell's side of the model manager: made once from the application object's device and
// capabilities, handed the device again after each reset, deleted at shutdown.
class ShellModelLink final : public ModelLink {
public:
    bool ManagerExists() override { return ModelManager() != nullptr; }

    void CreateManager() override {
        if (ModelManager())
            return;
        CDirectX* app = DirectX();
        ModelDeviceCaps caps;
        caps.vertexShaders = app && app->vertexShader11;
        caps.shaderSwitch = Options().bShaders != 0;
        caps.oldDisplayDriver = DriverYear() < kOldDriverYear;
        auto* manager = new D3DModel(app ? app->Device() : nullptr, caps);
        if (app) {
            manager->SetTexturePool(&app->videoPools.texturePool1);
            manager->wideConstants = app->caps.MaxVertexShaderConst >= kWideConstantRegisters;
        }
        SetModelManager(manager);
        manager->LoadSkinShaders();
    }

    void SetDevice(platform::gfx::IDirect3DDevice9* device) override {
        if (D3DModel* m = ModelManager())
            m->SetDevice(device);
    }
    void Restore() override {
        if (D3DModel* m = ModelManager())
            m->RestoreMeshes();
    }
    void Invalidate() override {
        if (D3DModel* m = ModelManager())
            m->InvalidateMeshes();
    }
    void DeleteAddOnManager() override {
        ClearAddOnList();
        SetAddOnManager(nullptr);
    }
    void ClearCaches() override {
        const size_t animations = Animations().Count();
        Animations().Clear();
        size_t trees = 0;
        if (D3DModel* m = ModelManager())
            trees = m->ReleaseModelTrees();
        LogLine("model caches cleared: %zu animations, %zu bone trees", animations, trees);
    }
    CacheCounts Cached() override {
        CacheCounts c;
        c.animations = Animations().Count();
        if (const D3DModel* m = ModelManager()) {
            c.boneTrees = m->ModelTreeCount();
            c.partMeshes = m->PartMeshes().size();
        }
        return c;
    }
    void DeleteManager() override {
        SetAddOnManager(nullptr);
        ClearOpaqueList();
        ClearBlendedList();
        ClearAddOnList();
        if (D3DModel* m = ModelManager())
            m->ReleaseAll();
        SetModelManager(nullptr);
    }
};

}  // namespace

void InstallModel() {
    static ShellModelLink link;
    static ModelDrawQueue queue;
    SetModelLink(&link);
    SetModelQueueLink(&queue);
    static ModelShadowLinks shadows;
    SetShadowModelLinks(&shadows);
    SceneLinks().modelManagerExists = [] { return GetModelLink().ManagerExists(); };
    SceneLinks().createModelManager = [] { GetModelLink().CreateManager(); };
    // The map's cloth meshes are flags.
    InstallClothFlags();
}
