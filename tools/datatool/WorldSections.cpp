/*
 * Serialises render units and meshes into the bytes of their map sections. The container version
 * steers both writers: it selects the animation key format of units and decides whether meshes
 * store their animated value, so both need the version the container will carry. Within a record,
 * the animated, morph and kind values choose which parts follow, and nothing is padded in place of
 * a part left out. Mesh links come after all mesh records as a table of their own, tied to them by
 * mesh id.
 */
#include "WorldSections.h"

#include <cstring>

namespace datatool {

namespace {

// The element type sets the stored width, so an index of type uint16_t takes 2 bytes. Structs are
// copied whole and must match the file's record.
template <class T>
void Put(SectionBytes& out, const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}

// Writes no count; the caller stores it beforehand.
template <class T>
void PutAll(SectionBytes& out, const std::vector<T>& values) {
    for (const T& v : values)
        Put(out, v);
}

}  // namespace

SectionBytes RenderUnitSection(const std::vector<RenderUnitDesc>& units, float fileVersion) {
    SectionBytes out;
    Put(out, static_cast<int32_t>(units.size()));
    for (const RenderUnitDesc& u : units) {
        // A morph unit takes its vertex count from the first frame, and 0 without frames. That one
        // number stands for the others, so the frames must all have equally many vertices.
        const size_t trueCount = u.morph ? (u.frames.empty() ? 0 : u.frames[0].vertices.size())
                                         : u.vertices.size();
        mapformat::UnitHeader h{u.id, u.textureId,
                                u.vertexCountField.value_or(static_cast<int32_t>(trueCount)),
                                u.animated};
        Put(out, h);
        if (u.animated) {
            Put(out, u.matrixA);
            Put(out, u.matrixB);
            // Exactly 1.3f takes the newer branch. The older one stores a single counted key list.
            if (fileVersion < 1.3f) {
                Put(out, static_cast<int32_t>(u.legacyKeys.size()));
                PutAll(out, u.legacyKeys);
            } else {
                // The three key counts stand together in this header, so the lists follow it
                // without counts, in the same order.
                mapformat::KeyframeHeader k{u.frameRate,
                                            u.frameCount,
                                            u.ticksPerFrame,
                                            static_cast<int32_t>(u.positionKeys.size()),
                                            static_cast<int32_t>(u.rotationKeys.size()),
                                            static_cast<int32_t>(u.scaleKeys.size())};
                Put(out, k);
                PutAll(out, u.positionKeys);
                PutAll(out, u.rotationKeys);
                PutAll(out, u.scaleKeys);
            }
        }
        // The morph value is stored for every unit, since it tells a reader whether frames or
        // plain vertices come next. A frame is its tick and its vertices, without a count.
        Put(out, u.morph);
        if (u.morph) {
            Put(out, u.frameCountField.value_or(static_cast<int32_t>(u.frames.size())));
            Put(out, u.morphLength);
            for (const auto& f : u.frames) {
                Put(out, f.tick);
                PutAll(out, f.vertices);
            }
        } else {
            PutAll(out, u.vertices);
        }
        Put(out, u.indexCountField.value_or(static_cast<int32_t>(u.indices.size())));
        PutAll(out, u.indices);
        Put(out, u.reserved);
    }
    return out;
}

SectionBytes MeshSection(const MeshSectionDesc& section, float fileVersion) {
    SectionBytes out;
    // One light per phase comes before the mesh count; fields other than the colour stay zero.
    for (uint32_t colour : section.phaseLights) {
        mapformat::MeshPhaseLight light{};
        light.lightColour = colour;
        Put(out, light);
    }
    Put(out, section.meshCountField.value_or(static_cast<int32_t>(section.meshes.size())));
    for (const MeshDesc& m : section.meshes) {
        mapformat::MeshRecordHeader h{};
        h.meshId = m.meshId;
        h.unitId = m.unitId;
        std::memcpy(h.world, m.world.data(), sizeof h.world);
        h.kind = m.kind;
        h.flags = m.flags;
        std::memcpy(h.boundsMax, m.boundsMax.data(), sizeof h.boundsMax);
        std::memcpy(h.boundsMin, m.boundsMin.data(), sizeof h.boundsMin);
        Put(out, h);
        // The value sits between the header and the part that depends on the kind, so a wrong
        // version shifts everything after it by 4 bytes.
        if (fileVersion >= 1.4f)
            Put(out, m.animated);
        if (m.kind == mapformat::kMeshLightGlow) {
            Put(out, m.lightType);
        } else if (m.kind == mapformat::kMeshClothFlag) {
            // The cloth bytes go out as given, without a length, so the caller must supply the
            // whole record.
            out.insert(out.end(), m.clothRecord.begin(), m.clothRecord.end());
        } else {
            // One count covers all the lists, diffuse and specular in turn for each phase. With 3
            // colours in each of the 8 lists, 8 * 3 * 4 = 96 bytes follow.
            Put(out, m.colourCountField.value_or(static_cast<int32_t>(m.diffuse[0].size())));
            for (int p = 0; p < mapformat::kPhaseCount; ++p) {
                PutAll(out, m.diffuse[p]);
                PutAll(out, m.specular[p]);
            }
        }
    }
    // A given order is used as it stands: a mesh left out gets no link entry and one named twice
    // gets two. Each index must be below the number of meshes.
    std::vector<size_t> order = section.linkOrder;
    if (order.empty())
        for (size_t i = 0; i < section.meshes.size(); ++i)
            order.push_back(i);
    for (size_t i : order) {
        const MeshDesc& m = section.meshes[i];
        Put(out, m.meshId);
        Put(out, static_cast<int32_t>(m.links.size()));
        PutAll(out, m.links);
    }
    return out;
}

// Replaces earlier colours and gives all lists the same length, as the shared count in MeshSection
// requires. For an ordinary mesh, n should be the vertex count of its unit.
void FillMeshColours(MeshDesc& mesh, size_t n, uint32_t diffuse, uint32_t specular) {
    for (int p = 0; p < mapformat::kPhaseCount; ++p) {
        mesh.diffuse[p].assign(n, diffuse);
        mesh.specular[p].assign(n, specular);
    }
}

}  // namespace datatool
