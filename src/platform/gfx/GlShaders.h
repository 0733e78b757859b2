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

// Where a vertex stand-in's specular colour comes from.
enum class StandInSpecular {
    Zero,       // always zero
    Computed,   // the program's own lighting
    Attribute,  // the vertices' specular colour, zero when they carry none
};

struct StandInSource {
    std::string glsl;   // empty: no stand-in
    int registers = 0;  // how many vertex constants the program reads (uniform "c")
    StandInSpecular specular = StandInSpecular::Zero;
};

// What the fixed-function fragment stages read from a vertex program: the diffuse colour and
// position always; the first `texcoords` coordinate sets, the specular colour for the colour
// sum, the fog coordinate. A program writing no more than that hands the driver the fragment
// inputs of the fixed-function vertex stage for the same draw, so both share the driver's
// per-input triangle set-up code instead of each needing its own.
struct StandInOutputs {
    int texcoords = 4;  // 0 to 4
    bool specular = true;
    bool fog = true;
    bool back = true;  // the back-face colours (read only with two-sided lighting)
};

// The vertex stand-in for a game shader file ("skinmesh2.vso", "TWEEN_VS.vsh"; any folder,
// any case) or for an effect function ("VS_Copy4"), writing the given outputs (all of them
// by default, as a pixel program may read any).
StandInSource VertexStandIn(std::string_view name, const StandInOutputs& outputs = {});
// The fragment stand-in for an effect function ("PS_Box"); game pixel shader files have none.
StandInSource PixelStandIn(std::string_view name);
// The attribute names the programs bind to the slots above.
const char* StandInAttributeName(unsigned slot);

}  // namespace platform::gfx
