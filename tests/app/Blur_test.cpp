// The afterimage ring and its fading, its draw state on the null device, and the two box tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/Blur.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "fakes/GlReadBack.h"
#include "framework/ObjectList.h"
#include "platform/gfx/Device.h"

namespace {

TEST(Blur, RingWrapsToQuadZeroJoinedToTheLastQuad) {
    auto blur = std::make_unique<Blur>();
    EXPECT_EQ(blur->classId, kBlurClassId);
    EXPECT_EQ(blur->layer, kBlurLayer);
    EXPECT_FALSE(blur->hasContent());
    blur->AddSegment(0, 0, 0, 0, 1, 0);
    EXPECT_TRUE(blur->hasContent());
    // The first quad only marks the start: its two points, doubled.
    EXPECT_EQ(blur->quad(0).v[1].y, 1.0f);
    EXPECT_EQ(blur->quad(0).v[2].y, 1.0f);
    EXPECT_EQ(blur->quad(0).v[3].colour, kBlurFirstColour);
    for (int i = 1; i < kBlurQuads; ++i)
        blur->AddSegment(float(i), 0, 0, float(i), 1, 0);
    EXPECT_EQ(blur->count(), kBlurQuads);
    EXPECT_EQ(blur->quad(5).v[3].x, 4.0f);  // joined to the quad before
    blur->AddSegment(1000, 0, 0, 1000, 1, 0);
    EXPECT_EQ(blur->count(), 1);
    EXPECT_EQ(blur->quad(0).v[0].x, 1000.0f);
    EXPECT_EQ(blur->quad(0).v[2].x, 511.0f);  // quad 511's second point
    EXPECT_EQ(blur->quad(0).v[3].x, 511.0f);
    blur->Clear();
    EXPECT_EQ(blur->count(), 0);
    EXPECT_FALSE(blur->hasContent());
}

TEST(Blur, FadesByElapsedTimeAndClearsSpentQuads) {
    Blur blur;
    blur.AddSegment(0, 0, 0, 0, 1, 0);
    blur.AddSegment(1, 0, 0, 1, 1, 0);
    // No time passes: nothing fades, every quad is drawn again and again.
    for (int i = 0; i < 5; ++i) {
        blur.Draw(0.0f);
        EXPECT_EQ(blur.drawnLastFrame(), 2);
    }
    EXPECT_EQ(blur.quad(1).v[0].colour, kBlurFirstColour);
    // 10 ms: 12 off every alpha of 21 or more.
    blur.Draw(0.01f);
    EXPECT_EQ(blur.quad(1).v[0].colour >> 24, 108u);
    EXPECT_EQ(blur.quad(1).v[1].colour >> 24, 28u);
    EXPECT_EQ(blur.quad(1).v[0].colour & 0xFFFFFF, kBlurFirstColour & 0xFFFFFF);
    blur.Draw(0.01f);  // 28 -> 16, 108 -> 96
    EXPECT_EQ(blur.quad(1).v[1].colour >> 24, 16u);
    blur.Draw(1.0f);  // everything to 0, still drawn this once
    EXPECT_EQ(blur.drawnLastFrame(), 2);
    blur.Draw(0.01f);  // all alphas 20 or less: cleared, not drawn
    EXPECT_EQ(blur.drawnLastFrame(), 0);
    EXPECT_EQ(blur.quad(1).active, 0);
    EXPECT_EQ(blur.quad(1).v[0].x, 0.0f);

    // A 60 Hz frame takes 19.92 off: the alpha left is truncated (120 -> 100, 40 -> 20), not
    // the amount taken (which would leave 101 and 21, and the second point a frame longer).
    Blur frame;
    frame.AddSegment(0, 0, 0, 0, 1, 0);
    frame.AddSegment(1, 0, 0, 1, 1, 0);
    frame.Draw(0.0166f);
    EXPECT_EQ(frame.quad(1).v[0].colour >> 24, 100u);
    EXPECT_EQ(frame.quad(1).v[1].colour >> 24, 20u);

    // An alpha of exactly 21 is still lowered.
    Blur edge;
    edge.AddSegment(0, 0, 0, 0, 1, 0);
    edge.AddSegment(1, 0, 0, 1, 1, 0);
    edge.Draw(0.0158f);  // 40 -> 21, 120 -> 101
    ASSERT_EQ(edge.quad(1).v[1].colour >> 24, 21u);
    edge.Draw(0.01f);
    EXPECT_EQ(edge.quad(1).v[1].colour >> 24, 9u);
}

TEST(Blur, DrawSetsItsOwnWorldAndCullingAndTurnsBlendingOffAfter) {
    namespace gfx = platform::gfx;
    gfx::IDirect3D9* d3d = gfx::CreateNullDirect3D(gfx::DefaultNullConfig());
    ASSERT_NE(d3d, nullptr);
    gfx::IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(fakes::CreateReadBackDevice(d3d, 64, 64, &dev), gfx::D3D_OK);
    rozu::Engine().d3d = d3d;
    rozu::Engine().device = dev;
    ResetObjectListForTests();
    auto registry = std::make_unique<rozu::ResourcePoolRegistry>();
    auto pools = std::make_unique<rozu::DeviceResourceSet>();
    pools->RegisterPools();
    {
        // Whatever the frame left: a moved world, clockwise culling, blending on.
        gfx::D3DMATRIX moved{};
        moved._11 = moved._22 = moved._33 = moved._44 = 1.0f;
        moved._41 = 50.0f;
        dev->SetTransform(gfx::D3DTS_WORLD, &moved);
        dev->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_CW);
        Blur blur;
        blur.AddSegment(0, 0, 0, 0, 1, 0);
        blur.AddSegment(1, 0, 0, 1, 1, 0);
        gfx::ClearDeviceLog(dev);
        dev->BeginScene();
        blur.Draw(0.0f);
        dev->EndScene();
        EXPECT_EQ(blur.drawnLastFrame(), 2);
        // The quads are drawn blended (additively, destination ONE).
        const std::vector<std::string> log = gfx::DeviceLog(dev);
        const auto on = std::find(log.begin(), log.end(), "SetRenderState ALPHABLENDENABLE 1");
        const auto draw = std::find_if(log.begin(), log.end(), [](const std::string& l) {
            return l.rfind("DrawIndexedPrimitive", 0) == 0;
        });
        ASSERT_NE(draw, log.end());
        EXPECT_LT(on, draw);
        EXPECT_NE(std::find(log.begin(), draw, "SetRenderState DESTBLEND 2"), draw);
        gfx::D3DMATRIX world{};
        dev->GetTransform(gfx::D3DTS_WORLD, &world);
        EXPECT_EQ(world._41, 0.0f);
        EXPECT_EQ(world._11, 1.0f);
        gfx::DWORD value = 0;
        dev->GetRenderState(gfx::D3DRS_CULLMODE, &value);
        EXPECT_EQ(value, gfx::DWORD(gfx::D3DCULL_NONE));
        dev->GetRenderState(gfx::D3DRS_ALPHABLENDENABLE, &value);
        EXPECT_EQ(value, 0u);
    }
    pools->DestroyPooledResources();
    pools->UnregisterPools();
    pools.reset();
    registry.reset();
    dev->SetIndices(nullptr);
    dev->SetStreamSource(0, nullptr, 0, 0);
    rozu::Engine().device = nullptr;
    rozu::Engine().d3d = nullptr;
    EXPECT_EQ(dev->Release(), 0u);
    d3d->Release();
    ResetObjectListForTests();
}

