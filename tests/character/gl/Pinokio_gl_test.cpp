// A player character made from a parser record, dressed and armed from the demo install, placed
// on the ground and drawn through the game camera: its head shows the record's hair colour where
// the camera's view puts it, and the weapon's colour shows at its hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "DemoCharacters.h"
#include "DemoModelDraw.h"
#include "DemoModels.h"
#include "app/MotionTables.h"
#include "app/CTextureFont.h"
#include "app/Startup.h"
#include "app/TRfont.h"
#include "character/Camera.h"
#include "character/CharacterLinks.h"
#include "character/PinoShowName.h"
#include "character/Pinokio.h"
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
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/ObjectMessage.h"
#include "model/AddOn.h"
#include "model/AniContainer.h"
#include "model/D3DModel.h"
#include "model/ModelDraw.h"
#include "net/CharParser.h"
#include "platform/font/Font.h"
#include "ui/UiDraw.h"
#include "world/WorldLight.h"

namespace {

// The demo body's figures below are given at its unscaled size.
constexpr float kBody = datatool::kDemoBodyScale;

namespace gfx = platform::gfx;
using modelfiles::Matrix;

constexpr gfx::UINT kSize = 160;
constexpr gfx::D3DCOLOR kClear = 0xFF000080;
constexpr uint32_t kRobe = 0xFF30A0D0;
// Hair value 0x8000 | 31 << 10 | 10 << 5 | 5: ARGB 0xFFF85028.
constexpr uint16_t kHairValue = 0x8000 | (31 << 10) | (10 << 5) | 5;
constexpr uint32_t kHairArgb = 0xFFF85028;

void Fill(rozu::cTexture* t, uint32_t colour) {
    ASSERT_NE(t, nullptr);
    gfx::IDirect3DTexture9* d = t->GetD3DTexture();
    ASSERT_NE(d, nullptr);
    for (gfx::DWORD level = 0; level < d->GetLevelCount(); ++level) {
        gfx::D3DSURFACE_DESC desc{};
        d->GetLevelDesc(level, &desc);
        gfx::D3DLOCKED_RECT lr{};
        ASSERT_EQ(d->LockRect(level, &lr, nullptr, 0), gfx::D3D_OK);
        const bool wide = desc.Format == gfx::D3DFMT_A8R8G8B8 || desc.Format == gfx::D3DFMT_X8R8G8B8;
        const uint16_t c16 = uint16_t(((colour >> 24) >= 0x80 ? 0x8000 : 0) |
                                      (((colour >> 19) & 0x1F) << 10) |
                                      (((colour >> 11) & 0x1F) << 5) | ((colour >> 3) & 0x1F));
        for (gfx::UINT y = 0; y < desc.Height; ++y) {
            uint8_t* row = static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch;
            for (gfx::UINT x = 0; x < desc.Width; ++x) {
                if (wide)
                    std::memcpy(row + 4 * x, &colour, 4);
                else
                    std::memcpy(row + 2 * x, &c16, 2);
            }
        }
        d->UnlockRect(level);
    }
}

struct CharacterDraw : fakes::DemoModelGlTest {
    Matrix proj, viewProj;

    void SetUp() override {
        if (const char* why = fakes::GlDeviceUnavailable())
            GTEST_SKIP() << why;
        ASSERT_NO_FATAL_FAILURE(OpenDemoDevice(kSize, kSize));
        std::string error;
        ASSERT_TRUE(datatool::WriteCharacterDemo(root, &error)) << error;
        UseDemoInstall();
        FillMotionTables();
        ResetCameraSharedForTests();
        SetCameraInputSource(&fakes::StillCameraInputs<kSize>);
        gfx::D3DXMatrixPerspectiveFovLH(&proj, 0.9f, 1.0f, 1.0f, 500.0f);

        ModelDeviceCaps caps;
        caps.vertexShaders = true;
        ASSERT_TRUE(InstallModelManager(caps));
        auto* addOns = new D3DAddOn(dev, kRenderModeShader, true, root + "client");
        addOns->SetTexturePool(&pools->texturePool1);
        SetAddOnManager(addOns);
    }
    void TearDown() override {
        if (CAM* c = TheCamera())
            delete c;
        SetAddOnManager(nullptr);
        ClearAddOnList();
        ResetCameraSharedForTests();
        SetCameraInputSource(nullptr);
        ResetGameGlobalsForTests();
        CloseDemoDevice();
    }

