#pragma once
// Interface pictures as pooled textures (the application object's third texture pool, the one
// the interface images live in), found or registered under the upper-cased path.
#include <cstdint>
#include <string>

#include "core/TextureFileLoader.h"
#include "platform/gfx/image/ImagePrefetch.h"

namespace rozu {
class cTexture;
}

constexpr int kInterfaceTextureNameSize = 128;

// The picture as a texture with its device data loaded; null when the file cannot be read as an
// image or there is no pool. With share, a texture already registered under the name is reused
// (loaded again when it gave its device data up); without, a new entry is registered. Each call
// adds one reference for the caller.
rozu::cTexture* LoadInterfaceTexture(const char* path, bool share);

// The width and height an image file's header gives; false when it cannot be read as an image.
bool InterfaceImageSize(const char* path, int* width, int* height);

// The texture-quality setting the pictures load with: 0 makes them 16-bit (A4R4G4B4), anything
// else 32-bit; DXT3 files keep their own format at any setting.
int& InterfaceTextureQuality();

// The values a picture of this description loads with at this quality setting.
rozu::TextureLoadParams InterfaceLoadParams(const rozu::ImageInfo& info, int quality);

// A request to make the picture at path ahead of its LoadInterfaceTexture, with the parameters
// that call will use at the present quality setting.
platform::gfx::image::PrefetchRequest InterfacePrefetchRequest(const std::string& path);
