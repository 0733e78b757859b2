#pragma once
// The interface text: each distinct string is rendered once with the GDI-style font into a
// region of a shared atlas page (a texture of its own only when it is too large for a page),
// kept in a cache of 4,096 entries, and drawn as a sprite in the colour asked for. An entry not drawn for two frame flushes may be reused; after the third it is
// deleted. The object also owns the two sprites the interface draws its images with, and lays
// strings out character by character for the text-input view.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "app/TextAtlas.h"
#include "platform/gfx/Types.h"

namespace platform::font {
class Font;
}
namespace platform::gfx::image {
struct Image;
}
namespace platform::gfx {
class IDirect3DDevice9;
class IDirect3DTexture9;
class ID3DXSprite;
}  // namespace platform::gfx

// A crowded town frame draws about 2,000 strings (names, titles, chat, the interface's own):
// the cache holds such a frame whole, since a frame's strings that do not fit are rendered
// anew every frame (entries drawn in the last two flushes are never taken), which costs ten
// times a cached draw each.
constexpr int kTextCacheSize = 4096;
constexpr uint16_t kNoTextEntry = 0xFFFF;
constexpr int kTextLineHeight = 14;
constexpr int kTextScratchWidth = 1024;
constexpr int kTextScratchHeight = 64;
constexpr int kTextLayoutMax = 512;
// The strings one sprite batch holds before it is drawn (a quad each, six vertices).
constexpr int kTextBatchStrings = 256;
// Draw flags the cache reads (DrawText's values).
constexpr uint32_t kTextCenter = 0x1;
constexpr uint32_t kTextRight = 0x2;
constexpr uint32_t kTextVCenter = 0x4;
constexpr uint32_t kTextClipWidth = 0x10;
constexpr uint32_t kTextCalcOnly = 0x400;

// The smallest power of two above n; 1024 from 1024 on (no texture is wider than the scratch
// surface).
int NextPowerOfTwo(int n);

struct TextCacheEntry {
    ~TextCacheEntry();
    char* text = nullptr;
    int capacity = 0;
    int16_t length = 0;
    int16_t width = 0, height = 0;
    // The atlas page holding the text at `region` (not owned), or, when `atlas` is null, a
    // texture of the entry's own.
    platform::gfx::IDirect3DTexture9* texture = nullptr;
    TextAtlasRegion region;
    TextAtlas* atlas = nullptr;
    int16_t texWidth = 0, texHeight = 0;
    int16_t age = 1;
    int16_t needsRender = 0;
};

struct TextLayoutRecord {
    int16_t x = 0;
    int32_t width = 0;
    uint8_t doubleByte = 0;
};

class TRfont {
public:
    TRfont();
    virtual ~TRfont();
    TRfont(const TRfont&) = delete;
    TRfont& operator=(const TRfont&) = delete;

    // The font to measure and render with (kept by the caller); the two sprites are made on
    // the device. False when a sprite could not be made ("Font failed" is shown).
    bool Create(const platform::font::Font* font, platform::gfx::IDirect3DDevice9* device);
    void OnLostDevice();
    void OnResetDevice();

    void DrawText(const char* text, int length, platform::gfx::RECT* rect, uint32_t flags,
                  platform::gfx::D3DCOLOR colour);
    void BeginSprite();
    void EndSprite();
    void DrawTextWithSprite(platform::gfx::ID3DXSprite* sprite, const char* text, int length,
                            const platform::gfx::RECT* rect, uint32_t flags,
                            platform::gfx::D3DCOLOR colour);
    int CacheText(const char* text, uint32_t flags, int length, const platform::gfx::RECT* rect);
    void DrawCachedText(platform::gfx::ID3DXSprite* sprite, int index,
                        const platform::gfx::RECT* rect, uint32_t flags,
                        platform::gfx::D3DCOLOR colour);
    void FlushCache();
    // Frees the drawing surface the strings are rendered on; the next new string makes it again.
    void ReleaseScratch();
    bool HasScratch() const { return scratch_ != nullptr; }

