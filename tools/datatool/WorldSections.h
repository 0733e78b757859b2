#pragma once
// Writers of the render-unit and mesh sections of the ".TOM" map container, in the layout of
// src/world/mesh/MapSectionFormat.h that the section readers take. The tests build their
// fixtures with them; a field can be given a wrong value on purpose to make a broken file.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "world/mesh/MapSectionFormat.h"

namespace datatool {

using SectionBytes = std::vector<uint8_t>;

struct RenderUnitDesc {
    int32_t id = 0;
    int32_t textureId = 0;
    int32_t animated = 0;
    std::array<float, 16> matrixA = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::array<float, 16> matrixB = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Animated units of files older than version 1.3.
    std::vector<mapformat::LegacyKey> legacyKeys;
    // Animated units of version 1.3 and later (the header's counts come from the arrays).
    float frameRate = 30.0f, frameCount = 0.0f, ticksPerFrame = 160.0f;
    std::vector<mapformat::AnimKey> positionKeys, rotationKeys, scaleKeys;
    int32_t morph = 0;
    int32_t morphLength = 0;
    struct Frame {
        int32_t tick = 0;
        std::vector<mapformat::RenderUnitVertex> vertices;
    };
    std::vector<Frame> frames;                          // morph units
    std::vector<mapformat::RenderUnitVertex> vertices;  // other units
    std::vector<uint16_t> indices;
    int32_t reserved = 0;
    // Stored in place of the true counts, for broken files.
    std::optional<int32_t> vertexCountField, frameCountField, indexCountField;
};

// The section of the units for a container of the given version.
SectionBytes RenderUnitSection(const std::vector<RenderUnitDesc>& units, float fileVersion);

struct MeshDesc {
    int32_t meshId = 0;
    int32_t unitId = 0;
    std::array<float, 16> world = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int32_t kind = mapformat::kMeshOrdinary;
    uint32_t flags = 0;
    std::array<float, 3> boundsMax = {1, 1, 1}, boundsMin = {-1, -1, -1};
    int32_t animated = 0;  // stored from version 1.4
    int32_t lightType = 0;                // kind 2
    std::vector<uint8_t> clothRecord;     // kind 3: the cloth flag's own bytes
    // Kinds 0 and 1: N colours per phase (all eight lists as long as diffuse[0]).
    std::array<std::vector<uint32_t>, mapformat::kPhaseCount> diffuse, specular;
    std::vector<int32_t> links;  // linked mesh ids
    std::optional<int32_t> colourCountField;
};

struct MeshSectionDesc {
    std::array<uint32_t, mapformat::kPhaseCount> phaseLights = {0xFFFFFFFF, 0xFF404060,
                                                                0xFFC0A080, 0xFFE08040};
    std::vector<MeshDesc> meshes;
    // The order of the link entries as indexes into meshes; empty: section order.
    std::vector<size_t> linkOrder;
    std::optional<int32_t> meshCountField;
};

SectionBytes MeshSection(const MeshSectionDesc& section, float fileVersion);

// A mesh's colour lists: every phase the same diffuse and specular colour for n vertices.
void FillMeshColours(MeshDesc& mesh, size_t n, uint32_t diffuse, uint32_t specular = 0);

}  // namespace datatool
