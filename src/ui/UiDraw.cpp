/*
 * Draws the interface in two steps: free functions turn textures, grey levels and sizes into raw
 * Direct3D textures, ARGB colours and texture coordinates, and the renderer chosen by UiDraw()
 * puts them on the screen. That is the one set with SetUiRenderer, or else the device renderer.
 * Between BeginSprites and EndSprites the device renderer gathers sprites in one open pass; its
 * other drawing and state methods end that pass first, so things appear in the order of the calls.
 * DrawSpriteRotated stands apart and works on the sprite object its caller passes in.
 */
#include "ui/UiDraw.h"

#include <cmath>
#include <cstring>

#include "app/TRfont.h"
#include "core/EngineContext.h"
#include "core/Texture.h"
#include "framework/Log.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/d3dx/Sprite.h"
#include "ui/UiServices.h"

using namespace platform::gfx;

namespace {

// Draws through the engine's device: textures with a sprite, rectangles as two pre-transformed
// triangles, text through the shell's main font (its string cache and sprite).
class DeviceUiRenderer : public UiRenderer {
public:
    // Scale and position travel in the transform, so the draw call itself gets no position. The
    // sprite object is made on first use and kept for later calls.
    void Sprite(IDirect3DTexture9* texture, int x, int y, int left, int top, int right, int bottom,
                float sx, float sy, uint32_t argb) override {
        IDirect3DDevice9* device = rozu::EngineDevice();
        if (!device)
            return;
        // A sprite object belongs to the device that made it, so a changed device needs a new one.
        // The open pass is ended before the old object is released.
        if (device != spriteDevice_) {
            FlushSprites();
            if (sprite_)
                sprite_->Release();
            sprite_ = nullptr;
            if (D3DXCreateSprite(device, &sprite_) != D3D_OK)
                sprite_ = nullptr;
            // Noted even when the creation failed, so a failure is not retried on each call, but
            // only after the device changes or ReleaseSprite clears this field.
            spriteDevice_ = device;
        }
        if (!sprite_)
            return;
        // A batch's later sprites find these states set by its first one (nothing else draws
        // in between: any other drawing ends the pass first).
        if (!passOpen_) {
            device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
            device->SetRenderState(D3DRS_ALPHAREF, 0);
            device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
            device->SetRenderState(D3DRS_ZENABLE, 0);
            device->SetRenderState(D3DRS_FOGENABLE, 0);
            device->SetRenderState(D3DRS_LIGHTING, 0);
        }
        D3DMATRIX m{};
        m._11 = sx;
        m._22 = sy;
        m._33 = 1.0f;
        m._44 = 1.0f;
        m._41 = static_cast<float>(x);
        m._42 = static_cast<float>(y);
        // The sprite object applies the transform current at each Draw, so sprites sharing one
        // pass can still differ in place and scale.
        sprite_->SetTransform(&m);
        if (!passOpen_) {
            // In a batch the pass keeps the calls' order (no sorting by texture); alone, one
            // sprite has nothing to sort.
            const DWORD sort = batching_ ? 0 : D3DXSPRITE_SORT_TEXTURE;
            if (sprite_->Begin(D3DXSPRITE_ALPHABLEND | sort) != D3D_OK)
                return;
            // Set only after Begin has succeeded, so that FlushSprites does not call End on a pass
            // that was not begun.
            passOpen_ = true;
        }
        RECT src{left, top, right, bottom};
        // Four zeros stand for the whole texture, which the sprite object expects as a null source
        // rectangle.
        bool whole = left == 0 && top == 0 && right == 0 && bottom == 0;
        sprite_->Draw(texture, whole ? nullptr : &src, nullptr, nullptr, argb);
        if (!batching_)
            FlushSprites();
    }

    // Only sets the flag; the pass opens with the first sprite, so a batch without sprites does
    // not touch the device.
    void BeginSprites() override { batching_ = true; }
    void EndSprites() override {
        FlushSprites();
        batching_ = false;
    }
    // Ends the open sprite pass: its sprites reach the device.
    void FlushSprites() {
        if (!passOpen_)
            return;
        passOpen_ = false;
        if (sprite_)
            sprite_->End();
    }

