/*
 * Lends a rectangle of the screen to a 3D model for the lifetime of a scope object. The
 * constructor saves the device's viewport and transforms and installs the rectangle, SetCamera may
 * then be called for each camera, and the destructor puts the saved state back. The device pointer
 * is borrowed and must outlive the scope.
 */
#include "framework/ModelViewport.h"

#include "framework/DrawLayers.h"

namespace gfx = platform::gfx;

ModelViewportScope::ModelViewportScope(gfx::IDirect3DDevice9* device, const int (&view)[4])
    : device_(device) {
    device_->GetViewport(&savedViewport_);
    device_->GetTransform(gfx::D3DTS_VIEW, &savedView_);
    device_->GetTransform(gfx::D3DTS_PROJECTION, &savedProjection_);
    // The view array holds x, y, width and height, in that order.
    const gfx::D3DVIEWPORT9 port{static_cast<gfx::DWORD>(view[0]),
                                 static_cast<gfx::DWORD>(view[1]),
                                 static_cast<gfx::DWORD>(view[2]),
                                 static_cast<gfx::DWORD>(view[3]),
                                 0.0f,
                                 1.0f};
    // Must precede the Clear, which Direct3D limits to the current viewport; otherwise depth
    // outside the rectangle would be wiped too.
    device_->SetViewport(&port);
    // Only the depth: the window's picture stays behind the model.
    device_->Clear(0, nullptr, gfx::D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
}

void ModelViewportScope::SetCamera(const gfx::D3DXMATRIX& view,
                                   const gfx::D3DXMATRIX& projection) {
    device_->SetTransform(gfx::D3DTS_PROJECTION, reinterpret_cast<const gfx::D3DMATRIX*>(&projection));
    device_->SetTransform(gfx::D3DTS_VIEW, reinterpret_cast<const gfx::D3DMATRIX*>(&view));
    OverrideFrameMatrices(view, projection);
    device_->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
}

ModelViewportScope::~ModelViewportScope() {
    RestoreFrameMatrices();
    // Set to off outright; the value from before the scope is not saved.
    device_->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
    device_->SetTransform(gfx::D3DTS_VIEW, &savedView_);
    device_->SetTransform(gfx::D3DTS_PROJECTION, &savedProjection_);
    device_->SetViewport(&savedViewport_);
}
