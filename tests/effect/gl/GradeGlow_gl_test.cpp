// The grade glow of the demo install (effect 1 of its upgrade table, the aura model) on a
// character, drawn by the GL backend and read back: the ring lights round the body, the hole in
// its middle and the frame outside stay the clear colour, and a hidden character takes it away.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "DemoEffects.h"
#include "app/Startup.h"
#include "character/Pinokio.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "effect/CFXResource.h"
#include "effect/CharacterStateEffects.h"
#include "effect/EffectDraw.h"
#include "fakes/GlReadBack.h"
#include "fakes/LogCapture.h"
#include "framework/FrameClock.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "platform/fs/FileSystem.h"
#include "ui/InterfaceTexture.h"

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
        fs::current_path(install / "client");
        platform::fs::InvalidateCache();
        const std::string root = platform::fs::ToGamePath(install.string());
        std::snprintf(InstallRoot(), kInstallRootSize, "%s", root.c_str());
        InterfaceTextureQuality() = 1;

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
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | kClear, 1.0f, 0);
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

}  // namespace
