#pragma once
// Texture stage set-ups the draw paths share.
#include "platform/gfx/Types.h"

namespace platform::gfx {
class IDirect3DDevice9;
}

namespace rozu {

// Stage 0 multiplies its two arguments, colour and alpha alike.
void SetModulatingStage(platform::gfx::IDirect3DDevice9* d, platform::gfx::DWORD arg1,
                        platform::gfx::DWORD arg2);
// As SetModulatingStage, with stage 1 off, so stage 0 alone makes the colour.
void SetModulatingStageAlone(platform::gfx::IDirect3DDevice9* d, platform::gfx::DWORD arg1,
                             platform::gfx::DWORD arg2);

}  // namespace rozu
