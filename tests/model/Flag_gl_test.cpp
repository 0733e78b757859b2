// A map flag drawn by the GL backend and read back: its texture fills the projected grid, and
// after a second of steady wind the free edge has moved on screen while the pinned top row has
// not.
#include <gtest/gtest.h>

#include <memory>

#include "core/DeviceResourceSet.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "core/Texture.h"
#include "fakes/GlReadBack.h"
#include "model/CFlag.h"
#include "platform/gfx/Device.h"
#include "world/map/MapFile.h"

namespace {

using namespace platform::gfx;

constexpr UINT kSize = 256;
constexpr uint32_t kGreen = 0x00FF00;

int Gust(int, int b) {
    return b;  // the strongest gust, straight along the world's x
}

struct FlagGl : ::testing::Test {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    rozu::D3DXTextureFileLoader loader;
    std::unique_ptr<rozu::ResourcePoolRegistry> registry;
    std::unique_ptr<rozu::DeviceResourceSet> pools;

    void SetUp() override {
        d3d = CreateGlDirect3D();
        if (!d3d)
            GTEST_SKIP() << "no display with OpenGL 2.1";
        ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kSize, kSize, &dev), D3D_OK);
        rozu::Engine().d3d = d3d;
        rozu::Engine().device = dev;
        rozu::SetTextureFileLoader(&loader);
        registry = std::make_unique<rozu::ResourcePoolRegistry>();
        pools = std::make_unique<rozu::DeviceResourceSet>();
        pools->RegisterPools();
    }
    void TearDown() override {
        if (!dev) {
            if (d3d)
                d3d->Release();
            return;
        }
        dev->SetTexture(0, nullptr);
        dev->SetIndices(nullptr);
        for (UINT s = 0; s < 2; ++s)
            dev->SetStreamSource(s, nullptr, 0, 0);
        pools->DestroyPooledResources();
        pools->UnregisterPools();
        pools.reset();
        registry.reset();
        rozu::Engine().device = nullptr;
        EXPECT_EQ(dev->Release(), 0u);
        d3d->Release();
        rozu::SetTextureFileLoader(nullptr);
    }
    fakes::BackBuffer Draw(CFlag& flag) {
        // Looking along +z at the flag's middle from 12 units away.
        D3DXMATRIX view, proj, world;
        const D3DXVECTOR3 eye(4.5f, -3.75f, -12.0f), at(4.5f, -3.75f, 0.0f), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&proj, 1.5707963f, 1.0f, 1.0f, 100.0f);
        D3DXMatrixIdentity(&world);
        dev->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&view));
        dev->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&proj));
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        dev->SetRenderState(D3DRS_LIGHTING, 0);
        dev->SetRenderState(D3DRS_FOGENABLE, 0);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        dev->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
        flag.CopyToVertices();
        EXPECT_TRUE(flag.Render(world));
        dev->EndScene();
        return fakes::ReadBackBuffer(dev, kSize, kSize);
    }
};

}  // namespace

TEST_F(FlagGl, TextureFillsTheGridAndTheFreeEdgeMovesInTheWind) {
    std::unique_ptr<rozu::cTexture> green = fakes::SolidBitmapTexture(8, 8, 0xFF00FF00);
    ASSERT_NE(green, nullptr);
    // A 4 x 4 banner 9 wide and 7.5 deep hanging from y = 0 (kind 2: the top row pinned).
    FlagRecord rec;
    rec.kind = FlagKind::kTopEdge;
    rec.columnsMinusOne = 3;
    rec.triangleCount = 18;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            rec.vertices.push_back({c * 3.0f, r * -2.5f, 0.0f, c / 3.0f, r / 3.0f});
    const std::vector<uint8_t> bytes = FlagRecordBytes(rec);
    MapFileReader file(bytes.data(), bytes.size());
    CFlag flag;
    ASSERT_TRUE(flag.LoadFromMap(file));
    flag.texture = green.get();
    flag.random = &Gust;

    const fakes::BackBuffer before = Draw(flag);
    ASSERT_TRUE(before.ok);
    // The grid spans x 0..9 and y 0..-7.5: on screen about 80..176 by 88..168.
    EXPECT_TRUE(fakes::NearRgb(before.At(128, 128), kGreen, 8)) << std::hex << before.At(128, 128);
    EXPECT_TRUE(fakes::NearRgb(before.At(84, 92), kGreen, 8));
    EXPECT_EQ(before.At(8, 8), 0u);
    EXPECT_EQ(before.At(128, 240), 0u);

    for (int i = 0; i < 60; ++i)
        flag.Step(0.016f);
    const fakes::BackBuffer after = Draw(flag);
    ASSERT_TRUE(after.ok);
    // The top edge's band (just below the pinned row) keeps its pixels; the lower band's change.
    auto differing = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < int(kSize); ++x)
                n += (before.At(x, y) != 0) != (after.At(x, y) != 0);
        return n;
    };
    const int top = differing(89, 91), low = differing(150, 200);
    EXPECT_LT(top, 16) << top;
    EXPECT_GT(low, 150) << low;
    EXPECT_TRUE(fakes::NearRgb(after.At(86, 90), kGreen, 8));
    EXPECT_TRUE(fakes::NearRgb(after.At(170, 90), kGreen, 8));
}
