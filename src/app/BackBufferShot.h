#pragma once
// Saves what the device's back buffer holds as a picture (".png", ".bmp", ".jpg" or ".tga" by
// the file name's ending); false when the back buffer cannot be read or the file not written.
#include <string>

namespace platform::gfx {
class IDirect3DDevice9;
}

bool SaveBackBuffer(platform::gfx::IDirect3DDevice9* device, const std::string& path);