    void Project(const gfx::D3DXVECTOR3& p, int* px, int* py) const {
        gfx::D3DXVECTOR3 out;
        gfx::D3DXVec3TransformCoord(&out, &p, &viewProj);
        *px = int((out.x * 0.5f + 0.5f) * kSize);
        *py = int((0.5f - out.y * 0.5f) * kSize);
    }
    uint32_t Pixel(int x, int y) {
        gfx::IDirect3DSurface9* bb = nullptr;
        EXPECT_EQ(dev->GetBackBuffer(0, 0, gfx::D3DBACKBUFFER_TYPE_MONO, &bb), gfx::D3D_OK);
        gfx::D3DLOCKED_RECT lr{};
        EXPECT_EQ(bb->LockRect(&lr, nullptr, gfx::D3DLOCK_READONLY), gfx::D3D_OK);
        uint32_t p = 0;
        if (x >= 0 && y >= 0 && x < int(kSize) && y < int(kSize))
            std::memcpy(&p, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
        bb->UnlockRect();
        bb->Release();
        return p & 0x00FFFFFF;
    }
    // One frame of the character through the camera: update, queue, draw the lists.
    void DrawThroughCamera(OBJECT* o, CAM* cam) {
        cam->distance = 20;
        o->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
        cam->OnMessage(CameraMessage::kUpdate, 1, 0);
        const Matrix view = cam->View();
        gfx::D3DXMatrixMultiply(&viewProj, &view, &proj);
        SetFrameMatrixSources(&view, &proj, nullptr);
        DrawLayerLists();
        dev->SetTransform(gfx::D3DTS_VIEW, reinterpret_cast<const gfx::D3DMATRIX*>(&view));
        dev->SetTransform(gfx::D3DTS_PROJECTION, reinterpret_cast<const gfx::D3DMATRIX*>(&proj));
        dev->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER | gfx::D3DCLEAR_STENCIL,
                   kClear, 1.0f, 0);
        dev->BeginScene();
        o->OnMessage(ObjectMessageKind::kDraw, 0, 0);
        ModelManager()->RenderDrawLists(DrawLists().opaque, DrawLists().opaqueCount);
        AddOnManager()->DrawList();
        ClearOpaqueList();
        ClearAddOnList();
        o->OnMessage(ObjectMessageKind::kDraw, 1, 0);  // the second pass: plate and effects
        dev->EndScene();
    }
    uint32_t At(const gfx::D3DXVECTOR3& p) {
        int x, y;
        Project(p, &x, &y);
        return Pixel(x, y);
    }
    // Hero from a parser record, placed at the origin, followed by the game camera 20 units
    // away and drawn once with its textures filled in plain colours.
    OBJECT* DrawHero(CAM** camOut) {
        SetOwnObjectId(5);
        uint8_t rec[kCharacterRecordSize] = {};
        std::memcpy(rec, "Hero", 4);
        rec[CharacterLookRecord::kSex] = 1;
        rec[CharacterLookRecord::kClass] = 1;
        std::memcpy(rec + CharacterLookRecord::kHairColour, &kHairValue, 2);
        const int64_t weapon = datatool::kDemoWeaponItemId;
        std::memcpy(rec + CharacterLookRecord::kWeapon, &weapon, 8);

        PinokioCharacterLink link;
        OBJECT* o = link.CreateCharacter(5);
        EXPECT_NE(o, nullptr);
        if (!o)
            return nullptr;
        link.LoadCharacter(o, rec);
        link.ApplyEquipment(o, rec, 1);
        link.SetName(o, "Hero");
        float at[3] = {0, 0, 0};
        o->OnMessage(PinokioMessage::kPlace, reinterpret_cast<intptr_t>(at), 0);
        auto* p = dynamic_cast<Pinokio*>(o);
        ModelInstance* inst = p ? p->m_instance : nullptr;
        EXPECT_TRUE(inst && inst->weaponAddOn);
        if (!inst || !inst->weaponAddOn)
            return o;
        EXPECT_EQ(inst->tint, kHairArgb);
        // The enter-game step: the own character's camera follows it.
        CAM* cam = CreateGameCamera(o);
        EXPECT_EQ(cam->target, o);

        // Lit to exactly the textures: the head is all hair tint (black at the least alpha the
        // alpha test passes), the robe one colour.
        for (int i = 0; i < 3; ++i)
            inst->materialColour[i] = 0, inst->secondColour[i] = 1;
        inst->materialColour[3] = inst->secondColour[3] = 1;
        Fill(inst->textures[0], 0x01000000);
        Fill(inst->textures[2], kRobe);
        Fill(inst->weaponAddOn->texture, datatool::kDemoWeaponColour);
        *camOut = cam;

        cam->distance = 20;
        o->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
        cam->OnMessage(CameraMessage::kUpdate, 1, 0);
        const Matrix view = cam->View();
        gfx::D3DXMatrixMultiply(&viewProj, &view, &proj);
        SetFrameMatrixSources(&view, &proj, nullptr);
        DrawLayerLists();
        dev->SetTransform(gfx::D3DTS_VIEW, reinterpret_cast<const gfx::D3DMATRIX*>(&view));
        dev->SetTransform(gfx::D3DTS_PROJECTION, reinterpret_cast<const gfx::D3DMATRIX*>(&proj));

        dev->Clear(0, nullptr,
                   gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER | gfx::D3DCLEAR_STENCIL, kClear,
                   1.0f, 0);
        dev->BeginScene();
        o->OnMessage(ObjectMessageKind::kDraw, 0, 0);
        ModelManager()->RenderDrawLists(DrawLists().opaque, DrawLists().opaqueCount);
        AddOnManager()->DrawList();
        ClearOpaqueList();
        ClearAddOnList();
        o->OnMessage(ObjectMessageKind::kDraw, 1, 0);  // the second pass: plate and effects
        dev->EndScene();

        return o;
    }
};

// The character pass sends every character both passes a frame: the model is queued by the
// first only, so it is drawn once (a fading character is not blended over itself).
TEST_F(CharacterDraw, OnlyTheFirstPassQueuesTheModel) {
    fakes::RecordingObject ground("ground", ObjectClassId::kTerrain);
    CAM* cam = nullptr;
    OBJECT* o = DrawHero(&cam);
    ASSERT_NE(o, nullptr);
    ClearOpaqueList();
    o->OnMessage(ObjectMessageKind::kDraw, 1, 0);
    EXPECT_EQ(DrawLists().opaqueCount, 0);
    o->OnMessage(ObjectMessageKind::kDraw, 0, 0);
    const int parts = DrawLists().opaqueCount;
    EXPECT_GT(parts, 0);
    o->OnMessage(ObjectMessageKind::kDraw, 1, 0);
    EXPECT_EQ(DrawLists().opaqueCount, parts);
    ClearOpaqueList();
    ClearAddOnList();
}

TEST_F(CharacterDraw, TheParserRecordsCharacterSeenThroughTheCamera) {
    // The ground the camera clips against: flat at height 0.
    fakes::RecordingObject ground("ground", ObjectClassId::kTerrain);
    CAM* cam = nullptr;
    OBJECT* o = DrawHero(&cam);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(cam, nullptr);
    // The camera looks at the character from behind and above.
    EXPECT_GT(cam->eye.z, 0.0f);
    EXPECT_GT(cam->eye.y, cam->lookAt.y);
    const uint32_t head = At({0, 16.6f * kBody, 0});
    EXPECT_TRUE(fakes::NearRgb(head, kHairArgb & 0xFFFFFF, 28)) << std::hex << head;
    const uint32_t robe = At({0, 12 * kBody, 0});
    EXPECT_TRUE(fakes::NearRgb(robe, kRobe & 0xFFFFFF, 28)) << std::hex << robe;
    EXPECT_EQ(Pixel(2, 2), kClear & 0xFFFFFF);
    // The blade stands up from the right hand: yellow, lit by the world's light.
    const uint32_t blade = At({-5.5f * kBody, 14.2f * kBody + 4.8f, 0});
    const int r = (blade >> 16) & 0xFF, g = (blade >> 8) & 0xFF, b = blade & 0xFF;
    EXPECT_GT(r, 0x10) << std::hex << blade;
    EXPECT_GT(g, b) << std::hex << blade;
    EXPECT_LT(b * 3, r) << std::hex << blade;
    delete o;
    EXPECT_EQ(cam->target, nullptr);
}

// Labels through a label font of the test's own; the plate's pictures are left out.
class LabelOnlyPainter : public NamePlatePainter {
public:
    explicit LabelOnlyPainter(CTextureFont& font) : font_(font) {}
    void Label(float x, float y, float depth, uint32_t colour, const char* text,
               uint32_t flags) override {
        font_.DrawLabel(x, y, depth, colour, text, flags);
    }
    rozu::cTexture* Texture(const char*) override { return nullptr; }
    void Begin() override {}
    void End() override {}

private:
    CTextureFont& font_;
};

// The own character draws its plate with its draw: the name in white where the plate anchor
// projects, above the head, which keeps its own colour.
TEST_F(CharacterDraw, ThePlateNamesTheCharacterAboveItsHead) {
    fakes::RecordingObject ground("ground", ObjectClassId::kTerrain);
    std::unique_ptr<platform::font::Font> glyphs = platform::font::CreateHeadlessFont({});
    auto font = std::make_unique<TRfont>();
    ASSERT_TRUE(font->Create(glyphs.get(), dev));
    SetMainTextFont(font.get());
    CTextureFont labels("Arial", 12, 1);
    labels.InitDeviceObjects(dev);
    LabelOnlyPainter painter(labels);
    SetPlatePainter(&painter);
    CAM* cam = nullptr;
    OBJECT* o = DrawHero(&cam);
    SetPlatePainter(nullptr);
    ASSERT_NE(o, nullptr);

    int hx = 0, hy = 0, nx = 0, ny = 0;
    Project({0, 16.6f, 0}, &hx, &hy);
    Project({0, kPlateHeadHeight, 0}, &nx, &ny);
    EXPECT_LT(ny + 12, hy) << "the name line lies above the head";
    bool white = false;
    for (int y = ny; y < ny + 12 && !white; ++y)
        for (int x = nx - 12; x < nx + 12 && !white; ++x)
            white = fakes::NearRgb(Pixel(x, y), 0xFFFFFF, 24);
    EXPECT_TRUE(white) << "no name pixels at " << nx << "," << ny;
    bool whiteBelow = false;
    for (int x = nx - 12; x < nx + 12; ++x)
        whiteBelow = whiteBelow || fakes::NearRgb(Pixel(x, ny + 20), 0xFFFFFF, 24);
    EXPECT_FALSE(whiteBelow) << "the name reaches down to the head";
    const uint32_t head = At({0, 16.6f * kBody, 0});
    EXPECT_TRUE(fakes::NearRgb(head, kHairArgb & 0xFFFFFF, 28)) << std::hex << head;

    delete o;
    labels.DeleteDeviceObjects();
    SetMainTextFont(nullptr);
    font.reset();
    ReleaseUiDeviceObjects();
}

// The own character "Hero" from a parser record, dressed, armed and placed at the origin.
Pinokio* MakeHero(PinokioCharacterLink& link) {
    SetOwnObjectId(5);
    uint8_t rec[kCharacterRecordSize] = {};
    std::memcpy(rec, "Hero", 4);
    rec[CharacterLookRecord::kSex] = 1;
    rec[CharacterLookRecord::kClass] = 1;
    std::memcpy(rec + CharacterLookRecord::kHairColour, &kHairValue, 2);
    const int64_t weapon = datatool::kDemoWeaponItemId;
    std::memcpy(rec + CharacterLookRecord::kWeapon, &weapon, 8);
    OBJECT* o = link.CreateCharacter(5);
    if (!o)
        return nullptr;
    link.LoadCharacter(o, rec);
    link.ApplyEquipment(o, rec, 1);
    link.SetName(o, "Hero");
    float at[3] = {0, 0, 0};
    o->OnMessage(PinokioMessage::kPlace, reinterpret_cast<intptr_t>(at), 0);
    return dynamic_cast<Pinokio*>(o);
}

// The character keeps the light its model was given: the world's diffuse and ambient colours.
// The camera sees its back, which faces away from the light, so only the ambient colour shows
// there; a model left with a zero second colour would draw that side black.
TEST_F(CharacterDraw, TheCharacterIsLitByTheWorldsLight) {
    fakes::RecordingObject ground("ground", ObjectClassId::kTerrain);
    struct Case {
        float ambient;
        int lowest, highest;  // the robe's blue channel (0xD0 in the texture)
    };
    for (const Case& c : {Case{0.5f, 0x58, 0x78}, Case{0.25f, 0x28, 0x40}, Case{1.0f, 0xC0, 0xD8}}) {
        SCOPED_TRACE(c.ambient);
        ResetWorldLightForTests();
        for (int i = 0; i < 3; ++i)
            WorldLight().ambient[i] = c.ambient;
        PinokioCharacterLink link;
        Pinokio* p = MakeHero(link);
        ASSERT_NE(p, nullptr);
        ModelInstance* inst = p->m_instance;
        ASSERT_NE(inst, nullptr);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(inst->secondColour[i], WorldLight().ambient[i]);
            EXPECT_EQ(inst->materialColour[i], WorldLight().diffuse[i]);
        }
        Fill(inst->textures[2], kRobe);
        CAM* cam = CreateGameCamera(p);
        DrawThroughCamera(p, cam);
        const uint32_t robe = At({0, 12 * kBody, 0});
        const int r = (robe >> 16) & 0xFF, b = robe & 0xFF;
        EXPECT_GE(b, c.lowest) << std::hex << robe;
        EXPECT_LE(b, c.highest) << std::hex << robe;
        EXPECT_GT(b, r) << std::hex << robe;
        delete p;
    }
}

}  // namespace
