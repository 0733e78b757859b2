#pragma once
// The GDI text substitute: a font made from a LOGFONT-like description, DrawText with the flags
// the game uses, and GetTextExtentPoint32. Game texts arrive as CP1258 bytes and are converted by
// the code-page table, one byte to one UTF-16 unit, so byte positions and text positions agree.
// Two backends: FreeType with HarfBuzz shaping (faces found through fontconfig), and a headless
// one that measures exactly 6 pixels per byte and 14 pixels per line.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gfx/image/Image.h"

namespace platform::font {

// DrawText format flags, with their documented values.
constexpr uint32_t DT_TOP = 0x0;
constexpr uint32_t DT_LEFT = 0x0;
constexpr uint32_t DT_CENTER = 0x1;
constexpr uint32_t DT_RIGHT = 0x2;
constexpr uint32_t DT_VCENTER = 0x4;  // with DT_SINGLELINE only
constexpr uint32_t DT_BOTTOM = 0x8;   // with DT_SINGLELINE only
constexpr uint32_t DT_WORDBREAK = 0x10;
constexpr uint32_t DT_SINGLELINE = 0x20;
constexpr uint32_t DT_EXPANDTABS = 0x40;
constexpr uint32_t DT_NOCLIP = 0x100;
constexpr uint32_t DT_CALCRECT = 0x400;
constexpr uint32_t DT_NOPREFIX = 0x800;

// Character sets and weights of the font description.
constexpr uint8_t ANSI_CHARSET = 0;
constexpr uint8_t DEFAULT_CHARSET = 1;
constexpr uint8_t VIETNAMESE_CHARSET = 163;
constexpr int FW_DONTCARE = 0;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;

struct FontDesc {
    // As LOGFONT's height: negative is the character (em) height in pixels, positive the cell
    // height (ascent plus descent), 0 a default of 16 pixels of cell.
    int height = 14;
    int weight = FW_NORMAL;
    bool italic = false;
    uint8_t charset = VIETNAMESE_CHARSET;
    std::string faceName = "Tahoma";
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Rect&) const = default;
};

struct Size {
    int cx = 0, cy = 0;
    bool operator==(const Size&) const = default;
};

class Font {
public:
    virtual ~Font() = default;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const FontDesc& Desc() const { return desc_; }
    virtual bool IsHeadless() const = 0;
    // The face actually used ("DejaVu Sans" when the requested one is missing).
    virtual std::string FamilyName() const = 0;
    virtual int LineHeight() const = 0;  // the text metric's height: ascent plus descent
    virtual int Ascent() const = 0;
    // The advance width of text laid out as one run.
    virtual int MeasureRun(std::u16string_view text) const = 0;
    // Draws one run with its cell's top-left corner at (x, y), clipped to clip and the target.
    // Targets are A8 (coverage) or A8R8G8B8 (colour blended over the pixels); colour is ARGB.
    virtual void DrawRun(std::u16string_view text, int x, int y, const Rect& clip,
                         gfx::image::Image& target, uint32_t colour) const = 0;

protected:
    explicit Font(const FontDesc& desc) : desc_(desc) {}

private:
    FontDesc desc_;
};

enum class Backend { FreeType, Headless };
// The backend new fonts use: Headless when CLIENT_VIDEO is "null", else FreeType, unless a call
// chose one. Reset forgets the choice (for tests).
Backend CurrentBackend();
void SetBackend(Backend backend);
void ResetBackend();

// A font of the current backend. The FreeType backend falls back to the headless one only when
// no usable face exists on the system at all.
std::unique_ptr<Font> CreateFont(const FontDesc& desc);
std::unique_ptr<Font> CreateHeadlessFont(const FontDesc& desc);
std::unique_ptr<Font> CreateFreeTypeFont(const FontDesc& desc);  // null when no face is found

// GetTextExtentPoint32: the width of the bytes as one line and the line height.
Size GetTextExtentPoint32(const Font& font, std::string_view cp1258);
Size GetTextExtentPoint32(const Font& font, std::u16string_view text);

// DrawText. Returns the height of the text; with DT_VCENTER or DT_BOTTOM the offset from the
// rectangle's top to the bottom of the text. With DT_CALCRECT nothing is drawn: the rectangle's
// right becomes left + the widest line and its bottom top + the lines' height. A null target
// only measures. Lines break at CR, LF and CR LF (not with DT_SINGLELINE), and with
// DT_WORDBREAK between words where a line would pass the rectangle's width (a single word wider
// than the rectangle keeps its own line); a break at the very end starts no further line.
// Without DT_NOPREFIX "&&" shows one ampersand and a single "&" is removed.
int DrawText(const Font& font, std::string_view cp1258, Rect* rect, uint32_t format,
             gfx::image::Image* target, uint32_t colour = 0xFFFFFFFF);
int DrawText(const Font& font, std::u16string_view text, Rect* rect, uint32_t format,
             gfx::image::Image* target, uint32_t colour = 0xFFFFFFFF);

// The text drawn into a new bitmap of exactly its DT_CALCRECT size (at least 1 x 1), in A8 or
// A8R8G8B8. width limits the lines when format has DT_WORDBREAK.
gfx::image::Image RenderText(const Font& font, std::string_view cp1258, uint32_t format,
                             gfx::image::Format bitmapFormat, uint32_t colour = 0xFFFFFFFF,
                             int width = 0);

// Blends coverage (0..255) into one pixel of an A8 or A8R8G8B8 image.
void BlendCoverage(gfx::image::Image& target, int x, int y, uint32_t coverage, uint32_t colour);

}  // namespace platform::font
