#include "model/ModelInstall.h"

#include "app/CDirectX.h"
#include "app/ModelLink.h"
#include "app/ProcControl.h"
#include "app/Startup.h"
#include "framework/OptionsRecord.h"
#include "model/D3DModel.h"

namespace {

constexpr int kOldDriverYear = 2003;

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
        if (app)
            manager->SetTexturePool(&app->videoPools.texturePool1);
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
    void DeleteManager() override {
        if (D3DModel* m = ModelManager())
            m->ReleaseAll();
        SetModelManager(nullptr);
    }
};

}  // namespace

void InstallModel() {
    static ShellModelLink link;
    SetModelLink(&link);
    SceneLinks().modelManagerExists = [] { return GetModelLink().ManagerExists(); };
    SceneLinks().createModelManager = [] { GetModelLink().CreateManager(); };
}
