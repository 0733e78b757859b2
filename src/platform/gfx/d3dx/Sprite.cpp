#include "platform/gfx/d3dx/Sprite.h"

#include <algorithm>

namespace platform::gfx {

namespace {

const D3DRENDERSTATETYPE kRenderStates[] = {
    D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND,        D3DRS_BLENDOP,
    D3DRS_ALPHATESTENABLE,  D3DRS_ALPHAREF, D3DRS_ALPHAFUNC,        D3DRS_CULLMODE,
    D3DRS_LIGHTING,         D3DRS_ZENABLE,  D3DRS_ZWRITEENABLE,     D3DRS_FOGENABLE,
    D3DRS_FILLMODE,         D3DRS_CLIPPING, D3DRS_COLORWRITEENABLE, D3DRS_SEPARATEALPHABLENDENABLE,
};
const D3DTEXTURESTAGESTATETYPE kStageStates[] = {
    D3DTSS_COLOROP,   D3DTSS_COLORARG1, D3DTSS_COLORARG2,     D3DTSS_ALPHAOP,
    D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2, D3DTSS_TEXCOORDINDEX, D3DTSS_TEXTURETRANSFORMFLAGS,
};
const D3DSAMPLERSTATETYPE kSamplerStates[] = {
    D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER,
};

struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

}  // namespace

ID3DXSprite::ID3DXSprite(IDirect3DDevice9* device) : device_(device), transform_{} {
    device_->AddRef();
    transform_._11 = transform_._22 = transform_._33 = transform_._44 = 1;
}

ID3DXSprite::~ID3DXSprite() {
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
    if (Failed(texture->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0) {
        return D3DERR_INVALIDCALL;
    }
    RECT r = source ? *source : RECT{0, 0, int32_t(desc.Width), int32_t(desc.Height)};
    D3DVECTOR c = center ? *center : D3DVECTOR{0, 0, 0};
    D3DVECTOR p = position ? *position : D3DVECTOR{0, 0, 0};
    Item item{};
    item.texture = texture;
    texture->AddRef();
    float w = float(r.right - r.left), h = float(r.bottom - r.top);
    const float cx[4] = {0, w, 0, w}, cy[4] = {0, 0, h, h};
    const D3DMATRIX& m = transform_;
    float z = p.z - c.z;
    for (int k = 0; k < 4; ++k) {
        float x = cx[k] - c.x + p.x, y = cy[k] - c.y + p.y;
        item.x[k] = x * m._11 + y * m._21 + z * m._31 + m._41;
        item.y[k] = x * m._12 + y * m._22 + z * m._32 + m._42;
    }
    item.z = p.z * m._33 + m._43;
    item.u0 = float(r.left) / float(desc.Width);
    item.v0 = float(r.top) / float(desc.Height);
    item.u1 = float(r.right) / float(desc.Width);
    item.v1 = float(r.bottom) / float(desc.Height);
    item.color = color;
    item.order = items_.size();
    items_.push_back(item);
    return D3D_OK;
}

void ID3DXSprite::SaveStates() {
    savedRender_.clear();
    savedStage_.clear();
    savedSampler_.clear();
    DWORD v = 0;
    for (auto s : kRenderStates) {
        device_->GetRenderState(s, &v);
        savedRender_.push_back(v);
    }
    for (DWORD stage = 0; stage < 2; ++stage) {
        for (auto s : kStageStates) {
            device_->GetTextureStageState(stage, s, &v);
            savedStage_.push_back(v);
        }
    }
    for (auto s : kSamplerStates) {
        device_->GetSamplerState(0, s, &v);
        savedSampler_.push_back(v);
    }
    device_->GetFVF(&savedFvf_);
    device_->GetTexture(0, &savedTexture_);
    device_->GetVertexShader(&savedShader_);
}

void ID3DXSprite::RestoreStates() {
    size_t i = 0;
    for (auto s : kRenderStates)
        device_->SetRenderState(s, savedRender_[i++]);
    i = 0;
    for (DWORD stage = 0; stage < 2; ++stage) {
        for (auto s : kStageStates)
            device_->SetTextureStageState(stage, s, savedStage_[i++]);
    }
    i = 0;
    for (auto s : kSamplerStates)
        device_->SetSamplerState(0, s, savedSampler_[i++]);
    device_->SetFVF(savedFvf_);
    device_->SetTexture(0, savedTexture_);
    device_->SetVertexShader(savedShader_);
    if (savedTexture_)
        savedTexture_->Release();
    if (savedShader_)
        savedShader_->Release();
    savedTexture_ = nullptr;
    savedShader_ = nullptr;
}

void ID3DXSprite::SetStates() {
    bool blend = (flags_ & D3DXSPRITE_ALPHABLEND) != 0;
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device_->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    device_->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 0);
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, blend);
    device_->SetRenderState(D3DRS_ALPHAREF, 0);
    device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_LIGHTING, 0);
    device_->SetRenderState(D3DRS_ZENABLE, 0);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    device_->SetRenderState(D3DRS_FOGENABLE, 0);
    device_->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    device_->SetRenderState(D3DRS_CLIPPING, 1);
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    device_->SetVertexShader(nullptr);
    device_->SetFVF(kFvf);
}

