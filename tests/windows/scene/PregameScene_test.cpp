// The pre-game scene: the texture and object registries, the scene file's broken forms, the
// sky's box, clouds and clock, the login water's frames, the passes' render states, the login
// window's device loss and restore, and the two cameras.
#include <cmath>
#include <cstring>

#include "SceneFixture.h"
#include "core/MatrixProduct.h"
#include "app/ProcControl.h"
#include "core/VertexBuffer.h"
#include "fakes/RecordingObject.h"
#include "world/map/WorldState.h"
#include "platform/gfx/Device.h"
#include "windows/pregame/InterLOGIN.h"
#include "windows/pregame/InterScene.h"
#include "windows/pregame/InterSky.h"
#include "windows/pregame/InterWater.h"
#include "world/map/MapFile.h"
#include "world/texture/CTextureMng.h"

namespace scenetest {
namespace {

namespace gfx = platform::gfx;
using datatool::BoxObject;
using datatool::SceneFileDesc;

// A one-colour picture file under the install root.
void Picture(const std::filesystem::path& root, const std::string& rel, uint32_t argb) {
    std::string error;
    // A fatal failure here returns from this helper alone, and the calling test runs on, so a
    // picture that was not written shows up again as a failed load further down.
    ASSERT_TRUE(datatool::WriteTerrainPicture(
        root.string(), rel, 4, 4, false,
        [](int, int, const void* c) { return *static_cast<const uint32_t*>(c); }, &argb, &error))
        << error;
}

// The fixture for this file's tests, with readers over scene data built in memory. The bytes live
// in members, so the pointer and size given to a reader stay valid until the same overload is
// called again; a reader from an earlier call must not be used after that.
struct Scene : SceneFixture {
    std::vector<uint8_t> bytes;
    MapFileReader Reader(const SceneFileDesc& d) {
        bytes = datatool::SceneFile(d);
        return MapFileReader(bytes.data(), bytes.size());
    }
    // A buffer of its own for single sections, so that a section's reader and a whole scene's
    // reader can be in use at the same time.
    std::vector<uint8_t> sectionBytes;
    MapFileReader Reader(const datatool::SectionBytes& b) {
        sectionBytes = b;
        return MapFileReader(sectionBytes.data(), sectionBytes.size());
    }
    // The folder picks the outcome for the tests: "login" names a shader that loads, "nowhere" one
    // that does not. The string is returned by value, so a c_str() taken in a call's argument
    // lasts until that call is over.
    std::string ShaderPath(const char* folder) const {
        return std::string(InstallRoot()) + "\\datas\\ZURData\\" + folder + "\\OBJ_VS.txt";
    }
};

// One reader runs through both sections, textures first and objects after, because the texture
// registry leaves it standing at the object count.
TEST_F(Scene, RegistriesKeepNameOrderAndDropCaseTwins) {
    Picture(root, "datas/ZURData/test/b.bmp", 0xFF102030);
    Picture(root, "datas/ZURData/test/A.bmp", 0xFF405060);
    // The twin gets a picture of its own, so where file names are case-sensitive a missing file
    // cannot be the reason why it is not added.
    Picture(root, "datas/ZURData/test/a.BMP", 0xFF708090);
    SceneFileDesc d;
    // The ids follow the place in this list, b.bmp 0 and A.bmp 1, while the index follows the
    // name, so the two come out swapped. The 7 is read back below as the texture's twoSided value.
    d.textures = {{7, "b.bmp", {}}, {0, "A.bmp", {}}, {0, "a.BMP", {}}};
    // "Alpha" asks for "a.bmp", a spelling that no texture entry has, so its part gets a texture
    // only if the lookup ignores case. "TOWER" differs from "tower" in case alone and must not
    // become a third object.
    d.objects = {BoxObject("tower", "b.bmp", {0, 0, 0}, {1, 1, 1}, {{0, 0, 0}}),
                 BoxObject("Alpha", "a.bmp", {0, 0, 0}, {1, 1, 1}, {{0, 0, 0}, {5, 0, 0}}),
                 BoxObject("TOWER", "b.bmp", {0, 0, 0}, {2, 2, 2}, {{0, 0, 0}})};
    MapFileReader file = Reader(d);
    CInterTextureMng textures;
    textures.SetSceneName("test");
    // The result is 1 although one of the three entries is dropped: a twin is not a load failure.
    ASSERT_EQ(textures.LoadTextures(file, dev->device), 1);
    ASSERT_EQ(textures.GetCount(), 2);
    // Name order, ids in file order; the case twin was not added.
    EXPECT_STREQ(textures.GetTexture(0)->name, "A.bmp");
    EXPECT_EQ(textures.GetTexture(0)->id, 1);
    EXPECT_STREQ(textures.GetTexture(1)->name, "b.bmp");
    EXPECT_EQ(textures.GetTexture(1)->id, 0);
    EXPECT_EQ(textures.GetTexture(1)->twoSided, 7);
    // One past the end and a negative index both give null, and adding null gives -1, so callers
    // can test the result instead of checking the range first.
    EXPECT_EQ(textures.GetTexture(2), nullptr);
    EXPECT_EQ(textures.GetTexture(-1), nullptr);
    EXPECT_EQ(textures.AddTexture(nullptr), -1);

    CInterObjectMng objects;
    ASSERT_EQ(objects.Load(file, dev->device, 0, ""), 1);
    ASSERT_EQ(objects.GetCount(), 2);
    EXPECT_STREQ(objects.GetObject(0)->GetName(), "Alpha");
    // The count is that of the placements, two for "Alpha" at x 0 and x 5.
    EXPECT_EQ(objects.GetObject(0)->SubObjectCount(), 2);
    EXPECT_STREQ(objects.GetObject(1)->GetName(), "tower");
    // A box has six faces of two triangles each.
    EXPECT_EQ(objects.GetObject(1)->triangleCount, 12);
    // The parts found their textures by name in the class-55 set.
    EXPECT_EQ(objects.GetObject(0)->GetPart(0)->texture, textures.GetTexture(0));
    EXPECT_EQ(objects.GetObject(1)->GetPart(0)->texture, textures.GetTexture(1));
    EXPECT_EQ(objects.AddObject(nullptr), -1);
}

// Load's result, ShaderFlag and SectionRead answer different questions: whether the whole load
// succeeded, whether the shader is in use, and whether the objects were read. The three parts
// below tell them apart.
TEST_F(Scene, ObjectShaderIsMadeEvenForNoObjectsAndItsFailureTakesTheFixedPath) {
    app->vertexShader11 = true;
    SceneFileDesc none;
    MapFileReader file = Reader(none);
    // No texture registry reads this file, so the four bytes of its texture count are stepped over
    // by hand. Otherwise the object loader would take them for its own count.
    file.Skip(4);  // no textures
    CInterObjectMng made;
    EXPECT_EQ(made.Load(file, dev->device, 1, ShaderPath("login").c_str()), 1);
    EXPECT_EQ(made.ShaderFlag(), 1);
    EXPECT_NE(made.Shader(), nullptr);

    SceneFileDesc one;
    one.objects = {BoxObject("box", "", {0, 0, 0}, {1, 1, 1}, {{0, 0, 0}})};
    MapFileReader second = Reader(one);
    second.Skip(4);
    CInterObjectMng missing;
    // A shader that cannot be loaded makes the result 0, yet the section has been read and its
    // object is there. A caller that takes 0 for "no objects" would throw away a usable scene.
    EXPECT_EQ(missing.Load(second, dev->device, 1, ShaderPath("nowhere").c_str()), 0);
    EXPECT_EQ(missing.ShaderFlag(), 0);
    EXPECT_TRUE(missing.SectionRead());
    ASSERT_EQ(missing.GetCount(), 1);
    // The flag is handed down to the object as well, so it does not try to draw with a shader that
    // was never made.
    EXPECT_EQ(missing.GetObject(0)->vertexShaderFlag, 0);
    // Without a device able to run shaders the flag never holds.
    app->vertexShader11 = false;
    MapFileReader third = Reader(none);
    third.Skip(4);
    CInterObjectMng fixed;
    // The same request as the first one, on a device without the capability: the load succeeds
    // with 1 and simply makes no shader, so a weak device is not treated as an error.
    EXPECT_EQ(fixed.Load(third, dev->device, 1, ShaderPath("login").c_str()), 1);
    EXPECT_EQ(fixed.ShaderFlag(), 0);
    EXPECT_EQ(fixed.Shader(), nullptr);
}

// Each case damages one field or cuts the file, and the table says how far reading must get.
// Counts and lengths have to be checked against the bytes left before anything is allocated or
// copied from them.
TEST_F(Scene, BrokenSceneFilesFailCleanly) {
    Picture(root, "datas/ZURData/test/t.bmp", 0xFF808080);
    const datatool::MapObjectDesc good = BoxObject("box", "t.bmp", {0, 0, 0}, {1, 1, 1},
                                                   {{0, 0, 0}});
    SceneFileDesc base;
    base.textures = {{0, "t.bmp", {}}};
    base.objects = {good};
    const size_t full = datatool::SceneFile(base).size();
    // Three four-byte fields, the texture count among them, and the five letters of "t.bmp" make
    // 17 bytes. The case that cuts the textures keeps 15, so the name is two letters short.
    const size_t texturesEnd = 4 + 4 + 4 + 5;
    struct Case {
        const char* what;
        SceneFileDesc d;
        size_t cut;  // bytes kept (0: all)
        // The expected results of the two loads. -1 for the objects means that they are not tried,
        // because a failed texture section leaves the reader at no known place.
        int textures, objects;
    };
    // Changes a copy of the base scene, so that the damage of one case does not reach the next.
    auto with = [&](auto change) {
        SceneFileDesc d = base;
        change(d);
        return d;
    };
    // The largest 32-bit length; -1 in the signed fields has the same bits. Added to a 32-bit
    // position it wraps round to one less than the position, so a check made by such a sum would
    // let it pass.
    const uint32_t huge = 0xFFFFFFFFu;
    // The index 500 leaves the file's length as it was, so size checks do not notice it and it has
    // to be compared with the vertex count. The floor case keeps no more bytes than the file
    // without the flag has.
    const Case cases[] = {
        {"whole", base, 0, 1, 1},
        {"texture count past the end", with([&](SceneFileDesc& d) { d.textureCountField = 9999; }),
         0, 0, -1},
        {"texture name length 2^32-1",
         with([&](SceneFileDesc& d) { d.textures[0].lengthField = huge; }), 0, 0, -1},
        {"textures cut", base, texturesEnd - 2, 0, -1},
        {"object count past the end", with([&](SceneFileDesc& d) { d.objectCountField = 50; }), 0,
         1, 0},
        {"object name length 2^32-1",
         with([&](SceneFileDesc& d) { d.objects[0].nameLengthField = -1; }), 0, 1, 0},
        {"vertex count past the end",
         with([&](SceneFileDesc& d) { d.objects[0].vertexCountField = 0x7FFFFFFF; }), 0, 1, 0},
        {"index count past the end",
         with([&](SceneFileDesc& d) { d.objects[0].indexCountField = 40000; }), 0, 1, 0},
        {"part count past the end",
         with([&](SceneFileDesc& d) { d.objects[0].partCountField = 1 << 28; }), 0, 1, 0},
        {"part name length 2^32-1",
         with([&](SceneFileDesc& d) { d.objects[0].parts[0].lengthField = -1; }), 0, 1, 0},
        {"instance count past the end",
         with([&](SceneFileDesc& d) { d.objects[0].instanceCountField = 1000; }), 0, 1, 0},
        {"instance name length 2^32-1",
         with([&](SceneFileDesc& d) { d.objects[0].instances[0].lengthField = -1; }), 0, 1, 0},
        {"an index past the vertices",
         with([&](SceneFileDesc& d) { d.objects[0].indices[3] = 500; }), 0, 1, 0},
        {"objects cut", base, full - 3, 1, 0},
        {"a floor list cut",
         with([&](SceneFileDesc& d) { d.objects[0].floorFlag = 1; }), full, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b = datatool::SceneFile(c.d);
        // Cutting can shorten a file but not lengthen it, since resize to a greater size would
        // append zeros and hide the missing bytes.
        if (c.cut && c.cut < b.size())
            b.resize(c.cut);
        MapFileReader file(b.data(), b.size());
        // A new registry for each case, so textures of an earlier case cannot satisfy a later one.
        // It is declared outside the objects' block and so outlives them, as their parts point to
        // its textures.
        auto textures = std::make_unique<CInterTextureMng>();
        textures->SetSceneName("test");
        EXPECT_EQ(textures->LoadTextures(file, dev->device), c.textures);
        if (c.objects >= 0) {
            CInterObjectMng objects;
            EXPECT_EQ(objects.Load(file, dev->device, 0, ""), c.objects);
            // No shader is asked for here, so an unread section is the one cause of failure and
            // both answers must agree.
            EXPECT_EQ(objects.SectionRead(), c.objects == 1);
        }
    }
}

// Names are cut in memory but consumed whole from the file. Reading on from the place of the cut
// would take the rest of a name for the fields that follow.
TEST_F(Scene, LongNamesAreCut) {
    SceneFileDesc d;
    datatool::MapObjectDesc o = BoxObject(std::string(300, 'n'), "", {0, 0, 0}, {1, 1, 1},
                                          {{0, 0, 0}});
    o.instances[0].name = std::string(400, 'i');
    d.objects = {o};
    MapFileReader file = Reader(d);
    file.Skip(4);
    CInterObjectMng objects;
    ASSERT_EQ(objects.Load(file, dev->device, 0, ""), 1);
    EXPECT_EQ(std::strlen(objects.GetObject(0)->GetName()), 255u);
    EXPECT_EQ(objects.GetObject(0)->GetSubObject(0)->name.size(), 255u);
    // Nothing may be left over: the 300 and 400 name bytes were consumed in full although 255 of
    // each were kept.
    EXPECT_EQ(file.Remaining(), 0u);

    // Water frame names keep 63 bytes; the file goes on after the whole name.
    const std::string frame = std::string(63, 'w');
    // The picture is stored under the 63-byte name while the section gives 74 bytes. The load can
    // therefore succeed only if the cut name is the one looked up.
    Picture(root, "datas/ZURData/login/water/" + frame, 0xFF2040C0);
    datatool::WaterSectionDesc w;
    w.textures = {frame + "extra-bytes"};
    w.surfaces = {{"lake", 0, 0, datatool::WaterQuad(0, 0, 1, 1, 0, 0xFFFFFFFF), {}, {}}};
    MapFileReader water = Reader(datatool::WaterSection(w));
    CInterWaterClassMng mng;
    EXPECT_EQ(mng.Load(water, dev->device), 1);
    EXPECT_EQ(mng.Frames()->GetCount(), 1);
    EXPECT_EQ(mng.GetCount(), 1);
}

// ---- the sky ---------------------------------------------------------------------------------

TEST_F(Scene, SkyBoxTableAndCloudGrid) {
    // The half-width of the box for each map: the large map has a wider one, and the select scene
    // keeps the width of map 0.
    struct Case {
        int32_t map;
        float s;
    } cases[] = {{0, 100.0f}, {kSkyLargeMap, 180.0f}, {kSelectSceneMap, 100.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        // The map number is set before the sky is made and loaded, because the size of the box
        // follows from it.
        SetMapNumber(c.map);
        CInterSky sky(dev->device);
        ASSERT_EQ(sky.Load(kSkySceneTime), 1);
        auto* v = static_cast<SkyVertex*>(sky.BoxBuffer()->Lock(rozu::kLockModeWrite, 0, 0));
        ASSERT_NE(v, nullptr);
        // The box reaches less far down than up: with s = 100 the bottom is at -70 and with s =
        // 180 at -126, while the top is at s itself.
        const float s = c.s, b = -0.7f * s;
        // Right face first, its normal inwards; the top last.
        EXPECT_FLOAT_EQ(v[0].x, s);
        EXPECT_FLOAT_EQ(v[0].z, s);
        EXPECT_FLOAT_EQ(v[0].nx, -1.0f);
        EXPECT_FLOAT_EQ(v[5].y, b);
        EXPECT_FLOAT_EQ(v[5].z, -s);
        EXPECT_FLOAT_EQ(v[5].u, 1.0f);
        EXPECT_FLOAT_EQ(v[5].v, 1.0f);
        // Each face takes six vertices, so the faces start at 0, 6, 12, 18 and 24, and 29 is the
        // last vertex of the top.
        EXPECT_FLOAT_EQ(v[6].x, -s);
        EXPECT_FLOAT_EQ(v[6].nz, -1.0f);
        EXPECT_FLOAT_EQ(v[18].nz, 1.0f);
        EXPECT_FLOAT_EQ(v[24].ny, -1.0f);
        EXPECT_FLOAT_EQ(v[29].y, s);
        for (int i = 0; i < kSkyBoxVertices; ++i)
            EXPECT_EQ(v[i].diffuse, 0xFFFFFFFFu);
        sky.BoxBuffer()->Unlock();
        if (c.map == kSkyLargeMap) {
            EXPECT_FLOAT_EQ(b, -126.0f);
        }
    }

    SkyVertex small[kCloudVertices], big[kCloudVertices];
    // The flag chooses the layer, true for the small clouds. The grid has three columns, with x at
    // -900, -500, 500 and 900, and four rows, with z from 500 down to -500 in steps of 250: 12
    // quads or 72 vertices, stored row by row.
    BuildCloudGrid(true, small);
    BuildCloudGrid(false, big);
    // The first quad: (x0, z0), (x0, z1), (x1, z1) and (x0, z0), (x1, z1), (x1, z0).
    const float expect[6][5] = {{-900, 120, 500, 0, 0},  {-900, 160, 250, 0, 0.5f},
                                {-500, 160, 250, 0.25f, 0.5f}, {-900, 120, 500, 0, 0},
                                {-500, 160, 250, 0.25f, 0.5f}, {-500, 120, 500, 0.25f, 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(small[i].x, expect[i][0]) << i;
        EXPECT_FLOAT_EQ(small[i].y, expect[i][1]) << i;
        EXPECT_FLOAT_EQ(small[i].z, expect[i][2]) << i;
        EXPECT_FLOAT_EQ(small[i].u, expect[i][3]) << i;
        EXPECT_FLOAT_EQ(small[i].v, expect[i][4]) << i;
    }
    // The middle row's centre quad reaches the crest at z = 0; the last quad ends at (900, -500).
    EXPECT_FLOAT_EQ(small[6 * 4 + 1].y, 180.0f);
    EXPECT_FLOAT_EQ(small[71].x, 900.0f);
    EXPECT_FLOAT_EQ(small[71].z, -250.0f);
    EXPECT_FLOAT_EQ(small[70].z, -500.0f);
    int opaque = 0;
    for (int i = 0; i < kCloudVertices; ++i) {
        // A vertex on the outer edge is clear and the inner ones are opaque, so the blended layer
        // fades out towards its rim instead of ending in a hard line. The big layer is clear
        // throughout when it is built.
        const bool border = std::fabs(small[i].x) == 900.0f || std::fabs(small[i].z) == 500.0f;
        EXPECT_EQ(small[i].diffuse, border ? kCloudClear : kCloudOpaque) << i;
        EXPECT_EQ(big[i].diffuse, kCloudClear) << i;
        EXPECT_FLOAT_EQ(small[i].ny, -1.0f);
        opaque += small[i].diffuse == kCloudOpaque;
    }
    // Guards the loop above: with every vertex on the border it would pass without having seen an
    // opaque one.
    EXPECT_GT(opaque, 0);
}

TEST_F(Scene, CloudTimeAndOffsetsByShaderOrFrameTime) {
    CInterSky sky(dev->device);
    ASSERT_EQ(sky.Load(kSkySceneTime), 1);
    clock.Set(5000);
    EXPECT_FLOAT_EQ(sky.GetCloudTime(), 0.0f);  // the first call starts the clock
    // One unit of cloud time lasts 1200 ms, so 2400 ms after the first call gives 2.0.
    clock.Set(5000 + 2400);
    EXPECT_FLOAT_EQ(sky.GetCloudTime(), 2.0f);

    // Shader path: the offsets follow the cloud time.
    app->vertexShader11 = true;
    // 12000 ms after the first call is a cloud time of 10. The big layer divides it by 100 and the
    // small one by 200, so the offsets are 0.1 and 0.05 and the small clouds drift at half the
    // speed.
    clock.Set(5000 + 12000);
    sky.OnMessage(2, 0, 0);
    EXPECT_FLOAT_EQ(sky.LastBigOffset(), 10.0f / 100.0f);
    EXPECT_FLOAT_EQ(sky.LastSmallOffset(), 10.0f / 200.0f);

    // Fixed path: the frame time, added to the buffers' v every frame.
    app->vertexShader11 = false;
    // A second sky, loaded with the shader switched off, so its vertex buffers start with v at 0
    // and hold nothing but the two steps drawn below.
    CInterSky fixed(dev->device);
    ASSERT_EQ(fixed.Load(kSkySceneTime), 1);
    world->shell.frameSeconds = 0.5f;
    // Drawn twice to tell a step from a sum. The last offset stays that of one frame, 0.5 / 50 =
    // 0.01 for the big layer, while v in the buffer has grown to 0.02.
    fixed.OnMessage(2, 0, 0);
    fixed.OnMessage(2, 0, 0);
    EXPECT_FLOAT_EQ(fixed.LastBigOffset(), 0.5f / 50.0f);
    EXPECT_FLOAT_EQ(fixed.LastSmallOffset(), 0.5f / 100.0f);
    // The value is copied out before Unlock, because the pointer from Lock is not valid after it.
    auto firstV = [](rozu::cVertexBuffer* vb) {
        auto* v = static_cast<SkyVertex*>(vb->Lock(rozu::kLockModeRead, 0, 0));
        const float r = v[0].v;
        vb->Unlock();
        return r;
    };
    EXPECT_NEAR(firstV(fixed.BigClouds()), 2 * 0.01f, 1e-6);
    EXPECT_NEAR(firstV(fixed.SmallClouds()), 2 * 0.005f, 1e-6);
}

TEST_F(Scene, SkyFacesByTimeAndMissingFilesFailTheLoad) {
    {
        CInterSky night(dev->device);
        EXPECT_EQ(night.Load(kSkyNightTime), 1);
    }
    std::filesystem::remove(DataPath("sky/skynight_back.bmp"));
    {
        // The night set now lacks one face and its load fails, while the day set loads from the
        // same folder: a sky needs just the faces of the time it is asked for.
        CInterSky night(dev->device);
        EXPECT_EQ(night.Load(kSkyNightTime), 0);
        CInterSky day(dev->device);
        EXPECT_EQ(day.Load(kSkySceneTime), 1);  // the day set is whole
    }
    std::filesystem::remove(DataPath("sky/SKY_VS.txt"));
    CInterSky noShader(dev->device);
    EXPECT_EQ(noShader.Load(kSkySceneTime), 0);
    // One message box in all: the missing shader text raises it, and the missing night face before
    // it raised none.
    ASSERT_EQ(platform::base::RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::base::RecordedMessageBoxes()[0].text, kSkyShaderFailed);
    // Drawing after a failed load must be harmless, since the caller still holds the object.
    noShader.Draw();  // nothing to draw with
}

// The sky and the scene file fail separately: the sky is given up, with a log line and no entry
// left in the object list, and the rest of the scene is built and drawn.
TEST_F(Scene, MissingSkyTopLeavesTheObjectsWithoutSky) {
    std::filesystem::remove(DataPath("sky/skyday_top.bmp"));
    pregamescene::BuildLoginScene();
    EXPECT_EQ(pregamescene::PregameScene().sky, nullptr);
    EXPECT_EQ(FindFirstObjectOfClass(ObjectClassId::kSky), nullptr);
    const auto lines = world->data.log().Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "SKY LOAD FAILED"), lines.end());
    ASSERT_NE(pregamescene::PregameScene().objects, nullptr);
    EXPECT_EQ(pregamescene::PregameScene().objects->GetCount(), 4);
    // Building writes to the device log as well, so it is emptied to let the counts below cover
    // one drawing alone.
    ClearLog();
    pregamescene::DrawLoginScene();
    // Five calls for four objects, because one object, the pillar, is placed twice and each
    // placement is drawn by itself.
    EXPECT_EQ(dev->CountLog("DrawIndexedPrimitive"), 5);  // ground, two pillars, roof, tower
    EXPECT_EQ(dev->CountLog("DrawPrimitive"), 1);         // the lake
}

// ---- the water -------------------------------------------------------------------------------

TEST_F(Scene, WaterFrameFollowsTheApplicationTimeInNameOrder) {
    // The slot is the fraction of the second times 32, rounded down: 2.53 gives 0.53 * 32 = 16.96
    // and so 16, and 0.999 gives 31.97 and so 31. A negative time must not give a negative slot.
    struct Case {
        double seconds;
        int slot;
    } slots[] = {{0.0, 0}, {1.0 / 32 + 1e-6, 1}, {0.5, 16}, {0.999, 31}, {1.0, 0}, {2.53, 16},
                 {-1.0, 0}};
    for (const Case& c : slots)
        EXPECT_EQ(LoginWaterFrame(c.seconds), c.slot) << c.seconds;

    // Two frames, written in reverse name order; slot 1 is "f_a", the second in name order.
    Picture(root, "datas/ZURData/login/water/f_b.bmp", 0xFF0000C0);
    Picture(root, "datas/ZURData/login/water/f_a.bmp", 0xFF00C000);
    datatool::WaterSectionDesc w;
    w.textures = {"f_b.bmp", "f_a.bmp"};
    w.surfaces = {{"lake", 0, 0, datatool::WaterQuad(0, 0, 1, 1, 0, 0xFFFFFFFF), {}, {}}};
    MapFileReader file = Reader(datatool::WaterSection(w));
    CInterWaterClassMng water;
    ASSERT_EQ(water.Load(file, dev->device), 1);
    // The section lists f_b first, but the frames are kept sorted by name, so f_a is at 0 and f_b
    // at 1.
    EXPECT_STREQ(water.Frames()->GetAt(0)->name, "f_a.bmp");
    struct Step {
        uint32_t ms;
        int slot;
        bool bound;
    } steps[] = {{0, 0, true}, {40, 1, true}, {100, 3, false}, {1000, 0, true}};
    // The timer restarts at the current clock and the start is read straight after it, so that
    // each step's milliseconds equal the application time.
    ResetApplicationTimerForTests();
    const uint32_t start = clock.TickMs();
    for (const Step& s : steps) {
        clock.Set(start + s.ms);
        ClearLog();
        water.Render();
        EXPECT_EQ(water.LastSlot(), s.slot) << s.ms;
        EXPECT_EQ(water.LastSlotHadTexture(), s.bound) << s.ms;
        // A slot without a frame leaves texture 0 as it was.
        EXPECT_EQ(dev->CountLog("SetTexture 0"), s.bound ? 1 : 0) << s.ms;
        // The surface is drawn in either case; a slot without a frame changes which texture is
        // seen, not whether there is water.
        EXPECT_EQ(dev->CountLog("DrawPrimitive TRIANGLELIST count=2"), 1);
    }
}

// A failed load returns 0 but keeps the frames and surfaces read before the bad entry. The numbers
// in the cases below are what must be left.
TEST_F(Scene, WaterSectionFailuresKeepWhatWasRead) {
    app->vertexShader11 = true;
    std::filesystem::remove(DataPath("login/water/Water_VS.txt"));
    // The surfaces come unsorted and with "B" as a case twin of "b", so two remain and "a" is the
    // first.
    datatool::WaterSectionDesc w;
    w.textures = {"water00.bmp", "water01.bmp"};
    w.surfaces = {{"b", 0, 0, datatool::WaterQuad(0, 0, 1, 1, 0, 0xFFFFFFFF), {}, {}},
                  {"a", 0, 0, datatool::WaterQuad(0, 0, 1, 1, 0, 0xFFFFFFFF), {}, {}},
                  {"B", 0, 0, {}, {}, {}}};
    {
        // The shader is never bound: without it the section is still read.
        MapFileReader file = Reader(datatool::WaterSection(w));
        CInterWaterClassMng water;
        EXPECT_EQ(water.Load(file, dev->device), 1);
        ASSERT_EQ(water.GetCount(), 2);
        EXPECT_EQ(water.GetWater(0)->name, "a");
        EXPECT_EQ(water.AddWater(nullptr), -1);
    }
    struct Case {
        const char* what;
        datatool::WaterSectionDesc d;
        int frames, surfaces;
    };
    datatool::WaterSectionDesc missingFrame = w;
    // The missing frame is the third one, so two frames stay. The read ends there, before the
    // surfaces, which is why none of them is expected.
    missingFrame.textures.push_back("nothing.bmp");
    datatool::WaterSectionDesc badSurface = w;
    // 1 << 30 vertices of any size divisible by four come to 0 bytes in 32-bit arithmetic, so the
    // count has to be checked without that product. Surface "b" stands before the broken one and
    // stays.
    badSurface.surfaces[1].vertexCountField = 1 << 30;
    datatool::WaterSectionDesc hugeCounts = w;
    hugeCounts.textureCountField = -1;
    const Case cases[] = {{"a missing frame", missingFrame, 2, 0},
                          {"a surface past the file", badSurface, 2, 1},
                          {"a frame count of 2^32-1", hugeCounts, 0, 0}};
    for (const Case& c : cases) {
        MapFileReader file = Reader(datatool::WaterSection(c.d));
        CInterWaterClassMng water;
        EXPECT_EQ(water.Load(file, dev->device), 0) << c.what;
        EXPECT_EQ(water.Frames()->GetCount(), c.frames) << c.what;
        EXPECT_EQ(water.GetCount(), c.surfaces) << c.what;
    }
}

// ---- render states ---------------------------------------------------------------------------

TEST_F(Scene, PassesSetTheirStatesAndRestoreDepth) {
    app->vertexShader11 = true;
    pregamescene::BuildLoginScene();
    CInterSky* sky = pregamescene::PregameScene().sky;
    ASSERT_NE(sky, nullptr);
    ClearLog();
    sky->OnMessage(2, 0, 0);
    pregamescene::DrawLoginScene();
    const std::vector<std::string> log = Log();
    // The box: no depth, clamped, five faces of two triangles.
    const int box = Find(log, "SetRenderState ZENABLE 0");
    ASSERT_GE(box, 0);
    const int clamp = Find(log, "SetSamplerState 0 ADDRESSU 3", box);
    const int faces = Find(log, "DrawPrimitive TRIANGLELIST", box);
    ASSERT_GE(clamp, 0);
    ASSERT_GT(faces, clamp);
    // The clouds wrap, blend by alpha and take constant 15.
    const int wrap = Find(log, "SetSamplerState 0 ADDRESSU 1", faces);
    ASSERT_GT(wrap, faces);
    EXPECT_GT(Find(log, "SetRenderState ALPHABLENDENABLE 1", faces), faces);
    // Searching from the wrap state on keeps the draws of the box, which come before it, from
    // being taken for the big cloud layer.
    const int bigLayer = Find(log, "DrawPrimitive TRIANGLELIST count=2", wrap);
    const int smallLayer = Find(log, "DrawPrimitive TRIANGLELIST count=24", wrap);
    ASSERT_GT(bigLayer, wrap);
    ASSERT_GT(smallLayer, bigLayer);
    // Depth back to the shell's value once the sky is done.
    EXPECT_GT(Find(log, "SetRenderState ZENABLE 1", smallLayer), smallLayer);
    // The objects: alpha test 0 not-equal, constants 15 and 16 on the shader path.
    const int objects = Find(log, "SetVertexShaderConstantF c15 x1", smallLayer);
    ASSERT_GT(objects, smallLayer);
    EXPECT_GE(Find(log, "SetVertexShaderConstantF c16 x1", objects), 0);
    const int alphaTest = Find(log, "SetRenderState ALPHATESTENABLE 1", objects);
    ASSERT_GT(alphaTest, 0);
    EXPECT_GT(Find(log, "SetRenderState ALPHAREF 0", objects), 0);
    EXPECT_GT(Find(log, "SetRenderState ALPHAFUNC 6", objects), 0);
    const int drawn = Find(log, "DrawIndexedPrimitive", alphaTest);
    ASSERT_GT(drawn, alphaTest);
    // The water: blended, no alpha test, its frame's texture, one surface.
    const int water = Find(log, "SetRenderState ALPHABLENDENABLE 1", drawn);
    ASSERT_GT(water, drawn);
    EXPECT_GT(Find(log, "SetRenderState ALPHATESTENABLE 0", water), water);
    EXPECT_GT(Find(log, "DrawPrimitive TRIANGLELIST count=2", water), water);
}

// ---- the login window and the cameras --------------------------------------------------------

TEST_F(Scene, LoginWindowReleasesOnDeviceLossAndRebuildsOnRestore) {
    // The scene's links are installed before the window is made, because its constructor already
    // builds the scene.
    InstallPregameScene();
    auto window = std::make_unique<InterLOGIN>();
    ASSERT_NE(pregamescene::PregameScene().textures, nullptr);
    // The same registry has to be found through the object list, since the objects' parts look
    // their textures up there by class.
    EXPECT_EQ(FindFirstObjectOfClass(ObjectClassId::kInterTextureManager),
              pregamescene::PregameScene().textures);
    EXPECT_NE(FindFirstObjectOfClass(ObjectClassId::kSky), nullptr);
    EXPECT_TRUE(pregamescene::PregameScene().fileRead);
    EXPECT_EQ(pregamescene::PregameScene().water->GetCount(), 1);
    EXPECT_EQ(pregamescene::PregameScene().water->Frames()->GetCount(), 32);
    // 1116 is the device loss and 1117 the restore. Everything holding device resources has to be
    // gone after the first, from the scene and from the object list, and is built anew from the
    // files by the second.
    window->OnMessage(1116, 0, 0);
    EXPECT_EQ(pregamescene::PregameScene().objects, nullptr);
    EXPECT_EQ(FindFirstObjectOfClass(ObjectClassId::kInterTextureManager), nullptr);
    EXPECT_EQ(FindFirstObjectOfClass(ObjectClassId::kSky), nullptr);
    EXPECT_FALSE(pregamescene::LoginSceneExists());
    window->OnMessage(1117, 0, 0);
    EXPECT_TRUE(pregamescene::LoginSceneExists());
    ASSERT_NE(pregamescene::PregameScene().objects, nullptr);
    EXPECT_EQ(pregamescene::PregameScene().objects->GetCount(), 4);
    EXPECT_NE(FindFirstObjectOfClass(ObjectClassId::kSky), nullptr);
    // The window owns the scene's lifetime: destroying it releases the rebuilt scene just as the
    // loss did.
    window.reset();
    EXPECT_EQ(FindFirstObjectOfClass(ObjectClassId::kSky), nullptr);
    EXPECT_EQ(pregamescene::PregameScene().water, nullptr);
}

TEST_F(Scene, TheTwoLoginCameras) {
    struct Case {
        int32_t map;
        gfx::D3DXVECTOR3 eye, at;
        float fov;
    } cases[] = {
        {kLoginSceneMap, {25, 25, -400}, {0, 15, 0}, 0.8f},
        {0, {-210.8332f, 63.4923f, -6.8841f}, {256.0486f, 57.3447f, -9.8157f}, 0.56f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        SetMapNumber(c.map);
        ClearLog();
        // The test itself builds no scene, so the camera has to be set whether or not there is
        // anything to draw.
        pregamescene::DrawLoginScene();
        EXPECT_EQ(dev->CountLog("SetTransform VIEW"), 1);
        EXPECT_EQ(dev->CountLog("SetTransform PROJECTION"), 1);
        gfx::D3DXVECTOR3 eyeInView, atInView;
        // The view is checked by its effect instead of its sixteen numbers: the eye must land on
        // the view's axis at depth 0 and the target on the same axis ahead of it.
        gfx::D3DXVec3TransformCoord(&eyeInView, &c.eye, &app->viewMatrix);
        gfx::D3DXVec3TransformCoord(&atInView, &c.at, &app->viewMatrix);
        EXPECT_NEAR(eyeInView.x, 0, 1e-3);
        EXPECT_NEAR(eyeInView.z, 0, 1e-3);
        EXPECT_NEAR(atInView.x, 0, 1e-3);
        EXPECT_GT(atInView.z, 0);  // left-handed: ahead is +z
        // Vertical field of view, aspect 1.4228, near 1, far 30000.
        const gfx::D3DXMATRIX& p = app->projectionMatrix;
        // The vertical scale is the cotangent of half the angle. For 0.8 that is 1 / tan(0.4),
        // about 2.365, and dividing it by the aspect 1.4228 gives a horizontal scale of about
        // 1.662.
        EXPECT_NEAR(p._22, 1.0f / std::tan(c.fov / 2), 1e-4);
        EXPECT_NEAR(p._11, p._22 / kLoginSceneAspect, 1e-4);
        EXPECT_NEAR(p._33, kLoginSceneFar / (kLoginSceneFar - 1.0f), 1e-5);
        // A point one unit above the eye must come out almost one unit up in the view, which rules
        // out a rolled or upside-down camera. The slight tilt of the two cameras is why 0.9 is
        // enough.
        const gfx::D3DXVECTOR3 up = c.eye + gfx::D3DXVECTOR3(0, 1, 0);
        gfx::D3DXVECTOR3 upInView;
        gfx::D3DXVec3TransformCoord(&upInView, &up, &app->viewMatrix);
        EXPECT_GT(upInView.y, 0.9f);
    }
}

TEST_F(Scene, TextureFailureEndsTheReadAndMultiplyIsReentrant) {
    std::filesystem::remove(DataPath("login/roof.bmp"));
    pregamescene::BuildLoginScene();
    const pregamescene::PregameSceneParts& s = pregamescene::PregameScene();
    ASSERT_NE(s.textures, nullptr);
    EXPECT_EQ(s.textures->GetCount(), 2);  // the textures before the missing one stay
    // The sections follow each other without an index, so after a texture failure the start of the
    // objects is unknown and both later sections are left out. The sky has its own files and is
    // not affected.
    EXPECT_EQ(s.objects, nullptr);        // no object is read from the wrong place
    EXPECT_EQ(s.water, nullptr);
    EXPECT_NE(s.sky, nullptr);
    ASSERT_EQ(platform::base::RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::base::RecordedMessageBoxes()[0].text,
              "MAP LOADING FAILED.(TEXTURE ERROR) roof.bmp");
    pregamescene::DrawLoginScene();  // sky only, nothing else to draw

    gfx::D3DXMATRIX a, b;
    for (int i = 0; i < 16; ++i) {
        (&a._11)[i] = float(i + 1);
        (&b._11)[i] = float((i * 7) % 5) - 2.0f;
    }
    gfx::D3DXMATRIX expect;
    // The expected product is worked out first, because the next statement overwrites the operand
    // a.
    gfx::D3DXMatrixMultiply(&expect, &a, &b);
    a = MultiplyMatrix(a, b);  // into an operand
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ((&a._11)[i], (&expect._11)[i]) << i;
}

TEST_F(Scene, NumberedSceneFilesGoToTheMapManagerFromVersion14) {
    // Writes <map>/<map>.TOM with the given version. The old format gets one texture, one object
    // and an empty water section after the version; the new ones carry no such sections here.
    auto numbered = [&](int32_t map, float version, bool withSections) {
        const std::string folder = std::to_string(map);
        std::filesystem::create_directories(DataPath(folder));
        SceneFileDesc d;
        d.version = version;
        if (withSections) {
            Picture(root, "datas/ZURData/login/n.bmp", 0xFF405060);
            d.textures = {{0, "n.bmp", {}}};
            d.objects = {BoxObject("n", "n.bmp", {0, 0, 0}, {1, 1, 1}, {{0, 0, 0}})};
            d.water = datatool::WaterSectionDesc{};
        }
        WriteScene(folder + "/" + folder + ".TOM", d);
    };
    fakes::RecordingObject* made = nullptr;
    SceneLinkSet& links = SceneLinks();
    const auto saved = links.createMapManager;
    struct Case {
        // The last two flags say whether a map manager can be made and whether the file must be
        // read as an old scene. Version 1.3 lies just below the limit and 1.4 on it.
        const char* what;
        int32_t map;
        float version;
        bool link;
        bool oldScene;
    } cases[] = {
        {"login, new format", kLoginSceneMap, 1.4f, true, false},
        {"select, new format", kSelectSceneMap, 2.0f, true, false},
        {"login, no map manager", kLoginSceneMap, 1.5f, false, false},
        {"login, numbered old format", kLoginSceneMap, 1.3f, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        numbered(c.map, c.version, c.oldScene);
        // Cleared for each case, as the manager of the case before went with its scene and the
        // pointer must not be read again.
        made = nullptr;
        links.createMapManager = [&]() -> OBJECT* {
            made = new fakes::RecordingObject("map", ObjectClassId::kMapManager);
            return made;
        };
        if (!c.link)
            links.createMapManager = nullptr;
        // Set anew each time, so that the 2000 left by a login case cannot be mistaken for the
        // select scene's own doing.
        CurrentViewDistance() = 250.0f;
        if (c.map == kLoginSceneMap)
            pregamescene::BuildLoginScene();
        else
            pregamescene::BuildSelectScene();
        // Pumped before the checks, so that messages which were posted and not sent directly have
        // arrived as well.
        world->Pump();
        const pregamescene::PregameSceneParts& s = pregamescene::PregameScene();
        EXPECT_NE(s.sky, nullptr);  // the sky stands either way
        EXPECT_EQ(s.oldFormat, c.oldScene);
        if (c.oldScene) {
            EXPECT_EQ(made, nullptr);
            ASSERT_NE(s.objects, nullptr);
            EXPECT_EQ(s.objects->GetCount(), 1);  // read after the version
            EXPECT_TRUE(s.fileRead);
        } else if (c.link) {
            ASSERT_NE(made, nullptr);
            // Exactly two messages in this order: the map number to load, then the time of day.
            // The login scene also widens the view distance to 2000, and the select scene leaves
            // it at 250.
            ASSERT_EQ(made->received.size(), 2u);
            EXPECT_EQ(made->received[0].kind, 1105);
            EXPECT_EQ(made->received[0].param, c.map);
            EXPECT_EQ(made->received[1].kind, 1045);
            EXPECT_EQ(made->received[1].param, kSkySceneTime);
            EXPECT_FLOAT_EQ(CurrentViewDistance(), c.map == kLoginSceneMap ? 2000.0f : 250.0f);
            EXPECT_EQ(s.textures, nullptr);
        } else {
            // Without a way to make a manager the new format is not read as an old scene either:
            // nothing but the sky is built.
            EXPECT_EQ(s.textures, nullptr);
            EXPECT_EQ(s.objects, nullptr);
        }
        pregamescene::ReleaseInterScene();
        // The manager the scene asked for goes with it.
        EXPECT_EQ(FindFirstObjectOfClass(ObjectClassId::kMapManager), nullptr);
        // The folder is removed so that the login build after the loop finds no numbered file and
        // does not ask for a manager.
        std::filesystem::remove_all(DataPath(std::to_string(c.map)));
    }
    // A map manager the scene did not ask for stays.
    fakes::RecordingObject game("game map", ObjectClassId::kMapManager);
    pregamescene::BuildLoginScene();
    pregamescene::ReleaseInterScene();
    EXPECT_EQ(FindFirstObjectOfClass(ObjectClassId::kMapManager), &game);
    // The link set outlives this test while the function put into it refers to the local pointer,
    // so the saved one has to be put back before the test ends.
    links.createMapManager = saved;
}

}  // namespace
}  // namespace scenetest
