// Character effects of the demo install drawn by the GL backend and read back: the grade glow
// (effect 1 of its upgrade table, the aura model) on a character, whose ring lights round the
// body while the hole in its middle and the frame outside stay the clear colour, and which a
// hidden character takes away; the cut-in picture, which shows over everything drawn before it;
// a region marker, drawn at its region.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "DemoEffects.h"
#include "DemoNpcOverlays.h"
#include "app/Startup.h"
#include "character/Pinokio.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "effect/CFXResource.h"
#include "effect/CharacterMarks.h"
#include "effect/CharacterStateEffects.h"
#include "effect/EffectResourceTables.h"
#include "effect/EffectDraw.h"
#include "effect/ZoneEffects.h"
#include "model/ASEModel.h"
#include "fakes/GlReadBack.h"
#include "fakes/LogCapture.h"
#include "framework/FrameClock.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "platform/fs/FileSystem.h"
#include "ui/InterfaceTexture.h"
#include "world/region/CMobRegionMng.h"

namespace {

using namespace platform::gfx;
namespace fs = std::filesystem;

constexpr int kSize = 128;
constexpr uint32_t kClear = 0x202020;
constexpr float kDistance = 20;  // the camera stands this far in front of the character

bool g_shown = true;
bool Shown(OBJECT*) {
    return g_shown;
}

struct GradeGlowGl : ::testing::Test {
    std::unique_ptr<fakes::LogCapture> scratch;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    std::unique_ptr<rozu::ResourcePoolRegistry> registry;
    std::unique_ptr<rozu::DeviceResourceSet> pools;
    rozu::D3DXTextureFileLoader loader;

    void SetUp() override {
        if (const char* why = fakes::GlDeviceUnavailable())
            GTEST_SKIP() << why;
        scratch = std::make_unique<fakes::LogCapture>();
        const fs::path install = scratch->Dir() / "Install";
        fs::create_directories(install / "client");
        std::string error;
        ASSERT_TRUE(datatool::WriteDemoEffects(install.string(), &error)) << error;
        ASSERT_TRUE(datatool::WriteCharacterMarkDemo(install.string(), &error)) << error;
        fs::current_path(install / "client");
        platform::fs::InvalidateCache();
        const std::string root = platform::fs::ToGamePath(install.string());
        std::snprintf(InstallRoot(), kInstallRootSize, "%s", root.c_str());
        InterfaceTextureQuality() = 1;

        d3d = CreateGlDirect3D();
        ASSERT_NE(d3d, nullptr);
        // The read-back device with a depth buffer: the cut-in's test needs a depth to beat.
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = kSize;
        pp.BackBufferHeight = kSize;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.SwapEffect = D3DSWAPEFFECT_COPY;
        pp.Windowed = 1;
        pp.EnableAutoDepthStencil = 1;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                    &pp, &dev),
                  D3D_OK);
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
        ResetObjectListForTests();
        g_shown = true;
        SetBoundVisibilityQuery(ObjectClassId::kPlayerCharacter, &Shown);
    }
    void TearDown() override {
        if (!dev) {
            if (d3d)
                d3d->Release();
            return;
        }
        SetBoundVisibilityQuery(ObjectClassId::kPlayerCharacter, nullptr);
        for (int i = 0; i < kObjectListSize; ++i)
            if (auto* e = dynamic_cast<CObjectInterface*>(ObjectAt(i)))
                delete e;
        ResetObjectListForTests();
        DeleteEffectModel(EffectTables().deathblow);
        GetFrameClock().deltaSeconds = 0;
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

    // One frame of the effect through a 90-degree camera kDistance in front of the character.
    fakes::BackBuffer Frame(OBJECT* effect) {
        D3DXMATRIX view, projection;
        D3DXMatrixTranslation(&view, 0, 0, kDistance);
        D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 2, 1.0f, 1.0f, 1000.0f);
        dev->SetTransform(D3DTS_VIEW, FX::AsDeviceMatrix(view));
        dev->SetTransform(D3DTS_PROJECTION, FX::AsDeviceMatrix(projection));
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u | kClear, 1.0f, 0);
        dev->BeginScene();
        effect->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
        if (IsLiveEffect(dynamic_cast<CObjectInterface*>(effect)))
            effect->OnMessage(ObjectMessageKind::kDraw, 0, 0);
        dev->EndScene();
        return fakes::ReadBackBuffer(dev, kSize, kSize);
    }
    // The screen column of a point x units right of the character (1 unit: 128 / 40 pixels).
    static int Column(float x) { return kSize / 2 + static_cast<int>(x * kSize / (2 * kDistance)); }
};

