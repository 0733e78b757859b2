/*
 * Finds the texture manager object and cross-casts it to its lookup interface.
 */
#include "world/map/MapTextures.h"

#include "framework/OBJECT.h"
#include "framework/ObjectList.h"

MapTextureSet* FindMapTextureSet() {
    return dynamic_cast<MapTextureSet*>(FindFirstObjectOfClass(ObjectClassId::kTextureManager));
}
