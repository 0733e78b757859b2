// The object manager of the old record form (reading, its message boxes, the object render
// states) and the instance and part facilities it draws with, on the null device's call log.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "DemoScene.h"
#include "WorldTestEnv.h"
#include "framework/ObjectMessage.h"
#include "platform/gfx/TestControl.h"
#include "world/map/MapFile.h"
#include "world/map/WorldState.h"
#include "world/object/CMapObject.h"
#include "world/object/CMapObjectMng.h"
#include "world/texture/CTexture.h"

namespace {

namespace fs = std::filesystem;
namespace gfx = platform::gfx;
using datatool::BoxObject;
using datatool::MapObjectDesc;

struct MapObjectMngTest : worldtest::WorldFixture {
    void SetUp() override {
        WorldFixture::SetUp();
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folder.
        folder = fs::temp_directory_path() / ("mapobjmng_test_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        shaderFile = (folder / "OBJ_VS.txt").string();
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before a test hands its path to Load.
        std::ofstream(shaderFile) << "vs.1.1\n";
        // The draw test expects fog from 850 to 950 and the colour 0xFF102030 under these two
        // values; changing them here changes what it must expect.
        CurrentViewDistance() = 1000.0f;
        CurrentFogColour() = 0xFF102030u;
    }
    void DropWorld() override {
        mng.reset();
        objects.clear();
        // The source is global, so it is cleared here as well, in case a test stopped at an ASSERT
        // before its own clean-up.
        SetPortraitTargetTextureSource(nullptr);
        fs::remove_all(folder);
    }
    std::vector<std::string> Log() const { return gfx::DeviceLog(dev->device); }
    // Matches a whole log line, so a line that merely starts with the text does not count.
    bool Logged(const std::string& line) const {
        const auto log = Log();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    // Reads the register back from the device. It shows the value last set, whoever set it, and
    // not whether the code under test wrote it.
    std::vector<float> Constant(unsigned c) const {
        std::vector<float> v(4);
        dev->device->GetVertexShaderConstantF(c, v.data(), 1);
        return v;
    }
    // The object-count word followed by the objects' records.
    static std::vector<uint8_t> ObjectFile(const std::vector<MapObjectDesc>& list,
                                           size_t cutLast = 0) {
        std::vector<uint8_t> out(4);
        const int32_t n = int32_t(list.size());
        std::memcpy(out.data(), &n, 4);
        for (const MapObjectDesc& d : list) {
            const auto bytes = datatool::MapObjectRecord(d);
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        // Takes bytes off the end while the count word still names the full number of objects, so
        // the reader runs out inside the last record.
        out.resize(out.size() - cutLast);
        return out;
    }
    std::unique_ptr<CMapObject> ReadOne(const MapObjectDesc& d) {
        // Stored in the fixture and not in a local, so the record's bytes stay valid after the
        // return, until the next ReadOne replaces them.
        bytes = datatool::MapObjectRecord(d);
        MapFileReader file(bytes.data(), bytes.size());
        auto o = std::make_unique<CMapObject>(dev->device, 0);
        EXPECT_EQ(o->Read(file), 1);
        return o;
    }
    fs::path folder;
    std::string shaderFile;
    std::vector<uint8_t> bytes;
    std::unique_ptr<CMapObjectMng> mng;
    std::vector<std::unique_ptr<CMapObject>> objects;
};

// The portrait source is a plain function without captures, so the texture it returns has to reach
// it through a global.
gfx::IDirect3DBaseTexture9* g_target = nullptr;
gfx::IDirect3DBaseTexture9* Target() {
    return g_target;
}

}  // namespace

TEST_F(MapObjectMngTest, SetFromRecordTakesTheRangesAndTheTexturesName) {
    CTexture wood;
    // The capital W differs from the "wood.bmp" in the object's record, so the part's name shows
    // which of the two it was taken from.
    std::strcpy(wood.name, "Wood.bmp");
    struct Case {
        const char* what;
        CTexture* texture;
        const char* name;
    } cases[] = {{"textured", &wood, "Wood.bmp"},
                 {"no texture keeps its name", nullptr, "wood.bmp"}};
    for (const Case& c : cases) {
        auto o = ReadOne(BoxObject("crate", "wood.bmp", {0, 0, 0}, {1, 1, 1}, {{0, 0, 0}}));
        ASSERT_EQ(o->PartCount(), 1);
        CRenderUnit_Old& part = *o->GetPart(0);
        const int32_t record[5] = {7, 2, 4, 3, 9};  // id, start, triangles, min vertex, vertices
        // A null texture is still stored in the part; just the name is left as the record gave it.
        EXPECT_EQ(part.SetFromRecord(record, c.texture), 1) << c.what;
        EXPECT_EQ(part.id, 7) << c.what;
        EXPECT_EQ(part.startTriangle, 2) << c.what;
        EXPECT_EQ(part.triangleCount, 4) << c.what;
        EXPECT_EQ(part.minVertex, 3) << c.what;
        EXPECT_EQ(part.vertexCount, 9) << c.what;
        EXPECT_EQ(part.texture, c.texture) << c.what;
        EXPECT_EQ(part.name, c.name) << c.what;
        // The object's draw uses the record's ranges.
        gfx::ClearDeviceLog(dev->device);
        dev->device->BeginScene();
        o->Draw();
        dev->device->EndScene();
        const auto log = Log();
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string& l) {
                                    // A test on the start of the line: the 4 is the record's
                                    // triangle count, where the other arguments of the call are
                                    // left open.
                                    return l.rfind("DrawIndexedPrimitive TRIANGLELIST count=4",
                                                   0) == 0;
                                }),
                  1)
            << c.what;
    }
}