    // Draws with the font's depth sprite in a pass of its own. A source width or height of zero or
    // less selects the whole texture; otherwise the part of that size at the texture's top left is
    // drawn.
    void DepthSprite(IDirect3DTexture9* texture, int x, int y, int srcW, int srcH, float depth,
                     uint32_t argb) override {
        FlushSprites();
        IDirect3DDevice9* device = rozu::EngineDevice();
        TRfont* font = MainTextFont();
        ID3DXSprite* sprite = font ? font->ZSprite() : nullptr;
        if (!device || !sprite)
            return;
        // Depth testing has to be on for the z value placed in the transform to decide what covers
        // the sprite.
        device->SetRenderState(D3DRS_ZENABLE, 1);
        D3DMATRIX m{};
        m._11 = m._22 = m._33 = m._44 = 1.0f;
        m._41 = static_cast<float>(x);
        m._42 = static_cast<float>(y);
        m._43 = depth;
        sprite->SetTransform(&m);
        sprite->Begin(D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_DEPTH_BACKTOFRONT);
        RECT src{0, 0, srcW, srcH};
        sprite->Draw(texture, srcW > 0 && srcH > 0 ? &src : nullptr, nullptr, nullptr, argb);
        sprite->End();
    }

    // Switching on sets clamped addressing, alpha test and blending for windows. Switching off
    // undoes addressing, test and blending alone; fog, the reference value and the blend factors
    // keep their last values.
    void WindowStates(bool on) override {
        FlushSprites();
        IDirect3DDevice9* device = rozu::EngineDevice();
        if (!device)
            return;
        const DWORD address = on ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, on ? 1 : 0);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, on ? 1 : 0);
        if (!on)
            return;
        device->SetRenderState(D3DRS_FOGENABLE, 0);
        // With the greater-than test, alpha 0 to 3 is dropped and 4 is the lowest value drawn.
        device->SetRenderState(D3DRS_ALPHAREF, 3);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }

    // Differs from WindowStates(false) in that it also sets fog, the alpha reference and the blend
    // factors, so code that later enables test or blending finds known values.
    void ResetStates() override {
        FlushSprites();
        IDirect3DDevice9* device = rozu::EngineDevice();
        if (!device)
            return;
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        device->SetRenderState(D3DRS_FOGENABLE, 0);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        device->SetRenderState(D3DRS_ALPHAREF, 3);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }

    // The corners are screen pixels, not world points: the vertex format is pre-transformed, with
    // rhw 1, so no matrix applies. The alpha test, blending and fog settings made here remain
    // after the call.
    void TexturedQuad(IDirect3DTexture9* texture, const UiQuadVertex (&c)[4], uint32_t argb,
                      UiQuadBlend blend) override {
        FlushSprites();
        IDirect3DDevice9* device = rozu::EngineDevice();
        if (!device)
            return;
        struct V {
            float x, y, z, rhw;
            DWORD color;
            float u, v;
        };
        auto at = [&](int i) { return V{c[i].x, c[i].y, 0, 1, argb, c[i].u, c[i].v}; };
        // The corners run around the quad, so 0-1-3 and 1-2-3 are two triangles that share the
        // diagonal from 1 to 3. Corners given in another order would leave a gap or an overlap.
        const V v[6] = {at(0), at(1), at(3), at(1), at(2), at(3)};
        device->SetTexture(0, texture);
        // In Stage, argument 1 is the texture and argument 2 the vertex colour. The first case
        // keeps the texture's colour and multiplies its alpha by that of argb: 255 with 0x80 gives
        // about half opacity. The second multiplies both, and the third takes both from the
        // texture alone.
        switch (blend) {
            case UiQuadBlend::kTextureColourModulatedAlpha:
                Stage(device, D3DTOP_SELECTARG1, D3DTOP_MODULATE);
                break;
            case UiQuadBlend::kModulate:
                Stage(device, D3DTOP_MODULATE, D3DTOP_MODULATE);
                break;
            case UiQuadBlend::kTextureOnly:
                Stage(device, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1);
                break;
        }
        device->SetVertexShader(nullptr);
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        device->SetRenderState(D3DRS_LIGHTING, 0);
        device->SetRenderState(D3DRS_FOGENABLE, 0);
        device->SetRenderState(D3DRS_ZENABLE, 0);
        // Without culling the quad is drawn whichever way its corners wind, as when a caller gives
        // a mirrored rectangle.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        device->SetRenderState(D3DRS_ALPHAREF, 0);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        // Direct3D copies the vertices during this call, so an array on the stack is enough.
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(V));
        // What the rest of the frame expects.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        device->SetRenderState(D3DRS_ZENABLE, 1);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        // Leaves stage 0 with texture colour times vertex colour and the texture's own alpha, the
        // same setting with which WorldLines ends.
        Stage(device, D3DTOP_MODULATE, D3DTOP_SELECTARG1);
    }

    // Takes the points in pairs, one line for each pair, and places them with the device's current
    // transforms. An odd last point is ignored: five points give n / 2 = 2 lines.
    void WorldLines(const float (*points)[3], int count, uint32_t argb) override {
        FlushSprites();
        IDirect3DDevice9* device = rozu::EngineDevice();
        if (!device || count < 2)
            return;
        struct V {
            float x, y, z;
            DWORD color;
        };
        V v[24];
        // Points beyond the 24 that the array holds are dropped; DrawWireBox uses exactly that
        // many.
        const int n = count < 24 ? count : 24;
        for (int i = 0; i < n; ++i)
            v[i] = {points[i][0], points[i][1], points[i][2], argb};
        device->SetTexture(0, nullptr);
        // Both operations select the vertex colour, so the lines show argb without any texture.
        Stage(device, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2);
        device->SetVertexShader(nullptr);
        device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        device->SetRenderState(D3DRS_LIGHTING, 0);
        device->DrawPrimitiveUP(D3DPT_LINELIST, static_cast<UINT>(n / 2), v, sizeof(V));
        Stage(device, D3DTOP_MODULATE, D3DTOP_SELECTARG1);
    }

    // Fixes the arguments as well as the operations of stage 0, so SELECTARG1 means the texture
    // and SELECTARG2 the vertex colour whatever was set before.
    static void Stage(IDirect3DDevice9* device, D3DTEXTUREOP colour, D3DTEXTUREOP alpha) {
        device->SetTextureStageState(0, D3DTSS_COLOROP, colour);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, alpha);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    }

    void DepthColorRect(int x1, int y1, int x2, int y2, float depth, uint32_t argb) override {
        Rect(x1, y1, x2, y2, depth, argb);
    }

    void ColorRect(int x1, int y1, int x2, int y2, uint32_t argb) override {
        Rect(x1, y1, x2, y2, 0.0f, argb);
    }

    // Fills the rectangle with two triangles. Lighting, fog and depth testing stay off and
    // blending stays on afterwards, so whatever draws next has to set the states it depends on.
    void Rect(int x1, int y1, int x2, int y2, float z, uint32_t argb) {
        FlushSprites();
        IDirect3DDevice9* device = rozu::EngineDevice();
        if (!device)
            return;
        struct V {
            float x, y, z, rhw;
            DWORD color;
        };
        const float l = static_cast<float>(x1), t = static_cast<float>(y1);
        const float r = static_cast<float>(x2), b = static_cast<float>(y2);
        V v[6] = {{l, t, z, 1, argb}, {r, t, z, 1, argb}, {l, b, z, 1, argb},
                  {r, t, z, 1, argb}, {r, b, z, 1, argb}, {l, b, z, 1, argb}};
        device->SetTexture(0, nullptr);
        // The colour and its alpha come from the vertices whatever the world's passes left in
        // the stages' arguments, and no second stage mixes in: a pass that left an argument on
        // the texture or the factor drew the interface's translucent shades opaque.
        Stage(device, D3DTOP_SELECTARG2, D3DTOP_SELECTARG2);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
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
        // Sprites gathered before this call must reach the device first, or the text would end up
        // beneath them.
        FlushSprites();
        TRfont* font = MainTextFont();
        if (!font)
            return;
        RECT r{x1, y1, x2, y2};
        font->DrawText(text, length, &r, format, argb);
    }

    // Both fields are cleared together: if the device were still remembered, the next Sprite call
    // would see no change, make no new object and draw nothing.
    void ReleaseSprite() {
        FlushSprites();
        if (sprite_)
            sprite_->Release();
        sprite_ = nullptr;
        spriteDevice_ = nullptr;
    }

