#pragma once
// The demo install's character-select files: the select animations that carry each of the four
// previews to its place and the demo armour and costume parts the seeded characters wear.
#include <string>

namespace datatool {

// Where the select animations stand preview slot i (x across the screen).
float DemoSelectSlotX(int slot);

// Runs after the demo models are written (it reads their idle animation back).
bool WriteSelectDemo(const std::string& installDir, std::string* error);

}  // namespace datatool
