// The demo install's hit mark (NormHit.AMD as the data tool writes it) played by a CHitMark on a
// struck test object and drawn by the GL backend: seen from the attacker, the star stands at the
// struck one's chest and adds near white to the dark frame there; the frame round it, and the
// struck one's feet, keep the clear colour.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "DemoFight.h"
#include "app/Startup.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "core/VertexBuffer.h"
#include "effect/CAloneDirEffect.h"
#include "effect/EffectResourceTables.h"
#include "fakes/GlReadBack.h"
#include "fakes/LogCapture.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/ASEModel.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::gfx;

constexpr UINT kSize = 64;
constexpr uint32_t kClear = 0x102010;

// A character of class 49 standing at (0, 0, z): it answers its world matrix and is never gone.
class Body final : public OBJECT {
public:
    explicit Body(float z) : OBJECT(ObjectClassId::kPlayerCharacter, false) {
        layer = kNoLayer;
        world._43 = z;
    }
    intptr_t OnMessage(int kind, intptr_t, intptr_t) override {
        if (kind == ObjectMessageKind::kPositionQuery)
            return reinterpret_cast<intptr_t>(&world);
        return 0;
    }
    D3DXMATRIX world{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

TEST(DemoHitMarkGl, TheStarStandsAtTheStruckChestFacingTheAttacker) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    fakes::LogCapture scratch;
    const fs::path dir = scratch.Dir() / "demo";
    std::string error;
    ASSERT_TRUE(datatool::WriteFightDemo(dir.string(), &error)) << error;
    std::ifstream in(dir / "datas/EFFECT/amd/NormHit.AMD", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(text.empty());

    IDirect3D9* d3d = CreateGlDirect3D();
    ASSERT_NE(d3d, nullptr);
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kSize, kSize, &dev), D3D_OK);
    rozu::Engine().d3d = d3d;
    rozu::Engine().device = dev;
    {
        auto registry = std::make_unique<rozu::ResourcePoolRegistry>();
        auto pools = std::make_unique<rozu::DeviceResourceSet>();
        pools->RegisterPools();
        rozu::cVertexBuffer buffer;
        ASSERT_TRUE(buffer.Create(kAseSharedBufferVertices, sizeof(AseDrawVertex),
                                  rozu::kBufferDynamic, kAseDrawFvf, nullptr));
        CASEModel model;
        model.SetDevice(dev, &buffer);
        model.LoadText(text);
        ASSERT_GT(model.MeshCount(), 0);
        CASEModel* const saved = EffectTables().normalHit;
        EffectTables().normalHit = &model;

        Body struck(0), attacker(-20);
        auto* mark = new CHitMark(struck.slotIndex, attacker.slotIndex, 0);
        ASSERT_FALSE(mark->ConstructionFailed());
        // The attacker's eye at the struck one's chest height, looking at it.
        const D3DXVECTOR3 eye(0, 9.5f, -20), at(0, 9.5f, 0), up(0, 1, 0);
        D3DXMATRIX view, projection;
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 0.7853982f, 1.0f, 1.0f, 100.0f);
        dev->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&view));
        dev->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&projection));
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | kClear, 1.0f, 0);
        dev->BeginScene();
        mark->OnMessage(ObjectMessageKind::kDraw, 0, 0);
        dev->EndScene();
        const fakes::BackBuffer bb = fakes::ReadBackBuffer(dev, kSize, kSize);
        ASSERT_TRUE(bb.ok);
        // The star's middle, where its four blades meet, is lit near white; it reaches no
        // corner of the frame, nor the struck one's feet (9.5 below the chest, past the frame's
        // bottom edge at this distance).
        const uint32_t middle = bb.At(kSize / 2, kSize / 2);
        EXPECT_TRUE(fakes::NearRgb(middle, 0xFFFFFF, 40)) << std::hex << middle;
        for (auto [x, y] : {std::pair{2, 2}, std::pair{int(kSize) - 3, 2},
                            std::pair{2, int(kSize) - 3}, std::pair{int(kSize) - 3, int(kSize) - 3}})
            EXPECT_TRUE(fakes::NearRgb(bb.At(x, y), kClear, 2))
                << x << " " << y << " " << std::hex << bb.At(x, y);

        delete mark;
        EffectTables().normalHit = saved;
        model.Destroy();
        pools->DestroyPooledResources();
        pools->UnregisterPools();
    }
    ClearObjectMessageQueue();
    dev->SetTexture(0, nullptr);
    dev->SetStreamSource(0, nullptr, 0, 0);
    rozu::Engine().device = nullptr;
    rozu::Engine().d3d = nullptr;
    EXPECT_EQ(dev->Release(), 0u);
    d3d->Release();
    ResetStartupValuesForTests();
}

}  // namespace
