// The event manager: the ".ENT" reader's tables and trees, and which maps open and close an
// event with and without its camera.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "RegionFiles.h"
#include "framework/DrawLayers.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "world/event/CEventMng.h"
#include "world/map/MapFile.h"
#include "world/map/MapNumbers.h"
#include "world/mesh/CMesh.h"
#include "world/mesh/CRenderUnit.h"

using datatool::EventBlockDesc;
using datatool::EventFile;
using datatool::EventItemDesc;

namespace {

// Animated meshes 1..3 that the files refer to; other ids are unknown.
struct EventTest : ::testing::Test {
    void SetUp() override {
        // One unit serves all three meshes: 60 frames at 30 a second last 2 seconds, and 60 x 160
        // = 9600 ticks is the end of the animation. The durations and clocks expected below follow
        // from these numbers.
        unit.animated = 1;
        unit.frameRate = 30;
        unit.ticksPerFrame = 160;
        unit.frameCount = 60;  // two seconds
        for (int id = 1; id <= 3; ++id) {
            auto mesh = std::make_unique<CMesh>();
            mesh->meshId = id;
            mesh->unit = &unit;
            meshes[id] = std::move(mesh);
        }
        SetMapNumber(101);
    }
    void TearDown() override { ResetMapNumbersForTests(); }

    // Writes the blocks as file bytes and reads them back through the manager. The bytes stay in
    // the fixture, so the buffer outlives the reader. An id without a mesh is answered with null,
    // which the manager has to accept.
    void Load(CEventMng& m, const std::vector<EventBlockDesc>& blocks) {
        bytes = EventFile(blocks);
        MapFileReader file(bytes.data(), bytes.size());
        m.Load(file, [this](int32_t id) -> CMesh* {
            auto it = meshes.find(id);
            return it == meshes.end() ? nullptr : it->second.get();
        });
    }

    // Declared before the meshes that point to it, so it is destroyed after them.
    CRenderUnit unit;
    std::map<int32_t, std::unique_ptr<CMesh>> meshes;
    std::vector<uint8_t> bytes;
};

EventBlockDesc Block(int32_t table, std::vector<EventItemDesc> items) {
    EventBlockDesc b;
    b.table = table;
    b.items = std::move(items);
    return b;
}

// A mesh item, kind 1. The sort 2 is an ordinary event mesh; the camera cases below pass 1
// instead.
EventItemDesc Meshes(int32_t key, std::vector<int32_t> ids, int32_t sort = 2) {
    return {1, key, sort, std::move(ids), 0};
}

}  // namespace

TEST_F(EventTest, ItemsOfOneKeyShareATreeAndEmptyGroupsAreDropped) {
    EventBlockDesc events = Block(1, {Meshes(5, {1}), Meshes(5, {2, 99}), Meshes(6, {}), {3, 6, 0, {}, 40}});
    EventBlockDesc markers = Block(2, {Meshes(0, {3})});
    CEventMng m;
    EventBlockDesc nothing = Block(1, {});
    // The count is written as 0 and the reader must go on to the next block, which fills the same
    // table 1.
    nothing.countField = 0;
    Load(m, {nothing, events, markers});  // a block with no items: only its count
    EventTable* table = m.GetTable(1);
    ASSERT_EQ(table->size(), 2u);
    EXPECT_EQ(table->at(5)->GetChildCount(), 2);  // two groups in one tree
    EXPECT_EQ(table->at(6)->GetChildCount(), 1);  // the empty group dropped, the switch kept
    EXPECT_EQ(m.GetTable(3), nullptr);
    // Mesh nodes whose mesh exists are advanced every frame; the unknown id is not.
    EXPECT_EQ(m.EventMeshes().size(), 3u);
    // The marker of table 2 is found by its key 0; key 1 has no marker and gives null.
    EXPECT_EQ(m.GetEventMesh(0), meshes[3].get());
    EXPECT_EQ(m.GetEventMesh(1), nullptr);
    EXPECT_FLOAT_EQ(m.GetEventDuration(5), 2.0f);
    // An unknown key gives node id 0, while known keys have ids that differ from each other.
    EXPECT_EQ(m.GetNodeId(9, 0), 0);
    EXPECT_NE(m.GetNodeId(5, 0), m.GetNodeId(6, 0));

    // On the 2501 maps the event meshes are not listed.
    SetMapNumber(2501);
    // Guards the premise: if 2501 left this set of maps, the empty list below would prove nothing.
    ASSERT_TRUE(IsMapSet2501());
    CEventMng quiet;
    Load(quiet, {events});
    EXPECT_TRUE(quiet.EventMeshes().empty());
    // Only the list of meshes to advance is left out here; the event trees are still built.
    EXPECT_EQ(quiet.GetTable(1)->size(), 2u);

    CEventMng none;
    Load(none, {});
    // The tables exist even when the file holds no blocks, and opening an unknown event returns a
    // length of 0.
    EXPECT_TRUE(none.GetTable(1)->empty());
    EXPECT_FLOAT_EQ(none.OpenEvent(5), 0.0f);
}

