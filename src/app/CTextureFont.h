#pragma once
// The application's label font: the text labels that float over characters and monsters
// (names, titles, guild names, speech balloons), optionally outlined, boxed, and with the two
// target arrows; the text goes through the main font's cache and its depth-sorted sprite.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/gfx/Types.h"
#include "platform/gfx/d3dx/D3DXMath.h"

namespace platform::gfx {
class IDirect3DDevice9;
class ID3DXSprite;
}  // namespace platform::gfx

// DrawLabel flags.
constexpr uint32_t kLabelBalloon = 0x80000;
constexpr uint32_t kLabelArrows = 0x800;
constexpr uint32_t kLabelArrowsWide = 0x80;
constexpr uint32_t kLabelOutline = 0x8000;

constexpr platform::gfx::D3DCOLOR kLabelBoxColour = 0x96000000;
constexpr platform::gfx::D3DCOLOR kLabelFrameColour = 0xFF969696;
constexpr platform::gfx::D3DCOLOR kLabelShadowColour = 0xFF202020;
constexpr platform::gfx::D3DCOLOR kLabelArrowColour = 0xFFFFFFFF;
constexpr const char* kLabelArrowLeft = "..\\datas\\interface\\DATA\\target_left.bmp";
constexpr const char* kLabelArrowRight = "..\\datas\\interface\\DATA\\target_right.bmp";

// The interface's depth-sorted drawing and texture loading that labels use; defaults draw
// rectangles and arrows nowhere. The text itself goes through the main font's cache and its
// depth-sorted sprite.
struct LabelPainter {
    std::function<void(const platform::gfx::RECT& r, platform::gfx::D3DCOLOR c, float depth)>
        fillRect;
    std::function<void(uintptr_t texture, const platform::gfx::RECT& r, platform::gfx::D3DCOLOR c,
                       float depth)>
        drawTexture;
    std::function<uintptr_t(const char* path)> loadTexture;  // shared by name
};
void SetLabelPainter(LabelPainter painter);
// Sees every text rectangle of a label in place of the main font (tests; empty: the font).
using LabelTextProbe = std::function<void(const char* text, int length,
                                          const platform::gfx::RECT& r, uint32_t flags,
                                          platform::gfx::D3DCOLOR c)>;
void SetLabelTextProbeForTests(LabelTextProbe probe);
const LabelPainter& GetLabelPainter();

class CTextureFont {
public:
    CTextureFont(const char* name, int height, int flags);
    ~CTextureFont();
    CTextureFont(const CTextureFont&) = delete;
    CTextureFont& operator=(const CTextureFont&) = delete;

    int InitDeviceObjects(platform::gfx::IDirect3DDevice9* device);
    int RestoreDeviceObjects() { return 0; }
    int InvalidateDeviceObjects();
    int DeleteDeviceObjects();
    void Destroy();
    int DrawLabel(float x, float y, float depth, platform::gfx::D3DCOLOR colour, const char* text,
                  uint32_t flags);

    const std::string& FontName() const { return name_; }
    int FontHeight() const { return height_; }
    int FontFlags() const { return flags_; }
    platform::gfx::IDirect3DDevice9* Device() const { return device_; }

private:
    std::string name_;
    int height_, flags_;
    platform::gfx::IDirect3DDevice9* device_ = nullptr;
};

float LabelDepth();
const platform::gfx::D3DXMATRIX& LabelTransform();
