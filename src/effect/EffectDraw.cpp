/*
 * Supplies the random draws for emission and guards the device states around an effect's draw.
 * SavedDrawStates records a fixed list of states when made and restores the changed ones when
 * destroyed. It first tries to capture them in one call, into a block from a per-thread stack, and
 * otherwise reads each state into its own arrays. Guards must therefore end on the thread that
 * made them, in reverse order.
 */
#include "effect/EffectDraw.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/base/Random.h"
#include "platform/gfx/Core.h"
#include "world/map/WorldState.h"

float RandUnit() {
    return static_cast<float>(platform::base::crt_rand()) /
           static_cast<float>(platform::base::kRandMax);
}

float RandRange(float a, float b) {
    // Equal bounds return without drawing a number, so changing a script's bounds from equal to
    // unequal shifts all later values of a seeded run.
    if (a == b)
        return a;
    return a + RandUnit() * std::fabs(b - a);
}

// The generator's 32768 values do not divide evenly by 100, so 0 to 67 come up very slightly more
// often than 68 to 99.
int RandPercent() {
    return platform::base::crt_rand() % 100;
}

namespace FX {

platform::gfx::D3DXMATRIX EffectViewMatrix() {
    return CurrentWorldFrame().view;
}

// Copies the bits instead of converting the value, because Direct3D takes float render states such
// as the point size in a DWORD: 1.0f becomes 0x3F800000, not 1.
uint32_t FloatState(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

namespace {

namespace gfx = platform::gfx;

// A position here is also the index into render_. The list and kRenderStates must change together,
// as a shorter list would be filled up with zero entries.
constexpr gfx::D3DRENDERSTATETYPE kSavedRender[SavedDrawStates::kRenderStates] = {
    gfx::D3DRS_POINTSPRITEENABLE, gfx::D3DRS_POINTSCALEENABLE, gfx::D3DRS_POINTSIZE,
    gfx::D3DRS_POINTSIZE_MIN,     gfx::D3DRS_POINTSIZE_MAX,    gfx::D3DRS_POINTSCALE_A,
    gfx::D3DRS_POINTSCALE_B,      gfx::D3DRS_POINTSCALE_C,     gfx::D3DRS_ZENABLE,
    gfx::D3DRS_ZWRITEENABLE,      gfx::D3DRS_ALPHABLENDENABLE, gfx::D3DRS_SRCBLEND,
    gfx::D3DRS_DESTBLEND,         gfx::D3DRS_ALPHATESTENABLE,  gfx::D3DRS_ALPHAREF,
    gfx::D3DRS_ALPHAFUNC,         gfx::D3DRS_CULLMODE,         gfx::D3DRS_LIGHTING,
    gfx::D3DRS_FOGENABLE,         gfx::D3DRS_ZFUNC};
constexpr gfx::D3DTEXTURESTAGESTATETYPE kSavedStage[SavedDrawStates::kStageStates] = {
    gfx::D3DTSS_COLOROP,   gfx::D3DTSS_COLORARG1, gfx::D3DTSS_COLORARG2,
    gfx::D3DTSS_ALPHAOP,   gfx::D3DTSS_ALPHAARG1, gfx::D3DTSS_ALPHAARG2,
    gfx::D3DTSS_TEXTURETRANSFORMFLAGS};
constexpr gfx::D3DSAMPLERSTATETYPE kSavedSampler[SavedDrawStates::kSamplerStates] = {
    gfx::D3DSAMP_MINFILTER, gfx::D3DSAMP_MAGFILTER};

// The blocks of the saves alive on this thread, one per nesting depth (an effect object's draw
// holds one around its parts' draws, which hold their own): the saves end in the reverse order
// of their making, so the depth names the block, and the blocks keep their lists between draws.
struct SaveBlocks {
    // Held by pointer so that a block keeps its address when the vector grows; the block_ of an
    // outer guard still points to it.
    std::vector<std::unique_ptr<gfx::StateBlock>> blocks;
    size_t depth = 0;
};
SaveBlocks& Saves() {
    thread_local SaveBlocks saves;
    return saves;
}

// Builds the list of states to capture, with zeros as placeholders for the values: 20 render
// states, 7 for each of two texture stages and 2 for sampler 0.
std::unique_ptr<gfx::StateBlock> SaveLayout() {
    auto b = std::make_unique<gfx::StateBlock>();
    for (gfx::D3DRENDERSTATETYPE r : kSavedRender)
        b->render.push_back({r, 0});
    for (int s = 0; s < SavedDrawStates::kStages; ++s)
        for (gfx::D3DTEXTURESTAGESTATETYPE t : kSavedStage)
            b->stages.push_back({static_cast<gfx::DWORD>(s), t, 0});
    for (gfx::D3DSAMPLERSTATETYPE t : kSavedSampler)
        b->samplers.push_back({0, t, 0});
    return b;
}

}  // namespace

SavedDrawStates::SavedDrawStates(gfx::IDirect3DDevice9* device) : device_(device) {
    if (!device_)
        return;
    SaveBlocks& saves = Saves();
    // A block is added only when this nesting depth is reached for the first time.
    if (saves.depth == saves.blocks.size())
        saves.blocks.push_back(SaveLayout());
    // The depth rises only when the capture succeeds. After a failure the block stays free for the
    // next guard, and block_ stays null, which sends the destructor down the per-state path.
    if (gfx::CaptureStates(device_, *saves.blocks[saves.depth])) {
        block_ = saves.blocks[saves.depth++].get();
        return;
    }
    for (int i = 0; i < kRenderStates; ++i)
        device_->GetRenderState(kSavedRender[i], &render_[i]);
    for (int s = 0; s < kStages; ++s)
        for (int i = 0; i < kStageStates; ++i)
            device_->GetTextureStageState(static_cast<gfx::DWORD>(s), kSavedStage[i],
                                          &stage_[s][i]);
    for (int i = 0; i < kSamplerStates; ++i)
        device_->GetSamplerState(0, kSavedSampler[i], &sampler_[i]);
}

SavedDrawStates::~SavedDrawStates() {
    if (!device_)
        return;
    if (block_) {
        // Sets, in the order below, only the states whose values differ.
        gfx::ApplyStates(device_, *block_);
        --Saves().depth;
        return;
    }
    // Only what changed is set again, so the device's call log shows the draw's own states once.
    gfx::DWORD now = 0;
    // The comma reads the current value into now before the comparison decides. If z-writes were 1
    // and the draw left 0, they are set back to 1; an unchanged state costs only the read.
    for (int i = 0; i < kRenderStates; ++i)
        if (device_->GetRenderState(kSavedRender[i], &now), now != render_[i])
            device_->SetRenderState(kSavedRender[i], render_[i]);
    for (int s = 0; s < kStages; ++s)
        for (int i = 0; i < kStageStates; ++i) {
            const auto stage = static_cast<gfx::DWORD>(s);
            if (device_->GetTextureStageState(stage, kSavedStage[i], &now), now != stage_[s][i])
                device_->SetTextureStageState(stage, kSavedStage[i], stage_[s][i]);
        }
    for (int i = 0; i < kSamplerStates; ++i)
        if (device_->GetSamplerState(0, kSavedSampler[i], &now), now != sampler_[i])
            device_->SetSamplerState(0, kSavedSampler[i], sampler_[i]);
}

}  // namespace FX
