// The region manager: the "_REG.TOM" reader, the point queries and the gates, with the map
// manager's list of opened gates.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "RegionFiles.h"
#include "fakes/CoreDevice.h"
#include "platform/gfx/TestControl.h"
#include "framework/ObjectList.h"
#include "net/GameEntryLinks.h"
#include "world/map/CMapMng.h"
#include "world/map/MapFile.h"
#include "world/map/MapNumbers.h"
#include "world/region/CMobRegionMng.h"

using datatool::RegionDesc;
using datatool::RegionFile;
using datatool::RegionFileDesc;
using platform::gfx::D3DXVECTOR3;

namespace {

RegionDesc Box(int32_t id, int32_t priority, float x0, float z0, float x1, float z1) {
    RegionDesc r;
    r.id = id;
    r.priority = priority;
    r.boxMin = {x0, -100, z0};
    r.boxMax = {x1, 100, z1};
    return r;
}

RegionDesc Gate(int32_t id, std::array<int32_t, 4> keys, const std::string& model) {
    RegionDesc r = Box(id, 1, 0, 0, 10, 10);
    r.kind = 1;
    r.keys = keys;
    r.gateModel = model;
    r.SetGateWord(0x0651);
    return r;
}

void LoadInto(CMobRegionMng& m, const std::vector<uint8_t>& bytes) {
    MapFileReader file(bytes.data(), bytes.size());
    m.Load(&file);
}

void LoadInto(CMobRegionMng& m, const RegionFileDesc& desc) { LoadInto(m, RegionFile(desc)); }

uint64_t Attr(CMobRegionMng& m, float x, float z, uint64_t mask) {
    uint64_t out = 0;
    m.GetRegionAttributes(x, 0, z, static_cast<int32_t>(mask & 0xFFFFFFFF),
                          static_cast<int32_t>(mask >> 32), &out);
    return out;
}

// The effect calls of the gates.
class RecordingLink : public RegionLink {
public:
    bool HasGateEffects() override { return true; }
    void ShowGateEffect(int32_t map, const std::string& model, const D3DXVECTOR3& centre,
                        const int32_t (&)[4]) override {
        shown.push_back(std::to_string(map) + " " + model + " " + std::to_string(int(centre.x)));
    }
    void RemoveGateEffect(const std::string& model, const int32_t (&)[4]) override {
        removed.push_back(model);
    }
    void RemoveAllGateEffects() override { ++clears; }
    std::vector<std::string> shown, removed;
    int clears = 0;
};

// The music player's side: the tracks the regions add.
class RecordingMusicLink : public RegionMusicLink {
public:
    bool MusicPlayerExists() override { return true; }
    int32_t AddTrack(const std::string& name) override {
        tracks.push_back(name);
        return static_cast<int32_t>(tracks.size()) - 1;
    }
    std::vector<std::string> tracks;
};

struct RegionTest : ::testing::Test {
    void SetUp() override {
        SetMapNumber(101);
        SetRegionLink(&link);
        SetRegionMusicLink(&music);
    }
    void TearDown() override {
        SetRegionMusicLink(nullptr);
        SetRegionLink(nullptr);
        ResetMapNumbersForTests();
    }
    RecordingLink link;
    RecordingMusicLink music;
};

}  // namespace

TEST_F(RegionTest, MaskTableFollowsItsChain) {
    struct Case {
        uint64_t mask;
        int byte;
        uint8_t value;
        uint64_t expected;
    } cases[] = {
        {0xF00000000ull, 0, 0, 0},
        {0xF00000000ull, 0, 1, 0x100000000ull},
        // Byte 0 value 2 is unlisted in its row and goes on down the chain to row 3.
        {0xF00000000ull, 0, 2, 2},
        {0xF00, 1, 0, 0x100},
        {0xF00, 1, 1, 0},
        {0xF00, 1, 4, 0xFF00000000000001ull},
        {0x0F, 2, 0, 1},
        {0x0F, 2, 1, 0},
        {0x0F, 2, 5, 0xFF00000000000000ull},
        {0x0F, 2, 7, 0xFF00000000000003ull},
        {0x0F, 2, 9, 9ull << 36},
        {0xF000, 3, 1, 0x1000},
        {0xF000, 3, 3, 3ull << 36},
        {0xF0, 4, 0, 0x10},
        {0xF0, 4, 1, 0},
        {0xF000000000ull, 5, 5, 5ull << 36},
        {0x1234, 0, 1, 0},
    };
    for (const Case& c : cases) {
        uint8_t a[8] = {};
        a[c.byte] = c.value;
        EXPECT_EQ(CMobRegionMng::MapAttribute(c.mask, a), c.expected)
            << std::hex << c.mask << " value " << int(c.value);
    }
}

