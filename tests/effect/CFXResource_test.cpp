// The effect registry on the engine's real pools and the headless device: the textures it
// registers and under which names, the texture reload after a time without use, the three
// shared buffers (also after a failed creation and a device reset), and the holder count that
// decides when it fills and empties.
#include "effect/CFXResource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "fakes/CoreDevice.h"
#include "fakes/LogCapture.h"
#include "framework/Log.h"
#include "platform/base/DebugOutput.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/TestControl.h"
#include "platform/gfx/image/ImageCodec.h"
#include "ui/InterfaceTexture.h"

namespace fs = std::filesystem;
namespace img = platform::gfx::image;
using FX::CFXResource;

namespace {

// Count compares whole lines, so this must match the logged text character for character.
constexpr const char* kReleaseLine = "FX::CFXResource::GetInstance().ReleaseResources();";

// Shared by all tests in the process, which is why SetUp clears it. NoteLine is a plain function
// with no fixture to write to, so the lines live here.
std::vector<std::string>& LoggedLines() {
    static std::vector<std::string> lines;
    return lines;
}
void NoteLine(const char* line) {
    LoggedLines().push_back(line);
}
// Counts exact matches only; each comparison adds 0 or 1, so a line that merely contains the text
// is not counted.
int Count(const std::vector<std::string>& lines, const std::string& text) {
    int n = 0;
    for (const std::string& l : lines)
        n += l == text;
    return n;
}

// Returns void because the ASSERT macros need it. A failed ASSERT ends only this function, and the
// caller carries on.
void WriteTexture(const fs::path& path, img::FileFormat format) {
    img::Image picture = img::Image::Create(img::Format::A8R8G8B8, 8, 8);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(img::SaveToMemory(picture, format, &bytes), img::Status::Ok);
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(platform::fs::WriteWholeFile(path.string(), bytes.data(), bytes.size()));
}

// An install under a folder whose name has capitals, the client's working folder in it.
class Registry : public ::testing::Test {
protected:
    // The order matters: the files exist before the file cache is dropped, and the pools are
    // registered before the source hands them out. The logs are cleared last, so nothing from the
    // set-up is counted.
    void SetUp() override {
        install = scratch.Dir() / "Game Install";
        fs::create_directories(install / "client");
        // Mixed-case file names check that registration lower-cases them, and the .tga below
        // checks that other extensions are passed over.
        WriteTexture(install / "datas/effect/Glow.DXT", img::FileFormat::Dds);
        WriteTexture(install / "datas/effect/smoke.dxt", img::FileFormat::Dds);
        WriteTexture(install / "datas/effect/amd/Sword.dxt", img::FileFormat::Dds);
        WriteTexture(install / "datas/effect/amd/ring.bmp", img::FileFormat::Bmp);
        WriteTexture(install / "datas/effect/amd/skip.tga", img::FileFormat::Tga);
        // The tests load with paths such as "..\datas", which reach the install only from its
        // client folder.
        fs::current_path(install / "client");
        platform::fs::InvalidateCache();
        // The root ends with a separator and the tests append paths that start with one, so the
        // pool names they look up have two in a row at that point.
        const std::string root = platform::fs::ToGamePath(install.string()) + "\\";
        std::snprintf(InstallRoot(), kInstallRootSize, "%s", root.c_str());
        rozu::SetTextureFileLoader(&loader);
        set.RegisterPools();
        // The lambda captures the fixture, so TearDown has to clear it. One test swaps it for a
        // source without a device.
        FX::SetFXResourceSource([this] {
            return FX::FXResourceSource{dev.device, &set.texturePool1, &set.vertexBufferPool};
        });
        // The registry is a single instance for the whole process, so state from an earlier test
        // would otherwise carry over.
        CFXResource::GetInstance().ResetForTests();
        LoggedLines().clear();
        previousObserver = SetLogLineObserver(&NoteLine);
        platform::base::ClearDebugOutput();
    }
    void TearDown() override {
        // Runs while the source and the pools still exist. It empties the registry whatever the
        // holder count, so tests may end without releasing what they filled.
        CFXResource::GetInstance().ShutdownResources();
        CFXResource::GetInstance().ResetForTests();
        SetLogLineObserver(previousObserver);
        FX::SetFXResourceSource({});
        // The pooled resources go before their pools are unregistered.
        set.DestroyPooledResources();
        set.UnregisterPools();
        rozu::SetTextureFileLoader(nullptr);
        // The flag is global, and a test that stops early could leave it at 0.
        InterfaceTextureQuality() = 1;
        std::memset(InstallRoot(), 0, kInstallRootSize);
        fs::current_path(scratch.Dir());
    }

