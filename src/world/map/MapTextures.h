#pragma once
// What the render units take of the map's texture set (class 54, read from the texture section
// of the map file): the entry of a texture id. The texture set implements MapTextureSet beside
// OBJECT; the units find it as the first object of class 54.
#include <cstdint>

namespace rozu {
class cTexture;
}

// One texture of the map: its pooled texture, whether it is drawn without back-face culling,
// and its id (the sequential index in the texture section).
struct CTexture {
    rozu::cTexture* texture = nullptr;  // not owned here
    int32_t twoSided = 0;
    int32_t id = -1;
};

class MapTextureSet {
public:
    // The entry whose id is the id, or null.
    virtual CTexture* FindTexture(int32_t id) = 0;

protected:
    ~MapTextureSet() = default;
};

// The texture set of the loaded map: the first object of class 54, when it offers the lookup.
MapTextureSet* FindMapTextureSet();