private:
    // Owned by the renderer; released on a device change and in ReleaseSprite.
    ID3DXSprite* sprite_ = nullptr;
    // Kept for comparison with the current device; no reference is taken on it.
    IDirect3DDevice9* spriteDevice_ = nullptr;
    bool batching_ = false;  // inside BeginSprites / EndSprites
    bool passOpen_ = false;  // sprite_ has begun and holds sprites not yet drawn
};

DeviceUiRenderer& DeviceRenderer() {
    static DeviceUiRenderer renderer;
    return renderer;
}

// Not owned. Null selects the device renderer.
UiRenderer* g_renderer = nullptr;

}  // namespace

UiRenderer& UiDraw() {
    return g_renderer ? *g_renderer : DeviceRenderer();
}

// The pointer is stored as it is, so the renderer must outlive its use here; passing null goes
// back to the device renderer.
void SetUiRenderer(UiRenderer* renderer) {
    g_renderer = renderer;
}

void ReleaseUiDeviceObjects() {
    // Addresses the device renderer directly and not through UiDraw(), so its sprite is released
    // even while another renderer is set. The next sprite drawn makes a new one.
    DeviceRenderer().ReleaseSprite();
}

// A null texture passes through as null, which lets the draw functions cover both a missing object
// and a missing Direct3D texture with one test.
IDirect3DTexture9* DrawableTexture(rozu::cTexture* texture) {
    return texture ? texture->GetD3DTexture() : nullptr;
}

