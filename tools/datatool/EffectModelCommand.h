#pragma once
// Sample files for the effect model reader and the navigation mesh, which no demo file uses yet:
//   datatool amd OUT.amd         a one-node textured quad that turns and fades in over 100 frames
//   datatool navsection OUT      a navigation section: a strip of four squares (eight cells)
#include <cstdint>
#include <string>
#include <vector>

#include "model/AseFileWriter.h"

namespace datatool {

asefile::Scene SampleEffectModel();
std::vector<uint8_t> SampleNavigationSection();
int EffectModelMain(int argc, char** argv);

}  // namespace datatool
