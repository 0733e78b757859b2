/*
 * Builds two small samples in memory, a model scene and a navigation section, and writes the one
 * asked for to the given path. The entry point checks the arguments first, then calls a single
 * builder and tests the stream last. The builders share no state.
 */
#include "EffectModelCommand.h"

#include <cstdio>
#include <fstream>

#include "world/nav/CNavigation.h"

namespace datatool {

asefile::Scene SampleEffectModel() {
    asefile::Node n;
    n.name = "Ring01";
    n.vertices = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
    n.faces = {{0, 1, 2, 0, false}, {0, 2, 3, 0, false}};
    n.tvertices = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    n.tfaces = {{0, 1, 2}, {0, 2, 3}};
    n.materialRef = 0;
    // Each key after the first repeats 1.5708 instead of growing: taken as steps from the key
    // before, the four add up to about 6.283, one full turn.
    for (int k = 0; k <= 4; ++k)
        n.rotKeys.push_back({k * 4000, {0, 0, 1}, k == 0 ? 0.0f : 1.5708f});
    n.visibilityKeys = {{0, 0.0f}, {8000, 1.0f}};
    asefile::Scene s;
    s.materials = {{0, {"C:\\maps\\Ring01.tga"}, false}};
    s.nodes = {n};
    return s;
}

std::vector<uint8_t> SampleNavigationSection() {
    CNavCellSet set;
    int32_t id = 1;
    for (int i = 0; i < 4; ++i) {
        const float x = static_cast<float>(i);
        set.AddCell(id++, {x, 0, 0}, {x, 0, 1}, {x + 1, 0, 0});
        set.AddCell(id++, {x + 1, 0, 1}, {x + 1, 0, 0}, {x, 0, 1});
    }
    // Linking comes after the last AddCell, so that both cells of a shared side exist, and before
    // the copy below, which stores the neighbours' ids.
    set.LinkAllCells();
    std::vector<navsection::CellDesc> cells;
    for (size_t i = 0; i < set.Count(); ++i) {
        const CNavCell* c = set.Cell(i);
        navsection::CellDesc d;
        d.id = c->id;
        for (int k = 0; k < 3; ++k) {
            d.corners[k][0] = c->Corner(k).x;
            d.corners[k][1] = c->Corner(k).y;
            d.corners[k][2] = c->Corner(k).z;
            d.links[k] = c->links[k] ? c->links[k]->id : kNavNoLink;
        }
        cells.push_back(d);
    }
    return navsection::Write(cells);
}

int EffectModelMain(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: datatool amd OUT.amd | datatool navsection OUT\n");
        return 2;
    }
    const std::string what = argv[1];
    std::ofstream out(argv[2], std::ios::binary);
    if (what == "amd") {
        out << asefile::WriteAseModel(SampleEffectModel());
    } else {
        const std::vector<uint8_t> b = SampleNavigationSection();
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    // A failed open also ends here, as writes to a failed stream do nothing.
    if (!out) {
        std::fprintf(stderr, "datatool: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

}  // namespace datatool
