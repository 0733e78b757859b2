// The old-format pre-game scene files and the demo install's login and select scenes.
#include "DemoScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace datatool {
namespace {

// Shifting puts the low byte first on any host: 0x12345678 becomes 78 56 34 12. PutI32 and PutF
// both end here, so numbers written one by one share this order.
void Put32(SectionBytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void PutI32(SectionBytes& out, int32_t v) {
    Put32(out, uint32_t(v));
}
void PutF(SectionBytes& out, float f) {
    uint32_t v;
    // Copies the float's bits unchanged instead of converting its value, so 1.0f goes out as 00 00
    // 80 3F.
    std::memcpy(&v, &f, sizeof v);
    Put32(out, v);
}
// Copies memory as it stands, so structs and 16-bit indices keep the host's byte order. They agree
// with Put32 only on a little-endian host.
void PutBytes(SectionBytes& out, const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}
// The length comes first and the characters follow without a terminator. A given lengthField
// replaces only the number; the real characters are still written in full, which is how a test
// gets a mismatched record.
void PutName(SectionBytes& out, const std::string& name, std::optional<int32_t> lengthField) {
    PutI32(out, lengthField.value_or(int32_t(name.size())));
    PutBytes(out, name.data(), name.size());
}
void Append(SectionBytes& out, const SectionBytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

bool WriteFile(const std::string& installDir, const std::string& rel, const SectionBytes& bytes,
               std::string* error) {
    const std::filesystem::path path = std::filesystem::path(installDir) / rel;
    std::error_code ec;
    // The error code keeps a failed directory creation from throwing. A folder that is really
    // missing then shows up as a failed stream below, so there is one error path.
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

bool WriteText(const std::string& installDir, const std::string& rel, const std::string& text,
               std::string* error) {
    return WriteFile(installDir, rel, SectionBytes(text.begin(), text.end()), error);
}

// ---- pictures ------------------------------------------------------------------------------

struct Gradient {
    uint32_t top, bottom;
};
uint8_t Lerp(uint32_t a, uint32_t b, int shift, float t) {
    const float x = float((a >> shift) & 0xFF), y = float((b >> shift) & 0xFF);
    return uint8_t(x + (y - x) * t + 0.5f);
}
uint32_t VerticalGradient(int, int y, const void* c) {
    const auto* g = static_cast<const Gradient*>(c);
    // Divides by 63 so that row 0 is exactly the top colour and row 63 exactly the bottom one.
    // This ties the callback to pictures 64 rows high; a taller one would push t past 1.
    const float t = float(y) / 63.0f;
    return 0xFF000000u | uint32_t(Lerp(g->top, g->bottom, 16, t)) << 16 |
           uint32_t(Lerp(g->top, g->bottom, 8, t)) << 8 | Lerp(g->top, g->bottom, 0, t);
}
uint32_t Checker(int x, int y, const void* c) {
    const auto* g = static_cast<const Gradient*>(c);
    // Squares of 8 pixels, so a 32 x 32 picture holds 4 x 4 of them. Pixel (0, 0) takes the bottom
    // colour and (8, 0) the top one.
    return ((x / 8 + y / 8) % 2) ? g->top : g->bottom;
}
uint32_t Solid(int, int, const void* c) {
    // The context here is a single colour, while the other two callbacks expect a Gradient. It
    // arrives as a void pointer, so the compiler can't catch a wrong pairing at the call.
    return *static_cast<const uint32_t*>(c);
}
}  // namespace

// ---- records --------------------------------------------------------------------------------

SectionBytes MapObjectRecord(const MapObjectDesc& o) {
    // The order of these writes is the file format, as no field carries a tag. The optional count
    // fields change only the number written: a vertexCountField of 5 on a box still leaves all 24
    // vertices behind it.
    SectionBytes out;
    PutName(out, o.name, o.nameLengthField);
    for (float f : o.position)
        PutF(out, f);
    for (float f : o.secondVector)
        PutF(out, f);
    PutI32(out, o.vertexCountField.value_or(int32_t(o.vertices.size())));
    // Vertices go out as one memory block, which works because the header asserts that the struct
    // is 40 bytes. Adding or reordering a member changes the format.
    PutBytes(out, o.vertices.data(), o.vertices.size() * sizeof(MapObjectVertex));
    PutI32(out, o.indexCountField.value_or(int32_t(o.indices.size())));
    PutBytes(out, o.indices.data(), o.indices.size() * sizeof(uint16_t));
    PutI32(out, o.floorFlag);
    PutI32(out, o.clothFlag);
    PutI32(out, o.secondFlag);
    PutI32(out, o.partCountField.value_or(int32_t(o.parts.size())));
    for (const MapObjectPartDesc& p : o.parts) {
        PutName(out, p.texture, p.lengthField);
        for (int32_t v : {p.minVertex, p.vertexCount, p.startTriangle, p.triangleCount, p.noMipmap,
                          p.kept})
            PutI32(out, v);
    }
    // Four rounds over the vertices, each with two tables.
    for (int k = 0; k < 4; ++k)
        for (size_t i = 0; i < o.vertices.size(); ++i) {
            // Each vertex gets the pair k, k + 4 in every round: 0 and 4 in the first, 3 and 7 in
            // the last. That is 32 bytes per vertex, counted from the real vertices even when
            // vertexCountField differs.
            PutI32(out, k);
            PutI32(out, k + 4);
        }
    PutI32(out, o.instanceCountField.value_or(int32_t(o.instances.size())));
    for (const MapObjectInstanceDesc& s : o.instances) {
        PutName(out, s.name, s.lengthField);
        for (float f : s.world)
            PutF(out, f);
        // The maximum corner goes before the minimum one.
        for (float f : s.boxMax)
            PutF(out, f);
        for (float f : s.boxMin)
            PutF(out, f);
        // Writes a count and then 13 floats, 52 bytes, per triangle. An empty list still writes
        // its zero count.
        auto triangles = [&](const std::vector<InstanceTriangleDesc>& list) {
            PutI32(out, int32_t(list.size()));
            for (const InstanceTriangleDesc& t : list)
                for (float f : t)
                    PutF(out, f);
        };
        // With a zero flag the whole list is left out, count included. A reader can tell only from
        // the flags written earlier in the record, so flag and list must be changed together.
        if (o.floorFlag)
            triangles(s.floor);
        if (o.secondFlag)
            triangles(s.second);
    }
    return out;
}

// Gives every face four vertices of its own, since a shared corner could hold only one normal. A
// box therefore has 24 vertices, 36 indices and 12 triangles, however many placements it gets.
MapObjectDesc BoxObject(const std::string& name, const std::string& texture,
                        std::array<float, 3> lo, std::array<float, 3> hi,
                        const std::vector<std::array<float, 3>>& placements, float uvRepeat) {
    MapObjectDesc o;
    o.name = name;
    struct FaceDesc {
        float n[3];
        int corner[4][3];  // 0: lo, 1: hi per axis
    };
    // All six faces list their corners in the same turning direction as seen from outside.
    // Reversing a single row would make that face wind against the others, which matters wherever
    // back faces are culled.
    const FaceDesc faces[6] = {
        {{0, 1, 0}, {{0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}}},   // top
        {{0, -1, 0}, {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}},  // bottom
        {{-1, 0, 0}, {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}},  // -x
        {{1, 0, 0}, {{1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}}},   // +x
        {{0, 0, -1}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},  // -z
        {{0, 0, 1}, {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}}},   // +z
    };
    // Goes by corner order, not by axis, so the picture is turned on some sides. Scaled by
    // uvRepeat, it tiles equally often on every face whatever the face's size.
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (const FaceDesc& f : faces) {
        // Must be taken before the four corners are added. For the third face it is 8, so the two
        // triangles become 8 9 10 and 8 10 11.
        const uint16_t base = uint16_t(o.vertices.size());
        for (int c = 0; c < 4; ++c) {
            MapObjectVertex v{};
            v.x = f.corner[c][0] ? hi[0] : lo[0];
            v.y = f.corner[c][1] ? hi[1] : lo[1];
            v.z = f.corner[c][2] ? hi[2] : lo[2];
            v.nx = f.n[0];
            v.ny = f.n[1];
            v.nz = f.n[2];
            v.diffuse = 0xFFFFFFFF;
            v.specular = 0xFF000000;
            v.u = uv[c][0] * uvRepeat;
            v.v = uv[c][1] * uvRepeat;
            o.vertices.push_back(v);
        }
        for (int i : {0, 1, 2, 0, 2, 3})
            o.indices.push_back(uint16_t(base + i));
    }
    // One part covers the whole box: vertices 0 to 23 and triangles 0 to 11. The range counts
    // triangles, hence the division by 3.
    o.parts.push_back({texture, 0, int32_t(o.vertices.size()), 0, int32_t(o.indices.size() / 3),
                       0, 0, {}});
    for (size_t i = 0; i < placements.size(); ++i) {
        MapObjectInstanceDesc s;
        s.name = name + "_" + std::to_string(i);
        // Elements 12 to 14 hold the translation; the rest stays the default identity, so
        // placements can't turn or scale the box.
        s.world[12] = placements[i][0];
        s.world[13] = placements[i][1];
        s.world[14] = placements[i][2];
        for (int a = 0; a < 3; ++a) {
            // The instance box is in world space, unlike the vertices. Adding the offset is enough
            // because nothing rotates: the tower, -20..20 wide and placed at x = 150, gets
            // 130..170.
            s.boxMax[size_t(a)] = hi[size_t(a)] + placements[i][size_t(a)];
            s.boxMin[size_t(a)] = lo[size_t(a)] + placements[i][size_t(a)];
        }
        o.instances.push_back(s);
    }
    return o;
}

SectionBytes SceneFile(const SceneFileDesc& scene) {
    SectionBytes out;
    // An unset version writes no bytes at all, so the file then starts directly with the texture
    // count.
    if (scene.version)
        PutF(out, *scene.version);
    Put32(out, scene.textureCountField.value_or(uint32_t(scene.textures.size())));
    for (const SceneTextureDesc& t : scene.textures) {
        Put32(out, t.value);
        Put32(out, t.lengthField.value_or(uint32_t(t.name.size())));
        PutBytes(out, t.name.data(), t.name.size());
    }
    Put32(out, scene.objectCountField.value_or(uint32_t(scene.objects.size())));
    for (const MapObjectDesc& o : scene.objects)
        Append(out, MapObjectRecord(o));
    // The water comes last, and nothing in the file marks whether it is there. The reader has to
    // know which scene carries it.
    if (scene.water)
        Append(out, WaterSection(*scene.water));
    return out;
}

// ---- the demo install -----------------------------------------------------------------------

namespace {

constexpr const char* kZur = "datas/ZURData/";

// The login camera looks along +x from (-210.8, 63.5, -6.9): a ground and a lake below the
// horizon, a stone tower ahead at x = 150 and two pillars beside it.
SceneFileDesc LoginScene() {
    SceneFileDesc s;
    s.textures = {{0, "ground.bmp", {}}, {0, "stone.bmp", {}}, {1, "roof.bmp", {}}};
    // The ground's top is y = 8, which is why the tower and pillars are placed at 8. The tower is
    // 80 high, so the roof starts at 88; changing one height means moving what stands on it.
    s.objects.push_back(BoxObject("ground", "ground.bmp", {-60, 0, -400}, {600, 8, 400},
                                  {{0, 0, 0}}, 8.0f));
    s.objects.push_back(BoxObject("tower", "stone.bmp", {-20, 0, -20}, {20, 80, 20},
                                  {{150, 8, 0}}, 2.0f));
    s.objects.push_back(BoxObject("roof", "roof.bmp", {-28, 0, -28}, {28, 10, 28},
                                  {{150, 88, 0}}));
    s.objects.push_back(BoxObject("pillar", "stone.bmp", {-6, 0, -6}, {6, 40, 6},
                                  {{110, 8, -70}, {110, 8, 70}}));
    WaterSectionDesc w;
    for (int i = 0; i < 32; ++i) {
        char name[16];
        // These names must match the 32 frames, water00.bmp to water31.bmp, that WriteDemoScene
        // puts in the login scene's water folder.
        std::snprintf(name, sizeof name, "water%02d.bmp", i);
        w.textures.push_back(name);
    }
    WaterSurfaceDesc lake;
    lake.name = "lake";
    lake.vertices = WaterQuad(-400, -400, 60, 400, 10.0f, 0xC0FFFFFF);
    w.surfaces.push_back(lake);
    s.water = w;
    return s;
}

// Character select looks along +z at the previews near the origin: a floor under them and a
// wall behind.
SceneFileDesc SelectScene() {
    SceneFileDesc s;
    s.textures = {{0, "floor.bmp", {}}, {0, "wall.bmp", {}}};
    // The floor's top is y = 0, where the wall begins. The wall's z range of 70 to 74 lies inside
    // the floor's edge at 80, so no gap shows between them.
    s.objects.push_back(BoxObject("floor", "floor.bmp", {-90, -1, -100}, {90, 0, 80},
                                  {{0, 0, 0}}, 8.0f));
    s.objects.push_back(BoxObject("wall", "wall.bmp", {-90, 0, 70}, {90, 16, 74}, {{0, 0, 0}},
                                  3.0f));
    return s;
}

}  // namespace

bool WriteDemoScene(const std::string& installDir, std::string* error) {
    const std::string login = std::string(kZur) + "login/", select = std::string(kZur) + "select/";
    const std::string sky = std::string(kZur) + "sky/";
    const Gradient ground{0xFF5A7A3C, 0xFF4A6A30}, stone{0xFF9A948A, 0xFF7C766E};
    const Gradient floor{0xFF8C7A64, 0xFF6E5E4C}, wall{0xFF6C7890, 0xFF5A6478};
    const uint32_t roof = 0xFFB03828;
    const std::string root = installDir;
    // The chain and the loops below stop at the first failure, so error keeps that one message.
    // Files written before it stay in the install folder.
    bool ok = WriteTerrainPicture(root, login + "ground.bmp", 32, 32, false, &Checker, &ground,
                                  error) &&
              WriteTerrainPicture(root, login + "stone.bmp", 32, 32, false, &Checker, &stone,
                                  error) &&
              WriteTerrainPicture(root, login + "roof.bmp", 8, 8, false, &Solid, &roof, error) &&
              WriteTerrainPicture(root, select + "floor.bmp", 32, 32, false, &Checker, &floor,
                                  error) &&
              WriteTerrainPicture(root, select + "wall.bmp", 32, 32, false, &Checker, &wall,
                                  error);
    for (int i = 0; ok && i < 32; ++i) {
        // Blue frames whose brightness rises and falls once over the cycle.
        const float t = 0.5f + 0.5f * std::sin(float(i) * 6.2831853f / 32.0f);
        // The peaks are 70, 150 and 230, so no channel spills into its neighbour. Frame 0 has t =
        // 0.5 and gives 0xFF3278C8; frame 8 is the brightest and frame 24 the darkest.
        const uint32_t c = 0xFF000000u | uint32_t(30 + 40 * t) << 16 | uint32_t(90 + 60 * t) << 8 |
                           uint32_t(170 + 60 * t);
        char name[32];
        std::snprintf(name, sizeof name, "water/water%02d.bmp", i);
        ok = WriteTerrainPicture(root, login + name, 8, 8, false, &Solid, &c, error);
    }
    const char* faces[5] = {"left", "right", "top", "front", "back"};
    // The top picture's lower colour equals the side pictures' upper colour, by day and by night,
    // so the shades carry on from one to the other. Change both together.
    const Gradient day{0xFF5C8CDC, 0xFFB8D4F0}, dayTop{0xFF4A7CD0, 0xFF5C8CDC};
    const Gradient night{0xFF101838, 0xFF283460}, nightTop{0xFF0C1230, 0xFF101838};
    for (int i = 0; ok && i < 5; ++i) {
        // Index 2 is "top" in faces, so reordering that list would give the wrong face the top
        // gradient.
        const bool top = i == 2;
        ok = WriteTerrainPicture(root, sky + "skyday_" + faces[i] + ".bmp", 64, 64, false,
                                 &VerticalGradient, top ? &dayTop : &day, error) &&
             WriteTerrainPicture(root, sky + "skynight_" + faces[i] + ".bmp", 64, 64, false,
                                 &VerticalGradient, top ? &nightTop : &night, error);
    }
    // The clouds and SKY_VS.txt are the world sky's files (DemoSky.cpp writes them once); the
    // pre-game sky reads the same ones.
    // The shader texts are data: the display's stand-in programs go by these names.
    return ok && WriteFile(root, login + "login.TOM", SceneFile(LoginScene()), error) &&
           WriteFile(root, select + "select.TOM", SceneFile(SelectScene()), error) &&
           WriteText(root, login + "OBJ_VS.txt", "vs.1.1\n", error) &&
           WriteText(root, select + "OBJ_VS.txt", "vs.1.1\n", error) &&
           WriteText(root, login + "water/Water_VS.txt", "vs.1.1\n", error);
}

}  // namespace datatool
