// The demo quest movie on the GL backend, started by its message with the demo scenario and
// read back: two black bars, the first dialog line in the lower bar centred about the middle,
// and the own demo character drawn by the movie between them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DemoModelDraw.h"
#include "DemoModels.h"
#include "DemoQuestMovie.h"
#include "app/Startup.h"
#include "app/TRfont.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "fakes/DemoModelGl.h"
#include "fakes/LogCapture.h"
#include "framework/DrawLayers.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "model/AniContainer.h"
#include "model/CharacterModel.h"
#include "model/D3DModel.h"
#include "model/ModelDraw.h"
#include "platform/gfx/TestControl.h"
#include "windows/status/quests/movie/CQuestPlay.h"
#include "windows/status/quests/movie/MovieServices.h"
#include "world/WorldLight.h"

namespace {

namespace gfx = platform::gfx;

constexpr int kWidth = 640, kHeight = 480;
// Neither black nor a bar colour, so a read-back pixel can be sorted into bar, untouched
// background or something drawn; Drawn() depends on that by leaving out just those two values.
constexpr gfx::D3DCOLOR kClear = 0xFF4080C0;

// The client's models and animations on the test's device; a still clock and no sound.
struct GlServices final : MovieServices {
    // Null until SetUp stores the test's device. SetView calls through it without a check, so
    // SetUp fills it before it installs the services.
    gfx::IDirect3DDevice9* device = nullptr;
    // SetView overwrites this in place, since SetUp hands its address to SetFrameMatrixSources.
    gfx::D3DXMATRIX view{};
    // The test does not move this clock, so the movie stays on its first dialog line, which the
    // pixel checks need.
    double now = 1000.0;
    double NowSeconds() override { return now; }
    // A fixed step of 1/50 second, whatever the real drawing time, so a slow machine gets the same
    // picture.
    float FrameSeconds() override { return 0.02f; }
    int ScreenWidth() override { return kWidth; }
    int ScreenHeight() override { return kHeight; }
    bool ClearKeyDown() override { return false; }
    void PlayMusic(const char*) override {}
    void PlayVoice(const char*) override {}
    OBJECT* LocalPlayerObject() override { return nullptr; }
    void OwnLook(int* kind, int* cls) override {
        *kind = 1;
        *cls = 1;
    }
    ModelInstance* CreateModel(ModelPartDesc& desc) override { return CreateCharacterModel(desc); }
    void DeleteModel(ModelInstance* inst) override { ModelManager()->DeleteInstance(inst); }
    AniRecord* LoadAnimation(const char* name, ModelInstance* inst) override {
        return Animations().LoadAni(name, inst->Skeleton(), false);
    }
    void SetAnimation(ModelInstance* inst, AniRecord* rec) override {
        ModelManager()->SetAnimation(inst, rec, 0);
    }
    void AdvanceAnimation(ModelInstance* inst) override { ModelManager()->AdvanceAnimation(inst); }
    gfx::D3DXVECTOR3 AnimateWithRootMotion(ModelInstance* inst, AniRecord* rec) override {
        return ModelManager()->AnimateWithRootMotion(inst, rec, true);
    }
    void DrawModel(ModelInstance* inst) override { ModelManager()->RenderInstance(inst); }
    void SetCamera(const gfx::D3DXVECTOR3&, const gfx::D3DXVECTOR3&) override {}
    // The view goes to two places: the kept copy, and the device's own view transform for what is
    // drawn straight through the device.
    void SetView(const gfx::D3DXMATRIX& v) override {
        view = v;
        device->SetTransform(gfx::D3DTS_VIEW, reinterpret_cast<const gfx::D3DMATRIX*>(&v));
    }
    void CullMap() override {}
    gfx::IDirect3DDevice9* Device() override { return device; }
};

struct QuestPlayGl : fakes::DemoModelGlTest {
    GlServices services;

    void SetUp() override {
        // GTEST_SKIP leaves SetUp and the test body is not run, but googletest still calls
        // TearDown, which then runs without an opened device.
        if (const char* why = fakes::GlDeviceUnavailable())
            GTEST_SKIP() << why;
        // A fatal assertion inside a helper returns only from that helper; the wrapper makes SetUp
        // stop as well.
        ASSERT_NO_FATAL_FAILURE(OpenDemoDevice(kWidth, kHeight));
        std::string error;
        // Writes the demo's files under root, where the test later finds the scenario by putting
        // root in front of its name.
        ASSERT_TRUE(datatool::WriteQuestMovieDemo(root, &error)) << error;
        UseDemoInstall();
        ModelDeviceCaps caps;
        caps.vertexShaders = true;
        ASSERT_TRUE(InstallModelManager(caps));
        gfx::D3DXMATRIX proj;
        // A vertical field of 0.9 radians and an aspect of 640 / 480 = 1.33; without the float
        // cast the integer division would give 1.
        gfx::D3DXMatrixPerspectiveFovLH(&proj, 0.9f, float(kWidth) / kHeight, 1.0f, 500.0f);
        SetFrameMatrixSources(&services.view, &proj, nullptr);
        dev->SetTransform(gfx::D3DTS_PROJECTION, reinterpret_cast<const gfx::D3DMATRIX*>(&proj));
        services.device = dev;
        SetMovieServices(&services);
        ResetObjectListForTests();
    }
    // Undoes SetUp backwards: the object list is emptied while the services are still installed,
    // and the device closes last.
    void TearDown() override {
        ResetObjectListForTests();
        SetMovieServices(nullptr);
        CloseDemoDevice();
    }

