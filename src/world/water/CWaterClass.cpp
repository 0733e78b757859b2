/*
 * Reads one water surface from the map file into a vertex buffer of its own and draws it as a
 * triangle list. Read takes the name, the two scroll speeds and the vertex count, then copies the
 * vertices straight into the locked buffer. CWaterClassMng sets the render state and calls Draw
 * each frame, with ScrollTexture before it on the fixed-function path. A surface without a buffer
 * is valid and draws nothing.
 */
#include "world/water/CWaterClass.h"

#include <cstring>

#include "app/CDirectX.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "core/VertexBuffer.h"
#include "framework/Log.h"
#include "platform/gfx/Device.h"
#include "world/map/MapFile.h"
#include "world/terrain/TerrainSectionFormat.h"

namespace gfx = platform::gfx;
using terrainformat::WaterVertex;

CWaterClass::~CWaterClass() {
    Release();
}

void CWaterClass::Release() {
    if (vertexBuffer) {
        const int left = vertexBuffer->Release();
        if (left > 0)
            rozu::ReportNonZeroRelease(static_cast<uint32_t>(left));
        vertexBuffer = nullptr;
    }
    name.clear();
}

int CWaterClass::Read(MapFileReader& file, gfx::IDirect3DDevice9* dev) {
    device = dev;
    int32_t length = 0;
    char buffer[64] = {};
    // The sign is tested before the cast: -1 as a size_t would ask for a huge read.
    if (!file.Get(length) || length < 0 || length > terrainformat::kMaxWaterNameBytes ||
        !file.Read(buffer, size_t(length))) {
        LogLine("water: surface name length %d does not fit", length);
        return 0;
    }
    name.assign(buffer, strnlen(buffer, sizeof buffer));
    int32_t count = 0;
    // Create takes a 16-bit count, so 65536 vertices would be cut to 0.
    if (!file.Get(speedU) || !file.Get(speedV) || !file.Get(count) ||
        !file.Holds(count, sizeof(WaterVertex)) || count > 0xFFFF) {
        LogLine("water: surface %s has %d vertices past the file", name.c_str(), count);
        return 0;
    }
    vertexCount = count;
    rozu::ResourcePoolRegistry* r = rozu::GetResourcePoolRegistry();
    auto* pool = r ? static_cast<rozu::cResourcePool<rozu::cVertexBuffer>*>(
                         r->FindPool(rozu::kVertexBufferPoolCode))
                   : nullptr;
    if (!pool)
        return 0;
    // Drops the buffer of an earlier read. Release also clears the name, hence the second
    // assignment below.
    Release();
    name.assign(buffer, strnlen(buffer, sizeof buffer));
    vertexBuffer = pool->CreateResource(kWaterBufferName);
    CDirectX* app = DirectX();
    const bool shaders = app && app->vertexShader11;
    if (!vertexBuffer ||
        !vertexBuffer->Create(static_cast<uint16_t>(count), sizeof(WaterVertex),
                              shaders ? 0 : rozu::kBufferCpuProcessing, terrainformat::kWaterFvf,
                              nullptr)) {
        // Releases the buffer directly, since Release() would clear the name too.
        if (vertexBuffer)
            vertexBuffer->Release();
        vertexBuffer = nullptr;
        return count == 0 ? 1 : 0;  // an empty surface needs no buffer
    }
    void* out = vertexBuffer->Lock(rozu::kLockModeWrite, 0, 0);
    if (!out)
        return count == 0 ? 1 : 0;
    // The vertices are copied raw, so WaterVertex must match the file's record byte for byte.
    file.Read(out, size_t(count) * sizeof(WaterVertex));
    vertexBuffer->Unlock();
    return 1;
}

void CWaterClass::Draw() {
    // Leftover vertices are ignored: 7 make 2 triangles.
    if (!device || !vertexBuffer || vertexCount < 3)
        return;
    device->SetFVF(terrainformat::kWaterFvf);
    vertexBuffer->Activate(0, 0, false);
    device->DrawPrimitive(gfx::D3DPT_TRIANGLELIST, 0, static_cast<gfx::UINT>(vertexCount / 3));
}

// Rewrites the buffer on the CPU. The sums may pass 1 because the manager sets wrap addressing:
// 1.25 samples like 0.25.
bool CWaterClass::ScrollTexture(float du, float dv) {
    if (!vertexBuffer)
        return false;
    // The lock hands back the buffer as it stands, so the sums carry over frame to frame.
    auto* v = static_cast<WaterVertex*>(vertexBuffer->Lock(rozu::kLockModeWrite, 0, 0));
    if (!v)
        return false;
    for (int32_t i = 0; i < vertexCount; ++i) {
        v[i].u += du;
        v[i].v += dv;
    }
    vertexBuffer->Unlock();
    return true;
}
