#pragma once
// The ground meshes of the demo drops (the drop table names them: a pile of coins and a fire
// watermelon) and the firework drops that loop over a fire watermelon on the ground.
#include <string>

namespace datatool {

bool WriteDemoGroundItems(const std::string& installDir, std::string* error);

}  // namespace datatool