namespace {

// The texture's own size (a picture may have been padded to a larger texture).
bool TextureSize(IDirect3DTexture9* t, float* w, float* h) {
    // A failed query or a zero side gives false and leaves both results unwritten, so callers that
    // return on false do not divide by zero.
    D3DSURFACE_DESC desc{};
    if (Failed(t->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0)
        return false;
    *w = static_cast<float>(desc.Width);
    *h = static_cast<float>(desc.Height);
    return true;
}

}  // namespace

// Only the low eight bits count: 0x80 gives 0xFF808080, and 256 wraps to black.
uint32_t GreyColor(int grey) {
    return 0xFF000000u + static_cast<uint32_t>(grey & 0xFF) * 0x010101u;
}

// Each part is masked to eight bits, so the sum cannot carry into a neighbour: alpha 128 with grey
// 255 gives 0x80FFFFFF.
uint32_t AlphaGreyColor(int alpha, int grey) {
    return static_cast<uint32_t>(alpha & 0xFF) * 0x1000000u +
           static_cast<uint32_t>(grey & 0xFF) * 0x010101u;
}

// The third and fourth arguments are ignored and the picture keeps its own size. It is placed one
// pixel below y1, as in DrawTextureAlpha and DrawTextureScaled, but not in DrawTextureRegion.
void DrawTexture(int x1, int y1, int, int, rozu::cTexture* texture, int grey) {
    if (IDirect3DTexture9* t = DrawableTexture(texture))
        UiDraw().Sprite(t, x1, y1 + 1, 0, 0, 0, 0, 1.0f, 1.0f, GreyColor(grey));
}

void DrawTextureAlpha(int x, int y, int, int, rozu::cTexture* texture, int alpha, int grey) {
    if (IDirect3DTexture9* t = DrawableTexture(texture))
        UiDraw().Sprite(t, x, y + 1, 0, 0, 0, 0, 1.0f, 1.0f, AlphaGreyColor(alpha, grey));
}

// The four edges are in texels of the texture. All four at zero draw the whole texture, by the
// rule in Sprite.
void DrawTextureRegion(int x, int y, int left, int top, int right, int bottom,
                       rozu::cTexture* texture, int grey) {
    if (IDirect3DTexture9* t = DrawableTexture(texture))
        UiDraw().Sprite(t, x, y, left, top, right, bottom, 1.0f, 1.0f, GreyColor(grey));
}

void DrawTextureScaled(int x, int y, int width, int height, rozu::cTexture* texture, int grey) {
    // The scale is taken against the texture's own size: the loader stretches a picture whose
    // sides are not powers of two to the next ones, and the sprite draws the whole texture.
    IDirect3DTexture9* t = DrawableTexture(texture);
    float tw = 0, th = 0;
    if (!t || !TextureSize(t, &tw, &th))
        return;
    // A width of 100 over a texture 128 texels wide gives a scale of 0.78125.
    UiDraw().Sprite(t, x, y + 1, 0, 0, 0, 0, static_cast<float>(width) / tw,
                    static_cast<float>(height) / th, GreyColor(grey));
}

// A rectangle is dropped as a whole, not clipped, when one of its coordinates lies more than about
// a screen away. On a screen 800 wide, x may run from -800 to 1599.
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

// Works from a fixed width for each byte and does not ask the font. A negative length means up to
// the terminator, null or empty text measures zero, and either result pointer may be null.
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
    // A negative length means the whole string. The test for zero comes after this step, so an
    // empty string is also left out.
    if (length < 0)
        length = static_cast<int>(std::strlen(text));
    if (length == 0)
        return;
    UiDraw().Text(text, length, x1, y1, x2, y2, format, argb);
}

