#pragma once
// A body part's description (what the character code asks to wear) and the cached mesh the
// model manager builds from it.
#include <cstdint>
#include <memory>
#include <vector>

#include "model/ModelFiles.h"
#include "model/SkinMesh.h"

// The fields the skin loaders read come first, in their record order; the character code adds
// the rest.
struct ModelPartDesc {
    int32_t monster = 0;     // non-zero for a monster mesh
    int32_t classIndex = 0;  // into ClassLetters
    int32_t bodyKind = 0;    // into BodyKindLetters: 1 male, 2 female, 3 monster
    int32_t number = 0;      // the part's model number
    int32_t partSlot = 0;    // 0..5, into PartSlotLetters
    int32_t variant = 0;     // 0 for none; 1 and up are the letters 'A'...
    int32_t guild = 0;       // 1 with slot 2: the guild robe
    uint8_t set = 0;         // a set piece; the loaders clear it as they go
    int32_t style = 0;
    int32_t weaponKind = 0;
    int32_t flagWord = 0;  // full-body form: 1, or 2 while a costume is pending
    int32_t colour = 0;      // two-digit colour number of the texture names
    int32_t headNumber = 0;  // above 10: a head that replaces slot 0's number and the face
};

// The part-cache key: eight fields, compared in this order. Style and weapon kind do not make
// another mesh.
bool SamePartKey(const ModelPartDesc& a, const ModelPartDesc& b);

constexpr int kModelPartSlots = 6;
constexpr int kModelLodLevels = 4;

// One cached body-part mesh.
struct ModelPartMesh {
    int16_t useCount = 0;
    std::unique_ptr<SkinMesh> mesh;        // the device mesh
    std::unique_ptr<SkinMesh> systemMesh;  // its system-memory copy while the device is lost,
                                           // or the CPU-skinning form
    std::unique_ptr<SkinMesh> lod[kModelLodLevels];
    int32_t combinationCount = 0;
    int32_t textureSlots = 5;  // 1 for monster parts
    ModelPartDesc key;
    float bounds[6] = {0, 0, 0, 0, 0, 0};  // minimum x, y, z, maximum x, y, z
    int32_t maxInfluences = 0;
    std::vector<modelfiles::SkinCombination> combinations;
    int32_t renderMode = 0;
    int32_t paletteSize = 0;
    bool oversizeLogged = false;  // the CPU path said once that a combination does not fit
    modelfiles::Matrix attach[2] = {modelfiles::IdentityMatrix(), modelfiles::IdentityMatrix()};

    float Top() const { return bounds[4]; }
};
