/*
 * Draws interface strings by rendering each one once, as a white mask, into a small texture and
 * then drawing that texture as a tinted sprite quad. DrawText asks CacheText for a slot, which
 * measures, renders or simply finds the text, and DrawCachedText places the quad. Consecutive
 * strings stay in one open sprite batch that the device's deferred-draw hook closes through
 * RunBatch, so batchOpen_ and that hook have to be changed together. FlushCache ages the entries,
 * and every draw or cache hit sets the age back to 0. The remaining methods measure text and
 * record per-byte positions without touching the cache.
 */
#include "app/TRfont.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "framework/Log.h"
#include "platform/base/MessageBox.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/d3dx/Sprite.h"
#include "platform/gfx/image/Image.h"

namespace gfx = platform::gfx;
namespace pf = platform::font;
namespace img = platform::gfx::image;

namespace {
// Not owned: the setter only stores the pointer, and ~TRfont clears it when the object going away
// is the one registered here.
TRfont* g_mainFont = nullptr;

// In A1R5G5B5 this is the alpha bit plus full red, green and blue, so the colour passed to the
// sprite alone decides how the text looks.
constexpr uint16_t kOpaqueWhite = 0xFFFF;

// The text up to its first NUL, at most length bytes.
std::string_view Bounded(const char* text, int length) {
    // The cast to size_t means length must not be negative here, or the search would run far past
    // the text.
    const void* nul = std::memchr(text, 0, static_cast<size_t>(length));
    return {text, nul ? static_cast<size_t>(static_cast<const char*>(nul) - text)
                      : static_cast<size_t>(length)};
}
}  // namespace

TRfont* MainTextFont() {
    return g_mainFont;
}
void SetMainTextFont(TRfont* font) {
    g_mainFont = font;
}

std::unique_ptr<pf::Font> CreateMainGdiFont() {
    pf::FontDesc desc;
    // The font height equals the line step that MeasureText adds per line, so the two have to
    // change together.
    desc.height = kTextLineHeight;
    desc.weight = pf::FW_NORMAL;
    desc.charset = pf::VIETNAMESE_CHARSET;
    desc.faceName = "Tahoma(Vietnamese)";
    return pf::CreateFont(desc);
}

// The result is strictly greater than n below the cap: 14 gives 16, but 16 gives 32 and 64 gives
// 128. Zero or a negative n gives 1.
int NextPowerOfTwo(int n) {
    if (n >= 1024)
        return 1024;
    int p = 1;
    while (p <= n)
        p <<= 1;
    return p;
}

// A region goes back to the atlas with the size it was allocated with, and its texture is not
// released because it belongs to the page. Only a texture of the entry's own is released here.
TextCacheEntry::~TextCacheEntry() {
    delete[] text;
    if (atlas)
        atlas->Free(region, texWidth, texHeight);
    else if (texture)
        texture->Release();
}

TRfont::TRfont() = default;

// The batch is closed first, while the sprite still exists and before the device could call
// RunBatch on a dead object. The entries are then emptied by hand because atlas_ is declared after
// cache_ and so is destroyed before it; entries left to the implicit destruction would call Free
// on an atlas that is already gone.
TRfont::~TRfont() {
    EndBatch();
    for (auto& e : cache_)
        e.reset();
    if (sprite_)
        sprite_->Release();
    if (zSprite_)
        zSprite_->Release();
    if (g_mainFont == this)
        g_mainFont = nullptr;
}