    int MeasureText(const char* text, int length, int* height) const;
    // A guess at a text of 16-bit characters (the client does not call it): 6 pixels a
    // character, 12 for a code of 128 or more, 14 a line; the widest line's width.
    static int EstimateWideText(const uint16_t* text, int length, int* height);
    void MeasureLayout(const char* text, int n);
    int GetCharX(int i) const;
    int GetCharWidth(int i) const;
    int IsCharDoubleByte(int i) const;
    int GetLayoutWidth() const { return layoutWidth_; }
    int GetLayoutCount() const { return layoutCount_; }

    platform::gfx::ID3DXSprite* Sprite() const { return sprite_; }
    platform::gfx::ID3DXSprite* ZSprite() const { return zSprite_; }
    const TextCacheEntry* Entry(int index) const;
    const TextAtlas* Atlas() const { return atlas_.get(); }
    int UsedEntries() const;
    // The heap the font itself holds: its entries and their texts, the index of the texts and
    // the drawing surface (the atlas pages are device surfaces, listed with the textures).
    uint64_t HeldBytes() const;
    const platform::font::Font* GdiFont() const { return font_; }
    // Sprite draws issued since the last flush (for the frame statistics and tests).
    int DrawsThisFrame() const { return drawsThisFrame_; }
    struct LastDraw {
        float x = 0, y = 0;
        platform::gfx::RECT source{};
        platform::gfx::D3DCOLOR colour = 0;
    };
    const LastDraw& LastSpriteDraw() const { return lastDraw_; }

private:
    void RenderTextToTexture(TextCacheEntry& e, int width, int height);
    platform::gfx::IDirect3DTexture9* NewTexture(int w, int h);
    // Gives the entry room of w x h texels (an atlas region, else a texture of its own).
    void MakeTexture(TextCacheEntry& e, int w, int h);
    void DropTexture(TextCacheEntry& e);
    void ClearEntry(TextCacheEntry& e);
    void ApplyTextStates();
    // Strings drawn one after another share one sprite batch: it stays open while nothing else
    // calls the device, held back on the device's lock, and is drawn before the next call
    // (another draw, a state, the present) or when it is full.
    static void RunBatch(void* font);
    void EndBatch();
    // The cache's index: a text's key is its bytes up to the first NUL and its length, the
    // two things that make two texts the same to the cache.
    static std::string TextKey(const char* text, int length);
    // Writes the key into out, reusing its storage: the look-up of a cached text, made for every
    // string of every frame, then allocates nothing.
    static void TextKeyInto(const char* text, int length, std::string& out);
    void Unindex(int slot);

    const platform::font::Font* font_ = nullptr;
    platform::gfx::IDirect3DDevice9* device_ = nullptr;
    platform::gfx::ID3DXSprite* sprite_ = nullptr;
    platform::gfx::ID3DXSprite* zSprite_ = nullptr;
    std::unique_ptr<TextCacheEntry> cache_[kTextCacheSize];
    std::unordered_map<std::string, int> index_;  // TextKey -> slot, for every entry with text
    std::string keyScratch_;
    // The GDI surface: coverage, kTextScratchWidth x kTextScratchHeight, made on first use.
    std::unique_ptr<platform::gfx::image::Image> scratch_;
    TextLayoutRecord layout_[kTextLayoutMax];
    int layoutCount_ = 0;
    int layoutWidth_ = 0;
    int drawsThisFrame_ = 0;
    bool batchOpen_ = false;
    int batchStrings_ = 0;
    std::unique_ptr<TextAtlas> atlas_;
    LastDraw lastDraw_;
};

// The main instance (null before the scene controller makes it).
TRfont* MainTextFont();
void SetMainTextFont(TRfont* font);
// The description of the main GDI font: "Tahoma(Vietnamese)", 14 pixels, Vietnamese.
std::unique_ptr<platform::font::Font> CreateMainGdiFont();
