/*
 * Draws the loading screen shown while the game is being entered: a background, an age mark over
 * it and a strip picture that changes from frame to frame. StartEnterGameLoading creates the
 * scene, loads its pictures and only then hands it to the shared loading screen, which owns it
 * from there. Each Render paints the layers back to front and moves one step through the strip
 * order. Once Present reports a lost device, Render returns at once for as long as that flag
 * stands.
 */
#include "windows/pregame/EnterGameLoading.h"

#include <cstdio>
#include <memory>

#include "app/CDirectX.h"
#include "app/Startup.h"
#include "platform/gfx/Device.h"

namespace gfx = platform::gfx;

namespace {

// The field order must match kImageVertexFvf: a position already in screen space with its rhw,
// then one pair of texture coordinates.
struct ImageVertex {
    float x, y, z, rhw;
    float u, v;
};
constexpr gfx::DWORD kImageVertexFvf = gfx::D3DFVF_XYZRHW | gfx::D3DFVF_TEX1;

}  // namespace

CEnterGameLoading::CEnterGameLoading(gfx::IDirect3DDevice9* device, int screenWidth,
                                     int screenHeight)
    : CSceneLoading(device, screenWidth, screenHeight) {
    expires = false;  // it ends when the own character arrives, however long the load takes
}

CEnterGameLoading::Slide CEnterGameLoading::Load(const char* name) {
    Slide p;
    const int before = PictureCount();
    // A new picture is expected at the end of the list, so with 4 pictures loaded the next has
    // index 4. If the load fails or the count does not grow by exactly one, the Slide keeps its
    // defaults.
    if (LoadTexture(name) && PictureCount() == before + 1) {
        p.texture = Picture(before);
        if (const gfx::D3DXIMAGE_INFO* info = PictureInfo(before)) {
            p.width = info->Width;
            p.height = info->Height;
        }
    }
    return p;
}

void CEnterGameLoading::LoadPictures() {
    Clear();
    for (int i = 0; i < 4; ++i)
        pictures_[i] = Load(kEnterGamePictures[i]);
    for (int i = 0; i < 2; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, kEnterGameAgeFormat, i + 1);
        ages_[i] = Load(name);
    }
    stripPosition_ = 0;
}

// Numbers count from 1, as in lastStrip_: 4 gives pictures_[3], while 0 and 5 give null.
gfx::IDirect3DTexture9* CEnterGameLoading::EnterPicture(int n) const {
    return n >= 1 && n <= 4 ? pictures_[n - 1].texture : nullptr;
}

gfx::IDirect3DTexture9* CEnterGameLoading::AgeMark(int n) const {
    return n >= 1 && n <= 2 ? ages_[n - 1].texture : nullptr;
}

void CEnterGameLoading::DrawImageRect(int x0, int y0, int x1, int y1, gfx::IDirect3DTexture9* t,
                                      uint32_t imageWidth, uint32_t imageHeight) {
    if (!t)
        return;
    gfx::D3DSURFACE_DESC desc{};
    // A zero size is refused because both sizes are divisors below.
    if (gfx::Failed(t->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0)
        return;
    // A texture may be larger than the picture it holds, so the coordinates stop at the picture's
    // edge: 800 pixels in a 1024-wide texture give u = 0.78125.
    const float u = float(imageWidth) / float(desc.Width);
    const float v = float(imageHeight) / float(desc.Height);
    // Direct3D 9 puts pixel centres on whole coordinates and texel centres on halves; the shift by
    // half a pixel lines them up and avoids a blur.
    const float l = float(x0) - 0.5f, r = float(x1) - 0.5f;
    const float top = float(y0) - 0.5f, b = float(y1) - 0.5f;
    // Top left, top right, bottom left, bottom right: the order a strip needs for its two
    // triangles to cover the rectangle.
    const ImageVertex quad[4] = {{l, top, 0, 0.5f, 0, 0},
                                 {r, top, 0, 0.5f, u, 0},
                                 {l, b, 0, 0.5f, 0, v},
                                 {r, b, 0, 0.5f, u, v}};
    gfx::IDirect3DDevice9* d = device_;
    d->SetFVF(kImageVertexFvf);
    d->SetVertexShader(nullptr);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
    d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
    d->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_LINEAR);
    d->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_LINEAR);
    d->SetSamplerState(0, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_NONE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_MODULATE);
    // Ends the texture chain after stage 0, so a stage left on by earlier drawing cannot alter the
    // picture.
    d->SetTextureStageState(1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_DISABLE);
    d->SetTexture(1, nullptr);
    d->SetTexture(0, t);
    d->DrawPrimitiveUP(gfx::D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ImageVertex));
}