    // The pool name of an install file: the install root and the path below it, lower-cased.
    std::string Name(const std::string& below) const {
        std::string s = std::string(InstallRoot()) + below;
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    // A successful FindResource adds a reference. Giving it back at once keeps the check from
    // changing the count; afterwards the pointer is only compared with null.
    bool Registered(const std::string& name) {
        rozu::cTexture* t = set.texturePool1.FindResource(name);
        if (t)
            t->Release();
        return t != nullptr;
    }
    // A missing buffer or a failed lock gives an empty vector, so a comparison with the quad fails
    // instead of crashing. Lock(0, 0) covers the whole buffer.
    std::vector<uint8_t> BufferBytes(rozu::cVertexBuffer* vb) {
        void* p = nullptr;
        if (!vb || !vb->Buffer() || platform::gfx::Failed(vb->Buffer()->Lock(0, 0, &p, 0)))
            return {};
        std::vector<uint8_t> bytes(static_cast<uint8_t*>(p),
                                   static_cast<uint8_t*>(p) + vb->Size());
        vb->Buffer()->Unlock();
        return bytes;
    }
    // The sizeof relies on kSpriteQuad being an array; with a pointer it would copy only the
    // pointer's size.
    static std::vector<uint8_t> QuadBytes() {
        const auto* q = reinterpret_cast<const uint8_t*>(FX::kSpriteQuad);
        return std::vector<uint8_t>(q, q + sizeof FX::kSpriteQuad);
    }

    // Members are destroyed in reverse order, so the resource set goes before the registry and the
    // device, and the scratch folder goes last.
    fakes::LogCapture scratch;
    fs::path install;
    fakes::CoreDevice dev;
    rozu::ResourcePoolRegistry registry;
    rozu::DeviceResourceSet set;
    rozu::D3DXTextureFileLoader loader;
    LogLineObserver previousObserver = nullptr;
};

}  // namespace

TEST_F(Registry, RegistersTheEffectTexturesUnderLowerCaseNamesAndLoadsThemOnRequest) {
    CFXResource& fx = CFXResource::GetInstance();
    fx.InitializeResource();
    EXPECT_TRUE(Registered(Name("\\datas\\effect\\glow.dxt")));
    EXPECT_TRUE(Registered(Name("\\datas\\effect\\smoke.dxt")));
    EXPECT_TRUE(Registered(Name("\\datas\\effect\\amd\\sword.dxt")));
    EXPECT_TRUE(Registered(Name("\\datas\\effect\\amd\\ring.bmp")));
    // The .tga file lies beside ring.bmp, which is registered, so its extension alone keeps it
    // out.
    EXPECT_FALSE(Registered(Name("\\datas\\effect\\amd\\skip.tga")));
    // The name in any spelling finds it, and the lower-cased install root still reaches the file.
    rozu::cTexture* glow = fx.GetTexture(std::string(InstallRoot()) + "\\datas\\EFFECT\\Glow.DXT");
    ASSERT_NE(glow, nullptr);
    EXPECT_NE(glow->Texture2D(), nullptr) << "loaded from its lower-cased name";
    // GetTexture hands out a counted reference, which the caller has to give back.
    glow->Release();
    // An unregistered name gives null, unlike a registered texture whose file cannot be loaded.
    EXPECT_EQ(fx.GetTexture(Name("\\datas\\effect\\none.dxt")), nullptr);
    // After the last holder the textures leave the pool with it.
    fx.ReleaseResources();
    EXPECT_FALSE(Registered(Name("\\datas\\effect\\glow.dxt")));
}

TEST_F(Registry, ATextureWhoseFileIsGoneStaysUntexturedWithOneLogLine) {
    CFXResource& fx = CFXResource::GetInstance();
    fx.InitializeResource();
    // Deleting the file after the fill leaves its name registered, so the failure appears only
    // when the texture is requested.
    fs::remove(install / "datas/effect/smoke.dxt");
    // The file was removed through std::filesystem, past platform::fs, so what that layer
    // remembers has to be dropped.
    platform::fs::InvalidateCache();
    const std::string name = Name("\\datas\\effect\\smoke.dxt");
    // The second request fails like the first but must not log again, which the count of 1 below
    // checks.
    for (int i = 0; i < 2; ++i) {
        rozu::cTexture* t = fx.GetTexture(name);
        ASSERT_NE(t, nullptr) << "still registered";
        EXPECT_EQ(t->Texture2D(), nullptr);
        t->Release();
    }
    EXPECT_EQ(Count(LoggedLines(), "Effect texture not loaded : " + name), 1);
}

TEST_F(Registry, TheQualityFlagChoosesTheFormat) {
    // Quality 0 asks for a 16-bit format with one alpha bit. Quality 1 passes D3DFMT_UNKNOWN, with
    // which D3DX takes the format from the file.
    struct Case {
        int quality;
        platform::gfx::D3DFORMAT format;
    } cases[] = {{0, platform::gfx::D3DFMT_A1R5G5B5}, {1, platform::gfx::D3DFMT_UNKNOWN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        // Set before the fill, because the load parameters are already checked on the registered
        // texture without a GetTexture call.
        InterfaceTextureQuality() = c.quality;
        CFXResource::GetInstance().InitializeResource();
        rozu::cTexture* t = set.texturePool1.FindResource(Name("\\datas\\effect\\smoke.dxt"));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->LoadParams().format, c.format);
        EXPECT_EQ(t->LoadParams().mipLevels, 1u);
        EXPECT_EQ(t->LoadParams().pool, platform::gfx::D3DPOOL_DEFAULT);
        t->Release();
        // Empties the registry so that the next round registers the textures anew with the other
        // quality.
        CFXResource::GetInstance().ReleaseResources();
    }
}

TEST_F(Registry, OnePathTwiceIsOneTextureWithOneMoreReference) {
    rozu::cTexture* a = nullptr;
    rozu::cTexture* b = nullptr;
    // The two spellings differ in the case of both folder and file name, yet have to lead to one
    // pool entry. This works without the registry being filled.
    ASSERT_EQ(LoadEffectTexture(dev.device, "..\\datas\\effect\\Glow.DXT", &a, true),
              kEffectTextureOk);
    ASSERT_EQ(LoadEffectTexture(dev.device, "..\\DATAS\\effect\\glow.dxt", &b, true),
              kEffectTextureOk);
    EXPECT_EQ(a, b);
    // One reference for each load; the pool's own hold is not part of the count.
    EXPECT_EQ(a->RefCount(), 2);
    a->Release();
    b->Release();
    // No device; paths that climb out of the install or name a drive.
    rozu::cTexture* none = reinterpret_cast<rozu::cTexture*>(1);
    EXPECT_EQ(LoadEffectTexture(nullptr, "..\\datas\\effect\\glow.dxt", &none, true),
              kEffectTextureNoDevice);
    EXPECT_EQ(none, nullptr);
    // The first path enters datas and then climbs one level above the install. The others name a
    // drive, lack the leading "..", or consist of nothing else.
    for (const char* bad : {"..\\datas\\..\\..\\secret.dxt", "C:\\x.dxt", "datas\\x.dxt", ".."}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(LoadEffectTexture(dev.device, bad, &none, true), kEffectTextureNoTexture);
        EXPECT_EQ(none, nullptr);
    }
}

TEST_F(Registry, GetTextureLoadsATextureAgainAfterTenSecondsUnused) {
    CFXResource& fx = CFXResource::GetInstance();
    fx.InitializeResource();
    const std::string name = Name("\\datas\\effect\\smoke.dxt");
    // Engine time is set by hand, so the ten-second limit is tested without waiting.
    rozu::SetEngineTime(100);
    rozu::cTexture* t = fx.GetTexture(name);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->Texture2D(), nullptr);
    // The reference is given back before the pool is cleaned, so the texture counts as unused. The
    // pointer is still used below because the registered object stays in the pool.
    t->Release();
    rozu::SetEngineTime(109);
    set.texturePool1.CleanAll();
    EXPECT_NE(t->Texture2D(), nullptr) << "used 9 s ago: kept";
    // Time 120 is 20 s after GetTexture and 11 s after the check at 109, so it is over the limit
    // by either measure.
    rozu::SetEngineTime(120);
    set.texturePool1.CleanAll();
    ASSERT_EQ(t->Texture2D(), nullptr) << "unused for 11 s: the pool gave it back";
    rozu::cTexture* again = fx.GetTexture(name);
    // The pool dropped only the image. The texture object is the same one, and GetTexture loads it
    // again.
    EXPECT_EQ(again, t);
    EXPECT_NE(t->Texture2D(), nullptr);
    again->Release();
    // Engine time is global, so it goes back to 0 for the tests that follow.
    rozu::SetEngineTime(0);
}

