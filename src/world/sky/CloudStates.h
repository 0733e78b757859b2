#pragma once
// The device states of the cloud layers, shared by the map's sky and the scenes' sky.

namespace platform::gfx {
class IDirect3DDevice9;
}

// No depth writes, blended by their alpha, the texture wrapping and its alpha modulated by the
// vertex colour's.
void SetCloudDrawStates(platform::gfx::IDirect3DDevice9* d);
