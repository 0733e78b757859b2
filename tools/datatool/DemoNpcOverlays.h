#pragma once
// The demo install's pictures of the overlays over NPCs: the target boxes of the grades and box
// styles, the blink frame and gauge, the element icons, the casting gauge and the cast-cancel
// icons of the seven weapons (the plain box and gauge come with the character pictures).
#include <string>
#include <vector>

#include "Demo.h"

namespace datatool {

const std::vector<DemoImage>& NpcOverlayPictures();
bool WriteNpcOverlayPictures(const std::string& installDir, std::string* error);

}  // namespace datatool
