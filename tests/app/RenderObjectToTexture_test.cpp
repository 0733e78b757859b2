// The characters' shadow on the headless device: when it is drawn at all, which terrain cells it
// darkens, and the life of its shared targets.
#include "app/RenderObjectToTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/GlowPostProcess.h"
#include "fakes/AppFakes.h"
#include "framework/OptionsRecord.h"
#include "platform/gfx/Device.h"

namespace gfx = platform::gfx;
using Cells = std::vector<TerrainCell>;

namespace {

// Only its address is used, as a model handle that is not null; the cast pointer must never be
// read through as a real ShadowModel.
struct FakeModel {};

// A character that answers the model-kind query.
class Character : public OBJECT {
public:
    Character(int32_t cls, int kind) : OBJECT(cls, false), kind_(kind) {}
    // Any other message gets 0, so the kind is the only thing a test can vary here.
    intptr_t OnMessage(int k, intptr_t, intptr_t) override { return k == kModelKindQuery ? kind_ : 0; }

private:
    int kind_;
};

// Terrain cells of 16 units, column = x / 16 + 1 and row = z / 16 + 1; a cell set can be hidden.
class FakeShadowLinks : public ShadowLinks {
public:
    // Null stands for a character whose model has no instance.
    ShadowModel* ModelInstance(OBJECT&) override {
        return hasModel ? reinterpret_cast<ShadowModel*>(&model) : nullptr;
    }
    gfx::D3DXVECTOR3 CharacterPosition(OBJECT&) override { return position; }
    void DrawBodyParts(ShadowModel&) override {
        calls.push_back("body");
        if (onBody)
            onBody();
    }
    void DrawWeaponAddOn(ShadowModel&) override { calls.push_back("weapon"); }
    void SetRootBoneMatrix(ShadowModel&, const gfx::D3DXMATRIX&) override {
        calls.push_back("root restored");
    }
    void UpdateBoneMatrices(ShadowModel&) override { calls.push_back("bones"); }
    // Flooring keeps negative positions off the map: x = -5 gives -1 + 1 = column 0, where
    // truncation would give column 1. x = 28 gives 1 + 1 = column 2. It returns true even for such
    // cells, so the range check is left to the caller.
    bool CellAt(OBJECT&, const gfx::D3DXVECTOR3& p, TerrainCell* c) override {
        c->column = int(std::floor(p.x / 16)) + 1;
        c->row = int(std::floor(p.z / 16)) + 1;
        return true;
    }
    bool CellHidden(OBJECT&, const TerrainCell& c) override {
        for (const TerrainCell& h : hidden)
            if (h == c)
                return true;
        return false;
    }
    // Records the cell before the hook runs, so the order of drawn is the order of the calls.
    void DrawCellStrip(OBJECT&, const TerrainCell& c) override {
        drawn.push_back(c);
        if (onCell)
            onCell();
    }

    FakeModel model;
    bool hasModel = true;
    gfx::D3DXVECTOR3 position{100, 0, 100};
    Cells hidden, drawn;
    std::vector<std::string> calls;
    std::function<void()> onBody, onCell;  // read the device while the model or a cell is drawn
};

// The three owners' parts answered by one object (null: the defaults again).
void SetAllShadowLinks(ShadowLinks* links) {
    SetShadowCharacterLinks(links);
    SetShadowModelLinks(links);
    SetShadowWorldLinks(links);
}

class Shadow : public fakes::AppFixture {
protected:
    void SetUp() override {
        // The shadow state is shared by the whole process; one test here switches shadows off for
        // good, which must not reach the others.
        ResetShadowStateForTests();
        ASSERT_EQ(NewApp().Create(), 0);
        // Without this capability no shadow is drawn, so the headless device has to claim it.
        app->caps.TextureCaps |= gfx::D3DPTEXTURECAPS_PROJECTED;
        SetAllShadowLinks(&links);
        ::CreateGlowEffect(*app);  // the shader blur runs with the glow's effect
        // The app and the glow effect may log textures of their own; clearing last makes
        // TexturesMade count only the shadow's.
        gfx::ClearDeviceLog(app->Device());
    }
    // The targets and the effect belong to the device, so they are released before the app goes.
    // The links are a member of this fixture and are taken out before it is destroyed.
    void TearDown() override {
        ReleaseShadowTargets();
        ::ReleaseGlowEffect();
        SetAllShadowLinks(nullptr);
        ResetShadowStateForTests();
        app.reset();
    }
    int TexturesMade() const {
        int n = 0;
        // Searching backwards from position 0 matches only at the start of the line, so this is a
        // prefix test, and each match adds one.
        for (const std::string& l : DeviceLines())
            n += l.rfind("CreateTexture", 0) == 0;
        return n;
    }
    // The shadow draw must hand the scene back open, or the EndScene here would have no scene to
    // close.
    void Draw(OBJECT& o) {
        app->Device()->BeginScene();  // as inside the main loop's world draw
        RenderObjectToTexture(&o);
        app->Device()->EndScene();
    }

