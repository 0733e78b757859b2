// The sky on the headless device: its files and geometry by set, video memory, render-target
// support and view distance; the cloud alphas the phase blend writes; what a draw binds and
// draws by phase, snow and map; and the order of the restore's reloads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FakeWorldPlayer.h"
#include "WorldTestEnv.h"
#include "app/Startup.h"
#include "core/VertexBuffer.h"
#include "framework/GameGlobals.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "world/map/CMapMng.h"
#include "world/map/MapNumbers.h"
#include "world/map/WorldState.h"
#include "world/sky/CSky.h"

namespace {

using namespace platform::gfx;
namespace fs = std::filesystem;

// Handed out by value at each call, so a case changes it before Load and the next query sees the
// new values.
SkyDeviceCaps g_caps;
SkyDeviceCaps Caps() {
    return g_caps;
}
// The clock stands still unless a test moves it, which makes times exact.
uint32_t g_now = 0;
uint32_t Now() {
    return g_now;
}

// What the fake flares saw, in order.
struct FlareRecord {
    std::vector<std::string> loads;           // paths
    std::vector<std::string> draws;           // "sun" or "moon"
};
// The sky makes and owns its flares through the factory, out of the test's reach, so they record
// here.
FlareRecord g_flares;
// Points at the list in the running fixture; SetUp sets it again for each test.
std::vector<std::string>* g_present = nullptr;  // the files the fake loader holds

class FakeFlare final : public SkyFlare {
public:
    int InitDeviceObjects(IDirect3DDevice9*) override { return 0; }
    uintptr_t LoadTexture(const std::string& path) override {
        // Recorded before the lookup, so a load that fails still counts.
        g_flares.loads.push_back(path);
        for (const std::string& p : *g_present)
            if (p == path)
                return ++next_;
        return 0;
    }
    void AddSpot(const SkyFlareSpot& s) override { spots_.push_back(s); }
    void DrawSunFlare(OBJECT*, const D3DXMATRIX&, unsigned, unsigned, int) override {
        g_flares.draws.push_back("sun");
    }
    void DrawMoonFlare(OBJECT*, const D3DXMATRIX&, unsigned, unsigned, int) override {
        g_flares.draws.push_back("moon");
    }
    std::vector<SkyFlareSpot> spots_;
    uintptr_t next_ = 0;
};
std::unique_ptr<SkyFlare> MakeFakeFlare() {
    return std::make_unique<FakeFlare>();
}

struct SkyTest : worldtest::WorldFixture {
    fs::path root;
    std::vector<std::string> present;
    std::unique_ptr<CSky> sky;
    std::string saved;

    std::string Sky(const std::string& name) { return CSky::Folder() + name; }

