// A demo monster (the melee kind) loaded from the demo install's model files, placed on the
// ground and drawn through the game camera on the GL backend: its texture's colour shows where
// it stands, and fading out at 0.5 the clear colour shows through its pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/MotionTables.h"
#include "app/Startup.h"
#include "character/Camera.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "fakes/DemoModelGl.h"
#include "fakes/GlReadBack.h"
#include "fakes/LogCapture.h"
#include "fakes/StillCamera.h"
#include "fakes/RecordingObject.h"
#include "framework/DrawLayers.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectMessage.h"
#include "model/AddOn.h"
#include "model/AniContainer.h"
#include "model/D3DModel.h"
#include "model/ModelDraw.h"
#include "npc/NPC1.h"
#include "world/WorldLight.h"

namespace {

namespace gfx = platform::gfx;
using modelfiles::Matrix;

constexpr gfx::UINT kSize = 160;
constexpr uint32_t kClear = 0xFF000080;
constexpr int32_t kMelee = 15001;

uint32_t DemoColour(int32_t number) {
    for (const datatool::DemoNpcModel& m : datatool::DemoNpcModels())
        if (m.number == number)
            return m.colour & 0xFFFFFF;
    return 0;
}

struct MonsterDraw : fakes::DemoModelGlTest {
    Matrix proj;

    void SetUp() override {
        if (const char* why = fakes::GlDeviceUnavailable())
            GTEST_SKIP() << why;
        ASSERT_NO_FATAL_FAILURE(OpenDemoDevice(kSize, kSize));
        UseDemoInstall();
        FillMotionTables();
        ResetCameraSharedForTests();
        SetCameraInputSource(&fakes::StillCameraInputs<kSize>);
        gfx::D3DXMatrixPerspectiveFovLH(&proj, 0.9f, 1.0f, 1.0f, 500.0f);
        ModelDeviceCaps caps;
        caps.vertexShaders = true;
        ASSERT_TRUE(InstallModelManager(caps));
        GetFrameClock().deltaSeconds = 0;
    }
    void TearDown() override {
        if (CAM* c = TheCamera())
            delete c;
        ClearAddOnList();
        ResetCameraSharedForTests();
        SetCameraInputSource(nullptr);
        ResetGameGlobalsForTests();
        CloseDemoDevice();
    }

    // One frame of the monster through the camera that follows it; the back buffer.
    fakes::BackBuffer Draw(NPC1& npc, CAM& cam, uint32_t clear = kClear) {
        cam.distance = 20;
        cam.OnMessage(CameraMessage::kUpdate, 1, 0);
        const Matrix view = cam.View();
        SetFrameMatrixSources(&view, &proj, nullptr);
        DrawLayerLists();
        dev->SetTransform(gfx::D3DTS_VIEW, reinterpret_cast<const gfx::D3DMATRIX*>(&view));
        dev->SetTransform(gfx::D3DTS_PROJECTION, reinterpret_cast<const gfx::D3DMATRIX*>(&proj));
        dev->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER | gfx::D3DCLEAR_STENCIL,
                   clear, 1.0f, 0);
        dev->BeginScene();
        npc.OnMessage(ObjectMessageKind::kDraw, 0, 0);
        ModelManager()->RenderDrawLists(DrawLists().opaque, DrawLists().opaqueCount);
        ModelManager()->RenderDrawLists(DrawLists().blended, DrawLists().blendedCount);
        ClearOpaqueList();
        ClearBlendedList();
        dev->EndScene();
        return fakes::ReadBackBuffer(dev, kSize, kSize);
    }
};

TEST_F(MonsterDraw, TheMonstersTextureColourShowsAndHalfFadeMixesWithTheClearColour) {
    fakes::RecordingObject ground("ground", ObjectClassId::kTerrain);
    NPC1 npc(1, kNpcLayer, kNpcClass);
    npc.objectId = 10003;
    npc.LoadModel(kMelee);
    ASSERT_FALSE(npc.modelMissing);
    npc.InitStateMachine();
    const float at[3] = {0, 0, 0};
    npc.OnMessage(NpcMessage::kPlace, reinterpret_cast<intptr_t>(at), 0);
    npc.shown = 1;
    // Lit to exactly its texture (no light colour, the full second colour), as the other model
    // read-backs do: the pixels carry the texture's colour itself.
    ASSERT_NE(npc.model, nullptr);
    for (int i = 0; i < 3; ++i)
        npc.model->materialColour[i] = 0, npc.model->secondColour[i] = 1;
    npc.model->materialColour[3] = npc.model->secondColour[3] = 1;
    CAM* cam = CreateGameCamera(&npc);
    ASSERT_NE(cam, nullptr);

    const uint32_t colour = DemoColour(kMelee);
    ASSERT_NE(colour, 0u);
    const fakes::BackBuffer full = Draw(npc, *cam);
    ASSERT_TRUE(full.ok);
    std::vector<int> body;  // the pixels of the monster: its texture's colour, lit
    for (int i = 0; i < int(kSize * kSize); ++i)
        if (fakes::NearRgb(full.At(i % int(kSize), i / int(kSize)), colour, 12))
            body.push_back(i);
    EXPECT_GT(body.size(), 150u) << "the monster's green";
    EXPECT_EQ(full.At(2, 2) & 0xFFFFFF, kClear & 0xFFFFFF);

    // Fading out, at half: the clear colour shows through the same pixels (drawn over a black
    // clear instead, their blue falls by a quarter to a half of the clear colour's blue: the
    // body's faces are drawn two-sided, so behind a front face a back face may blend too), and
    // what the monster gives keeps its texture's hue (green three times red), dimmer than at
    // full.
    npc.fadeStep = NpcFade::kFadingOut;
    npc.fadeValue = 0.5f;
    const fakes::BackBuffer half = Draw(npc, *cam);
    const fakes::BackBuffer overBlack = Draw(npc, *cam, 0xFF000000);
    ASSERT_TRUE(half.ok && overBlack.ok);
    int mixed = 0;
    for (int i : body) {
        const int x = i % int(kSize), y = i / int(kSize);
        const uint32_t h = half.At(x, y), k = overBlack.At(x, y);
        const int r = int((h >> 16) & 0xFF), g = int((h >> 8) & 0xFF);
        const int through = int(h & 0xFF) - int(k & 0xFF);
        mixed += r > 4 && r < int((colour >> 16) & 0xFF) && std::abs(g - 3 * r) <= 8 &&
                 through >= int(0x80 * 0.2) && through <= int(0x80 * 0.6);
    }
    EXPECT_GT(mixed * 10, int(body.size()) * 9)
        << mixed << " of " << body.size() << std::hex << ", e.g. "
        << half.At(body[0] % int(kSize), body[0] / int(kSize)) << " over "
        << overBlack.At(body[0] % int(kSize), body[0] / int(kSize));
    delete cam;
}

}  // namespace
