#pragma once
// What the demo install holds for the characters: the target box pictures and the shop sign every
// character loads, and the weapon the development server's characters carry (item id
// kDemoWeaponItemId, whose model file follows the weapon naming rule).
#include <cstdint>
#include <string>

struct AddOnFile;

namespace datatool {

// Kind 1 (class letter 'K'), plain variant, number 1: "WCK001.mdl".
constexpr int64_t kDemoWeaponItemId = 100000001;
constexpr const char* kDemoWeaponFile = "WCK001.mdl";
constexpr int32_t kDemoWeaponAddOnKind = 0;  // not 1: no arrows
// The weapon texture's colour, for tests that look for it on screen.
constexpr uint32_t kDemoWeaponColour = 0xFFE0C020;
// The selected monster's life gauge ("target_gage_hp.bmp"), one colour, for the same reason.
constexpr uint32_t kDemoTargetGaugeColour = 0xFFE02020;

// The demo weapon's blade (texture "WCK001.dds"), also the demo monsters' weapon.
AddOnFile DemoBladeAddOn();
// The wings of the web shop's first wing kind for class letter 'K' (a wide flat panel,
// texture "M_WCK001.dds" in kDemoWingColour), as the try-on window asks for them.
constexpr const char* kDemoWingFile = "M_WCK001.mdl";
constexpr uint32_t kDemoWingColour = 0xFFF06010;
AddOnFile DemoWingAddOn();
// The West hall's hand prop, a bouquet on a short stem (texture "WCZ043.dds"), written as
// "WC?043.mdl" for every class letter; its colour, for tests that look for it on screen.
AddOnFile DemoHandPropAddOn();
constexpr uint32_t kDemoHandPropColour = 0xFFF070B0;
// A 16 x 16 texture of one colour (A8R8G8B8 in a DDS file) at rel below the install folder.
bool WriteDemoSolidTexture(const std::string& installDir, const std::string& rel, uint32_t argb,
                           std::string* error);

bool WriteCharacterDemo(const std::string& installDir, std::string* error);

}  // namespace datatool
