#pragma once
// The adapters, devices, device combinations and display modes of the system object, listed
// once so that the setup can choose from them. Display modes come in ascending width, height,
// format and refresh.
#include <functional>
#include <vector>

#include "platform/gfx/Types.h"

namespace platform::gfx {
class IDirect3D9;
}

// Vertex-processing types of a device combination.
namespace VertexProcessingType {
constexpr int kSoftware = 0;
constexpr int kMixed = 1;
constexpr int kHardware = 2;
constexpr int kPureHardware = 3;
}  // namespace VertexProcessingType

struct D3DDeviceCombo {
    platform::gfx::UINT adapter = 0;
    platform::gfx::D3DDEVTYPE devType = platform::gfx::D3DDEVTYPE_HAL;
    platform::gfx::D3DFORMAT adapterFormat = platform::gfx::D3DFMT_UNKNOWN;
    platform::gfx::D3DFORMAT backBufferFormat = platform::gfx::D3DFMT_UNKNOWN;
    bool windowed = false;
    std::vector<platform::gfx::D3DFORMAT> depthFormats;
    std::vector<platform::gfx::D3DMULTISAMPLE_TYPE> multiSampleTypes;
    std::vector<platform::gfx::DWORD> multiSampleQualities;
    std::vector<int> vertexProcessingTypes;
};

struct D3DDeviceInfo {
    platform::gfx::UINT adapter = 0;
    platform::gfx::D3DDEVTYPE devType = platform::gfx::D3DDEVTYPE_HAL;
    platform::gfx::D3DCAPS9 caps{};
    std::vector<D3DDeviceCombo> combos;
};

struct D3DAdapterInfo {
    platform::gfx::UINT ordinal = 0;
    platform::gfx::D3DADAPTER_IDENTIFIER9 identifier{};
    std::vector<platform::gfx::D3DDISPLAYMODE> modes;
    std::vector<D3DDeviceInfo> devices;
};

// (caps, vertex-processing type, adapter format, back-buffer format) -> accept.
using ConfirmDeviceFn = std::function<bool(const platform::gfx::D3DCAPS9&, int,
                                           platform::gfx::D3DFORMAT, platform::gfx::D3DFORMAT)>;

class CD3DEnumeration {
public:
    // Requirements.
    platform::gfx::UINT minFullscreenWidth = 640;
    platform::gfx::UINT minFullscreenHeight = 480;
    platform::gfx::UINT minColorBits = 16;
    platform::gfx::UINT minDepthBits = 16;
    bool usesDepthBuffer = true;
    bool usesMixedVertexProcessing = true;
    ConfirmDeviceFn confirm;

    // Rebuilds the lists; E_FAIL without a system object.
    platform::gfx::HRESULT Enumerate(platform::gfx::IDirect3D9* d3d);
    std::vector<D3DAdapterInfo> adapters;
};
