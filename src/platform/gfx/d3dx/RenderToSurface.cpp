/*
 * Redirects a device's drawing to a caller's surface for one scene, then puts the device's former
 * target, depth buffer and viewport back. BeginScene saves those three and EndScene restores them,
 * so the saved references are held only while a scene is open. The private depth buffer is made at
 * creation, dropped on device loss, and made again by OnResetDevice or the next BeginScene.
 */
#include "platform/gfx/d3dx/RenderToSurface.h"

namespace platform::gfx {

ID3DXRenderToSurface::ID3DXRenderToSurface(IDirect3DDevice9* device, const D3DXRTS_DESC& desc)
    : device_(device), desc_(desc) {
    device_->AddRef();
}

ID3DXRenderToSurface::~ID3DXRenderToSurface() {
    // An open scene must be closed first, since restoring the device's surfaces still needs
    // device_.
    if (inScene_)
        EndScene(0);
    if (depth_)
        depth_->Release();
    device_->Release();
}

uint32_t ID3DXRenderToSurface::AddRef() {
    return ++refs_;
}

uint32_t ID3DXRenderToSurface::Release() {
    uint32_t left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT ID3DXRenderToSurface::GetDevice(IDirect3DDevice9** device) {
    if (!device)
        return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

HRESULT ID3DXRenderToSurface::GetDesc(D3DXRTS_DESC* desc) {
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

HRESULT ID3DXRenderToSurface::OnResetDevice() {
    // Does nothing when the buffer exists or none was asked for, so BeginScene can call it each
    // time.
    if (depth_ || !desc_.DepthStencil)
        return D3D_OK;
    return device_->CreateDepthStencilSurface(desc_.Width, desc_.Height, desc_.DepthStencilFormat,
                                              D3DMULTISAMPLE_NONE, 0, 1, &depth_, nullptr);
}

HRESULT ID3DXRenderToSurface::OnLostDevice() {
    if (inScene_)
        EndScene(0);
    if (depth_)
        depth_->Release();
    // Cleared so that OnResetDevice sees the buffer as absent and creates a new one.
    depth_ = nullptr;
    return D3D_OK;
}

void ID3DXRenderToSurface::DropSaved() {
    if (savedTarget_)
        savedTarget_->Release();
    if (savedDepth_)
        savedDepth_->Release();
    savedTarget_ = savedDepth_ = nullptr;
}

HRESULT ID3DXRenderToSurface::BeginScene(IDirect3DSurface9* surface, const D3DVIEWPORT9* viewport) {
    if (inScene_ || !surface)
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC sd{};
    surface->GetDesc(&sd);
    if (!(sd.Usage & D3DUSAGE_RENDERTARGET) || sd.Width != desc_.Width ||
        sd.Height != desc_.Height) {
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = OnResetDevice();
    if (Failed(hr))
        return hr;
    // The getters hand over a reference to each surface, which DropSaved later releases. The
    // viewport is read before the target changes because SetRenderTarget resets it to the full
    // surface.
    device_->GetRenderTarget(0, &savedTarget_);
    if (Failed(device_->GetDepthStencilSurface(&savedDepth_)))
        savedDepth_ = nullptr;
    device_->GetViewport(&savedViewport_);
    hr = device_->SetRenderTarget(0, surface);
    if (Failed(hr)) {
        DropSaved();
        return hr;
    }
    // Without a depth buffer depth_ is null, which unbinds the device's own one for this scene.
    device_->SetDepthStencilSurface(depth_);
    if (viewport)
        device_->SetViewport(viewport);
    hr = device_->BeginScene();
    if (Failed(hr)) {
        // The target goes back before the viewport, as setting a target would overwrite the
        // viewport.
        device_->SetRenderTarget(0, savedTarget_);
        device_->SetDepthStencilSurface(savedDepth_);
        device_->SetViewport(&savedViewport_);
        DropSaved();
        return hr;
    }
    inScene_ = true;
    return D3D_OK;
}

HRESULT ID3DXRenderToSurface::EndScene(DWORD) {
    if (!inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = false;
    // The result is kept until the end so that the old surfaces are restored even if the device
    // reports a failure.
    HRESULT hr = device_->EndScene();
    if (savedTarget_)
        device_->SetRenderTarget(0, savedTarget_);
    device_->SetDepthStencilSurface(savedDepth_);
    device_->SetViewport(&savedViewport_);
    DropSaved();
    return hr;
}

HRESULT D3DXCreateRenderToSurface(IDirect3DDevice9* device, UINT width, UINT height,
                                  D3DFORMAT format, BOOL depthStencil, D3DFORMAT depthFormat,
                                  ID3DXRenderToSurface** out) {
    if (!device || !out || width == 0 || height == 0)
        return D3DERR_INVALIDCALL;
    auto* r = new ID3DXRenderToSurface(device, {width, height, format, depthStencil, depthFormat});
    HRESULT hr = r->OnResetDevice();
    if (Failed(hr)) {
        // Drops the only reference, which destroys the object and frees its hold on the device.
        r->Release();
        *out = nullptr;
        return hr;
    }
    *out = r;
    return D3D_OK;
}

}  // namespace platform::gfx
