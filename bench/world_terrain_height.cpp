// The terrain's height under a point (CTerrain::GetTopHeight) on a 128 x 128-cell map, against
// the floor of bilinear sampling of the raw height grid at the same points. Figures: points on
// cells with ground only (goal <= 2x the floor) and on cells with two object surfaces over them
// (printed, no goal: each surface costs a ray-triangle test). Times are the thread's CPU time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "BenchRatio.h"
#include "framework/ObjectList.h"
#include "world/terrain/CTerrain.h"

namespace {

using platform::gfx::D3DXVECTOR3;

// Scene fills a terrain and a plain height array from the same height function, then draws two
// fixed sets of points, one clear of the decks and one under them. Each benchmark times whole
// passes over one set, and main compares both terrain figures with the bilinear floor, which is
// measured on the ground points.
constexpr int kCells = 128;
constexpr int kPoints = 4096;

// Stays within 20 units of zero, which the deck heights in Scene rely on.
float HeightAt(int row, int column) {
    return 20.0f * std::sin(float(column) * 0.21f) * std::cos(float(row) * 0.17f);
}

// The normal is the cross product of two edges, flipped where needed so that it never points down,
// whatever the winding. d makes normal . point + d zero on the plane: a flat triangle at y = 5
// gives (0, 1, 0) and d = -5. The three points must not lie on one line, as the length would be 0.
TerrainPlane PlaneThrough(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c) {
    const D3DXVECTOR3 u(b.x - a.x, b.y - a.y, b.z - a.z), v(c.x - a.x, c.y - a.y, c.z - a.z);
    D3DXVECTOR3 n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z) * (n.y < 0 ? -1.0f : 1.0f);
    n = D3DXVECTOR3(n.x / len, n.y / len, n.z / len);
    TerrainPlane p;
    p.normal = n;
    p.d = -(n.x * a.x + n.y * a.y + n.z * a.z);
    return p;
}

struct Scene {
    std::unique_ptr<CTerrain> terrain;
    std::vector<float> heights;  // (kCells + 1)^2, grid order
    std::vector<D3DXVECTOR3> ground, bridged;

    Scene() {
        ResetObjectListForTests();
        terrain = std::make_unique<CTerrain>(nullptr);
        terrain->SetGridSize(kCells, kCells);
        const int h = kCells / 2;
        // Column 64 lies at x = 0 and row 64 at z = 0, with 40 units per cell. x grows with the
        // column but z falls with the row, so row 0 is at z = 2560.
        auto corner = [&](int r, int c) {
            return D3DXVECTOR3(float(c - h) * 40.0f, HeightAt(r, c), float(h - r) * 40.0f);
        };
        for (int r = 0; r <= kCells; ++r)
            for (int c = 0; c <= kCells; ++c)
                heights.push_back(HeightAt(r, c));
        // Two decks over the cells of the map's eastern quarter.
        terrain->surfaces.resize(2);
        for (int i = 0; i < 2; ++i) {
            TerrainSurface& s = terrain->surfaces[size_t(i)];
            // Decks at 30 and 40 lie above the highest possible ground.
            const float y = 30.0f + 10.0f * float(i);
            s.id = i;
            // One triangle is large enough to cover the whole quarter: at its far corner (2560,
            // -2560) the two edge fractions are 0.19 and 0.49, a sum below 1.
            s.p[0] = D3DXVECTOR3(1280, y, 2600);
            s.p[1] = D3DXVECTOR3(8000, y, 2600);
            s.p[2] = D3DXVECTOR3(1280, y, -8000);
            s.normal = D3DXVECTOR3(0, 1, 0);
            s.d = -y;
        }
        for (int r = 0; r < kCells; ++r)
            for (int c = 0; c < kCells; ++c) {
                TerrainCell& cell = *terrain->CellAt(c, r);
                // The cell is split along the diagonal from a to b; planes[0] and planes[1] must
                // follow the order of the two triangles.
                const D3DXVECTOR3 a = corner(r, c), b = corner(r + 1, c + 1),
                                  lo = corner(r + 1, c), hi = corner(r, c + 1);
                cell.triangles[0][0] = a, cell.triangles[0][1] = b, cell.triangles[0][2] = lo;
                cell.triangles[1][0] = a, cell.triangles[1][1] = hi, cell.triangles[1][2] = b;
                cell.planes[0] = PlaneThrough(a, b, lo);
                cell.planes[1] = PlaneThrough(a, hi, b);
                // Column 96 starts at (96 - 64) * 40 = 1280, the decks' western edge. The cells
                // keep pointers into the surfaces vector, so it must not be resized after this.
                if (c >= 96)
                    cell.surfaces = {&terrain->surfaces[0], &terrain->surfaces[1]};
            }
        // Comes after all cells have their triangles, planes and surfaces.
        terrain->RebuildGroundCache();
        std::mt19937 rng(17);
        // The ranges stay 10 units off the deck edge at 1280 and the map edge at 2560, so no point
        // falls in the wrong group or outside the grid.
        std::uniform_real_distribution<float> west(-2550.0f, 1270.0f), east(1290.0f, 2550.0f),
            z(-2550.0f, 2550.0f);
        for (int i = 0; i < kPoints; ++i) {
            ground.emplace_back(west(rng), 0.0f, z(rng));
            bridged.emplace_back(east(rng), 0.0f, z(rng));
        }
    }