// Width and height are ignored: the zeros passed on make DepthSprite take the whole texture.
void DrawTextureDepth(int x, int y, int, int, float depth, rozu::cTexture* texture, uint32_t argb) {
    if (IDirect3DTexture9* t = DrawableTexture(texture))
        UiDraw().DepthSprite(t, x, y, 0, 0, depth, argb);
}

void DrawTextureDepthClip(int x1, int y1, int x2, int y2, float depth, rozu::cTexture* texture) {
    IDirect3DTexture9* t = DrawableTexture(texture);
    // An empty rectangle has to stop here, because DepthSprite would read a zero size as the whole
    // texture.
    if (!t || x2 <= x1 || y2 <= y1)
        return;
    // The rectangle's size becomes the source size, so the picture is cut at its right and bottom
    // edges and not scaled.
    UiDraw().DepthSprite(t, x1, y1, x2 - x1, y2 - y1, depth, 0xFFFFFFFFu);
}

// Applies the same limits as DrawColorRect: one coordinate too far out drops the whole rectangle.
void DrawColorRectDepth(int x1, int y1, int x2, int y2, float depth, uint32_t argb) {
    const int w = UiShell().ScreenWidth(), h = UiShell().ScreenHeight();
    auto inX = [w](int v) { return v >= -w && v < 2 * w; };
    auto inY = [h](int v) { return v >= -h && v < 2 * h; };
    if (!inX(x1) || !inX(x2) || !inY(y1) || !inY(y2))
        return;
    UiDraw().DepthColorRect(x1, y1, x2, y2, depth, argb);
}

namespace {

// White leaves a multiplied texture colour unchanged, so only the opacity varies: 128 gives
// 0x80FFFFFF.
uint32_t AlphaWhite(int alpha) {
    return static_cast<uint32_t>(alpha & 0xFF) * 0x1000000u + 0xFFFFFFu;
}

// An axis-aligned quad; shift moves it by half a pixel so that texels fall on pixels.
void Rect(IDirect3DTexture9* t, float x1, float y1, float x2, float y2, float u1, float v1,
          float u2, float v2, uint32_t argb, UiQuadBlend blend, bool shift) {
    // Direct3D 9 puts pixel centres at whole coordinates, so a left edge at 10 is moved to 9.5,
    // the outer edge of that pixel.
    const float s = shift ? 0.5f : 0.0f;
    // The order is top left, top right, bottom right, bottom left, going around as TexturedQuad's
    // triangles need.
    const UiQuadVertex c[4] = {{x1 - s, y1 - s, u1, v1},
                               {x2 - s, y1 - s, u2, v1},
                               {x2 - s, y2 - s, u2, v2},
                               {x1 - s, y2 - s, u1, v2}};
    UiDraw().TexturedQuad(t, c, argb, blend);
}

}  // namespace