// After a failure the object can still be destroyed normally: the sprite that failed is set to
// null, and one made before it is released by the destructor.
bool TRfont::Create(const pf::Font* font, gfx::IDirect3DDevice9* device) {
    font_ = font;
    device_ = device;
    atlas_ = std::make_unique<TextAtlas>(device);
    atlas_->MakeFirstPage();
    if (gfx::Failed(gfx::D3DXCreateSprite(device, &sprite_))) {
        sprite_ = nullptr;
        platform::base::MessageBox("Font failed", "", platform::base::MB_OK);
        return false;
    }
    LogLine("m_pD3DXSprite생성 성공 ");
    if (gfx::Failed(gfx::D3DXCreateSprite(device, &zSprite_))) {
        zSprite_ = nullptr;
        platform::base::MessageBox("Font failed", "", platform::base::MB_OK);
        return false;
    }
    LogLine("m_pD3DXZSprite생성 성공 ");
    return true;
}

void TRfont::OnLostDevice() {
    // The held-back strings are dropped with the sprite's items: nothing draws on a lost device.
    if (batchOpen_ && device_ && gfx::DeferredDrawIs(device_, &TRfont::RunBatch, this))
        gfx::SetDeferredDraw(device_, nullptr, nullptr);
    // The batch is marked closed without calling EndSprite, since End would try to draw. The next
    // DrawText therefore starts with a new Begin.
    batchOpen_ = false;
    batchStrings_ = 0;
    if (sprite_)
        sprite_->OnLostDevice();
    if (zSprite_)
        zSprite_->OnLostDevice();
}

void TRfont::OnResetDevice() {
    if (sprite_)
        sprite_->OnResetDevice();
    if (zSprite_)
        zSprite_->OnResetDevice();
}

// Any index outside the cache gives null, which includes kNoTextEntry, so a result of CacheText
// can be passed on unchecked.
const TextCacheEntry* TRfont::Entry(int index) const {
    return index >= 0 && index < kTextCacheSize ? cache_[index].get() : nullptr;
}

int TRfont::UsedEntries() const {
    return static_cast<int>(
        std::count_if(std::begin(cache_), std::end(cache_), [](const auto& e) { return !!e; }));
}

uint64_t TRfont::HeldBytes() const {
    // The size of the object already includes the array of slot pointers and the layout records,
    // so only what hangs off them is added below.
    uint64_t bytes = sizeof(*this) + keyScratch_.capacity();
    for (const auto& e : cache_)
        if (e)
            bytes += sizeof(TextCacheEntry) + uint64_t(e->capacity);
    // A node per text (its key and slot) and the bucket array.
    for (const auto& [key, slot] : index_)
        bytes += sizeof(key) + sizeof(slot) + 2 * sizeof(void*) + key.capacity();
    bytes += index_.bucket_count() * sizeof(void*);
    if (scratch_)
        bytes += uint64_t(kTextScratchWidth) * kTextScratchHeight;
    return bytes;
}

void TRfont::ApplyTextStates() {
    if (!device_)
        return;
    // One locked call for the six, every string: each is a sprite batch of its own.
    static const gfx::StateBlock kTextStates = [] {
        gfx::StateBlock b;
        b.render = {{gfx::D3DRS_FOGENABLE, 0},
                    {gfx::D3DRS_LIGHTING, 0},
                    {gfx::D3DRS_ALPHABLENDENABLE, 0},
                    {gfx::D3DRS_ZENABLE, 0}};
        b.stages = {{0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_DISABLE}};
        b.samplers = {{0, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_NONE}};
        return b;
    }();
    gfx::ApplyStates(device_, kTextStates);
}

