// Composite effects drawn by the GL backend and read back under a fixed camera: an additive
// billboard on a bone shows its texture at the bone's pixel, a ring mesh lies round the
// composite's origin, and what is drawn after the composite finds the depth and cull states the
// frame had before it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/Startup.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "effect/CFXManager.h"
#include "effect/CFXResource.h"
#include "effect/EffectDraw.h"
#include "effect/FxFileWriter.h"
#include "fakes/GlReadBack.h"
#include "fakes/LogCapture.h"
#include "model/AseFileWriter.h"
#include "model/D3DModel.h"
#include "platform/base/Random.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/image/ImageCodec.h"
#include "ui/InterfaceTexture.h"
#include "world/map/WorldState.h"

namespace {

using namespace platform::gfx;
namespace fs = std::filesystem;
namespace img = platform::gfx::image;

// Renders a two-part composite through a GL device into a 128 by 128 target and compares single
// pixels. The fixture writes texture, billboard, mesh and composite files into a scratch install
// tree, then brings up the device, the pools and the effect registry. Each test writes the index,
// creates effect 1, attaches it to a hand-made skeleton, updates, renders and reads back. The
// effects get their camera from process-wide sources while Begin sets an equal view on the device,
// so the two must agree. Tear-down undoes the globals before the objects they point to are gone.
constexpr int kSize = 128;
constexpr uint32_t kClear = 0x202020;

// Frame is handed over as a plain function and cannot carry fixture state, so the matrix lives in
// a static. It outlasts a test, which is why SetUp resets it to identity.
D3DXMATRIX& View() {
    static D3DXMATRIX view;
    return view;
}
// The view-projection stays identity and is not the product of the two; the perspective that
// places the pixels is the one Begin sets on the device.
WorldFrameValues Frame() {
    WorldFrameValues v;
    v.view = View();
    D3DXMatrixIdentity(&v.viewProjection);
    return v;
}

// A square ring in the file's x-z plane (it faces a camera looking along +z): outer half-size 8,
// inner 4.
asefile::Scene RingModel() {
    asefile::Node n;
    n.name = "Ring01";
    n.vertices = {{-8, 0, -8}, {8, 0, -8}, {8, 0, 8}, {-8, 0, 8},
                  {-4, 0, -4}, {4, 0, -4}, {4, 0, 4}, {-4, 0, 4}};
    for (int s = 0; s < 4; ++s) {
        // Corners 0 to 3 are the outer square and 4 to 7 the inner one, so each step joins one
        // side with two triangles. The modulo closes the ring: side 3 uses outer 3 and 0, inner 7
        // and 4.
        const int o0 = s, o1 = (s + 1) % 4, i0 = 4 + s, i1 = 4 + (s + 1) % 4;
        n.faces.push_back({o0, o1, i1, 0, false});
        n.faces.push_back({o0, i1, i0, 0, false});
    }
    asefile::Scene scene;
    scene.nodes = {n};
    return scene;
}

struct CompositeGl : ::testing::Test {
    std::unique_ptr<fakes::LogCapture> scratch;
    IDirect3D9* d3d = nullptr;
    // Tells TearDown how far SetUp came: it is still null when the test was skipped or set-up
    // stopped before a device existed.
    IDirect3DDevice9* dev = nullptr;
    std::unique_ptr<rozu::ResourcePoolRegistry> registry;
    std::unique_ptr<rozu::DeviceResourceSet> pools;
    rozu::D3DXTextureFileLoader loader;
    fs::path install;

    // Binary mode keeps the line endings of the text exactly as the file writers produced them.
    void Write(const std::string& below, const std::string& text) {
        fs::create_directories((install / below).parent_path());
        std::ofstream(install / below, std::ios::binary) << text;
    }

