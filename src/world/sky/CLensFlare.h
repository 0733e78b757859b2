#pragma once
// The sun and moon lens flares the sky owns. Each frame the sky asks the one of the time of day
// to place its light: the flare advances its clock, turns the world's light direction to the
// time of day, projects its light to the screen and draws the light's disc there. Both flares
// also sit in draw layer 12, where the sun flare draws its chain of lens reflections from the
// sun's screen point through the screen centre near midday. Everything is drawn as
// pre-transformed, additively blended screen quads from one vertex buffer per flare.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/OBJECT.h"
#include "platform/gfx/Types.h"
#include "platform/gfx/d3dx/D3DXMath.h"
#include "world/sky/CSky.h"

namespace platform::gfx {
class IDirect3DDevice9;
class IDirect3DTexture9;
class IDirect3DVertexBuffer9;
}  // namespace platform::gfx

constexpr int32_t kLensFlareLayer = 12;
constexpr uint32_t kFlareFvf = 0x144;  // pre-transformed position, diffuse, one uv
constexpr int kFlareVerticesPerSpot = 6;
// Where the light stands from the local player.
constexpr float kFlareLightOffset[3] = {1000.0f, -250.0f, 0.0f};
// The midday band of the day clock in which the chain shows.
constexpr int32_t kChainFirstSecond = 5400;
constexpr int32_t kChainLastSecond = 9000;

struct FlareVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(FlareVertex) == 28);

// One element of a flare; the texture is the flare's (not owned), none draws untextured.
struct CLensFlareSpot {
    virtual ~CLensFlareSpot() = default;
    platform::gfx::IDirect3DTexture9* texture = nullptr;
    float size = 1.0f;      // half size = size x screen width x 0.5 pixels
    float position = 0.0f;  // 1 the light, 0 the screen centre, negative beyond it
    float r = 1, g = 1, b = 1, a = 1;
};

// The process-wide day and night clocks (seconds); their first use takes the server's game
// clock, later uses count on by themselves.
struct LensFlareClocks {
    int32_t sun = 0;
    int32_t moon = 0;
    bool dayFirstUse = true;
    float lastCount = 0.0f;
    bool nightFirstUse = true;
    float nightSeconds = 0.0f;
};
LensFlareClocks& FlareClocks();
int32_t& SunClock();
int32_t& MoonClock();
void ResetLensFlareClocksForTests();

// What the flares read of the rest of the client; tests install their own.
struct LensFlareSources {
    int32_t (*gameClock)() = nullptr;  // the server's 16-bit game clock; null: the dispatcher's
    float (*seconds)() = nullptr;      // the absolute timer; null: the platform's tick count
};
void SetLensFlareSources(const LensFlareSources& sources);

// Light strength of a point on (or beside) a w x h screen: full on it, fading to the minimum
// over the fade distance outside.
float FlareIntensity(int x, int y, int width, int height, float minimum = 0.0f,
                     float maximum = 1.0f, float fadeDistance = 100.0f);
// A colour channel as a byte: 255 at 1 or more, 0 at 0 or less, else c x 255 + 0.5 truncated.
uint32_t FlareColourByte(float c);
// The six vertices of a spot's quad for a light at screen point (x, y).
void BuildFlareQuad(const CLensFlareSpot& spot, int x, int y, int width, int height, float alpha,
                    FlareVertex out[kFlareVerticesPerSpot]);
// The world light direction for the clock of a sun (moon false) or moon flare.
void FlareLightDirection(bool moon, int32_t clock, float out[4]);

class CLensFlare : public OBJECT, public SkyFlare {
public:
    CLensFlare();
    ~CLensFlare() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    int Init(platform::gfx::IDirect3DDevice9* device);
    platform::gfx::IDirect3DTexture9* AddTexture(const std::string& path);
    int AddSpot(const CLensFlareSpot& spot);
    int ClearSpots();
    void ReleaseTextures();
    void Release();
    void SetIntensityRange(float minimum, float maximum) {
        minIntensity_ = minimum;
        maxIntensity_ = maximum;
    }
    void SetFadeDistance(float pixels) { fadeDistance_ = pixels; }
    void UpdateSun(const platform::gfx::D3DXMATRIX& projection, unsigned width, unsigned height);
    void UpdateMoon(const platform::gfx::D3DXMATRIX& projection, unsigned width, unsigned height);
    void DrawSunDisc(int x, int y, int width, int height);
    void DrawMoonDisc(int x, int y, int width, int height);
    void DrawChain(int x, int y, int width, int height);
    // Projects a world point: screen x, y and the truncated w (negative behind the camera).
    void Project(const float point[3], const platform::gfx::D3DXMATRIX& projection,
                 unsigned width, unsigned height);

    // The sky's side.
    int InitDeviceObjects(platform::gfx::IDirect3DDevice9* device) override { return Init(device); }
    uintptr_t LoadTexture(const std::string& path) override {
        return reinterpret_cast<uintptr_t>(AddTexture(path));
    }
    void AddSpot(const SkyFlareSpot& spot) override;
    void DrawSunFlare(OBJECT*, const platform::gfx::D3DXMATRIX& projection, unsigned width,
                      unsigned height, int) override {
        UpdateSun(projection, width, height);
    }
    void DrawMoonFlare(OBJECT*, const platform::gfx::D3DXMATRIX& projection, unsigned width,
                       unsigned height, int) override {
        UpdateMoon(projection, width, height);
    }

    int ScreenX() const { return screenX_; }
    int ScreenY() const { return screenY_; }
    int Depth() const { return depth_; }
    int SpotCount() const { return spotCount_; }
    const std::vector<CLensFlareSpot>& Spots() const { return spots_; }
    const float* SunPoint() const { return sunPoint_; }
    const float* MoonPoint() const { return moonPoint_; }
    platform::gfx::IDirect3DVertexBuffer9* Buffer() const { return buffer_; }

private:
    int RebuildVertexBuffer();
    void LightPoint(float out[3]) const;
    // Writes the quads of spots [first, last) and returns false when the buffer cannot be
    // locked.
    void DrawDisc(int x, int y, int width, int height, bool faded);
    bool WriteQuads(size_t first, size_t last, int x, int y, int width, int height, bool faded);

    float sunPoint_[3] = {}, moonPoint_[3] = {};
    int32_t screenX_ = 0, screenY_ = 0, depth_ = -1;
    bool sunCentred_ = false;  // the sun's point lay in the view's middle half last frame
    float minIntensity_ = 0.0f, maxIntensity_ = 1.0f, fadeDistance_ = 100.0f;
    platform::gfx::IDirect3DVertexBuffer9* buffer_ = nullptr;
    int spotCount_ = 0;
    platform::gfx::IDirect3DDevice9* device_ = nullptr;
    std::vector<platform::gfx::IDirect3DTexture9*> textures_;
    std::vector<CLensFlareSpot> spots_;
};

// Gives the sky real flares (the composition root calls it).
void InstallLensFlares();
