#pragma once
// The demo pictures of the balloons, the debuff strip and the floating debuff texts.
#include <string>
#include <vector>

#include "Demo.h"

namespace datatool {

const std::vector<DemoImage>& AroundPictures();
bool WriteAroundDemo(const std::string& installDir, std::string* error);

}  // namespace datatool
