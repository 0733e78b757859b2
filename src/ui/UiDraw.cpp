#include "ui/UiDraw.h"

#include <cmath>
#include <cstring>

#include "app/TRfont.h"
#include "core/EngineContext.h"
#include "core/Texture.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/d3dx/Sprite.h"
#include "ui/UiServices.h"

using namespace platform::gfx;

namespace {

// Draws through the engine's device: textures with a sprite, rectangles as two pre-transformed
// triangles, text through the shell's main font (its string cache and sprite).
class DeviceUiRenderer : public UiRenderer {
public:
    void Sprite(IDirect3DTexture9* texture, int x, int y, int left, int top, int right, int bottom,
                float sx, float sy, uint32_t argb) override {
        IDirect3DDevice9* device = rozu::EngineDevice();
        if (!device)
            return;
        if (device != spriteDevice_) {
            if (sprite_)
                sprite_->Release();
            sprite_ = nullptr;
            if (D3DXCreateSprite(device, &sprite_) != D3D_OK)
                sprite_ = nullptr;
            spriteDevice_ = device;
        }
        if (!sprite_)
            return;
        device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        device->SetRenderState(D3DRS_ALPHAREF, 0);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        device->SetRenderState(D3DRS_ZENABLE, 0);
        device->SetRenderState(D3DRS_FOGENABLE, 0);
        device->SetRenderState(D3DRS_LIGHTING, 0);
        D3DMATRIX m{};
        m._11 = sx;
        m._22 = sy;
        m._33 = 1.0f;
        m._44 = 1.0f;
        m._41 = static_cast<float>(x);
        m._42 = static_cast<float>(y);
        sprite_->SetTransform(&m);
        sprite_->Begin(D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_TEXTURE);
        RECT src{left, top, right, bottom};
        bool whole = left == 0 && top == 0 && right == 0 && bottom == 0;
        sprite_->Draw(texture, whole ? nullptr : &src, nullptr, nullptr, argb);
        sprite_->End();
    }

    void ColorRect(int x1, int y1, int x2, int y2, uint32_t argb) override {
        IDirect3DDevice9* device = rozu::EngineDevice();
        if (!device)
            return;
        struct V {
            float x, y, z, rhw;
            DWORD color;
        };
        const float l = static_cast<float>(x1), t = static_cast<float>(y1);
        const float r = static_cast<float>(x2), b = static_cast<float>(y2);
        V v[6] = {{l, t, 0, 1, argb}, {r, t, 0, 1, argb}, {l, b, 0, 1, argb},
                  {r, t, 0, 1, argb}, {r, b, 0, 1, argb}, {l, b, 0, 1, argb}};
        device->SetTexture(0, nullptr);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        device->SetVertexShader(nullptr);
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        device->SetRenderState(D3DRS_LIGHTING, 0);
        device->SetRenderState(D3DRS_FOGENABLE, 0);
        device->SetRenderState(D3DRS_ZENABLE, 0);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(V));
    }

    void Text(const char* text, int length, int x1, int y1, int x2, int y2, uint32_t format,
              uint32_t argb) override {
        TRfont* font = MainTextFont();
        if (!font)
            return;
        RECT r{x1, y1, x2, y2};
        font->DrawText(text, length, &r, format, argb);
    }

    void ReleaseSprite() {
        if (sprite_)
            sprite_->Release();
        sprite_ = nullptr;
        spriteDevice_ = nullptr;
    }

private:
    ID3DXSprite* sprite_ = nullptr;
    IDirect3DDevice9* spriteDevice_ = nullptr;
};

DeviceUiRenderer& DeviceRenderer() {
    static DeviceUiRenderer renderer;
    return renderer;
}

UiRenderer* g_renderer = nullptr;

}  // namespace

UiRenderer& UiDraw() {
    return g_renderer ? *g_renderer : DeviceRenderer();
}

void SetUiRenderer(UiRenderer* renderer) {
    g_renderer = renderer;
}

void ReleaseUiDeviceObjects() {
    DeviceRenderer().ReleaseSprite();
}

IDirect3DTexture9* DrawableTexture(rozu::cTexture* texture) {
    return texture ? texture->GetD3DTexture() : nullptr;
}

uint32_t GreyColor(int grey) {
    return 0xFF000000u + static_cast<uint32_t>(grey & 0xFF) * 0x010101u;
}

uint32_t AlphaGreyColor(int alpha, int grey) {
    return static_cast<uint32_t>(alpha & 0xFF) * 0x1000000u +
           static_cast<uint32_t>(grey & 0xFF) * 0x010101u;
}

void DrawTexture(int x1, int y1, int, int, rozu::cTexture* texture, int grey) {
    if (IDirect3DTexture9* t = DrawableTexture(texture))
        UiDraw().Sprite(t, x1, y1 + 1, 0, 0, 0, 0, 1.0f, 1.0f, GreyColor(grey));
}

void DrawTextureAlpha(int x, int y, int, int, rozu::cTexture* texture, int alpha, int grey) {
    if (IDirect3DTexture9* t = DrawableTexture(texture))
        UiDraw().Sprite(t, x, y + 1, 0, 0, 0, 0, 1.0f, 1.0f, AlphaGreyColor(alpha, grey));
}

void DrawTextureRegion(int x, int y, int left, int top, int right, int bottom,
                       rozu::cTexture* texture, int grey) {
    if (IDirect3DTexture9* t = DrawableTexture(texture))
        UiDraw().Sprite(t, x, y, left, top, right, bottom, 1.0f, 1.0f, GreyColor(grey));
}

void DrawTextureScaled(int x, int y, int width, int height, rozu::cTexture* texture, int grey) {
    IDirect3DTexture9* t = DrawableTexture(texture);
    if (!t)
        return;
    const float tw = static_cast<float>(texture->Info().width);
    const float th = static_cast<float>(texture->Info().height);
    if (tw <= 0 || th <= 0)
        return;
    UiDraw().Sprite(t, x, y + 1, 0, 0, 0, 0, static_cast<float>(width) / tw,
                    static_cast<float>(height) / th, GreyColor(grey));
}

void DrawColorRect(int x1, int y1, int x2, int y2, uint32_t argb) {
    const int w = UiShell().ScreenWidth(), h = UiShell().ScreenHeight();
    auto inX = [w](int v) { return v >= -w && v < 2 * w; };
    auto inY = [h](int v) { return v >= -h && v < 2 * h; };
    if (!inX(x1) || !inX(x2) || !inY(y1) || !inY(y2))
        return;
    UiDraw().ColorRect(x1, y1, x2, y2, argb);
}

void DrawShadeRect(int x1, int y1, int x2, int y2, int alpha, int grey) {
    DrawColorRect(x1, y1, x2, y2, AlphaGreyColor(alpha, grey));
}

void MeasureUiText(const char* text, int length, int* width, int* height) {
    if (length < 0)
        length = text ? static_cast<int>(std::strlen(text)) : 0;
    const bool empty = !text || length <= 0;
    if (width)
        *width = empty ? 0 : kUiTextCharWidth * length;
    if (height)
        *height = empty ? 0 : kUiTextHeight;
}

void DrawUiText(const char* text, int length, int x1, int y1, int x2, int y2, uint32_t format,
                uint32_t argb) {
    if (!text)
        return;
    if (length < 0)
        length = static_cast<int>(std::strlen(text));
    if (length == 0)
        return;
    UiDraw().Text(text, length, x1, y1, x2, y2, format, argb);
}
