#pragma once
// Particle effects: textured point sprites emitted from an emitter that moves with its owner
// (sparks on hands and swords, smoke, glows). The definition is read from a "PARTICLE:" script
// and shared; each emitter is a CPART_DATA record with its own pool of at most 200 live
// particles. Each frame the owner updates the record and then renders it: every live particle as
// one point of one point list.
#include <cstdint>
#include <string>

#include "character/CharacterEffects.h"
#include "core/EngineForward.h"
#include "core/RecyclingArray.h"
#include "effect/CEventList.h"
#include "effect/FxScript.h"
#include "platform/gfx/d3dx/D3DXMath.h"

// One particle; a new one starts as a copy of its pool's template, which is a default one.
class CParticle {
public:
    CParticle() = default;
    virtual ~CParticle() = default;
    CParticle(const CParticle&) = default;
    CParticle& operator=(const CParticle&) = default;

    float life = 4800.0f;
    float age = 0;
    float tickFactor = 160.0f;
    float speedFactor = 30.0f;
    float gravity = 0;
    float color[4] = {0, 0, 0, 0};
    platform::gfx::D3DXVECTOR3 position{0, 0, 0};
    platform::gfx::D3DXVECTOR3 velocity{0, 0, 0};
    float scale = 1.0f;
};

constexpr int kParticlePoolSize = 200;
using ParticlePool = CRecyclingArray<CParticle, kParticlePoolSize>;

// One emitter. The base's flags read as the scripted kinds read them (EffectDraw.h): visible =
// emitting, enabled = no previous position yet, time = the emitter clock, emitting = loop.
struct CPART_DATA : CEFFECT_DATA {
    CPART_DATA();
    ~CPART_DATA() override;

    ParticlePool* pool = nullptr;  // owned; null when it could not be allocated
};

namespace FX {
struct EffectVertex;
}

// One vertex per live particle in slot order (position and packed colour); gives the count.
int PackParticleVertices(const ParticlePool& pool, FX::EffectVertex* out);

class CParticleEffect;

// The keywords of a "PARTICLE:" script.
class ParticleScriptKind final : public FxScriptKind {
public:
    explicit ParticleScriptKind(CParticleEffect& effect) : effect_(effect) {}
    const char* Header() const override { return "PARTICLE:"; }
    bool Keyword(const FxScriptLine& line) override;
    void Finish() override;
    // "Invalid data: %s, %d, \n": this kind's text names no file.
    void ReportUnknownKeyword(const std::string& keyword, int lineNumber,
                              const char* path) override;

private:
    CParticleEffect& effect_;
};

class CParticleEffect {
public:
    CParticleEffect() = default;
    ~CParticleEffect();
    CParticleEffect(const CParticleEffect&) = delete;
    CParticleEffect& operator=(const CParticleEffect&) = delete;

    // The device and the registry's 200-vertex particle buffer.
    int SetDevice(platform::gfx::IDirect3DDevice9* device, rozu::cVertexBuffer* buffer);
    // Reads the script; the colour keys of an earlier read stay.
    void LoadScript(const char* path);
    void LoadTexture();
    void ReleaseTexture();
    // The emitter clock runs, the particles age and move, new ones are spawned. Always false.
    bool Update(CPART_DATA& instance, float seconds);
    void Render(CPART_DATA& instance);

    void SetTiming(float frameSpeedValue, float ticksPerFrameValue, float lastFrameValue);
    void SetEmitRate(float minimum, float maximum);
    void SetSpawnDir(float minX, float minY, float minZ, float maxX, float maxY, float maxZ);

    std::string textureName;
    // Scripts give the size, the end time and the texture; these stand in for a script that
    // does not (an end time of 0 stops a non-looping emitter on its first update).
    float pointSize = 1.0f;
    float ticksPerFrame = 160.0f;
    float frameSpeed = 30.0f;
    float lastFrame = 30.0f;  // kept, not used
    float particleLife = 4800.0f;
    float endTime = 0;
    bool tail = false;
    float gravity = 0;
    bool hasRadius = false;
    float radius = 1.0f;
    CEventList events;
    bool loop = false;
    platform::gfx::D3DXMATRIX world{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float emitRateMin = 800.0f, emitRateMax = 800.0f;
    platform::gfx::D3DXVECTOR3 spawnMin{0, 0, 0}, spawnMax{0, 0, 0};
    platform::gfx::D3DXVECTOR3 emitMin{0, 0, 0}, emitMax{0, 0, 0};
    float carry = 0;  // one for every emitter of the definition
    rozu::cTexture* texture = nullptr;

    platform::gfx::IDirect3DDevice9* Device() const { return device_; }

private:
    void Emit(CPART_DATA& instance, float dt);
    bool SpawnOne(CPART_DATA& instance);

    platform::gfx::IDirect3DDevice9* device_ = nullptr;
    rozu::cVertexBuffer* buffer_ = nullptr;
};