    void SetUp() override {
        if (const char* why = fakes::GlDeviceUnavailable())
            GTEST_SKIP() << why;
        scratch = std::make_unique<fakes::LogCapture>();
        install = scratch->Dir() / "Install";
        fs::create_directories(install / "client");
        fs::create_directories(install / "datas" / "effect" / "amd");
        img::Image t = img::Image::Create(img::Format::A8R8G8B8, 8, 8);
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                t.SetPixel32(x, y, 0xFF00C000u);
        ASSERT_EQ(img::SaveToFile((install / "datas/effect/green.dxt").string(), t,
                                  img::FileFormat::Dds),
                  img::Status::Ok);
        BillboardDefinition b = BillboardDefinition::FileDefaults();
        b.maxChildren = 1;
        b.childrenPerEmission = 1;
        // Far longer than the 0.01 of time the tests play, so the single spark is still alive when
        // it is drawn.
        b.childLifeMin = b.childLifeMax = 100;
        b.blendType = 2;
        b.colorKeys = {{0, 0xFFFFFFFFu}};
        b.scaleKeys = {{0, 3, 3}};
        b.textureName = b.textureToLoad = "..\\datas\\effect\\green.dxt";
        b.divideX = b.divideY = b.frameCount = 1;
        b.frameDelay = 0.1f;
        Write("datas/fx/spot.txt", WriteBillboardFile(b));
        Write("datas/effect/amd/ring.amd", asefile::WriteAseModel(RingModel()));
        FxmFields f;
        // Applies to objects that name no bone of their own: the spot takes the spine, while the
        // ring opts out with NONE and stays at the model's place.
        f.followBone = "Bip01 Spine";
        FxmObjectFields spot;
        spot.file = "..\\datas\\fx\\spot.txt";
        spot.blend = "ADDBLEND";
        FxmObjectFields ring;
        ring.mesh = true;
        ring.file = "..\\datas\\effect\\amd\\ring.amd";
        ring.followBone = "NONE";
        ring.blend = "ALPHABLEND";
        f.objects = {spot, ring};
        Write("datas/fx/glow.fxm", WriteFxmFile(f));
        // The data paths start with "..\datas", so the current directory must be a sibling of the
        // datas folder.
        fs::current_path(install / "client");
        // The files above were written with std streams, behind the back of the platform file
        // layer, which may hold an older listing.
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
        // The lambda captures the fixture, so TearDown has to replace it before the pools and the
        // fixture go away.
        FX::SetFXResourceSource([this] {
            return FX::FXResourceSource{dev, &pools->texturePool1, &pools->vertexBufferPool};
        });
        // The registry is a single instance shared by the whole process and may still hold what an
        // earlier test loaded.
        FX::CFXResource::GetInstance().ResetForTests();
        FX::CFXResource::GetInstance().InitializeResource();
        D3DXMatrixIdentity(&View());
        SetWorldFrameSource(&Frame);
        FX::SetPreGameCamera({0, 0, 0}, {0, 0, 1});
        // A fixed seed makes the random draws of a run repeatable.
        platform::base::crt_srand(1);
    }
    void TearDown() override {
        if (!dev) {
            if (d3d)
                d3d->Release();
            return;
        }
        FX::ClearPreGameCamera();
        SetWorldFrameSource(nullptr);
        // A Direct3D device holds references to the texture and stream bound to it; unbinding them
        // lets the pools free those resources.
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
        // The returned count must reach 0: any resource still holding the device would keep it
        // above that.
        EXPECT_EQ(dev->Release(), 0u);
        d3d->Release();
        ResetStartupValuesForTests();
        InterfaceTextureQuality() = 1;
        fs::current_path(scratch->Dir());
        scratch.reset();
    }

    void Begin() {
        D3DXMATRIX projection, view;
        D3DXMatrixIdentity(&view);
        // With a right-angle field of view and a square target, the half-width seen at depth z is
        // z units, or 64 pixels. At depth 32 one unit is 2 pixels, so x = -16 lands at 64 - 32 =
        // 32.
        D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 2, 1.0f, 1.0f, 1000.0f);
        dev->SetTransform(D3DTS_VIEW, FX::AsDeviceMatrix(view));
        dev->SetTransform(D3DTS_PROJECTION, FX::AsDeviceMatrix(projection));
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | kClear, 1.0f, 0);
        dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        dev->BeginScene();
    }

    // The composite attached to a model whose spine bone stands at (-16, 16, 32) and whose own
    // place is (0, 0, 32).
    CFXManager* Glow(ModelInstance& inst, BoneNode& root) {
        root.name = "Bip01";
        root.index = 0;
        root.child = std::make_unique<BoneNode>();
        root.child->name = "Bip01 Spine";
        root.child->index = 1;
        // The instance stores a bare pointer, so the caller's root must outlive every update of
        // the attached effect.
        inst.skeletonRoot = &root;
        inst.boneMatrices.resize(2);
        // The bone matrix holds no depth; the 32 comes from the model's own position on the next
        // line, and the two together give (-16, 16, 32).
        D3DXMatrixTranslation(&inst.boneMatrices[1], -16, 16, 0);
        inst.world._43 = 32;
        CFXManager* fx = FX::CFXResource::GetInstance().CreateEffect(FX::FxTable::kMugongAsePc, 1);
        return fx;
    }
};

