#pragma once
// Shared pages for the interface's rendered strings. Each string gets a region of a large
// texture (a shelf packer: rows of equal height, filled left to right), so consecutive text
// sprites share a texture and the sprite batcher draws them in one call instead of one draw per
// string. A freed region is taken again by a string of the same size; a shelf whose regions
// are all free starts over, and so does a page.
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::gfx {
class IDirect3DDevice9;
class IDirect3DTexture9;
}  // namespace platform::gfx

constexpr int kTextAtlasPageSize = 1024;

struct TextAtlasRegion {
    platform::gfx::IDirect3DTexture9* texture = nullptr;  // the page (owned by the atlas)
    int page = -1;
    int16_t x = 0, y = 0;
    bool valid() const { return page >= 0; }
};

class TextAtlas {
public:
    explicit TextAtlas(platform::gfx::IDirect3DDevice9* device) : device_(device) {}
    ~TextAtlas();
    TextAtlas(const TextAtlas&) = delete;
    TextAtlas& operator=(const TextAtlas&) = delete;

    // A cleared region of width x height texels, or an invalid one when it does not fit a page
    // or no page can be made.
    TextAtlasRegion Allocate(int width, int height);
    // Makes the first page before any string needs it: made while the device starts, its
    // texture is on the device before the first frame, which then sends only its strings.
    void MakeFirstPage();
    void Free(const TextAtlasRegion& region, int width, int height);
    // Clears the region to transparent.
    void Clear(const TextAtlasRegion& region, int width, int height);

    int Pages() const { return static_cast<int>(pages_.size()); }
    int LiveRegions() const;

private:
    struct Shelf {
        int y = 0, height = 0, cursor = 0, used = 0;
        std::vector<std::pair<int, int>> freed;  // (x, width) of freed regions
    };
    struct Page {
        platform::gfx::IDirect3DTexture9* texture = nullptr;
        std::vector<Shelf> shelves;
        int nextY = 0;
        int live = 0;
    };
    bool TakeFromShelf(Page& page, Shelf& shelf, int w, int16_t& x);
    platform::gfx::IDirect3DTexture9* NewPage();

    platform::gfx::IDirect3DDevice9* device_;
    std::vector<Page> pages_;
};