TEST_F(RegionTest, QueriesPickTheHighestPriorityAndTheLaterOfEqualOnes) {
    RegionFileDesc f;
    RegionDesc low = Box(1, 3, 0, 0, 50, 50), high = Box(2, 5, 0, 0, 50, 50),
               equal = Box(3, 5, 20, 20, 50, 50), fog = Box(4, 1, 60, 60, 90, 90);
    low.attributes[2] = 2;
    high.attributes[2] = 3;
    equal.attributes[2] = 5;
    fog.attributes[5] = 5;
    fog.picture = "area.bmp";
    f.regions = {low, high, equal, fog};
    f.depth = 2;
    f.rootMin = {-100, -100, -100};
    f.rootMax = {100, 100, 100};
    CMobRegionMng m;
    LoadInto(m, f);
    ASSERT_EQ(m.RegionCount(), 4);
    EXPECT_EQ(Attr(m, 10, 10, 0x0F), 3u);                    // 5 beats 3
    EXPECT_EQ(Attr(m, 30, 30, 0x0F), 0xFF00000000000000ull);  // equal 5: the later
    EXPECT_EQ(Attr(m, -50, -50, 0x0F), 1u);                   // outside every region: value 0
    EXPECT_EQ(Attr(m, 70, 70, 0xF000000000ull), 5ull << 36);  // the fog mode
    EXPECT_EQ(Attr(m, 100, -50, 0x0F), 1u);                   // x on the root edge is inside

    uint64_t out = 77;
    EXPECT_EQ(m.GetRegionAttributes(101, 0, 0, 0x0F, 0, &out), 0);
    EXPECT_EQ(out, 77u);  // outside the root box the output is left alone

    // The region info: id and the picture name, flags by the names the winner has.
    int32_t id = 0;
    char music[128] = "x", picture[128] = "";
    EXPECT_EQ(m.GetRegionInfo(70, 0, 70, &id, music, sizeof music, picture, sizeof picture), 2);
    EXPECT_EQ(id, 4);
    EXPECT_STREQ(picture, "area.bmp");
    EXPECT_STREQ(music, "");
    EXPECT_EQ(m.GetRegionInfo(-50, 0, -50, &id, music, 128, picture, 128), 0);
    EXPECT_EQ(id, -1);
}

TEST_F(RegionTest, InBoxQueriesTestYAndMatrixRegionsTransformThePoint) {
    RegionFileDesc f;
    RegionDesc flat = Box(1, 1, 0, 0, 50, 50);
    flat.boxMin[1] = 0;
    flat.boxMax[1] = 10;
    flat.attributes[2] = 2;
    // A box around the origin of box space, placed by a translation of (-200, 0, -200): the
    // world point (210, y, 210) is (10, y, 10) in the box.
    RegionDesc turned = Box(2, 1, -20, -20, 20, 20);
    turned.matrix = std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -200, 0, -200, 1};
    turned.attributes[2] = 3;
    f.regions = {flat, turned};
    f.rootMin = {-300, -50, -300};
    f.rootMax = {300, 50, 300};
    CMobRegionMng m;
    LoadInto(m, f);
    uint64_t out = 0;
    EXPECT_EQ(m.GetRegionAttributesInBox(10, 5, 10, 0x0F, 0, &out), 1);
    EXPECT_EQ(out, 2u);
    EXPECT_EQ(m.GetRegionAttributesInBox(10, 20, 10, 0x0F, 0, &out), 0);  // above the box
    EXPECT_EQ(out, 1u);
    EXPECT_EQ(m.GetRegionAttributesInBox(10, 60, 10, 0x0F, 0, &out), 0);  // above the root
    EXPECT_EQ(m.GetRegionAttributes(10, 20, 10, 0x0F, 0, &out), 1);       // 2D: y not tested
    EXPECT_EQ(Attr(m, 210, 210, 0x0F), 3u);
    EXPECT_EQ(Attr(m, 10 - 200, 10 - 200, 0x0F), 1u);  // untransformed, it would hit
    uint8_t b = 0;
    EXPECT_EQ(m.GetRegionAttributeByte(210, 0, 210, 2, &b), 3);
    EXPECT_EQ(m.GetRegionAttributeByte(210, 0, 210, 8, &b), 0);
}