void TRfont::DrawText(const char* text, int length, gfx::RECT* rect, uint32_t flags,
                      gfx::D3DCOLOR colour) {
    if (!text || length <= 0 || !sprite_)
        return;
    // Calculation here is an estimate of 6 pixels a byte on one line, without the cache or the
    // font: 10 bytes at left 20 give right 80, and bottom is top plus 14.
    if (flags & kTextCalcOnly) {
        if (rect) {
            rect->right = rect->left + 6 * length;
            rect->bottom = rect->top + kTextLineHeight;
        }
        return;
    }
    // A trailing line break is dropped through the length: the caller's text is never written.
    if (text[length - 1] == '\n' || text[length - 1] == '\r')
        --length;
    if (length == 0)
        return;
    // A string not in the cache is rendered here, which calls the device and so draws the
    // strings held back before it.
    const int index = CacheText(text, flags, length, rect);
    if (index == kNoTextEntry)
        return;
    // The check comes after CacheText on purpose. Rendering a new string may have closed the batch
    // through the hook, and then the string has to take the path below that opens a new one.
    if (batchOpen_ && gfx::DeferredDrawIs(device_, &TRfont::RunBatch, this)) {
        // Nothing has called the device since the last string: its states are still those the
        // last string left (the text states, blending off), so only the quad is added. The
        // sprite's own calls (the texture's size and reference) must not end the batch.
        gfx::SetDeferredDraw(device_, nullptr, nullptr);
        DrawCachedText(sprite_, index, rect, flags, colour);
        // The hook is already off at this point, so a full batch is simply ended; otherwise the
        // hook is put back for the next device call.
        if (++batchStrings_ >= kTextBatchStrings)
            EndBatch();
        else
            gfx::SetDeferredDraw(device_, &TRfont::RunBatch, this);
        return;
    }
    // Closes a batch that is still open although the hook is no longer ours, so Begin is never
    // called twice without an End. It does nothing when no batch is open.
    EndBatch();
    ApplyTextStates();
    BeginSprite();
    DrawCachedText(sprite_, index, rect, flags, colour);
    if (device_)
        device_->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
    // The sprite's flush saves these states and puts them back, as each string's own did.
    batchOpen_ = true;
    batchStrings_ = 1;
    // The hook is set last, after this method's own device calls, which would otherwise end the
    // batch just begun. Without a device there is no hook to close the batch later, so it is ended
    // at once.
    if (device_)
        gfx::SetDeferredDraw(device_, &TRfont::RunBatch, this);
    else
        EndBatch();
}

void TRfont::RunBatch(void* font) {
    static_cast<TRfont*>(font)->EndBatch();
}

void TRfont::EndBatch() {
    if (!batchOpen_)
        return;
    // The flag and the hook are cleared before EndSprite because End itself calls the device. With
    // either left in place, that call could come back here through RunBatch.
    batchOpen_ = false;
    batchStrings_ = 0;
    if (device_ && gfx::DeferredDrawIs(device_, &TRfont::RunBatch, this))
        gfx::SetDeferredDraw(device_, nullptr, nullptr);
    EndSprite();
}

void TRfont::BeginSprite() {
    // Blending without the sort by texture: a batch holds many strings, and they must overlap
    // in the order drawn, as strings drawn one by one do.
    if (sprite_)
        sprite_->Begin(gfx::D3DXSPRITE_ALPHABLEND);
}

void TRfont::EndSprite() {
    if (sprite_)
        sprite_->End();
}

// Draws at once into the sprite given, without opening or closing a batch: Begin and End are left
// to the caller. With kTextCalcOnly, CacheText returns a width instead of a slot, so that value
// must not reach DrawCachedText.
void TRfont::DrawTextWithSprite(gfx::ID3DXSprite* sprite, const char* text, int length,
                                const gfx::RECT* rect, uint32_t flags, gfx::D3DCOLOR colour) {
    const int index = CacheText(text, flags, length, rect);
    if (index == kNoTextEntry || (flags & kTextCalcOnly))
        return;
    DrawCachedText(sprite, index, rect, flags, colour);
}

gfx::IDirect3DTexture9* TRfont::NewTexture(int w, int h) {
    if (!device_)
        return nullptr;
    gfx::IDirect3DTexture9* t = nullptr;
    // The format has two bytes a texel, which the 16-bit writes and the row clears rely on.
    // Managed textures survive a device reset, which is why OnLostDevice leaves the cache alone.
    if (gfx::Failed(device_->CreateTexture(w, h, 1, 0, gfx::D3DFMT_A1R5G5B5, gfx::D3DPOOL_MANAGED,
                                           &t, nullptr)))
        return nullptr;
    return t;
}