TEST_F(EventTest, WhichMapsOpenAndCloseEventsWithoutACamera) {
    // Without a camera the map decides: 4001 and 25301 open, 25301 does not close, 9001 closes and
    // 101 does not open. With a camera the event plays both ways, even on 101.
    struct Case {
        int32_t map;
        bool camera;
        bool open;  // open (else close)
        bool plays;
    } cases[] = {
        {101, false, true, false},  {4001, false, true, true},  {25301, false, true, true},
        {25301, false, false, false}, {9001, false, false, true}, {101, true, true, true},
        {101, true, false, true},
    };
    for (const Case& c : cases) {
        SetMapNumber(c.map);
        std::vector<EventItemDesc> items = {Meshes(5, {1})};
        if (c.camera)
            items.push_back(Meshes(5, {2}, 1));
        CEventMng m;
        Load(m, {Block(1, items)});
        // The meshes are shared by all the cases, so what the last one left must be cleared or a
        // case that should not play would seem to.
        meshes[1]->playing = 0;
        meshes[1]->direction = 0;
        const float result = c.open ? m.OpenEvent(5) : m.CloseEvent(5);
        SCOPED_TRACE(testing::Message() << c.map << (c.camera ? " camera" : "")
                                        << (c.open ? " open" : " close"));
        EXPECT_EQ(meshes[1]->playing, c.plays ? 1 : 0);
        EXPECT_FLOAT_EQ(result, c.plays ? 2.0f : 0.0f);
        if (c.plays) {
            // Opening plays forwards and closing backwards.
            EXPECT_EQ(meshes[1]->direction, c.open ? 1 : -1);
        }
        if (c.camera) {
            auto* camera = static_cast<CEventCamera*>(m.FindEventCamera(5));
            ASSERT_NE(camera, nullptr);
            EXPECT_EQ(camera->LastDurationMs(), 3000u);
            // Closing starts the camera's mesh at its last tick, 160 x 60 = 9600, and runs back
            // from there; opening starts it at 0.
            EXPECT_FLOAT_EQ(meshes[2]->keyframeClock, c.open ? 0.0f : 160.0f * 60);
        }
    }
}

TEST_F(EventTest, BrokenFilesEndTheReadingAndKeepWhatWasRead) {
    EventBlockDesc good = Block(1, {Meshes(5, {1})});
    EventBlockDesc wrongTable = Block(3, {Meshes(7, {1})});
    EventBlockDesc later = Block(2, {Meshes(0, {2})});
    std::vector<uint8_t> whole = EventFile({good, later});
    // The two sizes are the entries expected in table 1 (events) and table 2 (markers) after the
    // reading stops.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t events, markers;
    };
    EventBlockDesc huge = good;
    huge.countField = 100000000;
    std::vector<uint8_t> longList = EventFile({good});
    // The mesh count of the first item claims far more ids than follow.
    longList[4 + 4 + 12] = 0xFF;
    longList[4 + 4 + 13] = 0xFF;
    // Reading stops at the first bad value, so the good markers after table number 3 are never
    // reached. An item whose mesh list is cut short still leaves its entry, but an impossible item
    // count leaves none.
    std::vector<Case> cases = {
        {"table number 3", EventFile({good, wrongTable, later}), 1, 0},
        {"a huge item count", EventFile({huge}), 0, 0},
        {"a mesh count past the file", longList, 1, 0},
        {"cut in the markers", {whole.begin(), whole.end() - 10}, 1, 1},
        {"empty", {}, 0, 0},
    };
    for (const Case& c : cases) {
        CEventMng m;
        MapFileReader file(c.bytes.data(), c.bytes.size());
        // No mesh is ever found here, yet the entries are counted: a table entry does not depend
        // on its meshes existing.
        m.Load(file, [](int32_t) -> CMesh* { return nullptr; });
        EXPECT_EQ(m.GetTable(1)->size(), c.events) << c.what;
        EXPECT_EQ(m.GetTable(2)->size(), c.markers) << c.what;
    }
}

TEST_F(EventTest, TheInstalledHooksReachTheCurrentEventManager) {
    InstallMapEvents();
    // Nothing registers the manager by hand: creating it makes it the current one, and deleting it
    // below must leave the link null.
    auto* m = new CEventMng();
    Load(*m, {Block(1, {Meshes(5, {1})})});
    // Map 4001 opens events without a camera; on the fixture's map 101 the mesh would stay still.
    SetMapNumber(4001);
    meshes[1]->playing = 0;
    ASSERT_EQ(CurrentMapEvents(), static_cast<MapEventLink*>(m));
    CurrentMapEvents()->OpenEvent(5);
    EXPECT_EQ(meshes[1]->playing, 1);
    // The door sequences wait on the timed open and the sequence length through the link.
    EXPECT_FLOAT_EQ(CurrentMapEvents()->OpenEventTimed(5), 2.0f);
    EXPECT_FLOAT_EQ(CurrentMapEvents()->EventDuration(5), 2.0f);
    // A key without an event has length 0, so a wait on it has nothing to wait for.
    EXPECT_FLOAT_EQ(CurrentMapEvents()->EventDuration(9), 0.0f);
    delete m;
    EXPECT_EQ(CurrentMapEvents(), nullptr);
    // The hooks are global and outlive the test, so they are taken out again for the tests that
    // follow.
    SetMapEventProvider(nullptr);
    SetEventMeshAdvance(nullptr);
    SetEventNodeLink(nullptr);
}
