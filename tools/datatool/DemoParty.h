#pragma once
// The demo pictures of the party windows: the member rows with their gauge, button and pet
// mark, the own party panel with its kind and rule boxes, the member menu and the loot boxes.
#include <string>
#include <vector>

#include "Demo.h"

namespace datatool {

const std::vector<DemoImage>& PartyPictures();
bool WritePartyDemo(const std::string& installDir, std::string* error);

}  // namespace datatool