// The in-box queries hold the point to the root box in y too, both ends included; outside it
// they return at once and leave the caller's output as it was.
TEST_F(RegionTest, InBoxQueriesKeepToTheRootBoxInYBothEndsIncluded) {
    RegionFileDesc f;
    RegionDesc tall = Box(1, 1, 0, 0, 50, 50);
    tall.boxMin[1] = -100;
    tall.boxMax[1] = 100;
    tall.attributes[5] = 3;
    f.regions = {tall};
    f.rootMin = {-300, -50, -300};
    f.rootMax = {300, 50, 300};
    CMobRegionMng m;
    LoadInto(m, f);
    struct Case {
        float y;
        int hit;
    };
    for (const Case c : {Case{50, 1}, Case{-50, 1}, Case{50.5f, 0}, Case{-50.5f, 0}}) {
        SCOPED_TRACE(c.y);
        uint64_t out = 77;
        // The fog-particle mode: the mask's high half names attribute byte 5.
        EXPECT_EQ(m.GetRegionAttributesInBox(10, c.y, 10, 0, 0xF0, &out), c.hit);
        EXPECT_EQ(out, c.hit ? uint64_t(3) << 36 : 77u);
        uint8_t b = 9;
        EXPECT_EQ(m.GetRegionAttributeByteInBox(10, c.y, 10, 5, &b), c.hit ? 3 : 0);
        EXPECT_EQ(b, c.hit ? 3 : 9);
    }
}

TEST_F(RegionTest, GateQueryReportsOrdinaryAndGateRegionsWithTheirWord) {
    RegionFileDesc f;
    RegionDesc warp = Box(1, 1, 0, 0, 10, 10);
    warp.SetGateWord(0x0651);
    RegionDesc plain = Box(2, 9, 20, 20, 30, 30);  // no gate word: skipped by the gate query
    RegionDesc gate = Gate(3, {1, 2, 3, 4}, "mzo1.AMD");
    gate.boxMin = {40, -100, 40};
    gate.boxMax = {50, 100, 50};
    f.regions = {warp, plain, gate};
    CMobRegionMng m;
    LoadInto(m, f);
    uint16_t word = 9;
    EXPECT_EQ(m.GetGateAt(5, 0, 5, &word), 1);
    EXPECT_EQ(word, 0x0651);
    EXPECT_EQ(m.GetGateAt(25, 0, 25, &word), 0);
    EXPECT_EQ(word, 0);
    EXPECT_EQ(m.GetGateAt(45, 0, 45, &word), 0);  // a gate is closed until opened
    m.SetGateModel(1, 1);
    m.OpenGate(101, 1, 2, 3, 4, 1, 0);
    EXPECT_EQ(m.GetGateAt(45, 1, 45, &word), 2);
    EXPECT_EQ(word, 0x0651);
    EXPECT_FLOAT_EQ(LastRegionPoint().y, 1.0f);
}

TEST_F(RegionTest, SetGateModelTable) {
    struct Case {
        int side, state;
        const char* name;
    } cases[] = {{1, 1, "mzo1.AMD"}, {1, 2, "mzo2.AMD"}, {2, 1, "mzc1.AMD"},
                 {2, 2, "mzc2.AMD"}, {3, 1, ""},         {1, 0, ""}};
    CMobRegionMng m;
    for (const Case& c : cases) {
        m.SetGateModel(1, 1);
        m.SetGateModel(c.side, c.state);
        EXPECT_EQ(m.GateModel(), c.name) << c.side << "/" << c.state;
    }
}

