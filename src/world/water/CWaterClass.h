#pragma once
// One water surface: a named vertex list of flat, alpha-blended triangles that scroll their
// texture coordinates. Read from the water section of the map file (and, with the same record
// layout, by the login scene's water).
#include <cstdint>
#include <string>

class MapFileReader;

namespace platform::gfx {
class IDirect3DDevice9;
}
namespace rozu {
class cVertexBuffer;
}

constexpr const char* kWaterBufferName = "m_VertexBufferWaterCl";

class CWaterClass {
public:
    CWaterClass() = default;
    ~CWaterClass();
    CWaterClass(const CWaterClass&) = delete;
    CWaterClass& operator=(const CWaterClass&) = delete;

    // 1 read, 0 a broken record (name of 64 bytes or more, vertices past the file) or a buffer
    // that cannot be made or locked.
    int Read(MapFileReader& file, platform::gfx::IDirect3DDevice9* device);
    // One triangle list of vertexCount / 3 triangles from the surface's own buffer.
    void Draw();
    void Release();
    void OnDeviceLost() {}
    int OnDeviceRestored() { return 1; }  // the pool restores the buffer itself
    void SetName(const std::string& n) { name = n; }

    // Adds (du, dv) to every vertex's texture coordinates (the fixed-function scroll).
    bool ScrollTexture(float du, float dv);

    platform::gfx::IDirect3DDevice9* device = nullptr;
    std::string name;
    rozu::cVertexBuffer* vertexBuffer = nullptr;  // owned reference
    int32_t vertexCount = 0;
    float speedU = 0.0f, speedV = 0.0f;
};
