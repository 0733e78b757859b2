// The characters' shadow on the headless device: when it is drawn at all, which terrain cells it
// darkens, and the life of its shared targets.
#include "app/RenderObjectToTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/GlowPostProcess.h"
#include "fakes/AppFakes.h"
#include "framework/OptionsRecord.h"
#include "platform/gfx/Device.h"

namespace gfx = platform::gfx;
using Cells = std::vector<TerrainCell>;

namespace {

struct FakeModel {};

// A character that answers the model-kind query.
class Character : public OBJECT {
public:
    Character(int32_t cls, int kind) : OBJECT(cls, false), kind_(kind) {}
    intptr_t OnMessage(int k, intptr_t, intptr_t) override { return k == kModelKindQuery ? kind_ : 0; }

private:
    int kind_;
};

// Terrain cells of 16 units, column = x / 16 + 1 and row = z / 16 + 1; a cell set can be hidden.
class FakeShadowLinks : public ShadowLinks {
public:
    ShadowModel* ModelInstance(OBJECT&) override {
        return hasModel ? reinterpret_cast<ShadowModel*>(&model) : nullptr;
    }
    gfx::D3DXVECTOR3 CharacterPosition(OBJECT&) override { return position; }
    void DrawBodyParts(ShadowModel&) override { calls.push_back("body"); }
    void DrawWeaponAddOn(ShadowModel&) override { calls.push_back("weapon"); }
    void SetRootBoneMatrix(ShadowModel&, const gfx::D3DXMATRIX&) override {
        calls.push_back("root restored");
    }
    void UpdateBoneMatrices(ShadowModel&) override { calls.push_back("bones"); }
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
    void DrawCellStrip(OBJECT&, const TerrainCell& c) override { drawn.push_back(c); }

    FakeModel model;
    bool hasModel = true;
    gfx::D3DXVECTOR3 position{100, 0, 100};
    Cells hidden, drawn;
    std::vector<std::string> calls;
};

class Shadow : public fakes::AppFixture {
protected:
    void SetUp() override {
        ResetShadowStateForTests();
        ASSERT_EQ(NewApp().Create(), 0);
        app->caps.TextureCaps |= gfx::D3DPTEXTURECAPS_PROJECTED;
        SetShadowLinks(&links);
        ::CreateGlowEffect(*app);  // the shader blur runs with the glow's effect
        gfx::ClearDeviceLog(app->Device());
    }
    void TearDown() override {
        ReleaseShadowTargets();
        ::ReleaseGlowEffect();
        SetShadowLinks(nullptr);
        ResetShadowStateForTests();
        app.reset();
    }
    int TexturesMade() const {
        int n = 0;
        for (const std::string& l : DeviceLines())
            n += l.rfind("CreateTexture", 0) == 0;
        return n;
    }
    void Draw(OBJECT& o) {
        app->Device()->BeginScene();  // as inside the main loop's world draw
        RenderObjectToTexture(&o);
        app->Device()->EndScene();
    }

    FakeShadowLinks links;
    OBJECT terrain{ObjectClassId::kTerrain, false};
};

TEST_F(Shadow, OnlyAShadowCastingCharacterOnACapableDeviceGetsTargets) {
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
        ReleaseShadowTargets();
    }
}

TEST_F(Shadow, AModelWithoutShadowOrWithoutInstanceDrawsNothing) {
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
    EXPECT_EQ(links.calls, (std::vector<std::string>{"body", "weapon", "root restored", "bones"}));
    // The main camera comes back, and the device is in a scene again for the rest of the draw.
    const std::vector<std::string> log = DeviceLines();
    bool projected = false;
    for (const std::string& l : log)
        projected = projected || l == "SetTextureStageState 0 TEXTURETRANSFORMFLAGS 260";
    EXPECT_TRUE(projected);
    EXPECT_EQ(log.back().rfind("EndScene", 0), 0u);
}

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
        TerrainCell out[4];
        const int n = ShadowCells(terrain, c.position, out);
        EXPECT_EQ(Cells(out, out + n), c.drawn);
        links.drawn.clear();
        Character ch(ObjectClassId::kPlayerCharacter, 2);
        Draw(ch);
        EXPECT_EQ(links.drawn, c.drawn);
    }
}

TEST_F(Shadow, AFailedSilhouetteSwitchesShadowsOffForGood) {
    Character ch(ObjectClassId::kPlayerCharacter, 2);
    gfx::FailNext(app->Device(), gfx::FailPoint::CreateTexture, gfx::E_OUTOFMEMORY, 1);
    Draw(ch);
    EXPECT_EQ(ShadowEnabled(), 0);
    EXPECT_FALSE(ShadowTargetsCreated());
    gfx::ClearDeviceLog(app->Device());
    Draw(ch);
    EXPECT_EQ(TexturesMade(), 0);
    EXPECT_TRUE(links.drawn.empty());
}

TEST_F(Shadow, DeviceLossReleasesTheTargetsAndTheNextDrawMakesThemAgain) {
    Character ch(ObjectClassId::kPlayerCharacter, 2);
    Draw(ch);
    ASSERT_TRUE(ShadowTargetsCreated());
    ReleaseShadowTargets();
    EXPECT_FALSE(ShadowTargetsCreated());
    // Nothing of the shadow is held any more: the device can be reset.
    gfx::D3DPRESENT_PARAMETERS pp = app->presentParams;
    gfx::LoseDevice(app->Device());
    gfx::AllowDeviceReset(app->Device());
    ASSERT_EQ(app->Device()->Reset(&pp), gfx::D3D_OK);
    gfx::ClearDeviceLog(app->Device());
    Draw(ch);
    EXPECT_TRUE(ShadowTargetsCreated());
    EXPECT_EQ(TexturesMade(), 3);
}

TEST_F(Shadow, WithoutPixelShadersOneLargeBlurTargetIsUsed) {
    app->pixelShader11 = false;
    Character ch(ObjectClassId::kPlayerCharacter, 2);
    Draw(ch);
    int large = 0;
    for (const std::string& l : DeviceLines())
        large += l.rfind("CreateTexture 256x256", 0) == 0;
    EXPECT_EQ(large, 2);  // the silhouette and the blur target
    EXPECT_EQ(TexturesMade(), 2);
    EXPECT_FALSE(links.drawn.empty());
}

}  // namespace
