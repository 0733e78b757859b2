// The registry's sprite buffer drawn by the GL backend with a registered effect texture and read
// back: under an identity camera the unit quad covers the middle half of the frame in the
// texture's colour, and the corners keep the clear colour.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/Startup.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "core/Texture.h"
#include "core/VertexBuffer.h"
#include "effect/CFXResource.h"
#include "fakes/GlReadBack.h"
#include "fakes/LogCapture.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/image/ImageCodec.h"
#include "ui/InterfaceTexture.h"

namespace {

using namespace platform::gfx;
namespace fs = std::filesystem;
namespace img = platform::gfx::image;

// Under the identity camera a quad from -0.5 to 0.5 lands on pixels 16 to 47 of this 64-pixel
// frame, in both directions. The sample points in the test are worked out from that.
constexpr UINT kSize = 64;
constexpr uint32_t kClear = 0x303030;
constexpr uint32_t kTexture = 0xFF20C0E0;

// SetUp builds a one-texture install, the device, then the pools. TearDown undoes these in
// reverse, because the pooled resources belong to the device and have to go before its last
// reference.
struct SpriteGl : ::testing::Test {
    std::unique_ptr<fakes::LogCapture> scratch;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    std::unique_ptr<rozu::ResourcePoolRegistry> registry;
    std::unique_ptr<rozu::DeviceResourceSet> pools;
    rozu::D3DXTextureFileLoader loader;

    // A skip returns from here with d3d and dev still null, and gtest then runs TearDown all the
    // same.
    void SetUp() override {
        if (const char* why = fakes::GlDeviceUnavailable())
            GTEST_SKIP() << why;
        scratch = std::make_unique<fakes::LogCapture>();
        const fs::path install = scratch->Dir() / "Install";
        fs::create_directories(install / "client");
        fs::create_directories(install / "datas" / "effect");
        // One flat colour over all 64 texels, so filtering and small shifts in the texture
        // coordinates can't change what is read back.
        img::Image t = img::Image::Create(img::Format::A8R8G8B8, 8, 8);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                t.SetPixel32(x, y, kTexture);
        ASSERT_EQ(img::SaveToFile((install / "datas" / "effect" / "Flash.dxt").string(), t,
                                  img::FileFormat::Dds),
                  img::Status::Ok);
        fs::current_path(install / "client");
        // The files were only just created and the working directory has moved, so lookups
        // remembered from an earlier test would be stale.
        platform::fs::InvalidateCache();
        const std::string root = platform::fs::ToGamePath(install.string()) + "\\";
        std::snprintf(InstallRoot(), kInstallRootSize, "%s", root.c_str());

        d3d = CreateGlDirect3D();
        ASSERT_NE(d3d, nullptr);
        ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kSize, kSize, &dev), D3D_OK);
        rozu::Engine().d3d = d3d;
        rozu::Engine().device = dev;
        rozu::SetTextureFileLoader(&loader);
        registry = std::make_unique<rozu::ResourcePoolRegistry>();
        pools = std::make_unique<rozu::DeviceResourceSet>();
        pools->RegisterPools();
        // The lambda holds this fixture and reads dev and pools when called, so TearDown has to
        // replace it before pools is reset.
        FX::SetFXResourceSource([this] {
            return FX::FXResourceSource{dev, &pools->texturePool1, &pools->vertexBufferPool};
        });
        // The resource object is shared by the whole process and could otherwise carry over state
        // from an earlier test's device.
        FX::CFXResource::GetInstance().ResetForTests();
    }
    // A null dev means SetUp skipped or stopped before the device existed, so at most d3d needs
    // releasing.
    void TearDown() override {
        if (!dev) {
            if (d3d)
                d3d->Release();
            return;
        }
        // Bound resources stay in use by the device, so both are unbound before the pools destroy
        // them.
        dev->SetTexture(0, nullptr);
        dev->SetStreamSource(0, nullptr, 0, 0);
        FX::CFXResource::GetInstance().ShutdownResources();
        FX::SetFXResourceSource({});
        pools->DestroyPooledResources();
        pools->UnregisterPools();
        pools.reset();
        registry.reset();
        rozu::SetTextureFileLoader(nullptr);
        rozu::Engine().device = nullptr;
        rozu::Engine().d3d = nullptr;
        // A count above 0 would mean that some texture, buffer or other holder still keeps a
        // reference to the device.
        EXPECT_EQ(dev->Release(), 0u);
        d3d->Release();
        ResetStartupValuesForTests();
        InterfaceTextureQuality() = 1;
        fs::current_path(scratch->Dir());
        scratch.reset();
    }
};

TEST_F(SpriteGl, TheUnitQuadShowsTheRegisteredTextureInTheMiddle) {
    InterfaceTextureQuality() = 1;  // the file's own format: the colour stays exact
    FX::CFXResource& fx = FX::CFXResource::GetInstance();
    fx.InitializeResource();
    ASSERT_NE(fx.GetSpriteVB(), nullptr);
    // The path differs from the saved Flash.dxt in case and has a doubled backslash, as the
    // install root already ends in one. The lookup has to cope with both.
    rozu::cTexture* texture =
        fx.GetTexture(std::string(InstallRoot()) + "\\datas\\effect\\flash.dxt");
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(texture->GetD3DTexture(), nullptr);

    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
        dev->SetTransform(t, reinterpret_cast<const D3DMATRIX*>(&identity));
    // Direct3D 9 starts with lighting on, which would shade the quad without any light set. With
    // culling and depth testing off too, neither winding nor depth can hide it.
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_ZENABLE, 0);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | kClear, 1.0f, 0);
    dev->BeginScene();
    dev->SetTexture(0, texture->GetD3DTexture());
    dev->SetFVF(FX::kEffectVertexFvf);
    ASSERT_EQ(fx.GetSpriteVB()->Activate(0, 0, false), D3D_OK);
    // Two list triangles use six vertices, starting at the first.
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    dev->EndScene();
    const fakes::BackBuffer bb = fakes::ReadBackBuffer(dev, kSize, kSize);
    // Released before the result is checked, so a failed read-back still returns the reference
    // from GetTexture.
    texture->Release();
    ASSERT_TRUE(bb.ok);

    EXPECT_TRUE(fakes::NearRgb(bb.At(kSize / 2, kSize / 2), kTexture & 0xFFFFFF, 4))
        << std::hex << bb.At(kSize / 2, kSize / 2);
    // The point (18, 45) lies two pixels inside the lower left corner of the 16 to 47 square, so a
    // quad drawn too small fails here though the centre passes.
    EXPECT_TRUE(fakes::NearRgb(bb.At(kSize / 4 + 2, kSize * 3 / 4 - 3), kTexture & 0xFFFFFF, 4))
        << "inside the quad's corner";
    for (auto [x, y] : {std::pair{1, 1}, std::pair{int(kSize) - 2, 1}, std::pair{1, int(kSize) - 2},
                        std::pair{int(kSize) - 2, int(kSize) - 2}})
        EXPECT_TRUE(fakes::NearRgb(bb.At(x, y), kClear, 2)) << std::hex << bb.At(x, y);
}

}  // namespace