void TRfont::MakeTexture(TextCacheEntry& e, int w, int h) {
    // The old room is returned before the new size is stored, because Free finds the shelf by the
    // old texWidth and texHeight.
    DropTexture(e);
    e.texWidth = static_cast<int16_t>(w);
    e.texHeight = static_cast<int16_t>(h);
    if (atlas_) {
        e.region = atlas_->Allocate(w, h);
        if (e.region.valid()) {
            e.atlas = atlas_.get();
            e.texture = e.region.texture;
            return;
        }
    }
    e.texture = NewTexture(w, h);
}

void TRfont::DropTexture(TextCacheEntry& e) {
    if (e.atlas)
        e.atlas->Free(e.region, e.texWidth, e.texHeight);
    else if (e.texture)
        e.texture->Release();
    e.atlas = nullptr;
    e.region = {};
    e.texture = nullptr;
}

// Needed before an entry's texels are used again, since rendering writes only the columns and rows
// the new text measures. A 40-pixel text in a 64-texel region would otherwise keep the last 24
// columns of the previous one.
void TRfont::ClearEntry(TextCacheEntry& e) {
    if (e.atlas) {
        e.atlas->Clear(e.region, e.texWidth, e.texHeight);
        return;
    }
    gfx::D3DSURFACE_DESC desc{};
    gfx::D3DLOCKED_RECT locked{};
    if (!e.texture || gfx::Failed(e.texture->GetLevelDesc(0, &desc)) ||
        gfx::Failed(e.texture->LockRect(0, &locked, nullptr, 0)) || !locked.pBits)
        return;
    for (uint32_t y = 0; y < desc.Height; ++y)
        std::memset(static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch, 0,
                    size_t(desc.Width) * 2);
    e.texture->UnlockRect(0);
}

void TRfont::RenderTextToTexture(TextCacheEntry& e, int width, int height) {
    if (!e.texture || !font_)
        return;
    if (!scratch_)
        scratch_ = std::make_unique<img::Image>(
            img::Image::Create(img::Format::A8, kTextScratchWidth, kTextScratchHeight));
    // One surface serves all strings, so the whole of it is zeroed before each; leftover coverage
    // would be copied into the next texture.
    std::vector<uint8_t>& pixels = scratch_->Surface(0, 0);
    std::fill(pixels.begin(), pixels.end(), 0);
    if (width <= 0 || height <= 0) {
        width = 6 * e.length;
        height = kTextLineHeight;
    }
    // Texts larger than the scratch surface are cut at its edges.
    width = std::min(width, kTextScratchWidth);
    height = std::min(height, kTextScratchHeight);
    pf::Rect r{0, 0, width, height};
    pf::DrawText(*font_, Bounded(e.text, e.length), &r, 0, scratch_.get(), 0xFFFFFFFF);

    gfx::D3DLOCKED_RECT locked{};
    // Locking only the entry's rectangle makes pBits point at its top left texel, so the copy
    // below counts from 0 in both cases. Pitch is still that of the whole page.
    const gfx::RECT area{e.region.x, e.region.y, e.region.x + e.texWidth, e.region.y + e.texHeight};
    if (gfx::Failed(e.texture->LockRect(0, &locked, e.atlas ? &area : nullptr, 0)) ||
        !locked.pBits)
        return;
    const int rows = std::min<int>(height, e.texHeight);
    const int cols = std::min<int>(width, e.texWidth);
    for (int y = 0; y < rows; ++y) {
        auto* dst = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                size_t(y) * locked.Pitch);
        // The surface holds one byte a pixel, so its row step is its width. Any coverage above
        // zero becomes fully opaque, as the format has a single alpha bit.
        const uint8_t* src = pixels.data() + size_t(y) * kTextScratchWidth;
        for (int x = 0; x < cols; ++x)
            dst[x] = src[x] ? kOpaqueWhite : 0;
    }
    e.texture->UnlockRect(0);
}

