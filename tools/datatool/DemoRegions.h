#pragma once
// The demo install's map 101 region file ("101_REG.TOM": a town region with a name picture and
// a fog mode, a region whose gate word sends the gate request, a closed server gate) and event
// file ("101.ENT": a door on the animated mesh, and a marker on it).
#include <string>

namespace datatool {

bool WriteDemoRegions(const std::string& installDir, std::string* error);

}  // namespace datatool
