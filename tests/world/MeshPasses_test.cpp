// The mesh manager's run time: recolouring in steps, cloth steps per frame, the glow alphas of
// the time of day, the passes' glows by day and by night with the heat haze, hiding the
// removable meshes, glow texture sizes and the bump map of the heat haze.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "OctreeTestEnv.h"
#include "core/Texture.h"
#include "app/Startup.h"
#include "platform/base/MessageBox.h"
#include "platform/gfx/TestControl.h"
#include "world/map/MapNumbers.h"
#include "world/terrain/CTerrain.h"

namespace {

using namespace worldtest;
using platform::gfx::D3DXVECTOR3;

// Counts Simulate calls across all CountingCloth objects. It is a global because the manager makes
// the cloth through a plain factory function, so the test holds no object to ask. The test sets it
// to zero just before the pass it measures.
int g_simulations = 0;
float g_lastStep = 0.0f;
// Skips exactly the 4 bytes that the cloth test puts into clothRecord. Any other length would
// leave the reader in the wrong place for what follows in the section.
struct CountingCloth : MeshClothFlag {
    bool LoadFromMap(MapFileReader& file) override { return file.Skip(4); }
    void Simulate(float step) override {
        ++g_simulations;
        g_lastStep = step;
    }
    void UpdateVertices() override {}
    void Draw(const platform::gfx::D3DXMATRIX&) override {}
};
// Hands over a new object by raw pointer. Nothing in this file deletes it, so ownership goes to
// whoever called the factory.
MeshClothFlag* MakeCloth() {
    return new CountingCloth;
}

struct MeshPassTest : OctreeFixture {
    // The factory and the texture detail outlive a single test, so both go back to their defaults
    // here, before the base fixture takes its own state down.
    void TearDown() override {
        SetClothFlagFactory(nullptr);
        TextureDetailSetting() = 1;
        OctreeFixture::TearDown();
    }
    // A glow quad is a strip of two triangles, so each log entry with count=2 stands for one quad.
    // The log adds up until ClearDeviceLog, so a test clears it before the pass it wants to count.
    int GlowDraws() { return dev->CountLog("DrawPrimitive TRIANGLESTRIP count=2"); }
    // A pass inside a scene, as the frame draws it.
    void Pass(int pass) {
        dev->device->BeginScene();
        meshes->Render(pass);
        dev->device->EndScene();
    }
};

// The terrain keeps the meshes of kinds 0 and 1 around a cell as the recolour list, each
// once, and takes the colour buffers of every other mesh away, the ones listed before included.
TEST_F(MeshPassTest, TheTerrainsRefreshListsTheMeshesAroundACell) {
    BuildMap({PlacedMesh(0, 0, 0, 0), PlacedMesh(1, 0, 0, 0, 1, mapformat::kMeshSeeThrough),
              PlacedMesh(2, 0, 0, 0), PlacedMesh(3, 0, 0, 0), PlacedMesh(4, 0, 0, 0)});
    CTerrain ground(dev->device);
    ground.SetGridSize(64, 64);
    ground.SetMeshManager(meshes.get());
    CMesh* m[5];
    for (int i = 0; i < 5; ++i)
        m[i] = meshes->MeshAt(i);
    m[3]->kind = mapformat::kMeshLightGlow;  // a glow has no colours to keep
    // Mesh 1 stands in two cells on purpose: it must enter the recolour list once, not once per
    // cell.
    ground.CellAt(0, 0)->meshes = {m[0], m[1], m[3]};
    ground.CellAt(1, 0)->meshes = {m[1]};
    ground.CellAt(31, 31)->meshes = {m[4]};  // 31 cells away is still near
    ground.CellAt(40, 0)->meshes = {m[2]};   // too far
    // Mesh 2 starts out listed and with a buffer, as if an earlier refresh had picked it. The list
    // entry and the recolourListed flag are set separately, so the test sets both.
    ASSERT_TRUE(m[2]->EnsureColourBuffer());
    ASSERT_TRUE(meshes->AddToRecolourList(m[2]));
    m[2]->recolourListed = 1;

    ground.RefreshMeshesAround(0, 0);
    // Meshes 0, 1 and 4 make the three. Mesh 3 falls out by its kind and mesh 2 by its distance of
    // 40 cells, so mesh 2 must also lose the flag and the buffer it began with.
    EXPECT_EQ(meshes->RecolourCount(), 3);
    const bool listed[5] = {true, true, false, false, true};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m[i]->recolourListed, listed[i] ? 1 : 0);
        EXPECT_EQ(m[i]->ColourBuffer() != nullptr, listed[i]);
    }
    // A mesh that cannot make its buffer stops the refresh with the cell in the box.
    ground.CellAt(2, 3)->meshes = {m[2]};
    // Without its manager the mesh cannot make a colour buffer, which forces the failure. The
    // pointer is put back at the end of the test, before the fixture takes the world down.
    m[2]->manager = nullptr;
    platform::base::ClearRecordedMessageBoxes();
    ground.RefreshMeshesAround(0, 0);
    const auto boxes = platform::base::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, " REFRESH MESH FAILED x=2 y=3 ");
    m[2]->manager = meshes.get();
}

