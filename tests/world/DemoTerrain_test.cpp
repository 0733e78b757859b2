// The demo map's terrain and water sections read back through the readers the map load uses,
// with the pictures and shader texts the data tool writes beside them.
#include <filesystem>

#include "TerrainTestEnv.h"
#include "platform/gfx/image/ImageCodec.h"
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

// The pond's frames follow each other every few tens of milliseconds: each frame's mean colour
// matches the first's, so the pond does not flicker, while the pictures themselves differ, so
// its surface still moves.
TEST_F(DemoTerrain, ThePondKeepsItsColourWhileItsFramesMove) {
    namespace img = platform::gfx::image;
    double first[3] = {0, 0, 0};
    uint32_t firstPixels = 0;
    int differentFrames = 0;
    for (int i = 0; i < 32; ++i) {
        SCOPED_TRACE(i);
        char name[32];
        std::snprintf(name, sizeof name, "water%02d.bmp", i);
        img::Image frame;
        ASSERT_EQ(img::DecodeFromFile((root / "datas/ZURData/water" / name).string(), &frame),
                  img::Status::Ok);
        double mean[3] = {0, 0, 0};
        uint32_t hash = 0;
        for (uint32_t y = 0; y < frame.height; ++y)
            for (uint32_t x = 0; x < frame.width; ++x) {
                const uint32_t p = frame.Pixel32(x, y);
                for (int c = 0; c < 3; ++c)
                    mean[c] += double(p >> (16 - 8 * c) & 0xFF) / double(frame.width * frame.height);
                hash = hash * 31 + p;
            }
        if (i == 0) {
            std::copy(mean, mean + 3, first);
            firstPixels = hash;
        }
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(mean[c], first[c], 2.0) << "channel " << c;
        differentFrames += hash != firstPixels;
    }
    EXPECT_GT(differentFrames, 16);
}

}  // namespace
}  // namespace worldtest
