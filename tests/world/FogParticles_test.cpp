// The ground fog: the region bits that switch it and pick its colour, the hold of a colour
// change, the fade-out and the way back in, the respawn of far particles and of spots the
// player cannot be walked to, the seeded layout, and the fog's return after a lost device.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "FakeWorldPlayer.h"
#include "WorldTestEnv.h"
#include "app/Startup.h"
#include "framework/ObjectMessage.h"
#include "platform/base/Random.h"
#include "platform/gfx/TestControl.h"
#include "world/effects/CFogMng.h"
#include "world/map/WorldState.h"

namespace {

using namespace platform::gfx;

float g_seconds = 0.5f;
uint32_t g_now = 5000;
int g_pathNodes = 1;

WorldFrameValues Frame() {
    WorldFrameValues v;
    const D3DXVECTOR3 eye(0, 50, -100), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&v.view, &eye, &at, &up);
    v.viewProjection = v.view;
    v.frameSeconds = g_seconds;
    return v;
}
uint32_t Now() {
    return g_now;
}
int Path(const D3DXVECTOR3&, const D3DXVECTOR3&) {
    return g_pathNodes;
}

constexpr uint32_t kZone = 0x10, kWanted = 0x20, kGreen = 0x40, kRed = 0xC0;

struct FogTest : worldtest::WorldFixture {
    worldtest::FakeWorldPlayer player;
    std::unique_ptr<CFogMng> fog;
    std::string saved;

    void SetUp() override {
        WorldFixture::SetUp();
        saved = InstallRoot();
        std::snprintf(InstallRoot(), kInstallRootSize, "/fog/");
        for (int i = 0; i < 4; ++i)
            files->AddFile("/fog/\\datas\\EFFECT\\smoke_" + std::to_string(i) + ".tga", 32, 32);
        g_seconds = 0.5f;
        g_now = 5000;
        g_pathNodes = 1;
        SetWorldFrameSource(&Frame);
        SetFogClock(&Now);
        SetFogPathProbe(&Path);
        SetLocalPlayer(&player);
        fog = std::make_unique<CFogMng>(dev->device);
    }
    void DropWorld() override { fog.reset(); }
    void TearDown() override {
        WorldFixture::TearDown();
        SetFogClock(nullptr);
        SetFogPathProbe(nullptr);
        SetLocalPlayer(nullptr);
        std::snprintf(InstallRoot(), kInstallRootSize, "%s", saved.c_str());
    }
    FogParticle& P(int key) { return *fog->Particles().at(key); }
    // Every particle at the player, started and long-lived, so that only the case decides.
    void Settle() {
        for (auto& [key, p] : fog->Particles()) {
            p->position = D3DXVECTOR3(0, 6, 0);
            p->startDelay = 0;
            p->age = 0;
            p->lifetime = 100;
        }
    }
    void Render() {
        dev->device->BeginScene();
        fog->Render();
        dev->device->EndScene();
    }
    int Draws() {
        int n = 0;
        for (const std::string& l : DeviceLog(dev->device))
            n += l.rfind("DrawPrimitiveUP TRIANGLESTRIP", 0) == 0 ? 1 : 0;
        return n;
    }
};