TEST_F(MapObjectMngTest, PrepareDrawRaisesTheInstanceAndBindsThePortraitTarget) {
    auto o = ReadOne(BoxObject("crate", "wood.bmp", {0, 0, 0}, {1, 1, 1}, {{3, 2, 1}}));
    gfx::IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(dev->device->CreateTexture(32, 16, 1, 0, gfx::D3DFMT_A8R8G8B8, gfx::D3DPOOL_MANAGED,
                                         &texture, nullptr),
              gfx::D3D_OK);
    g_target = reinterpret_cast<gfx::IDirect3DBaseTexture9*>(texture);
    struct Case {
        const char* what;
        PortraitTargetTextureSource source;
        bool bound;
    } cases[] = {{"no portrait renderer", nullptr, false}, {"its target", &Target, true}};
    CSubObject* s = o->GetSubObject(0);
    ASSERT_NE(s, nullptr);
    // The case without a source runs first and must leave stage 0 empty; the second must bind
    // exactly the texture that Target returns.
    for (const Case& c : cases) {
        SetPortraitTargetTextureSource(c.source);
        gfx::ClearDeviceLog(dev->device);
        s->PrepareDraw();
        gfx::D3DMATRIX w{};
        dev->device->GetTransform(gfx::D3DTS_WORLD, &w);
        EXPECT_FLOAT_EQ(w.m[3][0], 3.0f) << c.what;
        // The instance stands at height 2 and is drawn 0.05 higher. The lift goes into the
        // transform sent to the device and not into the instance's own matrix, so repeated draws
        // do not make it climb.
        EXPECT_FLOAT_EQ(w.m[3][1], 2.05f) << c.what;
        EXPECT_FLOAT_EQ(w.m[3][2], 1.0f) << c.what;
        EXPECT_FLOAT_EQ(s->world._42, 2.0f) << c.what;  // the instance itself stays
        gfx::IDirect3DBaseTexture9* bound = nullptr;
        dev->device->GetTexture(0, &bound);
        EXPECT_EQ(bound, c.bound ? g_target : nullptr) << c.what;
        // GetTexture adds a reference to what it returns, so the test has to give it back.
        if (bound)
            bound->Release();
        EXPECT_TRUE(Logged("SetIndices buffer")) << c.what;
        const auto log = Log();
        EXPECT_EQ(std::count_if(
                      log.begin(), log.end(),
                      [](const std::string& l) { return l.rfind("SetStreamSource 0 ", 0) == 0; }),
                  1)
            << c.what;
    }
    // The source and the global are cleared before the release, so neither can hand out the
    // texture once the test has let it go.
    SetPortraitTargetTextureSource(nullptr);
    g_target = nullptr;
    texture->Release();
}

