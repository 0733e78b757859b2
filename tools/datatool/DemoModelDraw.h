#pragma once
// What the demo install needs to draw its models: placeholder shader token files beside the
// client (the GL backend runs its own programs, chosen by these names) and one weapon add-on
// with its texture.
#include <string>

namespace datatool {

constexpr const char* kDemoSwordFile = "Sword001.bin";

bool WriteDemoModelDraw(const std::string& installDir, std::string* error);

}  // namespace datatool
