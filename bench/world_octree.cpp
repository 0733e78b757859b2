// The octree's visibility pass on a large map: 10,000 meshes on a 128 x 128-cell terrain in a
// four-level tree, with the camera sweeping round the map. The tree walk (frustum planes, node
// tests, the mesh tests of the leaves reached) is measured against the floor of classifying
// every mesh box with the same COctree::TestBox; the steps both would share (clearing the lists,
// the terrain's 1050, the distribution and the sorts) are timed apart, and so is the whole
// message 1027. Prints the floor-over-walk ratio (target at least 20).
#include <benchmark/benchmark.h>

#include <ctime>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "BenchRatio.h"
#include "OctreeSections.h"
#include "WorldSections.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectMessage.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "world/map/MapFile.h"
#include "world/map/MapTextures.h"
#include "world/map/WorldState.h"
#include "world/mesh/CMesh.h"
#include "world/mesh/CMeshMng.h"
#include "world/mesh/CRenderUnit.h"
#include "world/octree/COctree.h"
#include "world/terrain/TerrainCell.h"

namespace gfx = platform::gfx;
using gfx::D3DXVECTOR3;

namespace {

// The map is 128 x 40 = 5120 units on a side, so its middle is at 2560; the camera sweep further
// down uses that 2560 as a literal, and a change of either constant here has to be carried over
// there.
constexpr int kCells = 128;
constexpr float kCellSize = 40.0f;
constexpr int kMeshCount = 10000;
// Camera positions per iteration: the time reported by each benchmark is the sum over all 16
// views, not the time of one.
constexpr int kSweep = 16;
constexpr float kViewDistance = 1000.0f;

class Textures : public OBJECT, public MapTextureSet {
public:
    Textures() : OBJECT(false) { classId = ObjectClassId::kTextureManager; }
    // Ids 0 to 7 are the only ones answered, which covers the texture ids given to the eight
    // render units; any other id gives null.
    CTexture* FindTexture(int32_t id) override {
        return id >= 0 && id < 8 ? &entries[id] : nullptr;
    }
    CTexture entries[8];
};

class Terrain : public OBJECT, public PathTerrain {
public:
    // Rows lie kTerrainRowStride cells apart, so the stride must be at least kCells. Only the
    // first kCells of a row get a box: row 2, column 3 spans x 120 to 160 and z 80 to 120.
    Terrain() : OBJECT(false), cells(size_t(kCells) * kTerrainRowStride) {
        classId = ObjectClassId::kTerrain;
        for (int r = 0; r < kCells; ++r)
            for (int c = 0; c < kCells; ++c) {
                TerrainCell& cell = cells[size_t(r) * kTerrainRowStride + c];
                cell.boxMin = {c * kCellSize, 0, r * kCellSize};
                cell.boxMax = {(c + 1) * kCellSize, 30, (r + 1) * kCellSize};
            }
    }
    intptr_t OnMessage(int kind, intptr_t, intptr_t) override {
        // The clear runs over the whole array, any cells between the end of a row and the next
        // stride included, so its cost follows the stride and not only the 128 x 128 cells.
        if (kind == OctreeMessage::kClearCellFlags)
            for (TerrainCell& c : cells)
                c.visible = 0;
        return 1;
    }
    int CellRows() const override { return kCells; }
    int CellColumns() const override { return kCells; }
    TerrainCell* CellAt(int x, int z) override {
        // The limit on x is kCells rather than the stride: a column past the map's edge gives null
        // instead of a cell without a box.
        return x >= 0 && z >= 0 && x < kCells && z < kCells
                   ? &cells[size_t(z) * kTerrainRowStride + x]
                   : nullptr;
    }
    bool GetTopHeight(D3DXVECTOR3&, int) override { return true; }
    std::vector<TerrainCell> cells;
};

class Camera : public OBJECT {
public:
    Camera() : OBJECT(false) { classId = ObjectClassId::kCamera; }
    // The asker passes the address of three floats as the message parameter, and the eye is
    // written there; the return value is 0 whether or not anything was written.
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        if (kind == ObjectMessageKind::kPositionQuery && param) {
            auto* out = reinterpret_cast<float*>(param);
            out[0] = eye.x, out[1] = eye.y, out[2] = eye.z;
        }
        return 0;
    }
    D3DXVECTOR3 eye{0, 0, 0};
};

// The view that Frame() hands out by value. The frame source is a plain function without a context
// argument, so the view has to live at namespace scope; only BM_ViewChanged changes it.
WorldFrameValues g_frame;
WorldFrameValues Frame() {
    return g_frame;
}

struct View {
    gfx::D3DXMATRIX matrix;
    D3DXVECTOR3 eye;
};

struct Map {
    gfx::IDirect3D9* d3d = nullptr;
    gfx::IDirect3DDevice9* device = nullptr;
    rozu::ResourcePoolRegistry registry;
    rozu::DeviceResourceSet pools;
    Textures textures;
    Terrain terrain;
    Camera camera;
    std::unique_ptr<CRenderUnitMng> units;
    std::unique_ptr<CMeshMng> meshes;
    std::unique_ptr<COctree> octree;
    std::vector<View> sweep;

