#pragma once
// What the engine's device resources read of the application: its Direct3D object and device,
// how the device was made, whether the main loop is inside a scene, and the application time in
// seconds that the main loop reads once per frame. The application fills it; tests set it.
#include <cstdint>

#include "platform/gfx/Types.h"

namespace platform::gfx {
class IDirect3D9;
class IDirect3DDevice9;
}  // namespace platform::gfx

namespace rozu {

struct EngineContext {
    platform::gfx::IDirect3D9* d3d = nullptr;
    platform::gfx::IDirect3DDevice9* device = nullptr;
    bool cpuVertexProcessing = false;  // the device was created for software vertex processing
    bool oldDriver = false;            // display driver older than 2003: no locks inside a scene
    bool inScene = false;              // between the main loop's BeginScene and EndScene
    uint32_t adapter = 0;
    platform::gfx::D3DDEVTYPE deviceType = platform::gfx::D3DDEVTYPE_HAL;
    platform::gfx::D3DFORMAT displayFormat = platform::gfx::D3DFMT_X8R8G8B8;
    platform::gfx::D3DFORMAT depthStencilFormat = platform::gfx::D3DFMT_D16;
    float currentTime = 0.0f;  // application time in seconds of the current frame
};

EngineContext& Engine();
void ResetEngineContext();

inline platform::gfx::IDirect3DDevice9* EngineDevice() {
    return Engine().device;
}
inline float EngineTime() {
    return Engine().currentTime;
}
inline void SetEngineTime(float seconds) {
    Engine().currentTime = seconds;
}

// Releases an interface and clears the pointer; a count left above zero is reported on the
// debug channels (mask 0) unless quiet.
template <class T>
void ReleaseDeviceInterface(T*& p, bool quiet = false);
void ReportNonZeroRelease(uint32_t count);

template <class T>
void ReleaseDeviceInterface(T*& p, bool quiet) {
    if (p == nullptr)
        return;
    uint32_t n = p->Release();
    if (n != 0 && !quiet)
        ReportNonZeroRelease(n);
    p = nullptr;
}

}  // namespace rozu
