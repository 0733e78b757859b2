#pragma once
// The demo install's pictures of the overlays over NPCs: the target boxes of the grades and box
// styles, the blink frame and gauge, the element icons, the casting gauge and the cast-cancel
// icons of the seven weapons (the plain box and gauge come with the character pictures).
#include <cstdint>
#include <string>
#include <vector>

#include "Demo.h"

namespace datatool {

const std::vector<DemoImage>& NpcOverlayPictures();
bool WriteNpcOverlayPictures(const std::string& installDir, std::string* error);

// The set-item file: set 100 with a row that the seeded characters' coat (record 0) and
// trousers (record 1) match, so they wear step 1 of it. No step names an FX file yet.
constexpr int64_t kDemoSetCoat = 10300001;
constexpr int64_t kDemoSetTrousers = 10500001;
std::string DemoSetItemXml();
bool WriteSetItemDemo(const std::string& installDir, std::string* error);

}  // namespace datatool
