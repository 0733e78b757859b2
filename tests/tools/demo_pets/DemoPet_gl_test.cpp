// The demo install's pet made by the pet object for its owner, drawn on the GL backend and read
// back: its texture's pink where the model stands; its white name at the label point over its
// head and its owner's caption in yellow 15 pixels higher.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "app/CTextureFont.h"
#include "app/Startup.h"
#include "app/TRfont.h"
#include "character/Pinokio.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "fakes/DemoModelGl.h"
#include "fakes/LogCapture.h"
#include "framework/DrawLayers.h"
#include "framework/EntityManager.h"
#include "framework/FrameClock.h"
#include "framework/ObjectList.h"
#include "model/AniContainer.h"
#include "model/D3DModel.h"
#include "model/ModelDraw.h"
#include "npc/TcPet.h"
#include "platform/font/Font.h"
#include "platform/gfx/TestControl.h"
#include "ui/UiDraw.h"
#include "world/WorldLight.h"

namespace {

namespace gfx = platform::gfx;
using modelfiles::Matrix;

constexpr gfx::UINT kSize = 256;
constexpr gfx::D3DCOLOR kClear = 0xFF000000;

bool Near(uint32_t a, uint32_t b, int tolerance) {
    return fakes::NearRgb(a, b, tolerance);
}

struct DemoPet : fakes::DemoModelGlTest {
    Matrix view, proj, viewProj;

    void SetUp() override {
        if (const char* why = fakes::GlDeviceUnavailable())
            GTEST_SKIP() << why;
        ASSERT_NO_FATAL_FAILURE(OpenDemoDevice(kSize, kSize));
        UseDemoInstall();
        // Front view of a body standing at the origin.
        LookFromFront(view, proj, viewProj);
        InstallModelManager(ModelDeviceCaps{});
    }
    void TearDown() override {
        EntityManager::GetInstance().Reset();
        CloseDemoDevice();
    }

    void Project(float x, float y, float z, int* px, int* py) const {
        gfx::D3DXVECTOR3 p(x, y, z), out;
        gfx::D3DXVec3TransformCoord(&out, &p, &viewProj);
        *px = int((out.x * 0.5f + 0.5f) * kSize);
        *py = int((0.5f - out.y * 0.5f) * kSize);
    }
    // The back buffer, read once.
    std::vector<uint32_t> ReadBack() {
        std::vector<uint32_t> out(kSize * kSize, 0);
        gfx::IDirect3DSurface9* bb = nullptr;
        EXPECT_EQ(dev->GetBackBuffer(0, 0, gfx::D3DBACKBUFFER_TYPE_MONO, &bb), gfx::D3D_OK);
        gfx::D3DLOCKED_RECT lr{};
        EXPECT_EQ(bb->LockRect(&lr, nullptr, gfx::D3DLOCK_READONLY), gfx::D3D_OK);
        for (gfx::UINT y = 0; y < kSize; ++y)
            for (gfx::UINT x = 0; x < kSize; ++x) {
                uint32_t p;
                std::memcpy(&p, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
                out[y * kSize + x] = p & 0x00FFFFFF;
            }
        bb->UnlockRect();
        bb->Release();
        return out;
    }
    // How many pixels of the rows y0..y1 (within 60 of x) are near the colour.
    static int CountNear(const std::vector<uint32_t>& shot, int x, int y0, int y1, uint32_t rgb,
                         int tolerance) {
        int n = 0;
        for (int y = y0 < 0 ? 0 : y0; y < y1 && y < int(kSize); ++y)
            for (int px = x - 60 < 0 ? 0 : x - 60; px < x + 60 && px < int(kSize); ++px)
                n += Near(shot[size_t(y) * kSize + size_t(px)], rgb, tolerance);
        return n;
    }
};

TEST_F(DemoPet, ThePetShowsItsTextureAndItsNameWithTheCaptionFifteenPixelsHigher) {
    GetFrameClock().deltaSeconds = 1.0f / 60.0f;
    auto* owner = new Pinokio;
    owner->objectId = 7;
    std::strcpy(owner->m_name, "Hero");
    owner->SetPosition(gfx::D3DXVECTOR3(0, 0, 0));
    auto* pet = new TcPet(kPetFirstId + 14);
    pet->objectId = kPetFirstId + 14;
    owner->m_petSlot = pet->slotIndex;
    const int32_t standsWhereTheOwnerIs = 1;
    ASSERT_EQ(pet->Create(owner->slotIndex, 1, &standsWhereTheOwnerIs, "Demo Pet", nullptr, 0, false), 1);
    ASSERT_NE(pet->model, nullptr);
    ASSERT_NE(pet->animation, nullptr) << "the stand motion of the demo pet";
    EXPECT_EQ(pet->look.bodyKind, 4);
    // Lit to exactly the texture: no n.l term, the second colour white.
    for (int i = 0; i < 3; ++i)
        pet->model->materialColour[i] = 0, pet->model->secondColour[i] = 1;
    pet->fadeDir = 0;  // shown, not fading in
    pet->alpha = 1;

    std::unique_ptr<platform::font::Font> glyphs = platform::font::CreateHeadlessFont({});
    auto text = std::make_unique<TRfont>();
    ASSERT_TRUE(text->Create(glyphs.get(), dev));
    SetMainTextFont(text.get());
    {
        CTextureFont labels("Arial", 12, 1);
        labels.InitDeviceObjects(dev);
        dev->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        dev->BeginScene();
        pet->OnMessage(PetMsg::kDraw, 0, 0);  // the pose and the model's queue
        ModelManager()->RenderDrawLists(DrawLists().opaque, DrawLists().opaqueCount);
        ClearOpaqueList();
        pet->DrawNameLabelWith(&labels);
        dev->EndScene();
        const std::vector<uint32_t> shot = ReadBack();

        // The pink of the demo's body kind 4 at the middle of the body.
        const uint32_t pink = datatool::DemoPetModels()[0].colour & 0xFFFFFF;
        int bx, by;
        Project(0, 6, 0, &bx, &by);
        EXPECT_GT(CountNear(shot, bx, by - 10, by + 10, pink, 24), 100) << "the pet's texture";
        // The label point: over the head, on the screen.
        const float* lp = pet->LabelPoint();
        const int lx = int(lp[0]), ly = int(lp[1]);
        EXPECT_LT(ly, by) << "the label above the body";
        // Alpha 200 over the black clear: white 0xC8C8C8, yellow 0xC8C800.
        EXPECT_GT(CountNear(shot, lx, ly, ly + 14, 0xC8C8C8, 30), 10) << "the white name";
        EXPECT_EQ(CountNear(shot, lx, ly, ly + 14, 0xC8C800, 30), 0) << "no yellow in the name";
        EXPECT_GT(CountNear(shot, lx, ly - 15, ly - 1, 0xC8C800, 30), 10) << "the yellow caption";
        labels.DeleteDeviceObjects();
    }
    SetMainTextFont(nullptr);
    text.reset();
    ReleaseUiDeviceObjects();
    delete pet;
    delete owner;
}

}  // namespace
