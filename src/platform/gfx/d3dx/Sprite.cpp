/*
 * Collects textured quads between Begin and End and draws them in batches of equal texture. Draw
 * transforms the corners at once and queues them; Flush sorts the queue, sets the sprite states,
 * issues one draw call per run of the same texture, restores the caller's states and empties the
 * queue. End is a last Flush. Each queued item holds a reference on its texture until it is
 * flushed, the device is lost or the sprite is destroyed.
 */
#include "platform/gfx/d3dx/Sprite.h"

#include <algorithm>

namespace platform::gfx {

namespace {

// What a flush sets, and so saves and puts back unless told not to. Alpha blending and the
// alpha test follow the ALPHABLEND flag.
StateBlock SpriteStates(bool blend) {
    // Both values of blend list the same states in the same order; only the alpha blend and alpha
    // test switches differ. With blend on, the test against 0 discards fully transparent pixels.
    StateBlock b;
    b.render = {
        {D3DRS_ALPHABLENDENABLE, DWORD(blend)},
        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRS_BLENDOP, D3DBLENDOP_ADD},
        {D3DRS_SEPARATEALPHABLENDENABLE, 0},
        {D3DRS_ALPHATESTENABLE, DWORD(blend)},
        {D3DRS_ALPHAREF, 0},
        {D3DRS_ALPHAFUNC, D3DCMP_GREATER},
        {D3DRS_CULLMODE, D3DCULL_NONE},
        {D3DRS_LIGHTING, 0},
        {D3DRS_ZENABLE, 0},
        {D3DRS_ZWRITEENABLE, 0},
        {D3DRS_FOGENABLE, 0},
        {D3DRS_FILLMODE, D3DFILL_SOLID},
        {D3DRS_CLIPPING, 1},
        {D3DRS_COLORWRITEENABLE, 0xF},
    };
    // Stage 0 multiplies the texture by the vertex colour, for alpha too, and disabling stage 1
    // ends the chain there.
    b.stages = {
        {0, D3DTSS_COLOROP, D3DTOP_MODULATE},
        {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
        {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
        {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
        {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
        {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
        {0, D3DTSS_TEXCOORDINDEX, 0},
        {0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE},
        {1, D3DTSS_COLOROP, D3DTOP_DISABLE},
        {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
    };
    b.samplers = {
        {0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},
        {0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
        {0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR},
        {0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR},
        {0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR},
    };
    b.input = true;
    // Must describe the Vertex struct field by field: position with rhw, then colour, then one
    // pair of texture coordinates.
    b.fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    return b;
}

// The caller's states a flush keeps: those the sprite sets, the texture of stage 0 and the
// vertex input.
StateBlock SavedStates() {
    // Only the list of states matters here, since the caller's values replace these at each save.
    StateBlock b = SpriteStates(false);
    b.texture0 = true;
    return b;
}

}  // namespace

ID3DXSprite::ID3DXSprite(IDirect3DDevice9* device)
    : device_(device), transform_{}, saved_(SavedStates()) {
    device_->AddRef();
    transform_._11 = transform_._22 = transform_._33 = transform_._44 = 1;
}

ID3DXSprite::~ID3DXSprite() {
    // Items still queued were never flushed, so their texture references are released here.
    for (auto& i : items_)
        i.texture->Release();
    device_->Release();
}

uint32_t ID3DXSprite::AddRef() {
    return ++refs_;
}

uint32_t ID3DXSprite::Release() {
    uint32_t left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT ID3DXSprite::GetDevice(IDirect3DDevice9** device) {
    if (!device)
        return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

HRESULT ID3DXSprite::SetTransform(const D3DMATRIX* m) {
    if (!m)
        return D3DERR_INVALIDCALL;
    transform_ = *m;
    return D3D_OK;
}

HRESULT ID3DXSprite::GetTransform(D3DMATRIX* m) {
    if (!m)
        return D3DERR_INVALIDCALL;
    *m = transform_;
    return D3D_OK;
}

HRESULT ID3DXSprite::Begin(DWORD flags) {
    if (begun_)
        return D3DERR_INVALIDCALL;
    flags_ = flags;
    begun_ = true;
    return D3D_OK;
}

HRESULT ID3DXSprite::Draw(IDirect3DTexture9* texture, const RECT* source, const D3DVECTOR* center,
                          const D3DVECTOR* position, D3DCOLOR color) {
    if (!begun_ || !texture)
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc{};
    // The size must be known and non-zero because the texture coordinates are divided by it.
    if (Failed(texture->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0) {
        return D3DERR_INVALIDCALL;
    }
    RECT r = source ? *source : RECT{0, 0, int32_t(desc.Width), int32_t(desc.Height)};
    D3DVECTOR c = center ? *center : D3DVECTOR{0, 0, 0};
    D3DVECTOR p = position ? *position : D3DVECTOR{0, 0, 0};
    Item item{};
    item.texture = texture;
    // Keeps the texture alive until the queue is drawn or dropped, even if the caller releases it
    // right after Draw.
    texture->AddRef();
    float w = float(r.right - r.left), h = float(r.bottom - r.top);
    // Corner order is top left, top right, bottom left, bottom right; Flush gives out texture
    // coordinates in the same order.
    const float cx[4] = {0, w, 0, w}, cy[4] = {0, 0, h, h};
    const D3DMATRIX& m = transform_;
    float z = p.z - c.z;
    for (int k = 0; k < 4; ++k) {
        // The transform is applied now, so a later SetTransform leaves queued items alone. With
        // the identity, a 32x16 source, centre (16,8) and position (100,50), corner 0 lands on
        // (84,42) and corner 3 on (116,58).
        float x = cx[k] - c.x + p.x, y = cy[k] - c.y + p.y;
        item.x[k] = x * m._11 + y * m._21 + z * m._31 + m._41;
        item.y[k] = x * m._12 + y * m._22 + z * m._32 + m._42;
    }
    // One depth serves the whole quad, as the sort key and, once clamped in Flush, as the vertex
    // z.
    item.z = p.z * m._33 + m._43;
    // Pixels become fractions of level 0: on a 64-wide texture, left 16 and right 32 give u 0.25
    // to 0.5.
    item.u0 = float(r.left) / float(desc.Width);
    item.v0 = float(r.top) / float(desc.Height);
    item.u1 = float(r.right) / float(desc.Width);
    item.v1 = float(r.bottom) / float(desc.Height);
    item.color = color;
    item.order = items_.size();
    items_.push_back(item);
    return D3D_OK;
}

const StateBlock& ID3DXSprite::OwnStates() {
    const bool blend = (flags_ & D3DXSPRITE_ALPHABLEND) != 0;
    // Of the flags, only ALPHABLEND affects these states, so they are rebuilt on first use and
    // when that flag changes.
    if (!ownMade_ || ownBlend_ != blend) {
        own_ = SpriteStates(blend);
        ownPushable_ = SameStateLayout(own_, saved_);
        ownBlend_ = blend;
        ownMade_ = true;
    }
    return own_;
}

HRESULT ID3DXSprite::Flush() {
    if (!begun_)
        return D3DERR_INVALIDCALL;
    if (items_.empty())
        return D3D_OK;
    // One item (a string of the interface text, each drawn in a batch of its own) is in order.
    if (items_.size() < 2) {
    } else if (flags_ & D3DXSPRITE_SORT_DEPTH_BACKTOFRONT) {
        // The larger z is drawn first. The sorts are stable, so sprites of equal depth keep their
        // Draw order. If several sort flags are set, back to front wins, then front to back, then
        // texture.
        std::stable_sort(items_.begin(), items_.end(),
                         [](const Item& a, const Item& b) { return a.z > b.z; });
    } else if (flags_ & D3DXSPRITE_SORT_DEPTH_FRONTTOBACK) {
        std::stable_sort(items_.begin(), items_.end(),
                         [](const Item& a, const Item& b) { return a.z < b.z; });
    } else if (flags_ & D3DXSPRITE_SORT_TEXTURE) {
        // Group by texture, keeping each texture's first appearance order.
        std::vector<IDirect3DTexture9*> firstSeen;
        // For textures A B A C B the list becomes A, B, C, and sorting by place in it gives A A B
        // B C.
        for (const auto& i : items_) {
            if (std::find(firstSeen.begin(), firstSeen.end(), i.texture) == firstSeen.end()) {
                firstSeen.push_back(i.texture);
            }
        }
        auto rank = [&](IDirect3DTexture9* t) {
            return std::find(firstSeen.begin(), firstSeen.end(), t) - firstSeen.begin();
        };
        std::stable_sort(items_.begin(), items_.end(), [&](const Item& a, const Item& b) {
            return rank(a.texture) < rank(b.texture);
        });
    }
    bool save = !(flags_ & D3DXSPRITE_DONOTSAVESTATE);
    const bool modify = !(flags_ & D3DXSPRITE_DONOTMODIFY_RENDERSTATE);
    // Saving and setting together read and write each state once, and the restore puts back
    // only what the flush changed: a string of the interface text is a flush of its own.
    const StateBlock& own = OwnStates();
    // The combined path needs both saving and setting; if a flag rules out either one, or the
    // layouts differ, the separate steps below are used.
    const bool push = save && modify && ownPushable_;
    uint64_t pushed = 0;
    if (push) {
        pushed = PushStates(device_, own, saved_);
    } else {
        // The capture must come before ApplyStates, or the sprite's own values would be saved as
        // the caller's.
        if (save)
            CaptureStates(device_, saved_);
        if (modify)
            ApplyStates(device_, own);
    }
    std::vector<Vertex>& run = run_;
    HRESULT result = D3D_OK;
    // The inner loop advances i and always takes at least one item, so the outer loop ends. Only
    // neighbours are merged: A A B A makes three draw calls.
    for (size_t i = 0; i < items_.size();) {
        IDirect3DTexture9* tex = items_[i].texture;
        run.clear();
        for (; i < items_.size() && items_[i].texture == tex; ++i) {
            const Item& it = items_[i];
            // Direct3D's pixel centres sit on whole coordinates: corners go half a pixel back.
            Vertex v[4];
            const float us[4] = {it.u0, it.u1, it.u0, it.u1}, vs[4] = {it.v0, it.v0, it.v1, it.v1};
            // Pretransformed vertices carry their final depth, which must lie between 0 and 1;
            // sorting has already used the unclamped value.
            float z = std::clamp(it.z, 0.0f, 1.0f);
            for (int k = 0; k < 4; ++k) {
                v[k] = {it.x[k] - 0.5f, it.y[k] - 0.5f, z, 1.0f, it.color, us[k], vs[k]};
            }
            // Two triangles, 0-1-2 and 2-1-3, share the diagonal and wind the same way.
            run.insert(run.end(), {v[0], v[1], v[2], v[2], v[1], v[3]});
        }
        device_->SetTexture(0, tex);
        HRESULT hr = device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(run.size() / 3), run.data(),
                                              sizeof(Vertex));
        // A failed run does not stop the others, and the restore and releases below still happen;
        // the last failure is what the caller gets.
        if (Failed(hr))
            result = hr;
    }
    if (push) {
        // Takes the value PushStates returned, together with the same saved_ block it filled.
        PopStates(device_, saved_, pushed);
    } else if (save) {
        ApplyStates(device_, saved_);
        // The saved block is dropped only after ApplyStates has finished with it.
        DropStates(device_, saved_);
    }
    for (auto& i : items_)
        i.texture->Release();
    items_.clear();
    return result;
}

HRESULT ID3DXSprite::End() {
    if (!begun_)
        return D3DERR_INVALIDCALL;
    // Flush refuses to run outside a Begin, so begun_ is cleared only afterwards, and even when
    // the flush fails.
    HRESULT hr = Flush();
    begun_ = false;
    return hr;
}

HRESULT ID3DXSprite::OnLostDevice() {
    // Queued sprites are discarded undrawn, and a new Begin is needed before the next Draw.
    for (auto& i : items_)
        i.texture->Release();
    items_.clear();
    begun_ = false;
    return D3D_OK;
}

HRESULT ID3DXSprite::OnResetDevice() {
    return D3D_OK;
}

HRESULT D3DXCreateSprite(IDirect3DDevice9* device, ID3DXSprite** sprite) {
    if (!device || !sprite)
        return D3DERR_INVALIDCALL;
    *sprite = new ID3DXSprite(device);
    return D3D_OK;
}

}  // namespace platform::gfx
