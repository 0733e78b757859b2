// Meshes drawn by the GL backend and read back from the back buffer: a static textured mesh
// with its colour stream shows texture x vertex colour; a morph unit through the stand-in of
// "TWEEN_VS.vsh" puts its vertices where frame 0 has them at fraction 0 and frame 1 at 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "WorldSections.h"
#include "app/Startup.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "core/Texture.h"
#include "fakes/CoreDevice.h"
#include "fakes/GlReadBack.h"
#include "framework/ObjectList.h"
#include "platform/base/MessageBox.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "world/map/MapFile.h"
#include "world/map/MapTextures.h"
#include "world/map/WorldState.h"
#include "world/mesh/CMesh.h"
#include "world/mesh/CMeshMng.h"
#include "world/mesh/MapSectionFormat.h"

namespace {

using namespace platform::gfx;
using mapformat::RenderUnitVertex;

// Draws small meshes on a Direct3D 9 device backed by OpenGL and checks single pixels of the back
// buffer. A test fills a texture, writes render unit and mesh sections in memory, loads units
// before meshes and makes the colour buffers, without which a mesh is not drawn. Positions are
// given straight in clip space under identity view and projection, so Px and Py tell which pixel a
// point lands on. The fixture owns the device and must destroy what was made on it first.
constexpr UINT kSize = 256;

// Zero frame seconds keep the clocks still, so a morph clock set by a test is the one the draw
// uses.
WorldFrameValues IdentityFrame() {
    WorldFrameValues v;
    D3DXMatrixIdentity(&v.view);
    D3DXMatrixIdentity(&v.viewProjection);
    v.frameSeconds = 0.0f;
    return v;
}

// Answers texture id 0 with its single entry and other ids with null. The entry only points to a
// texture; the fixture's SolidTexture creates and keeps it.
class GlTextures : public OBJECT, public MapTextureSet {
public:
    GlTextures() : OBJECT(false) { classId = ObjectClassId::kTextureManager; }
    CTexture* FindTexture(int32_t id) override { return id == 0 ? &entry : nullptr; }
    CTexture entry;
};

// The tolerance leaves room for rounding in the texture, colour and blend steps, which may differ
// by a unit or so between drivers.
bool Near(uint32_t a, uint32_t b, int tolerance = 8) {
    return fakes::NearRgb(a, b, tolerance);
}

// A square of half-width h centred at (cx, cy) in clip space.
std::vector<RenderUnitVertex> Square(float cx, float cy, float h) {
    // The corners run counter-clockwise from the lower left with y upwards, so the index list 0 1
    // 2, 0 2 3 makes two triangles sharing the diagonal 0-2. Depth 0.5 lies inside Direct3D's 0 to
    // 1 range.
    return {{{cx - h, cy - h, 0.5f}, {0, 0, -1}, 0, 0},
            {{cx + h, cy - h, 0.5f}, {0, 0, -1}, 1, 0},
            {{cx + h, cy + h, 0.5f}, {0, 0, -1}, 1, 1},
            {{cx - h, cy + h, 0.5f}, {0, 0, -1}, 0, 1}};
}

struct MeshGl : ::testing::Test {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    std::unique_ptr<rozu::ResourcePoolRegistry> registry;
    std::unique_ptr<rozu::DeviceResourceSet> pools;
    std::unique_ptr<GlTextures> textures;
    std::unique_ptr<rozu::cTexture> texture;
    std::unique_ptr<CRenderUnitMng> units;
    std::unique_ptr<CMeshMng> meshes;
    std::filesystem::path root;
    std::string savedRoot;
    // The light-glow textures every mesh section loads.
    std::unique_ptr<fakes::CoreTextureLoader> files;