// Shows one texel for each pixel from the texture's top left: 64 pixels of a texture 128 wide end
// at u = 0.5. Past the texture's edge, clamping repeats the last texels.
void DrawTextureQuad(int x1, int y1, int x2, int y2, rozu::cTexture* texture, int alpha) {
    IDirect3DTexture9* t = DrawableTexture(texture);
    float tw = 0, th = 0;
    if (!t || !TextureSize(t, &tw, &th))
        return;
    Rect(t, float(x1), float(y1), float(x2), float(y2), 0, 0, float(x2 - x1) / tw,
         float(y2 - y1) / th, AlphaWhite(alpha), UiQuadBlend::kTextureColourModulatedAlpha, true);
}

// Stretches the whole texture over the rectangle, so its size need not be known.
void DrawTextureQuadF(float x1, float y1, float x2, float y2, rozu::cTexture* texture, int alpha) {
    if (IDirect3DTexture9* t = DrawableTexture(texture))
        Rect(t, x1, y1, x2, y2, 0, 0, 1, 1, AlphaWhite(alpha),
             UiQuadBlend::kTextureColourModulatedAlpha, true);
}

// Scales the srcW by srcH part at the texture's top left to width by height. Both the colour and
// the alpha of argb multiply the texture.
void DrawTextureQuadRegion(int x, int y, int srcW, int srcH, rozu::cTexture* texture, int width,
                           int height, uint32_t argb) {
    IDirect3DTexture9* t = DrawableTexture(texture);
    float tw = 0, th = 0;
    if (!t || !TextureSize(t, &tw, &th))
        return;
    Rect(t, float(x), float(y), float(x + width), float(y + height), 0, 0, float(srcW) / tw,
         float(srcH) / th, argb, UiQuadBlend::kModulate, true);
}

// The first four values are the visible part; origin and size place the full picture, so cutting
// the visible part does not shift or stretch what remains. With origin 100, size 50, used extent
// 50 and a texture 64 wide, x = 110 shows u = 10 / 50 * 50 / 64 = 0.15625.
void DrawTextureClipped(int x1, int y1, int x2, int y2, rozu::cTexture* texture, int grey,
                        int originX, int originY, int sizeW, int sizeH, int usedW, int usedH) {
    IDirect3DTexture9* t = DrawableTexture(texture);
    float tw = 0, th = 0;
    if (!t || sizeW <= 0 || sizeH <= 0 || !TextureSize(t, &tw, &th))
        return;
    // Screen point p shows texel (p - origin) / size x used extent.
    auto u = [&](int px) { return float(px - originX) / float(sizeW) * float(usedW) / tw; };
    auto v = [&](int py) { return float(py - originY) / float(sizeH) * float(usedH) / th; };
    Rect(t, float(x1), float(y1), float(x2), float(y2), u(x1), v(y1), u(x2), v(y2), GreyColor(grey),
         UiQuadBlend::kTextureOnly, false);
}

// With the used extent equal to the size, one pixel shows one texel.
void DrawTextureClippedFull(int x1, int y1, int x2, int y2, rozu::cTexture* texture, int grey,
                            int originX, int originY, int sizeW, int sizeH) {
    DrawTextureClipped(x1, y1, x2, y2, texture, grey, originX, originY, sizeW, sizeH, sizeW, sizeH);
}

// Expects a direction of unit length. (1, 0) gives a quarter turn and (-1, 0) the same turn
// negative; (0, -1) gives zero, and (0, 1) gives minus half a turn because dx is not above zero.
float DirectionAngle(float dx, float dz) {
    // Rounding can push the value slightly past 1, where acos would return NaN.
    const float c = std::fmax(-1.0f, std::fmin(1.0f, -dz));
    const float theta = std::acos(c);
    return dx > 0 ? theta : -theta;
}

