#pragma once
// The screen-space glow: the world of a frame is drawn into a full-size target, blurred and
// brightened at a quarter of the size in each direction, and combined with the sharp image on
// the back buffer; the interface layers are drawn afterwards so that they stay sharp. Level 1
// uses fixed-function texture stages only; levels 2 and 3 run the built-in effect (pixel shader
// 1.1). The main loop switches rendering into the first target at the start of a frame
// (BeginGlowFrame) and calls FinishGlowFrame after the world layers.
#include <cstdint>

class CDirectX;

namespace rozu {
class cTexture;
}
namespace platform::gfx {
class IDirect3DDevice9;
class IDirect3DSurface9;
class IDirect3DTexture9;
class ID3DXRenderToSurface;
class ID3DXEffect;
}  // namespace platform::gfx

constexpr int kGlowTargetCount = 5;  // "SCRTEX", "SCRTEX1" .. "SCRTEX4"
constexpr uint32_t kGlowDownscale = 4;
constexpr int kGlowValuePerLevel = 30;  // the options' glow value per level
constexpr int kMinGlowLevel = 1;
constexpr int kMaxGlowLevel = 3;

// Indices of the five targets.
enum GlowTargetIndex : int {
    kGlowScene = 0,  // full size, the sharp world
    kGlowQuarter1 = 1,
    kGlowQuarter2 = 2,
    kGlowQuarter3 = 3,
    kGlowQuarter4 = 4,
};

// One target: the pooled texture, its render-to-surface object and its level-0 surface.
struct GlowTarget {
    rozu::cTexture* texture = nullptr;
    platform::gfx::ID3DXRenderToSurface* renderer = nullptr;
    platform::gfx::IDirect3DSurface9* surface = nullptr;
};

// Levels outside 1..3 would leave a frame without the world (0) or without the combine (4 and
// up), so every level is brought into that range where it is set.
int ClampGlowLevel(int level);
int GlowLevelForValue(int glowValue);  // value / 30, clamped

int GlowLevel();
void SetGlowLevel(int level);  // clamped
bool GlowTargetsCreated();
uint32_t GlowDownscaleFactor();  // 4 once the targets were created
const char* GlowTargetName(int index);
const GlowTarget& GlowTargetAt(int index);

// Creates the five targets once (only with DXT support); sets the level. True when the targets
// exist afterwards; any failure leaves the post-process off (SceneTintMode 0).
bool CreateGlowTargets(CDirectX& app, int level);
void ReleaseGlowTargets(CDirectX& app);

// The level-1 blur step: a four-tap cross of the source, each tap a quarter, into the target.
void BlurIntoTarget(platform::gfx::IDirect3DDevice9* device,
                    platform::gfx::ID3DXRenderToSurface* target,
                    platform::gfx::IDirect3DSurface9* surface,
                    platform::gfx::IDirect3DTexture9* source);

void BeginGlowFrame(CDirectX& app);
void FinishGlowFrame(CDirectX& app);

// The effect of levels 2 and 3 (technique "TShader"), made at device creation when the
// pixel-shader flag is set, told about loss and reset, released with the device objects.
void CreateGlowEffect(CDirectX& app);
void GlowEffectLost();
void GlowEffectReset();
void ReleaseGlowEffect();
platform::gfx::ID3DXEffect* GlowEffect();  // null when there is none
// Drops every texture the effect's parameters hold, so that default-pool textures can go.
void ClearGlowEffectTextures();

// Forgets the state without touching a device (tests only; release first where one exists).
void ResetGlowStateForTests();