    FakeShadowLinks links;
    OBJECT terrain{ObjectClassId::kTerrain, false};
};

TEST_F(Shadow, OnlyAShadowCastingCharacterOnACapableDeviceGetsTargets) {
    // Each refused row changes one condition of a row that works. The memory limit is inclusive:
    // 0x2000000 bytes, exactly 32 MiB, is enough and one byte less is not.
    struct Case {
        const char* what;
        int32_t cls;
        uint8_t option;
        bool projected;
        gfx::UINT videoMemory;
        bool made;
    } cases[] = {
        {"player", ObjectClassId::kPlayerCharacter, 1, true, 64u << 20, true},
        {"NPC", ObjectClassId::kNpc, 1, true, 64u << 20, true},
        {"pet", ObjectClassId::kPet, 1, true, 0x2000000, true},
        {"ground item", ObjectClassId::kGroundItem, 1, true, 64u << 20, false},
        {"option off", ObjectClassId::kPlayerCharacter, 0, true, 64u << 20, false},
        {"no projected textures", ObjectClassId::kPlayerCharacter, 1, false, 64u << 20, false},
        {"under 32 MiB", ObjectClassId::kPlayerCharacter, 1, true, 0x2000000 - 1, false},
    };
    // One row strips the projected bit, so the full value is kept and put back for the rows after
    // it.
    const gfx::DWORD caps = app->caps.TextureCaps;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Character ch(c.cls, 2);
        Options().bShadow = c.option;
        app->caps.TextureCaps = c.projected ? caps : caps & ~gfx::D3DPTEXTURECAPS_PROJECTED;
        app->availableTextureMemory = c.videoMemory;
        gfx::ClearDeviceLog(app->Device());
        links.drawn.clear();
        Draw(ch);
        EXPECT_EQ(ShadowTargetsCreated(), c.made);
        EXPECT_EQ(TexturesMade(), c.made ? 3 : 0);  // silhouette and two shader blur targets
        EXPECT_EQ(links.drawn.empty(), !c.made);
        // Targets left from this row would make the next one report them as created even where
        // none should be.
        ReleaseShadowTargets();
    }
}

TEST_F(Shadow, AModelWithoutShadowOrWithoutInstanceDrawsNothing) {
    // Kinds 0 and 1 are refused although an instance exists; kind 2 would cast a shadow but has no
    // instance, so each row fails for a single reason.
    struct Case {
        int kind;
        bool model;
    } cases[] = {{0, true}, {1, true}, {2, false}};
    for (const Case& c : cases) {
        Character ch(ObjectClassId::kNpc, c.kind);
        links.hasModel = c.model;
        links.calls.clear();
        Draw(ch);
        EXPECT_TRUE(links.calls.empty()) << c.kind;
        EXPECT_TRUE(links.drawn.empty()) << c.kind;
    }
}