    void SetUp() override {
        // Without a display the test is skipped, but TearDown still runs. It tells the cases apart
        // by the two pointers: both null here, or only d3d set when creating the device failed.
        d3d = CreateGlDirect3D();
        if (!d3d)
            GTEST_SKIP() << "no display with OpenGL 2.1";
        ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kSize, kSize, &dev), D3D_OK);
        // The engine context gets the device before the pools, managers and textures are made,
        // because those create their resources on it.
        rozu::Engine().d3d = d3d;
        rozu::Engine().device = dev;
        ResetObjectListForTests();
        ResetWorldStateForTests();
        SetWorldFrameSource(&IdentityFrame);
        registry = std::make_unique<rozu::ResourcePoolRegistry>();
        pools = std::make_unique<rozu::DeviceResourceSet>();
        pools->RegisterPools();
        textures = std::make_unique<GlTextures>();
        // Copies the text out of the global buffer, which is overwritten below, so that TearDown
        // can put the old path back.
        savedRoot = InstallRoot();
        // The process id keeps test processes running at the same time out of each other's
        // directories.
        root = std::filesystem::temp_directory_path() / ("world_gl_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "datas" / "ZURData");
        std::FILE* f = std::fopen((root / "datas" / "ZURData" / "TWEEN_VS.vsh").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("vs.1.1\n", f);
        // Closing flushes the shader text to disk before a manager can open the file.
        std::fclose(f);
        std::snprintf(InstallRoot(), kInstallRootSize, "%s/", root.string().c_str());
        files = std::make_unique<fakes::CoreTextureLoader>();
        for (const char* name : kGlowTextureNames)
            files->AddFile(MapDataFilePath(name), 4, 4);
    }
    void TearDown() override {
        if (!dev) {
            if (d3d)
                d3d->Release();
            return;
        }
        // Objects go in the reverse order of their dependence: meshes before units, the texture
        // after the entry that points to it, then the pools and last the registry. The device must
        // outlive them because they hold resources made on it.
        meshes.reset();
        units.reset();
        textures->entry.texture = nullptr;  // the test owns the texture, not the entry
        texture.reset();
        files.reset();
        textures.reset();
        pools->DestroyPooledResources();
        pools->UnregisterPools();
        pools.reset();
        registry.reset();
        // The device keeps references to what is bound to it. Unbinding the texture, shader,
        // declaration, streams and indices lets those objects go before the device itself is
        // released.
        dev->SetTexture(0, nullptr);
        dev->SetVertexShader(nullptr);
        dev->SetVertexDeclaration(nullptr);
        for (UINT s = 0; s < 6; ++s)
            dev->SetStreamSource(s, nullptr, 0, 0);
        dev->SetIndices(nullptr);
        rozu::Engine().device = nullptr;
        // A count of 0 proves that nothing still holds the device. A resource left alive by a test
        // would show up here.
        EXPECT_EQ(dev->Release(), 0u);
        d3d->Release();
        SetWorldFrameSource(nullptr);
        ResetWorldStateForTests();
        ResetObjectListForTests();
        std::snprintf(InstallRoot(), kInstallRootSize, "%s", savedRoot.c_str());
        std::filesystem::remove_all(root);
    }

    // With one colour in the 2 x 2 texels, filtering and texture coordinates cannot change the
    // sampled value, so the pixel checks depend only on colour and position.
    void SolidTexture(uint32_t argb) {
        texture = std::make_unique<rozu::cTexture>();
        ASSERT_TRUE(texture->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED));
        D3DLOCKED_RECT lr{};
        texture->Texture2D()->LockRect(0, &lr, nullptr, 0);
        // Rows are Pitch bytes apart, which may be more than the 8 bytes of two texels, so the row
        // step is taken in bytes before the cast.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
                    argb;
        texture->Texture2D()->UnlockRect(0);
        textures->entry.texture = texture.get();
        textures->entry.twoSided = 1;
        textures->entry.id = 0;
    }

