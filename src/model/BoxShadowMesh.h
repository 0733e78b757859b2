#pragma once
// A closed box as a skinned shadow mesh on one skin bone: each face with its own four corners
// (the face normal on each) and zero-area quads joining the faces along the edges, so that the
// faces the light extrudes pull walls out of their edges. The select previews cast it.
#include <cstdint>

namespace platform::gfx {
class IDirect3DDevice9;
}
struct ShadowMesh;

// lo and hi: opposite corners in the bone's space. Null without a device or buffers.
ShadowMesh* CreateBoxShadowMesh(platform::gfx::IDirect3DDevice9* device, const float lo[3],
                                const float hi[3], uint8_t bone);
void DeleteShadowMesh(ShadowMesh* mesh);
