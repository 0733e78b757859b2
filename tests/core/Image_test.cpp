/*
 * Checks pooled images and the device resource set against a fake device that logs its calls and a
 * fake loader that serves made-up files. An image gets its pixels from Load, Create or a channel
 * operation, and the tests read them back between LockPixels and UnlockPixels. MaxChannelMask and
 * FillChannelRandom are called with the pixels unlocked, while SampleBilinear runs under the
 * test's lock. The last test works by counting entries in the device log.
 */
#include "core/Image.h"

#include <gtest/gtest.h>

#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/EngineRandom.h"
#include "core/ResourcePoolRegistry.h"
#include "fakes/CoreDevice.h"
#include "platform/gfx/TestControl.h"

using namespace rozu;
using namespace platform::gfx;

namespace {

struct ImageFixture : ::testing::Test {
    fakes::CoreDevice dev;
    fakes::CoreTextureLoader loader;
    cResourcePool<cImage> pool;
    cImage* img = nullptr;

    void SetUp() override {
        ASSERT_NE(dev.device, nullptr);
        pool.Initialize(16);
        img = pool.CreateResource("img.bmp");
    }
    void TearDown() override {
        // The image goes back to its pool before the pool shuts down. Members are then destroyed
        // in reverse order, so the device outlives both the pool and the loader.
        img->Release();
        pool.Shutdown();
    }
};

}  // namespace

TEST_F(ImageFixture, LoadTakesSizeFromTheFileAndKeepsEightBitAlpha) {
    loader.AddFile("img.bmp", 6, 3, D3DRTYPE_TEXTURE, 0x42);
    // Null stands for the resource's own name, img.bmp from SetUp.
    ASSERT_TRUE(img->Load(nullptr));
    EXPECT_EQ(img->Width(), 6);
    EXPECT_EQ(img->Height(), 3);
    EXPECT_EQ(img->Format(), D3DFMT_A8R8G8B8);
    ASSERT_NE(img->LockPixels(nullptr, nullptr), nullptr);
    EXPECT_EQ(img->GetPixel(5, 2), 0x42424242u);
    img->UnlockPixels();
    EXPECT_FALSE(img->Load("absent.bmp"));

    cImage* alpha = pool.CreateResource("alpha");
    ASSERT_TRUE(alpha->Create(4, 4, D3DFMT_A8));
    EXPECT_EQ(alpha->BytesPerPixel(), 1);
    ASSERT_NE(alpha->LockPixels(nullptr, nullptr), nullptr);
    alpha->SetPixel(1, 1, 0xAABBCCDDu);
    EXPECT_EQ(alpha->GetPixel(1, 1), 0xDDu);  // only the pixel's own byte
    EXPECT_EQ(alpha->GetPixel(2, 1), 0u);
    alpha->UnlockPixels();
    EXPECT_TRUE(alpha->Save("out.dds"));
    EXPECT_EQ(loader.saved, std::vector<std::string>{"out.dds"});
    alpha->Release();
}

TEST_F(ImageFixture, BilinearSampleWrapsAtTheEdge) {
    ASSERT_TRUE(img->Create(4, 1, D3DFMT_A8R8G8B8));
    ASSERT_NE(img->LockPixels(nullptr, nullptr), nullptr);
    const uint8_t bytes[4] = {10, 50, 90, 130};
    for (int x = 0; x < 4; ++x)
        img->SetPixel(x, 0, bytes[x]);
    // The column is the first argument times the width: 0.125 * 4 = 0.5 lies between 10 and 50,
    // and 0.875 * 4 = 3.5 lies between 130 and, by wrapping, 10.
    EXPECT_EQ(img->SampleBilinear(1.0f, 0.0f), 10);    // column 4 wraps to 0
    EXPECT_EQ(img->SampleBilinear(0.125f, 0.0f), 30);  // half way from 10 to 50
    EXPECT_EQ(img->SampleBilinear(0.875f, 0.0f), 70);  // half way from 130 back to 10
    img->UnlockPixels();
}

