#pragma once
// The quest window's placeholder pictures: the board's two pages, the detail, progress, map and
// cartoon frames with their buttons, the status icons and map markers, the NPC's quest box, and
// the demo quest's one cartoon picture.
#include <string>
#include <vector>

#include "Demo.h"

namespace datatool {

const std::vector<DemoImage>& QuestDemoPictures();
bool WriteQuestsDemo(const std::string& installDir, std::string* error);

}  // namespace datatool
