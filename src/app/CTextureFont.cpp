/*
 * Draws a centred text label with an optional balloon box, side arrows and outline. DrawLabel
 * works out the half width and line count, then sends boxes and arrows through the callbacks of
 * the shared painter and the text through the main text font. The painter, arrow textures, depth
 * and transform are file-wide, so all label objects share them. The painter has to be set before
 * InitDeviceObjects, which loads the arrows through it.
 */
#include "app/CTextureFont.h"

#include <algorithm>
#include <cstring>

#include "app/TRfont.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/d3dx/Sprite.h"
#include "framework/LinkTables.h"

namespace gfx = platform::gfx;

namespace {
LabelPainter g_painter;
LabelTextProbe g_textProbe;
uintptr_t g_arrowLeft = 0, g_arrowRight = 0;
float g_labelDepth = 0;
gfx::D3DXMATRIX g_labelTransform;

constexpr int kBalloonCharsPerLine = 16;
constexpr int kBalloonMaxExtraLines = 3;
constexpr int kBalloonHalfWidth = 63;

void Fill(const gfx::RECT& r, gfx::D3DCOLOR c, float depth) {
    if (g_painter.fillRect)
        g_painter.fillRect(r, c, depth);
}
void Arrow(uintptr_t t, const gfx::RECT& r, float depth) {
    if (g_painter.drawTexture)
        g_painter.drawTexture(t, r, kLabelArrowColour, depth);
}
// A set probe receives the text in place of the font, so nothing is drawn. Without a probe or a
// font the call does nothing.
void Text(gfx::ID3DXSprite* sprite, const char* text, int n, const gfx::RECT& r, gfx::D3DCOLOR c) {
    if (g_textProbe) {
        g_textProbe(text, n, r, kTextCenter, c);
        return;
    }
    if (TRfont* font = MainTextFont())
        font->DrawTextWithSprite(sprite, text, n, &r, kTextCenter, c);
}

void SetIdentity(gfx::D3DXMATRIX& m) {
    std::memset(&m, 0, sizeof m);
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
}
}  // namespace

void SetLabelPainter(LabelPainter painter) {
    g_painter = std::move(painter);
}
void SetLabelTextProbeForTests(LabelTextProbe probe) {
    g_textProbe = std::move(probe);
}
const LabelPainter& GetLabelPainter() {
    return g_painter;
}
float LabelDepth() {
    return g_labelDepth;
}
const gfx::D3DXMATRIX& LabelTransform() {
    return g_labelTransform;
}

// A null name becomes an empty string and a long one is cut to 79 characters. Each construction
// also resets the transform shared by all labels.
CTextureFont::CTextureFont(const char* name, int height, int flags)
    : name_(name ? std::string(name).substr(0, 79) : std::string()),
      height_(height),
      flags_(flags) {
    SetIdentity(g_labelTransform);
}

CTextureFont::~CTextureFont() = default;

// The device pointer is kept without adding a reference, so DeleteDeviceObjects just nulls it.
// Without a loader the arrow handles keep their earlier values.
int CTextureFont::InitDeviceObjects(gfx::IDirect3DDevice9* device) {
    device_ = device;
    if (g_painter.loadTexture) {
        g_arrowLeft = g_painter.loadTexture(kLabelArrowLeft);
        g_arrowRight = g_painter.loadTexture(kLabelArrowRight);
    }
    return 0;
}

int CTextureFont::InvalidateDeviceObjects() {
    return 0;
}  // no glyph renderer objects exist

int CTextureFont::DeleteDeviceObjects() {
    device_ = nullptr;
    return 0;
}

void CTextureFont::Destroy() {
    InvalidateDeviceObjects();
    DeleteDeviceObjects();
}

