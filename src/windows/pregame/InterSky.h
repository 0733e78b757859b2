#pragma once
// The sky behind the pre-game scenes: a box of five textured faces (no bottom) and two layers
// of clouds that scroll over it. A registered object (class 56, layer 0) that draws itself in
// the first draw layer.
#include <cstdint>
#include <string>
#include <vector>

#include "core/EngineForward.h"
#include "core/TextureFileLoader.h"
#include "framework/OBJECT.h"
#include "platform/gfx/d3dx/D3DXMath.h"

constexpr int32_t kSkyLayer = 0;
constexpr int32_t kSkyNightTime = 16800;
constexpr int32_t kSkySceneTime = 10800;
constexpr int32_t kSkyLargeMap = 1000001;
constexpr uint32_t kSkyFvf = 0x152;  // position, normal, diffuse, one uv pair
constexpr uint32_t kSkyStride = 36;
constexpr int kSkyBoxVertices = 30;
constexpr int kCloudVertices = 72;
constexpr uint32_t kCloudClear = 0x00FFFFFF;
constexpr uint32_t kCloudOpaque = 0xFFFFFFFF;
constexpr float kCloudTimeUnitMs = 1200.0f;
constexpr const char* kSkyLoadFailed = "SKY LOAD FAILED";
constexpr const char* kSkyShaderFailed = "MAP LOADING FAILED.(SKY ERROR) SHADER ASSEM";
constexpr const char* kSkyBoxBufferName = "m_VertexBufferIsky";

struct SkyVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(SkyVertex) == kSkyStride);

// The box of size s (180 on the large login map, else 100) with its bottom edge at -0.7 s,
// faces right, back, left, front, top of six vertices each.
void BuildSkyBox(float size, SkyVertex* out);
float SkyBoxSize(int32_t mapNumber);
// The 72 cloud vertices (3 x 4 quads, two triangles each); small: a clear border and an
// opaque inside, big: clear everywhere.
void BuildCloudGrid(bool small, SkyVertex* out);

class CInterSky : public OBJECT {
public:
    explicit CInterSky(platform::gfx::IDirect3DDevice9* device);
    ~CInterSky() override;

    // 1 loaded, 0 a face or cloud texture missing, a buffer not made or the shader not made.
    int Load(int32_t time);
    // The seven pictures Load loads for the time (five faces, the big and the small clouds),
    // in its order, and the parameters it loads them with.
    static std::vector<std::string> Images(int32_t time);
    static rozu::TextureLoadParams ImageParams();
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Draw();
    // Starts the clock on its first call; the time since in units of 1.2 seconds.
    float GetCloudTime();

    platform::gfx::D3DXMATRIX skyTransform, secondTransform;
    int shaderFlag = 0;
    int magFilter = 2, minFilter = 2;
    uint32_t cloudClockStart = 0;
    int32_t vertexStride = kSkyStride;

    rozu::cVertexBuffer* BoxBuffer() const { return box_; }
    rozu::cVertexBuffer* BigClouds() const { return big_; }
    rozu::cVertexBuffer* SmallClouds() const { return small_; }
    // The offsets of the last draw (the shader's c4.y, or what was added to the v coordinates).
    float LastBigOffset() const { return lastBig_; }
    float LastSmallOffset() const { return lastSmall_; }

private:
    void ReleaseAll();
    platform::gfx::IDirect3DDevice9* device_ = nullptr;
    rozu::cVertexBuffer* box_ = nullptr;
    rozu::cVertexBuffer* big_ = nullptr;
    rozu::cVertexBuffer* small_ = nullptr;
    // left, right, top, front, back, big cloud, small cloud
    platform::gfx::IDirect3DTexture9* textures_[7] = {};
    platform::gfx::IDirect3DVertexShader9* shader_ = nullptr;
    float lastBig_ = 0.0f, lastSmall_ = 0.0f;
    bool cloudClockRunning_ = false;
};
