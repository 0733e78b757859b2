// The scripted effect kinds drawn by the GL backend and read back under a fixed camera: a
// particle's point sprite sized by its distance and added to the frame, a sprite quad that faces
// the camera and vanishes after its last colour key, a ribbon between two lines, and the frame
// of a flip-book chosen by its time.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "app/Startup.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "core/Texture.h"
#include "core/VertexBuffer.h"
#include "effect/CAniSequence.h"
#include "effect/CFXResource.h"
#include "effect/CParticleEffect.h"
#include "effect/CSpriteEffect.h"
#include "effect/CStripEffect.h"
#include "effect/EffectDraw.h"
#include "fakes/GlReadBack.h"
#include "fakes/LogCapture.h"
#include "platform/base/Random.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/image/ImageCodec.h"
#include "ui/InterfaceTexture.h"
#include "world/map/WorldState.h"

namespace {

using namespace platform::gfx;
namespace fs = std::filesystem;
namespace img = platform::gfx::image;

constexpr int kSize = 128;
constexpr uint32_t kClear = 0x202020;

D3DXMATRIX& View() {
    static D3DXMATRIX view;
    return view;
}
WorldFrameValues Frame() {
    WorldFrameValues v;
    v.view = View();
    D3DXMatrixIdentity(&v.viewProjection);
    return v;
}

struct EffectsGl : ::testing::Test {
    std::unique_ptr<fakes::LogCapture> scratch;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    std::unique_ptr<rozu::ResourcePoolRegistry> registry;
    std::unique_ptr<rozu::DeviceResourceSet> pools;
    rozu::D3DXTextureFileLoader loader;

    void WriteTexture(const fs::path& path, uint32_t argb) {
        img::Image t = img::Image::Create(img::Format::A8R8G8B8, 8, 8);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                t.SetPixel32(x, y, argb);
        ASSERT_EQ(img::SaveToFile(path.string(), t, img::FileFormat::Dds), img::Status::Ok);
    }

    void SetUp() override {
        if (const char* why = fakes::GlDeviceUnavailable())
            GTEST_SKIP() << why;
        scratch = std::make_unique<fakes::LogCapture>();
        const fs::path install = scratch->Dir() / "Install";
        fs::create_directories(install / "client");
        fs::create_directories(install / "datas" / "effect");
        WriteTexture(install / "datas" / "effect" / "gray.dxt", 0xFF808080);
        WriteTexture(install / "datas" / "effect" / "white.dxt", 0xFFFFFFFF);
        WriteTexture(install / "datas" / "effect" / "red.dxt", 0xFFFF0000);
        WriteTexture(install / "datas" / "effect" / "green.dxt", 0xFF00FF00);
        fs::current_path(install / "client");
        platform::fs::InvalidateCache();
        const std::string root = platform::fs::ToGamePath(install.string());
        std::snprintf(InstallRoot(), kInstallRootSize, "%s", root.c_str());
        InterfaceTextureQuality() = 1;  // the files' own format: the colours stay exact

        d3d = CreateGlDirect3D();
        ASSERT_NE(d3d, nullptr);
        ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kSize, kSize, &dev), D3D_OK);
        rozu::Engine().d3d = d3d;
        rozu::Engine().device = dev;
        rozu::SetTextureFileLoader(&loader);
        registry = std::make_unique<rozu::ResourcePoolRegistry>();
        pools = std::make_unique<rozu::DeviceResourceSet>();
        pools->RegisterPools();
        FX::SetFXResourceSource([this] {
            return FX::FXResourceSource{dev, &pools->texturePool1, &pools->vertexBufferPool};
        });
        FX::CFXResource::GetInstance().ResetForTests();
        FX::CFXResource::GetInstance().InitializeResource();
        D3DXMatrixIdentity(&View());
        SetWorldFrameSource(&Frame);
        platform::base::crt_srand(1);
    }
    void TearDown() override {
        if (!dev) {
            if (d3d)
                d3d->Release();
            return;
        }
        SetWorldFrameSource(nullptr);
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
        EXPECT_EQ(dev->Release(), 0u);
        d3d->Release();
        ResetStartupValuesForTests();
        InterfaceTextureQuality() = 1;
        fs::current_path(scratch->Dir());
        scratch.reset();
    }

    // A 90-degree perspective camera with the given view; the frame cleared.
    void Begin(const D3DXMATRIX& view) {
        View() = view;
        D3DXMATRIX projection;
        D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 2, 1.0f, 1.0f, 1000.0f);
        dev->SetTransform(D3DTS_VIEW, FX::AsDeviceMatrix(view));
        dev->SetTransform(D3DTS_PROJECTION, FX::AsDeviceMatrix(projection));
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | kClear, 1.0f, 0);
        dev->BeginScene();
    }
    fakes::BackBuffer End() {
        dev->EndScene();
        return fakes::ReadBackBuffer(dev, kSize, kSize);
    }
    static D3DXMATRIX Identity() {
        D3DXMATRIX m;
        D3DXMatrixIdentity(&m);
        return m;
    }
};

