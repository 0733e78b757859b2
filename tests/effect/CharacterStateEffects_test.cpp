// The effects that show a character's state and the marks drawn for characters and NPCs: the
// grade glow's loop, place and owner check, the crafting and figure models, the weapon flash out
// of range, the two fortune marks with their own times, the captain tags and arrows by side and
// map, and the cut-in that leaves the game camera's view in place.
#include <iterator>
#include <memory>
#include <sstream>

#include "EffectKindsFixture.h"
#include "character/Pinokio.h"
#include "effect/CEffectManager.h"
#include "effect/CharacterMarks.h"
#include "effect/CharacterStateEffects.h"
#include "effect/EffectResourceTables.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/ASEModel.h"
#include "model/AseFileWriter.h"
#include "npc/NPC1.h"
#include "world/map/MapNumbers.h"

namespace {

namespace gfx = platform::gfx;
using effecttest::EffectKinds;
namespace fs = std::filesystem;

// An object of a chosen class that answers the gone query and its world matrix.
class Thing final : public OBJECT {
public:
    Thing(int32_t cls, float x, float z) : OBJECT(cls, false) {
        layer = kNoLayer;
        MoveTo(x, z);
    }
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        if (kind == ObjectMessageKind::kDrawStateQuery)
            return gone;
        if (kind == ObjectMessageKind::kPositionQuery && (param == 0 || param == 1))
            return reinterpret_cast<intptr_t>(&world);
        return 0;
    }
    void MoveTo(float x, float z) { world._41 = x, world._43 = z; }
    gfx::D3DXMATRIX world{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    intptr_t gone = 0;
};

// A model of `faces` triangles over 100 frames at 30 a second, 160 ticks a frame (3.33 s):
// the face count tells in the draw log which model was drawn.
std::string ModelText(int faces) {
    asefile::Node n;
    n.name = "Mark";
    for (int i = 0; i < faces; ++i) {
        const float x = static_cast<float>(i);
        n.vertices.push_back({x - 1, -1, 0});
        n.vertices.push_back({x + 1, -1, 0});
        n.vertices.push_back({x, 1, 0});
        n.faces.push_back({3 * i, 3 * i + 1, 3 * i + 2, 0, false});
    }
    asefile::Scene s;
    s.nodes = {n};
    return asefile::WriteAseModel(s);
}

bool g_shown = true;
bool Shown(OBJECT*) {
    return g_shown;
}

struct CharacterStateEffects : EffectKinds {
    void SetUp() override {
        EffectKinds::SetUp();
        ResetObjectListForTests();
        ResetEffectAdmissionForTests();
        g_shown = true;
        SetMapNumber(1);
        // The marks' models, each its own face count: fortune 1 and 2, blue and red tags, the
        // side-1 and side-2 arrows, the cut-in.
        Put("datas/effect/AMD/bagua_2.AMD", ModelText(1));
        Put("datas/effect/AMD/bagua_1.AMD", ModelText(2));
        Put("datas/effect/amd/BossTag_blue.AMD", ModelText(3));
        Put("datas/effect/amd/BossTag_red.AMD", ModelText(4));
        Put("datas/effect/amd/Arrow_red.AMD", ModelText(5));
        Put("datas/effect/amd/Arrow_blue.AMD", ModelText(6));
        Put("datas/effect/amd/deathblow.AMD", ModelText(7));
        Put("datas/effect/amd/16900337.amd", ModelText(8));
        Put("datas/effect/amd/26900322.amd", ModelText(9));
        Put("datas/effect/amd/tri.amd", ModelText(1));
        Put("datas/effect/fxIndex.txt",
            "<upgrade_and_item_ase>\n89021 tri.amd\n601100 tri.amd\n1000501 tri.amd\n");
        CreateEffectManager();
        ASSERT_NE(TheEffectManager(), nullptr);
        FX::CFXResource::GetInstance().ReadIndex("..\\datas\\effect\\fxIndex.txt");
        platform::gfx::ClearDeviceLog(dev.device);
    }
    void TearDown() override {
        for (int cls : {46, 47, 49, 51})
            SetBoundVisibilityQuery(cls, nullptr);
        GetFrameClock().deltaSeconds = 0;
        SetMapNumber(0);
        delete TheEffectManager();
        for (int i = 0; i < kObjectListSize; ++i)
            if (auto* e = dynamic_cast<CObjectInterface*>(ObjectAt(i)))
                delete e;
        ReturnEffectRegistryHolds();
        EXPECT_EQ(LiveEffectObjects(), 0);
        ResetEffectAdmissionForTests();
        ResetObjectListForTests();
        EffectKinds::TearDown();
    }
    void Put(const std::string& below, const std::string& text) {
        fs::create_directories((install / below).parent_path());
        std::ofstream(install / below, std::ios::binary) << text;
        platform::fs::InvalidateCache();
    }
    static EffectObject* Make(EffectKind kind, int32_t owner, int32_t id = 0, int32_t variant = 0,
                              bool follow = true) {
        EffectCreation c;
        c.kind = kind;
        c.owner = owner;
        c.id = id;
        c.variant = variant;
        c.follow = follow;
        return TheEffectManager()->Create(c);
    }
    static OBJECT* AsObject(EffectObject* e) { return dynamic_cast<OBJECT*>(e); }
    static void Draw(EffectObject* e) { AsObject(e)->OnMessage(ObjectMessageKind::kDraw, 0, 0); }
    // The triangle counts drawn since the log was last cleared.
    std::vector<std::string> Drawn() const { return Starting("DrawPrimitive"); }
    // The world matrix the last model draw was placed with (its line in the device log).
    std::vector<float> DrawnWorld() const {
        std::vector<float> m;
        for (const std::string& l : Starting("SetTransform WORLD")) {
            std::istringstream in(l.substr(std::string("SetTransform WORLD").size()));
            std::vector<float> v{std::istream_iterator<float>(in), std::istream_iterator<float>()};
            if (v.size() == 16 && !(v[0] == 1 && v[5] == 1 && v[10] == 1 && v[12] == 0 &&
                                    v[13] == 0 && v[14] == 0))
                m = v;
        }
        return m;
    }
    static std::string Faces(int n) {
        return "DrawPrimitive TRIANGLELIST count=" + std::to_string(n) + " fvf=0x142";
    }
};

// 89021 loops for as long as its owner stays; any other id plays its model once and goes.
TEST_F(CharacterStateEffects, TheLoopingGradeGlowLastsUntilItsOwnerLeavesOthersOnePass) {
    auto* owner = new Thing(ObjectClassId::kPlayerCharacter, 0, 0);
    EffectObject* looping = Make(EffectKind::kGradeUp, owner->slotIndex, 89021);
    EffectObject* once = Make(EffectKind::kGradeUp, owner->slotIndex, 601100);
    ASSERT_FALSE(looping->ConstructionFailed());
    ASSERT_FALSE(once->ConstructionFailed());
    EXPECT_EQ(AsObject(looping)->classId, EffectClass::kGradeUp);
    GetFrameClock().deltaSeconds = 2.0f;
    for (int i = 0; i < 3; ++i)
        RunUpdatePass();  // 6 s: two passes of the 3.33-s model
    EXPECT_TRUE(IsLiveEffect(looping));
    EXPECT_FALSE(IsLiveEffect(once)) << "one pass, then gone";
    delete owner;
    RunUpdatePass();
    EXPECT_FALSE(IsLiveEffect(looping)) << "gone with its owner";

    // Without a model or composite: removed at its first frame.
    Thing other(ObjectClassId::kPlayerCharacter, 0, 0);
    EffectObject* none = Make(EffectKind::kGradeUp, other.slotIndex, 5);
    EXPECT_TRUE(none->ConstructionFailed());
    RunUpdatePass();
    EXPECT_FALSE(IsLiveEffect(none));
}

// Mode 2 and follow 0 keep the place the glow was made at; mode 0 with follow walks along.
TEST_F(CharacterStateEffects, TheGradeGlowFollowsOnlyWhenItsModeAndFollowSaySo) {
    Thing owner(ObjectClassId::kPlayerCharacter, 10, 20);
    struct Case {
        int mode;
        bool follow;
        float x;
    } cases[] = {{0, true, 50}, {2, true, 10}, {0, false, 10}};
    for (const Case& c : cases) {
        owner.MoveTo(10, 20);
        auto* glow = dynamic_cast<CGradeUp*>(Make(EffectKind::kGradeUp, owner.slotIndex, 89021,
                                                  c.mode, c.follow));
        ASSERT_NE(glow, nullptr);
        owner.MoveTo(50, 20);
        GetFrameClock().deltaSeconds = 0.1f;
        RunUpdatePass();
        EXPECT_FLOAT_EQ(glow->matrices[0]._41, c.x) << "mode " << c.mode << " follow " << c.follow;
        delete glow;
    }
}

// With its owner check a glow goes at once when its owner is hidden; after SetOwnerCheck (0) it
// stays drawn.
TEST_F(CharacterStateEffects, AHiddenOwnerEndsTheGlowUnlessItsOwnerCheckIsOff) {
    Thing owner(ObjectClassId::kPlayerCharacter, 0, 0);
    SetBoundVisibilityQuery(ObjectClassId::kPlayerCharacter, &Shown);
    EffectObject* checked = Make(EffectKind::kGradeUp, owner.slotIndex, 89021);
    EffectObject* unchecked = Make(EffectKind::kGradeUp, owner.slotIndex, 89021);
    unchecked->SetOwnerCheck(0);
    g_shown = false;
    Draw(checked);
    Draw(unchecked);
    EXPECT_FALSE(IsLiveEffect(checked));
    ASSERT_TRUE(IsLiveEffect(unchecked));
    EXPECT_EQ(Drawn(), std::vector<std::string>{Faces(1)});
}

// The preview's glow: placed by its one matrix, played once by the window's own steps, left
// alone by the object pass; an effect number without a model gives no model and no draw.
TEST_F(CharacterStateEffects, ThePreviewGlowPlaysOnceByItsWindowsStepsAndNotByTheObjectPass) {
    gfx::D3DXMATRIX at;
    gfx::D3DXMatrixTranslation(&at, 7, 8, 9);
    auto glow = std::make_unique<CGradeUp2>(at);
    EXPECT_EQ(glow->classId, EffectClass::kGradeUp2);
    EXPECT_FALSE(glow->ConstructionFailed());
    EXPECT_FALSE(glow->Advance()) << "no model yet";
    glow->Draw();
    EXPECT_TRUE(Drawn().empty());
    EXPECT_FALSE(glow->SetModel(5));
    ASSERT_TRUE(glow->SetModel(89021));

    GetFrameClock().deltaSeconds = 2.0f;
    RunUpdatePass();
    Draw(glow.get());
    EXPECT_TRUE(IsLiveEffect(glow.get()));
    EXPECT_FLOAT_EQ(glow->playTime, 0) << "the object pass does not move it";
    EXPECT_TRUE(Drawn().empty()) << "nor draw it";

    glow->Draw();
    EXPECT_EQ(Drawn(), std::vector<std::string>{Faces(1)});
    const std::vector<float> world = DrawnWorld();
    ASSERT_EQ(world.size(), 16u);
    // The placement is the world and the inner second matrix both: its move counts twice.
    EXPECT_FLOAT_EQ(world[12], 14);
    EXPECT_FLOAT_EQ(world[14], 18);
    // 3.33 s of model: two steps of 2 s play it through, even the looping number.
    EXPECT_TRUE(glow->Advance());
    EXPECT_GT(glow->playTime, 0);
    EXPECT_TRUE(glow->Advance());
    EXPECT_FALSE(glow->Advance()) << "finished";
}

// The range ring: only 89021 and 89022 loop (1000501 plays once here); it follows its owner
// whatever its mode, with the scale in the diagonal of the matrix it draws with, and goes with a
// hidden owner (its owner check cannot be turned off) or an effect number without a model.
TEST_F(CharacterStateEffects, TheRangeRingLoopsOnlyFor89021And89022AndDrawsScaledOnItsOwner) {
    Thing owner(ObjectClassId::kPlayerCharacter, 10, 20);
    SetBoundVisibilityQuery(ObjectClassId::kPlayerCharacter, &Shown);
    auto* ring = new CGradeUp3(owner.slotIndex, 89021, 2, 1);
    auto* once = new CGradeUp3(owner.slotIndex, 1000501, 0, 1);
    ASSERT_FALSE(ring->ConstructionFailed());
    EXPECT_EQ(ring->classId, EffectClass::kGradeUp3);
    ring->SetScale(12.5f, 1.0f, 12.5f);
    owner.MoveTo(50, 20);
    GetFrameClock().deltaSeconds = 2.0f;
    for (int i = 0; i < 3; ++i)
        RunUpdatePass();
    EXPECT_TRUE(IsLiveEffect(ring));
    EXPECT_FALSE(IsLiveEffect(once)) << "one pass, then gone";
    EXPECT_FLOAT_EQ(ring->matrices[0]._41, 50) << "mode 2 follows too";

    Draw(ring);
    EXPECT_EQ(Drawn(), std::vector<std::string>{Faces(1)});
    const std::vector<float> world = DrawnWorld();
    ASSERT_EQ(world.size(), 16u);
    EXPECT_FLOAT_EQ(world[0], 12.5f);
    EXPECT_FLOAT_EQ(world[5], 1.0f);
    EXPECT_FLOAT_EQ(world[10], 12.5f);
    // The owner's second matrix as it was when the ring was made (x 10), scaled, then moved to
    // where the owner stands now (x 50).
    EXPECT_FLOAT_EQ(world[12], 10 * 12.5f + 50);

    g_shown = false;
    Draw(ring);
    EXPECT_FALSE(IsLiveEffect(ring)) << "a hidden owner ends it";

    auto* none = new CGradeUp3(owner.slotIndex, 5, 0, 1);
    EXPECT_TRUE(none->ConstructionFailed());
    RunUpdatePass();
    EXPECT_FALSE(IsLiveEffect(none));
}

// Crafting kind 17 has no model: nothing drawn, nothing failed. The figure kinds draw their own
// models for the same owner.
TEST_F(CharacterStateEffects, CraftingKind17DrawsNothingAndTheFigureKindsDrawTheirOwnModels) {
    Thing owner(ObjectClassId::kPlayerCharacter, 0, 0);
    EffectObject* craft = Make(EffectKind::kManufacture, owner.slotIndex);
    ASSERT_FALSE(craft->ConstructionFailed());
    craft->SetKind(17);
    RunUpdatePass();
    Draw(craft);
    EXPECT_TRUE(IsLiveEffect(craft));
    EXPECT_TRUE(Drawn().empty());
    EXPECT_EQ(ManufactureModel(17), nullptr);
    EXPECT_EQ(ManufactureModel(-1), nullptr);

    EffectObject* figure0 = Make(EffectKind::kFigure, owner.slotIndex, 0);
    EffectObject* figure1 = Make(EffectKind::kFigure, owner.slotIndex, 1);
    Draw(figure0);
    Draw(figure1);
    EXPECT_EQ(Drawn(), (std::vector<std::string>{Faces(8), Faces(9)}));
    // Played once, then it stays, invisible, until its character lets it go.
    GetFrameClock().deltaSeconds = 4.0f;
    RunUpdatePass();
    platform::gfx::ClearDeviceLog(dev.device);
    Draw(figure0);
    EXPECT_TRUE(IsLiveEffect(figure0));
    EXPECT_TRUE(Drawn().empty());
}

// A weapon flash of a kind or level out of range has no model and goes at its first Render.
TEST_F(CharacterStateEffects, AWeaponFlashOutOfRangeIsDeletedAtItsFirstRender) {
    Thing owner(ObjectClassId::kPlayerCharacter, 0, 0);
    DeleteEffectModel(EffectTables().flashK[0]);  // the one the manager's start loaded
    EffectTables().flashK[0] = new CASEModel;
    EffectTables().flashK[0]->LoadText(ModelText(1));
    struct Case {
        int kind, level;
        bool kept;
    } cases[] = {{0, 9, true}, {6, 0, false}, {3, 6, false}, {-1, 0, false}};
    for (const Case& c : cases) {
        auto* flash = new CBodyASE(owner.slotIndex, "NULL", c.kind, c.level);
        RunUpdatePass();
        Draw(flash);
        EXPECT_EQ(IsLiveEffect(flash), c.kept) << c.kind << " " << c.level;
        if (c.kept)
            delete flash;
    }
}

// Two marks, each with its own time: mark 1 goes after one pass of its model (and clears the
// character's mark), mark 2 keeps turning.
TEST_F(CharacterStateEffects, TwoFortuneMarksKeepTheirOwnTimesAndMarkOneEndsAfterOnePass) {
    Pinokio p;
    p.SetMarkAB(1, 1);
    p.SetMarkAB(2, 1);
    MarkerEffect* one = TheEffectManager()->Marker(MarkerKind::kFortune1);
    MarkerEffect* two = TheEffectManager()->Marker(MarkerKind::kFortune2);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    GetFrameClock().deltaSeconds = 1.0f;
    one->Animate(p.m_fortuneAState, p.slotIndex, 0);
    GetFrameClock().deltaSeconds = 0.5f;
    two->Animate(p.m_fortuneBState, p.slotIndex, 0);
    EXPECT_FLOAT_EQ(p.m_fortuneAState, 4800);
    EXPECT_FLOAT_EQ(p.m_fortuneBState, 2400);
    one->Draw(p.slotIndex, 0, 0);
    two->Draw(p.slotIndex, 0, 0);
    EXPECT_EQ(Drawn(), (std::vector<std::string>{Faces(1), Faces(2)}));
    GetFrameClock().deltaSeconds = 3.0f;  // past the end of the 16000 ticks
    one->Animate(p.m_fortuneAState, p.slotIndex, 0);
    two->Animate(p.m_fortuneBState, p.slotIndex, 0);
    EXPECT_EQ(p.m_fortuneA, 0) << "mark 1 is over";
    EXPECT_FLOAT_EQ(p.m_fortuneAState, 0);
    EXPECT_EQ(p.m_fortuneB, 1);
    EXPECT_FLOAT_EQ(p.m_fortuneBState, 0) << "mark 2 starts its model again";
    GetFrameClock().deltaSeconds = 0.5f;
    two->Animate(p.m_fortuneBState, p.slotIndex, 0);
    EXPECT_FLOAT_EQ(p.m_fortuneBState, 2400) << "and keeps turning";
}

// A captain wears its side's tag, on map 25900 the red one whatever its side; an NPC captain
// its side's arrow, and none with side 0; a character's arrow is never drawn.
TEST_F(CharacterStateEffects, CaptainTagsFollowTheSideOrTheWarMapAndNpcArrowsTheirSide) {
    Pinokio blue;
    blue.m_grade = 1;
    MarkerEffect* captain = TheEffectManager()->Marker(MarkerKind::kCaptain);
    ASSERT_NE(captain, nullptr);
    captain->Draw(blue.slotIndex, 0, 3.0f);  // its own side
    captain->Draw(blue.slotIndex, 2, 3.0f);  // the war map's kind
    captain->Draw(blue.slotIndex, 1, 3.0f);  // the character's arrow
    EXPECT_EQ(Drawn(), (std::vector<std::string>{Faces(3), Faces(4)}));

    platform::gfx::ClearDeviceLog(dev.device);
    NPC1 npc(1, kNoLayer, ObjectClassId::kNpc);
    float time = 0;
    GetFrameClock().deltaSeconds = 0.5f;
    DrawNpcCaptainMark(&npc, time, 0);
    EXPECT_TRUE(Drawn().empty()) << "side 0: no arrow";
    npc.captainSide = 2;
    DrawNpcCaptainMark(&npc, time, 2);
    EXPECT_FLOAT_EQ(time, 2400);
    EXPECT_EQ(Drawn(), std::vector<std::string>{Faces(6)});
}

// The cut-in draws with depth off over everything and gives the game camera's view back.
TEST_F(CharacterStateEffects, TheCutInDrawsOverEverythingAndRestoresTheView) {
    gfx::D3DXMatrixTranslation(&effecttest::TestView(), 1, 2, 3);
    EffectObject* cut = TheEffectManager()->Create(EffectCreation{EffectKind::kCutin});
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(AsObject(cut)->layer, kCutinLayer);
    Draw(cut);
    EXPECT_EQ(Drawn(), std::vector<std::string>{Faces(7)});
    const std::vector<std::string> log = Log();
    auto at = [&](const std::string& line) {
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i] == line)
                return static_cast<int>(i);
        return -1;
    };
    const int draw = at(Faces(7));
    EXPECT_GE(at("SetRenderState ZENABLE 0"), 0);
    EXPECT_LT(at("SetRenderState ZENABLE 0"), draw);
    gfx::D3DMATRIX view;
    dev.device->GetTransform(gfx::D3DTS_VIEW, &view);
    EXPECT_FLOAT_EQ(view.m[3][0], 1);
    EXPECT_FLOAT_EQ(view.m[3][2], 3);
    GetFrameClock().deltaSeconds = 4.0f;
    RunUpdatePass();
    RunUpdatePass();
    EXPECT_FALSE(IsLiveEffect(cut)) << "played once";
}

}  // namespace
