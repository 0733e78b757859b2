#pragma once
// The fight's part of the demo install: the ten digit pictures of the hit numbers
// ("datas/interface/DATA/num_0.bmp" .. "num_9.bmp": a white digit on the colour key) and the
// miss and block marks ("miss_attack_pc.bmp", "miss_attack_npc.bmp", "no_attack.bmp"), the
// attack motions and the effects of hits, shots and meditation.
#include <cstdint>
#include <string>
#include <vector>

namespace datatool {

// The pictures' paths below the install folder.
std::vector<std::string> FightDemoPictures();
// The plain attack animations (one hit point each) for every demo model set.
std::vector<std::string> FightDemoAnimations();
// The bow's plain attack steps for every demo model set, each with the plain attack's hit point.
std::vector<std::string> FightDemoBowAnimations();
// The emote motions the development server's wave plays.
std::vector<std::string> EmoteDemoAnimations();
// The pick-up motion (142) for every demo model set: a short bend with one hit point (only a
// pick-up motion with a hit point asks the drop the own character walked to for its pick-up).
std::vector<std::string> PickUpDemoAnimations();

// The fight's effect files: the hit-mark models and their particles, the charge glow, the plain
// shot's projectile frames 1..7 and the plain hit's explosion frames, and the meditation ring's
// model and ground texture.
std::vector<std::string> FightDemoEffectFiles();

// The walker's bow (item kDemoBowItemId: kind 4, letter 'A', number 1, so its model file is
// "WCA001.mdl"), a plain add-on of kind 1 (a left-hand weapon: its attacks fly as arrows), and
// the arrow every shot flies ("ACA3000.mdl"), with their textures.
constexpr int64_t kDemoBowItemId = 400000001;
constexpr const char* kDemoBowFile = "WCA001.mdl";
constexpr const char* kDemoArrowFile = "ACA3000.mdl";
constexpr int32_t kDemoBowAddOnKind = 1;
std::vector<std::string> FightDemoShotFiles();

bool WriteFightDemo(const std::string& installDir, std::string* error);

// The digit's 5 x 7 glyph the pictures draw, one row per byte, the high bit of five on the
// left (for tests that read a number back from the screen).
const uint8_t* DigitGlyph(int digit);

}  // namespace datatool
