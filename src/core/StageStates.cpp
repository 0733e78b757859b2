/*
 * Sets Direct3D 9 texture stages so that stage 0 multiplies two arguments chosen by the caller,
 * for colour and alpha alike.
 */
#include "core/StageStates.h"

#include "platform/gfx/Device.h"

namespace gfx = platform::gfx;

namespace rozu {

void SetModulatingStage(gfx::IDirect3DDevice9* d, gfx::DWORD arg1, gfx::DWORD arg2) {
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, arg1);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG2, arg2);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_MODULATE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, arg1);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG2, arg2);
}

// Disabling stage 1 ends the cascade there, so states left by earlier draws cannot alter the
// result; SetModulatingStage by itself leaves them active.
void SetModulatingStageAlone(gfx::IDirect3DDevice9* d, gfx::DWORD arg1, gfx::DWORD arg2) {
    SetModulatingStage(d, arg1, arg2);
    d->SetTextureStageState(1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_DISABLE);
    d->SetTextureStageState(1, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_DISABLE);
}

}  // namespace rozu