HRESULT ID3DXSprite::Flush() {
    if (!begun_)
        return D3DERR_INVALIDCALL;
    if (items_.empty())
        return D3D_OK;
    if (flags_ & D3DXSPRITE_SORT_DEPTH_BACKTOFRONT) {
        std::stable_sort(items_.begin(), items_.end(),
                         [](const Item& a, const Item& b) { return a.z > b.z; });
    } else if (flags_ & D3DXSPRITE_SORT_DEPTH_FRONTTOBACK) {
        std::stable_sort(items_.begin(), items_.end(),
                         [](const Item& a, const Item& b) { return a.z < b.z; });
    } else if (flags_ & D3DXSPRITE_SORT_TEXTURE) {
        // Group by texture, keeping each texture's first appearance order.
        std::vector<IDirect3DTexture9*> firstSeen;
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
    if (save)
        SaveStates();
    if (!(flags_ & D3DXSPRITE_DONOTMODIFY_RENDERSTATE))
        SetStates();
    std::vector<Vertex> run;
    HRESULT result = D3D_OK;
    for (size_t i = 0; i < items_.size();) {
        IDirect3DTexture9* tex = items_[i].texture;
        run.clear();
        for (; i < items_.size() && items_[i].texture == tex; ++i) {
            const Item& it = items_[i];
            // Direct3D's pixel centres sit on whole coordinates: corners go half a pixel back.
            Vertex v[4];
            const float us[4] = {it.u0, it.u1, it.u0, it.u1}, vs[4] = {it.v0, it.v0, it.v1, it.v1};
            float z = std::clamp(it.z, 0.0f, 1.0f);
            for (int k = 0; k < 4; ++k) {
                v[k] = {it.x[k] - 0.5f, it.y[k] - 0.5f, z, 1.0f, it.color, us[k], vs[k]};
            }
            run.insert(run.end(), {v[0], v[1], v[2], v[2], v[1], v[3]});
        }
        device_->SetTexture(0, tex);
        HRESULT hr = device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(run.size() / 3), run.data(),
                                              sizeof(Vertex));
        if (Failed(hr))
            result = hr;
    }
    if (save)
        RestoreStates();
    for (auto& i : items_)
        i.texture->Release();
    items_.clear();
    return result;
}

HRESULT ID3DXSprite::End() {
    if (!begun_)
        return D3DERR_INVALIDCALL;
    HRESULT hr = Flush();
    begun_ = false;
    return hr;
}

HRESULT ID3DXSprite::OnLostDevice() {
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
