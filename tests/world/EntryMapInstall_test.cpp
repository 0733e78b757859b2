// The world entry's map link as the world fills it: a map-entry reply or a warp to another map
// makes the map manager load that map, once; the loaded map or no map manager loads nothing.
#include <gtest/gtest.h>

#include <memory>

#include "fakes/RecordingObject.h"
#include "framework/ObjectMessage.h"
#include "net/GameEntryLinks.h"
#include "world/map/EntryMapInstall.h"
#include "world/map/MapNumbers.h"

namespace {

class EntryMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetMapNumbersForTests();
        InstallEntryMap();
    }
    void TearDown() override {
        ResetGameEntryLinksForTests();
        ResetMapNumbersForTests();
    }
    // A map manager that, like the real one, takes the map number when it loads.
    std::unique_ptr<fakes::RecordingObject> MakeMapManager() {
        auto m = std::make_unique<fakes::RecordingObject>("maps", ObjectClassId::kMapManager);
        m->onMessage = [](fakes::RecordingObject&, int kind, intptr_t param, intptr_t) {
            if (kind == ObjectMessageKind::kLoadMap)
                SetMapNumber(static_cast<int32_t>(param));
            return 1;
        };
        return m;
    }
    static int Loads(const fakes::RecordingObject& m, intptr_t map) {
        int n = 0;
        for (const fakes::MessageRecord& r : m.received)
            if (r.kind == ObjectMessageKind::kLoadMap)
                n += r.param == map ? 1 : 100;  // a load of any other map shows as a fault
        return n;
    }
};

TEST_F(EntryMapTest, AWarpToAnotherMapLoadsItOnceAndTheLoadedMapNotAgain) {
    struct Case {
        const char* what;
        bool manager;
        int32_t loaded, warp;
        int loads;
        int32_t after;
    };
    for (const Case& c : {Case{"another map", true, 101, 202, 1, 202},
                          Case{"the loaded map", true, 101, 101, 0, 101},
                          Case{"no map manager", false, 101, 202, 0, 202}}) {
        SetMapNumber(c.loaded);
        auto maps = c.manager ? MakeMapManager() : nullptr;
        GameEntryLinks().map->SetMapNumber(c.warp);
        if (maps) {
            EXPECT_EQ(Loads(*maps, c.warp), c.loads) << c.what;
        }
        EXPECT_EQ(GetMapNumber(), c.after) << c.what;
    }
}

TEST_F(EntryMapTest, TheEntryReplysRequestReachesTheMapManager) {
    SetMapNumber(101);
    auto maps = MakeMapManager();
    fakes::RecordingObject terrain("terrain", ObjectClassId::kTerrain);
    GameEntryLinks().map->RequestMapLoad(&terrain, 202);
    EXPECT_EQ(Loads(*maps, 202), 1);
    EXPECT_EQ(GetMapNumber(), 202);
    // Without a terrain there is no world to replace yet: nothing loads.
    GameEntryLinks().map->RequestMapLoad(nullptr, 303);
    EXPECT_EQ(Loads(*maps, 202), 1);
    EXPECT_TRUE(terrain.received.empty());
}

}  // namespace
