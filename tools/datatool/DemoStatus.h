#pragma once
// The status window's, the learn panel's and the status-reset window's placeholder pictures.
#include <string>
#include <vector>

#include "Demo.h"

namespace datatool {

const std::vector<DemoImage>& StatusDemoPictures();
bool WriteStatusDemo(const std::string& installDir, std::string* error);

}  // namespace datatool