TEST_F(EffectsGl, AParticleLightsASquareOfItsSizeOverDistanceAddedToTheFrame) {
    CParticleEffect effect;
    effect.SetDevice(dev, FX::CFXResource::GetInstance().GetParticleVB());
    effect.textureName = "..\\datas\\effect\\gray.dxt";
    effect.LoadTexture();
    ASSERT_NE(effect.texture, nullptr);
    effect.pointSize = 16;
    effect.endTime = 1e9f;
    effect.SetEmitRate(10, 10);
    effect.events.AddColorKey(0, FxColor{1, 0.5f, 1, 1});
    effect.events.AddColorKey(1e6f, FxColor{1, 0.5f, 1, 1});
    CPART_DATA emitter;
    constexpr float kDistance = 64;
    emitter.matrix._43 = kDistance;  // straight ahead of the camera
    effect.Update(emitter, 0.1f);    // one particle, at rest
    effect.Update(emitter, 0.0f);    // its colour
    ASSERT_EQ(emitter.pool->GetCount(), 1);
    Begin(Identity());
    effect.Render(emitter);
    const fakes::BackBuffer bb = End();
    ASSERT_TRUE(bb.ok);
    // 16 x 128 / 64 = 32 pixels across. Inside: the gray texture times the colour, added to the
    // clear colour: red 0.5 + 0.125, green 0.25 + 0.125, blue as red.
    const int half = int(16 * kSize / kDistance) / 2;
    const int c = kSize / 2;
    EXPECT_TRUE(fakes::NearRgb(bb.At(c, c), 0x9F609F, 6)) << std::hex << bb.At(c, c);
    for (auto [x, y] : {std::pair{c - half + 2, c - half + 2}, std::pair{c + half - 3, c + half - 3}})
        EXPECT_TRUE(fakes::NearRgb(bb.At(x, y), 0x9F609F, 6)) << x << "," << y << " " << std::hex
                                                             << bb.At(x, y);
    for (auto [x, y] : {std::pair{c - half - 3, c}, std::pair{c + half + 2, c},
                        std::pair{c, c - half - 3}, std::pair{c, c + half + 2}, std::pair{2, 2}})
        EXPECT_TRUE(fakes::NearRgb(bb.At(x, y), kClear, 2)) << x << "," << y << " " << std::hex
                                                            << bb.At(x, y);
}

