#pragma once
// The drawing helpers every window uses: textures and coloured rectangles in screen pixels, and
// text. They go through one renderer, by default the engine's device; tests install a renderer
// that records the draws.
#include <cstdint>

namespace rozu {
class cTexture;
}
namespace platform::gfx {
class IDirect3DTexture9;
}

// Text format bits of DrawUiText.
namespace UiTextFormat {
constexpr uint32_t kLeftTop = 0;
constexpr uint32_t kCenter = 1;
constexpr uint32_t kVCenter = 4;
}  // namespace UiTextFormat

class UiRenderer {
public:
    virtual ~UiRenderer() = default;
    // The source rectangle (all zero = the whole texture) at (x, y), scaled by (sx, sy).
    virtual void Sprite(platform::gfx::IDirect3DTexture9* texture, int x, int y, int left, int top,
                        int right, int bottom, float sx, float sy, uint32_t argb) = 0;
    virtual void ColorRect(int x1, int y1, int x2, int y2, uint32_t argb) = 0;
    virtual void Text(const char* text, int length, int x1, int y1, int x2, int y2, uint32_t format,
                      uint32_t argb) = 0;
};

UiRenderer& UiDraw();
void SetUiRenderer(UiRenderer* renderer);  // null: back to the device renderer
// Drops the device renderer's sprite (before a device reset or release); made again on use.
void ReleaseUiDeviceObjects();

// A texture is drawn only when it is a real handle with device data; nothing is inferred from
// the handle's address.
platform::gfx::IDirect3DTexture9* DrawableTexture(rozu::cTexture* texture);

uint32_t GreyColor(int grey);                  // 0xFF000000 + grey * 0x010101
uint32_t AlphaGreyColor(int alpha, int grey);  // alpha * 0x1000000 + grey * 0x010101

// The whole texture at its own size with its top-left at (x1, y1 + 1); x2, y2 are not used.
void DrawTexture(int x1, int y1, int x2, int y2, rozu::cTexture* texture, int grey);
void DrawTextureAlpha(int x, int y, int, int, rozu::cTexture* texture, int alpha, int grey);
void DrawTextureRegion(int x, int y, int left, int top, int right, int bottom,
                       rozu::cTexture* texture, int grey);
void DrawTextureScaled(int x, int y, int width, int height, rozu::cTexture* texture, int grey);
// Skipped unless x1 and x2 lie in [-W, 2W) and y1 and y2 in [-H, 2H) of the screen W x H.
void DrawColorRect(int x1, int y1, int x2, int y2, uint32_t argb);
void DrawShadeRect(int x1, int y1, int x2, int y2, int alpha, int grey);
// The size the main font's measuring mode gives: 6 pixels a character, 14 high (0 x 0 for an
// empty text); length -1 takes the text's length.
void MeasureUiText(const char* text, int length, int* width, int* height);
constexpr int kUiTextCharWidth = 6;
constexpr int kUiTextHeight = 14;
// The main font's text in the rectangle; length -1 takes the text's length; 0 draws nothing.
void DrawUiText(const char* text, int length, int x1, int y1, int x2, int y2, uint32_t format,
                uint32_t argb);
