#pragma once
// The pet windows' placeholder pictures: the status window's four pages, the portraits, the pet
// menu and its entries, the naming window, the pet storage and the force badge.
#include <string>
#include <vector>

#include "Demo.h"

namespace datatool {

const std::vector<DemoImage>& PetDemoPictures();
bool WritePetsDemo(const std::string& installDir, std::string* error);

}  // namespace datatool
