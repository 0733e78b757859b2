/*
 * Builds a terrain from section bytes made in memory and surrounds it with scripted neighbours, so
 * that a test can choose what they answer and read back what the terrain asked of them. Load comes
 * first and Attach second, because Attach hooks the neighbours to the terrain Load has just made.
 * The path graph, regions and fog are handed over to the terrain, while the events and links stay
 * members of the fixture and are only lent. Loading again therefore needs another Attach.
 */
#pragma once
// The terrain tests' surroundings: a loaded terrain from the data tool's writers with its
// texture files in the fake loader, and recording stand-ins for the path graph, the region
// manager, the fog manager, the event objects and the layers above.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TerrainSections.h"
#include "WorldTestEnv.h"
#include "app/Startup.h"
#include "fakes/CoreDevice.h"
#include "world/map/MapFile.h"
#include "world/terrain/CTerrain.h"
#include "world/terrain/TerrainLinks.h"

namespace worldtest {

using Vec = platform::gfx::D3DXVECTOR3;

// A path graph of straight outline lines x = const across the map. Blocking lines refuse a
// step over them; transition lines swap the walker's mask.
class FakePathGraph : public TerrainPathGraph {
public:
    struct Line {
        Line(float at, bool isTransition, int32_t setMask = 15)
            : x(at), transition(isTransition), mask(setMask) {}
        float x;
        bool transition;
        // Bit set: 15 is the low four bits and 240 the next four, the two values TestStep swaps
        // between.
        int32_t mask;  // the set the line belongs to
        // Handed out by address, so the lines vector must not grow while a caller still holds a
        // crossing.
        OutlineCrossing record;
    };
    std::vector<Line> lines;
    std::vector<std::pair<Vec, Vec>> steps;  // every TestStep
    int resets = 0;

    // Returns the unvisited line met first on the way from a to b, whatever the list order. From x
    // = 0 to 10 with lines at 7 and 4, t is 0.7 and 0.4, so the line at 4 wins. Marking a line as
    // visited is left to the caller.
    Line* FirstCrossed(const Vec& a, const Vec& b, int32_t mask) {
        Line* best = nullptr;
        // Any start above 1 works, since a crossed line has t between 0 and 1.
        float bestT = 2.0f;
        for (Line& l : lines) {
            // The line must hold every bit asked for: a line with 15 is skipped in a search with
            // 240.
            if ((l.mask & mask) != mask || l.record.visited)
                continue;
            // Needs a strict change of side, so a step that only touches the line does not cross
            // it and the division below never has a zero divisor.
            if ((a.x - l.x) * (b.x - l.x) >= 0.0f || a.x == b.x)
                continue;
            const float t = (l.x - a.x) / (b.x - a.x);
            if (t < bestT) {
                bestT = t;
                best = &l;
            }
        }
        return best;
    }
    // Unlike FirstCrossed, this looks at all lines in list order and ignores their masks and
    // visited marks. A transition line listed ahead of a blocking one has already swapped the mask
    // when false is returned. Two transitions in one step bring 15 back to 15.
    bool TestStep(const Vec& from, const Vec& to, int32_t* mask) override {
        steps.push_back({from, to});
        for (Line& l : lines)
            if ((from.x - l.x) * (to.x - l.x) < 0.0f) {
                if (!l.transition)
                    return false;
                *mask = *mask == 15 ? 240 : 15;
            }
        return true;
    }
    void ResetSearchMarks() override {
        ++resets;
        for (Line& l : lines)
            l.record.visited = 0;
    }
    OutlineCrossing* FindFirstCrossing(const Vec& from, const Vec& to, int32_t mask,
                                       int) override {
        Line* l = FirstCrossed(from, to, mask);
        if (!l)
            return nullptr;
        // Refreshed on each hit, so a test may change the line's kind between searches.
        l->record.transition = l->transition ? 1 : 0;
        return &l->record;
    }
    // Knows the crossing by the address of its record, so a copy is not found and leaves x and z
    // untouched. From (0, 0) to (10, 20) over a line at x = 4, t is 0.4 and z is 8. The two x
    // values must differ.
    bool CrossingPoint(const OutlineCrossing& c, float fx, float fz, float tx, float tz, float& x,
                       float& z) override {
        for (Line& l : lines)
            if (&l.record == &c) {
                const float t = (l.x - fx) / (tx - fx);
                x = l.x;
                z = fz + t * (tz - fz);
                return true;
            }
        return false;
    }
    // The answer the terrain gets about the layout. The searches append points of different
    // heights, so the path shows which one ran.
    bool newLayout = false;
    bool IsNewLayout() const override { return newLayout; }
    void FindPathNew(const Vec&, const Vec& to, int32_t, std::vector<PathPoint>& path) override {
        PathPoint p;
        p.position = Vec(to.x, to.y + 1, to.z);  // marked: the new search's point
        path.push_back(p);
    }
    // Appends the target alone and reports success; like the other searches it does not empty the
    // path first.
    int FindPathOld(const Vec&, const Vec& to, int32_t, std::vector<PathPoint>& path) override {
        PathPoint p;
        p.position = to;
        path.push_back(p);
        return 1;
    }
    void FindPathSegment(const Vec&, const Vec& to, int32_t, std::vector<PathPoint>& path) override {
        PathPoint p;
        p.position = to;
        path.push_back(p);
    }
    // The old graph's way out of a walled area, when it has one.
    bool hasExit = false;
    Vec exit{0, 0, 0}, exitDirection{1, 0, 0};
    // Both outputs are written even when the answer is false, so callers have to go by the return
    // value.
    bool FindExitPoint(const Vec&, const Vec&, Vec& q, Vec& d) override {
        q = exit;
        d = exitDirection;
        return hasExit;
    }
    void ComputeOutlineEdgeLengths() override {}
    void BuildCellOutlineLists() override {}
    void ComputeOutlineEdgeNormals() override {}
    int CheckPovSets() override { return 0; }
};

// Gate regions and zone bits by x ranges.
class FakeRegions : public TerrainRegions {
public:
    // Covers x0 up to but not including x1, so two gates can share an edge without both claiming
    // it.
    struct Gate {
        float x0, x1;
        int kind;
        uint16_t word;
    };
    std::vector<Gate> gates;
    uint64_t zoneBits = 0;
    uint64_t boxBits = 0;  // what the query that also tests y answers
    Vec last{0, 0, 0};