// 250 meshes need three steps: 101, then 101, then the remaining 48. The time of day message runs
// the first step and each update runs the next, until the cursor is back at 0.
TEST_F(MeshPassTest, RecolouringRunsInStepsOf101) {
    std::vector<datatool::MeshDesc> list;
    for (int i = 0; i < 250; ++i) {
        list.push_back(PlacedMesh(i, 0, 0, 0));
        // The evening colour serves as a marker: a mesh counts as recoloured once its current
        // colour equals this value.
        list.back().diffuse[TimePhase::kEvening].assign(4, 0xFF204060);
    }
    BuildMap(list);
    for (int i = 0; i < 250; ++i) {
        CMesh* m = meshes->MeshAt(i);
        // Adding to the list does not stand in for the flag, so the test sets recolourListed
        // itself, as it does in the terrain test above.
        ASSERT_TRUE(meshes->AddToRecolourList(m));
        m->recolourListed = 1;
    }
    // With both phases at evening and a blend of 0 the mix is exactly the evening colour, so the
    // comparison below needs no tolerance for rounding.
    TimeOfDay().fromPhase = TimeOfDay().toPhase = TimePhase::kEvening;
    TimeOfDay().blend = 0.0f;
    // Looks at the first vertex of each mesh, which is enough to tell whether the mesh has had its
    // turn.
    auto recoloured = [&] {
        int n = 0;
        for (int i = 0; i < 250; ++i)
            n += meshes->MeshAt(i)->currentDiffuse[0] == 0xFF204060u;
        return n;
    };
    meshes->OnMessage(MeshManagerMessage::kTimeOfDayStep, 0, 0);
    EXPECT_EQ(recoloured(), 101);
    meshes->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(recoloured(), 202);
    meshes->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    // The last step finds only 48 meshes left (250 - 202) and must stop at the end of the list
    // rather than run a full 101.
    EXPECT_EQ(recoloured(), 250);
    EXPECT_EQ(meshes->RecolourCursor(), 0);

    // The order matters: clearing the list first drops the listed flags, and the release then
    // takes the buffers of meshes that are no longer listed.
    meshes->ClearRecolourList();
    EXPECT_EQ(meshes->RecolourCount(), 0);
    EXPECT_EQ(meshes->MeshAt(3)->recolourListed, 0);
    meshes->ReleaseUnlistedColourBuffers();
    EXPECT_EQ(meshes->MeshAt(3)->ColourBuffer(), nullptr);
}

// The table fits whole 0.016 s steps in the frame plus one, at most four: 0.040 / 0.016 gives 2,
// so 3 steps, and 0.200 would give 13 but stops at 4. A frame shorter than 0.016 s takes one step
// of its own length, so 0.010 stays 0.010 and a frame of zero still makes one step of zero.
TEST_F(MeshPassTest, ClothStepsPerFrame) {
    struct Case {
        float seconds;
        int steps;
        float step;
    };
    const Case cases[] = {{0.040f, 3, 0.016f}, {0.010f, 1, 0.010f}, {0.200f, 4, 0.016f},
                          {0.016f, 2, 0.016f}, {0.0f, 1, 0.0f}};
    for (const Case& c : cases) {
        const ClothSteps s = ClothStepsFor(c.seconds);
        EXPECT_EQ(s.count, c.steps) << c.seconds;
        EXPECT_FLOAT_EQ(s.step, c.step) << c.seconds;
    }
    // Pass 0 runs them on every cloth flag of its list.
    SetClothFlagFactory(&MakeCloth);
    datatool::MeshDesc cloth = PlacedMesh(1, 0, 0, 50, 1, mapformat::kMeshClothFlag);
    cloth.clothRecord.assign(4, 0);
    // The factory has to be in place before this call, because loading the section makes the cloth
    // object and reads its record.
    Scene({cloth});
    Update();
    TestView().frameSeconds = 0.040f;
    // Reset after the scene and the view update, so the count covers the pass alone. The 0.040 s
    // frame must then give the 3 steps of the table's first row.
    g_simulations = 0;
    Pass(0);
    EXPECT_EQ(g_simulations, 3);
    EXPECT_FLOAT_EQ(g_lastStep, 0.016f);
}

