// The demo character drawn on the GL backend and read back: the shader stand-in (render mode 3)
// and the CPU path (mode 2) put the part textures where the body is and agree at a bent limb;
// the sword sits at the hand; a fade mixes with the background; a CPU-extruded shadow volume
// darkens the floor it reaches; the close-up of the head shows each hair style in its own shape.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/Startup.h"
#include "character/SelectShadows.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "DemoLooks.h"
#include "DemoCharacters.h"
#include "fakes/DemoModelGl.h"
#include "fakes/LogCapture.h"
#include "framework/DrawLayers.h"
#include "framework/Log.h"
#include "framework/OptionsRecord.h"
#include "model/AddOn.h"
#include "model/BoxShadowMesh.h"
#include "model/CharacterModel.h"
#include "model/D3DModel.h"
#include "model/ModelDraw.h"
#include "platform/gfx/TestControl.h"
#include "world/WorldLight.h"

namespace {

namespace gfx = platform::gfx;
using modelfiles::Matrix;

// The back buffer is square, so the close-up's aspect ratio of 1.0 fits it, and both axes of
// Project scale by the same number.
constexpr gfx::UINT kSize = 128;
constexpr gfx::D3DCOLOR kClear = 0xFF000080;
// Indexed by part slot. The tests look for slot 2 (red) on the trunk and slot 4 (green) at the
// legs; the other three share a light grey, so neither check can be met by a neighbouring part.
constexpr uint32_t kSlotColours[5] = {0xFFE0E0E0, 0xFFE0E0E0, 0xFFD02020, 0xFFE0E0E0, 0xFF20C020};
constexpr uint32_t kSwordColour = 0xFFE0E020;

struct Rgb {
    int r, g, b;
};
Rgb Split(uint32_t c) {
    return {int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)};
}
// Compares channel by channel and ignores alpha, so callers may pass colours with or without the
// top byte.
bool Near(uint32_t a, uint32_t b, int tolerance) {
    const Rgb x = Split(a), y = Split(b);
    return std::abs(x.r - y.r) <= tolerance && std::abs(x.g - y.g) <= tolerance &&
           std::abs(x.b - y.b) <= tolerance;
}

// Each test builds a character with MakeCharacter, draws it between Begin and End, reads pixels
// back, and gives everything back with Finish. The view, proj and viewProj members must describe
// the camera in use, because Project maps world points to pixels through viewProj.
struct DemoDraw : fakes::DemoModelGlTest {
    Matrix view, proj, viewProj;

    void SetUp() override {
        // A skip or a fatal failure here keeps the test body from running, but gtest still calls
        // TearDown, which therefore also runs when no device was opened.
        if (const char* why = fakes::GlDeviceUnavailable())
            GTEST_SKIP() << why;
        ASSERT_NO_FATAL_FAILURE(OpenDemoDevice(kSize, kSize));
        UseDemoInstall();
        // Front view of a character standing at the origin, 17 units tall.
        LookFromFront(view, proj, viewProj);
    }
    void TearDown() override {
        // Finish has already done this for a test that ran to its end. It is repeated for one that
        // stopped at a fatal assertion, and it comes before the device closes.
        SetAddOnManager(nullptr);
        ClearAddOnList();
        CloseDemoDevice();
    }