    // The position does not affect the answer; it is kept for LastQueryPoint.
    uint64_t AttributesAt(const Vec& p, uint64_t kindMask) override {
        last = p;
        return zoneBits & kindMask;
    }
    // Equal ends make an empty range, so by default there is no hole.
    float boxHoleX0 = 0, boxHoleX1 = 0;  // where the boxed answer is 0
    uint64_t AttributesInBoxAt(const Vec& p, uint64_t kindMask) override {
        last = p;
        return p.x >= boxHoleX0 && p.x < boxHoleX1 ? 0 : boxBits & kindMask;
    }
    // The first matching gate in the list wins. On a miss neither the word nor the last point
    // changes, so LastQueryPoint still names the earlier query.
    int GateRegionAt(const Vec& p, uint16_t& word) override {
        for (const Gate& g : gates)
            if (p.x >= g.x0 && p.x < g.x1) {
                last = p;
                word = g.word;
                return g.kind;
            }
        return 0;
    }
    Vec LastQueryPoint() const override { return last; }
};

class FakeFog : public TerrainFogZones {
public:
    // Points at a list owned by the fixture, so the calls can still be read after the terrain has
    // destroyed this object.
    std::vector<uint32_t>* calls;
    explicit FakeFog(std::vector<uint32_t>* c) : calls(c) {}
    void SetZoneFlags(uint32_t high) override { calls->push_back(high); }
};

class FakeEvents : public TerrainEvents {
public:
    std::vector<Vec> positions;
    // The key is an index into positions. Negative keys are refused before the cast, which would
    // turn them into huge values, and p stays untouched on false.
    bool FindEvent(int key, Vec& p) override {
        if (key < 0 || size_t(key) >= positions.size())
            return false;
        p = positions[size_t(key)];
        return true;
    }
};

// The flags are answers a test sets beforehand; the vectors and the counter collect what the
// terrain reported, in call order. By default nothing blocks movement and the POV side check
// passes.
class RecordingLinks : public TerrainLinks {
public:
    bool hudBlock = false, stripLock = false, local = false, povSideOk = true, entered = false;
    int side = 0;
    std::vector<bool> zonesActive;
    std::vector<std::pair<int, int>> zoneRequests;
    std::vector<uint32_t> zoneStates;
    std::vector<uint16_t> noticesOpened;
    int noticesClosed = 0;

