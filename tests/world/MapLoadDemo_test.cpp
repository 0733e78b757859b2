// The world's own readers load the demo install's map 101 that the data tool writes: the
// container's sections, the fog file, the path graph, and the map-ready notice.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "DemoMap101.h"
#include "DemoRegions.h"
#include "DemoSky.h"
#include "MapFiles.h"
#include "TerrainSections.h"
#include "app/Startup.h"
#include "core/D3DXTextureFileLoader.h"
#include "fakes/AppFakes.h"
#include "fakes/RecordingObject.h"
#include "model/ClothFlagInstall.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "platform/base/MessageBox.h"
#include "world/effects/CFogMng.h"
#include "world/event/CEventMng.h"
#include "world/map/CMapMng.h"
#include "world/map/MapFogFile.h"
#include "world/map/MapLoading.h"
#include "world/map/MapNumbers.h"
#include "world/map/WorldState.h"
#include "world/mesh/CMesh.h"
#include "world/mesh/CMeshMng.h"
#include "world/octree/COctree.h"
#include "world/region/CMobRegionMng.h"
#include "world/sky/CSky.h"
#include "world/terrain/CTerrain.h"
#include "world/texture/CTextureMng.h"
#include "world/water/CWaterClassMng.h"

namespace {

struct Exited {
    int code;
};

class DemoMapLoad : public fakes::AppFixture {
protected:
    void SetUp() override {
        ResetWorldStateForTests();
        ResetMapNumbersForTests();
        ResetDispatcherForTests();
        saved_ = InstallRoot();
        std::snprintf(InstallRoot(), kInstallRootSize, "%s/", log.Dir().string().c_str());
        std::string error;
        ASSERT_TRUE(datatool::WriteDemoTerrainFiles(log.Dir().string(), &error)) << error;
        ASSERT_TRUE(datatool::WriteDemoMap101(log.Dir().string(), &error)) << error;
        ASSERT_TRUE(datatool::WriteDemoRegions(log.Dir().string(), &error)) << error;
        ASSERT_TRUE(datatool::WriteDemoSky(log.Dir().string(), &error)) << error;
        platform::base::SetFatalExitHandler([](int code) { throw Exited{code}; });
        SetMapWorldParts(&WorldMapReaders());
        InstallClothFlags();  // the map's banner
        rozu::SetTextureFileLoader(&files_);
        ASSERT_EQ(NewApp().Create(), 0);
    }
    void TearDown() override {
        // The world objects go before the device and its pools.
        for (int32_t cls : {54, 8, 77, 5, 59, 60, 83, 76})
            while (OBJECT* o = FindFirstObjectOfClass(cls))
                delete o;
        SetMapWorldParts(nullptr);
        SetClothFlagFactory(nullptr);
        rozu::SetTextureFileLoader(nullptr);
        platform::base::SetFatalExitHandler(nullptr);
        std::snprintf(InstallRoot(), kInstallRootSize, "%s", saved_.c_str());
        ResetWorldStateForTests();
        ResetMapNumbersForTests();
        ResetDispatcherForTests();
    }
    std::string saved_;
    rozu::D3DXTextureFileLoader files_;
};

TEST_F(DemoMapLoad, TheDemoMapLoadsWithEveryReader) {
    fakes::RecordingObject miniMap("mini map", ObjectClassId::kMiniMap);
    auto* manager = new CMapMng(app->Device());
    try {
        manager->OnMessage(ObjectMessageKind::kLoadMap, 101, 0);
    } catch (const Exited& e) {
        for (const auto& b : platform::base::RecordedMessageBoxes())
            ADD_FAILURE() << b.text;
        FAIL() << "the load ended the process with " << e.code;
    }
    EXPECT_EQ(manager->LoadedMap(), 101);
    EXPECT_FLOAT_EQ(MapFileVersion(), 1.4f);
    CTerrain* terrain = CurrentTerrain();
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(terrain->CellRows(), 16);
    EXPECT_EQ(terrain->CellColumns(), 16);
    EXPECT_EQ(terrain->miniMap, &miniMap);
    ASSERT_NE(terrain->LandedPathGraph(), nullptr);
    ASSERT_NE(FindMeshManager(), nullptr);
    EXPECT_EQ(FindMeshManager()->MeshCount(), 7);
    ASSERT_NE(FindMapTextureManager(), nullptr);
    EXPECT_EQ(FindMapTextureManager()->GetCount(), 3);
    // The banners, read by the model layer's flag.
    ASSERT_NE(FindMeshManager()->FindMesh(4), nullptr);
    EXPECT_NE(FindMeshManager()->FindMesh(4)->clothFlag, nullptr);
    ASSERT_NE(FindWaterManager(), nullptr);
    EXPECT_EQ(FindWaterManager()->GetSurfaceCount(), 1);
    ASSERT_NE(FindOctree(), nullptr);
    EXPECT_NE(FindOctree()->Root(), nullptr) << "the octree section was read";
    EXPECT_EQ(terrain->octree, FindOctree());
    EXPECT_EQ(FindOctree()->MeshManager(), FindMeshManager());
    EXPECT_EQ(CurrentMapFog().fogFilePresent, 1);
    EXPECT_FLOAT_EQ(CurrentMapFog().fogStart, 300.0f);
    EXPECT_EQ(CurrentMapFog().colours[0], 0xFF6F9FD8u) << "ARGB after the exchange";
    EXPECT_TRUE(platform::base::RecordedMessageBoxes().empty());
    EXPECT_EQ(FrameRunning(), 1);
    // The sky and the ground fog come with the map, from the demo's sky and effect files.
    auto* sky = dynamic_cast<CSky*>(manager->Sky());
    ASSERT_NE(sky, nullptr);
    EXPECT_NE(sky->BlendedSide(), nullptr);
    auto* fog = dynamic_cast<CFogMng*>(FindFirstObjectOfClass(ObjectClassId::kFogManager));
    ASSERT_NE(fog, nullptr);
    EXPECT_NE(fog->Texture(0), nullptr);

    // A second load replaces every world object of the first.
    CTerrain* first = terrain;
    manager->LoadMap(101);
    EXPECT_NE(CurrentTerrain(), nullptr);
    int terrains = 0;
    ObjectClassIterator it;
    for (OBJECT* o = FindFirstObjectOfClass(ObjectClassId::kTerrain, it); o;
         o = FindNextObjectOfClass(it))
        ++terrains;
    EXPECT_EQ(terrains, 1);
    (void)first;
    int fogs = 0;
    for (OBJECT* o = FindFirstObjectOfClass(ObjectClassId::kFogManager, it); o;
         o = FindNextObjectOfClass(it))
        ++fogs;
    EXPECT_EQ(fogs, 1) << "the old terrain took its fog with it";

    // The destroy broadcast deletes the sky and the fog on their own, before or after their
    // owners: the owners let go of them and do not delete them again.
    delete manager->Sky();
    EXPECT_EQ(manager->Sky(), nullptr);
    delete FindFirstObjectOfClass(ObjectClassId::kFogManager);
    delete CurrentTerrain();
    EXPECT_EQ(FindFirstObjectOfClass(ObjectClassId::kFogManager), nullptr);
}

// The demo's regions and door: the town's picture at the start, the warp corner's gate word,
// the server gate closed until opened and open again after the next load of the map; the door
// event on the animated mesh, which keeps advancing.
TEST_F(DemoMapLoad, TheDemoRegionsGateAndDoorLoad) {
    fakes::RecordingObject miniMap("mini map", ObjectClassId::kMiniMap);
    auto* manager = new CMapMng(app->Device());
    SetMapNumber(101);
    manager->LoadMap(101);
    auto regions = [] { return dynamic_cast<CMobRegionMng*>(CurrentTerrain()->Regions()); };
    ASSERT_NE(regions(), nullptr);
    int32_t id = 0;
    char music[128], picture[128];
    EXPECT_EQ(regions()->GetRegionInfo(0, 20, 0, &id, music, 128, picture, 128), 2);
    EXPECT_STREQ(picture, "town.bmp");
    uint16_t word = 0;
    EXPECT_EQ(regions()->GetGateAt(250, 0, 250, &word), 1);
    EXPECT_EQ(word >> 4, 101);
    EXPECT_EQ(regions()->GetGateAt(-250, 0, 250, &word), 0);
    regions()->SetGateModel(1, 1);
    regions()->OpenGate(101, 1, 2, 3, 4, 1, 1);
    EXPECT_EQ(regions()->GetGateAt(-250, 0, 250, &word), 2);
    manager->LoadMap(101);
    EXPECT_EQ(regions()->GetGateAt(-250, 0, 250, &word), 2) << "the kept gate opened again";

    CEventMng* events = CurrentEventManager();
    ASSERT_NE(events, nullptr);
    CMesh* door = FindMeshManager()->FindMesh(2);
    ASSERT_NE(door, nullptr);
    // Listed once for the door and once for the marker on it.
    EXPECT_EQ(events->EventMeshes(), (std::vector<CMesh*>{door, door}));
    EXPECT_EQ(events->GetEventMesh(0), door);
    EXPECT_GT(events->GetEventDuration(5), 0.0f);
}

TEST_F(DemoMapLoad, FogFileWriterRoundTrips) {
    datatool::FogFileDesc fog;
    fog.start = 120.5f;
    fog.colours[3] = 0x80123456u;
    MapFogSettings read;
    read.fogEnd = 7.0f;
    ParseMapFogText(datatool::FogFileText(fog), read);
    EXPECT_FLOAT_EQ(read.fogStart, 120.5f);
    EXPECT_FLOAT_EQ(read.fogEnd, 7.0f);
    EXPECT_EQ(read.colours[3], 0x80123456u);
    EXPECT_EQ(read.colours[0], MapFogSettings{}.colours[0]);
}

}  // namespace
