#pragma once
// The teleport charm windows' placeholder pictures: the gate's hidden frame, the place list
// with its tabs, rows and buttons, and the name frame.
#include <string>
#include <vector>

#include "Demo.h"

namespace datatool {

const std::vector<DemoImage>& CharmDemoPictures();
bool WriteCharmDemo(const std::string& installDir, std::string* error);

}  // namespace datatool
