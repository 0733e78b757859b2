#include "ui/UiSceneLinks.h"

#include "app/CDirectX.h"
#include "app/KeyHandler.h"
#include "app/ProcControl.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"

namespace {

class ClientUiHooks : public UiHooks {
public:
    void AddKeyHandler(int inputCode, OBJECT* object) override {
        ::AddKeyHandler(inputCode, object);
    }
    float FrameSeconds() override {
        CDirectX* app = DirectX();
        return app ? app->ElapsedTime() : 0.0f;
    }
};

}  // namespace

void InstallUiSceneLinks() {
    static ClientUiHooks hooks;
    SetUiHooks(&hooks);
    SceneLinks().createWindowManager = []() -> OBJECT* { return new WindowManager; };
}