TEST_F(Registry, TheThreeBuffersAndTheSpriteQuad) {
    CFXResource& fx = CFXResource::GetInstance();
    // Before the first fill the getters give null and do not create a buffer.
    EXPECT_EQ(fx.GetModelVB(), nullptr);
    fx.InitializeResource();
    // The pointers are taken after the fill and are valid only until ReleaseResources.
    struct Case {
        rozu::cVertexBuffer* vb;
        const char* name;
        int vertices;
    } cases[] = {{fx.GetParticleVB(), "PARTVB", 200},
                 {fx.GetModelVB(), "ASEVB", 60},
                 {fx.GetSpriteVB(), "SPRITEVB", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.vb, nullptr);
        EXPECT_EQ(c.vb->VertexCount(), c.vertices);
        EXPECT_EQ(c.vb->Stride(), 24u);
        EXPECT_EQ(c.vb->Fvf(), 0x142u);
        // The getter and the pool must give the same object. The lookup adds a reference, which is
        // released so that the later release can empty the pool.
        rozu::cVertexBuffer* pooled = set.vertexBufferPool.FindResource(c.name);
        EXPECT_EQ(pooled, c.vb);
        if (pooled)
            pooled->Release();
    }
    // Comparing the vectors checks the length as well as the contents.
    EXPECT_EQ(BufferBytes(fx.GetSpriteVB()), QuadBytes());
    // The comparison above uses kSpriteQuad on both sides and would pass with a changed table, so
    // two values of the last vertex are pinned here.
    EXPECT_EQ(FX::kSpriteQuad[5].x, -0.5f);
    EXPECT_EQ(FX::kSpriteQuad[5].v, 1.0f);

    fx.ReleaseResources();
    EXPECT_EQ(fx.GetParticleVB(), nullptr);
    EXPECT_EQ(fx.GetModelVB(), nullptr);
    EXPECT_EQ(fx.GetSpriteVB(), nullptr);
    // The buffers behind c.vb are gone by now, so this loop may use only the names.
    for (const Case& c : cases)
        EXPECT_EQ(set.vertexBufferPool.FindResource(c.name), nullptr) << c.name;
    // SetUp cleared this output, so a warning from either the fill or the release fails the test.
    for (const std::string& text : platform::base::DebugOutputLines())
        EXPECT_EQ(text.find("WARNING"), std::string::npos) << text;
    EXPECT_EQ(Count(LoggedLines(), kReleaseLine), 1);
}

