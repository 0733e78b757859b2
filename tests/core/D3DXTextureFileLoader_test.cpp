/*
 * Writes a small BMP to disk and loads it back by two routes: straight through the loader's image
 * query, and through a pooled texture that reaches the same loader by way of SetTextureFileLoader.
 * The loader is a local object, so it is registered before the pool loads anything and
 * unregistered at the end. The texture is released before its pools are destroyed and
 * unregistered.
 */
#include "core/D3DXTextureFileLoader.h"

#include <gtest/gtest.h>

#include "core/DeviceResourceSet.h"
#include "core/Image.h"
#include "core/ResourcePoolRegistry.h"
#include "core/Texture.h"
#include "fakes/CoreDevice.h"
#include "fakes/LogCapture.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/image/ImageCodec.h"

using namespace rozu;
using namespace platform::gfx;
namespace img = platform::gfx::image;

namespace {

// A 4x2 picture: magenta (the default colour key) in the left column, grey elsewhere.
void WritePicture(const char* path) {
    img::Image pic = img::Image::Create(img::Format::A8R8G8B8, 4, 2);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x) pic.SetPixel32(x, y, x == 0 ? 0xFFFF00FFu : 0xFF808080u);
    ASSERT_TRUE(img::SaveToFile(path, pic, img::FileFormat::Bmp) == img::Status::Ok);
}

}  // namespace

TEST(D3DXTextureFileLoader, PooledTexturesLoadRealFilesThroughIt) {
    fakes::LogCapture dir;
    fakes::CoreDevice dev;
    D3DXTextureFileLoader loader;
    SetTextureFileLoader(&loader);
    ASSERT_TRUE(platform::fs::CreateDirectories("datas/interface"));
    WritePicture("datas/interface/Pic.bmp");

    ImageInfo info;
    // The file was written as Pic.bmp with forward slashes, so this query needs separators and
    // letter case to make no difference.
    ASSERT_GE(loader.GetImageInfoFromFile("datas\\INTERFACE\\pic.BMP", &info), 0);
    EXPECT_EQ(info.width, 4u);
    EXPECT_EQ(info.height, 2u);
    EXPECT_EQ(info.fileFormat, static_cast<uint32_t>(kImageFileBmp));

    ResourcePoolRegistry registry;
    DeviceResourceSet set;
    set.RegisterPools();
    cTexture* t = set.texturePool3.CreateResource("datas\\interface\\pic.bmp");
    // With a null path the texture loads from the name it was created with.
    ASSERT_TRUE(t->Load(nullptr));
    IDirect3DTexture9* d3d = t->GetD3DTexture();
    ASSERT_NE(d3d, nullptr);
    D3DSURFACE_DESC desc{};
    ASSERT_GE(d3d->GetLevelDesc(0, &desc), 0);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Height, 2u);

    EXPECT_FALSE(t->Load("datas\\interface\\missing.bmp"));  // the old texture stays
    EXPECT_EQ(t->GetD3DTexture(), d3d);
    t->Release();
    set.DestroyPooledResources();
    set.UnregisterPools();
    SetTextureFileLoader(nullptr);
}