    // The back buffer, read once after the frame.
    void ReadBack() {
        gfx::IDirect3DSurface9* bb = nullptr;
        // GetBackBuffer adds a reference to the surface, which the Release at the end gives back.
        ASSERT_EQ(dev->GetBackBuffer(0, 0, gfx::D3DBACKBUFFER_TYPE_MONO, &bb), gfx::D3D_OK);
        gfx::D3DLOCKED_RECT lr{};
        ASSERT_EQ(bb->LockRect(&lr, nullptr, gfx::D3DLOCK_READONLY), gfx::D3D_OK);
        pixels.assign(size_t(kWidth) * kHeight, 0);
        // Copied row by row because a locked row may be longer than its 640 * 4 = 2560 bytes of
        // pixels; Pitch gives the real step.
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(&pixels[size_t(y) * kWidth], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch,
                        size_t(kWidth) * 4);
        bb->UnlockRect();
        bb->Release();
    }
    // The alpha byte is masked off, so black compares as 0 and the clear colour as 0x4080C0
    // whatever alpha the backend stored.
    uint32_t Pixel(int x, int y) const { return pixels[size_t(y) * kWidth + x] & 0x00FFFFFF; }
    std::vector<uint32_t> pixels;
    // Pixels of a rectangle that are neither the clear colour nor black.
    int Drawn(int x0, int y0, int x1, int y1) {
        // The right and bottom limits are excluded, so rectangles that share an edge count no
        // pixel twice.
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint32_t p = Pixel(x, y);
                // The comparison yields 0 or 1, which is added to the count.
                n += p != (kClear & 0x00FFFFFF) && p != 0;
            }
        return n;
    }
};

TEST_F(QuestPlayGl, TheDemoMovieDrawsBarsALineAndTheOwnCharacter) {
    auto* play = new CQuestPlay();
    play->CreateResources();
    const std::string scenario = root + datatool::kDemoMovieScenario;
    // The message carries only the address of the text, so the string has to live through the
    // call.
    play->OnMessage(kMsgQuestPlayLoad, reinterpret_cast<intptr_t>(scenario.c_str()), 0);
    ASSERT_TRUE(play->MoviePlaying());
    ASSERT_NE(play->actors[0]->model, nullptr) << "the own demo character is built";
    play->OnMessage(8, 0, 0);  // places the actors and sets the first camera key's view

    // Depth is cleared with the colour, as the character's model is drawn into the same frame.
    dev->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    dev->BeginScene();
    DrawObjectLayers();  // the frame's matrices from the movie's view, then the player's draw
    dev->EndScene();
    ReadBack();

    // With a height of 480 the top bar covers rows 0 to 61 (480 / 7.7 = 62.3) and the lower one is
    // taken from row 378 (480 / 1.27 = 377.9, plus one).
    const int top = int(kHeight / 7.7f), bottom = int(kHeight / 1.27f) + 1;
    for (int x : {0, kWidth / 2, kWidth - 1}) {
        EXPECT_EQ(Pixel(x, 0), 0u) << x;
        EXPECT_EQ(Pixel(x, top - 1), 0u) << x;
        EXPECT_EQ(Pixel(x, kHeight - 1), 0u) << x;
    }
    // Row 64, two below the computed edge, so rounding at the bar's border does not matter.
    EXPECT_EQ(Pixel(2, top + 2), kClear & 0x00FFFFFF) << "below the top bar the scene shows";
    // The first line, from y = H / 1.25 in the lower bar, starting where 20 pixels per
    // character centre it.
    ASSERT_EQ(MovieValues().lineIndex, 0);
    const int lineTop = int(kHeight / 1.25f);
    // A line of 10 characters would count as 200 pixels wide and start at 320 - 100 = 220.
    const int lineLeft = kWidth / 2 - CountLineCharacters(play->lines[0].text) * 20 / 2;
    // The strip left of the text must have some width, or the check that it is empty would prove
    // nothing.
    ASSERT_GT(lineLeft, 0);
    EXPECT_GT(Drawn(lineLeft, lineTop, kWidth, kHeight), 40);
    EXPECT_EQ(Drawn(0, lineTop, lineLeft, kHeight), 0) << "nothing left of the centred start";
    EXPECT_GT(Drawn(lineLeft, lineTop, lineLeft + 12, kHeight), 0) << "the text starts there";
    // Covers rows 378 to 383, between the bar's upper edge and the text at 480 / 1.25 = 384.
    EXPECT_EQ(Drawn(0, bottom, kWidth, lineTop), 0) << "nothing above the line in the bar";
    // The own character stands between the bars.
    EXPECT_GT(Drawn(0, top + 1, kWidth, bottom - 1), 50);
    // Deleted here, before TearDown takes away the services and the device the player was made
    // with.
    delete play;
}

}  // namespace
