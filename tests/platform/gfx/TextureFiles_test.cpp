/*
 * Checks the D3DX texture and surface helpers end to end on a null Direct3D device: pictures are
 * written to disk, loaded as textures, converted, saved and read back. The fixture builds a
 * temporary directory, the Direct3D object and a 64x64 device before a test, then releases the
 * device, the Direct3D object and the directory in that order. Tests share this state through the
 * fixture's fields and compare results by locking a texture and copying raw texels out. Textures
 * and surfaces a test obtains have to be released in its body, because teardown expects the
 * device's reference count to drop to zero.
 */
#include "platform/gfx/d3dx/TextureFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "platform/gfx/image/ImageCodec.h"

namespace platform::gfx {
namespace {

namespace fs = std::filesystem;

struct TextureFiles : ::testing::Test {
    void SetUp() override {
        // The process id and the test's name make the directory unique, so test processes running
        // side by side don't delete each other's files in TearDown.
        dir = fs::temp_directory_path() /
              ("gfx_files_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        d3d = CreateNullDirect3D(DefaultNullConfig());
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 64;
        pp.BackBufferHeight = 64;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.Windowed = 1;
        pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x44, &pp, &dev), D3D_OK);
    }
    void TearDown() override {
        // Release returns the count that is left, so a nonzero value here means something still
        // holds the device.
        EXPECT_EQ(dev->Release(), 0u);
        d3d->Release();
        fs::remove_all(dir);
    }
    // A 3x2 picture: magenta in the top-left corner, the rest a gradient.
    std::string WritePicture(const char* name, image::FileFormat format) {
        image::Image img = image::Image::Create(image::Format::A8R8G8B8, 3, 2);
        for (uint32_t y = 0; y < 2; ++y) {
            for (uint32_t x = 0; x < 3; ++x)
                img.SetPixel32(x, y, 0xFF000000 | (x * 0x40 << 8) | y * 0x80);
        }
        img.SetPixel32(0, 0, 0xFFFF00FF);
        std::string path = (dir / name).string();
        // EXPECT, not ASSERT: an ASSERT macro returns without a value and wouldn't compile in a
        // function returning a string.
        EXPECT_EQ(image::SaveToFile(path, img, format), image::Status::Ok);
        return path;
    }
    // Reads one level-0 texel. The offset steps four bytes per pixel, so t must have a 32-bit
    // format, and rows are found through Pitch because a locked row may be longer than its pixels.
    static uint32_t Texel(IDirect3DTexture9* t, UINT x, UINT y) {
        D3DLOCKED_RECT lr{};
        t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY);
        uint32_t v;
        std::memcpy(&v, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
        t->UnlockRect(0);
        return v;
    }
    fs::path dir;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
};

TEST_F(TextureFiles, LoadsWithColourKeyAndReportsTheFile) {
    std::string path = WritePicture("pic.bmp", image::FileFormat::Bmp);
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXGetImageInfoFromFileA(path.c_str(), &info), D3D_OK);
    EXPECT_EQ(info.Width, 3u);
    EXPECT_EQ(info.Height, 2u);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
    // As the picture loader asks: the file's size, one level, 32-bit, colour key magenta.
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(
        D3DXCreateTextureFromFileExA(dev, path.c_str(), D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2,
                                     1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                                     D3DX_FILTER_NONE, 0xFFFF00FF, &info, nullptr, &t),
        D3D_OK);
    D3DSURFACE_DESC desc{};
    t->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 3u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(Texel(t, 0, 0), 0x00000000u) << "the colour key became transparent black";
    // The gradient at x = 2, y = 1: green 2 * 0x40 = 0x80 and blue 1 * 0x80, with opaque alpha.
    EXPECT_EQ(Texel(t, 2, 1), 0xFF008080u);
    t->Release();
    // The default size rounds up to powers of two.
    ASSERT_EQ(D3DXCreateTextureFromFileA(dev, path.c_str(), &t), D3D_OK);
    t->GetLevelDesc(0, &desc);
    // Width 3 goes up to 4, while height 2 is a power of two already and stays.
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Height, 2u);
    t->Release();
}

