/*
 * Gives each application-shell test a known starting state and one ordered list of text lines to
 * compare. The fixture's constructor resets the globals and installs the window, hooks, device
 * factory and step observer; its destructor takes them out again. Loop steps, hook calls and
 * object messages all end up in AppTrace(), so their relative order can be checked. RunFrames()
 * arms a countdown that ObserveStep() ends with a quit message.
 */
#include "AppFakes.h"

#include "framework/ObjectList.h"
#include "framework/OptionsRecord.h"
#include "platform/base/MessageBox.h"
#include "platform/window/Window.h"

namespace fakes {

namespace {

// Presents still to come before the quit message; -1 or 0 means that no countdown is running.
int g_framesLeft = -1;

void ObserveStep(const char* step) {
    AppTrace().push_back(std::string("step ") + step);
    // With 2 frames left, the first "present" leaves 1 and the second reaches 0 and posts the quit
    // message.
    if (std::string(step) == "present" && g_framesLeft > 0 && --g_framesLeft == 0)
        platform::window::PostQuitMessage(0);
}

platform::gfx::IDirect3D9* MakeConfiguredDirect3D() {
    return platform::gfx::CreateNullDirect3D(NextNullConfig());
}

}  // namespace

std::vector<std::string>& AppTrace() {
    static std::vector<std::string> trace;
    return trace;
}

platform::gfx::NullConfig& NextNullConfig() {
    static platform::gfx::NullConfig config = platform::gfx::DefaultNullConfig();
    return config;
}

TracingObject::TracingObject(std::string n, int32_t cls, int32_t l)
    : OBJECT(cls, false), name(std::move(n)) {
    layer = l;
}

// Kind 12 with param 5 and extra 3 gives "name 12 5", or "name 12 5 x3" with traceExtra set; a
// zero param is left out. The draw state query is answered without a line.
intptr_t TracingObject::OnMessage(int kind, intptr_t param, intptr_t extra) {
    if (kind == 8) {
        if (traceUpdates)
            AppTrace().push_back(name + " update");
        return 0;
    }
    if (kind == kDrawStateQueryKind)
        return drawStateAnswer;
    std::string line = name + " " + std::to_string(kind);
    if (param)
        line += " " + std::to_string(param);
    if (traceExtra && extra)
        line += " x" + std::to_string(extra);
    AppTrace().push_back(line);
    return 0;
}

void FakeModelQueues::RenderQueue(int pass) {
    AppTrace().push_back(pass == 0 ? "models opaque" : "models blended");
}

AppFixture::AppFixture() {
    ResetFrameworkState();
    ResetDrawLayersForTests();
    ResetOptions();
    Options().bWindowed = 1;
    AppTrace().clear();
    NextNullConfig() = platform::gfx::DefaultNullConfig();
    platform::base::ClearRecordedMessageBoxes();
    auto w = std::make_unique<platform::window::HeadlessWindow>(platform::window::MainQueue());
    // The raw pointer is taken before the move hands over ownership, so Window() keeps working.
    window_ = w.get();
    platform::window::SetMainWindow(std::move(w));
    SetShellHooks(&hooks);
    SetDirect3DFactory(&MakeConfiguredDirect3D);
    SetFrameStepObserver(&ObserveStep);
    GlobalRenderSwitch() = 1;
    g_framesLeft = -1;
}

AppFixture::~AppFixture() {
    // The application goes first, while the hooks, factory and window it was built with are still
    // installed.
    app.reset();
    SetFrameStepObserver(nullptr);
    SetDirect3DFactory(nullptr);
    SetShellHooks(nullptr);
    platform::window::SetMainWindow(nullptr);
    ResetDrawLayersForTests();
    ResetFrameworkState();
    ResetOptions();
}

CDirectX& AppFixture::NewApp() {
    app = std::make_unique<CDirectX>();
    return *app;
}

int AppFixture::RunFrames(int frames) {
    // NewApp() must have been called before, as app is dereferenced here.
    g_framesLeft = frames;
    return app->Run();
}

std::vector<std::string> AppFixture::DeviceLines() const {
    return app && app->Device() ? platform::gfx::DeviceLog(app->Device())
                                : std::vector<std::string>{};
}

}  // namespace fakes
