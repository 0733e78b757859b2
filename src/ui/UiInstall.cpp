#include "ui/UiInstall.h"

#include "ui/web/CWndBrowser.h"

#include "app/CDirectX.h"
#include "app/CTextureFont.h"
#include "app/ClientHooks.h"
#include "app/Cursor.h"
#include "app/ImeView.h"
#include "app/KeyHandler.h"
#include "core/Texture.h"
#include "framework/OBJECT.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/InterfaceTexture.h"
#include "ui/UiDraw.h"
#include "ui/UiSceneLinks.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"

namespace {

class ClientUiHooks : public UiHooks {
public:
    void AddKeyHandler(int inputCode, OBJECT* object) override {
        ::AddKeyHandler(inputCode, object);
    }
    void AddWindowKeyHandler(int inputCode, InterWindow* frame) override {
        ::AddWindowKeyHandler(inputCode, frame);
    }
    rozu::cTexture* LoadInterfaceTexture(const char* path, bool cache) override {
        return ::LoadInterfaceTexture(path, cache);
    }
    // A frame's size comes from its picture's header; the picture itself loads when drawn.
    bool ImageFileSize(const char* path, int* width, int* height) override {
        return InterfaceImageSize(path, width, height);
    }
    float FrameSeconds() override {
        CDirectX* app = DirectX();
        return app ? app->ElapsedTime() : 0.0f;
    }
    void CancelComposition() override {
        if (CImeView* view = TheImeView())
            view->CancelComposition();
    }
    void SetStandardCursor() override { SetArrowCursor(); }
};

rozu::cTexture* AsTexture(uintptr_t handle) {
    return reinterpret_cast<rozu::cTexture*>(handle);
}

}  // namespace

UiHooks& ClientUi() {
    static ClientUiHooks hooks;
    return hooks;
}

void InstallUi() {
    SetUiHooks(&ClientUi());
    InstallUiSceneLinks();

    // A frame window that registers with the key-handler registry is marked as key-registered,
    // so that its controls react to keys only while it is the active one.
    KeyHandlerLinks keys;
    keys.markWindowKeyRegistered = [](OBJECT* window) {
        if (window && window->classId == ObjectClassId::kFrameWindow)
            static_cast<InterWindow*>(window)->SetKeyRegistered(true);
    };
    AddKeyHandlerLinks(std::move(keys));

    InterfaceShell().releaseDeviceObjects = [] { ReleaseUiDeviceObjects(); };

    // Browser windows: none is a native window over the frame, so the present stays whole; a
    // window that one day covers it is cut out of the present.
    BrowserShell().coveredRects = [] {
        std::vector<platform::gfx::RECT> out;
        for (const platform::window::RECT& r : BrowserCoveredRects())
            out.push_back({r.left, r.top, r.right, r.bottom});
        return out;
    };
    BrowserShell().applyPendingMoves = [] { ApplyPendingBrowserMoves(); };
    // The host's page loads drive the browser windows' loading pictures.
    BrowserShell().navigations = &BrowserNavigations();

    // The cursor's pointer image is an interface picture; the icon being dragged draws itself
    // once the slot controls exist.
    CursorLinks cursor;
    cursor.drawImage = [](uintptr_t texture, int x, int y, int w, int h) {
        DrawTextureScaled(x, y, w, h, AsTexture(texture), 255);
    };
    // A press is the topmost window's when the mouse lies on one: the window claims the hover
    // as its update does, so that the world leaves the press alone.
    cursor.claimWindowHover = [] {
        if (WindowManager* wm = TheWindowManager())
            if (InterWindow* w = wm->PressTargetUnderCursor())
                ClaimMouse(w);
    };
    AddCursorLinks(std::move(cursor));

    // The IME's insertion limit asks whether a multi-line text input holds the focus.
    ImeLinks ime;
    ime.multiLineInputFocused = [] { return MultiLineInputFocused(); };
    AddImeLinks(std::move(ime));

    // World labels draw through the depth-sorted sprite and share the interface pictures.
    LabelPainter painter;
    painter.fillRect = [](const platform::gfx::RECT& r, platform::gfx::D3DCOLOR c, float depth) {
        DrawColorRectDepth(r.left, r.top, r.right, r.bottom, depth, c);
    };
    painter.drawTexture = [](uintptr_t texture, const platform::gfx::RECT& r,
                             platform::gfx::D3DCOLOR c, float depth) {
        DrawTextureDepth(r.left, r.top, r.right, r.bottom, depth, AsTexture(texture), c);
    };
    painter.loadTexture = [](const char* path) -> uintptr_t {
        return reinterpret_cast<uintptr_t>(::LoadInterfaceTexture(path, true));
    };
    SetLabelPainter(std::move(painter));
}