TEST_F(GradeGlowGl, TheDemoGlowLightsItsRingRoundTheCharacterAndGoesWhenItIsHidden) {
    Pinokio character;
    auto* glow = new CGradeUp(character.slotIndex, 1, 0, true);
    ASSERT_FALSE(glow->ConstructionFailed()) << "the demo's upgrade table names its aura model";
    ASSERT_NE(glow->model, nullptr);
    GetFrameClock().deltaSeconds = 0.01f;

    const fakes::BackBuffer bb = Frame(glow);
    ASSERT_TRUE(bb.ok);
    const int row = kSize / 2;
    for (float x : {-4.0f, 4.0f})
        EXPECT_NE(bb.At(Column(x), row), kClear) << "the ring at " << x << std::hex << " "
                                                 << bb.At(Column(x), row);
    EXPECT_EQ(bb.At(Column(0), row), kClear) << "the hole where the body stands";
    EXPECT_EQ(bb.At(Column(8), row), kClear) << "outside the ring";
    EXPECT_EQ(bb.At(Column(0), row - static_cast<int>(4.0f * kSize / (2 * kDistance))) != kClear,
              true)
        << "upright: the ring above the middle too";

    g_shown = false;
    const fakes::BackBuffer hidden = Frame(glow);
    ASSERT_TRUE(hidden.ok);
    EXPECT_FALSE(IsLiveEffect(glow)) << "a hidden character takes its glow away";
    EXPECT_EQ(hidden.At(Column(4), row), kClear);
}

// Everything before the cut-in is nearer than anything can be (the depth buffer cleared to 0):
// its picture shows all the same, the ring of the demo's deathblow model round its empty middle.
TEST_F(GradeGlowGl, TheCutInShowsOverEverythingDrawnBeforeIt) {
    LoadDeathblowModel(&pools->texturePool1);
    ASSERT_NE(EffectTables().deathblow, nullptr) << "the demo install's cut-in model";
    auto* cut = new CCutinEffect(false);
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 2, 1.0f, 1.0f, 1000.0f);
    dev->SetTransform(D3DTS_PROJECTION, FX::AsDeviceMatrix(projection));
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | kClear, 1.0f, 0);
    dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.0f, 0);
    dev->SetRenderState(D3DRS_ZENABLE, 1);
    dev->BeginScene();
    cut->OnMessage(ObjectMessageKind::kDraw, 0, 0);
    dev->EndScene();
    const fakes::BackBuffer bb = fakes::ReadBackBuffer(dev, kSize, kSize);
    ASSERT_TRUE(bb.ok);
    // The camera 120 in front: a unit is 64 / 120 pixels; the ring runs from 30 to 40 out.
    const int ring = kSize / 2 + static_cast<int>(35.0f * (kSize / 2) / 120.0f);
    EXPECT_NE(bb.At(ring, kSize / 2), kClear) << std::hex << bb.At(ring, kSize / 2);
    EXPECT_NE(bb.At(kSize / 2, kSize - ring), kClear) << "above the middle too";
    EXPECT_EQ(bb.At(kSize / 2, kSize / 2), kClear) << "its empty middle";
    delete cut;
}

// A region marker (the demo's deathblow ring standing in for the marker model) lights the
// screen round its region, seen from above and behind: moved along x, its lit pixels move the
// same way; an unmarked region shows nothing.
TEST_F(GradeGlowGl, ARegionMarkerIsDrawnAtItsRegion) {
    BodyEffectEntry& marker = EffectTables().body[27];
    DeleteEffectModel(marker.model);
    marker.model =
        LoadEffectModel(dev, &pools->texturePool1, "..\\datas\\effect\\amd\\deathblow.AMD");
    ASSERT_GT(marker.model->MeshCount(), 0);
    auto* zone = new CMapZoneEff;
    auto frame = [&](float x, bool marked) {
        RegionRecord r;
        r.boxMin[0] = r.boxMax[0] = x;
        r.attributes[7] = marked ? 1 : 0;
        D3DXMATRIX view, projection;
        const D3DXVECTOR3 eye(0, 150, -150), at(0, 0, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 2, 1.0f, 1.0f, 1000.0f);
        dev->SetTransform(D3DTS_VIEW, FX::AsDeviceMatrix(view));
        dev->SetTransform(D3DTS_PROJECTION, FX::AsDeviceMatrix(projection));
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u | kClear, 1.0f, 0);
        dev->BeginScene();
        zone->RenderRegions(2001, {r});
        dev->EndScene();
        return fakes::ReadBackBuffer(dev, kSize, kSize);
    };
    // The mean column of the lit pixels; -1 when none.
    auto litColumn = [](const fakes::BackBuffer& bb) {
        double sum = 0;
        int count = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (bb.At(x, y) != kClear)
                    sum += x, ++count;
        return count ? sum / count : -1.0;
    };
    const fakes::BackBuffer left = frame(-40, true), right = frame(40, true), none = frame(0, false);
    ASSERT_TRUE(left.ok && right.ok && none.ok);
    const double l = litColumn(left), r = litColumn(right);
    ASSERT_GE(l, 0) << "the marker lit nothing";
    ASSERT_GE(r, 0);
    EXPECT_LT(l, kSize / 2.0);
    EXPECT_GT(r, kSize / 2.0);
    EXPECT_GT(r - l, 20) << l << " " << r;
    EXPECT_EQ(litColumn(none), -1.0) << "an unmarked region";
    delete zone;
    DeleteEffectModel(marker.model);
}

}  // namespace
