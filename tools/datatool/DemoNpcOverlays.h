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
// trousers (record 4) match, so they wear step 1 of it: a glow at the feet, for both sides.
constexpr int64_t kDemoSetCoat = 10300001;
constexpr int64_t kDemoSetTrousers = 10500001;
constexpr const char* kDemoSetStepFile = "set_step1.fxm";
std::string DemoSetItemXml();
bool WriteSetItemDemo(const std::string& installDir, std::string* error);

// The models of the marks over characters: the two fortune emblems, the captain tags and NPC
// arrows of both sides, the cut-in picture, and the set step's composite.
struct DemoMarkFile {
    const char* path;
    float half, hole;  // the square's half size and its hole's (0: none)
};
const std::vector<DemoMarkFile>& DemoMarkFiles();
bool WriteCharacterMarkDemo(const std::string& installDir, std::string* error);

}  // namespace datatool
