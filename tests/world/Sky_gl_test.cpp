// The sky, the snow and the ground fog drawn by the GL backend and read back: the side faces
// at blend 0.5 between a red day and a blue evening show the mix, by either blend; the snow sky
// mixed in at snow level 0.5; snow point sprites in front of the camera; smoke quads at the
// player with their texture's alpha.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

#include "FakeWorldPlayer.h"
#include "app/Startup.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "fakes/GlReadBack.h"
#include "framework/ObjectList.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/image/ImageCodec.h"
#include "world/effects/CFogMng.h"
#include "world/effects/WeatherCtrl.h"
#include "world/map/CMapMng.h"
#include "world/map/MapNumbers.h"
#include "world/map/WorldState.h"
#include "world/sky/CSky.h"

namespace {

using namespace platform::gfx;
namespace fs = std::filesystem;
namespace img = platform::gfx::image;

// A square target puts the view axis at pixel 128, 128, and with the 90 degree projection a point
// at depth z moves 128 / z pixels for each unit it lies off the axis.
constexpr UINT kSize = 256;

// The sources below are free functions that cannot reach the fixture, so what they report is kept
// here. SetUp fills the matrices before any source is installed.
D3DXMATRIX g_view, g_proj;
bool g_lerp = true;

// From the origin along +x, level with the horizon.
WorldFrameValues Frame() {
    WorldFrameValues v;
    v.view = g_view;
    D3DXMatrixMultiply(&v.viewProjection, &g_view, &g_proj);
    // No time passes between frames, so motion driven by the frame time cannot carry anything away
    // from where a test put it.
    v.frameSeconds = 0.0f;
    return v;
}
SkyDeviceCaps Caps() {
    SkyDeviceCaps c;
    // Read at each call, so a test switches the blend path by setting g_lerp before it makes the
    // sky.
    c.lerp = g_lerp;
    c.projection = g_proj;
    c.backWidth = c.backHeight = kSize;
    return c;
}
SnowFrame Snow() {
    SnowFrame f;
    f.seconds = 0.0f;
    f.view = g_view;
    D3DXMatrixMultiply(&f.viewProjection, &g_view, &g_proj);
    f.width = f.height = float(kSize);
    return f;
}

struct SkyGl : ::testing::Test {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    std::unique_ptr<rozu::ResourcePoolRegistry> registry;
    std::unique_ptr<rozu::DeviceResourceSet> pools;
    rozu::D3DXTextureFileLoader loader;
    fs::path root;
    std::string savedRoot;