    Map() {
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
        // The same 1.4 is passed to the writers of the render unit and mesh sections below; the
        // three must agree for the bytes to be read in the layout they were written in.
        MapFileVersion() = 1.4f;
        for (int i = 0; i < 8; ++i)
            textures.entries[i].id = i;

        std::vector<datatool::RenderUnitDesc> unitList;
        // Eight units with ids 1 to 8 on textures 0 to 7, each one upright quad, 4 wide and 4
        // high, of two triangles sharing four vertices.
        for (int t = 0; t < 8; ++t) {
            datatool::RenderUnitDesc u;
            u.id = t + 1;
            u.textureId = t;
            u.vertices = {{{-2, 0, 0}, {0, 0, -1}, 0, 0},
                          {{2, 0, 0}, {0, 0, -1}, 1, 0},
                          {{2, 4, 0}, {0, 0, -1}, 1, 1},
                          {{-2, 4, 0}, {0, 0, -1}, 0, 1}};
            u.indices = {0, 1, 2, 0, 2, 3};
            unitList.push_back(u);
        }
        const auto ub = datatool::RenderUnitSection(unitList, 1.4f);
        units = std::make_unique<CRenderUnitMng>();
        units->Init(device, 0);
        MapFileReader ur(ub.data(), ub.size());
        units->Load(ur);

        // Meshes inside single cells, as a map's buildings and trees mostly are.
        std::mt19937 rng(10000);
        // The generator's seed is fixed, so repeated runs of one build measure the same map. The
        // unit ids drawn, 1 to 8, are those of the units loaded above.
        std::uniform_int_distribution<int> cell(0, kCells - 1), unit(1, 8);
        // The margin of 3 is wider than a mesh's half width of 2, so no box crosses a cell border:
        // in cell 0 the centre lies between 3 and 37 and the box between 1 and 39 at the widest.
        std::uniform_real_distribution<float> within(3.0f, kCellSize - 3.0f);
        datatool::MeshSectionDesc section;
        std::vector<datatool::OctreeMeshBox> boxes;
        for (int i = 0; i < kMeshCount; ++i) {
            const float x = cell(rng) * kCellSize + within(rng);
            const float z = cell(rng) * kCellSize + within(rng);
            datatool::MeshDesc m;
            m.meshId = i;
            m.unitId = unit(rng);
            m.flags = 0x0F;
            // Elements 12 and 14 are the x and z translation of a row-vector matrix. The bounds
            // below are already in world space, so they repeat the position and must move with it.
            m.world[12] = x, m.world[14] = z;
            m.boundsMin = {x - 2, 0, z - 0.5f};
            m.boundsMax = {x + 2, 4, z + 0.5f};
            datatool::FillMeshColours(m, 4, 0xFF808080u);
            section.meshes.push_back(m);
            // The box carries the mesh's index in the section, which is also its meshId, so what
            // the tree refers to and what the mesh manager holds are numbered alike.
            boxes.push_back({i, m.boundsMin, m.boundsMax});
        }
        const auto mb = datatool::MeshSection(section, 1.4f);
        meshes = std::make_unique<CMeshMng>();
        MapFileReader mr(mb.data(), mb.size());
        meshes->ReadRecords(mr);

        datatool::OctreeBytes tree;
        datatool::WriteOctreeSection(
            tree, datatool::GridOctree(kCells, kCells, kCellSize, 4, boxes, -10, 40));
        octree = std::make_unique<COctree>();
        octree->SetMeshManager(meshes.get());
        MapFileReader tr(tree.data(), tree.size());
        octree->Load(tr, 0);
        // A field of view of 45 degrees in radians, 4:3, from 1 to 1000 units. It is set once,
        // since BuildFrustum gets just the view matrix and the eye for each view.
        octree->SetProjection(0.785398f, 4.0f / 3.0f, 1.0f, kViewDistance);
        SetGameCamera(&camera);
        SetWorldFrameSource(&Frame);

        const D3DXVECTOR3 up(0, 1, 0);
        for (int i = 0; i < kSweep; ++i) {
            // The eyes stand 22.5 degrees apart on a circle of radius 1800, inside the map, and
            // aim at the ground on a circle of 1200, 1.2 radians further round. For i = 0 the eye
            // is (4360, 60, 2560) and the aim about (2995, 0, 3678).
            const float a = float(i) * 6.2831853f / kSweep;
            View v;
            v.eye = D3DXVECTOR3(2560 + 1800 * std::cos(a), 60, 2560 + 1800 * std::sin(a));
            const D3DXVECTOR3 at(2560 + 1200 * std::cos(a + 1.2f), 0, 2560 + 1200 * std::sin(a + 1.2f));
            gfx::D3DXMatrixLookAtLH(&v.matrix, &v.eye, &at, &up);
            sweep.push_back(v);
        }
    }
    // Collected flags and candidates back, outside the timed part.
    void ResetCandidates() {
        // The flags are reset through the candidate list, so this comes before the lists are
        // cleared; it touches the meshes collected for the view instead of all 10,000.
        CMesh** c = meshes->Candidates();
        for (int i = 0; i < meshes->CandidateCount(); ++i)
            c[i]->collected = 0;
        meshes->ClearDrawLists();
    }
};