// Evening fades the glow in with blend * 255 and night fades it out with (1 - blend) * 255, cut to
// whole numbers: 0.5 gives 127 and 0.25 at night gives 191. The flicker alpha is 20 lower and
// stops at 0, so a blend of 0.05 gives 12 and 0. Day, dawn and a negative blend change nothing,
// except that heightOnly makes day follow the night formula.
TEST_F(MeshPassTest, GlowAlphaFollowsTheTimeOfDay) {
    struct Case {
        int phase;
        float blend;
        int heightOnly;
        bool changes;
        int normal, flicker;
    };
    const Case cases[] = {
        {TimePhase::kEvening, 0.5f, 0, true, 127, 107}, {TimePhase::kNight, 0.25f, 0, true, 191, 171},
        {TimePhase::kNight, -1.0f, 0, false, 0, 0},     {TimePhase::kDay, 0.5f, 0, false, 0, 0},
        {TimePhase::kDawn, 0.5f, 0, false, 0, 0},       {TimePhase::kDay, 0.25f, 1, true, 191, 171},
        {TimePhase::kEvening, 0.1f, 0, true, 25, 5},    {TimePhase::kEvening, 0.05f, 0, true, 12, 0},
    };
    for (const Case& c : cases) {
        int normal = 0, flicker = 0;
        EXPECT_EQ(GlowAlphaFor(c.phase, c.blend, c.heightOnly, normal, flicker), c.changes);
        // The two outputs are compared only where the function reports a change. In the other rows
        // the return value alone tells the caller to keep its old alphas.
        if (c.changes) {
            EXPECT_EQ(normal, c.normal) << c.phase << " " << c.blend;
            EXPECT_EQ(flicker, c.flicker) << c.phase << " " << c.blend;
        }
    }
    // Message 1046 writes them into the quads.
    Scene({PlacedMesh(1, 0, 0, 50, 1, mapformat::kMeshLightGlow)});
    TimeOfDay().fromPhase = TimePhase::kEvening;
    TimeOfDay().blend = 0.5f;
    meshes->OnMessage(MeshManagerMessage::kTimeOfDayStep, 0, 0);
    EXPECT_EQ(meshes->GlowAlpha(), 127);
    EXPECT_EQ(meshes->FlickerAlpha(), 107);
    // By day GlowAlphaFor reports no change, so the message must leave the 127 from the evening
    // step in place instead of writing zero.
    TimeOfDay().fromPhase = TimePhase::kDay;
    meshes->OnMessage(MeshManagerMessage::kTimeOfDayStep, 0, 0);
    EXPECT_EQ(meshes->GlowAlpha(), 127) << "day keeps the last value";
}

// With the heat haze an ordinary glow is left out by day on map 100 but drawn at night, and on map
// 23500 it is drawn by day as well. Without the haze it is drawn by day too, and a fire glow falls
// back to a single quad.
TEST_F(MeshPassTest, GlowsByDayAndNightWithAndWithoutHeatHaze) {
    struct Case {
        bool heatHaze;
        int phase;
        int32_t map;
        int lightType;
        int draws;
    };
    // A fire glow (type 1) with the heat haze draws its two overlay passes instead of a quad.
    const Case cases[] = {
        {true, TimePhase::kDay, 100, 0, 0},       {true, TimePhase::kNight, 100, 0, 1},
        {true, TimePhase::kDay, 23500, 0, 1},     {false, TimePhase::kDay, 100, 0, 1},
        {true, TimePhase::kEvening, 100, 1, 2},   {false, TimePhase::kNight, 100, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.heatHaze << " " << c.phase << " " << c.map << " "
                                        << c.lightType);
        // The height map file decides whether the manager turns the heat haze on. The file set
        // carries over from row to row, so a row without haze has to remove what an earlier row
        // added, and this must happen before Scene loads the meshes.
        if (c.heatHaze)
            AddGlowFiles(true, 0x40);
        else
            files->files.erase(MapDataFilePath(kHeightMapName));
        datatool::MeshDesc glow = PlacedMesh(1, 0, 0, 50, 1, mapformat::kMeshLightGlow);
        glow.lightType = c.lightType;
        Scene({glow});
        ASSERT_EQ(meshes->HeatHaze(), c.heatHaze ? 1 : 0);
        SetMapNumber(c.map);
        TimeOfDay().fromPhase = c.phase;
        Update();
        // Cleared after the view update, so that GlowDraws counts nothing but the draws of pass 1.
        platform::gfx::ClearDeviceLog(dev->device);
        Pass(1);
        EXPECT_EQ(GlowDraws(), c.draws);
    }
}

