// Interface pictures through the application object's interface texture pool: one entry per
// upper-cased path when shared, the load parameters of the texture-quality setting, null for a
// file that is not an image.
#include "ui/InterfaceTexture.h"

#include <gtest/gtest.h>

#include "app/CDirectX.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/Texture.h"
#include "fakes/AppFakes.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/image/ImageCodec.h"
#include "platform/gfx/image/ImageConvert.h"

namespace {

namespace img = platform::gfx::image;
using namespace platform::gfx;

class InterfaceTexture : public fakes::AppFixture {
protected:
    InterfaceTexture() {
        rozu::SetTextureFileLoader(&files);
        NewApp();
        const std::string dir = log.Dir().string() + "/Pics/";
        platform::fs::CreateDirectories(dir);
        img::Image picture = img::Image::Create(img::Format::A8R8G8B8, 8, 4);
        EXPECT_EQ(img::SaveToFile(dir + "Box.bmp", picture, img::FileFormat::Bmp), img::Status::Ok);
        platform::fs::InvalidateCache();
        path = platform::fs::ToGamePath(dir + "Box.bmp");
    }
    ~InterfaceTexture() override {
        InterfaceTextureQuality() = 1;
        rozu::SetTextureFileLoader(nullptr);
    }
    rozu::D3DXTextureFileLoader files;
    std::string path;
};

TEST_F(InterfaceTexture, SharedLoadsFindOneEntryUnderTheUpperCasedPath) {
    rozu::cTexture* a = LoadInterfaceTexture(path.c_str(), true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(LoadInterfaceTexture(path.c_str(), true), a);
    std::string upper = path;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    rozu::cTexture* found = app->videoPools.texturePool3.FindResource(upper);
    EXPECT_EQ(found, a) << "registered in the interface pool under " << upper;
    EXPECT_EQ(app->videoPools.texturePool1.FindResource(upper), nullptr);
    EXPECT_NE(LoadInterfaceTexture(path.c_str(), false), a) << "unshared: an entry of its own";

    EXPECT_EQ(a->LoadParams().format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(a->LoadParams().colorKey, 0xFFFF00FFu);
    EXPECT_EQ(a->LoadParams().mipLevels, 1u);
    InterfaceTextureQuality() = 0;
    rozu::cTexture* low = LoadInterfaceTexture(path.c_str(), false);
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(low->LoadParams().format, D3DFMT_A4R4G4B4);
}

TEST_F(InterfaceTexture, TheSizeComesFromTheHeader) {
    int w = 0, h = 0;
    ASSERT_TRUE(InterfaceImageSize(path.c_str(), &w, &h));
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 4);
    EXPECT_FALSE(InterfaceImageSize("..\\nowhere\\none.bmp", &w, &h));
    EXPECT_EQ(app->videoPools.texturePool3.Data().PageCount(), 0u) << "nothing was registered";
}

TEST_F(InterfaceTexture, WhatIsNotAnImageGivesNull) {
    EXPECT_EQ(LoadInterfaceTexture(nullptr, true), nullptr);
    EXPECT_EQ(LoadInterfaceTexture("", true), nullptr);
    EXPECT_EQ(LoadInterfaceTexture("..\\nowhere\\none.bmp", true), nullptr);
    const std::string text = log.Dir().string() + "/Pics/notes.bmp";
    {
        std::FILE* f = std::fopen(text.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("not a picture", f);
        std::fclose(f);
    }
    platform::fs::InvalidateCache();
    EXPECT_EQ(LoadInterfaceTexture(platform::fs::ToGamePath(text).c_str(), true), nullptr);
}

TEST_F(InterfaceTexture, ADxt3PictureKeepsItsFormatWithoutAColourKey) {
    img::Image source = img::Image::Create(img::Format::A8R8G8B8, 8, 8), dxt;
    ASSERT_EQ(img::ConvertFormat(source, img::Format::DXT3, &dxt), img::Status::Ok);
    const std::string file = log.Dir().string() + "/Pics/Glass.dds";
    ASSERT_EQ(img::SaveToFile(file, dxt, img::FileFormat::Dds), img::Status::Ok);
    platform::fs::InvalidateCache();
    rozu::cTexture* t = LoadInterfaceTexture(platform::fs::ToGamePath(file).c_str(), false);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->LoadParams().format, D3DFMT_DXT3);
    EXPECT_EQ(t->LoadParams().colorKey, 0u);
    // The 16-bit setting wins over the file's own format.
    InterfaceTextureQuality() = 0;
    rozu::cTexture* low = LoadInterfaceTexture(platform::fs::ToGamePath(file).c_str(), false);
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(low->LoadParams().format, D3DFMT_A4R4G4B4);
    EXPECT_EQ(low->LoadParams().colorKey, 0xFFFF00FFu);
}

TEST_F(InterfaceTexture, APathLongerThanTheNameLoadsNothing) {
    // Two pictures whose paths agree in their first 127 characters.
    std::string dir = log.Dir().string() + "/Pics/";
    while (platform::fs::ToGamePath(dir).size() < 140)
        dir += "deep_folder_name/";
    platform::fs::CreateDirectories(dir);
    img::Image picture = img::Image::Create(img::Format::A8R8G8B8, 4, 4);
    ASSERT_EQ(img::SaveToFile(dir + "A.bmp", picture, img::FileFormat::Bmp), img::Status::Ok);
    platform::fs::InvalidateCache();
    const std::string longPath = platform::fs::ToGamePath(dir + "A.bmp");
    ASSERT_GE(longPath.size(), 128u);
    EXPECT_EQ(LoadInterfaceTexture(longPath.c_str(), true), nullptr);
    EXPECT_EQ(app->videoPools.texturePool3.Data().PageCount(), 0u) << "nothing was registered";
}

}  // namespace
