// One afterimage quad drawn by the GL backend over black and read back: the orange is added at
// the quad's alpha (80 across its middle row, halfway between the two points' 120 and 40).
#include <gtest/gtest.h>

#include <memory>

#include "app/Blur.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "fakes/GlReadBack.h"
#include "framework/ObjectList.h"
#include "platform/gfx/Device.h"

namespace {

using namespace platform::gfx;

constexpr UINT kSize = 128;

TEST(BlurGl, QuadAddsTheOrangeAtItsAlpha) {
    IDirect3D9* d3d = CreateGlDirect3D();
    if (!d3d)
        GTEST_SKIP() << "no display with OpenGL 2.1";
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kSize, kSize, &dev), D3D_OK);
    rozu::Engine().d3d = d3d;
    rozu::Engine().device = dev;
    ResetObjectListForTests();
    auto registry = std::make_unique<rozu::ResourcePoolRegistry>();
    auto pools = std::make_unique<rozu::DeviceResourceSet>();
    pools->RegisterPools();
    {
        D3DMATRIX identity{};
        identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
        dev->SetTransform(D3DTS_VIEW, &identity);
        dev->SetTransform(D3DTS_PROJECTION, &identity);
        // The frame's standing state: untextured colour and alpha from the vertices, source
        // scaled by its alpha.
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        dev->SetRenderState(D3DRS_ZENABLE, 0);

        Blur blur;
        blur.AddSegment(-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f);
        blur.AddSegment(0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        blur.Draw(0.0f);
        dev->EndScene();
        EXPECT_EQ(blur.drawnLastFrame(), 2);
        const fakes::BackBuffer b = fakes::ReadBackBuffer(dev, kSize, kSize);
        ASSERT_TRUE(b.ok);
        const uint32_t want = (0xF7u * 80 / 255) << 16 | (0x74u * 80 / 255) << 8 | (0x09u * 80 / 255);
        EXPECT_TRUE(fakes::NearRgb(b.At(kSize / 2, kSize / 2), want, 8))
            << std::hex << b.At(kSize / 2, kSize / 2) << " want " << want;
        EXPECT_EQ(b.At(4, 4), 0u);  // outside the quad: still black
    }
    pools->DestroyPooledResources();
    pools->UnregisterPools();
    pools.reset();
    registry.reset();
    dev->SetIndices(nullptr);
    dev->SetStreamSource(0, nullptr, 0, 0);
    rozu::Engine().device = nullptr;
    EXPECT_EQ(dev->Release(), 0u);
    d3d->Release();
    ResetObjectListForTests();
}

}  // namespace