TEST_F(CompositeGl, TheBillboardShowsAtItsBoneAndTheRingRoundTheOrigin) {
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before ReadIndex opens it.
    std::ofstream(install / "datas/effect/fxIndex.txt") << "<mugong_ase_pc>\n1 glow.fxm\n";
    FX::CFXResource::GetInstance().ReadIndex("..\\datas\\effect\\fxIndex.txt");
    ModelInstance inst;
    BoneNode root;
    CFXManager* fx = Glow(inst, root);
    ASSERT_NE(fx, nullptr);
    ASSERT_EQ(fx->ChildCount(), 2);
    fx->AttachToModel(&inst);
    fx->Update(0.01f);  // the spark spawns
    fx->Update(0.0f);
    Begin();
    fx->Render();
    dev->EndScene();
    const fakes::BackBuffer bb = fakes::ReadBackBuffer(dev, kSize, kSize);
    ASSERT_TRUE(bb.ok);
    // The bone at (-16, 16, 32): a quarter of the way in from the top-left corner. Added to the
    // clear colour: green 0xC0 + 0x20.
    EXPECT_TRUE(fakes::NearRgb(bb.At(32, 32), 0x20E020, 8)) << std::hex << bb.At(32, 32);
    // The ring at the origin (0, 0, 32): 4 to 8 units out is 8 to 16 pixels from the centre.
    const int c = kSize / 2;
    EXPECT_TRUE(fakes::NearRgb(bb.At(c, c), kClear, 2)) << std::hex << bb.At(c, c);
    // Twelve pixels are 6 units, the middle of the band, which leaves a margin to both edges on
    // all four sides.
    for (auto [x, y] : {std::pair{c + 12, c}, std::pair{c - 12, c}, std::pair{c, c + 12},
                        std::pair{c, c - 12}})
        EXPECT_TRUE(fakes::NearRgb(bb.At(x, y), 0xFFFFFF, 8)) << x << "," << y << std::hex << " "
                                                               << bb.At(x, y);
    EXPECT_TRUE(fakes::NearRgb(bb.At(c + 40, c + 40), kClear, 2));
    fx->Release();
    delete fx;
}

TEST_F(CompositeGl, AQuadDrawnAfterTheCompositeKeepsTheEarlierDepthAndCullStates) {
    std::ofstream(install / "datas/effect/fxIndex.txt") << "<mugong_ase_pc>\n1 glow.fxm\n";
    FX::CFXResource::GetInstance().ReadIndex("..\\datas\\effect\\fxIndex.txt");
    ModelInstance inst;
    BoneNode root;
    CFXManager* fx = Glow(inst, root);
    ASSERT_NE(fx, nullptr);
    fx->AttachToModel(&inst);
    fx->Update(0.01f);
    Begin();
    // These values are the reverse of what the children set while drawing, so a state that is not
    // put back shows in the triangles below.
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    dev->SetRenderState(D3DRS_ZENABLE, 0);
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    dev->SetRenderState(D3DRS_FOGENABLE, 0);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    fx->Render();  // its children turn depth on and culling to counter-clockwise
    // Nothing passes a depth test against 0 now; only an unchanged "depth off" lets the quads in.
    dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.0f, 0);
    struct V {
        float x, y, z;
        uint32_t c;
    };
    // Left: clockwise on the screen (culled under the earlier clockwise culling); right:
    // counter-clockwise (kept).
    const V cw[3] = {{-30, 30, 40, 0xFFFF0000u}, {-10, 30, 40, 0xFFFF0000u}, {-10, 10, 40, 0xFFFF0000u}};
    const V ccw[3] = {{10, 30, 40, 0xFF0000FFu}, {30, 10, 40, 0xFF0000FFu}, {30, 30, 40, 0xFF0000FFu}};
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    dev->SetTransform(D3DTS_WORLD, FX::AsDeviceMatrix(id));
    dev->SetTexture(0, nullptr);
    // Takes the colour from the vertices alone, so no texture stage setting left by the composite
    // can tint the result.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(V));
    dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(V));
    dev->EndScene();
    const fakes::BackBuffer bb = fakes::ReadBackBuffer(dev, kSize, kSize);
    ASSERT_TRUE(bb.ok);
    // The triangles' inner corners: (-14, 26) and (26, 26) at depth 40.
    const int lx = kSize / 2 + int(-14.0f / 40 * kSize / 2), rx = kSize / 2 + int(26.0f / 40 * kSize / 2);
    // The points sit inside the triangles, away from their edges: 26 / 40 x 64 = 41.6, cut to 41,
    // gives row 23 and right column 105; -22.4 gives left column 42.
    const int y = kSize / 2 - int(26.0f / 40 * kSize / 2);
    EXPECT_TRUE(fakes::NearRgb(bb.At(rx, y), 0x0000FF, 8)) << std::hex << bb.At(rx, y);
    // The wide tolerance makes this check stricter, because a pixel merely close to red also
    // counts as drawn.
    EXPECT_FALSE(fakes::NearRgb(bb.At(lx, y), 0xFF0000, 40)) << std::hex << bb.At(lx, y);
    fx->Release();
    delete fx;
}

}  // namespace
