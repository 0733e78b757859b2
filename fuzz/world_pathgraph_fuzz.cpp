// The path graph file on a flat 16 x 16-cell terrain with the terrain's post-load steps, then
// the outline queries and both searches between points taken from the input. The first byte chooses the map (0, 201 or 301 shift the cells) and
// whether the file is the input itself or a graph the data tool writes (both layouts), patched
// by the rest of the input: each three bytes a 16-bit offset and the byte to store there.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../tests/world/FlatTerrain.h"
#include "FuzzSupport.h"
#include "platform/base/MessageBox.h"
#include "world/map/MapFile.h"
#include "world/map/MapNumbers.h"
#include "world/path/CPathFinding.h"
#include "world/terrain/TerrainPathSteps.h"
#ifdef WORLD_FUZZ_WITH_WRITER
#include "PathGraphFile.h"
#endif

namespace {

#ifdef WORLD_FUZZ_WITH_WRITER
std::vector<uint8_t> BaseGraph(bool newLayout) {
    datatool::PathGraphDesc g;
    g.newLayout = newLayout;
    g.rows = g.columns = 16;
    auto square = datatool::ClosedOutline({{-30, -30}, {30, -30}, {30, 30}, {-30, 30}}, 1);
    square.cells = {{7, 7}, {8, 7}, {7, 8}, {8, 8}};
    auto door = datatool::ClosedOutline({{100, -30}, {160, -30}, {130, 40}}, 10);
    door.hasOwner = 1;
    door.ownerId = 3;
    door.nodes[1].kind = 1;
    door.cells = {{10, 7}, {11, 7}, {10, 8}, {11, 8}, {10, 6}, {11, 6}};
    auto layer = datatool::OpenLine(1, {{-200, -100}, {-200, 100}}, {-210, 0, 0}, 20);
    layer.layerMask = 255;
    layer.cells = {{3, 5}, {3, 6}, {3, 7}, {3, 8}, {3, 9}, {3, 10}};
    auto stop = datatool::OpenLine(2, {{0, 200}, {100, 200}, {100, 250}}, {0, 0, 205}, 30);
    stop.cells = {{7, 2}, {8, 2}, {9, 2}, {10, 2}, {7, 1}, {10, 1}};
    g.sets = {square, door, layer, stop};
    return datatool::PathGraphFile(g);
}
#endif

float Coordinate(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return static_cast<float>(v) / 64.0f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::QuietWorkingFolder();
    // The outline check's boxes are answered at once instead of piling up as recorded requests.
    static const bool boxes = [] {
        platform::base::SetMessageBoxHandler(
            [](const platform::base::MessageBoxRequest&) { return platform::base::IDOK; });
        return true;
    }();
    (void)boxes;
    if (size < 1)
        return 0;
    static constexpr int32_t kMaps[] = {0, 201, 301, 0};
    SetMapNumber(kMaps[data[0] & 3]);
    std::vector<uint8_t> file(data + 1, data + size);
#ifdef WORLD_FUZZ_WITH_WRITER
    if (data[0] & 0x04) {
        // Both layouts' graphs are written once: the writer is not what this target tests.
        static const std::vector<uint8_t> graphs[2] = {BaseGraph(false), BaseGraph(true)};
        file = graphs[(data[0] & 0x08) != 0 ? 1 : 0];
        for (size_t i = 1; i + 3 <= size; i += 3) {
            const size_t at = size_t(data[i] | data[i + 1] << 8);
            if (at < file.size())
                file[at] = data[i + 2];
            else if (at == 0xFFFF)
                file.resize(file.size() * 2 / 3);
        }
    }
#endif
    worldtest::FlatTerrain terrain(16, 16);
    CPathFinding graph(&terrain);
    MapFileReader reader(file.data(), file.size());
    if (!graph.LoadGraph(reader))
        return 0;
    RunTerrainPathSteps(graph, (data[0] & 0x10) != 0);
    graph.DisableOwnerSets(data[0] >> 5);
    for (int32_t i = 0; i < graph.SetCount(); ++i)
        graph.CheckSetOverlap(graph.SetAt(i));
    // Point pairs from the tail of the input.
    for (size_t i = 1; i + 8 <= size && i < 1 + 8 * 16; i += 8) {
        const Vec3 a(Coordinate(data + i), 0, Coordinate(data + i + 2));
        const Vec3 b(Coordinate(data + i + 4), 0, Coordinate(data + i + 6));
        graph.TestPovSet(a, kGroundLayer);
        graph.IsLineClear(a, b);
        int32_t mask = (data[i] & 1) ? kUpperLayer : kGroundLayer;
        graph.CrossLayerLines(a, b, mask);
        PathPoint from, to;
        from.position = a;
        to.position = b;
        PovLink* holder = nullptr;
        int crossings = 0;
        graph.FindFirstCrossedSet(to, from, holder, crossings, kGroundLayer, (data[i] & 2) != 0);
        Vec3 portal = a, direction = b;
        graph.FindNearestPortal(portal, a, b, direction);
        graph.ResetSearchMarks();
        // The cell search between the same points (it is bounded by its check count).
        std::vector<PathPoint> path;
        int32_t searchMask = (data[i] & 4) ? kUpperLayer : kGroundLayer;
        graph.FindCellPath(from, to, searchMask, path);
        // And the outline search with its short form.
        path.clear();
        searchMask = kGroundLayer;
        graph.FindOutlinePath(from, to, searchMask, path);
        path.clear();
        graph.FindOutlinePathShort(from, to, kGroundLayer, path);
    }
    return 0;
}
