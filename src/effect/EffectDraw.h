#pragma once
// What the scripted effect kinds share when they emit and draw: the random draws of emission,
// the packing of float colours into vertex colours, the camera they face, and the meaning the
// kinds give to the flags of the owners' instance records.
#include <cstdint>

#include "character/CharacterEffects.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/d3dx/D3DXMath.h"

// A float from 0 to 1 drawn from the engine's C-runtime generator (crt_rand / 32767), so that a
// seeded run repeats exactly.
float RandUnit();
// a when a equals b, else a + RandUnit() * |b - a|: with b below a the values run from a
// upwards (a to 2a - b). The effect scripts were tuned against exactly this, so it stays.
float RandRange(float a, float b);
// 0 .. 99 from the same generator (the segment steps of sprite emission).
int RandPercent();

namespace platform::gfx {
struct StateBlock;
}

namespace FX {

// A float channel as a byte: 255 from 1 up, 0 from 0 down, else the channel x 255 + 0.5
// truncated.
inline uint32_t PackChannel(float c) {
    if (c >= 1.0f)
        return 255;
    if (!(c > 0.0f))  // also a channel that is no number
        return 0;
    return static_cast<uint32_t>(c * 255.0f + 0.5f);
}
inline uint32_t PackEffectColor(float r, float g, float b, float a) {
    return PackChannel(a) << 24 | PackChannel(r) << 16 | PackChannel(g) << 8 | PackChannel(b);
}

// The camera the effects face this frame: the view matrix of the world frame (the application's
// camera; tests give the world frame a source of their own).
platform::gfx::D3DXMATRIX EffectViewMatrix();

inline const platform::gfx::D3DMATRIX* AsDeviceMatrix(const platform::gfx::D3DXMATRIX& m) {
    return reinterpret_cast<const platform::gfx::D3DMATRIX*>(&m);
}
uint32_t FloatState(float value);

// Every effect draw sets the states it needs and the rest of the frame (terrain, models, the
// interface) assumes its own: an effect that left point sprites, additive blending or z-writes
// off behind it would break whatever is drawn after it. A draw holds one of these for its span:
// it reads the states the effect kinds touch when made and puts back, when it goes, each one
// that the draw changed. On this project's own device both are one locked call each (a crowd
// draws hundreds of effects a frame, each holding two of these); on any other device a call
// per state.
class SavedDrawStates {
public:
    explicit SavedDrawStates(platform::gfx::IDirect3DDevice9* device);
    ~SavedDrawStates();
    SavedDrawStates(const SavedDrawStates&) = delete;
    SavedDrawStates& operator=(const SavedDrawStates&) = delete;

    static constexpr int kRenderStates = 20;
    static constexpr int kStages = 2;
    static constexpr int kStageStates = 7;
    static constexpr int kSamplerStates = 2;

private:
    platform::gfx::IDirect3DDevice9* device_;
    platform::gfx::StateBlock* block_ = nullptr;  // the states read in one call, when it could
    platform::gfx::DWORD render_[kRenderStates] = {};
    platform::gfx::DWORD stage_[kStages][kStageStates] = {};
    platform::gfx::DWORD sampler_[kSamplerStates] = {};
};

// The instance records keep the characters' names for their first four fields; the scripted
// kinds read them as: visible = new sprites or particles are made (owners clear it to let an
// effect die out), enabled = the first emission is still due, time = the instance clock,
// emitting = the clock restarts at the end time (the definition's LOOP, copied by the owner).
inline uint8_t& EmitsFlag(CEFFECT_DATA& r) {
    return r.visible;
}
inline uint8_t& FirstEmissionFlag(CEFFECT_DATA& r) {
    return r.enabled;
}
inline uint8_t& LoopsFlag(CEFFECT_DATA& r) {
    return r.emitting;
}
// A sprite record's play flag: the velocity follows the emitter's movement.
inline bool IsDirectional(const CBILLBOARD_DATA& r) {
    return r.playing != 0;
}

}  // namespace FX