// Built by whichever benchmark asks first. Each one asks before its loop starts, so loading the
// map enters no measured time.
Map& TheMap() {
    static Map* map = new Map;  // kept to the process end: the pools outlive every benchmark
    return *map;
}

// The thread's CPU time: on a machine shared with other work, time spent waiting for a core
// would swamp walks of a few microseconds.
struct Clock {
    // Seconds, the unit SetIterationTime takes. Only differences between two calls on the same
    // thread mean anything.
    static double now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
};

void BM_TreeWalk(benchmark::State& state) {
    Map& m = TheMap();

    for (auto _ : state) {
        double seconds = 0;
        for (const View& v : m.sweep) {
            const auto start = Clock::now();
            // Building the frustum is timed here and in the floor alike, so it weighs on both
            // sides of the ratio.
            m.octree->BuildFrustum(v.matrix, v.eye);
            // The walk is entered at the root's children, so the root's own box is not tested.
            for (auto& child : m.octree->Root()->children)
                m.octree->CullNode(child.get(), true);
            seconds += (Clock::now() - start);
            benchmark::DoNotOptimize(m.meshes->CandidateCount());
            m.ResetCandidates();
        }
        state.SetIterationTime(seconds);
    }
}
// UseManualTime also appends "/manual_time" to the reported name, and main looks the benchmark up
// by that full name.
BENCHMARK(BM_TreeWalk)->UseManualTime();

void BM_FloorEveryMeshBox(benchmark::State& state) {
    Map& m = TheMap();
    for (auto _ : state) {
        double seconds = 0;
        for (const View& v : m.sweep) {
            const auto start = Clock::now();
            m.octree->BuildFrustum(v.matrix, v.eye);
            // Every mesh is tested for every view, 160,000 box tests an iteration, whatever the
            // camera sees.
            for (int32_t i = 0; i < m.meshes->MeshCount(); ++i) {
                CMesh* mesh = m.meshes->MeshAt(i);
                // A box partly inside counts as visible. The test comes first, so AddCandidate is
                // called for visible meshes only, and a mesh is flagged only when it was accepted.
                if (m.octree->TestBox(mesh->boundsMin, mesh->boundsMax) != BoxClass::kOutside &&
                    m.meshes->AddCandidate(mesh))
                    mesh->collected = 1;
            }
            seconds += (Clock::now() - start);
            benchmark::DoNotOptimize(m.meshes->CandidateCount());
            m.ResetCandidates();
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_FloorEveryMeshBox)->UseManualTime();

// What both passes would share: list clearing, the terrain's 1050, distribution and sorts.
void BM_SharedSteps(benchmark::State& state) {
    Map& m = TheMap();
    for (auto _ : state) {
        double seconds = 0;
        for (const View& v : m.sweep) {
            // The walk is repeated here outside the timer, because the distribution and the sorts
            // need the view's candidates to work on.
            m.octree->BuildFrustum(v.matrix, v.eye);
            for (auto& child : m.octree->Root()->children)
                m.octree->CullNode(child.get(), true);
            const auto start = Clock::now();
            m.octree->Distribute();
            m.octree->SortLists(v.matrix);
            // Timed as one of the shared steps; ResetCandidates clears the lists once more after
            // the clock has stopped.
            m.meshes->ClearDrawLists();
            m.terrain.OnMessage(OctreeMessage::kClearCellFlags, 0, 0);
            seconds += (Clock::now() - start);
            m.ResetCandidates();
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_SharedSteps)->UseManualTime();

// The whole message 1027 over the sweep.
void BM_ViewChanged(benchmark::State& state) {
    Map& m = TheMap();
    for (auto _ : state) {
        for (const View& v : m.sweep) {
            // The message carries no view: the matrix comes from the frame source and the eye from
            // the camera's position query, so both must be set from the same View before it is
            // sent.
            g_frame.view = v.matrix;
            m.camera.eye = v.eye;
            m.octree->OnMessage(OctreeMessage::kViewChanged, 0, 0);
        }
        benchmark::DoNotOptimize(m.meshes->DrawCount(MeshDrawList::kOpaque));
    }
    // The map is shared by all benchmarks, so the last view's lists are not left for the next one.
    m.meshes->ClearDrawLists();
}
BENCHMARK(BM_ViewChanged);

}  // namespace

int main(int argc, char** argv) {
    // The floor is the numerator, so a larger figure is better: a floor of 2 ms over a walk of
    // 0.08 ms gives 25, which reaches the 20.
    bench::Ratio walk{"BM_FloorEveryMeshBox/manual_time", "BM_TreeWalk/manual_time", 20.0, true};
    return bench::RunWithRatios(argc, argv, {walk});
}