    // Fills the picture with one colour, so filtering, scaling and texture coordinates cannot
    // change what a pixel shows.
    void Picture(const std::string& rel, int size, uint32_t argb, img::FileFormat format) {
        img::Image picture = img::Image::Create(img::Format::A8R8G8B8, uint32_t(size),
                                                uint32_t(size));
        std::vector<uint8_t>& px = picture.Surface(0, 0);
        for (size_t i = 0; i < px.size(); i += 4) {
            // The bytes go blue, green, red, alpha: 0xFFFF0000 is stored as 00 00 FF FF, an opaque
            // red.
            px[i] = uint8_t(argb);
            px[i + 1] = uint8_t(argb >> 8);
            px[i + 2] = uint8_t(argb >> 16);
            px[i + 3] = uint8_t(argb >> 24);
        }
        std::vector<uint8_t> bytes;
        ASSERT_EQ(img::SaveToMemory(picture, format, &bytes), img::Status::Ok);
        const fs::path p = root / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Day red, evening blue, the rest grey; the snow sky green; clouds fully clear.
    void SkyFiles() {
        const std::string sky = "datas/ZURData/sky/";
        const std::pair<const char*, uint32_t> phases[] = {
            {"skyday", 0xFFFF0000}, {"skynight", 0xFF808080}, {"dawn", 0xFF808080},
            {"sunset", 0xFF0000FF}, {"snow sky", 0xFF00FF00}};
        // The .d2s files hold ordinary DDS data. Side and top share a colour, so a pixel reads the
        // same whichever of the two faces it falls on.
        for (auto [name, colour] : phases) {
            Picture(sky + name + ".d2s", 16, colour, img::FileFormat::Dds);
            Picture(sky + name + "_top.d2s", 16, colour, img::FileFormat::Dds);
        }
        Picture(sky + "cloud_big.tga", 16, 0x00FFFFFF, img::FileFormat::Tga);
        Picture(sky + "cloud_small.tga", 16, 0x00FFFFFF, img::FileFormat::Tga);
        // The pictures have to be written first, because they create the folder and a stream does
        // not.
        std::ofstream(root / sky / "SKY_VS.txt") << "vs.1.1\n";
    }

    void SetUp() override {
        d3d = CreateGlDirect3D();
        // A skip still runs TearDown, which is why TearDown has to cope with a null device.
        if (!d3d)
            GTEST_SKIP() << "no display with OpenGL 2.1";
        ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kSize, kSize, &dev), D3D_OK);
        rozu::Engine().d3d = d3d;
        rozu::Engine().device = dev;
        rozu::SetTextureFileLoader(&loader);
        ResetObjectListForTests();
        ResetWorldStateForTests();
        ResetMapNumbersForTests();
        CurrentViewDistance() = 1000.0f;
        // The camera looks along +x with y up; in this left-handed view +z lies to the left of the
        // picture.
        const D3DXVECTOR3 eye(0, 0, 0), at(1, 0, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&g_view, &eye, &at, &up);
        // The field of view is pi / 2 with an aspect of 1, and the far plane matches the view
        // distance of 1000 set above.
        D3DXMatrixPerspectiveFovLH(&g_proj, 1.5707963f, 1.0f, 1.0f, 1000.0f);
        g_lerp = true;
        SetWorldFrameSource(&Frame);
        SetSkyCapsSource(&Caps);
        SetSnowFrameSource(&Snow);
        SetWorldReadySource([] { return 2; });
        registry = std::make_unique<rozu::ResourcePoolRegistry>();
        pools = std::make_unique<rozu::DeviceResourceSet>();
        pools->RegisterPools();
        savedRoot = InstallRoot();
        root = fs::temp_directory_path() / ("sky_gl_" + std::to_string(::getpid()));
        std::snprintf(InstallRoot(), kInstallRootSize, "%s/", root.string().c_str());
    }
    void TearDown() override {
        // SetUp makes the device before it touches the pools or the install root, so without a
        // device only the Direct3D object is left to give back.
        if (!dev) {
            if (d3d)
                d3d->Release();
            return;
        }
        // The pools go in the reverse of the order they were made, while the device that owns
        // their resources still exists.
        pools->DestroyPooledResources();
        pools->UnregisterPools();
        pools.reset();
        registry.reset();
        // Whatever stays bound could keep resources, and through them the device, alive. The
        // bindings are dropped so that the Release below can come down to zero and expose a real
        // leak.
        dev->SetTexture(0, nullptr);
        dev->SetTexture(1, nullptr);
        dev->SetVertexShader(nullptr);
        dev->SetRenderTarget(0, nullptr);
        for (UINT s = 0; s < 6; ++s)
            dev->SetStreamSource(s, nullptr, 0, 0);
        rozu::Engine().device = nullptr;
        EXPECT_EQ(dev->Release(), 0u);
        d3d->Release();
        rozu::SetTextureFileLoader(nullptr);
        SetWorldFrameSource(nullptr);
        SetSkyCapsSource(nullptr);
        SetSnowFrameSource(nullptr);
        SetWorldReadySource(nullptr);
        SetLocalPlayer(nullptr);
        ResetWorldStateForTests();
        ResetMapNumbersForTests();
        ResetObjectListForTests();
        std::snprintf(InstallRoot(), kInstallRootSize, "%s", savedRoot.c_str());
        fs::remove_all(root);
    }

    void BeginFrame() {
        // The matrices are also set on the device, for draws that use its own transforms and not a
        // shader constant.
        dev->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(&g_view));
        dev->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&g_proj));
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
    }
    fakes::BackBuffer EndFrame() {
        dev->EndScene();
        return fakes::ReadBackBuffer(dev, kSize, kSize);
    }
};

TEST_F(SkyGl, SideFacesShowTheMixOfBothPhasesAndTheSnowSky) {
    SkyFiles();
    struct Case {
        bool lerp;
        int snowing;
        uint32_t rgb;
    };
    // Half of red and half of blue is 0x800080 with rounding. Mixing that half and half with green
    // 0x00FF00 gives 0x408040. Both blend paths must reach the same colour.
    const Case cases[] = {
        {true, 0, 0x800080},
        {false, 0, 0x800080},
        {true, 1, 0x408040},  // half the phase mix, half the green snow sky
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lerp " << c.lerp << " snow " << c.snowing);
        g_lerp = c.lerp;
        CSky sky(dev);
        ASSERT_EQ(sky.Load(0), 1);
        // The phases and the blend must be in place before the message, because the message is
        // what makes the sky mix its pictures from them.
        TimeOfDay().fromPhase = TimePhase::kDay;
        TimeOfDay().toPhase = TimePhase::kEvening;
        TimeOfDay().blend = 0.5f;
        sky.OnMessage(kMsgLightChanged, 0, 0);
        BeginFrame();
        sky.Draw(c.snowing, 0.5f);
        const fakes::BackBuffer bb = EndFrame();
        ASSERT_TRUE(bb.ok);
        // The horizon straight ahead and a point above it on the same +x side.
        for (auto [x, y] : {std::pair{128, 128}, std::pair{128, 100}})
            EXPECT_TRUE(fakes::NearRgb(bb.At(x, y), c.rgb, 14)) << std::hex << bb.At(x, y);
    }
}