TEST_F(TextureFiles, MissingAndBrokenFilesFail) {
    IDirect3DTexture9* t = nullptr;
    std::string missing = (dir / "none.tga").string();
    EXPECT_EQ(D3DXCreateTextureFromFileA(dev, missing.c_str(), &t), kFileNotFound);
    EXPECT_EQ(t, nullptr);
    std::string broken = (dir / "broken.dds").string();
    // The unnamed stream is destroyed at the end of this statement, which closes the file before
    // the reader opens it.
    std::ofstream(broken, std::ios::binary) << "DDS |\x7c\0\0\0 truncated";
    D3DXIMAGE_INFO info{};
    EXPECT_EQ(D3DXGetImageInfoFromFileA(broken.c_str(), &info), D3DXERR_INVALIDDATA);
    const uint8_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(
                  dev, junk, sizeof junk, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN,
                  D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t),
              D3DXERR_INVALIDDATA);
}

TEST_F(TextureFiles, SurfaceCopiesConvertAndSavesRoundTrip) {
    IDirect3DTexture9* src = nullptr;
    IDirect3DTexture9* dst = nullptr;
    dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &src, nullptr);
    dev->CreateTexture(2, 2, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &dst, nullptr);
    D3DLOCKED_RECT lr{};
    src->LockRect(0, &lr, nullptr, 0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            uint32_t red = 0xFFFF0000;
            std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, &red, 4);
        }
    }
    src->UnlockRect(0);
    IDirect3DSurface9 *s = nullptr, *d = nullptr;
    src->GetSurfaceLevel(0, &s);
    dst->GetSurfaceLevel(0, &d);
    // The source is one solid red, so shrinking 4x4 to 2x2 can't change the colour and the texel
    // read below tests the format conversion alone. Null palettes and rectangles select the whole
    // surfaces.
    ASSERT_EQ(
        D3DXLoadSurfaceFromSurface(d, nullptr, nullptr, s, nullptr, nullptr, D3DX_FILTER_LINEAR, 0),
        D3D_OK);
    dst->LockRect(0, &lr, nullptr, D3DLOCK_READONLY);
    uint16_t px;
    std::memcpy(&px, lr.pBits, 2);
    dst->UnlockRect(0);
    // Full red fills the top five bits: 31 << 11 = 0xF800.
    EXPECT_EQ(px, 0xF800) << "red in R5G6B5";

    std::string bmp = (dir / "shot.bmp").string();
    ASSERT_EQ(D3DXSaveSurfaceToFileA(bmp.c_str(), D3DXIFF_BMP, s, nullptr, nullptr), D3D_OK);
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXGetImageInfoFromFileA(bmp.c_str(), &info), D3D_OK);
    EXPECT_EQ(info.Width, 4u);
    std::string dds = (dir / "tex.dds").string();
    ASSERT_EQ(D3DXSaveTextureToFileA(dds.c_str(), D3DXIFF_DDS, dst, nullptr), D3D_OK);
    IDirect3DTexture9* back = nullptr;
    // Level count and format are both left to the file, so the R5G6B5 checked below has to come
    // from the DDS itself.
    ASSERT_EQ(D3DXCreateTextureFromFileExA(dev, dds.c_str(), D3DX_DEFAULT, D3DX_DEFAULT,
                                           D3DX_FROM_FILE, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                           D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &back),
              D3D_OK);
    D3DSURFACE_DESC desc{};
    back->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5) << "DDS keeps its format";
    back->Release();
    s->Release();
    d->Release();
    src->Release();
    dst->Release();
}

TEST_F(TextureFiles, CreateTextureAdjustsToTheDevice) {
    UINT w = D3DX_DEFAULT, h = 300, levels = 0;
    D3DFORMAT f = D3DFMT_UNKNOWN;
    ASSERT_EQ(D3DXCheckTextureRequirements(dev, &w, &h, &levels, 0, &f, D3DPOOL_MANAGED), D3D_OK);
    EXPECT_EQ(w, 256u);
    EXPECT_EQ(h, 300u);
    // Nine levels follow from the longer side, 300: 300, 150, 75, 37, 18, 9, 4, 2, 1.
    EXPECT_EQ(levels, 9u);
    EXPECT_EQ(f, D3DFMT_A8R8G8B8);
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(D3DXCreateTexture(dev, 512, 512, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                D3DPOOL_DEFAULT, &t),
              D3D_OK);
    t->Release();
}

}  // namespace
}  // namespace platform::gfx
