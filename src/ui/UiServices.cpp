/*
 * Routes the interface's questions to the shell through one replaceable hooks object: UiShell
 * returns the installed one, or a default instance while none is set. The defaults here ask the
 * input, graphics, cursor and IME objects directly and fall back to a fixed answer when one of the
 * last three is missing.
 */
#include "ui/UiServices.h"

#include "app/CDirectInput.h"
#include "app/CDirectX.h"
#include "app/Cursor.h"
#include "app/ImeView.h"
#include "core/Texture.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "ui/InterWindow.h"

namespace {
UiHooks& DefaultHooks() {
    static UiHooks hooks;
    return hooks;
}
UiHooks* g_hooks = nullptr;
constexpr int kFallbackWidth = 1024;
constexpr int kFallbackHeight = 768;
}  // namespace

void UiHooks::AddWindowKeyHandler(int inputCode, InterWindow* frame) {
    if (!frame)
        return;
    // Marked first, then passed to the virtual AddKeyHandler, so a subclass that overrides only
    // that one still gets marked frames.
    frame->SetKeyRegistered(true);
    AddKeyHandler(inputCode, frame);
}

int UiHooks::MouseX() {
    return MousePosition().x;
}

int UiHooks::MouseY() {
    return MousePosition().y;
}

bool UiHooks::CursorDraggingSlot() {
    Cursor* cursor = TheCursor();
    return cursor && cursor->draggedObject;
}

int UiHooks::ScreenWidth() {
    CDirectX* app = DirectX();
    return app && app->ScreenWidth() > 0 ? app->ScreenWidth() : kFallbackWidth;
}

int UiHooks::ScreenHeight() {
    CDirectX* app = DirectX();
    return app && app->ScreenHeight() > 0 ? app->ScreenHeight() : kFallbackHeight;
}

void UiHooks::CancelComposition() {
    if (CImeView* view = TheImeView())
        view->CancelComposition();
}

void UiHooks::UnloadTexture(rozu::cTexture* texture) {
    if (texture)
        texture->Disable();
}

bool UiHooks::ImageFileSize(const char* path, int* width, int* height) {
    // This default loads the picture itself to learn its size. When the load gives nothing, the
    // outputs stay untouched.
    rozu::cTexture* texture = LoadInterfaceTexture(path, true);
    if (!texture || !texture->GetD3DTexture())
        return false;
    *width = static_cast<int>(texture->Info().width);
    *height = static_cast<int>(texture->Info().height);
    return true;
}

int ImageWidth(const char* path, int* height) {
    int w = 0, h = 0;
    // Both are zeroed again on failure, whatever the hook wrote before it gave up.
    if (!path || !UiShell().ImageFileSize(path, &w, &h))
        w = h = 0;
    if (height)
        *height = h;
    return w;
}

int ImageHeight(const char* path) {
    int h = 0;
    ImageWidth(path, &h);
    return h;
}

UiHooks& UiShell() {
    return g_hooks ? *g_hooks : DefaultHooks();
}

void SetUiHooks(UiHooks* hooks) {
    // Only the pointer is kept, so the object must outlive its installation.
    g_hooks = hooks;
}

OBJECT* UiCursorObject() {
    return FindFirstObjectOfClass(ObjectClassId::kCursor);
}
