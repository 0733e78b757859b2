#pragma once
// The premium windows' placeholder pictures: the choice and item-use frame with its group boxes
// and rows, and the icons of the premium choice box and its six rewards.
#include <string>
#include <vector>

#include "Demo.h"

namespace datatool {

const std::vector<DemoImage>& PremiumDemoPictures();
bool WritePremiumDemo(const std::string& installDir, std::string* error);

}  // namespace datatool
