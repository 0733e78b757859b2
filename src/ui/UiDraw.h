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
class ID3DXSprite;
}  // namespace platform::gfx

// One corner of a textured quad in screen pixels (pre-transformed), with its texture pair.
struct UiQuadVertex {
    float x, y, u, v;
};
// How the quad's texture stage combines texture and vertex colour.
enum class UiQuadBlend {
    kTextureColourModulatedAlpha,  // colour from the texture, alpha texture x vertex
    kModulate,                     // colour and alpha texture x vertex
    kTextureOnly,                  // colour and alpha from the texture alone
};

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
    // The depth-sorted forms (world labels): the top-left srcW x srcH texels (0, 0: the whole
    // texture) at (x, y) at the depth, and a rectangle whose vertices lie at the depth. By
    // default drawn as the flat forms.
    virtual void DepthSprite(platform::gfx::IDirect3DTexture9* texture, int x, int y, int srcW,
                             int srcH, float /*depth*/, uint32_t argb) {
        Sprite(texture, x, y, 0, 0, srcW, srcH, 1.0f, 1.0f, argb);
    }
    virtual void DepthColorRect(int x1, int y1, int x2, int y2, float /*depth*/, uint32_t argb) {
        ColorRect(x1, y1, x2, y2, argb);
    }
    // A frame window's drawing states: on sets clamp addressing, fog off, alpha test (greater
    // than 3) and alpha blending (source alpha over inverse source alpha); off turns the alpha
    // test and blending off and puts wrap addressing back.
    virtual void WindowStates(bool /*on*/) {}
    // The states the notice container leaves for what draws after it: wrap addressing, fog,
    // alpha test and blending off, the alpha test's reference 3 and "greater", blending source
    // alpha over inverse source alpha.
    virtual void ResetStates() {}
    // Two triangles over the four corners (top-left, top-right, bottom-right, bottom-left) with
    // alpha test, clamp addressing and no mip filter; the states are put back afterwards.
    virtual void TexturedQuad(platform::gfx::IDirect3DTexture9* /*texture*/,
                              const UiQuadVertex (&/*corners*/)[4], uint32_t /*argb*/,
                              UiQuadBlend /*blend*/) {}
    // Red lines in the current world transform, two points each.
    virtual void WorldLines(const float (* /*points*/)[3], int /*count*/, uint32_t /*argb*/) {}
    // Between the two, Sprite calls may share one sprite pass (one saving and restoring of the
    // device states around them); they still come out in their order and before any other
    // drawing that follows them. By default each sprite is drawn on its own.
    virtual void BeginSprites() {}
    virtual void EndSprites() {}
};

UiRenderer& UiDraw();
void SetUiRenderer(UiRenderer* renderer);  // null: back to the device renderer

// The sprites drawn while it lives share a sprite pass of the renderer it was made with.
class UiSpriteBatch {
public:
    UiSpriteBatch() : renderer_(UiDraw()) { renderer_.BeginSprites(); }
    ~UiSpriteBatch() { renderer_.EndSprites(); }
    UiSpriteBatch(const UiSpriteBatch&) = delete;
    UiSpriteBatch& operator=(const UiSpriteBatch&) = delete;

private:
    UiRenderer& renderer_;
};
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

// The whole texture at (x, y) through the depth-sorted sprite at the depth; x2, y2 are not used.
void DrawTextureDepth(int x, int y, int x2, int y2, float depth, rozu::cTexture* texture,
                      uint32_t argb);
// As DrawTextureDepth in white, showing only the top-left (x2 - x1) x (y2 - y1) texels.
void DrawTextureDepthClip(int x1, int y1, int x2, int y2, float depth, rozu::cTexture* texture);
// As DrawColorRect with the vertices at the depth.
void DrawColorRectDepth(int x1, int y1, int x2, int y2, float depth, uint32_t argb);

// Quads (one texel per pixel where the texture is as large as the rectangle).
// The rectangle filled from the texture's top-left at one texel per pixel, colour alpha x
// 0x1000000 + 0xFFFFFF.
void DrawTextureQuad(int x1, int y1, int x2, int y2, rozu::cTexture* texture, int alpha);
// The whole texture stretched onto the rectangle.
void DrawTextureQuadF(float x1, float y1, float x2, float y2, rozu::cTexture* texture, int alpha);
// The top-left srcW x srcH texels stretched onto (x, y, x + width, y + height).
void DrawTextureQuadRegion(int x, int y, int srcW, int srcH, rozu::cTexture* texture, int width,
                           int height, uint32_t argb);
// Part of a picture placed with its top-left at (originX, originY) and the size sizeW x sizeH on
// the screen, of which the texture holds the first usedW x usedH texels: only the rectangle
// (x1, y1, x2, y2) is drawn (map views). Colour and alpha come from the texture alone.
void DrawTextureClipped(int x1, int y1, int x2, int y2, rozu::cTexture* texture, int grey,
                        int originX, int originY, int sizeW, int sizeH, int usedW, int usedH);
void DrawTextureClippedFull(int x1, int y1, int x2, int y2, rozu::cTexture* texture, int grey,
                            int originX, int originY, int sizeW, int sizeH);
// The whole texture on a quad of the rectangle's size about its centre, turned about the
// screen's z axis by acos(-dz), negated when dx <= 0 (the map views' direction arrows).
void DrawTextureRotated(int x1, int y1, int x2, int y2, rozu::cTexture* texture, int grey, float dx,
                        float dy, float dz);
// The angle DrawTextureRotated turns by for a direction.
float DirectionAngle(float dx, float dz);
// The whole texture through the sprite, rotated by angle (radians) and scaled about the centre
// (x + width / 2, y + height / 2).
void DrawSpriteRotated(platform::gfx::ID3DXSprite* sprite, int x, int y, int width, int height,
                       rozu::cTexture* texture, float angle, float scaleX, float scaleY);
// The twelve edges of the box as red lines in the current world transform.
void DrawWireBox(float minX, float minY, float minZ, float maxX, float maxY, float maxZ);
