// Walk paths on a 128 x 128-cell map (the graph format's limit) with about 150 outlines: the
// cell search (CPathFinding::FindCellPath) over a table of clicks in reach, against a reference
// Dijkstra on the 8-connected graph of cell centres (a step allowed where IsLineClear holds
// between the two centres). Prints the time per click of both, the time ratio (target >= 10x)
// and the median length ratio of the paths (target <= 1.10: the search is not shortest-path by
// design). The same outlines written in the old layout give the outline search
// (CPathFinding::FindOutlinePath) its own pair of figures against the same reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <queue>
#include <random>
#include <vector>

#include "../tests/world/FlatTerrain.h"
#include "PathGraphFile.h"
#include "world/map/MapFile.h"
#include "world/path/CPathFinding.h"
#include "world/terrain/TerrainPathSteps.h"

namespace {

// World writes one random but repeatable set of outlines into two graphs and picks the clicks.
// Three benchmarks then time whole passes over those clicks, each leaving its median pass time and
// one length per click in the file's globals. The lengths are matched by click index, so every
// pass must keep the click order. The cell search benchmark registers the exit handler that prints
// the summary, and the reference is registered last so that it can report its ratio to the cell
// search.
constexpr int kCells = 128;
constexpr int kOutlines = 150;
constexpr int kClicks = 60;

struct Click {
    Vec3 from, to;
};

// Measures in the ground plane only and ignores y, so searched and reference paths are compared by
// the same rule.
float Dist(const Vec3& a, const Vec3& b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

// The terrains are declared ahead of the graphs, which are built on pointers to them, so they
// outlive the graphs. Each graph has its own terrain, which keeps whatever one graph does to it
// away from the other.
struct World {
    worldtest::FlatTerrain terrain{kCells, kCells};
    worldtest::FlatTerrain oldTerrain{kCells, kCells};
    std::unique_ptr<CPathFinding> graph;
    std::unique_ptr<CPathFinding> oldGraph;  // the same outlines in the old layout
    std::vector<Click> clicks;
    int reached = 0;  // searches whose path ends at the target (last round)
    int outlineReached = 0;

    World() {
        CPathFinding probe(&terrain);
        // The fixed seed gives the same outlines and clicks on each run of one build. Adding or
        // removing a draw shifts all later ones and so changes the clicks too.
        std::mt19937 rng(20261217);
        std::uniform_real_distribution<float> where(-2300.0f, 2300.0f), size(30.0f, 160.0f);
        datatool::PathGraphDesc g;
        g.newLayout = true;
        g.rows = g.columns = kCells;
        for (int i = 0; i < kOutlines; ++i) {
            const float x = where(rng), z = where(rng), w = size(rng), h = size(rng);
            // Every third outline is a right triangle, the others are rectangles: 50 and 100 of
            // the 150.
            std::vector<std::array<float, 2>> corners =
                i % 3 == 0 ? std::vector<std::array<float, 2>>{{x, z}, {x + w, z}, {x, z + h}}
                           : std::vector<std::array<float, 2>>{
                                 {x, z}, {x + w, z}, {x + w, z + h}, {x, z + h}};
            datatool::PovSetDesc s = datatool::ClosedOutline(corners, 1);
            // The box starts inside out, so the first corner sets both its low and high ends.
            int x0 = kCells, z0 = kCells, x1 = -1, z1 = -1;
            for (auto& c : corners) {
                int cx, cz;
                probe.WorldToCell(Vec3(c[0], 0, c[1]), cx, cz);
                x0 = std::min(x0, cx), x1 = std::max(x1, cx);
                z0 = std::min(z0, cz), z1 = std::max(z1, cz);
            }
            // The outline is listed in every cell of its corners' bounding box. Corners in cells
            // 10 to 12 across and 5 to 6 down give 3 x 2 = 6 entries; a triangle also lists box
            // cells it does not touch.
            for (int cz = z0; cz <= z1; ++cz)
                for (int cx = x0; cx <= x1; ++cx)
                    s.cells.push_back({cx, cz});
            g.sets.push_back(s);
        }
        const auto bytes = datatool::PathGraphFile(g);
        graph = std::make_unique<CPathFinding>(&terrain);
        MapFileReader r(bytes.data(), bytes.size());
        // Only the layout flag changes between the two writes, so both graphs hold the same sets
        // and cells.
        g.newLayout = false;
        const auto oldBytes = datatool::PathGraphFile(g);
        oldGraph = std::make_unique<CPathFinding>(&oldTerrain);
        MapFileReader oldReader(oldBytes.data(), oldBytes.size());
        if (!graph->LoadGraph(r) || !oldGraph->LoadGraph(oldReader)) {
            std::fprintf(stderr, "world_path: the generated graph did not load\n");
            std::exit(1);
        }
        // Runs on both graphs before any click is tested, so the clicks are chosen on the graph as
        // the searches will see it.
        RunTerrainPathSteps(*graph, false);
        RunTerrainPathSteps(*oldGraph, false);
        // Clicks 400 to 1,000 units away (within the farthest view distance), both ends free, the straight line blocked (a click with
        // a clear line is answered without a search).
        std::uniform_real_distribution<float> reach(400.0f, 1000.0f), turn(0.0f, 6.2831853f);
        // Draws until 60 clicks pass all three tests below; a rejected draw is simply replaced by
        // a new one. The tests ask the new-layout graph only, and the outline search gets the same
        // clicks.
        while (static_cast<int>(clicks.size()) < kClicks) {
            const Vec3 a(where(rng), 0, where(rng));
            const float d = reach(rng), t = turn(rng);
            const Vec3 b(a.x + d * std::cos(t), 0, a.z + d * std::sin(t));
            // A start at 2300 with a reach of 1000 could land at 3300, so targets beyond 2400 on
            // either axis are dropped.
            if (std::fabs(b.x) > 2400 || std::fabs(b.z) > 2400)
                continue;
            if (graph->TestPovSet(a, kGroundLayer) || graph->TestPovSet(b, kGroundLayer))
                continue;
            if (graph->IsLineClear(a, b))
                continue;
            clicks.push_back({a, b});
        }
    }

    // Length of the walk the cell search gives, from the start through its points; -1 when
    // it found none.
    float CellSearch(const Click& c) {
        // Fresh end points, path and mask for every call, so no click depends on the one before.
        PathPoint a, b;
        a.position = c.from;
        b.position = c.to;
        std::vector<PathPoint> path;
        int32_t mask = kGroundLayer;
        if (graph->FindCellPath(a, b, mask, path) != 1 || path.empty())
            return -1;
        // Only an exact match with the target counts as reached. A path that stops elsewhere still
        // returns its length and takes part in the median.
        if (path.back().position == c.to)
            ++reached;
        float length = 0;
        Vec3 p = c.from;
        for (const PathPoint& q : path) {
            length += Dist(p, q.position);
            p = q.position;
        }
        return length;
    }

    // Same measure as CellSearch, on the old-layout graph and with its own counter. The -1 for no
    // path makes MedianRatio leave the click out.
    float OutlineSearch(const Click& c) {
        PathPoint a, b;
        a.position = c.from;
        b.position = c.to;
        std::vector<PathPoint> path;
        int32_t mask = kGroundLayer;
        if (oldGraph->FindOutlinePath(a, b, mask, path) != 1 || path.empty())
            return -1;
        if (path.back().position == c.to)
            ++outlineReached;
        float length = 0;
        Vec3 p = c.from;
        for (const PathPoint& q : path) {
            length += Dist(p, q.position);
            p = q.position;
        }
        return length;
    }

    // The reference: Dijkstra over cell centres, steps allowed where the line is clear.
    float Dijkstra(const Click& c) {
        int sx, sz, tx, tz;
        if (!graph->WorldToCell(c.from, sx, sz) || !graph->WorldToCell(c.to, tx, tz))
            return -1;
        auto centre = [&](int x, int z) { return terrain.CellAt(x, z)->centre; };
        // 1e30 marks a cell not reached yet; any real distance is below it.
        std::vector<float> best(size_t(kCells) * kCells, 1e30f);
        using Entry = std::pair<float, int>;
        // std::greater turns the queue into a min-heap, ordered by distance and then by cell id.
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
        // A cell's id is z * 128 + x: x 5, z 2 gives 261, and 261 % 128 and 261 / 128 give 5 and 2
        // back.
        const int start = sz * kCells + sx, goal = tz * kCells + tx;
        // The walk from the click to its cell's centre is part of the cost, as is the last leg at
        // the goal, so the length runs from click to click like the searches' lengths. Neither leg
        // is tested for a clear line.
        best[size_t(start)] = Dist(c.from, centre(sx, sz));
        open.push({best[size_t(start)], start});
        while (!open.empty()) {
            auto [d, id] = open.top();
            open.pop();
            // The queue cannot lower an entry in place, so a better distance is pushed as a second
            // entry and the outdated one is skipped here.
            if (d > best[size_t(id)])
                continue;
            // Steps are never negative, so the distance is final once the goal is popped, not when
            // it is first pushed.
            if (id == goal)
                return d + Dist(centre(tx, tz), c.to);
            const int x = id % kCells, z = id / kCells;
            const Vec3 here = centre(x, z);
            for (int dz = -1; dz <= 1; ++dz)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, nz = z + dz;
                    if ((dx == 0 && dz == 0) || nx < 0 || nz < 0 || nx >= kCells || nz >= kCells)
                        continue;
                    const Vec3 there = centre(nx, nz);
                    const float nd = d + Dist(here, there);
                    const int nid = nz * kCells + nx;
                    // The cheap comparison comes first, so the line test runs only for steps that
                    // would improve the neighbour.
                    if (nd >= best[size_t(nid)] || !graph->IsLineClear(here, there))
                        continue;
                    best[size_t(nid)] = nd;
                    open.push({nd, nid});
                }
        }
        return -1;
    }
};

// Built on the first call, which each benchmark makes ahead of its timed loop. It is never
// deleted, so the exit handler can still read the counters.
World& TheWorld() {
    static World* w = new World;  // left to the process end
    return *w;
}

// Seconds for one pass over all the clicks, not for one click; 0 means that the benchmark has not
// run.
double g_searchSeconds = 0, g_dijkstraSeconds = 0, g_outlineSeconds = 0;
std::vector<float> g_searchLengths, g_referenceLengths, g_outlineLengths;

// Pairs the lists by index and skips clicks where either side is not positive. Found 110, -1, 210
// against 100, 90, 200 gives the ratios 1.05 and 1.10, a count of 2 and the result 1.10, since an
// even count takes the upper middle value.
double MedianRatio(const std::vector<float>& found, const std::vector<float>& reference,
                   size_t& count) {
    std::vector<double> ratios;
    for (size_t i = 0; i < found.size() && i < reference.size(); ++i)
        if (found[i] > 0 && reference[i] > 0)
            ratios.push_back(found[i] / reference[i]);
    std::sort(ratios.begin(), ratios.end());
    count = ratios.size();
    return ratios.empty() ? 0 : ratios[ratios.size() / 2];
}

void PrintSummary() {
    // A benchmark filter can leave either one out; the return also keeps the ratios from dividing
    // by zero.
    if (g_searchSeconds <= 0 || g_dijkstraSeconds <= 0)
        return;
    size_t cellCount = 0, outlineCount = 0;
    const double medianLength = MedianRatio(g_searchLengths, g_referenceLengths, cellCount);
    const double outlineLength = MedianRatio(g_outlineLengths, g_referenceLengths, outlineCount);
    std::printf("world_path: cell search %.1f us per click, reference Dijkstra %.1f us per click, "
                "time ratio %.1fx (target >= 10x), median length ratio %.3f over %zu clicks "
                "(target <= 1.10); %d of %d searches reach the target\n",
                g_searchSeconds * 1e6 / kClicks, g_dijkstraSeconds * 1e6 / kClicks,
                g_dijkstraSeconds / g_searchSeconds, medianLength, cellCount,
                TheWorld().reached, kClicks);
    if (g_outlineSeconds > 0)
        std::printf("world_path: outline search %.1f us per click, time ratio %.1fx (target >= "
                    "10x), median length ratio %.3f over %zu clicks (target <= 1.10); %d of %d "
                    "reach the target\n",
                    g_outlineSeconds * 1e6 / kClicks, g_dijkstraSeconds / g_outlineSeconds,
                    outlineLength, outlineCount, TheWorld().outlineReached, kClicks);
}

void BM_CellSearch(benchmark::State& state) {
    World& w = TheWorld();
    // The library may call this function several times while it settles the iteration count; the
    // static makes the handler register only once.
    static const bool registered = [] { return std::atexit(PrintSummary) == 0; }();
    (void)registered;
    std::vector<double> times;
    for (auto _ : state) {
        // Cleared in each pass, outside the timed span, so that index i stays click i and the
        // counter covers one round.
        g_searchLengths.clear();
        w.reached = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const Click& c : w.clicks)
            g_searchLengths.push_back(w.CellSearch(c));
        const double t =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(t);
        times.push_back(t);
    }
    std::sort(times.begin(), times.end());
    // The median resists a few slow passes. A later call of the function overwrites it, so the
    // last call's figure is the one printed.
    g_searchSeconds = times[times.size() / 2];
    state.counters["us_per_click"] = g_searchSeconds * 1e6 / kClicks;
}
BENCHMARK(BM_CellSearch)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OutlineSearch(benchmark::State& state) {
    World& w = TheWorld();
    std::vector<double> times;
    for (auto _ : state) {
        g_outlineLengths.clear();
        w.outlineReached = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const Click& c : w.clicks)
            g_outlineLengths.push_back(w.OutlineSearch(c));
        const double t =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(t);
        times.push_back(t);
    }
    std::sort(times.begin(), times.end());
    g_outlineSeconds = times[times.size() / 2];
    state.counters["us_per_click"] = g_outlineSeconds * 1e6 / kClicks;
}
BENCHMARK(BM_OutlineSearch)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReferenceDijkstra(benchmark::State& state) {
    World& w = TheWorld();
    std::vector<double> times;
    for (auto _ : state) {
        g_referenceLengths.clear();
        const auto start = std::chrono::steady_clock::now();
        for (const Click& c : w.clicks)
            g_referenceLengths.push_back(w.Dijkstra(c));
        const double t =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(t);
        times.push_back(t);
    }
    std::sort(times.begin(), times.end());
    g_dijkstraSeconds = times[times.size() / 2];
    state.counters["us_per_click"] = g_dijkstraSeconds * 1e6 / kClicks;
    // The counter is left out when the cell search was filtered away.
    if (g_searchSeconds > 0)
        state.counters["x_cell_search"] = g_dijkstraSeconds / g_searchSeconds;
}
BENCHMARK(BM_ReferenceDijkstra)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