TEST_F(SkyGl, SnowFlakesLightPixelsInFrontOfTheCamera) {
    Picture("datas/texture/snow.d2s", 8, 0xFFFFFFFF, img::FileFormat::Dds);
    SetMapNumber(101);
    worldtest::FakeWorldPlayer player;
    SetLocalPlayer(&player);
    WeatherCtrl snow;
    for (int i = 0; i < 5; ++i) {
        SnowFlake& f = snow.MutableFlakes()[i];
        f.alive = 1;
        f.t = 0;
        // Start and end coincide, so a flake has no path to move along. At depth 20 a unit is 6.4
        // pixels, so the five lie within about 26 pixels sideways and 13 up or down of the centre.
        f.start = f.end = D3DXVECTOR3(20, float(i) - 2, float(i) * 2 - 4);
    }
    // Update settles which flakes are visible, and the draw comes after it; the count is checked
    // first so that a dark picture can be blamed on the drawing.
    snow.Update();
    ASSERT_EQ(snow.VisibleCount(), 5);
    BeginFrame();
    snow.OnMessage(2, 0, 0);
    const fakes::BackBuffer bb = EndFrame();
    ASSERT_TRUE(bb.ok);
    // The flakes are white on black, so the blue channel alone tells them apart. More than five
    // lit pixels means that five flakes cover more than one pixel each on average.
    int lit = 0;
    for (int y = 96; y < 160; ++y)
        for (int x = 96; x < 160; ++x)
            lit += (bb.At(x, y) & 0xFF) > 0x80 ? 1 : 0;
    EXPECT_GT(lit, 5);
    // Nothing away from the flakes.
    EXPECT_EQ(bb.At(5, 5), 0u);
}

TEST_F(SkyGl, FogQuadsShowTheSmokeAlphaAtThePlayer) {
    for (int i = 0; i < 4; ++i)
        Picture("datas/EFFECT/smoke_" + std::to_string(i) + ".tga", 16, 0x80FFFFFF,
                img::FileFormat::Tga);
    worldtest::FakeWorldPlayer player;
    player.MoveTo(40, -6, 0);  // the quads float 6 above the player: level with the camera
    SetLocalPlayer(&player);
    // The probe answers 1 for any path, so no map is needed to let the smoke appear.
    SetFogPathProbe([](const D3DXVECTOR3&, const D3DXVECTOR3&) { return 1; });
    CFogMng fog(dev);
    ASSERT_NE(fog.Texture(0), nullptr);
    fog.SetFogMode(0, 0x30);
    // The fields are overwritten after SetFogMode so that the picture does not depend on the
    // starting values: no delay, no speed, and an age early in the lifetime. The offset of 6
    // cancels the player's y of -6.
    for (auto& [key, p] : fog.Particles()) {
        p->position = D3DXVECTOR3(0, 6, 0);
        p->startDelay = 0;
        p->age = 1;
        p->lifetime = 100;
        p->alpha = 254;
        p->speed = 0;
        p->index = key == 0 ? 0 : 5;  // one quad drawn: no picture carries index 5
    }
    BeginFrame();
    fog.OnMessage(2, 0, 0);
    const fakes::BackBuffer bb = EndFrame();
    // Reset before the ASSERT below, which would otherwise leave the test with the probe still
    // installed.
    SetFogPathProbe(nullptr);
    ASSERT_TRUE(bb.ok);
    // The grey smoke at the picture's half alpha over black.
    const uint32_t centre = bb.At(128, 128);
    // Plain white at this alpha would give about 0x7F, outside the tolerance of 12 around 0x70, so
    // the smoke's own grey is checked as well as the alpha.
    EXPECT_TRUE(fakes::NearRgb(centre, 0x707070, 12)) << std::hex << centre;
    // The frame was cleared to 0xFF000000 and still reads as 0, so At() gives the colour without
    // its alpha.
    EXPECT_EQ(bb.At(2, 2), 0u);
}

}  // namespace
