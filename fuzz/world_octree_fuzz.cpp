// The octree section in both forms (the node tree and the flat space cells), read against a
// small map of meshes and a 16 x 16-cell terrain, then a view update with a camera and a
// player so that whatever was read is walked, occlusion-tested and distributed. The first input
// byte chooses the form (bit 0), whether the section is the input itself or one the data tool
// writes patched by the rest of the input (bit 1: each three bytes a 16-bit offset and the byte
// to store there; offset 0xFFFF cuts the section in half), and the view (bits 4 to 7).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "OctreeSections.h"
#include "WorldSections.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectMessage.h"
#include "platform/base/MessageBox.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "world/map/MapFile.h"
#include "world/map/MapTextures.h"
#include "world/map/WorldState.h"
#include "world/mesh/CMesh.h"
#include "world/mesh/CMeshMng.h"
#include "world/mesh/CRenderUnit.h"
#include "world/octree/COctree.h"
#include "world/space/CSpace.h"
#include "world/terrain/TerrainCell.h"

namespace gfx = platform::gfx;

namespace {

// A texture set with a single entry: id 0 gives that entry and any other id gives null, so mesh
// and unit data with a foreign texture id meets the not-found path.
class Textures : public OBJECT, public MapTextureSet {
public:
    Textures() : OBJECT(false) {
        classId = ObjectClassId::kTextureManager;
        entry.id = 0;
    }
    CTexture* FindTexture(int32_t id) override { return id == 0 ? &entry : nullptr; }
    CTexture entry;
};

// A flat grid of 16 x 16 cells, each 40 units wide, covering 0 to 640 in x and z and 0 to 20 in
// height. BaseSection writes both octree forms over the same extent, so the three must change
// together.
class Terrain : public OBJECT, public PathTerrain {
public:
    // Rows lie kTerrainRowStride cells apart, so the vector holds 16 whole strides rather than 16
    // x 16 cells. The vector is not resized afterwards, which keeps the pointers from CellAt
    // valid.
    Terrain() : OBJECT(false), cells(16 * kTerrainRowStride) {
        classId = ObjectClassId::kTerrain;
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) {
                TerrainCell& cell = cells[static_cast<size_t>(r) * kTerrainRowStride + c];
                // Column 3 of row 2, for example, spans x 120 to 160 and z 80 to 120.
                cell.boxMin = {c * 40.0f, 0, r * 40.0f};
                cell.boxMax = {(c + 1) * 40.0f, 20, (r + 1) * 40.0f};
            }
    }
    // Each message is answered with 1, but only kClearCellFlags changes anything: it resets the
    // visible mark on the whole stride, not just the 16 columns in use.
    intptr_t OnMessage(int kind, intptr_t, intptr_t) override {
        if (kind == OctreeMessage::kClearCellFlags)
            for (TerrainCell& c : cells)
                c.visible = 0;
        return 1;
    }
    int CellRows() const override { return 16; }
    int CellColumns() const override { return 16; }
    // Takes cell indices, not world positions: x is the column and z the row. Anything outside 0
    // to 15 gives null, so callers have to check.
    TerrainCell* CellAt(int x, int z) override {
        return x >= 0 && z >= 0 && x < 16 && z < 16
                   ? &cells[static_cast<size_t>(z) * kTerrainRowStride + x]
                   : nullptr;
    }
    // Reports success without touching the point, so the caller's own height stands.
    bool GetTopHeight(gfx::D3DXVECTOR3&, int) override { return true; }
    std::vector<TerrainCell> cells;
};

class Positioned : public OBJECT {
public:
    explicit Positioned(int32_t cls) : OBJECT(false) { classId = cls; }
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        // The message carries the address of three floats as an integer; a zero address is
        // skipped.
        if (kind == ObjectMessageKind::kPositionQuery && param) {
            auto* out = reinterpret_cast<float*>(param);
            out[0] = p[0], out[1] = p[1], out[2] = p[2];
        }
        return 0;
    }
    float p[3] = {0, 0, 0};
};

class Player : public LocalPlayerLink {
public:
    OBJECT* PlayerObject() override { return object; }
    // The setter below discards its value, so the slot reads 0xFFFF however often the walk changes
    // it.
    int32_t SelectedTargetSlot() const override { return 0xFFFF; }
    void SetSelectedTargetSlot(int32_t) override {}
    OBJECT* object = nullptr;
};

// The view shared with the world code: each input writes its matrix here before kViewChanged is
// sent, and Frame, registered as the frame source, hands out a copy.
WorldFrameValues g_frame;
WorldFrameValues Frame() {
    return g_frame;
}