    // Bilinear interpolation of the four grid heights around the point.
    float Bilinear(float x, float z) const {
        // Inverse of the corner formula: x = 50, z = -30 gives gx 65.25 and gz 64.75, so column
        // 65, row 64 and fractions 0.25 and 0.75. The point must lie inside the map, since the
        // next row and column are read too. Between grid points the result can differ from the
        // triangle planes, so it serves as a time floor and not as a check of heights.
        const float gx = x / 40.0f + float(kCells / 2), gz = float(kCells / 2) - z / 40.0f;
        const int c = int(gx), r = int(gz);
        const float fx = gx - float(c), fz = gz - float(r);
        const size_t w = kCells + 1;
        const float h00 = heights[size_t(r) * w + size_t(c)], h01 = heights[size_t(r) * w + size_t(c) + 1];
        const float h10 = heights[size_t(r + 1) * w + size_t(c)];
        const float h11 = heights[size_t(r + 1) * w + size_t(c) + 1];
        return (h00 * (1 - fx) + h01 * fx) * (1 - fz) + (h10 * (1 - fx) + h11 * fx) * fz;
    }
};

Scene& TheScene() {
    static Scene s;
    return s;
}

// The thread's CPU time: on a machine shared with other work, time spent waiting for a core
// would swamp passes of some tens of microseconds.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_BilinearFloor(benchmark::State& state) {
    const Scene& s = TheScene();
    for (auto _ : state) {
        const double start = ThreadSeconds();
        float sum = 0;
        for (const D3DXVECTOR3& p : s.ground)
            sum += s.Bilinear(p.x, p.z);
        benchmark::DoNotOptimize(sum);
        state.SetIterationTime(ThreadSeconds() - start);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_BilinearFloor)->UseManualTime();

void BM_TopHeightGround(benchmark::State& state) {
    Scene& s = TheScene();
    for (auto _ : state) {
        const double start = ThreadSeconds();
        float sum = 0;
        for (const D3DXVECTOR3& p : s.ground) {
            // GetTopHeight puts the height into the point's y, so it gets a copy and the stored
            // points stay the same for every pass.
            D3DXVECTOR3 q = p;
            s.terrain->GetTopHeight(q, nullptr);
            sum += q.y;
        }
        benchmark::DoNotOptimize(sum);
        state.SetIterationTime(ThreadSeconds() - start);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_TopHeightGround)->UseManualTime();

void BM_TopHeightTwoSurfaces(benchmark::State& state) {
    Scene& s = TheScene();
    for (auto _ : state) {
        const double start = ThreadSeconds();
        float sum = 0;
        for (const D3DXVECTOR3& p : s.bridged) {
            D3DXVECTOR3 q = p;
            s.terrain->GetTopHeight(q, nullptr);
            sum += q.y;
        }
        benchmark::DoNotOptimize(sum);
        state.SetIterationTime(ThreadSeconds() - start);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_TopHeightTwoSurfaces)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    // UseManualTime adds the /manual_time suffix to the reported names, so these strings must
    // carry it and follow any renaming. The 0.0 belongs to the pair that has no goal.
    return bench::RunWithRatios(argc, argv,
                                {{"BM_TopHeightGround/manual_time", "BM_BilinearFloor/manual_time", 2.0},
                                 {"BM_TopHeightTwoSurfaces/manual_time", "BM_BilinearFloor/manual_time", 0.0}});
}
