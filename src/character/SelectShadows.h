#pragma once
// Stencil shadows of the character-select scene and of the characters near the own one: each
// character's shadow volume marks the stencil buffer in two passes (front faces incrementing,
// back faces decrementing), and one screen quad then darkens the marked pixels. The passes
// bind no vertex shader of their own; they run with whatever shader is bound.
#include <cstdint>

#include "platform/gfx/d3dx/D3DXMath.h"

namespace platform::gfx {
class IDirect3DDevice9;
}
struct ModelInstance;

// The constants the passes give the shadow shader: the light (register 1), the darkening
// (register 6) and the extrusion scale (register 7).
constexpr float kShadowPassLight[4] = {0.0f, 5300.0f, -5300.7f, 0.0f};
constexpr float kShadowPassShade[4] = {-0.06f, -0.06f, -0.06f, 0.0f};
constexpr float kShadowPassScale[4] = {20.0f, 20.0f, 20.0f, 0.0f};
// Characters farther than this (horizontally) from the own one cast no shadow.
constexpr float kSceneShadowReach = 250.0f;
// The colour of the darkening quad: black at this alpha.
constexpr uint32_t kShadowQuadColour = 0x60000000u;

// True when the device's depth buffer has stencil bits.
bool StencilShadowsAvailable(platform::gfx::IDirect3DDevice9* device);
// With the shadow option on: the two stencil passes of the model's body volume.
void DrawCharacterShadowPass(platform::gfx::IDirect3DDevice9* device, ModelInstance* model);
// The same for every character within reach of the own one that stands on a cell (its cell
// answer is non-zero) and is drawn in the character pass (its draw state at most 1); the
// matrix is the frame's view-projection, given to the shadow shader (registers 2 to 5).
void DrawSceneShadowPass(platform::gfx::IDirect3DDevice9* device,
                         const platform::gfx::D3DXMATRIX& viewProjection);
// Darkens the stencil-marked pixels with one translucent screen quad, then restores the depth
// test, the stencil, the fog and the blending.
void DrawShadowQuad(platform::gfx::IDirect3DDevice9* device);