// The 40 meshes of the map: every tenth a light glow, every tenth (offset 3) see-through, every
// fifth never see-through, each linked to the one before.
std::vector<datatool::MeshDesc> MapMeshes() {
    std::vector<datatool::MeshDesc> list;
    for (int i = 0; i < 40; ++i) {
        datatool::MeshDesc m;
        m.meshId = i;
        m.unitId = 1;
        // Glows are meshes 7, 17, 27 and 37, see-through ones 3, 13, 23 and 33. Neither falls on a
        // multiple of five, so these kinds never carry the 0x0F flags set below.
        m.kind = i % 10 == 7 ? mapformat::kMeshLightGlow
                             : (i % 10 == 3 ? mapformat::kMeshSeeThrough : 0);
        // x runs from 20 to 605 and z moves on by 15 after every third mesh: mesh 7 stands at x
        // 125, z 50. The height of 5 lifts the wall, whose vertices run from -5 to 5, to match the
        // bounds of 0 to 10.
        const float x = 20.0f + 15.0f * float(i % 40), z = 20.0f + 15.0f * float(i / 3);
        m.world[12] = x, m.world[13] = 5, m.world[14] = z;
        m.boundsMin = {x - 5, 0, z - 1};
        m.boundsMax = {x + 5, 10, z + 1};
        m.flags = i % 5 == 0 ? 0x0F : 0;
        // Four colours, one for each vertex of the wall unit that the meshes use.
        if (m.kind != mapformat::kMeshLightGlow)
            datatool::FillMeshColours(m, 4, 0xFF808080u);
        if (i > 0)
            m.links = {i - 1};
        list.push_back(m);
    }
    return list;
}

// Writes an undamaged section in the chosen form. Both forms name meshes 0 to 39, the ids that
// Environment loads, so the references resolve until a patch alters them.
std::vector<uint8_t> BaseSection(bool flat) {
    datatool::OctreeBytes out;
    if (!flat) {
        std::vector<datatool::OctreeMeshBox> boxes;
        for (const auto& m : MapMeshes())
            boxes.push_back({m.meshId, m.boundsMin, m.boundsMax});
        datatool::WriteOctreeSection(out, datatool::GridOctree(16, 16, 40.0f, 3, boxes, 0, 20));
        return out;
    }
    std::vector<datatool::SpaceCellDesc> cells;
    std::vector<datatool::SpaceLinkDesc> links;
    // Four slabs along x, each over the full depth. Cell 1 spans x 160 to 320 with its centre at
    // 240, and holds meshes 10 to 19 and one light; cell 0 has no lights, which covers the empty
    // list.
    for (int i = 0; i < 4; ++i) {
        datatool::SpaceCellDesc c;
        c.id = i;
        c.minimum = {i * 160.0f, 0, 0};
        c.maximum = {(i + 1) * 160.0f, 20, 640};
        c.centre = {i * 160.0f + 80, 10, 320};
        for (int m = i * 10; m < i * 10 + 10; ++m)
            c.meshIds.push_back(m);
        c.lights.resize(static_cast<size_t>(i));
        cells.push_back(c);
        datatool::SpaceLinkDesc l;
        // Links are stored in reverse, so a link's position is not its cell id. The second one (i
        // = 1) belongs to cell 2 and names neighbours 1 and 2, so a cell can be its own neighbour.
        l.cellId = 3 - i;
        l.neighbours = {i, (i + 1) % 4};
        links.push_back(l);
    }
    datatool::WriteSpaceSection(out, cells, links);
    return out;
}

// Built once and kept for the whole run. The global camera, player and engine pointers refer to
// its members and device, so it must outlive each octree.
struct Environment {
    gfx::IDirect3D9* d3d = nullptr;
    gfx::IDirect3DDevice9* device = nullptr;
    rozu::ResourcePoolRegistry registry;
    rozu::DeviceResourceSet pools;
    Textures textures;
    Terrain terrain;
    std::unique_ptr<CRenderUnitMng> units;
    std::unique_ptr<CMeshMng> meshes;
    Positioned camera{ObjectClassId::kCamera};
    Positioned playerObject{ObjectClassId::kDefault};
    Player player;

