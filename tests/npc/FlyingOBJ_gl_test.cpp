// The arrow's streak drawn by the GL backend and read back: between its two points it adds the
// streak's faint white over a dark clear, and the frame elsewhere keeps the clear colour.
#include <gtest/gtest.h>

#include <vector>

#include "fakes/GlReadBack.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "npc/FlyingOBJ.h"

namespace {

using namespace platform::gfx;

constexpr UINT kSize = 64;
constexpr uint32_t kClear = 0x101010;

class Body final : public OBJECT {
public:
    Body(int32_t cls, float x) : OBJECT(cls, false), x_(x) { layer = kNoLayer; }
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        if (kind == ObjectMessageKind::kPositionQuery) {
            auto* p = reinterpret_cast<float*>(param);
            p[0] = x_, p[1] = 0, p[2] = 0;
            return 1;
        }
        return 0;
    }

private:
    float x_;
};

TEST(ArrowTrailGl, TheStreakAddsWhiteBetweenItsPointsOnly) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    IDirect3D9* d3d = CreateGlDirect3D();
    ASSERT_NE(d3d, nullptr);
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kSize, kSize, &dev), D3D_OK);
    {
        Body shooter(ObjectClassId::kPlayerCharacter, 0), target(ObjectClassId::kNpc, 100);
        TechniqueHitRecord hit;
        hit.targetSlot = target.slotIndex;
        hit.technique = 5;
        hit.kind = 100;
        LaunchRecord launch;
        FlyingOBJ arrow({0, 0, 0}, hit, launch, shooter.slotIndex, nullptr, 0);
        // Two points in the frame's middle row, seen along z: the strip stands across it.
        std::vector<TrailVertex> strip;
        arrow.position = {-0.8f, 0, 0};
        arrow.BuildTrail(0.01f, {0, 0, 1}, strip);
        arrow.position = {0.8f, 0, 0};
        arrow.BuildTrail(0.01f, {0, 0, 1}, strip);
        ASSERT_EQ(strip.size(), 4u);

        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        for (D3DTRANSFORMSTATETYPE t : {D3DTS_VIEW, D3DTS_PROJECTION})
            dev->SetTransform(t, reinterpret_cast<const D3DMATRIX*>(&identity));
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | kClear, 1.0f, 0);
        dev->BeginScene();
        DrawArrowTrail(dev, strip);
        dev->EndScene();
        const fakes::BackBuffer bb = fakes::ReadBackBuffer(dev, kSize, kSize);
        ASSERT_TRUE(bb.ok);
        // Near the newest point the strip is widest: 0x30 of white added, about 48 a channel.
        const uint32_t lit = bb.At(kSize * 7 / 8, kSize / 2);
        EXPECT_TRUE(fakes::NearRgb(lit, 0x404040, 8)) << std::hex << lit;
        for (auto [x, y] : {std::pair{int(kSize) * 7 / 8, 3}, std::pair{int(kSize) * 7 / 8,
                                                                         int(kSize) - 4},
                            std::pair{1, int(kSize) / 2}, std::pair{int(kSize) - 2, int(kSize) / 2}})
            EXPECT_TRUE(fakes::NearRgb(bb.At(x, y), kClear, 2)) << x << " " << y << " " << std::hex
                                                                << bb.At(x, y);
    }
    ClearObjectMessageQueue();
    EXPECT_EQ(dev->Release(), 0u);
    d3d->Release();
}

}  // namespace