TEST_F(MapObjectMngTest, FloorTrianglesDrawOneByOneWithBlendingOnlyAround) {
    CSubObject s(dev->device);
    // Moves the instance away from the origin, so that its own matrix left on the device would
    // show up as a height of 5 in the check at the end.
    gfx::D3DXMatrixTranslation(&s.world, 5, 5, 5);
    // With no triangles the blend state is still switched on and off again, just without a draw in
    // between.
    for (size_t n : {size_t(0), size_t(3)}) {
        s.floorTriangles.assign(n, InstanceTriangle{});
        gfx::ClearDeviceLog(dev->device);
        dev->device->BeginScene();
        s.DrawFloorTriangles();
        dev->device->EndScene();
        auto log = Log();
        // The frame's own lines are taken out, so that the last line left can be required to be
        // the one that ends blending.
        std::erase(log, "BeginScene");
        std::erase(log, "EndScene");
        const auto draws =
            std::count(log.begin(), log.end(), "DrawPrimitiveUP TRIANGLELIST count=1 fvf=0x1D2");
        EXPECT_EQ(size_t(draws), n);
        // A missing line yields the log's size as its position. If the switch-on is missing, on <
        // off fails; if the switch-off is missing, the check for the last position fails.
        const auto at = [&log](const char* line) {
            return size_t(std::find(log.begin(), log.end(), line) - log.begin());
        };
        const size_t on = at("SetRenderState ALPHABLENDENABLE 1");
        const size_t off = at("SetRenderState ALPHABLENDENABLE 0");
        ASSERT_LT(on, off);
        EXPECT_EQ(off, log.size() - 1);  // blending off again last
        EXPECT_TRUE(Logged("SetTexture 0 null"));
        gfx::D3DMATRIX w{};
        dev->device->GetTransform(gfx::D3DTS_WORLD, &w);
        EXPECT_FLOAT_EQ(w.m[3][1], 0.0f);  // world space, not the instance's
    }
}