void DrawTextureRotated(int x1, int y1, int x2, int y2, rozu::cTexture* texture, int grey, float dx,
                        float /*dy*/, float dz) {
    IDirect3DTexture9* t = DrawableTexture(texture);
    if (!t)
        return;
    const float theta = DirectionAngle(dx, dz);
    const float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f;
    const float hw = (x2 - x1) * 0.5f, hh = (y2 - y1) * 0.5f;
    const float cs = std::cos(theta), sn = std::sin(theta);
    // Turned clockwise on the screen for a positive angle (y grows downwards).
    auto corner = [&](float ox, float oy, float u, float v) {
        // A quarter turn has cosine 0 and sine 1, so the top left corner (-hw, -hh) moves to (cx +
        // hh, cy - hw), at the upper right.
        return UiQuadVertex{cx + ox * cs - oy * sn, cy + ox * sn + oy * cs, u, v};
    };
    const UiQuadVertex c[4] = {corner(-hw, -hh, 0, 0), corner(hw, -hh, 1, 0), corner(hw, hh, 1, 1),
                               corner(-hw, hh, 0, 1)};
    UiDraw().TexturedQuad(t, c, GreyColor(grey), UiQuadBlend::kTextureOnly);
}

// Width and height are the picture's size before scaling, and x and y its unscaled top left. The
// picture grows and turns about the centre of that area. The sprite must not be inside a Begin and
// End pair of its own.
void DrawSpriteRotated(ID3DXSprite* sprite, int x, int y, int width, int height,
                       rozu::cTexture* texture, float angle, float scaleX, float scaleY) {
    IDirect3DTexture9* t = DrawableTexture(texture);
    if (!sprite || !t)
        return;
    const float cx = x + width * 0.5f, cy = y + height * 0.5f;
    const float cs = std::cos(angle), sn = std::sin(angle);
    // Scaling, then the turn about the texture's centre, then the move to the centre on screen.
    const float hw = width * 0.5f, hh = height * 0.5f;
    D3DMATRIX m{};
    m._11 = scaleX * cs;
    m._12 = scaleX * sn;
    m._21 = -scaleY * sn;
    m._22 = scaleY * cs;
    m._33 = 1.0f;
    m._44 = 1.0f;
    // Chosen so that the point (hw, hh) of the texture lands on (cx, cy). With x = 10, width 20,
    // no turn and scale 2, this is 20 - 10 * 2 = 0, so the picture spans 0 to 40 around 20.
    m._41 = cx - (hw * m._11 + hh * m._21);
    m._42 = cy - (hw * m._12 + hh * m._22);
    sprite->SetTransform(&m);
    sprite->Begin(D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_TEXTURE);
    // A failed draw is logged and control still reaches End, which closes the pass begun above.
    if (Failed(sprite->Draw(t, nullptr, nullptr, nullptr, 0xFFFFFFFFu)))
        ObjectDebugPrint("Sprite Draw() 실패!!");
    sprite->End();
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    // The sprite object keeps its transform, so without this its next user would inherit the turn
    // and scale.
    sprite->SetTransform(&identity);
}

void DrawWireBox(float minX, float minY, float minZ, float maxX, float maxY, float maxZ) {
    // Corners 0 to 3 go around the face at minZ, and 4 to 7 follow in the same order at maxZ.
    const float p[8][3] = {{minX, minY, minZ}, {maxX, minY, minZ}, {maxX, maxY, minZ},
                           {minX, maxY, minZ}, {minX, minY, maxZ}, {maxX, minY, maxZ},
                           {maxX, maxY, maxZ}, {minX, maxY, maxZ}};
    // Four edges on each of the two faces, then four that join corner n to corner n + 4.
    constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                   {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    float lines[24][3];
    // Edge e fills points 2e and 2e + 1, as WorldLines expects pairs: edge 8 copies corners 0 and
    // 4 to points 16 and 17.
    for (int e = 0; e < 12; ++e)
        for (int k = 0; k < 2; ++k)
            for (int a = 0; a < 3; ++a)
                lines[e * 2 + k][a] = p[kEdges[e][k]][a];
    UiDraw().WorldLines(lines, 24, 0xFFFF0000u);
}
