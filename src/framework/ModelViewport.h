#pragma once
// A model drawn inside a window's rectangle (the web shop's try-on, the war's kill cut-in): for
// the scope's life the rectangle is the device's viewport with a depth of its own, and each
// camera set is the device's and the frame matrices' (which the model and effect shaders read);
// at its end the viewport, the view, the projection and the frame matrices are the world's
// again, with depth writes off as the interface draws.
#include "platform/gfx/Device.h"
#include "platform/gfx/d3dx/D3DXMath.h"

class ModelViewportScope {
public:
    ModelViewportScope(platform::gfx::IDirect3DDevice9* device, const int (&view)[4]);
    ~ModelViewportScope();
    ModelViewportScope(const ModelViewportScope&) = delete;
    ModelViewportScope& operator=(const ModelViewportScope&) = delete;

    void SetCamera(const platform::gfx::D3DXMATRIX& view,
                   const platform::gfx::D3DXMATRIX& projection);

private:
    platform::gfx::IDirect3DDevice9* device_;
    platform::gfx::D3DVIEWPORT9 savedViewport_{};
    platform::gfx::D3DMATRIX savedView_{}, savedProjection_{};
};