int CTextureFont::DrawLabel(float x, float y, float depth, gfx::D3DCOLOR colour, const char* text,
                            uint32_t flags) {
    if (!text)
        return 0;
    const int n = static_cast<int>(std::strlen(text));
    // W is half the label's width at 3 pixels per byte of text: 10 characters give 30, a label 60
    // pixels wide.
    int W = 3 * n, L = 0;
    const bool balloon = (flags & kLabelBalloon) != 0;
    if (balloon && n > kBalloonCharsPerLine) {
        const int breaks = static_cast<int>(std::count(text, text + n, '\n'));
        // L counts the lines after the first: 40 characters with one line break give (40 - 1 - 1)
        // / 16 = 2, and 80 without breaks give 4, capped to 3.
        L = std::min((n - breaks - 1) / kBalloonCharsPerLine, kBalloonMaxExtraLines);
        W = kBalloonHalfWidth;
        y -= 12;
    }
    g_labelDepth = depth;

    if (balloon) {
        // With x 100, y 50 and 10 characters, the box runs from 66 to 136 across and from 44 to 70
        // down. The four thin fills draw a frame one pixel inside it.
        const int x1 = int(x - W - 4), y1 = int(y - 6), x2 = int(x + W + 6);
        const int y2 = y1 + 13 * (L + 2);
        Fill({x1, y1, x2, y2}, kLabelBoxColour, depth);
        Fill({x1 + 1, y1 + 1, x2 - 1, y1 + 2}, kLabelFrameColour, depth);
        Fill({x1 + 1, y2 - 2, x2 - 1, y2 - 1}, kLabelFrameColour, depth);
        Fill({x1 + 1, y1 + 1, x1 + 2, y2 - 1}, kLabelFrameColour, depth);
        Fill({x2 - 2, y1 + 1, x2 - 1, y2 - 1}, kLabelFrameColour, depth);
    }
    const int xl = int(x - W - 2), xr = int(x + W + 4);
    if (flags & kLabelArrows) {
        const int yi = int(y - 3);
        // For the same label xl is 68 and xr 134, so the arrows span 52 to 68 and 134 to 150. The
        // wide form moves the left arrow 19 pixels further out, and is ignored when both flags are
        // set.
        Arrow(g_arrowLeft, {xl - 16, yi, xl, yi + 15}, depth);
        Arrow(g_arrowRight, {xr, yi, xr + 16, yi + 15}, depth);
    } else if (flags & kLabelArrowsWide) {
        const int yi = int(y - 2);
        Arrow(g_arrowLeft, {xl - 35, yi, xl - 19, yi + 15}, depth);
        Arrow(g_arrowRight, {xr, yi, xr + 16, yi + 15}, depth);
    }

    TRfont* font = MainTextFont();
    gfx::ID3DXSprite* sprite = font ? font->ZSprite() : nullptr;
    if (device_)
        device_->SetSamplerState(0, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_NONE);
    // Begin and End depend on the same test, so they stay paired; without a font there is no
    // sprite.
    if (sprite) {
        sprite->SetTransform(reinterpret_cast<const gfx::D3DMATRIX*>(&g_labelTransform));
        sprite->Begin(gfx::D3DXSPRITE_ALPHABLEND | gfx::D3DXSPRITE_SORT_DEPTH_BACKTOFRONT);
    }
    if (flags & kLabelOutline) {
        static constexpr int kOffsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        // The outline is the text drawn four times in the shadow colour, one pixel off along each
        // diagonal, before the coloured text.
        for (const auto& o : kOffsets) {
            const int left = int(x + o[0] - W), top = int(y + o[1]);
            const int right = int(x + o[0] + W), bottom = int(y + o[1] + 12 * (L + 1));
            Text(sprite, text, n, {left, top, right, bottom}, kLabelShadowColour);
        }
    }
    Text(sprite, text, n, {int(x - W), int(y), int(x + W), int(y + 15 * (L + 1))}, colour);
    if (device_)
        device_->SetSamplerState(0, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_NONE);
    if (sprite)
        sprite->End();
    return 0;
}

CLIENT_LINK_TABLE(LabelPainter, GetLabelPainter(), fillRect, drawTexture, loadTexture);
