/*
 * Draws three kinds of picture: a plain image control, a tinted quad that can load or create its
 * texture, and a timed notice near the top of the screen. The first two paint on the main draw
 * pass while they and their frame are visible. The notice runs on update messages instead:
 * ShowImage starts it, Update fades it in, counts the seconds down and fades it out, and Clear
 * returns it to idle. Starting a new notice first clears the running one.
 */
#include "ui/ImageControls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/EngineContext.h"
#include "core/Texture.h"
#include "framework/Log.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"
#include "ui/ButtonClass.h"
#include "ui/ControlPlacement.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"

using namespace platform::gfx;

namespace {
// A control without a frame counts as standing on a visible one.
bool FrameShown(const INTERBASE* frame) {
    return !frame || frame->visible;
}
}  // namespace

// ---- CImageClass ----------------------------------------------------------------------------

CImageClass::CImageClass(int x1, int y1, int x2, int y2, OBJECT* newOwner, int32_t newId,
                         const char* path)
    : id(newId) {
    classId = kImageClassId;
    layer = 19;
    owner = newOwner;
    x = x1;
    y = y1;
    width = std::abs(x2 - x1);
    height = std::abs(y2 - y1);
    // This control starts hidden, unlike InterImage, so it draws nothing until its visible flag is
    // set.
    visible = 0;
    if (path)
        image = UiShell().LoadInterfaceTexture(path, true);
}

CImageClass::~CImageClass() {
    DeleteOwnedObjects();
}

void CImageClass::SetImage(const char* path, int32_t newId) {
    if (newId)
        id = newId;
    // A picture is only ever replaced here: a control built without a path stays empty whatever
    // path is passed. The id above changes either way, with 0 meaning keep.
    if (image && path)
        image = UiShell().LoadInterfaceTexture(path, true);
}

intptr_t CImageClass::OnMessage(int kind, intptr_t param, intptr_t) {
    if (kind == UiMessageKind::kDraw && param == UiDrawPass::kMain && FrameShown(frame) &&
        visible) {
        BeginInterfaceImages();
        DrawTexture(ScreenX(), ScreenY(), 0, 0, image, 255);
        EndInterfaceImages();
    }
    return 1;
}

// ---- InterImage -----------------------------------------------------------------------------

InterImage::InterImage(int nx, int ny, int w, int h, INTERBASE* newFrame, int32_t* px,
                       int32_t* py, uint32_t rgb, uint32_t a)
    : frame(newFrame) {
    PlaceControl(*this, ObjectClassId::kInterface, kInterBaseLayer, newFrame, nx, ny, w, h);
    LinkParent(px, py);
    // The colour is packed with alpha in the top byte: rgb 0x112233 with alpha 128 gives
    // 0x80112233. Stray bits above either range are masked off.
    color = (rgb & 0xFFFFFFu) | (a & 0xFFu) << 24;
    visible = 1;
}

InterImage* InterImage::InterImageAt(int nx, int ny, INTERBASE* f, int32_t* px, int32_t* py,
                                     uint32_t rgb, uint32_t a) {
    // The size starts at 0 x 0, and clearing fixedSize lets SetImage or CreateImage fill it in
    // later.
    auto* image = new InterImage(nx, ny, 0, 0, f, px, py, rgb, a);
    image->fixedSize = false;
    return image;
}

InterImage::~InterImage() {
    ReleaseImage();
    DeleteOwnedObjects();
}

void InterImage::ReleaseImage() {
    if (texture)
        UiShell().UnloadTexture(texture);
    if (ownsTexture)
        owned_.reset();
    // Both fields are reset so that a second call, such as the one from the destructor, finds
    // nothing to release.
    ownsTexture = false;
    texture = nullptr;
}

void InterImage::SetImage(const char* path, bool cached) {
    ReleaseImage();
    // With no path the control ends up without a texture, and Draw then paints the rectangle in
    // the plain colour.
    if (!path || !path[0])
        return;
    if (!fixedSize) {
        int w = 0, h = 0;
        // If the size cannot be read, the previous width and height stay.
        if (UiShell().ImageFileSize(path, &w, &h)) {
            width = w;
            height = h;
        }
    }
    texture = UiShell().LoadInterfaceTexture(path, cached);
}

bool InterImage::CreateImage(uint32_t format, int w, int h) {
    ReleaseImage();
    // A fixed-size control ignores w and h and creates the texture at its own size. On failure the
    // old texture is already gone, so the control is left untextured.
    if (!fixedSize) {
        width = w;
        height = h;
    }
    auto made = std::make_unique<rozu::cTexture>();
    if (width <= 0 || height <= 0 ||
        !made->CreateTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0, 0,
                             static_cast<D3DFORMAT>(format), D3DPOOL_MANAGED))
        return false;
    owned_ = std::move(made);
    texture = owned_.get();
    ownsTexture = true;
    return true;
}

void InterImage::SetAlpha(uint32_t a) {
    // Values up to 255 are taken as the alpha itself; larger ones are read as a packed colour of
    // which only the top byte counts. So 128 and 0x80000000 both give alpha 128.
    const uint32_t top = a < 256 ? a << 24 : (a & 0xFF000000u);
    color = top | (color & 0xFFFFFFu);
}