TEST_F(FogTest, FogModeBits) {
    struct Case {
        int32_t start;  // state before the call
        uint32_t high;
        int32_t state;
        uint16_t colourIndex;
    };
    const Case cases[] = {
        {CFogMng::kOff, kWanted | kRed, CFogMng::kOff, 0},  // bit 4 clear: nothing
        {CFogMng::kOn, 0x0, CFogMng::kOn, 0},
        {CFogMng::kOff, kZone | kWanted, CFogMng::kOn, 0},
        {CFogMng::kOff, kZone | kWanted | kGreen, CFogMng::kOn, 1},
        {CFogMng::kOff, kZone | kWanted | 0x80, CFogMng::kOn, 2},
        {CFogMng::kOff, kZone | kWanted | kRed, CFogMng::kOn, 3},
        {CFogMng::kOn, kZone, CFogMng::kFadingOut, 0},
        {CFogMng::kOff, kZone | kRed, CFogMng::kOff, 3},  // off stays off, the colour follows
        {CFogMng::kFadingOut, kZone | kWanted, CFogMng::kOn, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " high 0x" << std::hex << c.high);
        fog = std::make_unique<CFogMng>(dev->device);
        if (c.start != CFogMng::kOff)
            fog->SetFogMode(0, kZone | kWanted);
        if (c.start == CFogMng::kFadingOut)
            fog->SetFogMode(0, kZone);
        ASSERT_EQ(fog->State(), c.start);
        fog->SetFogMode(0xFFFFFFFFu, c.high);
        EXPECT_EQ(fog->State(), c.state);
        EXPECT_EQ(fog->ColourIndex(), c.colourIndex);
    }
}

TEST_F(FogTest, AColourChangeHoldsTheVertexColoursForThreeSeconds) {
    fog->SetFogMode(0, kZone | kWanted | kGreen);  // on, green chosen
    Settle();
    fog->Update();
    EXPECT_EQ(P(0).quad[0].diffuse & 0x00FFFFFFu, CFogMng::kColours[1]);
    // The next call on the green ground registers the change and freezes the colours.
    fog->SetFogMode(0, kZone | kWanted | kRed);
    EXPECT_TRUE(fog->ColourChangePending());
    EXPECT_EQ(fog->CurrentColour(), CFogMng::kColours[1]);
    const uint32_t frozen = P(0).quad[0].diffuse;
    g_now += 2999;
    fog->Update();
    EXPECT_EQ(P(0).quad[0].diffuse, frozen);
    g_now += 2;  // past 3,000 ms: the hold ends at the end of this update
    fog->Update();
    EXPECT_FALSE(fog->ColourChangePending());
    fog->Update();
    EXPECT_EQ(P(0).quad[0].diffuse & 0x00FFFFFFu, CFogMng::kColours[3]);
}

TEST_F(FogTest, FadingOutIsTwiceAsFastAndEndsWithAllAtTheFloor) {
    fog->SetFogMode(0, kZone | kWanted);
    Settle();
    for (auto& [key, p] : fog->Particles()) {
        p->age = 1;
        p->alpha = 100;
    }
    g_seconds = 0.1f;
    fog->Update();
    EXPECT_NEAR(P(0).alpha, 100 + 510.0f / 100 * 0.1f, 1e-3f);  // rising
    fog->SetFogMode(0, kZone);
    ASSERT_EQ(fog->State(), CFogMng::kFadingOut);
    const float before = P(0).alpha;
    fog->Update();
    EXPECT_NEAR(P(0).alpha, before - 2 * 510.0f / 100 * 0.1f, 1e-3f);

    // Back into the fog while fading: it rises again from where it is.
    fog->SetFogMode(0, kZone | kWanted);
    const float low = P(0).alpha;
    fog->Update();
    EXPECT_GT(P(0).alpha, low);

    fog->SetFogMode(0, kZone);
    for (int i = 0; i < 2000 && fog->State() != CFogMng::kOff; ++i) {
        // Keep every particle alive and near, so only the fade decides.
        for (auto& [key, p] : fog->Particles()) {
            p->lifetime = 1000;
            p->position = D3DXVECTOR3(0, 6, 0);
        }
        fog->Update();
    }
    EXPECT_EQ(fog->State(), CFogMng::kOff);
    for (auto& [key, p] : fog->Particles())
        EXPECT_LE(p->alpha, 1.0f);
}

