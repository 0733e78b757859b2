#pragma once
// Effect files named by the data tables live in the effect folder: a table's name is joined
// under it only as a plain relative name, so that table data cannot point the loader elsewhere.
#include <string>

// "..\datas\FX\" + name for a plain relative name; empty (and a log line) for a name that climbs
// out of the effect folder or names a drive or root.
std::string EffectFilePath(const std::string& name);
