#pragma once
// The device states of the cloud layers, shared by the map's sky and the scenes' sky.
#include "platform/gfx/Types.h"

namespace platform::gfx {
class IDirect3DDevice9;
}

// No depth writes, blended by their alpha, the texture wrapping and its alpha modulated by the
// vertex colour's.
void SetCloudDrawStates(platform::gfx::IDirect3DDevice9* d);

// What the passes after a sky expect: the depth test as given, depth writes on, the texture
// wrapping, no lighting, stage 0 modulating the texture's colour by the vertex colour and taking
// the texture's alpha.
void RestoreStatesAfterSky(platform::gfx::IDirect3DDevice9* d, platform::gfx::DWORD zEnable);