TEST_F(MapObjectMngTest, LoadKeepsObjectsByNameAndShowsWhatFailed) {
    // In byte order the capital B would come before the small a, and in the file Bench comes first
    // too. The expected order arch, Bench thus shows sorting by name without regard to case.
    const MapObjectDesc b =
        BoxObject("Bench", "wood.bmp", {0, 0, 0}, {1, 1, 1}, {{0, 0, 0}, {2, 0, 0}});
    const MapObjectDesc a = BoxObject("arch", "wood.bmp", {0, 0, 0}, {1, 1, 1}, {{5, 0, 0}});
    struct Case {
        const char* what;
        std::vector<MapObjectDesc> list;
        // Bytes taken off the end of the file. With 8 gone, Bench fails in its second instance and
        // is dropped whole, while arch before it stays loaded although the result is 0.
        size_t cut;
        // False hands Load a null device. That case lists no objects, so the load gets as far as
        // creating the shader and fails there.
        bool device;
        int shader;
        const char* shaderPath;  // null: the test's shader file
        // Where the path does not exist, arch is still kept with its instance: the objects are
        // read before the shader, and a shader failure does not undo them.
        int result;
        std::vector<std::string> boxes;
        std::vector<std::string> names;
        // The length of the flat list over the kept objects: 2 of Bench and 1 of arch make 3.
        size_t instances;
    } cases[] = {
        {"two objects, no shader", {b, a}, 0, true, 0, nullptr, 1, {}, {"arch", "Bench"}, 3},
        // Its first instance was already handed over: the flat list lets it go with it.
        {"second object cut in its last instance",
         {a, b},
         8,
         true,
         0,
         nullptr,
         0,
         {"MAP LOADING FAILED.(OBJECT ERROR) Bench"},
         {"arch"},
         1},
        {"shader file missing",
         {a},
         0,
         true,
         1,
         "/nonexistent/OBJ_VS.txt",
         0,
         {"MAP LOADING FAILED.(OBJECT ERROR) SHADER ASSEM"},
         {"arch"},
         1},
        {"shader not created",
         {},
         0,
         false,
         1,
         nullptr,
         0,
         {"MAP LOADING FAILED.(OBJECT ERROR) SHADER CREATE"},
         {},
         0},
        {"with the shader", {a}, 0, true, 1, nullptr, 1, {}, {"arch"}, 1},
    };
    for (const Case& c : cases) {
        platform::base::ClearRecordedMessageBoxes();
        // The new manager is built before the assignment destroys the one of the previous case, so
        // the two exist side by side for a moment.
        mng = std::make_unique<CMapObjectMng>();
        // Must outlive the reader, which is given a pointer into it and its size.
        const auto file = ObjectFile(c.list, c.cut);
        MapFileReader reader(file.data(), file.size());
        EXPECT_EQ(mng->Load(reader, c.device ? dev->device : nullptr, c.shader,
                            c.shaderPath ? c.shaderPath : shaderFile.c_str()),
                  c.result)
            << c.what;
        EXPECT_EQ(worldtest::BoxTexts(), c.boxes) << c.what;
        std::vector<std::string> names;
        for (int32_t i = 0; i < mng->ObjectCount(); ++i)
            names.push_back(mng->GetObject(i)->name);
        EXPECT_EQ(names, c.names) << c.what;
        ASSERT_EQ(mng->Instances().size(), c.instances) << c.what;
        // Reading the owner's name also touches every listed instance, so one left behind by the
        // dropped Bench would show here.
        for (CSubObject* s : mng->Instances())  // only instances of kept objects
            EXPECT_NE(std::find(c.names.begin(), c.names.end(), s->owner->name), c.names.end())
                << c.what;
    }
    EXPECT_EQ(mng->classId, ObjectClassId::kMapObjectManager);
}

TEST_F(MapObjectMngTest, DrawMessageSetsTheObjectStates) {
    struct Case {
        const char* what;
        int shader;
        int bias;
        // The sampler state takes a DWORD, so a float is passed as its bits: 1065353216 is
        // 0x3F800000, which is 1.0f.
        const char* biasLine;
    } cases[] = {
        {"fixed function", 0, 0, "SetSamplerState 0 MIPMAPLODBIAS 0"},
        {"object shader, bias on", 1, 1, "SetSamplerState 0 MIPMAPLODBIAS 1065353216"},
    };
    for (const Case& c : cases) {
        mng = std::make_unique<CMapObjectMng>();
        // An empty list, so the draw has no geometry of its own and the log shows the states.
        const auto file = ObjectFile({});
        MapFileReader reader(file.data(), file.size());
        ASSERT_EQ(mng->Load(reader, dev->device, c.shader, shaderFile.c_str()), 1) << c.what;
        // Set after Load and before the draw message, so the draw has to look at the switch when
        // it runs.
        mng->mipBiasSwitch = c.bias;
        gfx::ClearDeviceLog(dev->device);
        EXPECT_EQ(mng->OnMessage(ObjectMessageKind::kUpdate, 0, 0), 1) << c.what;
        EXPECT_TRUE(Log().empty()) << c.what;  // only the draw sets states
        EXPECT_EQ(mng->OnMessage(ObjectMessageKind::kDraw, 0, 0), 1) << c.what;
        for (const char* line :
             {"SetRenderState ZENABLE 1", "SetRenderState ZWRITEENABLE 1",
              "SetRenderState FOGSTART 850", "SetRenderState FOGEND 950",
              "SetRenderState FOGCOLOR 0xFF102030", "SetFVF 0x1D2",
              "SetRenderState ALPHABLENDENABLE 0", "SetRenderState ALPHATESTENABLE 1",
              "SetRenderState ALPHAREF 0", "SetRenderState ALPHAFUNC 6",
              "SetRenderState LIGHTING 0", "SetRenderState SPECULARENABLE 1",
              "SetSamplerState 0 MIPFILTER 2", "SetSamplerState 0 MINFILTER 2",
              "SetSamplerState 0 ADDRESSU 1", "SetTextureStageState 0 COLOROP 4", c.biasLine})
            EXPECT_TRUE(Logged(line)) << c.what << ": " << line;
        // Fixed function needs the device's vertex fog and no vertex shader bound. With the object
        // shader neither line may appear, as the fog values go into constant 16 instead.
        EXPECT_EQ(Logged("SetRenderState FOGVERTEXMODE 3"), c.shader == 0) << c.what;
        EXPECT_EQ(Logged("SetVertexShader null"), c.shader == 0) << c.what;
        if (c.shader) {
            EXPECT_TRUE(Logged("SetPixelShader null")) << c.what;
            // Fog start, fog end and the reciprocal of their distance, 1 / (950 - 850) = 0.01,
            // followed by 0.5.
            EXPECT_EQ(Constant(16), (std::vector<float>{850, 950, 1.0f / 100.0f, 0.5f})) << c.what;
            EXPECT_EQ(Constant(15), (std::vector<float>{0, 0, 1, 1})) << c.what;
            EXPECT_EQ(Constant(10), (std::vector<float>{0.8f, 0.48f, 0.8f, 0})) << c.what;
        }
    }
}

