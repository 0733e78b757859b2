// The D3DX-style render-to-surface object: a scene drawn into a target surface with its own
// depth buffer, the device's own target, depth and viewport put back at the end.
#pragma once

#include "platform/gfx/Device.h"

namespace platform::gfx {

struct D3DXRTS_DESC {
    UINT Width, Height;
    D3DFORMAT Format;
    BOOL DepthStencil;
    D3DFORMAT DepthStencilFormat;
};

class ID3DXRenderToSurface : public IUnknown {
public:
    ID3DXRenderToSurface(IDirect3DDevice9* device, const D3DXRTS_DESC& desc);
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device);
    HRESULT GetDesc(D3DXRTS_DESC* desc);
    // The surface must be a render target of the object's size; a null viewport covers it.
    HRESULT BeginScene(IDirect3DSurface9* surface, const D3DVIEWPORT9* viewport);
    HRESULT EndScene(DWORD mipFilter);
    // The depth buffer lives in the default pool: dropped on loss so the device can reset.
    HRESULT OnLostDevice();
    HRESULT OnResetDevice();

private:
    ~ID3DXRenderToSurface() override;
    void DropSaved();
    IDirect3DDevice9* device_;
    uint32_t refs_ = 1;
    D3DXRTS_DESC desc_;
    IDirect3DSurface9* depth_ = nullptr;
    bool inScene_ = false;
    IDirect3DSurface9* savedTarget_ = nullptr;
    IDirect3DSurface9* savedDepth_ = nullptr;
    D3DVIEWPORT9 savedViewport_{};
};

HRESULT D3DXCreateRenderToSurface(IDirect3DDevice9* device, UINT width, UINT height,
                                  D3DFORMAT format, BOOL depthStencil, D3DFORMAT depthFormat,
                                  ID3DXRenderToSurface** out);

}  // namespace platform::gfx
