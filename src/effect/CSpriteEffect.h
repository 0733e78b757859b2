#pragma once
// Sprite effects: small camera-facing textured quads emitted from a point, a box or a segment,
// each drifting, turning, growing and fading over its short life (dust clouds, hair and weapon
// trails). The definition is read once from a "SPRITE:" script and shared; every place that shows
// it owns a CBILLBOARD_DATA record with the emitter's placement, its clock and a pool of at most
// 70 live sprites. Each frame the owner calls Update and then Render with its record.
#include <cstdint>
#include <string>
#include <vector>

#include "character/CharacterEffects.h"
#include "core/EngineForward.h"
#include "effect/CEventList.h"
#include "effect/FxScript.h"
#include "platform/gfx/d3dx/D3DXMath.h"

class CSpriteEffect;

// The keywords of a "SPRITE:" script.
class SpriteScriptKind final : public FxScriptKind {
public:
    explicit SpriteScriptKind(CSpriteEffect& effect) : effect_(effect) {}
    const char* Header() const override { return "SPRITE:"; }
    void Prepare() override;
    bool Keyword(const FxScriptLine& line) override;
    void Finish() override;

private:
    CSpriteEffect& effect_;
};

class CSpriteEffect : public SpriteTemplate {
public:
    CSpriteEffect();
    ~CSpriteEffect() override;
    CSpriteEffect(const CSpriteEffect&) = delete;
    CSpriteEffect& operator=(const CSpriteEffect&) = delete;

    // The device and the registry's six-vertex sprite buffer; before the script is loaded.
    int SetDevice(platform::gfx::IDirect3DDevice9* device, rozu::cVertexBuffer* buffer);
    void LoadScript(const char* path);
    // Appends the texture of the name, also when it cannot be had (sprites taking that place
    // then draw with whatever stage 0 holds).
    bool AddTexture(const std::string& name);
    // The pooled texture of the name with its image loaded; none without a device.
    rozu::cTexture* LoadTexture(const std::string& name);
    void ReleaseTextures();

    void SetEmitRate(float minimum, float maximum);
    void SetSpawnDir(float minX, float minY, float minZ, float maxX, float maxY, float maxZ);
    void SetFixedSpawnDir(float x, float y, float z);
    void SetEmitSegment(float ax, float ay, float az, float bx, float by, float bz);

    // One frame of the record: the sprites age and move, then new ones are emitted. True while
    // the record still emits or has live sprites.
    bool Update(float& seconds, CBILLBOARD_DATA& record, const platform::gfx::D3DXMATRIX* matrix);
    // Draws the live sprites; an offset matrix shifts each by its translation.
    int Render(const CBILLBOARD_DATA& record, const platform::gfx::D3DXMATRIX* offset);

    // What the characters call: Update with the emission matrix (true when the effect ran out)
    // and Render with the offset.
    bool Update(CBILLBOARD_DATA& record, const platform::gfx::D3DXMATRIX& matrix,
                float frameSeconds) override;
    void Render(const CBILLBOARD_DATA& record, const platform::gfx::D3DXMATRIX& world) override;

    // Stage values of the script: stored, the drawing uses fixed stage states.
    uint32_t colorOp = 0, alphaOp = 0, colorArg1 = 0, colorArg2 = 0, alphaArg1 = 0, alphaArg2 = 0;
    float emissionRemainder = 0;  // one for every record of the definition
    float endTime = 0;
    float lifetime = 0;
    platform::gfx::D3DXVECTOR3 emitA{0, 0, 0}, emitB{0, 0, 0};
    platform::gfx::D3DXVECTOR3 spawnMin{0, 0, 0}, spawnMax{0, 0, 0};
    uint32_t segmentEmission = 0;
    uint32_t localSpace = 0;
    uint32_t needsMovement = 1;
    float emitRateFactor = 1.0f;
    float emitRateMin = 0, emitRateMax = 0;
    platform::gfx::D3DXMATRIX billboard{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::string textureName;
    float height = 1.0f, width = 1.0f;
    CEventList events;
    bool loop = false;
    bool body = false;
    float gravity = 0;  // stored; the sprites do not fall
    uint32_t srcBlend = 2, destBlend = 2;
    // A script without FRAMESPEED ages its sprites as the particle kind does by default.
    float frameSpeed = 30.0f;
    float ticksPerFrame = 160.0f;
    std::vector<rozu::cTexture*> textures;  // one reference each
    size_t textureCursor = 0;

    platform::gfx::IDirect3DDevice9* Device() const { return device_; }

private:
    void UpdateSprites(float dt, CBILLBOARD_DATA& record);
    void Emit(float dt, CBILLBOARD_DATA& record, const platform::gfx::D3DXMATRIX* matrix);
    void Spawn(int n, CBILLBOARD_DATA& record, const platform::gfx::D3DXMATRIX* matrix);
    void DrawSprite(const TRAIL& sprite, const CBILLBOARD_DATA& record,
                    const platform::gfx::D3DXMATRIX& view,
                    const platform::gfx::D3DXMATRIX* offset);

    platform::gfx::IDirect3DDevice9* device_ = nullptr;
    rozu::cVertexBuffer* buffer_ = nullptr;
};
