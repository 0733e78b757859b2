/*
 * Turns the engine's in-memory page pixels into textures, one per window id, and paints them with
 * the game's Direct3D 9 device. Draw runs in three steps: it brings the window's texture up to
 * date, works out a quad clipped to the rectangle, and draws that quad between the saving and
 * restoring of device state. The serial kept with a texture, compared with the picture's, decides
 * between no upload, a partial one and a full one. Forget and Release give textures back, and a
 * later Draw builds them again from the whole picture.
 */
#include "platform/web/PageLayer.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/Device.h"

namespace platform::web {

namespace gfx = platform::gfx;

namespace {

// The field order is fixed by kPageFvf: position with rhw, then diffuse colour, then one texture
// coordinate pair. XYZRHW marks positions as already in screen pixels, so the game's matrices
// don't touch the quad.
struct PageVertex {
    float x, y, z, rhw;
    gfx::D3DCOLOR color;
    float u, v;
};
constexpr gfx::DWORD kPageFvf = gfx::D3DFVF_XYZRHW | gfx::D3DFVF_DIFFUSE | gfx::D3DFVF_TEX1;

// The device states the page quad sets, put back afterwards so the game's next draw finds the
// device as it left it.
struct SavedStates {
    explicit SavedStates(gfx::IDirect3DDevice9* d) : device(d) {
        for (size_t i = 0; i < std::size(kRender); ++i)
            d->GetRenderState(kRender[i], &render[i]);
        for (size_t i = 0; i < std::size(kStage); ++i)
            d->GetTextureStageState(0, kStage[i], &stage[i]);
        d->GetTextureStageState(1, gfx::D3DTSS_COLOROP, &stage1Color);
        for (size_t i = 0; i < std::size(kSampler); ++i)
            d->GetSamplerState(0, kSampler[i], &sampler[i]);
        d->GetFVF(&fvf);
        d->GetTexture(0, &texture);
        d->GetVertexShader(&vs);
        d->GetPixelShader(&ps);
    }
    ~SavedStates() {
        for (size_t i = 0; i < std::size(kRender); ++i)
            device->SetRenderState(kRender[i], render[i]);
        for (size_t i = 0; i < std::size(kStage); ++i)
            device->SetTextureStageState(0, kStage[i], stage[i]);
        device->SetTextureStageState(1, gfx::D3DTSS_COLOROP, stage1Color);
        for (size_t i = 0; i < std::size(kSampler); ++i)
            device->SetSamplerState(0, kSampler[i], sampler[i]);
        device->SetFVF(fvf);
        // Binding comes before the releases below: the reference from the getter may be the last
        // one holding the object until the device takes its own.
        device->SetTexture(0, texture);
        device->SetVertexShader(vs);
        device->SetPixelShader(ps);
        // The getters added a reference each.
        if (texture)
            texture->Release();
        if (vs)
            vs->Release();
        if (ps)
            ps->Release();
    }
    // These three tables must list each render, stage 0 and sampler 0 state Draw changes; one set
    // there but missing here would leak into the game's next draw.
    static constexpr gfx::D3DRENDERSTATETYPE kRender[] = {
        gfx::D3DRS_ALPHABLENDENABLE, gfx::D3DRS_ALPHATESTENABLE, gfx::D3DRS_ZENABLE,
        gfx::D3DRS_ZWRITEENABLE,     gfx::D3DRS_LIGHTING,        gfx::D3DRS_CULLMODE,
        gfx::D3DRS_FOGENABLE,
    };
    static constexpr gfx::D3DTEXTURESTAGESTATETYPE kStage[] = {
        gfx::D3DTSS_COLOROP,   gfx::D3DTSS_COLORARG1,     gfx::D3DTSS_ALPHAOP,
        gfx::D3DTSS_ALPHAARG1, gfx::D3DTSS_TEXCOORDINDEX, gfx::D3DTSS_TEXTURETRANSFORMFLAGS,
    };
    static constexpr gfx::D3DSAMPLERSTATETYPE kSampler[] = {
        gfx::D3DSAMP_MINFILTER, gfx::D3DSAMP_MAGFILTER, gfx::D3DSAMP_MIPFILTER,
        gfx::D3DSAMP_ADDRESSU,  gfx::D3DSAMP_ADDRESSV,
    };
    gfx::IDirect3DDevice9* device;
    gfx::DWORD render[std::size(kRender)]{};
    gfx::DWORD stage[std::size(kStage)]{};
    gfx::DWORD stage1Color = 0;
    gfx::DWORD sampler[std::size(kSampler)]{};
    gfx::DWORD fvf = 0;
    gfx::IDirect3DBaseTexture9* texture = nullptr;
    gfx::IDirect3DVertexShader9* vs = nullptr;
    gfx::IDirect3DPixelShader9* ps = nullptr;
};

// Copies rows [top, bottom) of the picture into the locked texture.
bool Upload(gfx::IDirect3DTexture9* texture, const PagePixels& px, int top, int bottom) {
    // Whole rows are locked, so pBits points at row top, not row 0, and dst starts there without
    // an offset.
    gfx::RECT rows{0, top, px.width, bottom};
    gfx::D3DLOCKED_RECT locked{};
    if (gfx::Failed(texture->LockRect(0, &locked, &rows, 0)))
        return false;
    auto* dst = static_cast<uint8_t*>(locked.pBits);
    for (int y = top; y < bottom; ++y) {
        // Picture and texture have separate pitches, and either may exceed width * 4, so each side
        // steps by its own and only the visible bytes are copied.
        std::memcpy(dst, px.bits + size_t(y) * size_t(px.pitch), size_t(px.width) * 4);
        dst += locked.Pitch;
    }
    texture->UnlockRect(0);
    return true;
}

}  // namespace

PageLayer::~PageLayer() {
    Release();
}

void PageLayer::Drop(Entry& e) {
    if (e.texture)
        e.texture->Release();
    e = Entry{};
}

void PageLayer::Forget(int id) {
    auto it = entries_.find(id);
    if (it == entries_.end())
        return;
    Drop(it->second);
    entries_.erase(it);
}

void PageLayer::Release() {
    for (auto& [id, e] : entries_)
        Drop(e);
    entries_.clear();
}

void PageLayer::Draw(gfx::IDirect3DDevice9* device, int id, const window::RECT& rect,
                     const PagePixels& px) {
    if (!device || !px.bits || px.width <= 0 || px.height <= 0)
        return;
    Entry& e = entries_[id];
    if (e.device != device || e.width != px.width || e.height != px.height) {
        Drop(e);
        if (gfx::Failed(device->CreateTexture(gfx::UINT(px.width), gfx::UINT(px.height), 1, 0,
                                              gfx::D3DFMT_A8R8G8B8, gfx::D3DPOOL_MANAGED,
                                              &e.texture, nullptr))) {
            // With the entry blank again, the next draw retries the creation.
            e = Entry{};
            return;
        }
        e.device = device;
        e.width = px.width;
        e.height = px.height;
        if (!Upload(e.texture, px, 0, px.height))
            return;
        e.serial = px.serial;
        ++uploads_;
    } else if (e.serial != px.serial) {
        // Only the rows the engine re-read since; a draw that missed several re-reads takes
        // the whole picture, since their areas are gone.
        int top = 0, bottom = px.height;
        // Serials one apart mean the damage covers everything that changed: from 4 to 5 with
        // damage rows 120 to 180, 60 rows are copied; from 4 to 7, all of them.
        if (px.serial == e.serial + 1) {
            top = std::clamp(int(px.damage.top), 0, px.height);
            bottom = std::clamp(int(px.damage.bottom), top, px.height);
        }
        if (bottom > top && !Upload(e.texture, px, top, bottom))
            return;
        e.serial = px.serial;
        ++uploads_;
    }

    // The page is cropped, not scaled: a 200 pixel wide page in a 100 pixel wide rectangle gives w
    // = 100 and u = 0.5, the left half at full size.
    const int w = std::min<int>(px.width, rect.right - rect.left);
    const int h = std::min<int>(px.height, rect.bottom - rect.top);
    if (w <= 0 || h <= 0)
        return;
    // Direct3D 9 puts pixel centres at whole coordinates and texel centres at halves; the shift by
    // half a pixel lines them up. With rect.left = 10 and w = 100 the quad runs from 9.5 to 109.5
    // and covers pixels 10 to 109.
    const float l = float(rect.left) - 0.5f, t = float(rect.top) - 0.5f;
    const float r = l + float(w), b = t + float(h);
    const float u = float(w) / float(px.width), v = float(h) / float(px.height);
    const PageVertex quad[4] = {{l, t, 0, 1, 0xFFFFFFFF, 0, 0},
                                {r, t, 0, 1, 0xFFFFFFFF, u, 0},
                                {l, b, 0, 1, 0xFFFFFFFF, 0, v},
                                {r, b, 0, 1, 0xFFFFFFFF, u, v}};
    // Must be constructed before the first Set call below; its destructor restores the state when
    // Draw returns.
    SavedStates saved(device);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    // Without blending, the page's alpha has no effect on the mix, so the quad replaces the frame
    // beneath it.
    device->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
    device->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
    device->SetRenderState(gfx::D3DRS_ZENABLE, 0);
    device->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
    device->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    device->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    device->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
    device->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    device->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
    device->SetTextureStageState(0, gfx::D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, gfx::D3DTSS_TEXTURETRANSFORMFLAGS, gfx::D3DTTFF_DISABLE);
    device->SetTextureStageState(1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_DISABLE);
    device->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_POINT);
    device->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_POINT);
    device->SetSamplerState(0, gfx::D3DSAMP_MIPFILTER, gfx::D3DTEXF_NONE);
    device->SetSamplerState(0, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_CLAMP);
    device->SetFVF(kPageFvf);
    device->SetTexture(0, e.texture);
    device->DrawPrimitiveUP(gfx::D3DPT_TRIANGLESTRIP, 2, quad, sizeof(PageVertex));
}

}  // namespace platform::web