    // Textures come from the fake file table and flare files from the present list, so a path has
    // to enter both, and Remove has to take it out of both.
    void Add(const std::string& path, uint32_t size = 64) {
        files->AddFile(path, size, size);
        present.push_back(path);
    }
    void Remove(const std::string& path) {
        files->files.erase(path);
        std::erase(present, path);
    }
    // The real files the sky reads itself: the shader text and the probe of a set folder.
    void WriteReal(const std::string& rel, const std::string& text) {
        // The path is built with the real separators of the disk, unlike the names given to the
        // fake loader, which may hold a backslash.
        const fs::path p = root / "datas" / "ZURData" / "sky" / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    // Only the eight phase files take the prefix. The snow sky, the clouds and the flares stay in
    // the common folder even when a set has a folder of its own.
    void AddSkyFiles(const std::string& phasePrefix) {
        for (const char* n : {"skyday", "skynight", "dawn", "sunset"}) {
            Add(Sky(phasePrefix + n + ".d2s"));
            Add(Sky(phasePrefix + n + "_top.d2s"));
        }
        Add(Sky("snow sky.d2s"));
        Add(Sky("snow sky_top.d2s"));
        // 128 differs from the default of 64, so a test can tell a cloud's own size from a phase
        // file's.
        Add(Sky("cloud_big.tga"), 128);
        Add(Sky("cloud_small.tga"), 128);
        for (const char* n : {"sun1_128.dds", "moon.dds", "LanzFX01.dds"})
            Add(Sky(n));
    }

    void SetUp() override {
        WorldFixture::SetUp();
        root = fs::temp_directory_path() / ("sky_test_" + std::to_string(::getpid()));
        // Clears what an earlier run with the same process id may have left behind.
        fs::remove_all(root);
        saved = InstallRoot();
        std::snprintf(InstallRoot(), kInstallRootSize, "%s/", root.string().c_str());
        WriteReal("SKY_VS.txt", "vs.1.1\n");
        g_caps = SkyDeviceCaps{};
        g_now = 1000;
        g_flares = FlareRecord{};
        g_present = &present;
        SetSkyCapsSource(&Caps);
        SetSkyClock(&Now);
        SetSkyFlareFactory(&MakeFakeFlare);
        VideoMemoryMB() = 64;
        CurrentViewDistance() = 1000.0f;
    }
    // The sky was made on the fixture's device. Members are destroyed only after TearDown, which
    // would be too late for it, so it is dropped here.
    void DropWorld() override { sky.reset(); }
    void TearDown() override {
        // The base goes first, while the caps, the clock and the flare factory are still
        // installed.
        WorldFixture::TearDown();
        SetSkyCapsSource(nullptr);
        SetSkyClock(nullptr);
        SetSkyFlareFactory(nullptr);
        SetLocalPlayer(nullptr);
        std::snprintf(InstallRoot(), kInstallRootSize, "%s", saved.c_str());
        fs::remove_all(root);
    }

    int Load(int set = 0) {
        // The new sky is built before the old one is destroyed, so tests that load in a loop reset
        // the pointer first and never have two on the device.
        sky = std::make_unique<CSky>(dev->device);
        return sky->Load(set);
    }

    static D3DSURFACE_DESC Desc(IDirect3DTexture9* t) {
        // A missing texture gives a zeroed description, so a comparison fails with width 0 and
        // does not crash.
        D3DSURFACE_DESC d{};
        if (t)
            t->GetLevelDesc(0, &d);
        return d;
    }
    static std::vector<SkyVertex> Vertices(rozu::cVertexBuffer* vb) {
        // If the lock fails the vertices stay zero, and the checks on them fail.
        std::vector<SkyVertex> out(vb->VertexCount());
        if (const void* p = vb->Lock(rozu::kLockModeWrite, 0, 0)) {
            std::memcpy(out.data(), p, out.size() * sizeof(SkyVertex));
            vb->Unlock();
        }
        return out;
    }
    std::vector<std::string> Log() { return DeviceLog(dev->device); }
    // Matches only at the start of a log line, so the prefix decides how narrow the count is:
    // "SetTexture 1 " also takes in the lines of "SetTexture 1 null", which the draw test
    // subtracts.
    int Count(const std::string& prefix) {
        int n = 0;
        for (const std::string& l : Log())
            n += l.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

TEST_F(SkyTest, LoadFollowsSetFolderMemoryTargetsAndViewDistance) {
    struct Case {
        int set;
        bool folder;  // the set's folder holds the phase files
        int videoMB;
        bool renderTargets;
        float view;
        unsigned skySize, blendSize, restoredSize;
        D3DFORMAT blendFormat;
    };
    // The sky size follows the video memory: 256 at 16 MB, 512 at 64. The format of the blend
    // targets follows render-target support. Their size depends on both at load, but after a
    // restore only on render targets, so the 16 MB case goes from 256 to 512.
    const Case cases[] = {
        {0, false, 64, true, 1000, 512, 512, 512, D3DFMT_A8R8G8B8},
        {3, false, 64, true, 1000, 512, 512, 512, D3DFMT_A8R8G8B8},
        {3, true, 64, true, 1000, 512, 512, 512, D3DFMT_A8R8G8B8},
        {0, false, 16, true, 800, 256, 256, 512, D3DFMT_A8R8G8B8},
        {0, false, 64, false, 500, 512, 256, 256, D3DFMT_A1R5G5B5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "set " << c.set << " folder " << c.folder << " video "
                                        << c.videoMB << " rt " << c.renderTargets);
        files->files.clear();
        present.clear();
        // A probe file left by an earlier case would make the set look as if it had its own
        // folder.
        fs::remove_all(root / "datas" / "ZURData" / "sky" / "3");
        // With set 3 and no folder the prefix stays empty and only the common files exist, so the
        // load can succeed only by falling back to them.
        const std::string prefix = c.folder ? std::to_string(c.set) + "\\" : "";
        AddSkyFiles(prefix);
        // The file is empty: its being there is enough to choose the folder, and the picture
        // itself comes from the fake loader.
        if (c.folder)
            WriteReal(std::to_string(c.set) + "/skyday.d2s", "");
        VideoMemoryMB() = c.videoMB;
        g_caps.renderTargets = c.renderTargets;
        CurrentViewDistance() = c.view;
        ASSERT_EQ(Load(c.set), 1) << (worldtest::BoxTexts().empty() ? "" : worldtest::BoxTexts()[0]);
        // The fake files are 64 wide, so 512 or 256 shows that the load asked for a size of its
        // own.
        EXPECT_EQ(Desc(sky->SideTexture(0)).Width, c.skySize);
        EXPECT_EQ(Desc(sky->TopTexture(4)).Width, c.skySize);
        EXPECT_EQ(Desc(sky->BigClouds()).Width, 128u);  // at the file's own size
        EXPECT_EQ(Desc(sky->BlendedSide()).Width, c.blendSize);
        EXPECT_EQ(Desc(sky->BlendedTop()).Format, c.blendFormat);

        // The box reaches a tenth of the view distance: 100 for 1000, 80 for 800, 50 for 500.
        const float d = c.view * 0.1f;
        // Five faces of two triangles make 30 vertices, so index 29 is the last one.
        const std::vector<SkyVertex> box = Vertices(sky->SkyBox());
        EXPECT_FLOAT_EQ(box[0].x, d);
        EXPECT_FLOAT_EQ(box[0].y, d);
        EXPECT_FLOAT_EQ(box[2].y, -0.7f * d);  // the sides reach down to -0.7 d
        EXPECT_FLOAT_EQ(box[29].z, d);          // the top's last corner

        // The release must really drop the blend targets and the shader, or the checks after the
        // restore would only see the old objects.
        sky->ReleaseDeviceObjects();
        EXPECT_EQ(sky->BlendedSide(), nullptr);
        EXPECT_EQ(sky->Shader(), nullptr);
        ASSERT_EQ(sky->RestoreDeviceObjects(dev->device), 1);
        EXPECT_EQ(Desc(sky->BlendedSide()).Width, c.restoredSize);
        EXPECT_EQ(Desc(sky->BlendedTop()).Format, c.blendFormat);
        EXPECT_EQ(Desc(sky->SideTexture(0)).Width, 64u);  // the restore loads at file size
        sky.reset();
    }
}

TEST_F(SkyTest, MissingFilesFailOrNotAsTheyMatter) {
    struct Case {
        const char* missing;
        int result;
        const char* text;  // the message box's text (the path when it starts with the folder)
        const char* caption;
    };
    // A flare picture can be missing without harm, but a cloud, a sky side or the shader text
    // stops the load. An empty caption marks the shader case, whose text is a message and not a
    // path.
    const Case cases[] = {
        {"moon.dds", 1, nullptr, nullptr},
        {"cloud_big.tga", 0, "cloud_big.tga", "SKYBOX TEXTURE CAN'T OPEN"},
        {"sunset_top.d2s", 0, "sunset_top.d2s", "SKYBOX TEXTURE CAN'T OPEN"},
        {"SKY_VS.txt", 0, "MAP LOADING FAILED.(SKY ERROR) SHADER ASSEM", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        files->files.clear();
        present.clear();
        AddSkyFiles("");
        // Written again for each case, so that no case depends on what another one deleted.
        WriteReal("SKY_VS.txt", "vs.1.1\n");
        Remove(Sky(c.missing));
        // A name lives either in the fake table or on the disk. Both removals run, and the one
        // that finds nothing has no effect.
        fs::remove(root / "datas" / "ZURData" / "sky" / c.missing);
        platform::base::ClearRecordedMessageBoxes();
        EXPECT_EQ(Load(), c.result);
        const auto boxes = platform::base::RecordedMessageBoxes();
        if (!c.text) {
            EXPECT_TRUE(boxes.empty());
            // The moon flare got an empty handle and the sky still made all its spots.
            EXPECT_EQ(g_flares.loads.size(), 5u);
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            const std::string want = c.caption[0] ? Sky(c.text) : c.text;
            EXPECT_EQ(boxes[0].text, want);
            EXPECT_EQ(boxes[0].caption, c.caption);
        }
        sky.reset();
        // Starts the flare record afresh, so the count of loads belongs to a single case.
        g_flares = FlareRecord{};
    }
}

// The interior alpha of a cloud layer, and whether every outer-edge vertex is still clear.
int InteriorAlpha(rozu::cVertexBuffer* vb, bool& edgesClear) {
    const std::vector<SkyVertex> v = SkyTest::Vertices(vb);
    // Stays -1 if no inner vertex is found, which matches no expected alpha. Otherwise the last
    // inner vertex gives the result, so it stands for the layer only while the inner vertices
    // share one alpha.
    int interior = -1;
    edgesClear = true;
    for (int k = 0; k < kCloudVertices; ++k) {
        // The borders are whole numbers that a float holds exactly, so comparing with == is
        // reliable.
        const bool edge = v[k].x == -900 || v[k].x == 900 || v[k].z == 500 || v[k].z == -500;
        const int a = int(v[k].diffuse >> 24);
        if (edge)
            edgesClear = edgesClear && a == 0;
        else
            interior = a;
    }
    return interior;
}

TEST_F(SkyTest, CloudAlphasFollowThePhaseAndTheBlendByte) {
    struct Step {
        int from;
        float blend;  // the byte is blend x 255 truncated
    };
    struct Case {
        Step before;  // a blend first, to tell "unchanged" from the starting values
        Step step;
        int small, big;
    };
    // The half keeps the truncated product on the wanted byte in spite of rounding: 156 gives
    // 156.5 / 255, and times 255 that is 156.5 again, cut to 156. For 255 the blend is slightly
    // above 1.
    auto b = [](int byte) { return (float(byte) + 0.5f) / 255.0f; };
    const int kNight = TimePhase::kNight;
    // At dawn the big layer takes the byte and the small one 99 plus the byte, up to 156, where it
    // reaches 255; from 157 it is left alone. In the evening the small layer is 255 less the byte
    // up to 164 (91), untouched at 165 and 254, and 90 at 255. By day the big layer is 255 less
    // the byte: 100 gives 155. Night changes neither.
    const Case cases[] = {
        {{kNight, 0}, {TimePhase::kDawn, b(0)}, 99, 0},
        {{kNight, 0}, {TimePhase::kDawn, b(156)}, 255, 156},
        {{TimePhase::kEvening, b(100)}, {TimePhase::kDawn, b(157)}, 155, 157},
        {{kNight, 0}, {TimePhase::kEvening, b(164)}, 91, 0},
        {{TimePhase::kEvening, b(100)}, {TimePhase::kEvening, b(165)}, 155, 0},
        {{TimePhase::kEvening, b(100)}, {TimePhase::kEvening, b(254)}, 155, 0},
        {{kNight, 0}, {TimePhase::kEvening, b(255)}, 90, 0},
        {{kNight, 0}, {TimePhase::kDay, b(100)}, 255, 155},
        {{TimePhase::kDay, b(100)}, {kNight, b(50)}, 255, 155},
        // Before the time of day has run its blend is -1: the byte stays 0, not -255.
        {{kNight, 0}, {TimePhase::kDay, -1.0f}, 255, 255},
        {{kNight, 0}, {TimePhase::kDay, 1.5f}, 255, 0},
    };
    AddSkyFiles("");
    for (bool lerp : {true, false}) {
        g_caps.lerp = lerp;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "lerp " << lerp << " from " << c.step.from
                                            << " blend " << c.step.blend);
            // A fresh sky for each case, so the alphas begin at their starting values and not at
            // those of the case before.
            ASSERT_EQ(Load(), 1);
            // The first step leaves known alphas behind. An evening at byte 100 sets the small
            // layer to 155, so a 155 after the second step means that it was not written.
            for (const Step& s : {c.before, c.step}) {
                TimeOfDay().fromPhase = s.from;
                // The phases form a ring of four, and the blend runs from one to the next.
                TimeOfDay().toPhase = (s.from + 1) % 4;
                TimeOfDay().blend = s.blend;
                sky->OnMessage(kMsgLightChanged, 0, 0);
            }
            bool smallEdges = false, bigEdges = false;
            EXPECT_EQ(InteriorAlpha(sky->SmallCloudBuffer(), smallEdges), c.small);
            EXPECT_EQ(InteriorAlpha(sky->BigCloudBuffer(), bigEdges), c.big);
            // The rim must stay clear whatever the phase writes, or the layer would end in a
            // visible hard edge.
            EXPECT_TRUE(smallEdges);
            EXPECT_TRUE(bigEdges);
            sky.reset();
        }
    }
}

TEST_F(SkyTest, DrawBindsAndDrawsByPhaseSnowAndMap) {
    struct Case {
        int from;
        float view;
        int snowing;
        bool noSky;
        int cloudDraws;      // 24-triangle draws
        const char* flare;   // null: none
        bool ownProjection;  // the clouds' own far-1000 projection
    };
    // Day and dawn draw both cloud layers, night and evening one. The clouds get their own
    // projection in the cases with a view distance below 1000, and the map without a sky draws
    // nothing at all.
    const Case cases[] = {
        {TimePhase::kDay, 1000, 0, false, 2, "sun", false},
        {TimePhase::kDawn, 800, 1, false, 2, "sun", true},
        {TimePhase::kNight, 1000, 1, false, 1, "moon", false},
        {TimePhase::kEvening, 500, 0, false, 1, "sun", true},
        {TimePhase::kDay, 1000, 1, true, 0, nullptr, false},
    };
    AddSkyFiles("");
    worldtest::FakeWorldPlayer player;
    SetLocalPlayer(&player);
    // Chosen far from the clouds' own projection in angle, aspect and far plane, so using the
    // wrong one of the two cannot pass the matrix check.
    D3DXMatrixPerspectiveFovLH(&g_caps.projection, 0.5f, 2.0f, 1.0f, 5000.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " view " << c.view << " snow "
                                        << c.snowing << " no sky " << c.noSky);
        // Set before Load, because the size of the sky box is fixed there.
        CurrentViewDistance() = c.view;
        ASSERT_EQ(Load(), 1);
        TimeOfDay().fromPhase = c.from;
        LookUpMapProperties(c.noSky ? 401 : 101);
        // Cleared after the load, so the counts below hold only what Draw did.
        g_flares.draws.clear();
        ClearDeviceLog(dev->device);
        dev->device->BeginScene();
        sky->Draw(c.snowing, 0.5f);
        dev->device->EndScene();
        EXPECT_EQ(Count("DrawPrimitive TRIANGLELIST count=24"), c.cloudDraws);
        if (c.noSky) {
            EXPECT_EQ(Count("DrawPrimitive"), 0);
            EXPECT_EQ(Count("SetTexture "), 0);
            EXPECT_EQ(Count("SetRenderState ZENABLE"), 1);  // only the first states
        } else {
            // The space after the 2 keeps the draws of 24 triangles out of the count. Four sides
            // and the top make five.
            EXPECT_EQ(Count("DrawPrimitive TRIANGLELIST count=2 "), 5);
        }
        // Stage 1 holds a texture only for the snow sky's side and top.
        EXPECT_EQ(Count("SetTexture 1 ") - Count("SetTexture 1 null"),
                  c.snowing && !c.noSky ? 2 : 0);
        if (c.flare) {
            ASSERT_EQ(g_flares.draws.size(), 1u);
            EXPECT_EQ(g_flares.draws[0], c.flare);
        } else {
            EXPECT_TRUE(g_flares.draws.empty());
        }
        if (!c.noSky) {
            // Starts as the device's projection and is replaced only where the clouds use their
            // own: 45 degrees, 4:3, from 3.25 to 1000.
            D3DXMATRIX P = g_caps.projection;
            if (c.ownProjection)
                D3DXMatrixPerspectiveFovLH(&P, 0.7853982f, 1024.0f / 768.0f, 3.25f, 1000.0f);
            D3DXMATRIX wvp, t, got;
            const D3DXMATRIX view = CurrentWorldFrame().view;
            D3DXMatrixMultiply(&wvp, &sky->World(), &view);
            D3DXMatrixMultiply(&wvp, &wvp, &P);
            D3DXMatrixTranspose(&t, &wvp);
            // The first four constants still hold what the last upload of the draw left there. The
            // matrix goes up transposed, so the expected product is transposed before it is
            // compared.
            dev->device->GetVertexShaderConstantF(0, reinterpret_cast<float*>(&got), 4);
            for (int i = 0; i < 16; ++i)
                EXPECT_NEAR(reinterpret_cast<float*>(&got)[i], reinterpret_cast<float*>(&t)[i],
                            1e-5f);
        }
        sky.reset();
    }
}

TEST_F(SkyTest, RestoreReloadsInItsOrderAndNamesTheFirstFailure) {
    struct Case {
        std::vector<const char*> missing;
        const char* message;
    };
    // A case with two missing files shows the order: the message names the one that is reloaded
    // first, whatever the order in the list.
    const Case cases[] = {
        {{"skyday_top.d2s"}, "RESTORE FAILED.(SKY ERROR) skyday_top"},
        // The day side comes after the day top but before every night file.
        {{"skynight_top.d2s", "skyday.d2s"}, "RESTORE FAILED.(SKY ERROR) skyday_front"},
        {{"snow sky_top.d2s", "snow sky.d2s"}, "RESTORE FAILED.(SKY ERROR) snow sky"},
        {{"cloud_small.tga"}, "RESTORE FAILED.(SKY ERROR) cloud_small"},
        {{"SKY_VS.txt"}, "RESTORE FAILED.(SKY ERROR) SHADER ASSEM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        files->files.clear();
        present.clear();
        AddSkyFiles("");
        WriteReal("SKY_VS.txt", "vs.1.1\n");
        // The files are taken away only after this load, so it succeeds and the restore is the
        // first to miss them.
        ASSERT_EQ(Load(), 1);
        sky->OnMessage(1116, 0, 0);
        for (const char* m : c.missing) {
            Remove(Sky(m));
            fs::remove(root / "datas" / "ZURData" / "sky" / m);
        }
        platform::base::ClearRecordedMessageBoxes();
        // The message is answered with 1 although the reload failed; the box is the only sign of
        // the failure.
        EXPECT_EQ(sky->OnMessage(1117, reinterpret_cast<intptr_t>(dev->device), 0), 1);
        const auto boxes = platform::base::RecordedMessageBoxes();
        // One box even with two files missing, so the reload stops at its first failure.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.message);
        sky.reset();
    }
}

TEST_F(SkyTest, CloudClockStartsAtTheFirstCallAndSurvivesTheWrap) {
    AddSkyFiles("");
    ASSERT_EQ(Load(), 1);
    // The load ran with the clock at 1000, yet the first call gives 0, so the start is taken at
    // that call and not at the load. This value is 256 below the wrap.
    g_now = 0xFFFFFF00u;
    EXPECT_FLOAT_EQ(sky->CloudTime(), 0.0f);
    // The clock now reads 1200 - 256 = 944. Unsigned subtraction still gives 1200 elapsed, which
    // is one unit of cloud time; a signed or wider difference would come out hugely negative.
    g_now = 0xFFFFFF00u + 1200u;  // wraps past zero
    EXPECT_FLOAT_EQ(sky->CloudTime(), 1.0f);
}

}  // namespace
