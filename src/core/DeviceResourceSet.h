#pragma once
// The application's six pools of device resources (three texture pools, vertex buffers, images,
// index buffers), registered with the pool registry so that device loss, reset and shutdown
// reach every resource, plus the engine's scene helpers on the application's device.
#include <cstdint>

#include "core/Image.h"
#include "core/IndexBuffer.h"
#include "core/ResourcePool.h"
#include "core/Texture.h"
#include "core/VertexBuffer.h"

namespace rozu {

// Resource codes of the six pools: group in the low 16 bits, pool in the high 16 bits.
constexpr uint32_t kTexturePool1Code = 0x2;
constexpr uint32_t kTexturePool2Code = 0x10000;
constexpr uint32_t kTexturePool3Code = 0x20000;
constexpr uint32_t kVertexBufferPoolCode = 0x30000;
constexpr uint32_t kIndexBufferPoolCode = 0x40000;
constexpr uint32_t kImagePoolCode = 0x80000;

constexpr uint32_t kClearColor = 0x7F7F7F;
constexpr uint32_t kDebugTextFvf = 0x1C4;  // transformed position, diffuse, specular, one uv

class DeviceResourceSet {
public:
    DeviceResourceSet();
    ~DeviceResourceSet();
    DeviceResourceSet(const DeviceResourceSet&) = delete;
    DeviceResourceSet& operator=(const DeviceResourceSet&) = delete;

    bool RegisterPools();
    void UnregisterPools();
    int DisableDeviceResources();
    int RestoreDeviceResources();
    int DestroyPooledResources();

    // Scene helpers; each does nothing without a device.
    int InitDeviceResources() { return 0; }
    void ClearTargets();
    void ClearDepth();
    void PresentNow();
    bool BeginScene();
    bool EndScene();
    bool IsFormatSupported(gfx::D3DFORMAT format, gfx::D3DRESOURCETYPE type, uint32_t usage);
    // 10x10 glyph cells of an 8x8 grid from the texture bound to stage 0, on an 800x600 screen.
    void DrawDebugText(int x, int y, const char* text);
    void SetDefaultRenderStates();

    uint8_t unused = 0;
    uint8_t clearOnBegin = 1;
    cResourcePool<cTexture> texturePool1;
    cResourcePool<cTexture> texturePool2;
    cResourcePool<cTexture> texturePool3;
    cResourcePool<cVertexBuffer> vertexBufferPool;
    cResourcePool<cImage> imagePool;
    cResourcePool<cIndexBuffer> indexBufferPool;
};

}  // namespace rozu