TEST_F(Shadow, DrawsTheSilhouetteAndPutsTheSkeletonBack) {
    Character ch(ObjectClassId::kPlayerCharacter, 2);
    Draw(ch);
    // The root matrix goes back before the bones are updated, because the update has to work from
    // the restored root, not the one used for the silhouette.
    EXPECT_EQ(links.calls, (std::vector<std::string>{"body", "weapon", "root restored", "bones"}));
    // The main camera comes back, and the device is in a scene again for the rest of the draw.
    const std::vector<std::string> log = DeviceLines();
    bool projected = false;
    // 260 is D3DTTFF_COUNT4 (4) plus D3DTTFF_PROJECTED (256).
    for (const std::string& l : log)
        projected = projected || l == "SetTextureStageState 0 TEXTURETRANSFORMFLAGS 260";
    EXPECT_TRUE(projected);
    // The last line is the EndScene of Draw itself, so the shadow logs nothing after it.
    EXPECT_EQ(log.back().rfind("EndScene", 0), 0u);
}

// The device as the silhouette sees it (flat, unlit, seen from the light) and as the cells see
// it (the projected texture multiplied into the ground), then put back for the other draws.
TEST_F(Shadow, EachPassDrawsWithItsOwnDeviceState) {
    gfx::IDirect3DDevice9* d = app->Device();
    // One device state with its reader and the value expected at three moments: while the body is
    // drawn, while the first cell is drawn, and after the whole draw.
    struct State {
        const char* what;
        std::function<gfx::DWORD()> read;
        gfx::DWORD silhouette, cells, after;
    };
    // Gives back a reader rather than a value, so the same state can be sampled at different
    // moments.
    auto rs = [d](gfx::D3DRENDERSTATETYPE t) {
        return [d, t] {
            gfx::DWORD v = 0;
            d->GetRenderState(t, &v);
            return v;
        };
    };
    auto ss = [d](gfx::D3DSAMPLERSTATETYPE t) {
        return [d, t] {
            gfx::DWORD v = 0;
            d->GetSamplerState(0, t, &v);
            return v;
        };
    };
    auto ts = [d](gfx::D3DTEXTURESTAGESTATETYPE t) {
        return [d, t] {
            gfx::DWORD v = 0;
            d->GetTextureStageState(0, t, &v);
            return v;
        };
    };
    auto fvf = [d] {
        gfx::DWORD v = 0;
        d->GetFVF(&v);
        return v;
    };
    // Marks a moment with no expectation; the comparison skips it, so it must not equal a value
    // that a row really expects.
    const gfx::DWORD kAny = 0xDEADBEEF;
    const gfx::DWORD terrainFvf = gfx::D3DFVF_XYZ | gfx::D3DFVF_NORMAL | gfx::D3DFVF_DIFFUSE |
                                  gfx::D3DFVF_SPECULAR | gfx::D3DFVF_TEX2;
    // The texture count is a field of its own within the format, so the old count is cleared
    // before the new one is put in: 0x2D2 with two sets becomes 0x1D2 with one.
    const gfx::DWORD oneSetFvf = (terrainFvf & ~gfx::D3DFVF_TEX2) | gfx::D3DFVF_TEX1;
    // For the cells, source blend ZERO with destination blend SRCCOLOR gives ground times texture,
    // so a white texel leaves the ground as it was and a grey one darkens it. The silhouette's
    // grey comes from the texture factor: 0x7D is 125 of 255, about 0.49.
    const std::vector<State> states = {
        {"fog", rs(gfx::D3DRS_FOGENABLE), 0, kAny, kAny},
        {"lighting", rs(gfx::D3DRS_LIGHTING), 0, kAny, kAny},
        {"depth test", rs(gfx::D3DRS_ZENABLE), gfx::D3DZB_FALSE, gfx::D3DZB_TRUE, kAny},
        {"depth writes", rs(gfx::D3DRS_ZWRITEENABLE), kAny, 1, kAny},
        {"culling", rs(gfx::D3DRS_CULLMODE), gfx::D3DCULL_NONE, gfx::D3DCULL_NONE, gfx::D3DCULL_CW},
        {"alpha test", rs(gfx::D3DRS_ALPHATESTENABLE), 0, 1, 0},
        {"alpha reference", rs(gfx::D3DRS_ALPHAREF), kAny, 127, kAny},
        {"alpha function", rs(gfx::D3DRS_ALPHAFUNC), kAny, gfx::D3DCMP_GREATER, kAny},
        {"blending", rs(gfx::D3DRS_ALPHABLENDENABLE), 0, 1, 0},
        {"source blend", rs(gfx::D3DRS_SRCBLEND), kAny, gfx::D3DBLEND_ZERO, kAny},
        {"destination blend", rs(gfx::D3DRS_DESTBLEND), kAny, gfx::D3DBLEND_SRCCOLOR, kAny},
        {"texture factor", rs(gfx::D3DRS_TEXTUREFACTOR), 0xFF7D7D7D, kAny, kAny},
        {"min filter", ss(gfx::D3DSAMP_MINFILTER), gfx::D3DTEXF_LINEAR, gfx::D3DTEXF_ANISOTROPIC,
         kAny},
        {"mag filter", ss(gfx::D3DSAMP_MAGFILTER), gfx::D3DTEXF_LINEAR, gfx::D3DTEXF_ANISOTROPIC,
         kAny},
        {"address u", ss(gfx::D3DSAMP_ADDRESSU), kAny, gfx::D3DTADDRESS_CLAMP,
         gfx::D3DTADDRESS_WRAP},
        {"address v", ss(gfx::D3DSAMP_ADDRESSV), kAny, gfx::D3DTADDRESS_CLAMP,
         gfx::D3DTADDRESS_WRAP},
        {"colour from", ts(gfx::D3DTSS_COLORARG1), gfx::D3DTA_TFACTOR, gfx::D3DTA_TEXTURE, kAny},
        {"alpha from", ts(gfx::D3DTSS_ALPHAARG1), gfx::D3DTA_TFACTOR, gfx::D3DTA_TEXTURE, kAny},
        {"coordinates", ts(gfx::D3DTSS_TEXCOORDINDEX), kAny, gfx::D3DTSS_TCI_CAMERASPACEPOSITION,
         0},
        {"coordinate transform", ts(gfx::D3DTSS_TEXTURETRANSFORMFLAGS), kAny,
         gfx::D3DTTFF_COUNT4 | gfx::D3DTTFF_PROJECTED, gfx::D3DTTFF_DISABLE},
        {"vertex format", fvf, kAny, terrainFvf, oneSetFvf},
        {"second stage",
         [d] {
             // Stage 1 needs its own reader, since the helper above is bound to stage 0.
             gfx::DWORD v = 0;
             d->GetTextureStageState(1, gfx::D3DTSS_COLOROP, &v);
             return v;
         },
         gfx::D3DTOP_DISABLE, kAny, kAny},
    };
    // Whatever the draws before left: each pass sets what it needs.
    d->SetRenderState(gfx::D3DRS_FOGENABLE, 1);
    // The values set in this block differ from those the table asks for, so a pass that leans on
    // inherited state fails. D3DZB_USEW, for example, is neither the FALSE wanted for the
    // silhouette nor the TRUE wanted for the cells.
    d->SetRenderState(gfx::D3DRS_LIGHTING, 1);
    d->SetRenderState(gfx::D3DRS_ZENABLE, gfx::D3DZB_USEW);
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_CCW);
    d->SetRenderState(gfx::D3DRS_ALPHAREF, 3);
    d->SetRenderState(gfx::D3DRS_TEXTUREFACTOR, 0);
    for (auto t : {gfx::D3DSAMP_MINFILTER, gfx::D3DSAMP_MAGFILTER})
        d->SetSamplerState(0, t, gfx::D3DTEXF_POINT);
    for (auto t : {gfx::D3DSAMP_ADDRESSU, gfx::D3DSAMP_ADDRESSV})
        d->SetSamplerState(0, t, gfx::D3DTADDRESS_MIRROR);
    for (auto t : {gfx::D3DTSS_COLORARG1, gfx::D3DTSS_ALPHAARG1})
        d->SetTextureStageState(0, t, gfx::D3DTA_DIFFUSE);
    d->SetTextureStageState(0, gfx::D3DTSS_TEXCOORDINDEX, 1);
    d->SetTextureStageState(0, gfx::D3DTSS_TEXTURETRANSFORMFLAGS, gfx::D3DTTFF_COUNT2);
    d->SetFVF(0);
    d->SetTextureStageState(1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
    std::vector<gfx::DWORD> atBody, atCell;
    gfx::D3DMATRIX viewAtBody{}, viewAtCell{}, textureAtCell{};
    bool textureOnCell = false;
    // Later passes overwrite these states, so they can be read only from inside the draw.
    links.onBody = [&] {
        for (const State& st : states)
            atBody.push_back(st.read());
        d->GetTransform(gfx::D3DTS_VIEW, &viewAtBody);
    };
    links.onCell = [&] {
        // The hook runs for each drawn cell; sampling only the first keeps one value per row of
        // the table.
        if (!atCell.empty())
            return;
        for (const State& st : states)
            atCell.push_back(st.read());
        d->GetTransform(gfx::D3DTS_VIEW, &viewAtCell);
        d->GetTransform(gfx::D3DTS_TEXTURE0, &textureAtCell);
        gfx::IDirect3DBaseTexture9* t = nullptr;
        d->GetTexture(0, &t);
        textureOnCell = t != nullptr;
        // GetTexture adds a reference, which would keep the target alive after its release.
        if (t)
            t->Release();
    };
    Character ch(ObjectClassId::kPlayerCharacter, 2);
    Draw(ch);
    // Checked before indexing: a hook that never ran leaves its list empty.
    ASSERT_EQ(atBody.size(), states.size());
    ASSERT_EQ(atCell.size(), states.size());
    for (size_t i = 0; i < states.size(); ++i) {
        const State& st = states[i];
        // The first two values were sampled during the draw, while the third is read now, when it
        // is over.
        EXPECT_TRUE(st.silhouette == kAny || atBody[i] == st.silhouette)
            << st.what << " (silhouette)";
        EXPECT_TRUE(st.cells == kAny || atCell[i] == st.cells) << st.what << " (cells)";
        EXPECT_TRUE(st.after == kAny || st.read() == st.after) << st.what << " (after)";
    }
    // The silhouette is seen from the light, 250 units out along its direction; the cells with
    // the main camera's view.
    const gfx::D3DXVECTOR3 light = links.LightDirection();
    const gfx::D3DXVECTOR3 eye(light.x * 250, light.y * 250, light.z * 250), at(0, 0, 0),
        up(0, 1, 0);
    gfx::D3DXMATRIX lightView;
    gfx::D3DXMatrixLookAtLH(&lightView, &eye, &at, &up);
    // The cells' texture coordinates: camera space back to the world, into the light's clip
    // space (its scales from the model's unit extents), then to texture space.
    gfx::D3DXMATRIX lightProj, inverseView, scale, shift, texture;
    gfx::D3DXMatrixPerspectiveFovLH(&lightProj, 3.14159265f / 4, 1, 1, 1000);
    // The field of view scales are replaced by 0.98 * 0.33 = 0.3234; the near and far terms for 1
    // and 1000 stay.
    lightProj._11 = lightProj._22 = 0.98f * 0.33f;
    gfx::D3DXMatrixInverse(&inverseView, nullptr, &app->viewMatrix);
    // Clip space runs from -1 to 1 with y up, texture space from 0 to 1 with v down. Halving and
    // adding 0.5 takes x = -1 to 0 and x = 1 to 1; the negative y scale takes y = 1 to 0.
    gfx::D3DXMatrixScaling(&scale, 0.5f, -0.5f, 1);
    gfx::D3DXMatrixTranslation(&shift, 0.5f, 0.5f, 0);
    // Direct3D multiplies row vectors from the left, so the product is built in the order the
    // steps apply: inverse view first, shift last.
    gfx::D3DXMatrixMultiply(&texture, &inverseView, &lightView);
    gfx::D3DXMatrixMultiply(&texture, &texture, &lightProj);
    gfx::D3DXMatrixMultiply(&texture, &texture, &scale);
    gfx::D3DXMatrixMultiply(&texture, &texture, &shift);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(viewAtBody.m[r][c], lightView.m[r][c], 1e-4) << r << c;
            EXPECT_NEAR(viewAtCell.m[r][c], app->viewMatrix.m[r][c], 1e-4) << r << c;
            EXPECT_NEAR(textureAtCell.m[r][c], texture.m[r][c], 1e-4) << r << c;
        }
    EXPECT_TRUE(textureOnCell);  // the silhouette
    gfx::IDirect3DBaseTexture9* left = nullptr;
    // A texture still bound would be held by the device, so stage 0 has to be empty after the
    // draw.
    d->GetTexture(0, &left);
    EXPECT_EQ(left, nullptr);
}