    // Screen pixel of a world point.
    void Project(float x, float y, float z, int* px, int* py) const {
        gfx::D3DXVECTOR3 p(x, y, z), out;
        // The transform divides by w, so x and y arrive in -1..1 with y pointing up. For example
        // (0, 0) becomes pixel (64, 64), and y = 0.5 becomes row 32. Nothing clamps the result: a
        // point outside the view gives a pixel outside the buffer.
        gfx::D3DXVec3TransformCoord(&out, &p, &viewProj);
        *px = int((out.x * 0.5f + 0.5f) * kSize);
        *py = int((0.5f - out.y * 0.5f) * kSize);
    }
    uint32_t Pixel(int x, int y) {
        // GetBackBuffer hands out a counted reference, so every read must end in both UnlockRect
        // and Release.
        gfx::IDirect3DSurface9* bb = nullptr;
        EXPECT_EQ(dev->GetBackBuffer(0, 0, gfx::D3DBACKBUFFER_TYPE_MONO, &bb), gfx::D3D_OK);
        gfx::D3DLOCKED_RECT lr{};
        EXPECT_EQ(bb->LockRect(&lr, nullptr, gfx::D3DLOCK_READONLY), gfx::D3D_OK);
        uint32_t p = 0;
        // Rows are stepped by Pitch, which may be larger than the width times 4.
        std::memcpy(&p, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
        bb->UnlockRect();
        bb->Release();
        // Alpha is dropped, so expected colours must be masked with 0xFFFFFF before an exact
        // comparison.
        return p & 0x00FFFFFF;
    }
    // The whole back buffer, row by row (one lock).
    std::vector<uint32_t> Pixels() {
        // Reads the picture in one go for tests that look at the whole of it; Pixel locks the
        // buffer anew for each call. Pixel (x, y) lands at index y * 128 + x.
        std::vector<uint32_t> out(size_t(kSize) * kSize);
        gfx::IDirect3DSurface9* bb = nullptr;
        EXPECT_EQ(dev->GetBackBuffer(0, 0, gfx::D3DBACKBUFFER_TYPE_MONO, &bb), gfx::D3D_OK);
        gfx::D3DLOCKED_RECT lr{};
        EXPECT_EQ(bb->LockRect(&lr, nullptr, gfx::D3DLOCK_READONLY), gfx::D3D_OK);
        for (gfx::UINT y = 0; y < kSize; ++y)
            for (gfx::UINT x = 0; x < kSize; ++x) {
                uint32_t p = 0;
                std::memcpy(&p, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
                out[y * kSize + x] = p & 0x00FFFFFF;
            }
        bb->UnlockRect();
        bb->Release();
        return out;
    }
    uint32_t At(float x, float y, float z) {
        int px, py;
        Project(x, y, z, &px, &py);
        return Pixel(px, py);
    }
    // The first column from the left on row y whose pixel is near the colour, or -1.
    int FirstColumn(int y, uint32_t colour) {
        for (int x = 0; x < int(kSize); ++x)
            if (Near(Pixel(x, y), colour, 40))
                return x;
        // -1 lies outside the valid columns, so a caller has to rule it out before comparing two
        // edges.
        return -1;
    }

    // Overwrites a loaded texture with one flat colour, so the expected pixels do not depend on
    // its artwork. The fatal assertions leave this function alone; the calling test goes on.
    static void Fill(rozu::cTexture* t, uint32_t colour) {
        ASSERT_NE(t, nullptr);
        gfx::IDirect3DTexture9* d = t->GetD3DTexture();
        ASSERT_NE(d, nullptr);
        // Every mip level is filled, because a model drawn small may be sampled from a lower level
        // that would still hold the old picture.
        for (gfx::DWORD level = 0; level < d->GetLevelCount(); ++level) {
            gfx::D3DSURFACE_DESC desc{};
            d->GetLevelDesc(level, &desc);
            gfx::D3DLOCKED_RECT lr{};
            ASSERT_EQ(d->LockRect(level, &lr, nullptr, 0), gfx::D3D_OK);
            const bool wide =
                desc.Format == gfx::D3DFMT_A8R8G8B8 || desc.Format == gfx::D3DFMT_X8R8G8B8;
            ASSERT_TRUE(wide || desc.Format == gfx::D3DFMT_A1R5G5B5) << desc.Format;
            const Rgb c = Split(colour);
            // Packs to 1-5-5-5 with the alpha bit set. 0xD02020 gives 26, 4 and 4, so 0xE884. The
            // low three bits of each channel are lost, one reason the colour checks allow a
            // tolerance.
            const uint16_t c16 =
                uint16_t(0x8000 | ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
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

    // The manager of one render mode with the demo character in the walk's first stride.
    ModelInstance* MakeCharacter(int mode) {
        // The mode decides both the caps given to the model manager and the flag given to the
        // add-on manager, so body and add-ons are set up for the same path.
        ModelDeviceCaps caps;
        caps.vertexShaders = mode == kRenderModeShader;
        auto* model = new D3DModel(dev, caps);
        // The managers are installed globally because Finish, DrawOpaque and the tests reach them
        // through ModelManager() and AddOnManager().
        SetModelManager(model);
        model->SetTexturePool(&pools->texturePool1);
        model->shaderFolder = root + "client";
        EXPECT_TRUE(model->LoadSkinShaders());
        auto* addOns = new D3DAddOn(dev, mode, mode == kRenderModeShader, root + "client");
        addOns->SetTexturePool(&pools->texturePool1);
        SetAddOnManager(addOns);
        ModelInstance* inst = model->CreateInstance();
        EXPECT_TRUE(model->LoadSkeleton(inst, root + "datas/bone/BoneMK.bon", 1));
        for (int slot = 0; slot < 5; ++slot) {
            ModelPartDesc d;
            d.partSlot = slot, d.bodyKind = 1, d.classIndex = 1, d.number = 1;
            model->SetPart(inst, d, slot);
            std::string tex = SkinFileName(d, true);
            // The texture's name is the skin file's name with its last five characters replaced by
            // .d2s.
            tex = tex.substr(0, tex.size() - 5) + ".d2s";
            char name[64];
            safe_strcpy(name, tex.c_str(), sizeof name);
            EXPECT_EQ(model->LoadPartTexture(inst, slot, name, sizeof name), 1);
            // This has to follow LoadPartTexture, which supplies the texture that is filled.
            Fill(inst->textures[slot], kSlotColours[slot]);
        }
        model->BindAttachBones(inst);
        // Lit to exactly the texture: no n.l term, the second colour white.
        for (int i = 0; i < 3; ++i)
            inst->materialColour[i] = 0, inst->secondColour[i] = 1;
        inst->materialColour[3] = inst->secondColour[3] = 1;
        AniRecord* walk = model->PlayAnimation(inst, "MMK0103.ani", kPlayLoop);
        EXPECT_NE(walk, nullptr);
        // The expectation above does not stop the function, so a missing animation is reported
        // there and stepped over here.
        if (walk)
            model->SampleAnimationAt(inst, walk, 1520.0f);  // the legs at their widest
        inst->weaponAddOn = addOns->Load(datatool::kDemoSwordFile);
        EXPECT_NE(inst->weaponAddOn, nullptr);
        if (inst->weaponAddOn)
            Fill(inst->weaponAddOn->texture, kSwordColour);
        return inst;
    }
    // Undoes MakeCharacter. The add-on and the textures go first, while the managers and the
    // instance still exist, and the managers are unset last. It does not handle handProp or
    // bodyShadow, so a test that sets them must clear them before calling this.
    void Finish(ModelInstance* inst) {
        if (inst->weaponAddOn)
            AddOnManager()->Release(inst->weaponAddOn);
        inst->weaponAddOn = nullptr;
        // The loop variable is a reference to the pointer, so setting it to null clears the slot
        // in the instance itself and DeleteInstance finds no released texture there.
        for (auto*& t : inst->textures)
            if (t) {
                t->Release();
                t = nullptr;
            }
        ModelManager()->DeleteInstance(inst);
        SetAddOnManager(nullptr);
        SetModelManager(nullptr);
    }
    void Begin() {
        // The stencil is cleared to 0 along with colour and depth, because the shadow tests count
        // parity from an even start.
        dev->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER | gfx::D3DCLEAR_STENCIL,
                   kClear, 1.0f, 0);
        dev->BeginScene();
    }
    void End() { dev->EndScene(); }
    void DrawOpaque(ModelInstance* inst) {
        // Queueing does not draw; the list is drawn by the next call. It is cleared afterwards so
        // that a later draw does not meet this instance again, perhaps after Finish has deleted
        // it.
        ModelManager()->QueueRender(inst, kNoOwner);
        ModelManager()->RenderDrawLists(DrawLists().opaque, DrawLists().opaqueCount);
        ClearOpaqueList();
    }
};

TEST_F(DemoDraw, BothSkinningPathsDrawTheBodyAndAgreeAtTheLegs) {
    int legEdge[2] = {-1, -1};
    int legRow = 0, y;
    // Only the row is wanted here: the column goes into y, which is not used again. The row is
    // that of a point 3 units above the ground, at the legs.
    Project(0, 3, 0, &y, &legRow);
    for (int i = 0; i < 2; ++i) {
        const int mode = i == 0 ? kRenderModeShader : kRenderModeCpu;
        SCOPED_TRACE(mode);
        ModelInstance* inst = MakeCharacter(mode);
        Begin();
        DrawOpaque(inst);
        End();
        // The camera looks from negative z, so z = -1.7 is a point on the front of the trunk,
        // where slot 2's red is expected.
        EXPECT_TRUE(Near(At(0, 12, -1.7f), kSlotColours[2] & 0xFFFFFF, 24))
            << std::hex << At(0, 12, -1.7f);
        // Two pixels away from the figure, (2, 2) and (125, 64), must keep the exact clear colour,
        // which shows that the body does not spill over the picture.
        EXPECT_EQ(Pixel(2, 2), kClear & 0xFFFFFF);
        EXPECT_EQ(Pixel(kSize - 3, kSize / 2), kClear & 0xFFFFFF);
        // The sword stands up from the right hand (the left of the screen): its texture's
        // yellow, lit by the world's light.
        const float handX = -5.5f * datatool::kDemoBodyScale;
        const float bladeY = 14.2f * datatool::kDemoBodyScale + 3.3f;  // above the hand
        const Rgb sword = Split(At(handX, bladeY, -0.35f));
        // The brightness is not known, so the hue is tested. Yellow has equal red and green with
        // blue at a seventh of them; at half brightness that is 112, 112 and 16, and 16 * 3 = 48
        // is still below 112. The blue background fails the first check, having no red.
        EXPECT_GT(sword.r, 0x10);
        EXPECT_LE(std::abs(sword.r - sword.g), 8);
        EXPECT_LT(sword.b * 3, sword.r) << std::hex << At(handX, bladeY, -0.35f);
        legEdge[i] = FirstColumn(legRow, kSlotColours[4] & 0xFFFFFF);
        // Without this check, two searches that found nothing would agree at -1 and pass the
        // comparison after the loop.
        EXPECT_GE(legEdge[i], 0);
        Finish(inst);
    }
    // The two skinning paths may round a vertex differently, so the left edge of the leg may
    // differ by up to two columns.
    EXPECT_LE(std::abs(legEdge[0] - legEdge[1]), 2) << legEdge[0] << " " << legEdge[1];
}

// The hairdressing window's close-up: the camera near the head, the character dressed in each
// of the first table's styles as the window previews them (part slot 0 by the style's hair
// code, the texture filled alike), and the head's outline differs between the two.
TEST_F(DemoDraw, TheCloseUpShowsEachHairStyleInItsOwnShape) {
    const float headY = 16.6f * datatool::kDemoBodyScale;
    const gfx::D3DXVECTOR3 eye(0, headY, -12), at(0, headY, 0), up(0, 1, 0);
    gfx::D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // The view angle is 0.5 radians. At 12 units the picture is about 2 * 12 * tan(0.25) = 6.1
    // units high, so one unit at the head takes about 21 pixels.
    gfx::D3DXMatrixPerspectiveFovLH(&proj, 0.5f, 1.0f, 1.0f, 500.0f);
    gfx::D3DXMatrixMultiply(&viewProj, &view, &proj);
    SetFrameMatrixSources(&view, &proj, nullptr);
    DrawLayerLists();
    // The device's own transforms are set as well as the frame's matrix sources, so both describe
    // the close-up and not the front view from SetUp.
    dev->SetTransform(gfx::D3DTS_VIEW, reinterpret_cast<const gfx::D3DMATRIX*>(&view));
    dev->SetTransform(gfx::D3DTS_PROJECTION, reinterpret_cast<const gfx::D3DMATRIX*>(&proj));
    const std::vector<HairStyleRecord> styles = datatool::DemoHairStyles(1);
    // The arrays below hold two entries and the loop indexes styles directly, so any other count
    // must stop the test here.
    ASSERT_EQ(styles.size(), 2u);
    // This brown differs from every slot colour and from the sword by more than the tolerance of
    // 24, so the mask below picks out the hair alone.
    constexpr uint32_t kHair = 0xFF603010;
    std::vector<bool> hair[2];
    int covered[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(styles[size_t(i)].hairCode);
        ModelInstance* inst = MakeCharacter(kRenderModeCpu);
        ModelPartDesc d;
        d.partSlot = 0, d.bodyKind = 1, d.classIndex = 1, d.number = styles[size_t(i)].hairCode;
        // Replaces the slot 0 part that MakeCharacter put on. The fill comes afterwards, so that
        // the colour lands on the texture the slot holds after dressing.
        DressModelPart(inst, d, false);
        ASSERT_NE(inst->parts[0], nullptr);
        Fill(inst->textures[0], kHair);
        Begin();
        DrawOpaque(inst);
        End();
        for (uint32_t p : Pixels()) {
            // Keeps one flag per pixel in reading order, so the masks of the two styles can be
            // compared index by index.
            hair[i].push_back(Near(p, kHair & 0xFFFFFF, 24));
            covered[i] += hair[i].back() ? 1 : 0;
        }
        Finish(inst);
    }
    // Both styles must cover a visible area first; otherwise a style that drew nothing would count
    // as a different shape.
    EXPECT_GT(covered[0], 200) << "the first style's hair in the close-up";
    EXPECT_GT(covered[1], 200) << "the second style's hair in the close-up";
    int differing = 0;
    // Counts the pixels that are hair in exactly one of the two pictures. Equal areas do not hide
    // a difference: two masks of 300 pixels with no overlap differ in 600.
    for (size_t k = 0; k < hair[0].size(); ++k)
        differing += hair[0][k] != hair[1][k] ? 1 : 0;
    EXPECT_GT(differing, 400) << covered[0] << " " << covered[1];
}

// The demo's West-hall prop in the hand-prop slot, with the weapon taken away: drawn in the
// left hand (the right of the screen), in both render modes; nothing of its colour without it.
TEST_F(DemoDraw, TheHandPropIsDrawnInTheLeftHand) {
    std::string error;
    // The demo's files are written to the install root before the prop is loaded from there.
    ASSERT_TRUE(datatool::WriteCharacterDemo(root, &error)) << error;
    constexpr uint32_t kPropColour = 0xFF20E0E0;
    const auto propPixels = [this](int* meanX) {
        int n = 0, sumX = 0;
        for (int y = 0; y < int(kSize); ++y)
            for (int x = 0; x < int(kSize); ++x) {
                const Rgb c = Split(Pixel(x, y));
                // Accepts cyan at varying brightness: green and blue must both exceed twice the
                // red plus 20. The full colour gives 224 > 84. The legs' green fails on blue (32),
                // the greys fail because their channels are equal, and the background has no
                // green.
                if (c.g > 60 && c.g > 2 * c.r + 20 && c.b > 2 * c.r + 20)
                    ++n, sumX += x;
            }
        *meanX = n ? sumX / n : -1;
        return n;
    };
    for (int mode : {kRenderModeShader, kRenderModeCpu}) {
        SCOPED_TRACE(mode);
        ModelInstance* inst = MakeCharacter(mode);
        // Released and set to null here, so that Finish does not release the weapon a second time.
        AddOnManager()->Release(inst->weaponAddOn);
        inst->weaponAddOn = nullptr;
        int meanX = 0;
        Begin();
        DrawOpaque(inst);
        End();
        // The first picture is the control: with the slot empty the cyan filter must find nothing,
        // so what it counts later comes from the prop.
        EXPECT_EQ(propPixels(&meanX), 0) << "nothing in the slot yet";
        inst->handProp = AddOnManager()->Load("WCK043.mdl");
        ASSERT_NE(inst->handProp, nullptr) << "the demo's prop of class letter K";
        Fill(inst->handProp->texture, kPropColour);
        Begin();
        DrawOpaque(inst);
        End();
        EXPECT_GT(propPixels(&meanX), 6) << "the prop";
        // The character faces the camera, so its left hand is on the right of the screen, past
        // column 64. The mean column is used, so a single stray pixel does not decide the side.
        EXPECT_GT(meanX, int(kSize) / 2) << "in the left hand";
        AddOnManager()->Release(inst->handProp);
        inst->handProp = nullptr;
        Finish(inst);
    }
}

TEST_F(DemoDraw, AHalfFadeMixesWithTheBackground) {
    for (int mode : {kRenderModeShader, kRenderModeCpu}) {
        SCOPED_TRACE(mode);
        // Sets the world's light so that the drawn colour should be the texture's own, which is
        // what the expected mix below is calculated from.
        WorldLight().colourA[0] = WorldLight().colourA[1] = WorldLight().colourA[2] = 0;
        WorldLight().colourB[0] = WorldLight().colourB[1] = WorldLight().colourB[2] = 1;
        ModelInstance* inst = MakeCharacter(mode);
        Begin();
        ModelManager()->QueueRenderFade(inst, kNoOwner, 0.5f, 46, false);
        // A fading instance is drawn from the blended list, so DrawOpaque, which handles the
        // opaque one, cannot be used here.
        ModelManager()->RenderDrawLists(DrawLists().blended, DrawLists().blendedCount);
        ClearBlendedList();
        End();
        const Rgb robe = Split(kSlotColours[2]), back = Split(kClear);
        // Half of each colour: (208, 32, 32) and (0, 0, 128) give (104, 16, 80), or 0x681050. An
        // unfaded robe would be 104 off in red, far beyond the tolerance of 16.
        const uint32_t mixed = uint32_t((robe.r + back.r) / 2) << 16 |
                               uint32_t((robe.g + back.g) / 2) << 8 |
                               uint32_t((robe.b + back.b) / 2);
        EXPECT_TRUE(Near(At(0, 12, -1.7f), mixed, 16)) << std::hex << At(0, 12, -1.7f);
        Finish(inst);
    }
}

// A closed box around the body with one copy of each corner per face and zero-area quads on
// the edges, so the faces that get extruded pull walls out of their edges.
struct ShadowBox {
    // The box owns both buffers and releases them in its destructor, while mesh merely points at
    // them. An instance must therefore let go of mesh before the box goes out of scope.
    gfx::IDirect3DVertexBuffer9* vb = nullptr;
    gfx::IDirect3DIndexBuffer9* ib = nullptr;
    ShadowMesh mesh;

    ShadowBox(gfx::IDirect3DDevice9* dev, const float lo[3], const float hi[3]) {
        struct V {
            float p[3];
            float w;
            uint8_t idx[4];
            float n[3];
        };
        // The vertices are copied into the buffer as raw bytes, so this struct must have exactly
        // the stride the shadow code steps by.
        static_assert(sizeof(V) == kShadowSkinnedStride);
        std::vector<V> verts;
        std::vector<uint16_t> idx;
        // Face f: axis a, side s; its four corners in a fixed order of the other two axes.
        auto corner = [&](int a, int s, int u, int v) {
            float p[3];
            // The other two axes follow in cyclic order: for a = 1 (y), b is 2 (z) and c is 0 (x).
            const int b = (a + 1) % 3, c = (a + 2) % 3;
            p[a] = s ? hi[a] : lo[a];
            p[b] = u ? hi[b] : lo[b];
            p[c] = v ? hi[c] : lo[c];
            V out{};
            std::memcpy(out.p, p, 12);
            out.w = 1.0f;
            // The other normal components and the bone indices stay zero from the initialiser. All
            // four corners of a face carry its normal, so a whole face is either extruded or left
            // in place.
            out.n[a] = s ? 1.0f : -1.0f;
            return out;
        };
        for (int a = 0; a < 3; ++a)
            for (int s = 0; s < 2; ++s) {
                const uint16_t base = uint16_t(verts.size());
                // Bit 0 of k picks the end of axis b and bit 1 the end of axis c, giving (0,0),
                // (1,0), (0,1), (1,1).
                for (int k = 0; k < 4; ++k)
                    verts.push_back(corner(a, s, k & 1, k >> 1));
                // Two triangles share the diagonal from corner 0 to corner 3. Opposite faces use
                // the same index order, so their windings do not both point outwards; the stencil
                // passes draw both windings and invert for each, so the parity is not affected.
                idx.insert(idx.end(), {base, uint16_t(base + 1), uint16_t(base + 3), base,
                                       uint16_t(base + 3), uint16_t(base + 2)});
            }
        // Edges: two vertex copies at the same place on different faces make a quad.
        for (size_t i = 0; i < verts.size(); ++i)
            for (size_t j = i + 1; j < verts.size(); ++j) {
                // Four vertices belong to each face, so i / 4 is the face number. Comparing bytes
                // is enough, because equal corners are copied from the same lo and hi values.
                if (i / 4 == j / 4 || std::memcmp(verts[i].p, verts[j].p, 12) != 0)
                    continue;
                // Looks for a second corner k of i's face that also has a copy l on j's face; i-k
                // is then an edge both faces share. With i < j and k > i each edge is found once:
                // 12 quads, which with the 12 face triangles make 36 triangles.
                for (size_t k = i + 1; k < verts.size(); ++k) {
                    if (k / 4 != i / 4)
                        continue;
                    for (size_t l = 0; l < verts.size(); ++l) {
                        if (l / 4 != j / 4 || std::memcmp(verts[k].p, verts[l].p, 12) != 0)
                            continue;
                        // The quad has no area while both faces are in place. Once one face is
                        // moved along the light, it stretches into the wall that keeps the volume
                        // closed.
                        idx.insert(idx.end(), {uint16_t(i), uint16_t(k), uint16_t(l), uint16_t(i),
                                               uint16_t(l), uint16_t(j)});
                    }
                }
            }
        dev->CreateVertexBuffer(gfx::UINT(verts.size() * sizeof(V)), 0, 0, gfx::D3DPOOL_MANAGED,
                                &vb, nullptr);
        dev->CreateIndexBuffer(gfx::UINT(idx.size() * 2), 0, gfx::D3DFMT_INDEX16,
                               gfx::D3DPOOL_MANAGED, &ib, nullptr);
        void* p = nullptr;
        vb->Lock(0, 0, &p, 0);
        std::memcpy(p, verts.data(), verts.size() * sizeof(V));
        vb->Unlock();
        ib->Lock(0, 0, &p, 0);
        std::memcpy(p, idx.data(), idx.size() * 2);
        ib->Unlock();
        mesh.vertices = vb;
        mesh.indices = ib;
        mesh.boneCount = 1;
        mesh.bones[0] = 0;  // Bip01
        mesh.vertexCount = uint32_t(verts.size());
        mesh.triangleCount = uint32_t(idx.size() / 3);
    }
    ~ShadowBox() {
        vb->Release();
        ib->Release();
    }
};

TEST_F(DemoDraw, ACpuExtrudedShadowVolumeDarkensTheFloor) {
    ModelInstance* inst = MakeCharacter(kRenderModeCpu);
    // The light falls down and to the right: the volume reaches the floor right of the body.
    float* light = WorldLightDirection();
    // A unit vector going one unit right for each unit down. Taking the box in world coordinates,
    // its top right edge (2, 17) lands at x = 19 and its lower left edge (-2, 0.5) at x = -1.5, so
    // x = 10 is in shadow and x = -10 is not.
    light[0] = 0.70710678f, light[1] = -0.70710678f, light[2] = 0;
    const float lo[3] = {-2, 0.5f, -1}, hi[3] = {2, 17, 1};
    ShadowBox box(dev, lo, hi);
    inst->bodyShadow = &box.mesh;
    Begin();
    // The floor: a grey quad at y = 0 that writes depth.
    struct FloorV {
        float x, y, z;
        uint32_t c;
    } floor[4] = {{-40, 0, -20, 0xFF808080},
                  {40, 0, -20, 0xFF808080},
                  {-40, 0, 40, 0xFF808080},
                  {40, 0, 40, 0xFF808080}};
    const Matrix identity = modelfiles::IdentityMatrix();
    dev->SetTransform(gfx::D3DTS_WORLD, reinterpret_cast<const gfx::D3DMATRIX*>(&identity));
    dev->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    dev->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    dev->SetRenderState(gfx::D3DRS_ZENABLE, 1);
    // The floor must write depth: volume faces below it then fail the depth test and do not flip
    // the stencil.
    dev->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
    dev->SetTexture(0, nullptr);
    // With no texture bound, the stage passes on the vertex colour, so the lit floor reads back as
    // 0x808080.
    dev->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_SELECTARG2);
    dev->SetTextureStageState(0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_DIFFUSE);
    dev->SetFVF(gfx::D3DFVF_XYZ | gfx::D3DFVF_DIFFUSE);
    dev->DrawPrimitiveUP(gfx::D3DPT_TRIANGLESTRIP, 2, floor, sizeof(FloorV));
    DrawOpaque(inst);
    // The caller's passes: stencil parity of the volume faces in front of the scene.
    dev->SetRenderState(gfx::D3DRS_ZENABLE, 1);
    // The volume must not write depth, or its nearer faces would hide the farther ones and spoil
    // the count.
    dev->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
    dev->SetRenderState(gfx::D3DRS_COLORWRITEENABLE, 0);
    dev->SetRenderState(gfx::D3DRS_STENCILENABLE, 1);
    dev->SetRenderState(gfx::D3DRS_STENCILFUNC, gfx::D3DCMP_ALWAYS);
    // With write mask 0x01, each visible face flips bit 0. A view ray that enters the volume and
    // meets the floor inside it flips once and leaves 1; one that enters and leaves again flips
    // twice and returns to 0.
    dev->SetRenderState(gfx::D3DRS_STENCILPASS, gfx::D3DSTENCILOP_INVERT);
    dev->SetRenderState(gfx::D3DRS_STENCILMASK, 0xFF);
    dev->SetRenderState(gfx::D3DRS_STENCILWRITEMASK, 0x01);
    // The two draws cull opposite windings, so between them each face of the volume is counted
    // once.
    dev->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_CW);
    ModelManager()->DrawShadowVolume(inst, false);
    dev->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_CCW);
    ModelManager()->DrawShadowVolume(inst, true);
    // Darken where the parity is odd.
    dev->SetRenderState(gfx::D3DRS_COLORWRITEENABLE, 0xF);
    dev->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    // The darkening quad covers the whole screen and is limited by the stencil alone, so scene
    // depth must not reject it.
    dev->SetRenderState(gfx::D3DRS_ZENABLE, 0);
    dev->SetRenderState(gfx::D3DRS_STENCILFUNC, gfx::D3DCMP_EQUAL);
    dev->SetRenderState(gfx::D3DRS_STENCILREF, 1);
    dev->SetRenderState(gfx::D3DRS_STENCILMASK, 0x01);
    // The marks are left as they are while the quad is drawn over them.
    dev->SetRenderState(gfx::D3DRS_STENCILPASS, gfx::D3DSTENCILOP_KEEP);
    dev->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
    dev->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
    // These vertices are already in screen pixels, so the camera's transforms do not apply to
    // them.
    struct ScreenV {
        float x, y, z, rhw;
        uint32_t c;
    } dark[4] = {{0, 0, 0, 1, 0xFF202020},
                 {float(kSize), 0, 0, 1, 0xFF202020},
                 {0, float(kSize), 0, 1, 0xFF202020},
                 {float(kSize), float(kSize), 0, 1, 0xFF202020}};
    dev->SetFVF(gfx::D3DFVF_XYZRHW | gfx::D3DFVF_DIFFUSE);
    dev->DrawPrimitiveUP(gfx::D3DPT_TRIANGLESTRIP, 2, dark, sizeof(ScreenV));
    dev->SetRenderState(gfx::D3DRS_STENCILENABLE, 0);
    End();
    const uint32_t lit = At(-10, 0, 0), shadowed = At(10, 0, 0);
    EXPECT_TRUE(Near(lit, 0x808080, 8)) << std::hex << lit;
    EXPECT_TRUE(Near(shadowed, 0x202020, 8)) << std::hex << shadowed;
    // The mesh belongs to box on the stack, so the instance drops its pointer before it is
    // deleted.
    inst->bodyShadow = nullptr;
    Finish(inst);
}

// The select scene's passes on the display: a preview's box volume marks the floor the light
// leaves in its shadow, and the quad darkens exactly there; with the shadow option off nothing
// is marked.
TEST_F(DemoDraw, TheShadowPassesDarkenTheFloorInTheBodysShadow) {
    for (const bool option : {true, false}) {
        SCOPED_TRACE(option ? "shadows on" : "shadows off");
        Options().bShadow = option ? 1 : 0;
        ModelInstance* inst = MakeCharacter(kRenderModeCpu);
        float* light = WorldLightDirection();
        light[0] = 0.70710678f, light[1] = -0.70710678f, light[2] = 0;
        const float lo[3] = {-2, 0.5f, -1}, hi[3] = {2, 17, 1};
        // Unlike ShadowBox, this mesh is allocated for the test, which must hand it to
        // DeleteShadowMesh and clear the pointer before Finish.
        inst->bodyShadow = CreateBoxShadowMesh(dev, lo, hi, 0);
        ASSERT_NE(inst->bodyShadow, nullptr);
        // Without stencil support the passes could not mark the floor, so the test stops here and
        // does not report a wrong colour later.
        ASSERT_TRUE(StencilShadowsAvailable(dev));
        Begin();
        struct FloorV {
            float x, y, z;
            uint32_t c;
        } floor[4] = {{-40, 0, -20, 0xFF808080},
                      {40, 0, -20, 0xFF808080},
                      {-40, 0, 40, 0xFF808080},
                      {40, 0, 40, 0xFF808080}};
        const Matrix identity = modelfiles::IdentityMatrix();
        dev->SetTransform(gfx::D3DTS_WORLD, reinterpret_cast<const gfx::D3DMATRIX*>(&identity));
        dev->SetRenderState(gfx::D3DRS_LIGHTING, 0);
        dev->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
        dev->SetRenderState(gfx::D3DRS_ZENABLE, 1);
        dev->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
        dev->SetTexture(0, nullptr);
        dev->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_SELECTARG2);
        dev->SetTextureStageState(0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_DIFFUSE);
        dev->SetFVF(gfx::D3DFVF_XYZ | gfx::D3DFVF_DIFFUSE);
        dev->DrawPrimitiveUP(gfx::D3DPT_TRIANGLESTRIP, 2, floor, sizeof(FloorV));
        // The body drawn once gives the volume its bone matrices, as the previous frame does.
        DrawOpaque(inst);
        // Order matters: this pass marks the stencil, and the quad after it darkens what is
        // marked.
        DrawCharacterShadowPass(dev, inst);
        DrawShadowQuad(dev);
        End();
        const uint32_t lit = At(-10, 0, 0), shadowed = At(10, 0, 0);
        // The quad's black at alpha 0x60 over grey 0x80.
        const uint32_t dark = 0x80 * (255 - 0x60) / 255;
        const uint32_t darkened = dark << 16 | dark << 8 | dark;
        EXPECT_TRUE(Near(lit, 0x808080, 8)) << std::hex << lit;
        EXPECT_TRUE(Near(shadowed, option ? darkened : 0x808080, 8)) << std::hex << shadowed;
        DeleteShadowMesh(inst->bodyShadow);
        inst->bodyShadow = nullptr;
        Finish(inst);
    }
    // The last round leaves the option off; it is global, so it is turned on again for whatever
    // runs next.
    Options().bShadow = 1;
}

}  // namespace