TEST_F(EffectsGl, ASpriteFacesTheCameraAndVanishesAfterItsLastColourKey) {
    CSpriteEffect sprite;
    sprite.SetDevice(dev, FX::CFXResource::GetInstance().GetSpriteVB());
    sprite.AddTexture("..\\datas\\effect\\white.dxt");
    sprite.SetEmitRate(10, 10);
    sprite.lifetime = 1e9f;
    sprite.width = sprite.height = 1;  // 2 x 2 with the default scale offset
    sprite.srcBlend = D3DBLEND_SRCALPHA;
    sprite.destBlend = D3DBLEND_INVSRCALPHA;
    sprite.events.AddColorKey(0, FxColor{0, 0.75f, 1, 1});
    sprite.events.AddColorKey(1000, FxColor{0, 0.75f, 1, 1});
    // A camera at the origin looking along +x: a quad left in its own x-y plane would be seen
    // edge on; only one turned towards the camera covers the middle.
    D3DXMATRIX view;
    const D3DXVECTOR3 eye(0, 0, 0), at(1, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    CBILLBOARD_DATA record;
    record.matrix._41 = 10;  // drawn 5 units towards the camera: at x = 5
    float dt = 0.1f;
    sprite.Update(dt, record, nullptr);
    dt = 0.0f;
    sprite.Update(dt, record, nullptr);
    ASSERT_EQ(record.trails->GetCount(), 1);
    Begin(view);
    sprite.Render(record, nullptr);
    fakes::BackBuffer bb = End();
    ASSERT_TRUE(bb.ok);
    const int c = kSize / 2;
    // Half size 1 at distance 5 under a 90-degree view: 64 / 5 = 12.8 pixels from the middle.
    EXPECT_TRUE(fakes::NearRgb(bb.At(c, c), 0x00BFFF, 4)) << std::hex << bb.At(c, c);
    EXPECT_TRUE(fakes::NearRgb(bb.At(c + 10, c - 10), 0x00BFFF, 4)) << std::hex << bb.At(c + 10, c - 10);
    EXPECT_TRUE(fakes::NearRgb(bb.At(c + 16, c), kClear, 2)) << std::hex << bb.At(c + 16, c);
    EXPECT_TRUE(fakes::NearRgb(bb.At(c, c + 16), kClear, 2)) << std::hex << bb.At(c, c + 16);

    dt = 1000.0f / (160 * 30) + 0.01f;  // past the last key
    FX::EmitsFlag(record) = 0;
    sprite.Update(dt, record, nullptr);
    sprite.Update(dt = 0, record, nullptr);  // the colour of that age
    ASSERT_EQ(record.trails->GetCount(), 1) << "still alive, fully transparent";
    Begin(view);
    sprite.Render(record, nullptr);
    bb = End();
    EXPECT_TRUE(fakes::NearRgb(bb.At(c, c), kClear, 2)) << std::hex << bb.At(c, c);
}

TEST_F(EffectsGl, ARibbonFillsTheSpaceBetweenItsTwoLines) {
    CStripEffect strip;
    strip.SetDevice(dev, FX::CFXResource::GetInstance().GetModelVB());
    strip.events.AddColorKey(0, FxColor{1, 0.5f, 0.5f, 1});
    strip.events.AddColorKey(1e6f, FxColor{1, 0.5f, 0.5f, 1});
    StripInstance ribbon;
    ribbon.active = 1;
    // Two lines across the view at distance 4, from x = -1 to x = 1: 16 pixels each side.
    strip.Process(0, ribbon, {-1, -1, 4}, {-1, 1, 4});
    strip.Process(0, ribbon, {1, -1, 4}, {1, 1, 4});
    Begin(Identity());
    strip.Render(ribbon);
    const fakes::BackBuffer bb = End();
    ASSERT_TRUE(bb.ok);
    const int c = kSize / 2;
    // Source times source colour, added to the clear colour: red near full, green and blue a
    // little above the clear colour (the bottom line is a tenth darker).
    const uint32_t mid = bb.At(c, c);
    EXPECT_GE((mid >> 16) & 0xFF, 0xE0u) << std::hex << mid;
    EXPECT_GT(mid & 0xFF, kClear & 0xFF) << std::hex << mid;
    EXPECT_LT(mid & 0xFF, 0x80u) << std::hex << mid;
    for (auto [x, y] : {std::pair{c - 24, c}, std::pair{c + 24, c}, std::pair{c, c - 24},
                        std::pair{c, c + 24}})
        EXPECT_TRUE(fakes::NearRgb(bb.At(x, y), kClear, 2)) << x << "," << y << " " << std::hex
                                                            << bb.At(x, y);
}

TEST_F(EffectsGl, AFlipBookShowsTheFrameOfItsTime) {
    CAniSequence sequence;
    sequence.Init(dev, FX::CFXResource::GetInstance().GetSpriteVB());
    ASSERT_TRUE(sequence.AddFrame("red.dxt", 0.02f));
    ASSERT_TRUE(sequence.AddFrame("green.dxt", 0.02f));
    float t = 0.03f;
    sequence.Update(t);
    ASSERT_EQ(sequence.currentFrame, 1u);
    // The registry's unit quad, two units ahead, scaled to cover the middle.
    D3DXMATRIX world;
    D3DXMatrixScaling(&world, 2, 2, 1);
    world._43 = 2;
    Begin(Identity());
    ASSERT_TRUE(sequence.Render(world));
    const fakes::BackBuffer bb = End();
    ASSERT_TRUE(bb.ok);
    const int c = kSize / 2;
    // Green times green added to the clear colour; the red frame would show red.
    EXPECT_TRUE(fakes::NearRgb(bb.At(c, c), 0x20FF20, 4)) << std::hex << bb.At(c, c);
    EXPECT_TRUE(fakes::NearRgb(bb.At(4, 4), kClear, 2)) << std::hex << bb.At(4, 4);
}

}  // namespace