TEST_F(ImageFixture, MaxChannelMaskTies) {
    struct Case {
        uint32_t pixel, mask;
    } cases[] = {{0x05050A0Au, 0x000000FFu},  // (10, 10, 5, 5): byte 0
                 {0x02090901u, 0x0000FF00u},  // (1, 9, 9, 2): byte 1
                 {0x07090103u, 0x00FF0000u},  // (3, 1, 9, 7): byte 2
                 {0x09090102u, 0x00FF0000u},  // (2, 1, 9, 9): byte 2 wins the tie
                 {0xFF000000u, 0xFF000000u}};
    ASSERT_TRUE(img->Create(1, 1, D3DFMT_A8R8G8B8));
    for (const auto& c : cases) {
        img->LockPixels(nullptr, nullptr);
        img->SetPixel(0, 0, c.pixel);
        img->UnlockPixels();
        // Replaces the pixel with 0xFF in its largest byte and 0 elsewhere. Among equal bytes the
        // lowest one wins, so byte 3 has to be strictly larger than the rest.
        img->MaxChannelMask();
        img->LockPixels(nullptr, nullptr);
        EXPECT_EQ(img->GetPixel(0, 0), c.mask) << std::hex << c.pixel;
        img->UnlockPixels();
    }
}

TEST_F(ImageFixture, RandomChannelUsesItsOwnMultiplier) {
    ResetEngineRandom();
    ASSERT_TRUE(img->Create(2, 1, D3DFMT_A8R8G8B8));
    img->FillChannelRandom(2, 5);
    uint32_t s1 = 22471u * 1664527u + 1013904223u;
    uint32_t s2 = s1 * 1664527u + 1013904223u;
    auto expected = [](uint32_t s) {
        // Widening to 64 bits keeps the negation valid for the lowest 32-bit value. The first
        // seed, 4057752072, is -237215224 as signed, and (237215224 + 5) & 0xFF is 253.
        int64_t v = static_cast<int32_t>(s);
        return static_cast<uint32_t>(((v < 0 ? -v : v) + 5) & 0xFF);
    };
    img->LockPixels(nullptr, nullptr);
    EXPECT_EQ((img->GetPixel(0, 0) >> 16) & 0xFF, expected(s1));
    EXPECT_EQ((img->GetPixel(1, 0) >> 16) & 0xFF, expected(s2));
    img->UnlockPixels();
    EXPECT_EQ(EngineSeed(), s2);
}

TEST(DeviceResourceSetScene, DebugTextStaysOnTheScreen) {
    fakes::CoreDevice dev;
    ASSERT_NE(dev.device, nullptr);
    ResourcePoolRegistry registry;
    DeviceResourceSet set;
    ASSERT_EQ(dev.device->BeginScene(), D3D_OK);
    set.DrawDebugText(790, 100, "abc");
    EXPECT_EQ(dev.CountLog("DrawPrimitiveUP"), 0);
    set.DrawDebugText(0, 0, "a! ~b");  // the space and '~' draw nothing but move the pen
    EXPECT_EQ(dev.CountLog("DrawPrimitiveUP"), 3);
    // Counts build up in the log, so it is emptied here; otherwise the 3 quads drawn above would
    // be added to the next count.
    ClearDeviceLog(dev.device);
    set.DrawDebugText(770, 0, "abcdef");  // stops once a quad would reach x = 800
    EXPECT_EQ(dev.CountLog("DrawPrimitiveUP"), 2);
    dev.device->EndScene();

    ClearDeviceLog(dev.device);
    EXPECT_TRUE(set.BeginScene());
    EXPECT_TRUE(set.EndScene());
    // The flags are Direct3D clear bits: 0x3 is target plus depth. With a D24S8 format set,
    // ClearDepth passes 0x6, depth plus stencil.
    EXPECT_EQ(dev.CountLog("Clear rects=0 flags=0x3 color=0x007F7F7F"), 1);
    Engine().depthStencilFormat = D3DFMT_D24S8;
    set.ClearDepth();
    EXPECT_EQ(dev.CountLog("Clear rects=0 flags=0x6"), 1);
    EXPECT_TRUE(set.IsFormatSupported(D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, 0));
}
