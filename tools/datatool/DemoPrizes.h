#pragma once
// The prize windows' demo pictures: the lottery's buy and exchange frames, their buttons and the
// three number picture sets (1 to 40 each), the lucky box's frame and its three buttons.
#include <string>
#include <vector>

#include "Demo.h"

namespace datatool {

const std::vector<DemoImage>& PrizeWindowPictures();
bool WritePrizeWindowDemo(const std::string& installDir, std::string* error);

}  // namespace datatool
