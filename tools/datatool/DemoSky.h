#pragma once
// The demo install's sky folder (datas/ZURData/sky/): the four phase skies and the snow sky as
// generated gradients (side and top each), both cloud layers, the sun, moon and flare-ring
// pictures and a stand-in "SKY_VS.txt" that the GL backend replaces by name; the snow flake
// ("datas/Texture/snow.d2s", the folder the other demo textures use) and the four ground-smoke
// pictures ("datas/EFFECT/smoke_0..3.tga").
#include <string>

namespace datatool {

bool WriteDemoSky(const std::string& installDir, std::string* error);

}  // namespace datatool
