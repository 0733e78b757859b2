// The D3DX-style line drawer: screen-space polylines of a width and colour.
#pragma once

#include "platform/gfx/Device.h"

namespace platform::gfx {

struct LinePoint {
    float x, y;
};

class ID3DXLine : public IUnknown {
public:
    explicit ID3DXLine(IDirect3DDevice9* device);
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT SetWidth(float width);
    float GetWidth() const { return width_; }
    HRESULT SetAntialias(BOOL on);
    HRESULT Begin();
    // Segments between consecutive points; a width above 1 draws each as a quad.
    HRESULT Draw(const LinePoint* points, DWORD count, D3DCOLOR color);
    HRESULT End();
    HRESULT OnLostDevice() { return D3D_OK; }
    HRESULT OnResetDevice() { return D3D_OK; }

private:
    ~ID3DXLine() override;
    IDirect3DDevice9* device_;
    uint32_t refs_ = 1;
    float width_ = 1.0f;
    bool begun_ = false;
};

HRESULT D3DXCreateLine(IDirect3DDevice9* device, ID3DXLine** line);

}  // namespace platform::gfx
