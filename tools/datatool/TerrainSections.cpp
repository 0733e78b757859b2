/*
 * Serialises the texture, terrain and water sections of a map into byte vectors, and makes the
 * surfaces and water quads that go into them. TerrainSection is the core: it derives vertices and
 * ground triangles from the grid counts and heights through GridCorner and Triangle, then appends
 * layers, shadow name and phase colours. Data missing from the description is filled with
 * defaults, so a small description still gives a full grid. Overridden counts and lengths change
 * the stored number, while loops follow the real data.
 */
#include "TerrainSections.h"

#include <cmath>
#include <cstring>

namespace datatool {

namespace tf = terrainformat;

namespace {

// Appends the object's bytes as they lie in memory, padding included, so a record struct passed
// here must itself have the file's layout.
template <class T>
void Put(SectionBytes& out, const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}

// The name follows its length without a terminator. An override leaves the bytes alone, so a wrong
// length shifts what a reader takes next.
void PutName(SectionBytes& out, const std::string& name, std::optional<int32_t> lengthField) {
    Put(out, lengthField.value_or(static_cast<int32_t>(name.size())));
    out.insert(out.end(), name.begin(), name.end());
}

void Copy3(float* dst, const std::array<float, 3>& v) {
    dst[0] = v[0];
    dst[1] = v[1];
    dst[2] = v[2];
}

// The triangle through p0, p1, p2 with its upward plane (a x + b y + c z + d = 0).
tf::TriangleRecord Triangle(const std::array<float, 3>& p0, const std::array<float, 3>& p1,
                            const std::array<float, 3>& p2) {
    tf::TriangleRecord t{};
    Copy3(t.p0, p0);
    Copy3(t.p1, p1);
    Copy3(t.p2, p2);
    // The normal is the cross product of the two edges from p0. A level triangle at height 5 ends
    // with normal (0, 1, 0) and d = -5.
    const float ux = p1[0] - p0[0], uy = p1[1] - p0[1], uz = p1[2] - p0[2];
    const float vx = p2[0] - p0[0], vy = p2[1] - p0[1], vz = p2[2] - p0[2];
    float n[3] = {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A downward normal is turned over, but the points keep their order, so winding and normal may
    // disagree.
    const float sign = n[1] < 0 ? -1.0f : 1.0f;
    // A triangle without area would divide by zero; it gets a zero normal, and d becomes 0 with
    // it.
    for (float& c : n)
        c = len > 0 ? c / len * sign : 0.0f;
    std::memcpy(t.normal, n, sizeof n);
    t.d = -(n[0] * p0[0] + n[1] * p0[1] + n[2] * p0[2]);
    return t;
}

}  // namespace

SectionBytes TextureSection(const std::vector<TextureEntryDesc>& entries,
                            std::optional<int32_t> countField) {
    SectionBytes out;
    Put(out, countField.value_or(static_cast<int32_t>(entries.size())));
    for (const TextureEntryDesc& e : entries) {
        Put(out, e.id);
        Put(out, e.value);
        PutName(out, e.name, e.lengthField);
    }
    return out;
}

// Triangle already gives the upward plane, so facing down is a change of sign. The normal and d
// must change together, or the plane would move off the points. An upright triangle has no upper
// side, so there the winding still decides.
tf::SurfaceRecord MakeSurface(int32_t id, std::array<float, 3> a, std::array<float, 3> b,
                              std::array<float, 3> c, bool faceUp, int32_t extra) {
    const tf::TriangleRecord t = Triangle(a, b, c);
    tf::SurfaceRecord s{};
    s.id = id;
    s.extra = extra;
    std::memcpy(s.p0, t.p0, sizeof s.p0);
    std::memcpy(s.p1, t.p1, sizeof s.p1);
    std::memcpy(s.p2, t.p2, sizeof s.p2);
    const float sign = faceUp ? 1.0f : -1.0f;
    for (int i = 0; i < 3; ++i)
        s.normal[i] = t.normal[i] * sign;
    s.d = t.d * sign;
    return s;
}

std::array<float, 3> GridCorner(int32_t rows, int32_t columns, int32_t row, int32_t column) {
    // Columns grow with x from the half of the first count, rows grow as z falls from the half
    // of the second (the terrain's cell conversion).
    const int32_t h1 = rows / 2, h2 = columns / 2;
    return {float(column - h1) * 40.0f, 0.0f, float(h2 - row) * 40.0f};
}

SectionBytes TerrainSection(const TerrainSectionDesc& t) {
    SectionBytes out;
    const int32_t a = t.rows, b = t.columns;
    // Overrides reach the stored counts alone; the loops below use the true a and b.
    Put(out, t.rowsField.value_or(a));
    Put(out, t.columnsField.value_or(b));
    // A row has one more vertex than cells: 16 x 16 cells need 17 x 17 = 289 vertices. Vertex
    // indexes step by w, cell indexes by b.
    const size_t w = size_t(b + 1), gridCount = size_t(a + 1) * w;
    // A height list that is too short is continued with 0.
    auto height = [&](int r, int c) {
        const size_t i = size_t(r) * w + size_t(c);
        return i < t.heights.size() ? t.heights[i] : 0.0f;
    };
    auto corner = [&](int r, int c) {
        std::array<float, 3> p = GridCorner(a, b, r, c);
        p[1] = height(r, c);
        return p;
    };
    for (int r = 0; r <= a; ++r)
        for (int c = 0; c <= b; ++c) {
            tf::GridVertex v{};
            Copy3(v.position, corner(r, c));
            // Vertex normals point straight up whatever the slope; the true slope is in the planes
            // of the cell triangles.
            v.normal[1] = 1.0f;
            v.diffuse = t.vertexDiffuse;
            v.specular = t.vertexSpecular;
            // The first texture coordinates grow by 1 per cell, the second run from 0 to 1 over
            // the whole grid. The tests for 0 avoid a division by zero in an empty grid.
            v.u0 = float(c);
            v.v0 = float(r);
            v.u1 = b > 0 ? float(c) / float(b) : 0.0f;
            v.v1 = a > 0 ? float(r) / float(a) : 0.0f;
            Put(out, v);
        }
    Put(out, t.surfaceCountField.value_or(static_cast<int32_t>(t.surfaces.size())));
    for (const tf::SurfaceRecord& s : t.surfaces)
        Put(out, s);
    for (int r = 0; r < a; ++r)
        for (int c = 0; c < b; ++c) {
            // Cells are indexed row by row; one beyond the list gets the defaults, with its first
            // layer flag set.
            const size_t k = size_t(r) * size_t(b) + size_t(c);
            const TerrainCellDesc cell = k < t.cells.size() ? t.cells[k] : TerrainCellDesc{};
            Put(out, cell.surfaceCountField.value_or(static_cast<int32_t>(cell.surfaces.size())));
            for (int32_t id : cell.surfaces)
                Put(out, id);
            Put(out, cell.meshCountField.value_or(static_cast<int32_t>(cell.meshes.size())));
            for (int32_t id : cell.meshes)
                Put(out, id);
            // The first triangle holds the corner of the smallest x and z as its third vertex,
            // the second the corner of the largest as its second.
            Put(out, Triangle(corner(r, c), corner(r + 1, c + 1), corner(r + 1, c)));
            // Both triangles share the diagonal from (r, c) to (r + 1, c + 1) and wind the same
            // way, upward on level ground.
            Put(out, Triangle(corner(r, c), corner(r, c + 1), corner(r + 1, c + 1)));
            tf::CellTail tail{};
            tail.noGround = cell.noGround;
            tail.value2 = cell.value2;
            tail.value3 = cell.value3;
            std::memcpy(tail.layerFlags, cell.layerFlags.data(), sizeof tail.layerFlags);
            Put(out, tail);
        }
    Put(out, t.layerCountField.value_or(static_cast<int32_t>(t.layers.size())));
    for (const TerrainLayerDesc& l : t.layers) {
        PutName(out, l.name, l.nameLengthField);
        PutName(out, l.mask, l.maskLengthField);
    }
    // The shadow name fills a field of fixed width without a length: a short name is padded with
    // zeros, a long one cut at the width.
    char shadow[tf::kShadowNameBytes] = {};
    std::memcpy(shadow, t.shadow.data(), std::min(t.shadow.size(), sizeof shadow));
    out.insert(out.end(), shadow, shadow + sizeof shadow);
    // Stopping here leaves a section complete up to the colours.
    if (t.cutColours)
        return out;
    // Phases are the outer loop, and diffuse and specular alternate per vertex. The fallback works
    // per vertex too, so a short list is completed with the phase colour, or opaque black for
    // specular.
    for (int p = 0; p < tf::kPhaseCount; ++p)
        for (size_t g = 0; g < gridCount; ++g) {
            Put(out, g < t.diffuse[p].size() ? t.diffuse[p][g] : t.phaseColours[p]);
            Put(out, g < t.specular[p].size() ? t.specular[p][g] : uint32_t(0xFF000000));
        }
    return out;
}

// Texture names come first as one list for the whole section, then the surfaces, each with its own
// name, speeds and vertices. Only the surface names can carry a false length.
SectionBytes WaterSection(const WaterSectionDesc& water) {
    SectionBytes out;
    Put(out, water.textureCountField.value_or(static_cast<int32_t>(water.textures.size())));
    for (const std::string& name : water.textures)
        PutName(out, name, std::nullopt);
    Put(out, water.surfaceCountField.value_or(static_cast<int32_t>(water.surfaces.size())));
    for (const WaterSurfaceDesc& s : water.surfaces) {
        PutName(out, s.name, s.nameLengthField);
        Put(out, s.speedU);
        Put(out, s.speedV);
        Put(out, s.vertexCountField.value_or(static_cast<int32_t>(s.vertices.size())));
        for (const tf::WaterVertex& v : s.vertices)
            Put(out, v);
    }
    return out;
}

std::vector<tf::WaterVertex> WaterQuad(float x0, float z0, float x1, float z1, float y,
                                       uint32_t diffuse) {
    auto v = [&](float x, float z, float u, float vv) {
        tf::WaterVertex w{};
        w.position[0] = x;
        w.position[1] = y;
        w.position[2] = z;
        w.normal[1] = 1.0f;
        w.diffuse = diffuse;
        w.specular = 0;
        w.u = u;
        w.v = vv;
        return w;
    };
    // Six vertices without indexes: (x1, z1) and (x0, z0) appear in both triangles. The z1 side
    // has v = 0 and the z0 side v = 1. With x0 < x1 and z0 < z1, both triangles wind upward like
    // the ground.
    return {v(x0, z1, 0, 0), v(x1, z1, 1, 0), v(x0, z0, 0, 1),
            v(x1, z1, 1, 0), v(x1, z0, 1, 1), v(x0, z0, 0, 1)};
}

}  // namespace datatool