std::string TRfont::TextKey(const char* text, int length) {
    std::string key;
    TextKeyInto(text, length, key);
    return key;
}

// The length follows the text as two bytes, low one first: "ab" with length 2 gives 'a', 'b', 2,
// 0. The same text passed with length 5 stops at its NUL but ends in 5, 0, and so is a different
// entry.
void TRfont::TextKeyInto(const char* text, int length, std::string& out) {
    size_t n = 0;
    while (n < static_cast<size_t>(length) && text[n] != 0)
        ++n;
    out.assign(text, n);
    out.push_back(static_cast<char>(length & 0xFF));
    out.push_back(static_cast<char>(length >> 8));
}

// Rebuilds the key from the stored text and length, so it has to run before either is overwritten
// or the entry is deleted. The slot is compared too, so that a key now pointing elsewhere is left
// alone.
void TRfont::Unindex(int slot) {
    const TextCacheEntry* e = cache_[slot].get();
    if (!e || !e->text)
        return;
    auto it = index_.find(TextKey(e->text, e->length));
    if (it != index_.end() && it->second == slot)
        index_.erase(it);
}

// Returns the slot of the text, or kNoTextEntry when it is empty, measures 0 wide or finds no
// slot. With kTextCalcOnly a successful call returns the width in pixels instead, so callers must
// not use that result as an index.
int TRfont::CacheText(const char* text, uint32_t flags, int length, const gfx::RECT* rect) {
    (void)rect;  // every text is rendered at the texture's origin
    if (!text || length <= 0)
        return kNoTextEntry;
    // The limit keeps the length within the entry's int16_t field and the key's two bytes, so
    // Unindex later rebuilds exactly the key stored now.
    if (length > INT16_MAX)
        length = INT16_MAX;
    TextKeyInto(text, length, keyScratch_);
    // A text is in the cache at most once (it is added only when not found), so the index
    // gives the entry the scan of every slot would have found.
    if (auto found = index_.find(keyScratch_); found != index_.end()) {
        const int i = found->second;
        TextCacheEntry* e = cache_[i].get();
        if (flags & kTextCalcOnly) {
            e->age = 0;
            return e->width;
        }
        // Reached when an earlier calculate-only call reserved the entry without rendering it. An
        // entry that took over an old texture still shows the previous text and is cleared first.
        if (!e->texture || e->needsRender) {
            int h = 0;
            const int w = MeasureText(text, length, &h);
            if (!e->texture)
                MakeTexture(*e, NextPowerOfTwo(w), e->texHeight);
            else
                ClearEntry(*e);
            RenderTextToTexture(*e, w, h);
            e->needsRender = 0;
            e->width = static_cast<int16_t>(w);
            e->height = static_cast<int16_t>(h);
        }
        // Otherwise the size measured when the entry was made stands: the same text in the
        // same font measures the same, and measuring is most of what a hit would cost.
        e->age = 0;
        return i;
    }

    int height = kTextLineHeight;
    const int width = MeasureText(text, length, &height);
    if (width == 0)
        return kNoTextEntry;
    // A text 100 wide and 14 high gets 128 x 16 texels. Rounding to few sizes lets entries and
    // atlas slots be taken over by other strings.
    const int texW = NextPowerOfTwo(std::min(width, kTextScratchWidth));
    const int texH = NextPowerOfTwo(std::min(height, kTextScratchHeight));

    // Slots are tried in order of cost: an entry two flushes old whose texture already has the
    // right size, then an empty slot, then an entry without a texture. The last loop can
    // dereference every slot because the one before it found none empty.
    int slot = -1;
    for (int i = 0; i < kTextCacheSize && slot < 0; ++i) {
        const TextCacheEntry* e = cache_[i].get();
        if (e && e->age == 2 && e->texture && e->texWidth == texW && e->texHeight == texH)
            slot = i;
    }
    const bool reused = slot >= 0;
    for (int i = 0; i < kTextCacheSize && slot < 0; ++i)
        if (!cache_[i])
            slot = i;
    for (int i = 0; i < kTextCacheSize && slot < 0; ++i)
        if (!cache_[i]->texture)
            slot = i;
    if (slot < 0)
        return kNoTextEntry;

    if (!cache_[slot])
        cache_[slot] = std::make_unique<TextCacheEntry>();
    Unindex(slot);  // a reused entry drops its old text
    // keyScratch_ still holds the new key here, because Unindex builds the old one in a string of
    // its own.
    index_[keyScratch_] = slot;
    TextCacheEntry& e = *cache_[slot];
    if (e.capacity < length + 1) {
        delete[] e.text;
        e.text = new char[length + 1];
        e.capacity = length + 1;
    }
    // The buffer is at least one byte longer than the text, so zeroing it all leaves the copy
    // terminated and removes the tail of a longer previous text.
    std::memset(e.text, 0, e.capacity);
    std::memcpy(e.text, text, length);
    e.length = static_cast<int16_t>(length);
    e.width = static_cast<int16_t>(width);
    e.height = static_cast<int16_t>(height);
    if (!reused && e.texture && (e.texWidth != texW || e.texHeight != texH))
        DropTexture(e);
    e.texWidth = static_cast<int16_t>(texW);
    e.texHeight = static_cast<int16_t>(texH);

    // The entry keeps its measured size and is marked for rendering, so the first real draw finds
    // it in the index and fills its texture then.
    if (flags & kTextCalcOnly) {
        e.needsRender = 1;
        e.age = 0;
        return width;
    }
    if (!e.texture)
        MakeTexture(e, texW, texH);
    else
        ClearEntry(e);
    e.needsRender = 0;
    RenderTextToTexture(e, width, height);
    e.age = 0;
    return slot;
}