TEST_F(RegionTest, GatesOpenWithTheirFirstKeysCloseWithTheLastAndAreKeptAcrossMaps) {
    auto* maps = new CMapMng(nullptr);
    RegionFileDesc f;
    RegionDesc other = Gate(2, {1, 2, 7, 8}, "mzc1.AMD");  // same first keys, other model
    other.boxMin = {20, -100, 20};
    other.boxMax = {30, 100, 30};
    f.regions = {Gate(1, {1, 2, 3, 4}, "MZO1.amd"), other};
    CMobRegionMng m;
    LoadInto(m, f);

    // Side match and the same model (any case): the gate shows its effect; the other region
    // with the same first keys but another model closes again.
    m.SetGateModel(1, 1);
    m.OpenGate(101, 1, 2, 3, 4, 1, 1);
    EXPECT_EQ(link.shown, std::vector<std::string>{"101 MZO1.amd 5"});
    EXPECT_EQ(m.FindRegion(1)->enabled, 1);
    EXPECT_EQ(m.FindRegion(2)->enabled, 0);
    // Without side match no effect and the gate stays closed.
    m.SetGateModel(0, 0);
    m.OpenGate(101, 1, 2, 3, 4, 0, 1);
    EXPECT_EQ(link.shown.size(), 1u);
    EXPECT_EQ(m.FindRegion(1)->enabled, 0);
    ASSERT_EQ(maps->Gates().size(), 2u);  // two model names: two records

    // The same opening again keeps one record; a gate of another map is only recorded.
    m.SetGateModel(1, 1);
    m.OpenGate(101, 1, 2, 3, 4, 1, 1);
    m.OpenGate(202, 1, 2, 3, 4, 1, 1);
    EXPECT_EQ(maps->Gates().size(), 3u);
    EXPECT_EQ(link.shown.size(), 2u);

    // Closing by keys 3-4 closes the regions and removes one record.
    m.CloseGate(101, 1, 2, 3, 4);
    EXPECT_EQ(m.FindRegion(1)->enabled, 0);
    EXPECT_EQ(link.removed, std::vector<std::string>{"MZO1.amd"});
    EXPECT_EQ(maps->Gates().size(), 2u);

    // Map 202 loads: its kept gate opens on the new regions.
    SetMapNumber(202);
    CMobRegionMng next;
    LoadInto(next, f);
    maps->RestoreGates(&next);
    EXPECT_EQ(link.clears, 1);
    EXPECT_EQ(next.FindRegion(1)->enabled, 1);
    EXPECT_EQ(link.shown.back(), "202 MZO1.amd 5");
    EXPECT_EQ(next.CountGateRegions(0, 0, 1, 2, 3, 4), 1);
    delete maps;
}

// The war-area message's steps on the terrain's gates: the own war's side and state choose the
// gate model, an opening with the side match shows the gate, a removal closes it by its last
// keys, and without the own war's model an opening leaves the gate shut.
TEST_F(RegionTest, AWarAreaMessageOpensAndClosesTheTerrainsGates) {
    auto* maps = new CMapMng(nullptr);
    RegionFileDesc f;
    f.regions = {Gate(1, {1, 2, 3, 4}, "mzo1.AMD")};
    CMobRegionMng m;
    LoadInto(m, f);
    const int16_t keys[4] = {1, 2, 3, 4};
    m.ApplyWarArea(kWarAreaMarkOwn, 1, 1, keys, 1);
    EXPECT_EQ(m.GateModel(), "mzo1.AMD");
    m.ApplyWarArea(kWarAreaAdd, 101, 0, keys, 1);
    EXPECT_EQ(m.FindRegion(1)->enabled, 1);
    EXPECT_EQ(link.shown, std::vector<std::string>{"101 mzo1.AMD 5"});
    m.ApplyWarArea(kWarAreaRemove, 101, 0, keys, 0);
    EXPECT_EQ(m.FindRegion(1)->enabled, 0);
    EXPECT_EQ(link.removed, std::vector<std::string>{"mzo1.AMD"});
    m.ApplyWarArea(kWarAreaClearOwn, 0, 0, keys, 0);
    EXPECT_EQ(m.GateModel(), "");
    m.ApplyWarArea(kWarAreaAdd, 101, 0, keys, 0);
    EXPECT_EQ(m.FindRegion(1)->enabled, 0);
    EXPECT_EQ(link.shown.size(), 1u);
    m.ApplyWarArea(kWarAreaAdd, 101, 0, nullptr, 1);  // no keys: nothing
    EXPECT_EQ(link.shown.size(), 1u);
    delete maps;
}

TEST_F(RegionTest, DuplicateIdsKeepTheFirstInTheMapAndBothInTheArray) {
    RegionFileDesc f;
    RegionDesc a = Box(7, 1, 0, 0, 10, 10), b = Box(7, 1, 20, 20, 30, 30);
    a.attributes[2] = 2;
    b.attributes[2] = 3;
    a.music = "one.mp3";
    b.music = "two.mp3";
    f.regions = {a, b};
    CMobRegionMng m;
    LoadInto(m, f);
    ASSERT_EQ(m.Regions().size(), 2u);
    EXPECT_EQ(Attr(m, 5, 5, 0x0F), 2u);
    EXPECT_EQ(Attr(m, 25, 25, 0x0F), 1u);  // id 7 of the leaf is the first record's box
    m.ResolveRegionMusic();
    m.ResolveRegionMusic();  // once per load: the playlist does not grow
    EXPECT_EQ(music.tracks, (std::vector<std::string>{"one.mp3", "two.mp3"}));
    EXPECT_EQ(m.GetRegionMusic(7), 1);  // the map's copy takes the later track of its id
    EXPECT_EQ(m.GetRegionMusic(8), -1);
}

