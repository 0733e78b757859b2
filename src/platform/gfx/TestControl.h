// Making system objects of a chosen backend, and the controls tests and tools use on a live
// device: the call log, simulated device loss, scripted failures and the video memory.
#pragma once

#include <string>
#include <vector>

#include "platform/gfx/Device.h"

namespace platform::gfx {

// Calls that a script can make fail.
enum class FailPoint {
    CreateDevice,
    Reset,
    CreateTexture,  // also cube textures
    CreateVertexBuffer,
    CreateIndexBuffer,
    CreateSurface,  // render targets, depth and offscreen surfaces
    Present,
    SetLight,
};

struct ScriptedFailure {
    FailPoint point;
    HRESULT result;
    int count = 1;  // how many calls in a row fail
};

// One adapter as the system object reports it.
struct AdapterConfig {
    D3DADAPTER_IDENTIFIER9 identifier{};
    D3DDISPLAYMODE desktop{};
    std::vector<D3DDISPLAYMODE> modes;  // any order; enumeration sorts them
    D3DCAPS9 caps{};
    bool hal = true;
    bool reference = false;
    std::vector<D3DFORMAT> textureFormats, renderTargetFormats, depthFormats;
    uint64_t videoMemory = 64ull << 20;
};

struct NullConfig {
    std::vector<AdapterConfig> adapters;
    std::vector<ScriptedFailure> failures;  // applied to the first device made
    bool logging = true;
};

// One adapter with a HAL and a reference device, a 1024x768 X8R8G8B8 desktop at 60 Hz,
// modes from 640x480 to 1920x1080 in R5G6B5 and X8R8G8B8, shader model 1.1 caps, DXT
// textures and 64 MB of video memory.
NullConfig DefaultNullConfig();
AdapterConfig DefaultAdapter();
IDirect3D9* CreateNullDirect3D(const NullConfig& config);
// Null when no display or no OpenGL 2.1 context can be had.
IDirect3D9* CreateGlDirect3D();
// The draw states the last GL start replayed from its state file (GlStateCache.h), once the
// replay is over (a device's first call waits for it); 0 for a start without one.
size_t GlStatesReplayed();
// Holds each later GL start's replay at its end until its device's first call, so that the
// call always finds the replay running and does its uploads and targets ahead of it.
void HoldGlReplays(bool hold);

// The call log of a device: one line per state change, draw, clear, scene and present.
std::vector<std::string> DeviceLog(IDirect3DDevice9* device);
void ClearDeviceLog(IDirect3DDevice9* device);
// Adds a line of the caller's own to the call log (the D3DX helpers note their steps).
void NoteDeviceLog(IDirect3DDevice9* device, const std::string& line);
void SetDeviceLogging(IDirect3DDevice9* device, bool on);
// How many call-log texts the devices of this process have formatted (none while the log is off).
size_t DeviceLogTextsFormatted();
// Device loss: LoseDevice makes TestCooperativeLevel answer D3DERR_DEVICELOST;
// AllowDeviceReset then makes it answer D3DERR_DEVICENOTRESET, after which Reset restores it.
void LoseDevice(IDirect3DDevice9* device);
void AllowDeviceReset(IDirect3DDevice9* device);
void FailNext(IDirect3DDevice9* device, FailPoint point, HRESULT result, int count = 1);
void SetVideoMemory(IDirect3DDevice9* device, uint64_t bytes);

}  // namespace platform::gfx
