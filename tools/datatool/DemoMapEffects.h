#pragma once
// The demo map's decoration list (datas/ZURData/101/101.M2T) and the effect models it names: a
// turning beacon that loops from the start and a banner keyed 12 that stays still until the
// door event of the map's event file plays it once.
#include <string>

namespace datatool {

// The key the door event's effect entry names.
constexpr int kDemoKeyedMapEffect = 12;

bool WriteDemoMapEffects(const std::string& installDir, std::string* error);

}  // namespace datatool