    bool HudBlocksMovement() override { return hudBlock; }
    bool StripLocksMovement() override { return stripLock; }
    void ReportZoneState(uint32_t h) override { zoneStates.push_back(h); }
    void OpenPkNotice(uint16_t w, int, int) override { noticesOpened.push_back(w); }
    void ClosePkNotice() override { ++noticesClosed; }
    // A zone outside the vector is inactive, and a negative number becomes a huge index and ends
    // up there too.
    bool BloodZoneActive(int z) override { return size_t(z) < zonesActive.size() && zonesActive[size_t(z)]; }
    void RequestBloodZone(int z, int f) override { zoneRequests.push_back({z, f}); }
    bool LocalCharacterExists() override { return local; }
    bool CheckPovSide(const Vec&) override { return povSideOk; }
    int OwnSideValue() override { return side; }
    bool ZoneEntered() override { return entered; }
    // Feeds back into ZoneEntered, so the terrain sees its own last setting.
    void SetZoneEntered(bool e) override { entered = e; }
};

// The root of the install the readers build their paths on (a throw-away folder).
inline std::string TestInstallRoot() {
    // Runs once per process, at the first call. The process id in the folder name keeps test
    // programs running side by side apart.
    static const std::string root = [] {
        const std::filesystem::path p =
            std::filesystem::temp_directory_path() / ("terrain_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(p / "datas" / "ZURData" / "water");
        std::ofstream(p / "datas" / "ZURData" / "water" / "Water_VS.txt") << "vs.1.1\n";
        std::ofstream(p / "datas" / "ZURData" / "groundVS.vsh") << "vs.1.1\n";
        return p.string();
    }();
    return root;
}

// Reads the current install root, so call it only once SetUp has written the root.
inline std::string MapPath(int map, const std::string& name) {
    return std::string(InstallRoot()) + "\\datas\\ZURData\\" + std::to_string(map) + "\\" + name;
}
inline std::string WaterPath(const std::string& name) {
    return std::string(InstallRoot()) + "\\datas\\ZURData\\water\\" + name;
}

struct TerrainFixture : WorldFixture {
    std::unique_ptr<fakes::CoreTextureLoader> loader;
    std::unique_ptr<CTerrain> terrain;
    // Views of objects the terrain owns: null until Attach, and dangling once that terrain is
    // replaced or dropped.
    FakePathGraph* graph = nullptr;
    FakeRegions* regions = nullptr;
    std::vector<uint32_t> fogCalls;
    FakeEvents events;
    RecordingLinks links;

    void SetUp() override {
        WorldFixture::SetUp();
        // Must come before the AddFile calls, whose names are built from this root.
        std::snprintf(InstallRoot(), kInstallRootSize, "%s", TestInstallRoot().c_str());
        loader = std::make_unique<fakes::CoreTextureLoader>();
        for (const char* n : {"shadow.bmp", "layer0.bmp", "layer1.bmp", "mask0.bmp", "mask1.bmp"})
            loader->AddFile(MapPath(0, n), 4, 4);
        SetTerrainLinks(&links);
    }
    // The terrain goes first, while the links it was given are still in place.
    void DropWorld() override {
        terrain.reset();
        SetTerrainLinks(nullptr);
        SetMapNumber(0);
    }
    void TearDown() override {
        WorldFixture::TearDown();
        // Freed last, so the loader is still there during the base teardown.
        loader.reset();
    }

    // Reads the section into a new terrain; false when the reader refused it.
    bool Load(const datatool::SectionBytes& bytes) {
        terrain = std::make_unique<CTerrain>(dev->device);
        MapFileReader file(bytes.data(), bytes.size());
        return terrain->ReadTerrainSection(file) == 1;
    }
    bool Load(const datatool::TerrainSectionDesc& d) { return Load(datatool::TerrainSection(d)); }
    // Attaches the stand-ins to the loaded terrain.
    void Attach() {
        auto g = std::make_unique<FakePathGraph>();
        graph = g.get();
        terrain->SetPathGraph(std::move(g));
        auto r = std::make_unique<FakeRegions>();
        regions = r.get();
        terrain->SetRegions(std::move(r));
        terrain->SetFogZones(std::make_unique<FakeFog>(&fogCalls));
        terrain->SetEvents(&events);
    }
};

// A flat grid of n x n cells at height 0 with one layer and every cell's base flag set.
inline datatool::TerrainSectionDesc FlatGrid(int n) {
    datatool::TerrainSectionDesc d;
    d.rows = d.columns = n;
    d.cells.resize(size_t(n * n));
    // Both names are among the files SetUp registers for map 0.
    d.layers = {{"layer0.bmp", "mask0.bmp", {}, {}}};
    return d;
}

}  // namespace worldtest