    // The vertexShaders value goes to both managers, 1 for the morph path and 0 for the fixed one.
    // The four colours written per phase match the four corners of Square, so the unit must have
    // exactly four vertices.
    void Build(const datatool::RenderUnitDesc& unit, uint32_t diffuse, int vertexShaders) {
        MapFileVersion() = 1.4f;
        const auto ub = datatool::RenderUnitSection({unit}, 1.4f);
        units = std::make_unique<CRenderUnitMng>();
        units->Init(dev, vertexShaders);
        MapFileReader ur(ub.data(), ub.size());
        ASSERT_TRUE(units->Load(ur));
        datatool::MeshSectionDesc d;
        datatool::MeshDesc m;
        m.meshId = 1;
        m.unitId = unit.id;
        datatool::FillMeshColours(m, 4, diffuse, 0);
        d.meshes = {m};
        const auto mb = datatool::MeshSection(d, 1.4f);
        meshes = std::make_unique<CMeshMng>();
        MapFileReader mr(mb.data(), mb.size());
        ASSERT_TRUE(meshes->Load(mr, dev, vertexShaders));
        // Set before the colour buffer is made, since that step blends the colours for the current
        // time of day.
        TimeOfDay().blend = 0.0f;
        ASSERT_TRUE(meshes->FindMesh(1)->EnsureColourBuffer());
        ASSERT_NE(meshes->FindMesh(1)->ColourBuffer(), nullptr);
    }

    // Draws the mesh once over a black frame and reads the back buffer.
    std::vector<uint32_t> DrawAndRead(CMesh& mesh) {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        dev->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&identity));
        dev->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&identity));
        // Lighting would replace the vertex colours with lit ones. The depth test is off because a
        // single flat mesh needs none and only the colour target is cleared.
        dev->SetRenderState(D3DRS_LIGHTING, 0);
        dev->SetRenderState(D3DRS_ZENABLE, 0);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        mesh.Draw();
        dev->EndScene();
        return fakes::ReadBackBuffer(dev, kSize, kSize).px;
    }
};

// Clip x, y to the pixel of the 256 x 256 target.
int Px(float x) {
    // Maps -1 to 0 and 0 to 128. An x of 1 gives 256, one past the last pixel, so callers must
    // stay below 1.
    return int((x + 1.0f) * 0.5f * kSize);
}
int Py(float y) {
    // Clip y points up while rows count down from the top: y 0.6 gives 0.4 x 0.5 x 256 = 51.
    return int((1.0f - y) * 0.5f * kSize);
}

TEST_F(MeshGl, AStaticMeshShowsTextureTimesVertexColour) {
    SolidTexture(0xFFFF8040);
    datatool::RenderUnitDesc u;
    u.id = 3;
    // Half-width 0.5 covers pixels 64 to 192 both ways, so (128, 128) and (80, 170) lie inside and
    // (20, 20) and (220, 128) outside.
    u.vertices = Square(0, 0, 0.5f);
    u.indices = {0, 1, 2, 0, 2, 3};
    Build(u, 0xFF80FF80, 0);
    CMesh* mesh = meshes->FindMesh(1);
    const auto px = DrawAndRead(*mesh);
    auto at = [&](int x, int y) { return px[y * kSize + x] & 0xFFFFFF; };
    // 0xFF8040 x 0x80FF80 per channel.
    EXPECT_TRUE(Near(at(128, 128), 0x808020)) << std::hex << at(128, 128);
    EXPECT_TRUE(Near(at(80, 170), 0x808020)) << std::hex << at(80, 170);
    EXPECT_TRUE(Near(at(20, 20), 0x000000)) << std::hex << at(20, 20);
    EXPECT_TRUE(Near(at(220, 128), 0x000000)) << std::hex << at(220, 128);
}