void TRfont::DrawCachedText(gfx::ID3DXSprite* sprite, int index, const gfx::RECT* rect,
                            uint32_t flags, gfx::D3DCOLOR colour) {
    TextCacheEntry* e = index >= 0 && index < kTextCacheSize ? cache_[index].get() : nullptr;
    if (!e || !rect)
        return;
    // Centring uses the measured width: in a rectangle from 100 to 200, a text 40 wide starts at
    // 100 + (200 - 40 - 100) / 2 = 130. A text wider than the rectangle starts left of it, as 140
    // wide starts at 80.
    int x = rect->left;
    if (flags & kTextCenter)
        x = rect->left + (rect->right - e->width - rect->left) / 2;
    else if (flags & kTextRight)
        x = rect->right - e->width;
    int y = rect->top;
    if (flags & kTextVCenter)
        y = rect->top + (rect->bottom - e->height - rect->top) / 2;
    if (!e->texture)
        MakeTexture(*e, e->texWidth, kTextLineHeight);
    // The height drawn is that of the rectangle, not of the text. The width is the text's own
    // unless kTextClipWidth limits it to the rectangle.
    gfx::RECT source{0, 0, (flags & kTextClipWidth) ? rect->right - rect->left : e->width,
                     rect->bottom - rect->top};
    gfx::D3DVECTOR pos{float(x), float(y), 0.0f};
    if (sprite && e->texture) {
        gfx::RECT from = source;
        if (e->atlas) {
            // The sprite's clamp made texels past a texture of its own transparent; in a page
            // the neighbours lie there, so the drawn part stops at the entry's own texels.
            from = {e->region.x + std::max(0, source.left), e->region.y + std::max(0, source.top),
                    e->region.x + std::min<int>(source.right, e->texWidth),
                    e->region.y + std::min<int>(source.bottom, e->texHeight)};
        }
        if (from.right > from.left && from.bottom > from.top)
            sprite->Draw(e->texture, &from, nullptr, &pos, colour);
    }
    // The source is recorded relative to the entry, before the page offset and the clamp, so it
    // does not depend on where the atlas put the text.
    lastDraw_ = {pos.x, pos.y, source, colour};
    ++drawsThisFrame_;
    e->age = 0;
}

