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
#include "platform/gfx/image/ImagePrefetch.h"

namespace {

namespace img = platform::gfx::image;
using namespace platform::gfx;

// Runs the loads against a real application object and an 8 by 4 bitmap written to the test's own
// folder. The texture loader and the quality setting are global, so the destructor puts both back
// for the next test.
class InterfaceTexture : public fakes::AppFixture {
protected:
    InterfaceTexture() {
        // The loader is a member of this fixture. The destructor unhooks it in its body, before
        // the member itself is destroyed, so no dangling pointer stays behind.
        rozu::SetTextureFileLoader(&files);
        NewApp();
        const std::string dir = log.Dir().string() + "/Pics/";
        platform::fs::CreateDirectories(dir);
        img::Image picture = img::Image::Create(img::Format::A8R8G8B8, 8, 4);
        EXPECT_EQ(img::SaveToFile(dir + "Box.bmp", picture, img::FileFormat::Bmp), img::Status::Ok);
        // The picture was written straight to disk, so the file system's cached view must be
        // dropped before the new file is looked up.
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
    // The pool is searched by the upper-cased path, the key under which the shared load registered
    // the texture. Finding nothing in texturePool1 shows that the entry went to the interface pool
    // alone.
    rozu::cTexture* found = app->videoPools.texturePool3.FindResource(upper);
    EXPECT_EQ(found, a) << "registered in the interface pool under " << upper;
    EXPECT_EQ(app->videoPools.texturePool1.FindResource(upper), nullptr);
    EXPECT_NE(LoadInterfaceTexture(path.c_str(), false), a) << "unshared: an entry of its own";

    EXPECT_EQ(a->LoadParams().format, D3DFMT_A8R8G8B8);
    // Opaque magenta is the key colour: pixels of exactly this value become transparent when the
    // picture is loaded.
    EXPECT_EQ(a->LoadParams().colorKey, 0xFFFF00FFu);
    EXPECT_EQ(a->LoadParams().mipLevels, 1u);
    // The setting is read when a texture is loaded. The next load is unshared because a shared one
    // would return the existing 32-bit entry.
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
    // Reading the size leaves no trace in the pool, for the good path as well as for the missing
    // file.
    EXPECT_EQ(app->videoPools.texturePool3.Data().PageCount(), 0u) << "nothing was registered";
}

TEST_F(InterfaceTexture, WhatIsNotAnImageGivesNull) {
    EXPECT_EQ(LoadInterfaceTexture(nullptr, true), nullptr);
    EXPECT_EQ(LoadInterfaceTexture("", true), nullptr);
    EXPECT_EQ(LoadInterfaceTexture("..\\nowhere\\none.bmp", true), nullptr);
    const std::string text = log.Dir().string() + "/Pics/notes.bmp";
    {
        // The file exists and ends in .bmp, so the null result has to come from its content. The
        // inner block closes it before the load, which makes sure the text is on disk.
        std::FILE* f = std::fopen(text.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("not a picture", f);
        std::fclose(f);
    }
    platform::fs::InvalidateCache();
    EXPECT_EQ(LoadInterfaceTexture(platform::fs::ToGamePath(text).c_str(), true), nullptr);
}

TEST_F(InterfaceTexture, ADxt3PictureKeepsItsFormatWithoutAColourKey) {
    // DXT3 stores blocks of 4 by 4 pixels, so an 8 by 8 picture divides evenly, into two by two
    // blocks.
    img::Image source = img::Image::Create(img::Format::A8R8G8B8, 8, 8), dxt;
    ASSERT_EQ(img::ConvertFormat(source, img::Format::DXT3, &dxt), img::Status::Ok);
    const std::string file = log.Dir().string() + "/Pics/Glass.dds";
    ASSERT_EQ(img::SaveToFile(file, dxt, img::FileFormat::Dds), img::Status::Ok);
    platform::fs::InvalidateCache();
    rozu::cTexture* t = LoadInterfaceTexture(platform::fs::ToGamePath(file).c_str(), false);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->LoadParams().format, D3DFMT_DXT3);
    // A key of 0 switches colour keying off; DXT3 brings its own alpha. Once the picture is
    // converted to 16 bits below, the magenta key is back.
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
    // The folder path alone reaches 140 characters, so file names in it differ only beyond the
    // limit. Cut to 127, they would all share one key in the pool, which is why the load refuses
    // the path.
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

// Level 0 of the texture's 2-D surface, row by row without the pitch's padding.
std::vector<uint8_t> Pixels(rozu::cTexture* t) {
    std::vector<uint8_t> out;
    IDirect3DTexture9* texture = t ? t->Texture2D() : nullptr;
    // A null texture, a missing surface and a failed lock all give an empty vector. Two empty
    // results compare as equal, so a caller has to check for emptiness too.
    if (!texture)
        return out;
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    D3DLOCKED_RECT lr{};
    if (Failed(texture->LockRect(0, &lr, nullptr, D3DLOCK_READONLY)))
        return out;
    // Rows are counted in the units of the format. For DXT3 a row is a line of blocks: 8 by 8
    // pixels make 2 rows of 2 * 16 = 32 bytes.
    const size_t row = img::RowPitch(static_cast<img::Format>(desc.Format), desc.Width);
    const size_t rows = img::RowCount(static_cast<img::Format>(desc.Format), desc.Height);
    for (size_t y = 0; y < rows; ++y) {
        // Steps by the surface's pitch but copies just the used bytes, since the padding after
        // them has no defined content and would spoil a comparison.
        const uint8_t* p = static_cast<const uint8_t*>(lr.pBits) + y * size_t(lr.Pitch);
        out.insert(out.end(), p, p + row);
    }
    texture->UnlockRect(0);
    return out;
}

TEST_F(InterfaceTexture, APictureMadeAheadLoadsTheTextureANormalLoadMakes) {
    ASSERT_GE(app->Create(), 0);  // a device, so that the textures get their pixels
    // An odd size with magenta in it (keyed, resized) and a DXT3 file (kept in its format).
    img::Image keyed = img::Image::Create(img::Format::A8R8G8B8, 13, 7);
    // Every third diagonal is magenta, starting at (0, 0), so key pixels touch coloured ones. The
    // other pixels stay within a byte per channel: 12 * 19 = 228 for red and 6 * 30 = 180 for
    // blue.
    for (uint32_t y = 0; y < 7; ++y)
        for (uint32_t x = 0; x < 13; ++x)
            keyed.SetPixel32(x, y,
                             (x + y) % 3 ? 0xFF000000u | (x * 19) << 16 | y * 30 : 0xFFFF00FFu);
    const std::string dir = log.Dir().string() + "/Pics/";
    ASSERT_EQ(img::SaveToFile(dir + "Keyed.bmp", keyed, img::FileFormat::Bmp), img::Status::Ok);
    img::Image dxt;
    ASSERT_EQ(img::ConvertFormat(img::Image::Create(img::Format::A8R8G8B8, 8, 8), img::Format::DXT3,
                                 &dxt),
              img::Status::Ok);
    ASSERT_EQ(img::SaveToFile(dir + "Glass.dds", dxt, img::FileFormat::Dds), img::Status::Ok);
    platform::fs::InvalidateCache();
    const std::string paths[] = {platform::fs::ToGamePath(dir + "Keyed.bmp"),
                                 platform::fs::ToGamePath(dir + "Glass.dds")};

    std::vector<img::PrefetchRequest> requests;
    for (const std::string& p : paths)
        requests.push_back(InterfacePrefetchRequest(p));
    // The order matters from here: the worker must finish before the loads, and the loads must
    // come before EndImagePrefetch, or there is no prepared picture for them to take.
    ASSERT_TRUE(img::BeginImagePrefetch(std::move(requests)));
    img::WaitForImagePrefetch();
    std::vector<uint8_t> ahead[2];
    for (int i = 0; i < 2; ++i)
        ahead[i] = Pixels(LoadInterfaceTexture(paths[i].c_str(), false));
    const img::PrefetchCounts c = img::EndImagePrefetch();
    // Without this count the test could pass for the wrong reason, as a load that ignored the
    // worker's picture would give the same pixels.
    EXPECT_EQ(c.taken, 2) << "both loads took the worker's picture";

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(paths[i]);
        // The prefetch has ended and the load is unshared, so this texture is built from the file
        // again rather than found in the pool.
        const std::vector<uint8_t> normal = Pixels(LoadInterfaceTexture(paths[i].c_str(), false));
        // Guards the comparison below, which would also hold if both reads had failed and given
        // nothing.
        ASSERT_FALSE(normal.empty());
        EXPECT_TRUE(ahead[i] == normal) << "the texture's pixels differ";
    }
}

}  // namespace