TEST_F(RegionTest, BrokenFilesStayInStepOrEndTheReading) {
    RegionFileDesc f;
    RegionDesc named = Gate(1, {1, 2, 3, 4}, std::string(100, 'g'));
    named.picture = std::string(300, 'p');
    named.music = std::string(200, 'm');
    named.attributes[2] = 2;
    named.kind = 0;  // an ordinary region with a long picture and music name
    RegionDesc gate = Gate(2, {1, 2, 3, 4}, std::string(100, 'g'));
    f.regions = {named, gate};
    {
        CMobRegionMng m;
        LoadInto(m, f);
        ASSERT_EQ(m.RegionCount(), 2);
        EXPECT_EQ(m.Regions()[0].pictureName.size(), 127u);
        EXPECT_EQ(m.Regions()[0].musicName.size(), 127u);
        EXPECT_EQ(m.Regions()[1].gateModel.size(), 63u);
        ASSERT_NE(m.Root(), nullptr);  // the tree after the names was read in step
        EXPECT_EQ(Attr(m, 5, 5, 0x0F), 2u);
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t regions;
        bool tree;
    };
    std::vector<uint8_t> whole = RegionFile(f);
    RegionFileDesc deep = f;
    deep.depthField = 30;
    RegionFileDesc many = f;
    many.countField = 1000000;
    std::vector<Case> cases = {
        {"empty", {}, 0, false},
        {"cut in the second region", {whole.begin(), whole.begin() + 700}, 1, false},
        {"cut in the tree", {whole.begin(), whole.end() - 3}, 2, false},
        {"a huge depth", RegionFile(deep), 2, false},
        {"a huge count", RegionFile(many), 0, false},
    };
    for (const Case& c : cases) {
        CMobRegionMng m;
        LoadInto(m, c.bytes);
        EXPECT_EQ(static_cast<int32_t>(m.Regions().size()), c.regions) << c.what;
        EXPECT_EQ(m.Root() != nullptr, c.tree) << c.what;
        EXPECT_EQ(Attr(m, 5, 5, 0x0F), 0u) << c.what;  // no tree: nothing answers
    }
    CMobRegionMng none;
    none.Load(nullptr);
    EXPECT_EQ(none.GetRegionMusic(1), -1);
}

namespace {

int CountLines(const std::vector<std::string>& log, const std::string& prefix) {
    int n = 0;
    for (const std::string& l : log)
        n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// The debug drawings: each region's box as 12 lines in wireframe (solid again after), and the
// outline of every leaf that holds a region with a matrix (a depth-1 tree: four leaves).
TEST_F(RegionTest, DebugDrawingsOutlineRegionsAndTheLeavesOfMatrixRegions) {
    fakes::CoreDevice dev;
    RegionFileDesc desc;
    desc.regions = {Box(1, 1, 0, 0, 10, 10), Box(2, 1, 20, 20, 30, 30)};
    CMobRegionMng plain;
    LoadInto(plain, desc);
    dev.device->BeginScene();
    platform::gfx::ClearDeviceLog(dev.device);
    plain.DrawRegionBoxes();
    std::vector<std::string> log = platform::gfx::DeviceLog(dev.device);
    EXPECT_EQ(CountLines(log, "SetRenderState FILLMODE 2"), 1);
    EXPECT_EQ(CountLines(log, "DrawPrimitiveUP LINELIST count=12"), 2);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "SetRenderState FILLMODE 3");

    platform::gfx::ClearDeviceLog(dev.device);
    plain.DrawLeafBoxes(plain.Root());
    EXPECT_EQ(CountLines(platform::gfx::DeviceLog(dev.device), "DrawPrimitiveUP"), 0);

    RegionDesc turned = Box(3, 1, 0, 0, 10, 10);
    turned.matrix = std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 5, 1};
    desc.regions.push_back(turned);
    CMobRegionMng withMatrix;
    LoadInto(withMatrix, desc);
    platform::gfx::ClearDeviceLog(dev.device);
    withMatrix.DrawLeafBoxes(withMatrix.Root());
    EXPECT_EQ(CountLines(platform::gfx::DeviceLog(dev.device), "DrawPrimitiveUP LINELIST count=12"), 4);
    withMatrix.DrawLeafBoxes(nullptr);  // nothing to draw, nothing touched
    dev.device->EndScene();
}

}  // namespace