TEST(Blur, DrawsOnTheDrawMessageOnlyWhileItHasContent) {
    Blur blur;
    blur.OnMessage(2, 0, 0);
    EXPECT_EQ(blur.drawnLastFrame(), 0);
    blur.AddSegment(0, 0, 0, 0, 1, 0);
    blur.AddSegment(1, 0, 0, 1, 1, 0);
    blur.OnMessage(8, 0, 0);  // not the draw pass
    EXPECT_EQ(blur.drawnLastFrame(), 0);
    EXPECT_EQ(blur.OnMessage(2, 0, 0), 1);
    EXPECT_EQ(blur.drawnLastFrame(), 2);
    blur.Clear();
    blur.OnMessage(2, 0, 0);
    EXPECT_EQ(blur.drawnLastFrame(), 2);  // no draw ran after the clear: the last count stays
}

TEST(Blur, BoxTests) {
    struct Case {
        const char* name;
        float b[6];
        bool cornerIn, crosses;
    };
    // Box A is the unit cube from 0 to 2 on every axis.
    const Case cases[] = {
        {"inside", {0.5f, 0.5f, 0.5f, 1.5f, 1.5f, 1.5f}, true, false},
        {"apart", {5, 5, 5, 6, 6, 6}, false, false},
        {"overlapping corner", {1, 1, 1, 3, 3, 3}, true, true},
        {"a slab cutting through", {-1, -1, 0.9f, 3, 3, 1.1f}, false, true},
        // Only A's edges are tested against B's faces: a bar through A's middle touches none.
        {"a bar through the middle", {0.5f, 0.5f, -1, 1.5f, 1.5f, 3}, false, false},
        {"corners given reversed", {1.5f, 1.5f, 1.5f, 0.5f, 0.5f, 0.5f}, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BoxCornerInBox(0, 0, 0, 2, 2, 2, c.b[0], c.b[1], c.b[2], c.b[3], c.b[4], c.b[5]),
                  c.cornerIn)
            << c.name;
        EXPECT_EQ(BoxesIntersect(0, 0, 0, 2, 2, 2, c.b[0], c.b[1], c.b[2], c.b[3], c.b[4], c.b[5]),
                  c.crosses)
            << c.name;
    }
}

}  // namespace
