#pragma once
// The demo install's effect folder (datas/EFFECT/, the folder the ground smoke already uses):
// the effect scripts written from their field values through the scripts' one writer, the
// effect textures (DDS files named ".dxt") and, in its amd folder, one model texture of each
// kind the registry registers (".dxt" and ".bmp").
#include <string>
#include <vector>

#include "effect/FxScriptWriter.h"

namespace datatool {

struct DemoEffectScript {
    std::string path;  // below the install folder, '/' separated
    FxScriptFields fields;
};

// The scripts of the demo install, one of each scripted kind (sprite, strip, particle), in a
// fixed order; later effect sets add theirs here.
std::vector<DemoEffectScript> DemoEffectScripts();
// The effect textures' paths below the install folder.
std::vector<std::string> DemoEffectTextures();

bool WriteDemoEffects(const std::string& installDir, std::string* error);

}  // namespace datatool