TEST_F(Registry, ABufferThatFailedIsMadeAtTheNextFill) {
    CFXResource& fx = CFXResource::GetInstance();
    // Both the default-pool and the managed-pool attempt of the first buffer fail.
    platform::gfx::FailNext(dev.device, platform::gfx::FailPoint::CreateVertexBuffer,
                            platform::gfx::D3DERR_OUTOFVIDEOMEMORY, 2);
    // One failed buffer does not stop the fill: PARTVB stays null while the model buffer is made.
    fx.InitializeResource();
    EXPECT_EQ(fx.GetParticleVB(), nullptr) << "left empty, not counted as made";
    EXPECT_NE(fx.GetModelVB(), nullptr);
    EXPECT_EQ(Count(platform::base::DebugOutputLines(), "Effect:PartVB Creation Failed\n"), 1);
    // The failed attempt must leave no entry under the name.
    EXPECT_EQ(set.vertexBufferPool.FindResource("PARTVB"), nullptr);
    // This call adds a second holder and also makes the missing buffer, although the registry is
    // already filled.
    fx.InitializeResource();  // the next holder's fill
    ASSERT_NE(fx.GetParticleVB(), nullptr);
    EXPECT_EQ(fx.GetParticleVB()->VertexCount(), 200);
    // Two fills need two releases; the first only lowers the holder count.
    fx.ReleaseResources();
    fx.ReleaseResources();
    EXPECT_EQ(fx.GetParticleVB(), nullptr);
}

