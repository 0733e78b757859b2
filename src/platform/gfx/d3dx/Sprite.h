// The D3DX-style sprite: textured screen quads gathered between Begin and End, sorted by
// texture or by depth, and drawn with the states sprites need.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/gfx/Core.h"

namespace platform::gfx {

constexpr DWORD D3DXSPRITE_DONOTSAVESTATE = 0x1;
constexpr DWORD D3DXSPRITE_DONOTMODIFY_RENDERSTATE = 0x2;
constexpr DWORD D3DXSPRITE_OBJECTSPACE = 0x4;
constexpr DWORD D3DXSPRITE_BILLBOARD = 0x8;
constexpr DWORD D3DXSPRITE_ALPHABLEND = 0x10;
constexpr DWORD D3DXSPRITE_SORT_TEXTURE = 0x20;
constexpr DWORD D3DXSPRITE_SORT_DEPTH_FRONTTOBACK = 0x40;
constexpr DWORD D3DXSPRITE_SORT_DEPTH_BACKTOFRONT = 0x80;

class ID3DXSprite : public IUnknown {
public:
    ID3DXSprite(IDirect3DDevice9* device);
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device);
    // The transform applies to every later Draw: position' = (corner - centre + position) * M.
    HRESULT SetTransform(const D3DMATRIX* transform);
    HRESULT GetTransform(D3DMATRIX* transform);
    HRESULT Begin(DWORD flags);
    // A null rectangle takes the whole texture; null centre and position are the origin.
    HRESULT Draw(IDirect3DTexture9* texture, const RECT* source, const D3DVECTOR* center,
                 const D3DVECTOR* position, D3DCOLOR color);
    HRESULT Flush();
    HRESULT End();
    HRESULT OnLostDevice();
    HRESULT OnResetDevice();

private:
    ~ID3DXSprite() override;
    struct Item {
        IDirect3DTexture9* texture;
        float x[4], y[4], z;
        float u0, v0, u1, v1;
        D3DCOLOR color;
        size_t order;
    };
    // The sprite's own states for the flags of this Begin.
    const StateBlock& OwnStates();

    IDirect3DDevice9* device_;
    uint32_t refs_ = 1;
    D3DMATRIX transform_;
    DWORD flags_ = 0;
    bool begun_ = false;
    std::vector<Item> items_;
    // The vertices of one texture's run, kept between flushes so that a flush allocates nothing.
    struct Vertex {
        float x, y, z, rhw;
        D3DCOLOR color;
        float u, v;
    };
    std::vector<Vertex> run_;
    // The caller's states, saved around each flush; the sprite's own, made for the last flags.
    StateBlock saved_;
    StateBlock own_;
    bool ownBlend_ = false;
    bool ownMade_ = false;
    bool ownPushable_ = false;  // own_ and saved_ list the same states: one push and pop a flush
};

HRESULT D3DXCreateSprite(IDirect3DDevice9* device, ID3DXSprite** sprite);

}  // namespace platform::gfx
