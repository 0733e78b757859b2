#pragma once
// The demo pictures of the crafting windows: the manufacture window's pages of the three kinds,
// its category marker and catalyst sub-window, the medicine-making window and its result window,
// the mixture frame, and the icons of the demo's materials, recipes, catalyst and medicines.
#include <string>
#include <vector>

#include "Demo.h"

namespace datatool {

const std::vector<DemoImage>& CraftPictures();
bool WriteCraftDemo(const std::string& installDir, std::string* error);

}  // namespace datatool
