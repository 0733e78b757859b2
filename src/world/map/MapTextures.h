#pragma once
// What the render units take of the map's texture set (class 54, read from the texture section
// of the map file): the entry of a texture id. The texture set (CTextureMng) implements
// MapTextureSet beside OBJECT; the units find it as the first object of class 54.
#include <cstdint>

#include "world/texture/CTexture.h"

class MapTextureSet {
public:
    // The entry whose id is the id, or null.
    virtual CTexture* FindTexture(int32_t id) = 0;

protected:
    ~MapTextureSet() = default;
};

// The texture set of the loaded map: the first object of class 54, when it offers the lookup.
MapTextureSet* FindMapTextureSet();