TEST_F(MeshGl, AMorphUnitThroughTheShaderStandInFollowsItsFrames) {
    SolidTexture(0xFFFFFFFF);
    datatool::RenderUnitDesc u;
    u.id = 4;
    u.morph = 1;
    // Each of the two frames lasts 1,000 ticks: frame 0 until frame 1 starts, frame 1 until this
    // length.
    u.morphLength = 2000;
    u.frames = {{0, Square(-0.5f, 0, 0.2f)}, {1000, Square(0.5f, 0, 0.2f)}};
    u.indices = {0, 1, 2, 0, 2, 3};
    Build(u, 0xFFFF0000, 1);
    CMesh* mesh = meshes->FindMesh(1);
    // Makes sure the shader path is really in use; otherwise the pixels below could come from
    // another way of morphing.
    ASSERT_EQ(mesh->morphShaderFlag, 1);
    ASSERT_NE(mesh->morphShader, nullptr);
    struct Case {
        float clock;
        float centreX;  // where the square must be
    };
    // Clock 0: frame 0 at fraction 0; just before 1,000: fraction 1 towards frame 1; 1,000:
    // frame 1 itself.
    const Case cases[] = {{0.0f, -0.5f}, {999.99f, 0.5f}, {1000.0f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        mesh->morphClock = c.clock;
        const auto px = DrawAndRead(*mesh);
        auto at = [&](float x, float y) { return px[Py(y) * kSize + Px(x)] & 0xFFFFFF; };
        EXPECT_TRUE(Near(at(c.centreX, 0), 0xFF0000)) << std::hex << at(c.centreX, 0);
        // The offset 0.15 is near the corner of the 0.2 half-width, so a square of the wrong size
        // fails even when its centre is right.
        EXPECT_TRUE(Near(at(c.centreX + 0.15f, 0.15f), 0xFF0000));
        // The mirrored point is where the other frame's square would be, and the middle is where a
        // half-done blend would be. Both must stay black.
        EXPECT_TRUE(Near(at(-c.centreX, 0), 0x000000)) << std::hex << at(-c.centreX, 0);
        EXPECT_TRUE(Near(at(0, 0), 0x000000)) << std::hex << at(0, 0);
    }
}

// The two passes of the mesh manager: pass 0 draws an opaque mesh; pass 1 blends a see-through
// mesh at its alpha over it and adds a camera-facing glow.
TEST_F(MeshGl, PassZeroDrawsOpaquePassOneBlendsAndAddsAGlow) {
    SolidTexture(0xFFFFFFFF);
    // The glow mesh below has light type 3, and this file supplies its texture.
    files->AddFile(MapDataFilePath("PLTYPE_3.d2s"), 4, 4, D3DRTYPE_TEXTURE, 0x80);
    MapFileVersion() = 1.4f;
    datatool::RenderUnitDesc opaque, seeThrough;
    opaque.id = 1;
    opaque.vertices = Square(-0.3f, 0, 0.4f);  // x -0.7 .. 0.1
    opaque.indices = {0, 1, 2, 0, 2, 3};
    seeThrough.id = 2;
    seeThrough.vertices = Square(0.3f, 0, 0.4f);  // x -0.1 .. 0.7, overlapping
    // Moves the see-through square nearer than the opaque one at 0.5, so the depth test lets it
    // through where the two overlap.
    for (auto& v : seeThrough.vertices)
        v.position[2] = 0.4f;
    seeThrough.indices = opaque.indices;
    const auto ub = datatool::RenderUnitSection({opaque, seeThrough}, 1.4f);
    units = std::make_unique<CRenderUnitMng>();
    units->Init(dev, 0);
    MapFileReader ur(ub.data(), ub.size());
    ASSERT_TRUE(units->Load(ur));
    datatool::MeshSectionDesc d;
    datatool::MeshDesc a, b, glow;
    a.meshId = 1;
    a.unitId = 1;
    datatool::FillMeshColours(a, 4, 0xFFFF0000, 0);
    b.meshId = 2;
    b.unitId = 2;
    b.kind = mapformat::kMeshSeeThrough;
    datatool::FillMeshColours(b, 4, 0xFF0000FF, 0);
    // The glow quad is 4 units wide: scaled to 0.4 and placed at (0, 0.6), in front.
    glow.meshId = 3;
    glow.kind = mapformat::kMeshLightGlow;
    glow.lightType = 3;
    // Scale 0.1 with the shift in the last row makes the quad cover x -0.2 to 0.2 and y 0.4 to
    // 0.8. The squares end at y 0.4, so the glow's centre has only black behind it.
    glow.world = {0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0.6f, 0.3f, 1};
    d.meshes = {a, b, glow};
    const auto mb = datatool::MeshSection(d, 1.4f);
    meshes = std::make_unique<CMeshMng>();
    MapFileReader mr(mb.data(), mb.size());
    ASSERT_TRUE(meshes->Load(mr, dev, 0));
    TimeOfDay().blend = 0.0f;
    // Only the two solid meshes need a colour buffer; the glow is drawn without one.
    for (int id : {1, 2})
        ASSERT_TRUE(meshes->FindMesh(id)->EnsureColourBuffer());
    // Evening at its end: the glow quads at full alpha.
    TimeOfDay().fromPhase = TimePhase::kEvening;
    TimeOfDay().blend = 1.0f;
    // The manager works out the glow alpha when this message arrives, so the phase and blend have
    // to be set before it.
    meshes->OnMessage(MeshManagerMessage::kTimeOfDayStep, 0, 0);
    ASSERT_EQ(meshes->GlowAlpha(), 255);
    // The draw lists are filled by hand here, one mesh per list, so the test decides what the two
    // passes find.
    meshes->AddToDrawList(MeshDrawList::kOpaque, meshes->FindMesh(1));
    meshes->AddToDrawList(MeshDrawList::kSeeThrough, meshes->FindMesh(2));
    meshes->AddToDrawList(MeshDrawList::kGlow, meshes->FindMesh(3));
    meshes->FindMesh(2)->alpha = 128;

    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    dev->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&identity));
    dev->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&identity));
    // The depth buffer is cleared as well, unlike in DrawAndRead, because these meshes overlap at
    // different depths.
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    dev->BeginScene();
    meshes->Render(0);
    dev->EndScene();
    const auto first = fakes::ReadBackBuffer(dev, kSize, kSize).px;
    // There is no clear between the passes: pass 1 has to blend over the picture and the depth
    // values that pass 0 left.
    dev->BeginScene();
    meshes->Render(1);
    dev->EndScene();
    const auto second = fakes::ReadBackBuffer(dev, kSize, kSize).px;
    auto at = [](const std::vector<uint32_t>& px, float x, float y) {
        return px[Py(y) * kSize + Px(x)] & 0xFFFFFF;
    };
    EXPECT_TRUE(Near(at(first, -0.5f, 0), 0xFF0000)) << std::hex << at(first, -0.5f, 0);
    EXPECT_TRUE(Near(at(first, 0.5f, 0), 0x000000)) << "pass 0 leaves the see-through mesh";
    // The see-through mesh at alpha 128: half blue over black, and over the opaque red both mix.
    EXPECT_TRUE(Near(at(second, 0.5f, 0), 0x000080)) << std::hex << at(second, 0.5f, 0);
    // Alpha 128 is 128 / 255 = 0.502: blue becomes 128 (0x80) and the red beneath keeps 255 x
    // 0.498 = 127 (0x7F).
    EXPECT_TRUE(Near(at(second, 0.0f, 0), 0x7F0080)) << std::hex << at(second, 0.0f, 0);
    EXPECT_TRUE(Near(at(second, -0.5f, 0), 0xFF0000)) << std::hex << at(second, -0.5f, 0);
    // The glow adds its texture (0x80 grey) times its alpha (0x80): brighter than the black
    // around it.
    EXPECT_TRUE(Near(at(second, 0.0f, 0.6f), 0x404040)) << std::hex << at(second, 0.0f, 0.6f);
    EXPECT_TRUE(Near(at(second, 0.0f, 0.9f), 0x000000)) << std::hex << at(second, 0.0f, 0.9f);
}

}  // namespace
