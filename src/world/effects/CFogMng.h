#pragma once
// Ground fog near the player (class 80, draw layer 7): 80 camera-facing smoke quads that drift,
// fade in and out over random lifetimes and are placed again near the player when they expire
// or fall behind. The region attributes of the ground the player walks on switch it on and off
// and choose its colour; the map's terrain owns it.
#include <cstdint>
#include <map>

#include "framework/OBJECT.h"
#include "platform/gfx/d3dx/D3DXMath.h"
#include "world/terrain/TerrainNeighbours.h"

namespace platform::gfx {
class IDirect3DDevice9;
class IDirect3DTexture9;
}  // namespace platform::gfx

struct FogVertex {
    float x, y, z;
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(FogVertex) == 24);
constexpr uint32_t kFogFvf = 0x142;

struct FogParticle {
    platform::gfx::D3DXVECTOR3 position{0, 0, 0};
    uint8_t placementPending = 1;
    float startDelay = 0, age = 0, lifetime = 0;
    float alpha = 0;
    platform::gfx::D3DXVECTOR3 scale{0, 0, 0};
    uint8_t rising = 0;
    platform::gfx::D3DXVECTOR3 direction{0, 0, 0};
    float speed = 0;
    uint16_t index = 0;
    int32_t pathNodes = 0;  // nodes of the walk path to the player at the last placement
    FogVertex quad[4] = {};
};

// The number of path nodes between a particle and the player (the terrain's walk path, mode 1);
// the current terrain's by default, tests install their own.
using FogPathProbe = int (*)(const platform::gfx::D3DXVECTOR3& from,
                             const platform::gfx::D3DXVECTOR3& to);
void SetFogPathProbe(FogPathProbe probe);  // null: the current terrain
// The tick clock of the colour change and of the generator's seed.
using FogClock = uint32_t (*)();
void SetFogClock(FogClock clock);  // null: the platform's tick count

constexpr int kFogParticleCount = 80;
constexpr uint32_t kFogColourHoldMs = 3000;

class CFogMng : public OBJECT, public TerrainFogZones {
public:
    enum State : int32_t { kOff = 0, kOn = 1, kFadingOut = 2 };

    explicit CFogMng(platform::gfx::IDirect3DDevice9* device);
    ~CFogMng() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void SetZoneFlags(uint32_t highWord) override { SetFogMode(0, highWord); }

    void SetFogMode(uint32_t low, uint32_t high);
    void SetParticleCount(uint16_t count) { count_ = count; }
    bool LoadTextures();
    void CreateFogParticle(int32_t key);
    void RespawnParticle(int32_t key);
    void Update();
    void Render();
    void ReleaseAll();
    // After a lost device: the textures and particles again (the fog goes on on this map).
    void Restore(platform::gfx::IDirect3DDevice9* device);
    int32_t AddPuff(float x, float y, float z, float lifetime, uint16_t index);
    void SetPuffPosition(float x, float y, float z);

    int32_t State() const { return state_; }
    bool ColourChangePending() const { return colourPending_ != 0; }
    uint32_t CurrentColour() const { return currentColour_; }
    uint16_t ColourIndex() const { return colourIndex_; }
    std::map<int32_t, FogParticle*>& Particles() { return particles_; }
    std::map<int32_t, FogParticle*>& Puffs() { return puffs_; }
    platform::gfx::IDirect3DTexture9* Texture(int i) const { return textures_[i]; }
    static constexpr uint32_t kColours[4] = {0x00E0E0E0, 0x000EEE0E, 0x00FFFF00, 0x00AA2020};

private:
    void UpdateAlpha(FogParticle& p, bool puff, float dt);
    void ReleaseTextures();

    platform::gfx::IDirect3DDevice9* device_;
    uint16_t count_ = kFogParticleCount;
    platform::gfx::D3DXMATRIX billboard_;
    platform::gfx::IDirect3DTexture9* textures_[8] = {};
    int32_t state_ = kOff;
    int32_t colourPending_ = 0;
    uint32_t colourStart_ = 0;
    uint32_t currentColour_ = 0;
    uint16_t colourIndex_ = 0;
    uint16_t faded_ = 0;
    int32_t puffCount_ = 0;
    std::map<int32_t, FogParticle*> particles_;
    std::map<int32_t, FogParticle*> puffs_;
};
