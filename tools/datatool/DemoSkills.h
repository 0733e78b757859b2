#pragma once
// The demo pictures of the skill windows: the martial-arts window's three pages (and the
// musician's), its learn, restore and raise buttons, the combo and song frames, the book
// confirmation, the action window's two pages, and the icons of the demo techniques, the book,
// the restore item and the actions.
#include <string>
#include <vector>

#include "Demo.h"

namespace datatool {

const std::vector<DemoImage>& SkillPictures();
bool WriteSkillsDemo(const std::string& installDir, std::string* error);

}  // namespace datatool
