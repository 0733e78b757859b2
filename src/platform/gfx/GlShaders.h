// The GLSL programs the GL backend runs in place of the game's shader files and of the glow
// effect's functions. The game's files hold Direct3D shader tokens that cannot run here; each
// stand-in follows the constant registers and vertex inputs the game fills for that file.
#pragma once

#include <string>
#include <string_view>

namespace platform::gfx {

// Generic attribute slots shared by every stand-in vertex program.
enum StandInAttribute : unsigned {
    kAttrPosition = 0,
    kAttrBlendWeight = 1,
    kAttrBlendIndices = 2,
    kAttrNormal = 3,
    kAttrDiffuse = 4,
    kAttrSpecular = 5,
    kAttrTexcoord0 = 6,
    kAttrMorph1 = 7,  // second to fourth morph frame positions
    kAttrTexcoord1 = 10,
    kAttrCount = 14,
};

struct StandInSource {
    std::string glsl;   // empty: no stand-in
    int registers = 0;  // how many vertex constants the program reads (uniform "c")
};

// The vertex stand-in for a game shader file ("skinmesh2.vso", "TWEEN_VS.vsh"; any folder,
// any case) or for an effect function ("VS_Copy4").
StandInSource VertexStandIn(std::string_view name);
// The fragment stand-in for an effect function ("PS_Box"); game pixel shader files have none.
StandInSource PixelStandIn(std::string_view name);
// The attribute names the programs bind to the slots above.
const char* StandInAttributeName(unsigned slot);

}  // namespace platform::gfx