void InterImage::Draw() {
    IDirect3DDevice9* d = rozu::EngineDevice();
    if (!d)
        return;
    struct Vertex {
        float x, y, z, rhw, u, v;
    };
    const float l = static_cast<float>(ScreenX()), t = static_cast<float>(ScreenY());
    const float r = l + static_cast<float>(width), b = t + static_cast<float>(height);
    // The corners run top left, top right, bottom left, bottom right, the order a two-triangle
    // strip needs. The vertices are already in screen space, with rhw 1, so no transform applies.
    const Vertex quad[4] = {
        {l, t, 0, 1, 0, 0}, {r, t, 0, 1, 1, 0}, {l, b, 0, 1, 0, 1}, {r, b, 0, 1, 1, 1}};
    IDirect3DTexture9* tex = DrawableTexture(texture);
    d->SetRenderState(D3DRS_ZENABLE, 0);
    d->SetRenderState(D3DRS_FOGENABLE, 0);
    d->SetRenderState(D3DRS_LIGHTING, 0);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, blend ? 1 : 0);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, blend ? 1 : 0);
    if (blend) {
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    // The texture factor carries the tint and alpha, as the vertices have no colour of their own.
    // With a texture it is multiplied in; without one it is the whole output.
    d->SetRenderState(D3DRS_TEXTUREFACTOR, color);
    if (tex) {
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    } else {
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    }
    if (blend) {
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, tex ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, tex ? D3DTA_TEXTURE : D3DTA_TFACTOR);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    } else {
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    d->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    d->SetTexture(0, tex);
    d->SetTexture(1, nullptr);
    d->SetVertexShader(nullptr);
    d->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    // These states are set to fixed values, not to what was active before the call, so a caller
    // that needs other settings has to set them again.
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d->SetRenderState(D3DRS_FOGENABLE, 1);
    d->SetRenderState(D3DRS_LIGHTING, 1);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

intptr_t InterImage::OnMessage(int kind, intptr_t param, intptr_t) {
    if (kind == UiMessageKind::kDraw && param == UiDrawPass::kMain && FrameShown(frame) &&
        visible)
        Draw();
    return 1;
}

// ---- ImageWindow ----------------------------------------------------------------------------

ImageWindow::ImageWindow(OBJECT* manager) {
    classId = ObjectClassId::kInterface;
    layer = kInterBaseLayer;
    owner = manager;
    visible = 1;
}

ImageWindow::~ImageWindow() {
    if (picture)
        UiShell().UnloadTexture(picture);
}

void ImageWindow::Clear() {
    if (picture)
        UiShell().UnloadTexture(picture);
    picture = nullptr;
    alpha = 0;
    state = ImageWindowState::kIdle;
}

void ImageWindow::Place() {
    picX = UiShell().ScreenWidth() / 2 - picW / 2;
    picY = UiShell().ScreenHeight() / 3 - picH / 2;
    if (picY > 0)
        picY = 10;
}

void ImageWindow::ShowImage(const char* name) {
    Clear();
    // Only the file's own name counts: a server-given name cannot reach another folder.
    const char* base = name ? name : "";
    for (const char* p = base; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            base = p + 1;
    // The name is split at its last dot, so "a.b.png" gives the stem "a.b" and the ending ".png".
    const char* dot = std::strrchr(base, '.');
    const int stem = dot ? static_cast<int>(dot - base) : static_cast<int>(std::strlen(base));
    std::snprintf(path_, sizeof path_, "..\\datas\\interface\\DATA\\%.*s%s", stem, base,
                  dot ? dot : "");
    state = ImageWindowState::kShowing;
    secondsLeft = kImageNoticeSeconds;
    lastTick = platform::base::GetTickCount();
    alpha = kImageNoticeStartAlpha;
    // An empty name still leaves the notice in the showing state with its countdown running, but
    // with no picture to draw.
    if (!base[0])
        return;
    int w = 0, h = 0;
    UiShell().ImageFileSize(path_, &w, &h);
    picW = w;
    picH = h;
    // Placing relies on picW and picH, so the file size has to be read first.
    Place();
    picture = UiShell().LoadInterfaceTexture(path_, true);
    LogLine("picture notice : %s at %d, %d (%d x %d)", path_, picX, picY, picW, picH);
}

void ImageWindow::Update() {
    if (state == ImageWindowState::kIdle)
        return;
    if (state == ImageWindowState::kEnding) {
        Clear();
        return;
    }
    // A full fade from 0 to 255 takes about one second: a frame of 0.02 seconds moves alpha by 5.
    const float step = UiShell().FrameSeconds() * 255.0f;
    if (secondsLeft > 0 && alpha < 255) {
        const int a = alpha + static_cast<int>(step);
        alpha = static_cast<int16_t>(a > 255 ? 255 : a);
    }
    // The fade-out waits until the countdown has reached 0. When alpha would drop to 0 or below,
    // the picture is unloaded and the notice goes idle.
    if (secondsLeft <= 0 && alpha > 0) {
        const int a = alpha - static_cast<int>(step);
        if (a <= 0) {
            Clear();
            return;
        }
        alpha = static_cast<int16_t>(a);
    }
    if (secondsLeft > 0) {
        const uint32_t now = platform::base::GetTickCount();
        // At most one second is taken off per update, and the timer restarts from the current
        // tick, so a long stall costs the notice a single second.
        if (now - lastTick > 1000) {
            --secondsLeft;
            lastTick = now;
        }
    }
}

intptr_t ImageWindow::OnMessage(int kind, intptr_t, intptr_t) {
    switch (kind) {
        case UiMessageKind::kDraw:
            // Alpha goes into the top byte over white, which fades the picture without tinting it.
            if (picture && state != ImageWindowState::kIdle)
                DrawTextureDepth(picX, picY, 0, 0, 0.0f, picture,
                                 static_cast<uint32_t>(alpha & 0xFF) << 24 | 0xFFFFFFu);
            break;
        case UiMessageKind::kUpdate:
            Update();
            break;
        case 1097:  // the screen size changed
            // The position depends on the screen size, so a showing notice is placed again.
            if (state == ImageWindowState::kShowing)
                Place();
            break;
        default:
            break;
    }
    return 1;
}
