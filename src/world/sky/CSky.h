#pragma once
// The sky of a world map (class 56, draw layer 0): a five-sided box that follows the camera,
// textured with the mix of the time of day's two phase skies (rendered into two targets when
// the time of day changes, not per frame), the snow sky mixed in while it snows, two layers of
// scrolling clouds whose transparency follows the phases, and a sun or moon lens flare.
#include <cstdint>
#include <memory>
#include <string>

#include "core/EngineForward.h"
#include "framework/OBJECT.h"
#include "platform/gfx/Types.h"
#include "platform/gfx/d3dx/D3DXMath.h"

// The sky's vertex: position, normal, diffuse, one texture set (36 bytes, format 0x152).
struct SkyVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(SkyVertex) == 36);
constexpr uint32_t kSkyFvf = 0x152;

// One spot of a lens flare: texture, size, position along the flare axis (1.0 the light,
// negative beyond the screen centre) and colour.
struct SkyFlareSpot {
    uintptr_t texture = 0;
    float size = 0, position = 0;
    float r = 1, g = 1, b = 1, a = 1;
};

// The lens flare the sky owns, one for the sun and one for the moon.
class SkyFlare {
public:
    virtual ~SkyFlare() = default;
    // Negative on failure.
    virtual int InitDeviceObjects(platform::gfx::IDirect3DDevice9* device) = 0;
    // 0 when the file cannot be loaded (not a failure of the sky).
    virtual uintptr_t LoadTexture(const std::string& path) = 0;
    virtual void AddSpot(const SkyFlareSpot& spot) = 0;
    virtual void DrawSunFlare(OBJECT* camera, const platform::gfx::D3DXMATRIX& projection,
                              unsigned width, unsigned height, int flags) = 0;
    virtual void DrawMoonFlare(OBJECT* camera, const platform::gfx::D3DXMATRIX& projection,
                               unsigned width, unsigned height, int flags) = 0;
};
using SkyFlareFactory = std::unique_ptr<SkyFlare> (*)();
// owner: world (lens flare): until the flare exists the sky gets one that draws nothing.
void SetSkyFlareFactory(SkyFlareFactory factory);  // null: the one that draws nothing
SkyFlareFactory GetSkyFlareFactory();

// What the sky reads of the application object. By default it comes from the application
// object (CDirectX); tests install their own source.
struct SkyDeviceCaps {
    bool renderTargets = true;  // the adapter accepts render-target textures
    bool lerp = true;           // the three-argument interpolation stage
    bool vertexShader = true;   // vertex shaders 1.1
    platform::gfx::D3DPOOL texturePool = platform::gfx::D3DPOOL_MANAGED;
    unsigned backWidth = 1024, backHeight = 768;
    float elapsed = 0.0f;  // the last frame's seconds
    platform::gfx::D3DXMATRIX projection;  // the stored projection matrix
    uint32_t savedZTest = 1;
    SkyDeviceCaps();
};
using SkyCapsSource = SkyDeviceCaps (*)();
void SetSkyCapsSource(SkyCapsSource source);  // null: the application object
SkyDeviceCaps CurrentSkyCaps();

// The snow state the draw mixes in; the weather controller fills it.
struct SkySnowState {
    int snowing = 0;
    float level = 0.0f;
};
using SkySnowSource = SkySnowState (*)();
void SetSkySnowSource(SkySnowSource source);  // null: never snowing

// The tick clock of the cloud scroll (tests inject one).
using SkyClock = uint32_t (*)();
void SetSkyClock(SkyClock clock);  // null: the platform's tick count

constexpr int kSkyPhaseCount = 5;  // day, night, dawn, evening, snow
constexpr int kSkyBoxVertices = 30;
constexpr int kCloudVertices = 72;

class CSky : public OBJECT {
public:
    explicit CSky(platform::gfx::IDirect3DDevice9* device);
    CSky();
    ~CSky() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    int Load(int setNumber);
    void BlendPhases();
    void BlendPhasesLerp();
    void Draw(int snowing, float snowLevel);
    float CloudTime();
    void ReleaseDeviceObjects();
    int RestoreDeviceObjects(platform::gfx::IDirect3DDevice9* device);

    // Read by tests and by the draw.
    platform::gfx::IDirect3DTexture9* SideTexture(int phase) const { return textures_[phase * 2]; }
    platform::gfx::IDirect3DTexture9* TopTexture(int phase) const {
        return textures_[phase * 2 + 1];
    }
    platform::gfx::IDirect3DTexture9* BlendedSide() const { return blendedSide_; }
    platform::gfx::IDirect3DTexture9* BlendedTop() const { return blendedTop_; }
    platform::gfx::IDirect3DTexture9* BigClouds() const { return bigCloudTexture_; }
    platform::gfx::IDirect3DTexture9* SmallClouds() const { return smallCloudTexture_; }
    rozu::cVertexBuffer* SkyBox() const { return skyBox_; }
    rozu::cVertexBuffer* BigCloudBuffer() const { return bigClouds_; }
    rozu::cVertexBuffer* SmallCloudBuffer() const { return smallClouds_; }
    SkyFlare* SunFlare() const { return sun_.get(); }
    SkyFlare* MoonFlare() const { return moon_.get(); }
    platform::gfx::IDirect3DVertexShader9* Shader() const { return shader_; }
    const platform::gfx::D3DXMATRIX& World() const { return world_; }
    int SetNumber() const { return setNumber_; }
    int SkySize() const { return skySize_; }

    // The sky folder "%s\datas\ZURData\sky\" with the install root.
    static std::string Folder();

private:
    bool LoadTexture(const std::string& path, unsigned size, platform::gfx::IDirect3DTexture9** out);
    std::string Prefix() const;
    bool CreateBlendTargets(unsigned size, bool restore);
    bool CreateShader(const char* assembleFailure, const char* createFailure);
    bool CreateBlendQuad(bool lerp);
    void SetCloudAlphas(int fromPhase, int b);
    void ReleaseTextures();

    platform::gfx::IDirect3DDevice9* device_ = nullptr;
    rozu::cVertexBuffer* skyBox_ = nullptr;
    rozu::cVertexBuffer* bigClouds_ = nullptr;
    rozu::cVertexBuffer* smallClouds_ = nullptr;
    std::unique_ptr<SkyFlare> sun_, moon_;
    platform::gfx::IDirect3DTexture9* blendedSide_ = nullptr;
    platform::gfx::IDirect3DTexture9* blendedTop_ = nullptr;
    platform::gfx::IDirect3DTexture9* textures_[kSkyPhaseCount * 2] = {};
    platform::gfx::IDirect3DTexture9* bigCloudTexture_ = nullptr;
    platform::gfx::IDirect3DTexture9* smallCloudTexture_ = nullptr;
    OBJECT* camera_ = nullptr;
    platform::gfx::IDirect3DVertexShader9* shader_ = nullptr;
    platform::gfx::D3DXMATRIX world_;
    uint32_t cloudClockStart_ = 0;
    bool cloudClockStarted_ = false;
    int setNumber_ = 0;
    int skySize_ = 512;
};

// The blend byte of a blend factor: b × 255 truncated, kept within 0..255.
int SkyBlendByte(float blend);