TEST_F(FogTest, FarParticlesAndUnreachableSpotsArePlacedAgain) {
    fog->SetFogMode(0, kZone | kWanted);
    // More than 260 units away (x and z added): placed again near the player.
    P(3).position = D3DXVECTOR3(200, 6, 61);
    P(3).age = 2;
    P(3).placementPending = 0;
    fog->Update();
    EXPECT_EQ(P(3).placementPending, 1);
    EXPECT_FLOAT_EQ(P(3).age, 0.0f);
    EXPECT_LE(std::fabs(P(3).position.x), 200.0f);

    g_seconds = 0.0f;
    struct Case {
        int nodes;
        int draws;
        uint8_t pending;
    };
    for (const Case& c : {Case{1, kFogParticleCount, 0}, Case{2, 0, 1}, Case{5, 0, 1}}) {
        SCOPED_TRACE(c.nodes);
        g_pathNodes = c.nodes;
        Settle();
        for (auto& [key, p] : fog->Particles())
            p->placementPending = 1;
        ClearDeviceLog(dev->device);
        Render();
        EXPECT_EQ(Draws(), c.draws);
        EXPECT_EQ(P(0).placementPending, c.pending);
    }
}

TEST_F(FogTest, TheSeededGeneratorGivesAFixedLayout) {
    // Two managers made at the same tick lie the same way, the layout the generator gives.
    auto other = std::make_unique<CFogMng>(dev->device);
    platform::base::crt_srand(g_now);
    for (int key = 0; key < kFogParticleCount; ++key) {
        const float x = float(platform::base::crt_rand() % 400 - 200);
        const float z = float(platform::base::crt_rand() % 400 - 200);
        for (int i = 0; i < 3; ++i)
            platform::base::crt_rand();  // the direction
        const float speed = float(platform::base::crt_rand() % 5);
        const float delay = float(platform::base::crt_rand() % 50) * 0.1f;
        const float life = float(platform::base::crt_rand() % 30 + 15);
        for (CFogMng* f : {fog.get(), other.get()}) {
            const FogParticle& p = *f->Particles().at(key);
            ASSERT_FLOAT_EQ(p.position.x, x) << key;
            ASSERT_FLOAT_EQ(p.position.y, 6.0f);
            ASSERT_FLOAT_EQ(p.position.z, z);
            ASSERT_FLOAT_EQ(p.speed, speed);
            ASSERT_FLOAT_EQ(p.startDelay, delay);
            ASSERT_FLOAT_EQ(p.lifetime, life);
        }
    }
    // A key at or past the count is not respawned.
    fog->SetParticleCount(10);
    const D3DXVECTOR3 before = P(20).position;
    fog->RespawnParticle(20);
    EXPECT_FLOAT_EQ(P(20).position.x, before.x);
}

TEST_F(FogTest, TheFogComesBackAfterALostDevice) {
    fog->SetFogMode(0, kZone | kWanted);
    fog->OnMessage(ObjectMessageKind::kDeviceLost, 0, 0);
    EXPECT_TRUE(fog->Particles().empty());
    EXPECT_EQ(fog->Texture(0), nullptr);
    fog->OnMessage(ObjectMessageKind::kDeviceRestored, reinterpret_cast<intptr_t>(dev->device), 0);
    EXPECT_EQ(fog->Particles().size(), size_t(kFogParticleCount));
    ASSERT_NE(fog->Texture(0), nullptr);
    Settle();
    g_seconds = 0.0f;
    ClearDeviceLog(dev->device);
    Render();
    EXPECT_EQ(Draws(), kFogParticleCount);
}

TEST_F(FogTest, AMissingSmokePictureWarnsAndLeavesTheRestEmpty) {
    files->files.erase("/fog/\\datas\\EFFECT\\smoke_1.tga");
    platform::base::ClearRecordedMessageBoxes();
    fog = std::make_unique<CFogMng>(dev->device);
    const auto boxes = platform::base::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "/fog/\\datas\\EFFECT\\smoke_1.tga texture load fail");
    EXPECT_EQ(boxes[0].caption, "Warring");
    EXPECT_NE(fog->Texture(0), nullptr);
    EXPECT_EQ(fog->Texture(1), nullptr);
    EXPECT_EQ(fog->Texture(2), nullptr);
    EXPECT_EQ(fog->Particles().size(), size_t(kFogParticleCount));
}

}  // namespace