void CEnterGameLoading::Render() {
    if (!device_ || deviceLossSeen_)
        return;
    gfx::IDirect3DDevice9* d = device_;
    d->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, kEnterGameClearColor, 1.0f,
             0);
    // BeginScene fails when a scene is still open, so that one is closed and the call tried once
    // more before the frame is given up.
    if (gfx::Failed(d->BeginScene())) {
        d->EndScene();
        if (gfx::Failed(d->BeginScene()))
            return;
    }
    const float sx = float(screenWidth_) / kLoadingBaseWidth;
    const float sy = float(screenHeight_) / kLoadingBaseHeight;
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    // With the depth test off, drawing order alone decides what lies on top.
    d->SetRenderState(gfx::D3DRS_ZENABLE, 0);
    const Slide& back = pictures_[0];
    const int bw = int(float(back.width) * sx), bh = int(float(back.height) * sy);
    DrawImageRect(0, 0, bw, bh, back.texture, back.width, back.height);
    const LoadingServerKindSource kind = GetLoadingServerKindSource();
    // The first mark needs server kind 1 and its own texture. Any other case, including no source
    // for the kind, takes the second mark.
    const bool first = kind && kind() == 1 && ages_[0].texture;
    const Slide& age = first ? ages_[0] : ages_[1];
    // The mark uses the background's rectangle and picture size, so it has to be drawn to the same
    // dimensions to line up.
    DrawImageRect(0, 0, bw, bh, age.texture, back.width, back.height);
    lastAge_ = age.texture ? (first ? 1 : 2) : 0;

    const int p = kEnterGameStripOrder[stripPosition_];
    lastStrip_ = 0;
    // A negative entry in the order table means a frame without a strip, and lastStrip_ then stays
    // 0.
    if (p >= 0) {
        const Slide& strip = pictures_[p];
        const LoadingRect r =
            EnterGameStripRect(screenWidth_, screenHeight_, strip.width, strip.height);
        DrawImageRect(r.left, r.top, r.right, r.bottom, strip.texture, strip.width, strip.height);
        lastStrip_ = p + 1;
    }
    // Runs 0, 1, 2, 3 and back to 0, one step per frame, so the strip's pace follows the frame
    // rate.
    stripPosition_ = (stripPosition_ + 1) % 4;
    ++frames_;
    d->EndScene();
    const gfx::HRESULT hr = d->Present(nullptr, nullptr, nullptr, nullptr);
    if (hr == gfx::D3DERR_DEVICELOST || hr == gfx::D3DERR_DRIVERINTERNALERROR)
        deviceLossSeen_ = true;
}

LoadingRect EnterGameStripRect(int screenWidth, int screenHeight, uint32_t pictureWidth,
                               uint32_t pictureHeight) {
    const float sx = float(screenWidth) / kLoadingBaseWidth;
    const float sy = float(screenHeight) / kLoadingBaseHeight;
    // The bottom edge scales the unscaled sum of top and height, and int() drops fractions. At
    // twice the base width a 300-pixel picture spans 0 to 600.
    return {0, int(kLoadingStripTop * sy), int(float(pictureWidth) * sx),
            int((float(pictureHeight) + kLoadingStripTop) * sy)};
}

void StartEnterGameLoading() {
    CDirectX* app = DirectX();
    gfx::IDirect3DDevice9* device = app ? app->Device() : nullptr;
    if (!device)
        return;
    auto scene = std::make_unique<CEnterGameLoading>(device, app->ScreenWidth(), app->ScreenHeight());
    // Has to come before the hand-over, since the move leaves this pointer empty.
    scene->LoadPictures();
    StartLoadingScreenWith(std::move(scene));
}

void StopEnterGameLoading() {
    // Stops the loading screen only when it is this kind, so another loading scene keeps running.
    if (EnterGameLoading())
        StopLoadingScreen();
}

CEnterGameLoading* EnterGameLoading() {
    // Null both when no loading screen is active and when the active one is of another type.
    return LoadingScreenActive() ? dynamic_cast<CEnterGameLoading*>(SceneLoading()) : nullptr;
}
