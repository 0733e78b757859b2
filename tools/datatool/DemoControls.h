#pragma once
// The demo install's pictures of the interface controls: the scroll bar thumbs every slider
// loads by name.
#include <string>
#include <vector>

#include "Demo.h"

namespace datatool {

const std::vector<DemoImage>& ControlPictures();
bool WriteControlPictures(const std::string& installDir, std::string* error);

}  // namespace datatool