TEST_F(Registry, AFillBeforeTheDeviceExistedGetsItsBuffersAtTheNextFill) {
    CFXResource& fx = CFXResource::GetInstance();
    FX::SetFXResourceSource([this] {
        return FX::FXResourceSource{nullptr, &set.texturePool1, &set.vertexBufferPool};
    });
    fx.InitializeResource();
    // Filled means that a holder is present, not that the buffers exist: without a device the
    // model buffer stays null.
    EXPECT_TRUE(fx.IsFilled());
    EXPECT_EQ(fx.GetModelVB(), nullptr);
    FX::SetFXResourceSource([this] {
        return FX::FXResourceSource{dev.device, &set.texturePool1, &set.vertexBufferPool};
    });
    fx.InitializeResource();
    EXPECT_NE(fx.GetModelVB(), nullptr);
    // The late buffer has to receive its vertices too, not just be created.
    EXPECT_EQ(BufferBytes(fx.GetSpriteVB()), QuadBytes());
    fx.ReleaseResources();
    fx.ReleaseResources();
    EXPECT_EQ(fx.GetModelVB(), nullptr);
}

TEST_F(Registry, TheSpriteQuadIsThereAfterADeviceReset) {
    CFXResource& fx = CFXResource::GetInstance();
    fx.InitializeResource();
    // Direct3D 9 refuses a reset while default-pool resources exist, so they are given up first
    // and created again afterwards.
    set.DisableDeviceResources();
    ASSERT_EQ(dev.SimulateReset(), platform::gfx::D3D_OK);
    set.RestoreDeviceResources();
    // A recreated buffer starts without its old contents, so this shows that the quad was written
    // again.
    EXPECT_EQ(BufferBytes(fx.GetSpriteVB()), QuadBytes());
}

