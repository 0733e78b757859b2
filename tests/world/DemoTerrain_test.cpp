// The demo map's terrain and water sections read back through the readers the map load uses,
// with the pictures and shader texts the data tool writes beside them.
#include <filesystem>

#include "TerrainTestEnv.h"
#include "core/D3DXTextureFileLoader.h"
#include "world/texture/CTextureMng.h"
#include "world/water/CWaterClassMng.h"

namespace worldtest {
namespace {

struct DemoTerrain : WorldFixture {
    rozu::D3DXTextureFileLoader loader;
    std::filesystem::path root;
    void SetUp() override {
        WorldFixture::SetUp();
        rozu::SetTextureFileLoader(&loader);
        root = std::filesystem::temp_directory_path() / ("demo_terrain_" + std::to_string(::getpid()));
        std::string error;
        ASSERT_TRUE(datatool::WriteDemoTerrainFiles(root.string(), &error)) << error;
        std::snprintf(InstallRoot(), kInstallRootSize, "%s/", root.string().c_str());
    }
    void TearDown() override {
        WorldFixture::TearDown();
        rozu::SetTextureFileLoader(nullptr);
        std::filesystem::remove_all(root);
    }
};

TEST_F(DemoTerrain, Map101ReadsBackWithItsBridgeLayersAndWater) {
    datatool::SectionBytes bytes;
    datatool::WriteDemoTerrainSection(bytes);
    const size_t terrainEnd = bytes.size();
    datatool::WriteDemoWaterSection(bytes);
    MapFileReader file(bytes.data(), bytes.size());
    CTerrain terrain(dev->device);
    terrain.mapNumber = 101;
    ASSERT_EQ(terrain.Load(file, 1, 0), 1);
    EXPECT_EQ(file.Position(), terrainEnd);
    EXPECT_EQ(terrain.CellRows(), 16);
    EXPECT_EQ(terrain.layerCount, 2);
    EXPECT_STREQ(terrain.masks[1]->name, "mask1.tga");
    EXPECT_EQ(terrain.CellAt(3, 2)->layerFlags[1], 1);
    EXPECT_EQ(terrain.CellAt(3, 12)->layerFlags[1], 0);
    // On the bridge deck over the valley, and off it on the ground below.
    Vec on(0, 0, 30), off(60, 0, 30);
    terrain.GetTopHeight(on, nullptr);
    terrain.GetTopHeight(off, nullptr);
    EXPECT_FLOAT_EQ(on.y, 6.0f);
    EXPECT_LT(off.y, 0.0f);
    CWaterClassMng water;
    ASSERT_EQ(water.Load(file, dev->device), 1);
    EXPECT_EQ(file.Remaining(), 0u);
    EXPECT_EQ(water.Textures()->GetCount(), 32);
    EXPECT_STREQ(water.Textures()->GetAt(16)->name, "water16.bmp");
    ASSERT_EQ(water.GetSurfaceCount(), 1);
    EXPECT_EQ(water.GetSurface(0)->vertexCount, 6);
}

}  // namespace
}  // namespace worldtest
