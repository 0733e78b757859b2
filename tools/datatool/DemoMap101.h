#pragma once
// The demo install's map 101 (datas/ZURData/101/): the ".TOM" container with generated
// textures, a 16 x 16-cell terrain with water, a few meshes (static, animated, one light glow)
// and the octree; the fog file; a new-layout path graph with one obstacle; and the shared files
// of the map folder (the light-glow textures, the heat-haze pictures, the morph shader's
// stand-in, which the GL backend replaces by name).
#include <string>

namespace datatool {

bool WriteDemoMap101(const std::string& installDir, std::string* error);

}  // namespace datatool