TEST_F(Registry, TheBuiltInScaleCurves) {
    CFXResource& fx = CFXResource::GetInstance();
    fx.InitializeResource();
    struct Case {
        FX::FXEventSequence& events;
        platform::gfx::D3DXVECTOR3 first, second;  // the rates after the first two events
    } cases[] = {{fx.DefaultScaleEventsA(), {2, 2, 2}, {-2, -2, -2}},
                 {fx.DefaultScaleEventsB(), {-1.2f, -1.2f, -1.2f}, {1.2f, 1.2f, 19.2f}}};
    for (const Case& c : cases) {
        ASSERT_EQ(c.events.size(), 3u);
        // Both events act on the same element, so the second has to replace the rate: in curve A,
        // 2 becomes -2, where adding would give 0.
        FX::CFXElement e;
        c.events[0]->Apply(e);
        EXPECT_FLOAT_EQ(e.sizeRate.x, c.first.x);
        // Both x and z are checked because curve B's second rate differs between them, 1.2 against
        // 19.2.
        EXPECT_FLOAT_EQ(e.sizeRate.z, c.first.z);
        c.events[1]->Apply(e);
        EXPECT_FLOAT_EQ(e.sizeRate.x, c.second.x);
        EXPECT_FLOAT_EQ(e.sizeRate.z, c.second.z);
        // The third event ends the chain, so there is no further event to move to.
        EXPECT_EQ(c.events[2]->Next(), nullptr);
    }
    fx.ReleaseResources();
    EXPECT_TRUE(fx.DefaultScaleEventsA().empty());
    EXPECT_TRUE(fx.DefaultScaleEventsB().empty());
}

// Holders in every order: the character-select window (open, close) and the effect manager of
// the game scene (fill with the scene, release when destroyed), nested and interleaved.
TEST_F(Registry, TheLastHolderEmptiesTheRegistry) {
    // kClose and kStray both call ReleaseResources; the separate name marks a release made when no
    // holder is left.
    enum Step { kOpen, kClose, kStray, kShutdown };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        // Holds one entry for each step and is read by the same index, so both lists must have
        // equal length.
        std::vector<bool> filledAfter;
        // Counts real emptyings, not release calls: three nested holders release three times but
        // log one line.
        int releaseLines;
    } cases[] = {
        {"select opens and closes", {kOpen, kClose}, {true, false}, 1},
        {"the manager fills before select closes",
         {kOpen, kOpen, kClose, kClose},
         {true, true, true, false},
         1},
        {"the manager fills after select closed", {kOpen, kClose, kOpen, kClose},
         {true, false, true, false}, 2},
        {"three nested holders", {kOpen, kOpen, kOpen, kClose, kClose, kClose},
         {true, true, true, true, true, false}, 1},
        {"a release without a holder changes nothing", {kStray, kOpen, kStray, kStray},
         {false, true, false, false}, 1},
        {"the shutdown empties whoever still holds it", {kOpen, kOpen, kShutdown, kStray},
         {true, true, false, false}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFXResource& fx = CFXResource::GetInstance();
        // Cleared for each case so that the count at the end covers only that case's steps.
        LoggedLines().clear();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            switch (c.steps[i]) {
                case kOpen:
                    fx.InitializeResource();
                    break;
                case kClose:
                case kStray:
                    fx.ReleaseResources();
                    break;
                case kShutdown:
                    // Drops all holders at once: with two open, the count goes straight to 0 and
                    // one line is logged. The stray release after it changes nothing.
                    fx.ShutdownResources();
                    break;
            }
            EXPECT_EQ(fx.IsFilled(), c.filledAfter[i]) << "after step " << i;
            // Checks the flag against a real resource, so a registry that calls itself empty but
            // keeps its buffers would fail.
            EXPECT_EQ(fx.GetModelVB() != nullptr, c.filledAfter[i]) << "after step " << i;
        }
        // The cases share one registry, so each must end at 0 or the next would start with
        // holders. It also shows that stray releases do not push the count below zero.
        EXPECT_EQ(fx.HolderCount(), 0);
        EXPECT_EQ(Count(LoggedLines(), kReleaseLine), c.releaseLines);
    }
}