// The first probe p is the position moved by +5 in x and -5 in z; the other three step 15 back in
// x, forward in z, or both. From (23, 0, 25) that gives (28, 20), (13, 35), (28, 35) and (13, 20),
// hence columns 2, 1, 2, 1 and rows 2, 3, 3, 2.
TEST_F(Shadow, DarkensTheVisibleDistinctCellsAroundTheCharacter) {
    struct Case {
        const char* what;
        gfx::D3DXVECTOR3 position;
        Cells hidden;
        Cells drawn;
    } cases[] = {
        // p = (28, 0, 20): its cell, then -x/+z, +z, -x.
        {"middle of a cell", {23, 0, 25}, {}, {{2, 2}, {1, 3}, {2, 3}, {1, 2}}},
        // p = (21, 0, 11): every probe in a cell of its own.
        {"near a corner", {16, 0, 16}, {}, {{2, 1}, {1, 2}, {2, 2}, {1, 1}}},
        // p = (31.5, 0, 16.5): all four probes fall into the same cell.
        {"probes in one cell", {26.5f, 0, 21.5f}, {}, {{2, 2}}},
        {"hidden cells skipped", {23, 0, 25}, {{1, 3}, {2, 2}}, {{2, 3}, {1, 2}}},
        // p = (5, 0, -5): only the probe at (5, 0, 10) is on the map.
        {"cells off the map skipped", {0, 0, 0}, {}, {{1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        links.position = c.position;
        links.hidden = c.hidden;
        // Four probes give at most four cells, so the array cannot be overrun; n is smaller when
        // cells coincide, are hidden or lie off the map.
        TerrainCell out[4];
        const int n = ShadowCells(terrain, c.position, out);
        EXPECT_EQ(Cells(out, out + n), c.drawn);
        links.drawn.clear();
        Character ch(ObjectClassId::kPlayerCharacter, 2);
        // The same list must come out of the full draw, which shows that it uses these cells in
        // this order.
        Draw(ch);
        EXPECT_EQ(links.drawn, c.drawn);
    }
}

TEST_F(Shadow, AFailedSilhouetteSwitchesShadowsOffForGood) {
    Character ch(ObjectClassId::kPlayerCharacter, 2);
    // The failure is armed before the first draw because that is when the targets are made.
    gfx::FailNext(app->Device(), gfx::FailPoint::CreateTexture, gfx::E_OUTOFMEMORY, 1);
    Draw(ch);
    EXPECT_EQ(ShadowEnabled(), 0);
    EXPECT_FALSE(ShadowTargetsCreated());
    // Cleared so that the count below covers the second draw alone: it must not even try to make
    // the targets again.
    gfx::ClearDeviceLog(app->Device());
    Draw(ch);
    EXPECT_EQ(TexturesMade(), 0);
    EXPECT_TRUE(links.drawn.empty());
}

TEST_F(Shadow, DeviceLossReleasesTheTargetsAndTheNextDrawMakesThemAgain) {
    Character ch(ObjectClassId::kPlayerCharacter, 2);
    Draw(ch);
    ASSERT_TRUE(ShadowTargetsCreated());
    // Direct3D 9 refuses a reset while resources in the default pool are held, so the targets go
    // first.
    ReleaseShadowTargets();
    EXPECT_FALSE(ShadowTargetsCreated());
    // Nothing of the shadow is held any more: the device can be reset.
    gfx::D3DPRESENT_PARAMETERS pp = app->presentParams;
    gfx::LoseDevice(app->Device());
    gfx::AllowDeviceReset(app->Device());
    ASSERT_EQ(app->Device()->Reset(&pp), gfx::D3D_OK);
    // Drops the first draw's textures from the log, so the three counted below were made after the
    // reset.
    gfx::ClearDeviceLog(app->Device());
    Draw(ch);
    EXPECT_TRUE(ShadowTargetsCreated());
    EXPECT_EQ(TexturesMade(), 3);
}

// The shader path's passes as the device sees them: the flat silhouette; three box blurs at
// 64 x 64 (silhouette to the first target, first to second, second to first), each multiplied
// in; the copy back without blending; then the projection of the silhouette, multiplied into
// the ground.
TEST_F(Shadow, ThePassesRunInTheirOrder) {
    Character ch(ObjectClassId::kPlayerCharacter, 2);
    Draw(ch);
    // Only lines with one of these beginnings are kept, and no line can match two of them, so
    // other device calls may change without breaking the test.
    std::vector<std::string> passes;
    for (const std::string& l : DeviceLines())
        for (const char* p : {"Effect", "SetTexture 0", "DrawPrimitiveUP",
                              "SetRenderState ALPHABLENDENABLE", "SetRenderState SRCBLEND",
                              "SetRenderState DESTBLEND", "SetTextureStageState 0 COLORARG1"})
            if (l.rfind(p, 0) == 0)
                passes.push_back(l);
    // In Direct3D's numbering blend 1 is ZERO and 3 is SRCCOLOR.
    const std::string multiply[3] = {"SetRenderState ALPHABLENDENABLE 1",
                                     "SetRenderState SRCBLEND 1", "SetRenderState DESTBLEND 3"};
    // Format 0x402 is a position with four sets of texture coordinates, so one quad can sample its
    // source four times; count=2 is the two triangles of that quad.
    const std::string blur = "DrawPrimitiveUP TRIANGLEFAN count=2 fvf=0x402";
    // The texture set before a draw is the source of that pass, so the sizes show the chain. The
    // copy back uses format 0x104, screen positions with one texture set. No draw call follows the
    // final multiply states, because the cells go to the fake links, which only note them.
    const std::vector<std::string> expected = {"SetRenderState ALPHABLENDENABLE 0",
                                               "SetTextureStageState 0 COLORARG1 3",  // the factor
                                               "Effect TShader pass 1",
                                               "SetTexture 0 null",
                                               multiply[0],
                                               multiply[1],
                                               multiply[2],
                                               "SetTexture 0 256x256 R5G6B5",
                                               blur,
                                               multiply[0],
                                               multiply[1],
                                               multiply[2],
                                               "SetTexture 0 64x64 X8R8G8B8",
                                               blur,
                                               multiply[0],
                                               multiply[1],
                                               multiply[2],
                                               "SetTexture 0 64x64 X8R8G8B8",
                                               blur,
                                               "SetRenderState ALPHABLENDENABLE 0",
                                               "SetTexture 0 64x64 X8R8G8B8",
                                               "SetTextureStageState 0 COLORARG1 2",
                                               "DrawPrimitiveUP TRIANGLESTRIP count=2 fvf=0x104",
                                               multiply[0],
                                               multiply[1],
                                               multiply[2],
                                               "SetTexture 0 256x256 R5G6B5",
                                               "SetTextureStageState 0 COLORARG1 2",
                                               "SetRenderState ALPHABLENDENABLE 0",
                                               "SetTexture 0 null"};
    EXPECT_EQ(passes, expected);
}

TEST_F(Shadow, WithoutPixelShadersOneLargeBlurTargetIsUsed) {
    // Has to be set before the first draw, which makes the targets for the path in use.
    app->pixelShader11 = false;
    Character ch(ObjectClassId::kPlayerCharacter, 2);
    Draw(ch);
    int large = 0;
    // Counts by size as well, so together with the total it shows that no small target was made.
    for (const std::string& l : DeviceLines())
        large += l.rfind("CreateTexture 256x256", 0) == 0;
    EXPECT_EQ(large, 2);  // the silhouette and the blur target
    EXPECT_EQ(TexturesMade(), 2);
    int quads = 0;
    for (const std::string& l : DeviceLines())
        quads += l == "DrawPrimitiveUP TRIANGLESTRIP count=2 fvf=0x104";
    EXPECT_EQ(quads, 8 + 1);  // eight shifted copies, then the copy back
    // The cells are still darkened on this path; only the blur is done differently.
    EXPECT_FALSE(links.drawn.empty());
}

}  // namespace
