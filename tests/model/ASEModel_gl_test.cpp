// An ".amd" effect model drawn by the GL backend and read back: a one-node quad whose material
// names a pooled ".dxt" texture of one colour, drawn with the fixed additive blend over a grey
// frame. The blend adds source x source colour, so the quad's pixels gain the square of the
// texture colour times the visibility and every other pixel stays grey.
#include <gtest/gtest.h>

#include <memory>

#include "app/Startup.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "core/Texture.h"
#include "core/VertexBuffer.h"
#include "fakes/GlReadBack.h"
#include "framework/Log.h"
#include "model/ASEModel.h"
#include "model/AseFileWriter.h"

namespace {

using namespace platform::gfx;

constexpr UINT kSize = 64;
constexpr uint32_t kGrey = 0x404040;

struct AseGl : ::testing::Test {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    std::unique_ptr<rozu::ResourcePoolRegistry> registry;
    std::unique_ptr<rozu::DeviceResourceSet> pools;
    std::unique_ptr<rozu::cVertexBuffer> buffer;
    rozu::cTexture* texture = nullptr;

    void SetUp() override {
        if (const char* why = fakes::GlDeviceUnavailable())
            GTEST_SKIP() << why;
        d3d = CreateGlDirect3D();
        ASSERT_NE(d3d, nullptr);
        ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kSize, kSize, &dev), D3D_OK);
        rozu::Engine().d3d = d3d;
        rozu::Engine().device = dev;
        safe_strcpy(InstallRoot(), "C:\\Game", kInstallRootSize);
        registry = std::make_unique<rozu::ResourcePoolRegistry>();
        pools = std::make_unique<rozu::DeviceResourceSet>();
        pools->RegisterPools();
        buffer = std::make_unique<rozu::cVertexBuffer>();
        ASSERT_TRUE(buffer->Create(kAseSharedBufferVertices, sizeof(AseDrawVertex),
                                   rozu::kBufferDynamic, kAseDrawFvf, nullptr));
        // The registered texture the material's path names: pure red.
        texture = pools->texturePool1.CreateResource("c:\\game\\datas\\effect\\amd\\quad.dxt");
        ASSERT_NE(texture, nullptr);
        ASSERT_TRUE(texture->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED));
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(texture->Texture2D()->LockRect(0, &lr, nullptr, 0), D3D_OK);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
                    0xFFFF0000u;
        texture->Texture2D()->UnlockRect(0);
    }
    void TearDown() override {
        if (!dev) {
            if (d3d)
                d3d->Release();
            return;
        }
        buffer.reset();
        if (texture)
            texture->Release();
        pools->DestroyPooledResources();
        pools->UnregisterPools();
        pools.reset();
        registry.reset();
        dev->SetTexture(0, nullptr);
        dev->SetStreamSource(0, nullptr, 0, 0);
        rozu::Engine().device = nullptr;
        rozu::Engine().d3d = nullptr;
        EXPECT_EQ(dev->Release(), 0u);
        d3d->Release();
        ResetStartupValuesForTests();
    }

    // The quad covers the middle half of the screen in clip space (file y is the engine's z).
    std::string QuadFile(float visibility) const {
        asefile::Node n;
        n.name = "Quad";
        n.vertices = {
            {-0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, -0.5f}};
        n.faces = {{0, 1, 2, 0, false}, {0, 2, 3, 0, false}};
        n.materialRef = 7;
        if (visibility < 1.0f)
            n.visibilityKeys = {{0, visibility}};
        asefile::Scene s;
        s.materials = {{7, {"C:\\maps\\Quad.TGA"}, false}};
        s.nodes = {n};
        return asefile::WriteAseModel(s);
    }

    fakes::BackBuffer DrawAndRead(float visibility) {
        CASEModel m;
        m.SetDevice(dev, buffer.get());
        m.SetTexturePool(&pools->texturePool1);
        m.LoadText(QuadFile(visibility));
        EXPECT_EQ(m.MeshCount(), 1);
        EXPECT_EQ(m.Meshes()->texture, texture);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        dev->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&identity));
        dev->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&identity));
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | kGrey, 1.0f, 0);
        dev->BeginScene();
        float time = 0;
        bool visible = true;
        D3DXMATRIX world = identity, a = identity, b = identity, c = identity;
        m.Render(time, world, a, b, c, visible);
        dev->EndScene();
        return fakes::ReadBackBuffer(dev, kSize, kSize);
    }
};

TEST_F(AseGl, RenderAddsTheSquaredTextureColourInsideTheQuadOnly) {
    struct Case {
        float visibility;
        uint32_t inside;
    };
    // Red 255 x 255 added to 0x40 saturates; at visibility 0.5 the source is 128 and adds
    // 128 x 128 / 255 = 64.
    const Case cases[] = {{1.0f, 0xFF4040}, {0.5f, 0x804040}};
    for (const Case& c : cases) {
        const fakes::BackBuffer bb = DrawAndRead(c.visibility);
        ASSERT_TRUE(bb.ok);
        EXPECT_TRUE(fakes::NearRgb(bb.At(kSize / 2, kSize / 2), c.inside, 6))
            << std::hex << bb.At(kSize / 2, kSize / 2);
        for (auto [x, y] : {std::pair{2, 2}, std::pair{int(kSize) - 3, int(kSize) / 2},
                            std::pair{int(kSize) / 2, 3}})
            EXPECT_TRUE(fakes::NearRgb(bb.At(x, y), kGrey, 2)) << std::hex << bb.At(x, y);
    }
}

}  // namespace
