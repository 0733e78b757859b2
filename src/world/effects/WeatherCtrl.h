#pragma once
// Snow near the player (layer 3): up to 5,000 flakes fall from 80 units above the player to the
// ground in front of the camera, drawn as point sprites with one shared texture. The server's
// time message switches it on and off; it shows only on the snow maps and fades in and out
// over ten seconds. One controller per process, made on the first weather value.
#include <cstdint>

#include "core/EngineForward.h"
#include "framework/OBJECT.h"
#include "platform/gfx/d3dx/D3DXMath.h"

class PathTerrain;

struct SnowFlake {
    platform::gfx::D3DXVECTOR3 start, end;
    float t;
    int32_t alive;
};
static_assert(sizeof(SnowFlake) == 32);

constexpr int kSnowFlakeCount = 5000;
constexpr float kSnowMaxStep = 0.3f;

// True on the maps where it may snow.
bool IsSnowMap(int32_t map);

// What one update reads of the frame: the seconds it stepped, the camera's view and
// view-projection matrices and the screen size. By default the application's; tests install
// their own.
struct SnowFrame {
    float seconds = 0.0f;
    platform::gfx::D3DXMATRIX view, viewProjection;
    float width = 1024.0f, height = 768.0f;
};
using SnowFrameSource = SnowFrame (*)();
void SetSnowFrameSource(SnowFrameSource source);  // null: the application's

// The client's world-ready state (2 once it has told the server it is ready in the world);
// the character parser's by default.
using WorldReadySource = int (*)();
void SetWorldReadySource(WorldReadySource source);  // null: the character parser's
int WorldReadyState();

class WeatherCtrl : public OBJECT {
public:
    WeatherCtrl();
    ~WeatherCtrl() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void SetWeather(int kind);
    void Clear();
    void Update();
    void Render();

    // The ground the flakes land on; the current terrain unless a test sets one.
    void SetGround(PathTerrain* ground) { ground_ = ground; }

    int VisibleCount() const { return visible_; }
    int Kind() const { return kind_; }
    float Intensity() const { return intensity_; }
    float Rate() const { return rate_; }
    int AliveCount() const;
    const SnowFlake* Flakes() const { return flakes_; }
    SnowFlake* MutableFlakes() { return flakes_; }
    static const platform::gfx::D3DXVECTOR3* Points();
    static rozu::cTexture* SnowTexture();
    bool Snowing() const { return kind_ != 0; }

private:
    void SaveShared();
    void RestoreShared();
    void Spawn(const platform::gfx::D3DXVECTOR3& player, const platform::gfx::D3DXMATRIX& yaw,
               int& cursor);

    SnowFlake flakes_[kSnowFlakeCount] = {};
    PathTerrain* ground_ = nullptr;
    int32_t visible_ = 0;
    int32_t kind_ = 0;
    float intensity_ = 0.0f;
    float rate_ = 0.0f;
    platform::gfx::D3DXMATRIX world_;
    float savedViewDistance_ = 0.0f;
    uint32_t savedFogColour_ = 0;
};

// The process's controller, null before the first weather value and after its deletion.
WeatherCtrl* CurrentWeather();
// Makes it when missing and returns it.
WeatherCtrl* EnsureWeather();
void DeleteWeather();
