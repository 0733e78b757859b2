// The demo install's war-merit aura drawn by the plasma renderer for a character and read back
// under a fixed camera: the aura's square ring round the character's pelvis bone, the clear
// colour inside the ring (where the body stands) and outside it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "DemoEffects.h"
#include "app/Startup.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "effect/CFXResource.h"
#include "effect/CPlasmaEffect.h"
#include "effect/EffectDraw.h"
#include "fakes/GlReadBack.h"
#include "fakes/LogCapture.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/D3DModel.h"
#include "platform/fs/FileSystem.h"
#include "world/map/WorldState.h"

namespace {

using namespace platform::gfx;
namespace fs = std::filesystem;

// Draws one effect on a real device and judges it by sampled pixels. The renderer takes its input
// from process-wide hooks and globals (engine pointers, world frame, owner query, resource source,
// install root), so the test fills these before the draw and empties them afterwards. The files
// must be written and the working directory set before the resources load, and everything that
// holds the device must be gone before its last release.
constexpr int kSize = 128;
constexpr uint32_t kClear = 0x202020;

WorldFrameValues Frame() {
    WorldFrameValues v;
    D3DXMatrixIdentity(&v.view);
    D3DXMatrixIdentity(&v.viewProjection);
    return v;
}

// A character of the table at (0, 0, 40) whose pelvis bone stands 5 above its feet.
class Character final : public OBJECT {
public:
    Character() : OBJECT(ObjectClassId::kPlayerCharacter, false) {
        D3DXMatrixTranslation(&world, 0, 0, 40);
        root.name = "Bip01";
        root.index = 0;
        root.child = std::make_unique<BoneNode>();
        root.child->name = "Bip01 Pelvis";
        root.child->index = 1;
        instance.skeletonRoot = &root;
        instance.boneMatrices.resize(2);
        D3DXMatrixTranslation(&instance.boneMatrices[1], 0, 5, 0);
    }
    // Both answers are addresses of members passed as integers, so a caller may use them only
    // while this object lives. Other kinds, and a position query with a nonzero param, get 0.
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        if (kind == ObjectMessageKind::kPositionQuery && param == 0)
            return reinterpret_cast<intptr_t>(&world);
        if (kind == 1024)
            return reinterpret_cast<intptr_t>(&instance);
        return 0;
    }
    D3DXMATRIX world;
    BoneNode root;
    ModelInstance instance;
};

// Every owner gets the same state whichever object is asked about, and time stays 0, so the state
// does not vary with the clock.
bool ThirdRankBlue(OBJECT*, PlasmaOwnerState& s) {
    s.level = 3, s.side = 1, s.time = 0;
    return true;
}

TEST(DemoAura, ThePlasmaRendererDrawsTheAuraRoundThePelvis) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    fakes::LogCapture scratch;
    const fs::path install = scratch.Dir() / "Install";
    std::string error;
    ASSERT_TRUE(datatool::WriteDemoEffects(install.string(), &error)) << error;
    fs::create_directories(install / "client");
    // Game paths begin with "..\datas", so they resolve to Install/datas only from a folder
    // directly beneath Install.
    fs::current_path(install / "client");
    platform::fs::InvalidateCache();
    const std::string root = platform::fs::ToGamePath(install.string());
    std::snprintf(InstallRoot(), kInstallRootSize, "%s", root.c_str());

    IDirect3D9* d3d = CreateGlDirect3D();
    ASSERT_NE(d3d, nullptr);
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kSize, kSize, &dev), D3D_OK);
    rozu::Engine().d3d = d3d;
    rozu::Engine().device = dev;
    rozu::D3DXTextureFileLoader loader;
    rozu::SetTextureFileLoader(&loader);
    // The registry is created before the pools and destroyed after them, so it exists for both
    // RegisterPools and UnregisterPools.
    auto registry = std::make_unique<rozu::ResourcePoolRegistry>();
    auto pools = std::make_unique<rozu::DeviceResourceSet>();
    pools->RegisterPools();
    // The lambda captures pools and dev by reference, so it must be replaced before either goes
    // away.
    FX::SetFXResourceSource([&] {
        return FX::FXResourceSource{dev, &pools->texturePool1, &pools->vertexBufferPool};
    });
    FX::CFXResource::GetInstance().ResetForTests();
    FX::CFXResource::GetInstance().InitializeResource();
    SetWorldFrameSource(&Frame);
    SetPlasmaOwnerQuery(&ThirdRankBlue);

    {
        Character character;
        auto* plasma = new CPlasmaEffect;
        plasma->Init(dev);
        D3DXMATRIX projection, view;
        D3DXMatrixIdentity(&view);
        // The half angle is 45 degrees, so at depth 40 the view reaches 40 units to each side,
        // which fills 64 pixels: 64 / 40 = 1.6.
        D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 2, 1.0f, 1.0f, 1000.0f);
        dev->SetTransform(D3DTS_VIEW, FX::AsDeviceMatrix(view));
        dev->SetTransform(D3DTS_PROJECTION, FX::AsDeviceMatrix(projection));
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | kClear, 1.0f, 0);
        dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        dev->BeginScene();
        plasma->DrawFor(character.slotIndex);
        dev->EndScene();
        const fakes::BackBuffer bb = fakes::ReadBackBuffer(dev, kSize, kSize);
        ASSERT_TRUE(bb.ok);
        // At distance 40 with a right-angled view, a unit is 1.6 pixels: the ring from 3 to 5
        // units out lies 4.8 to 8 pixels from the centre.
        const int c = kSize / 2;
        const uint32_t ring = bb.At(c + 6, c) & 0xFFFFFF;
        // The aura has no texture of its own: full white over the clear colour.
        EXPECT_TRUE(fakes::NearRgb(ring, 0xFFFFFF, 8)) << std::hex << ring;
        // The centre of 128 pixels falls between 63 and 64, so c + 6 = 70 and c - 7 = 57 mirror
        // each other. The diagonal sample lies about 9 pixels out, beyond a round ring's 8, so it
        // passes only if the ring is square.
        for (auto [x, y] : {std::pair{c - 7, c}, std::pair{c, c + 6}, std::pair{c, c - 7},
                            std::pair{c + 6, c + 6}})
            EXPECT_TRUE(fakes::NearRgb(bb.At(x, y), ring, 8))
                << x << "," << y << std::hex << " " << bb.At(x, y);
        // The first two points lie in the hole. Twelve pixels are 7.5 units, past the outer edge
        // at 5.
        for (auto [x, y] : {std::pair{c, c}, std::pair{c + 2, c - 2}, std::pair{c + 12, c},
                            std::pair{c, c - 12}, std::pair{4, 4}})
            EXPECT_TRUE(fakes::NearRgb(bb.At(x, y), kClear, 2))
                << x << "," << y << std::hex << " " << bb.At(x, y);
        delete plasma;
    }

    SetPlasmaOwnerQuery(nullptr);
    SetWorldFrameSource(nullptr);
    // A device keeps references to what is bound to it, so the texture and stream are unbound
    // before their owners free them.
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
    // A count of zero shows that no resource still holds the device.
    EXPECT_EQ(dev->Release(), 0u);
    d3d->Release();
    ResetStartupValuesForTests();
    fs::current_path(scratch.Dir());
}

}  // namespace
