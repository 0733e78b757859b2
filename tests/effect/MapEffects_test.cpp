// The map's decoration list: the file's records become effects that share their models, the
// next map's load replaces them, the event scripts find them by key and switch their play, and
// short or broken files keep what was read before the break.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "effect/EffectResourceTables.h"
#include "effect/MapEffects.h"
#include "effect/MapEffectsInstall.h"
#include "fakes/LogCapture.h"
#include "framework/DataContract.h"
#include "framework/FrameClock.h"
#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "model/ASEModel.h"
#include "model/AseFileWriter.h"
#include "platform/fs/FileSystem.h"
#include "world/event/EventNodes.h"
#include "world/map/CMapMng.h"
#include "world/map/MapNumbers.h"
#include "world/octree/COctree.h"
#include "world/terrain/CTerrain.h"
#include "fakes/CoreDevice.h"
#include "platform/gfx/TestControl.h"

namespace {

namespace fs = std::filesystem;
using mapeffects::MapEffectRecord;

// One triangle, 100 frames of 160 ticks at 30 frames a second.
std::string Model() {
    // One real face is enough to give a loaded model a mesh, which lets the tests tell it from the
    // empty model that stands for a missing file.
    asefile::Node n;
    n.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    n.faces = {{0, 1, 2, 0, false}};
    asefile::Scene s;
    s.nodes = {n};
    return asefile::WriteAseModel(s);
}

// Builds a record at a fixed place. Loop, forward and animate keep the defaults of MapEffectRecord
// unless a test sets them.
MapEffectRecord Rec(const std::string& name, uint32_t key = 0, int32_t startFrame = 0) {
    MapEffectRecord r;
    r.name = name;
    r.key = key;
    r.startFrame = startFrame;
    r.x = 10, r.y = 2, r.z = -30;
    return r;
}

// Gives each test an install folder of its own with three small models, and checks at the end that
// clearing the list left no effect object alive.
struct MapEffectList : ::testing::Test {
    void SetUp() override {
        ResetObjectListForTests();
        const std::string root = platform::fs::ToGamePath(log.Dir().string()) + "\\";
        safe_strcpy(InstallRoot(), root.c_str(), kInstallRootSize);
        fs::create_directories(log.Dir() / "datas/effect/amd");
        for (const char* m : {"fall.amd", "flag.amd", "liuyun_j_a.amd"})
            std::ofstream(log.Dir() / "datas/effect/amd" / m) << Model();
        // The trace captures this fixture, so TearDown must take it away before the fixture is
        // destroyed.
        SetEffectLoadTrace([this](const std::string& p) { loads.push_back(p); });
        // With one second per frame, a single Update moves a model by 30 * 160 = 4800 ticks at
        // full rate.
        GetFrameClock().deltaSeconds = 1.0f;
    }
    void TearDown() override {
        // The clear has to come before the live-object check and before the table reset, since the
        // effects are still in the table until then.
        ClearMapEffects();
        SetEffectLoadTrace(nullptr);
        SetMapNumber(0);
        GetFrameClock().deltaSeconds = 0;
        EXPECT_EQ(LiveEffectObjects(), 0) << "an effect was left behind";
        ResetObjectListForTests();
        InstallRoot()[0] = 0;
    }
    // Stores the bytes as datas/ZURData/<map>/<map>.M2T. Truncating lets a test write the same map
    // again without bytes of a longer earlier file staying at the end.
    void WriteMap(int map, const std::vector<uint8_t>& bytes) {
        const fs::path dir = log.Dir() / "datas/ZURData" / std::to_string(map);
        fs::create_directories(dir);
        std::ofstream f(dir / (std::to_string(map) + ".M2T"), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void WriteMap(int map, const std::vector<MapEffectRecord>& records) {
        WriteMap(map, mapeffects::WriteMapEffectFile(7, records));
    }
    // Walks the object table by slot. The table starts empty, so slots follow the order of the
    // records and e[0] is the first one in the file; the tests index on that. The class check is
    // what makes the downcast valid.
    std::vector<CMapEffect*> Effects() const {
        std::vector<CMapEffect*> out;
        for (int s = 0; s < kObjectListSize; ++s)
            if (OBJECT* o = ObjectAt(s); o && o->classId == EffectClass::kMapEffect)
                out.push_back(static_cast<CMapEffect*>(o));
        return out;
    }
    int LogLinesWith(const std::string& part) const {
        int n = 0;
        for (const std::string& l : log.Lines())
            n += l.find(part) != std::string::npos;
        return n;
    }

    fakes::LogCapture log;
    std::vector<std::string> loads;
};

TEST_F(MapEffectList, RecordsBecomeEffectsSharingTheirModelsAndTheNextLoadReplacesThem) {
    MapEffectRecord a = Rec("fall.amd", 5, 3), b = Rec("flag.amd"), c = Rec("fall.amd");
    b.loop = 0, b.forward = 2, b.animate = 0;
    WriteMap(101, {a, b, c});
    LoadMapEffects(101);
    std::vector<CMapEffect*> e = Effects();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(RecordedMapEffects(), 3);
    EXPECT_EQ(CachedMapEffectModels(), 2);
    EXPECT_EQ(loads.size(), 2u) << "one load per file name";
    EXPECT_EQ(e[0]->model, e[2]->model);
    EXPECT_NE(e[0]->model, e[1]->model);
    EXPECT_EQ(e[0]->layer, kEffectLayer);
    // The start frame is turned into ticks: frame 3 at 160 ticks a frame is 480.
    EXPECT_FLOAT_EQ(e[0]->play.playTime, 3 * 160.0f);
    EXPECT_EQ(e[0]->key, 5u);
    EXPECT_FLOAT_EQ(e[0]->world._41, 10);
    EXPECT_FLOAT_EQ(e[0]->world._42, 2);
    EXPECT_FLOAT_EQ(e[0]->world._43, -30);
    EXPECT_EQ(e[1]->loop, 0u);
    EXPECT_EQ(e[1]->forward, 2u);
    // The record's animate field becomes the effect's enabled field.
    EXPECT_EQ(e[1]->enabled, 0u);
    EXPECT_STREQ(e[1]->name, "flag.amd");
    // The slot number is kept as a plain value because the loads below delete e[0] and it can't be
    // read afterwards.
    const int firstSlot = e[0]->slotIndex;

    LoadMapEffects(101);
    // Two file names per load, twice: 2 + 2 = 4. A cache that survived the reload would leave this
    // at 2.
    EXPECT_EQ(loads.size(), 4u) << "the cache is emptied: the models come from disk again";
    std::vector<CMapEffect*> again = Effects();
    EXPECT_EQ(again.size(), 3u) << "the first set is gone";
    EXPECT_EQ(RecordedMapEffects(), 3);

    WriteMap(102, std::vector<uint8_t>{1, 2, 3, 4});  // a header and no record
    LoadMapEffects(102);
    EXPECT_TRUE(Effects().empty());
    EXPECT_EQ(RecordedMapEffects(), 0);
    EXPECT_EQ(CachedMapEffectModels(), 0);
    EXPECT_EQ(ObjectAt(firstSlot), nullptr);
    LoadMapEffects(103);  // no file at all
    EXPECT_TRUE(Effects().empty());
    EXPECT_EQ(LogLinesWith("map effects"), 0) << "a missing or empty list says nothing";
}

TEST_F(MapEffectList, ALongNameLoadsWholeAndIsKeptTo99Characters) {
    // 146 letters and the extension make 150 characters: more than the 99 the effect keeps, yet
    // within the 256 bytes a record has for its name.
    const std::string longName = std::string(146, 'w') + ".amd";
    std::ofstream(log.Dir() / "datas/effect/amd" / longName) << Model();
    WriteMap(101, {Rec(longName)});
    LoadMapEffects(101);
    std::vector<CMapEffect*> e = Effects();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(std::string(e[0]->name), longName.substr(0, 99));
    ASSERT_EQ(loads.size(), 1u);
    // The file is opened by the record's full name, not by the shortened copy kept in the effect;
    // the short one would match no file.
    EXPECT_NE(loads[0].find(longName), std::string::npos);
    EXPECT_GT(e[0]->model->MeshCount(), 0) << "found by its full name";
    // A model file that is missing: an empty model, the effect lives on and draws nothing.
    WriteMap(101, {Rec("none.amd")});
    LoadMapEffects(101);
    ASSERT_EQ(Effects().size(), 1u);
    EXPECT_EQ(Effects()[0]->model->MeshCount(), 0);
}

TEST_F(MapEffectList, KeysFindTheFirstEffectAndTheEventNodesSwitchOnlyLiveOnes) {
    // Two records share key 9 on purpose: the search returns the earlier one, e[0].
    WriteMap(101, {Rec("fall.amd", 9), Rec("flag.amd", 9), Rec("flag.amd", 4)});
    LoadMapEffects(101);
    std::vector<CMapEffect*> e = Effects();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(FindMapEffectByKey(9), e[0]);
    EXPECT_EQ(FindMapEffectByKey(4), e[2]);
    EXPECT_EQ(FindMapEffectByKey(77), nullptr);

    // Connects both the event nodes' link and the map load's link to this list. Both are global,
    // so the end of the test sets them back to null.
    InstallMapEffects();
    EventNodeLink& nodes = EventNodeHooks();
    EXPECT_EQ(nodes.FindMapEffect(4), e[2]);
    nodes.SetEffectControl(e[2], EventNodeLink::EffectControl::kForward, 0);
    nodes.SetEffectControl(e[2], EventNodeLink::EffectControl::kLoop, 0);
    // kPlaying switches the effect's enabled field, the same one the record's animate value fills.
    nodes.SetEffectControl(e[2], EventNodeLink::EffectControl::kPlaying, 0);
    EXPECT_EQ(e[2]->forward, 0u);
    EXPECT_EQ(e[2]->loop, 0u);
    EXPECT_EQ(e[2]->enabled, 0u);
    // The map load reaches the list through its link.
    MapEffects().LoadMapEffects(101);
    // Three again, not six: a load through the link replaces the set, so the pointers in e are
    // stale from here on.
    EXPECT_EQ(Effects().size(), 3u);
    // A node of the previous load holds a pointer that is no effect any more.
    auto* stale = e[2];
    nodes.SetEffectControl(stale, EventNodeLink::EffectControl::kPlaying, 1);  // no crash
    SetEventNodeLink(nullptr);
    SetMapEffectsLink(nullptr);
}

TEST_F(MapEffectList, AnEffectTheTableDeletedLeavesItsSlotToTheNewOwner) {
    WriteMap(101, {Rec("fall.amd", 1), Rec("flag.amd", 2)});
    LoadMapEffects(101);
    std::vector<CMapEffect*> e = Effects();
    ASSERT_EQ(e.size(), 2u);
    const int slot = e[0]->slotIndex;
    // Deleted directly, not through ClearMapEffects, so the list gets no call of its own telling
    // it that the effect is gone.
    delete e[0];  // the table's own sweep, say
    auto* other = new OBJECT(ObjectClassId::kDefault, false);
    // The rest of the test depends on this reuse: the slot is occupied again, but by an object
    // that is no map effect, so a check for an empty slot would not be enough.
    ASSERT_EQ(other->slotIndex, slot) << "the freed slot is given to the next object";
    EXPECT_EQ(FindMapEffectByKey(1), nullptr);
    EXPECT_EQ(FindMapEffectByKey(2), e[1]);
    // The clear must delete the second effect and pass over the reused slot. Deleting whatever
    // sits there would destroy the other object, which the test still owns and deletes itself
    // below.
    ClearMapEffects();
    EXPECT_EQ(ObjectAt(slot), other) << "the new owner of the slot is kept";
    EXPECT_TRUE(Effects().empty());
    delete other;
}

TEST_F(MapEffectList, ACutRecordOrAnEndlessNameEndsTheListWithOneLine) {
    // The file is a 4-byte header and records of 288 bytes, here 4 + 2 * 288 = 580. Dropping the
    // last 10 bytes leaves 278 of the second record, so only the first is whole.
    const std::vector<uint8_t> whole =
        mapeffects::WriteMapEffectFile(7, {Rec("fall.amd", 1), Rec("flag.amd", 2)});
    // Cut inside the second record.
    WriteMap(101, std::vector<uint8_t>(whole.begin(), whole.end() - 10));
    LoadMapEffects(101);
    ASSERT_EQ(Effects().size(), 1u);
    EXPECT_EQ(Effects()[0]->key, 1u);
    EXPECT_EQ(LogLinesWith("map effects of 101"), 1);

    // The second name fills its 256 bytes with no zero (the writer always leaves room for it,
    // so the record is stored here by hand).
    std::vector<uint8_t> rebuilt = mapeffects::WriteMapEffectFile(
        7, {Rec("fall.amd", 1), Rec("flag.amd", 2), Rec("flag.amd", 3)});
    // A full record: 256 name bytes without a terminator, then 32 zero bytes. It goes through the
    // same word transform in store mode that the file's records use, as the loader would otherwise
    // decode it to something else.
    std::vector<uint8_t> letters(288, 0);
    std::fill(letters.begin(), letters.begin() + 256, 'x');
    GameDataWordTransform(letters.data(), letters.size(), datacontract::kWordModeStore);
    // Offset 4 + 288 = 292 is the start of the second record; the first and third stay intact.
    std::copy(letters.begin(), letters.end(), rebuilt.begin() + 4 + 288);
    WriteMap(102, rebuilt);
    LoadMapEffects(102);
    // The third record is valid but lies behind the broken one, so it is not loaded either:
    // reading ends at the break and does not skip ahead.
    ASSERT_EQ(Effects().size(), 1u) << "the records before the broken one are kept";
    EXPECT_EQ(Effects()[0]->key, 1u);
    EXPECT_EQ(LogLinesWith("map effects of 102"), 1);
}

TEST_F(MapEffectList, PlayRunsForwardOrBackwardLoopingOrHoldingAndSlowerOnTheCloudMap) {
    struct Case {
        const char* what;
        uint32_t forward, loop, animate;
        int32_t startFrame;
        float after;  // play time after one second (4800 ticks at full rate; the end is 16000)
    };
    // Start frames count 160 ticks each. Frame 90 is 14400; adding 4800 gives 19200, which wraps
    // to 3200 or is held at 16000. Backward from frame 10, 1600 - 4800 = -3200 wraps to 12800 or
    // stops at 0. Frame 40 is 6400 and has room to go back to 1600 without reaching an end.
    const Case cases[] = {
        {"forward wraps", 1, 1, 1, 90, 14400 + 4800 - 16000},
        {"forward holds the end", 1, 0, 1, 90, 16000},
        {"backward wraps to the end", 0, 1, 1, 10, 1600 - 4800 + 16000},
        {"backward stops at 0", 0, 0, 1, 10, 0},
        {"any other direction is backward", 2, 0, 1, 40, 6400 - 4800},
        {"frozen", 1, 1, 0, 10, 1600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapEffectRecord r = Rec("fall.amd", 0, c.startFrame);
        r.forward = c.forward, r.loop = c.loop, r.animate = c.animate;
        WriteMap(101, {r});
        LoadMapEffects(101);
        ASSERT_EQ(Effects().size(), 1u);
        // Exactly one Update, since the expected values are for a single step of one second.
        Effects()[0]->Update();
        EXPECT_FLOAT_EQ(Effects()[0]->play.playTime, c.after);
    }
    WriteMap(4001, {Rec("liuyun_j_a.amd"), Rec("fall.amd")});
    // Both rounds load the file of map 4001 and differ only in the current map number, so the
    // slower play is shown to depend on that number and not on the file loaded.
    for (int map : {4001, 101}) {
        SCOPED_TRACE(map);
        SetMapNumber(map);
        LoadMapEffects(4001);
        std::vector<CMapEffect*> e = Effects();
        ASSERT_EQ(e.size(), 2u);
        for (CMapEffect* m : e)
            m->Update();
        // On map 4001 this one model runs at 0.4 of the full rate: 4800 * 0.4 = 1920. The other
        // model in the same list keeps 4800 on both maps.
        EXPECT_FLOAT_EQ(e[0]->play.playTime, map == 4001 ? 1920.0f : 4800.0f);
        EXPECT_FLOAT_EQ(e[1]->play.playTime, 4800.0f);
    }
}

// A map effect draws while the terrain's octree has its box in view; without a terrain
// nothing culls it, and a terrain without an octree sees nothing.
TEST_F(MapEffectList, TheTerrainsOctreeDecidesWhetherAnEffectIsDrawn) {
    fakes::CoreDevice dev;
    // The drawn check below counts device log entries, so logging has to be on before the first
    // Render.
    platform::gfx::SetDeviceLogging(dev.device, true);
    WriteMap(101, {Rec("fall.amd")});
    LoadMapEffects(101);
    std::vector<CMapEffect*> e = Effects();
    ASSERT_EQ(e.size(), 1u);
    e[0]->model->SetDevice(dev.device, nullptr);  // no resource registry here to lend its own
    // Answers the box visibility question with a value the test sets, counts how often it is asked
    // and passes other messages to the real octree.
    struct Octree : COctree {
        intptr_t answer = 0;
        int asked = 0;
        BoxVisibilityQuery last{};
        intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override {
            if (kind != OctreeMessage::kBoxVisible)
                return COctree::OnMessage(kind, param, extra);
            ++asked;
            // The query is copied, not its address kept, because the test compares it after Render
            // has returned.
            last = *reinterpret_cast<const BoxVisibilityQuery*>(param);
            return answer;
        }
    };
    // Renders once and tells by the growth of the device log whether anything was drawn. Each call
    // is a real Render, so it also adds to the octree's question count.
    auto drawn = [&] {
        const int before = dev.CountLog("");
        e[0]->Render();
        return dev.CountLog("") > before;  // the model set its draw states
    };
    EXPECT_TRUE(drawn()) << "no terrain: nothing culls it";
    {
        // Constructing the terrain is enough for the effect to find it; nothing hands it over. The
        // inner scope ends its life before the device's.
        CTerrain terrain(dev.device);
        EXPECT_FALSE(drawn()) << "a terrain without an octree sees nothing";
        Octree octree;
        terrain.octree = &octree;
        // The answer is still 0 here, meaning the box is out of view.
        EXPECT_FALSE(drawn());
        octree.answer = 1;
        EXPECT_TRUE(drawn());
        // One question for each of the two renders since the octree was attached.
        EXPECT_EQ(octree.asked, 2);
        // The question is the model's box under the effect's place.
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(octree.last.boxMin[i], e[0]->model->BoundsMin()[i]);
            EXPECT_FLOAT_EQ(octree.last.boxMax[i], e[0]->model->BoundsMax()[i]);
        }
        EXPECT_EQ(std::memcmp(octree.last.world, &e[0]->world, sizeof octree.last.world), 0);
        // The octree is declared after the terrain and so is destroyed first; without this line
        // the terrain would be destroyed while still pointing at it.
        terrain.octree = nullptr;
    }
}

}  // namespace