TEST_F(MapObjectMngTest, LitStatesSetLightConstantsOnlyWithTheShader) {
    for (int shader : {0, 1}) {
        mng = std::make_unique<CMapObjectMng>();
        const auto file = ObjectFile({});
        MapFileReader reader(file.data(), file.size());
        ASSERT_EQ(mng->Load(reader, dev->device, shader, shaderFile.c_str()), 1);
        const float zero[4] = {};
        // Constants stay on the device until overwritten. Zeroing 8 to 13 first makes sure that
        // what is read back was set by the call under test, and lets the run without a shader
        // prove that it wrote nothing to 8.
        for (unsigned k = 8; k <= 13; ++k)
            dev->device->SetVertexShaderConstantF(k, zero, 1);
        gfx::ClearDeviceLog(dev->device);
        mng->SetLitRenderStates();
        // Filter 3 is anisotropic, where the plain object states use 2, linear.
        EXPECT_TRUE(Logged("SetSamplerState 0 MINFILTER 3")) << shader;
        EXPECT_TRUE(Logged("SetSamplerState 0 MAGFILTER 3")) << shader;
        EXPECT_TRUE(Logged("SetRenderState ALPHATESTENABLE 1")) << shader;
        const std::vector<float> c8 = Constant(8);
        if (!shader) {
            EXPECT_EQ(c8, (std::vector<float>{0, 0, 0, 0}));
            continue;
        }
        // (0, -1, -0.3) normalised and negated; without a view the view-space copy is the same.
        const float len = std::sqrt(1.0f + 0.09f);
        // The length is the root of 1.09, about 1.044, so the direction towards the light comes
        // out as roughly (0, 0.958, 0.287).
        EXPECT_NEAR(c8[0], 0.0f, 1e-6f);
        EXPECT_NEAR(c8[1], 1.0f / len, 1e-6f);
        EXPECT_NEAR(c8[2], 0.3f / len, 1e-6f);
        // Register 10 holds the light direction here, but 0.8, 0.48, 0.8, 0 after the draw
        // message. The two state sets share it, so code that switches between them must set it
        // again.
        const std::vector<float> c10 = Constant(10);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(c10[size_t(i)], c8[size_t(i)], 1e-6f);
        EXPECT_EQ(Constant(12), (std::vector<float>{0.8f, 0.8f, 0.8f, 0.8f}));
        EXPECT_EQ(Constant(13), (std::vector<float>{0.5f, 0.5f, 0.5f, 0}));
        // A colour byte of 100 scaled to the range 0 to 1, about 0.392.
        EXPECT_FLOAT_EQ(Constant(9)[0], 100 / 255.0f);
    }
}