    Environment() {
        fuzzsupport::QuietWorkingFolder();
        platform::base::SetMessageBoxHandler(
            [](const platform::base::MessageBoxRequest&) { return platform::base::IDOK; });
        d3d = gfx::CreateNullDirect3D(gfx::DefaultNullConfig());
        gfx::D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = pp.BackBufferHeight = 32;
        pp.BackBufferFormat = gfx::D3DFMT_X8R8G8B8;
        pp.SwapEffect = gfx::D3DSWAPEFFECT_DISCARD;
        pp.Windowed = 1;
        d3d->CreateDevice(0, gfx::D3DDEVTYPE_HAL, nullptr, gfx::D3DCREATE_HARDWARE_VERTEXPROCESSING,
                          &pp, &device);
        gfx::SetDeviceLogging(device, false);
        rozu::Engine().d3d = d3d;
        rozu::Engine().device = device;
        pools.RegisterPools();
        // Must agree with the 1.4f given to both section writers below, because the readers are to
        // parse the layout that was written.
        MapFileVersion() = 1.4f;

        datatool::RenderUnitDesc wall;
        wall.id = 1;
        // A 10 x 10 wall facing -z, made of two triangles that share the diagonal from vertex 0 to
        // vertex 2.
        wall.vertices = {{{-5, -5, 0}, {0, 0, -1}, 0, 0},
                         {{5, -5, 0}, {0, 0, -1}, 1, 0},
                         {{5, 5, 0}, {0, 0, -1}, 1, 1},
                         {{-5, 5, 0}, {0, 0, -1}, 0, 1}};
        wall.indices = {0, 1, 2, 0, 2, 3};
        const auto ub = datatool::RenderUnitSection({wall}, 1.4f);
        // Units are loaded before the meshes, whose records refer to unit 1.
        units = std::make_unique<CRenderUnitMng>();
        units->Init(device, 0);
        MapFileReader ur(ub.data(), ub.size());
        units->Load(ur);
        datatool::MeshSectionDesc section;
        section.meshes = MapMeshes();
        const auto mb = datatool::MeshSection(section, 1.4f);
        meshes = std::make_unique<CMeshMng>();
        MapFileReader mr(mb.data(), mb.size());
        meshes->ReadRecords(mr);
        for (int32_t i = 0; i < meshes->MeshCount(); ++i)
            meshes->MeshAt(i)->EnsureColourBuffer();
        SetGameCamera(&camera);
        player.object = &playerObject;
        SetLocalPlayer(&player);
        SetWorldFrameSource(&Frame);
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment([] {
        std::vector<std::vector<uint8_t>> seeds;
        for (uint8_t form : {0, 1}) {
            std::vector<uint8_t> seed = {form};
            const auto s = BaseSection(form != 0);
            seed.insert(seed.end(), s.begin(), s.end());
            seeds.push_back(seed);
            // A short patching seed: bit 1 asks for the written section, the high half picks view
            // 5, and the three bytes store 7 at offset 16.
            seeds.push_back({static_cast<uint8_t>(form | 2 | 0x50), 0x10, 0x00, 0x07});
        }
        return seeds;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Environment* env = new Environment;
    if (size < 1)
        return 0;
    const int flat = data[0] & 1;
    std::vector<uint8_t> patched;
    const uint8_t* bytes = data + 1;
    size_t length = size - 1;
    if (data[0] & 2) {
        // Written once per form and copied for each input, so patches never carry over into the
        // next run.
        static const std::vector<uint8_t> bases[2] = {BaseSection(false), BaseSection(true)};
        patched = bases[flat];
        for (size_t i = 1; i + 3 <= size; i += 3) {
            // The offset is little-endian and is compared with the current size, so after a cut,
            // offsets that used to fit are ignored. One or two leftover bytes at the end are
            // ignored too.
            const size_t at = size_t(data[i] | data[i + 1] << 8);
            if (at < patched.size())
                patched[at] = data[i + 2];
            else if (at == 0xFFFF)
                patched.resize(patched.size() / 2);
        }
        // Taken only after the last resize; patched is declared outside this block because the
        // readers below still use its bytes.
        bytes = patched.data();
        length = patched.size();
    }
    COctree octree;
    octree.SetMeshManager(env->meshes.get());
    MapFileReader file(bytes, length);
    const int read = octree.Load(file, flat);
    // Sweep the camera round the map centre; the player stands behind the walls.
    const float a = float(data[0] >> 4) * 0.4f;
    // The angle goes from 0 to 6.0 radians in steps of 0.4, on a circle of radius 300. View 5
    // gives 2.0 radians, which puts the eye near x 195, z 593.
    const gfx::D3DXVECTOR3 eye(320 + 300 * std::cos(a), 30, 320 + 300 * std::sin(a)), at(320, 0, 320),
        up(0, 1, 0);
    gfx::D3DXMatrixLookAtLH(&g_frame.view, &eye, &at, &up);
    // The camera object must report the same eye as the view matrix, and both must be set before
    // kViewChanged.
    env->camera.p[0] = eye.x, env->camera.p[1] = eye.y, env->camera.p[2] = eye.z;
    env->playerObject.p[0] = 320, env->playerObject.p[2] = 320;
    octree.SetProjection(0.785398f, 4.0f / 3.0f, 1.0f, 800.0f);
    octree.OnMessage(OctreeMessage::kViewChanged, 0, 0);
    if (read && !flat && octree.Root()) {
        // A fresh reader over the same bytes: the links are parsed from the start of the section,
        // not from where Load stopped.
        MapFileReader links(bytes, length);
        octree.ReadNodeLinks(octree.Root(), links);
    }
    if (read && flat && octree.Space()) {
        CSpace* s = octree.Space();
        SpaceCell* cell = s->CellAt(0);
        // In the unpatched section this point lies in cell 1 (x 160 to 320) while tracking starts
        // from cell 0, so the tracker has to move to another cell.
        s->TrackCell(200, 10, 300, cell);
        s->FindCellAt(100, 10, 100);
        s->ClearVisible();
    }
    // The meshes outlive this octree, so the lists filled by the view update are emptied before
    // the next input.
    env->meshes->ClearDrawLists();
    return 0;
}
