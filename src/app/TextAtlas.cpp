/*
 * Packs many small rectangles into a few large textures by cutting each page into horizontal
 * shelves of one height and filling these from left to right. Allocate tries existing shelves,
 * then a new shelf, then a new page, and Free returns a slot for a later request of the same size.
 * Both add the gutter to the size they are given, so a region must be freed with the width and
 * height it was allocated with.
 */
#include "app/TextAtlas.h"

#include <cstring>

#include "platform/gfx/Device.h"

namespace gfx = platform::gfx;

namespace {
// One transparent texel between neighbours, so filtering at a region's edge never reaches the
// next string.
constexpr int kGutter = 1;
}  // namespace

TextAtlas::~TextAtlas() {
    for (Page& p : pages_)
        if (p.texture)
            p.texture->Release();
}

int TextAtlas::LiveRegions() const {
    int n = 0;
    for (const Page& p : pages_)
        n += p.live;
    return n;
}

// A page is zeroed when made, which lets Allocate hand out its first region without clearing it
// and leaves the gutters transparent.
gfx::IDirect3DTexture9* TextAtlas::NewPage() {
    if (!device_)
        return nullptr;
    gfx::IDirect3DTexture9* t = nullptr;
    if (gfx::Failed(device_->CreateTexture(kTextAtlasPageSize, kTextAtlasPageSize, 1, 0,
                                           gfx::D3DFMT_A1R5G5B5, gfx::D3DPOOL_MANAGED, &t,
                                           nullptr)))
        return nullptr;
    gfx::D3DLOCKED_RECT locked{};
    if (gfx::Succeeded(t->LockRect(0, &locked, nullptr, 0)) && locked.pBits) {
        for (int y = 0; y < kTextAtlasPageSize; ++y)
            std::memset(static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch, 0,
                        size_t(kTextAtlasPageSize) * 2);
        t->UnlockRect(0);
    }
    return t;
}

void TextAtlas::MakeFirstPage() {
    if (!pages_.empty())
        return;
    if (gfx::IDirect3DTexture9* t = NewPage())
        pages_.push_back({t, {}, 0, 0});
}

// A freed slot is taken only when its width, gutter included, matches exactly; slots are never
// split or joined. Otherwise the shelf grows at its cursor if the page has room.
bool TextAtlas::TakeFromShelf(Page& page, Shelf& shelf, int w, int16_t& x) {
    for (size_t i = 0; i < shelf.freed.size(); ++i) {
        if (shelf.freed[i].second == w) {
            x = static_cast<int16_t>(shelf.freed[i].first);
            shelf.freed.erase(shelf.freed.begin() + static_cast<long>(i));
            ++shelf.used;
            ++page.live;
            return true;
        }
    }
    if (shelf.cursor + w > kTextAtlasPageSize)
        return false;
    x = static_cast<int16_t>(shelf.cursor);
    shelf.cursor += w;
    ++shelf.used;
    ++page.live;
    return true;
}

TextAtlasRegion TextAtlas::Allocate(int width, int height) {
    const int w = width + kGutter, h = height + kGutter;
    if (width <= 0 || height <= 0 || w > kTextAtlasPageSize || h > kTextAtlasPageSize)
        return {};
    TextAtlasRegion r;
    for (size_t p = 0; p < pages_.size() && !r.valid(); ++p) {
        for (Shelf& s : pages_[p].shelves) {
            // Heights must match exactly too: a 64 x 16 request needs a slot 65 wide on a shelf 17
            // high.
            if (s.height == h && TakeFromShelf(pages_[p], s, w, r.x)) {
                r = {pages_[p].texture, static_cast<int>(p), r.x, static_cast<int16_t>(s.y)};
                break;
            }
        }
    }
    for (size_t p = 0; p < pages_.size() && !r.valid(); ++p) {
        Page& page = pages_[p];
        if (page.nextY + h > kTextAtlasPageSize)
            continue;
        page.shelves.push_back({page.nextY, h, 0, 0, {}});
        page.nextY += h;
        // This cannot fail: the shelf is empty and w was checked against the page size above.
        TakeFromShelf(page, page.shelves.back(), w, r.x);
        r = {page.texture, static_cast<int>(p), r.x, static_cast<int16_t>(page.shelves.back().y)};
    }
    if (!r.valid()) {
        gfx::IDirect3DTexture9* t = NewPage();
        if (!t)
            return {};
        pages_.push_back({t, {}, 0, 0});
        Page& page = pages_.back();
        page.shelves.push_back({0, h, 0, 0, {}});
        page.nextY = h;
        TakeFromShelf(page, page.shelves.back(), w, r.x);
        r = {t, static_cast<int>(pages_.size() - 1), r.x, 0};
        return r;  // a new page is clear already
    }
    // Free leaves old texels behind, so a region on an existing page is cleared before it is
    // handed out.
    Clear(r, width, height);
    return r;
}

void TextAtlas::Free(const TextAtlasRegion& region, int width, int height) {
    if (!region.valid() || region.page >= static_cast<int>(pages_.size()))
        return;
    Page& page = pages_[static_cast<size_t>(region.page)];
    const int w = width + kGutter, h = height + kGutter;
    for (Shelf& s : page.shelves) {
        if (s.y != region.y || s.height != h || s.used <= 0)
            continue;
        --s.used;
        --page.live;
        // An empty shelf starts again from the left. Its freed slots must be forgotten with the
        // cursor, or the same texels could be given out twice.
        if (s.used == 0) {
            s.cursor = 0;
            s.freed.clear();
        } else {
            s.freed.push_back({region.x, w});
        }
        break;
    }
    // With nothing left on the page its shelves are dropped, so the space can be cut to other
    // heights. The texture stays for later strings.
    if (page.live == 0) {
        page.shelves.clear();
        page.nextY = 0;
    }
}

void TextAtlas::Clear(const TextAtlasRegion& region, int width, int height) {
    if (!region.texture)
        return;
    gfx::RECT rect{region.x, region.y, region.x + width, region.y + height};
    gfx::D3DLOCKED_RECT locked{};
    if (gfx::Failed(region.texture->LockRect(0, &locked, &rect, 0)) || !locked.pBits)
        return;
    // The lock covers only the region, so rows start at pBits and step by the page's pitch; each
    // texel is two bytes.
    for (int y = 0; y < height; ++y)
        std::memset(static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch, 0,
                    size_t(width) * 2);
    region.texture->UnlockRect(0);
}