// Held-back strings are drawn before any entry is deleted, so no queued quad refers to texels that
// have been given back. An entry last used at age 0 becomes 1, then 2, and is deleted by the third
// call; between the second and third, CacheText may take it over.
void TRfont::FlushCache() {
    EndBatch();
    for (auto& slot : cache_) {
        if (!slot)
            continue;
        if (slot->age >= 2) {
            // The slot number comes from the element's position in the array. The index entry has
            // to go first, because its key is read from the text that reset deletes.
            Unindex(static_cast<int>(&slot - cache_));
            slot.reset();
        } else
            ++slot->age;
    }
    drawsThisFrame_ = 0;
}

// Each line is measured alone and the widest counts, while the height adds 14 for a break only if
// text follows it: "ab\ncd" is 28 high, "ab\n" is 14. Without a font the width is 0, which makes
// CacheText refuse the text.
int TRfont::MeasureText(const char* text, int length, int* height) const {
    int h = kTextLineHeight, widest = 0;
    const std::string_view all = Bounded(text, length);
    size_t start = 0;
    while (start <= all.size()) {
        const size_t lf = all.find('\n', start);
        const size_t end = lf == std::string_view::npos ? all.size() : lf;
        if (font_ && end > start)
            widest = std::max(widest,
                              pf::GetTextExtentPoint32(*font_, all.substr(start, end - start)).cx);
        if (lf == std::string_view::npos)
            break;
        if (lf + 1 < all.size())
            h += kTextLineHeight;
        start = lf + 1;
    }
    if (height)
        *height = h;
    return widest;
}

// Unlike MeasureText, a break at the very end adds a line here. One code below 128 followed by one
// above gives 6 + 12 = 18.
int TRfont::EstimateWideText(const uint16_t* text, int length, int* height) {
    int widest = 0, line = 0, h = kTextLineHeight;
    for (int i = 0; text && i < length && text[i] != 0; ++i) {
        if (text[i] == '\n') {
            h += kTextLineHeight;
            line = 0;
            continue;
        }
        line += text[i] >= 128 ? 12 : 6;
        widest = std::max(widest, line);
    }
    if (height)
        *height = h;
    return widest;
}

// Measures ever longer prefixes and takes the differences, so the widths add up exactly to the
// drawn text: prefixes of 7, 13 and 20 give x 0, 7, 13 and widths 7, 6, 7. The cost grows with the
// square of the length, up to kTextLayoutMax bytes. A null or empty text leaves the previous
// layout in place.
void TRfont::MeasureLayout(const char* text, int n) {
    if (!text || n <= 0)
        return;
    layoutCount_ = 0;
    int prev = 0;
    for (int i = 0; i < n && text[i] != 0 && layoutCount_ < kTextLayoutMax; ++i) {
        const int w =
            font_ ? pf::GetTextExtentPoint32(*font_, std::string_view(text, i + 1)).cx : 0;
        layout_[layoutCount_++] = {static_cast<int16_t>(prev), w - prev, 0};
        prev = w;
    }
    layoutWidth_ = prev;
}

// An index equal to the layout count also gives 0; the position after the last character is
// GetLayoutWidth.
int TRfont::GetCharX(int i) const {
    return i >= 0 && i < layoutCount_ ? layout_[i].x : 0;
}
int TRfont::GetCharWidth(int i) const {
    return i >= 0 && i < layoutCount_ ? layout_[i].width : 0;
}
int TRfont::IsCharDoubleByte(int i) const {
    return i >= 0 && i < layoutCount_ ? layout_[i].doubleByte : 0;
}

void TRfont::ReleaseScratch() {
    scratch_.reset();
}
