#pragma once
// Putting a person or monster model together from a part description: the skeleton, the body
// parts and their textures, by the file-name rules the game data is laid out by. Everything
// here only asks the model manager; it keeps no state of its own.
#include <string>

#include "model/ModelParts.h"

struct ModelInstance;

// The texture of a dressed part: "SET_" for a set item, the variant letter, the part, kind and
// class letters, the colour in two digits and the number (two digits and "0" below 100, three
// digits from 100; a plain variant name always takes the first form); slot 2 of a guild robe
// is "GUILD_" with the colour and three digits.
std::string PartTextureName(const ModelPartDesc& desc);

// A whole model: a person gets its skeleton "Bone<kind><class>.bon" and slots 0..4, a monster
// (kind 3) "BoneN<number>.bon", its one mesh and the "MOB" textures found in a row. Null when
// the skeleton cannot be had (the half-built instance is freed). The caller owns the instance
// and gives it back through the model manager's DeleteInstance. desc.set is cleared; for a
// person desc.partSlot is left at 4 and desc.number restored (35 after a uniform).
ModelInstance* CreateCharacterModel(ModelPartDesc& desc);

// Replaces the mesh and texture of slot desc.partSlot. shareClassTexture: every slot but the
// face takes class 1's texture over its own class's mesh. A variant head (slot 0, class 1..7)
// brings its face of the same number and variant, leaving desc.partSlot at 1. desc.set is
// cleared.
void DressModelPart(ModelInstance* inst, ModelPartDesc& desc, bool shareClassTexture = false);