// Night is chosen because the table above draws an ordinary glow at night with the heat haze, so a
// count of 0 can be put down to the overlay mode.
TEST_F(MeshPassTest, NothingIsDrawnInTheTerrainsOverlayModeTwo) {
    Scene({PlacedMesh(1, 0, 0, 50, 1, mapformat::kMeshLightGlow)});
    TimeOfDay().fromPhase = TimePhase::kNight;
    Update();
    SetTerrainOverlayModeSource([] { return 2; });
    platform::gfx::ClearDeviceLog(dev->device);
    Pass(1);
    EXPECT_EQ(GlowDraws(), 0);
    SetTerrainOverlayModeSource(nullptr);
    // The log is not cleared between the passes. The first one added no quads, so the 1 counted
    // here belongs to the second pass alone.
    Pass(1);
    EXPECT_EQ(GlowDraws(), 1);
}

// The two removable meshes have flags 0xF0 and 0xF3, which shows that the lowest two bits do not
// keep a mesh from being hidden. Mesh 2 keeps its default flags and must stay opaque.
TEST_F(MeshPassTest, HidingRemovableMeshes) {
    datatool::MeshDesc door = PlacedMesh(1, 0, 0, 50), gate = PlacedMesh(3, 4, 0, 50);
    door.flags = 0xF0;
    gate.flags = 0xF3;
    Scene({door, PlacedMesh(2, 2, 0, 50), gate});
    // Loading alone puts nothing in the draw lists. They are filled by the view update that
    // follows.
    ASSERT_EQ(meshes->DrawCount(MeshDrawList::kOpaque), 0);
    Update();
    ASSERT_EQ(meshes->DrawCount(MeshDrawList::kOpaque), 3);
    // The message moves the meshes between the lists at once, with no view update in between. It
    // keeps their order and changes their kind, which is what later view updates sort by.
    meshes->OnMessage(MeshManagerMessage::kHideRemovable, 0, 0);
    EXPECT_EQ(ListIds(MeshDrawList::kOpaque), std::vector<int32_t>{2});
    EXPECT_EQ(ListIds(MeshDrawList::kSeeThrough), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(meshes->FindMesh(1)->kind, mapformat::kMeshSeeThrough);
    // They fade out over about 0.85 s of updates.
    TestView().frameSeconds = 0.1f;
    for (int i = 0; i < 8; ++i)
        meshes->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    // Eight updates of 0.1 s make 0.8 s, so a little alpha is left. The ninth reaches 0.9 s, past
    // the end of the fade, and the alpha must stop at exactly 0.
    EXPECT_GT(meshes->FindMesh(1)->alpha, 0);
    meshes->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(meshes->FindMesh(1)->alpha, 0);
    // The next view change files them as see-through.
    Update();
    EXPECT_EQ(ListIds(MeshDrawList::kOpaque), std::vector<int32_t>{2});
}

// Taking out index 1 moves the later entry down and clears the slot that falls free, so no stale
// pointer stays behind the new count.
TEST_F(MeshPassTest, RemoveFromListClosesTheGap) {
    CMesh a, b, c;
    CMesh* list[4] = {&a, &b, &c, nullptr};
    int count = 3;
    EXPECT_EQ(CMeshMng::RemoveFromList(1, list, count), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(list[0], &a);
    EXPECT_EQ(list[1], &c);
    EXPECT_EQ(list[2], nullptr);
    // A null entry counts as nothing to remove: the count stays at 1 rather than dropping for a
    // mesh that was not there.
    CMesh* empty[2] = {nullptr, nullptr};
    int none = 1;
    CMeshMng::RemoveFromList(0, empty, none);
    EXPECT_EQ(none, 1) << "an empty entry stays";
}

// With the detail off, a 256 x 256 file comes out at 128 x 128 in a 16-bit format instead of a
// 32-bit one. The setting is read when a texture is loaded, so it is set before each load.
TEST_F(MeshPassTest, GlowTexturesAtHalfSizeWithDetailOff) {
    BuildMap({PlacedMesh(1, 0, 0, 0)});
    files->AddFile(MapDataFilePath("extra.d2s"), 256, 256);
    struct Case {
        int detail;
        platform::gfx::UINT size;
        platform::gfx::D3DFORMAT format;
    };
    const Case cases[] = {{1, 256, platform::gfx::D3DFMT_A8R8G8B8},
                          {0, 128, platform::gfx::D3DFMT_A1R5G5B5}};
    for (const Case& c : cases) {
        TextureDetailSetting() = c.detail;
        rozu::cTexture* t = meshes->LoadLightTexture("extra.d2s");
        ASSERT_NE(t, nullptr);
        platform::gfx::D3DSURFACE_DESC d{};
        ASSERT_EQ(t->GetD3DTexture()->GetLevelDesc(0, &d), platform::gfx::D3D_OK);
        EXPECT_EQ(d.Width, c.size);
        EXPECT_EQ(d.Format, c.format);
        // Dropped from the pool so that the next load reads the file again.
        t->Release();
        t->Release();
    }
    // A name with no file behind it gives a null pointer, so callers have to check the result.
    EXPECT_EQ(meshes->LoadLightTexture("missing.d2s"), nullptr);
    EXPECT_EQ(meshes->LoadLightTexture(""), nullptr);
}

TEST_F(MeshPassTest, AMissingGlowTextureFailsTheSection) {
    // One glow texture is taken away while units and meshes stay valid, so the failed load can
    // only come from the missing file.
    files->files.erase(MapDataFilePath("PLTYPE_1-05.d2s"));
    MapFileVersion() = 1.4f;
    const auto ub = datatool::RenderUnitSection({WallUnit(1, 1.0f)}, 1.4f);
    // The units are loaded before the meshes because the mesh section needs the render units and
    // refuses to load without them.
    units = std::make_unique<CRenderUnitMng>();
    units->Init(dev->device, 0);
    MapFileReader ur(ub.data(), ub.size());
    ASSERT_TRUE(units->Load(ur));
    datatool::MeshSectionDesc d;
    d.meshes = {PlacedMesh(1, 0, 0, 0)};
    const auto mb = datatool::MeshSection(d, 1.4f);
    meshes = std::make_unique<CMeshMng>();
    MapFileReader mr(mb.data(), mb.size());
    EXPECT_FALSE(meshes->Load(mr, dev->device, 0));
}

TEST_F(MeshPassTest, BumpMapOfTheHeightMap) {
    // A flat height map gives no distortion.
    AddGlowFiles(true, 0x80);
    BuildMap({PlacedMesh(1, 0, 0, 0)});
    ASSERT_EQ(meshes->HeatHaze(), 1);
    platform::gfx::IDirect3DTexture9* bump = meshes->BumpMap();
    ASSERT_NE(bump, nullptr);
    platform::gfx::D3DLOCKED_RECT r{};
    ASSERT_EQ(bump->LockRect(0, &r, nullptr, 0), platform::gfx::D3D_OK);
    bool zero = true;
    // Rows are found through Pitch, because a locked texture may have rows longer than its visible
    // data.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            zero = zero && static_cast<const uint8_t*>(r.pBits)[y * r.Pitch + x] == 0;
    bump->UnlockRect(0);
    EXPECT_TRUE(zero);

    // Differences of the neighbours, halved toward zero, wrapping at the edges.
    const uint8_t h[3 * 3 * 4] = {10, 0, 0, 0, 20, 0, 0, 0, 33, 0, 0, 0,
                                  0,  0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0,
                                  0,  0, 0, 0, 7,  0, 0, 0, 0,  0, 0, 0};
    // Each input texel has 4 bytes, of which the first holds the height here, and each output
    // texel has 2 signed bytes, u then v. That gives the row lengths passed below: 3 * 4 = 12 in
    // and 3 * 2 = 6 out.
    uint8_t out[3 * 3 * 2] = {};
    ComputeBumpMap(h, 3, 3, 12, out, 6);
    // u is the left neighbour minus the right one, halved: (33 - 20) / 2 = 6. v does the same with
    // the rows above and below.
    EXPECT_EQ(static_cast<int8_t>(out[0]), (33 - 20) / 2) << "u of (0,0): left wraps to x=2";
    EXPECT_EQ(static_cast<int8_t>(out[1]), (0 - 0) / 2) << "v of (0,0)";
    // -23 / 2 gives -11 in C++. Halving with a shift would give -12, so this value pins the
    // rounding down.
    EXPECT_EQ(static_cast<int8_t>(out[2]), (10 - 33) / 2) << "u of (1,0), toward zero";
    EXPECT_EQ(static_cast<int8_t>(out[3]), (7 - 0) / 2) << "v of (1,0): up wraps to y=2";
}

TEST_F(MeshPassTest, DeviceResetKeepsTheGlowsAndTheShader) {
    Scene({PlacedMesh(1, 0, 0, 50, 1, mapformat::kMeshLightGlow)});
    ASSERT_NE(meshes->GlowTexture(0), nullptr);
    // Losing the device must release the textures while the quads are kept. Only the textures then
    // have to be made again on restore.
    meshes->OnMessage(ObjectMessageKind::kDeviceLost, 0, 0);
    EXPECT_EQ(meshes->GlowTexture(0), nullptr);
    EXPECT_NE(meshes->GlowQuad(), nullptr) << "the quads stay";
    // The restore message carries the device as an integer in its first parameter, so the pointer
    // is cast both here and in the shader test below.
    meshes->OnMessage(ObjectMessageKind::kDeviceRestored, reinterpret_cast<intptr_t>(dev->device),
                      0);
    for (int i = 0; i < kGlowTextureCount; ++i)
        EXPECT_NE(meshes->GlowTexture(i), nullptr) << i;
}

// The restore assembles the morph shader from the same file as the load: a reset keeps it.
TEST_F(MeshPassTest, AResetWithVertexShadersKeepsTheMorphShader) {
    // A copy is needed because InstallRoot returns a buffer that is overwritten below. The process
    // id in the folder name keeps test runs at the same time apart.
    const std::string saved = InstallRoot();
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("world_reset_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "datas" / "ZURData");
    std::snprintf(InstallRoot(), kInstallRootSize, "%s/", root.string().c_str());
    AddGlowFiles();
    {
        std::FILE* f = std::fopen((root / "datas" / "ZURData" / "TWEEN_VS.vsh").c_str(), "w");
        ASSERT_NE(f, nullptr);
        // A version line alone is enough for the shader to assemble here, so the test depends on
        // no real shader code.
        std::fputs("vs.1.1\n", f);
        std::fclose(f);
    }
    MapFileVersion() = 1.4f;
    const auto ub = datatool::RenderUnitSection({WallUnit(1, 1.0f)}, 1.4f);
    units = std::make_unique<CRenderUnitMng>();
    units->Init(dev->device, 1);
    MapFileReader ur(ub.data(), ub.size());
    ASSERT_TRUE(units->Load(ur));
    datatool::MeshSectionDesc d;
    d.meshes = {PlacedMesh(1, 0, 0, 0)};
    const auto mb = datatool::MeshSection(d, 1.4f);
    meshes = std::make_unique<CMeshMng>();
    MapFileReader mr(mb.data(), mb.size());
    // The last argument turns vertex shaders on. With 0, as in the tests above, no morph shader
    // would be made and there would be nothing to lose on a reset.
    ASSERT_TRUE(meshes->Load(mr, dev->device, 1));
    ASSERT_NE(meshes->MorphShader(), nullptr);
    platform::base::ClearRecordedMessageBoxes();
    meshes->OnMessage(ObjectMessageKind::kDeviceLost, 0, 0);
    EXPECT_EQ(meshes->MorphShader(), nullptr);
    meshes->OnMessage(ObjectMessageKind::kDeviceRestored, reinterpret_cast<intptr_t>(dev->device),
                      0);
    EXPECT_NE(meshes->MorphShader(), nullptr);
    // A shader that fails to assemble is reported in a message box, so an empty list shows that
    // the restore found and assembled the file. The temporary folder therefore has to last until
    // after the restore.
    EXPECT_TRUE(worldtest::BoxTexts().empty());
    EXPECT_NE(meshes->GlowTexture(10), nullptr);
    // The manager goes first, then the install root is put back and the folder deleted, so later
    // tests see the original path.
    meshes.reset();
    std::snprintf(InstallRoot(), kInstallRootSize, "%s", saved.c_str());
    std::filesystem::remove_all(root);
}

}  // namespace
