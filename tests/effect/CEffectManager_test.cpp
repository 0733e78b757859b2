// The effect manager: its load as a recorded trace of the files it opens, the guards of a second
// load, its clones, a fresh manager per stay in the world, the destroy sweep that deletes it and
// its residents in any order, and the registry it gives back only after that sweep.
#include <algorithm>
#include <cstdio>

#include "EffectKindsFixture.h"
#include "effect/CAloneEffect.h"
#include "effect/CAniSequence.h"
#include "effect/CEffectManager.h"
#include "effect/ObjectEffects.h"
#include "effect/CFXManager.h"
#include "effect/CPlasmaEffect.h"
#include "effect/EffectResourceTables.h"
#include "effect/FxFileWriter.h"
#include "effect/NpcEffects.h"
#include "npc/NpcLinks.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/AseFileWriter.h"

namespace {

using effecttest::EffectKinds;
namespace fs = std::filesystem;

asefile::Scene Triangle() {
    asefile::Node n;
    n.name = "Tri";
    n.vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}};
    n.faces = {{0, 1, 2, 0, false}};
    asefile::Scene s;
    s.nodes = {n};
    return s;
}

struct Manager : EffectKinds {
    std::vector<std::string> trace;

    void SetUp() override {
        install = scratch.Dir() / "Install";
        // Row 2 of the ranged billboards without its seventh frame.
        for (int n = 1; n <= 14; ++n)
            if (n != 7) {
                char name[64];
                std::snprintf(name, sizeof name, "datas/effect/Teho_%04d.dxt", n);
                WriteTexture(name);
            }
        WriteTexture("datas/effect/Teho01.dxt");
        File("datas/effect/amd/tri.amd", asefile::WriteAseModel(Triangle()));
        // A few composites that load, each a model of its own name.
        for (const char* name : {"K_WIND", "K_POISON", "phoenix", "00605", "SPockDok01",
                                 "SPockDok05", "Char_FlagOrder"}) {
            FxmFields f;
            FxmObjectFields mesh;
            mesh.mesh = true;
            mesh.file = "..\\datas\\effect\\amd\\tri.amd";
            mesh.followBone = "NONE";
            f.objects = {mesh};
            File(std::string("datas/FX/") + name + ".fxm", WriteFxmFile(f));
        }
        EffectKinds::SetUp();
        SetEffectLoadTrace([this](const std::string& p) { trace.push_back(p); });
    }
    void TearDown() override {
        SetEffectLoadTrace(nullptr);
        BroadcastObjectMessage(ObjectMessageKind::kDumpOrDestroy, 0, kDestroyExtra);
        ReturnEffectRegistryHolds();
        EXPECT_EQ(TheEffectManager(), nullptr);
        EXPECT_EQ(LiveEffectObjects(), 0);
        EffectKinds::TearDown();
    }
    void File(const std::string& below, const std::string& text) {
        fs::create_directories((install / below).parent_path());
        std::ofstream(install / below, std::ios::binary) << text;
    }
    // The log of the client folder the test runs in.
    std::vector<std::string> LogLines() const { return scratch.Lines("Install/client/test.log"); }
    size_t At(const std::string& path) const {
        return size_t(std::find(trace.begin(), trace.end(), path) - trace.begin());
    }
    static std::string FileOf(const FxComposite* fx) {
        const auto* c = dynamic_cast<const CFXManager*>(fx);
        return c ? c->FileName() : "";
    }
};

TEST_F(Manager, InitLoadsEveryTableInOrderAndKeepsEachFileInItsOwnEntry) {
    const size_t logBefore = LogLines().size();
    auto* m = new CEffectManager;
    EXPECT_EQ(m->layer, 0) << "no layer before Init";
    EXPECT_EQ(m->Init(dev.device), 0);
    EXPECT_EQ(m->layer, kEffectLayer);
    // The order of the steps: the class-level tables, the projectile, the auras, the body
    // effects, the dust, the leaves, the sprites, the strips, the named composites.
    const std::vector<std::string> steps = {
        "Teho01.dxt",
        "..\\datas\\effect\\Ilsuchunjul_part.fx",
        "..\\datas\\effect\\amd\\NormHit.AMD",
        "..\\datas\\effect\\amd\\EFKW.amd",
        "..\\datas\\effect\\amd\\FireworksYdrops128.amd",
        "..\\datas\\effect\\amd\\Gigong_Dokabalhyun.AMD",
        "..\\datas\\effect\\amd\\AuraBlueMH3rd.AMD",
        "..\\datas\\effect\\amd\\wungi.AMD",
        "..\\datas\\effect\\dustcloud_sprite.fx",
        "..\\datas\\FX\\leaf.fxm",
        "..\\datas\\effect\\Guang_sprite.fx",
        "..\\datas\\effect\\WR_sprite.fx",
        "..\\datas\\Effect\\StripSwordTrail_common.fx",
        "..\\datas\\FX\\angelwing.fxm",
        "..\\datas\\effect\\amd\\deathblow.AMD",
        "..\\datas\\FX\\ASCN.fxm",
        "..\\datas\\FX\\K_INTENSE_6.fxm",
        "..\\datas\\FX\\K_LUXURY1.fxm",
        "..\\datas\\FX\\SPockDok01.fxm",
        "..\\datas\\effect\\PocSho0_part.fx",
        "..\\datas\\effect\\PartBreath_HG.fx",
        "..\\datas\\FX\\MOB15371_Z.fxm",
        "..\\datas\\effect\\amd\\MNK15422.AMD",
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i]);
        ASSERT_LT(At(steps[i]), trace.size()) << "not loaded";
        if (i > 0) {
            EXPECT_LT(At(steps[i - 1]), At(steps[i]));
        }
    }
    // Every group loads its wind entry before its poison entry, and keeps it after.
    for (const char* g : {"K", "S", "B", "A", "E1", "E2", "E3", "D", "M"}) {
        SCOPED_TRACE(g);
        const std::string base = std::string("..\\datas\\FX\\") + g + "_";
        EXPECT_LT(At(base + "WIND.fxm"), At(base + "POISON.fxm"));
        EXPECT_LT(At(base + "POISON.fxm"), At(base + "SOUL.fxm"));
    }
    EXPECT_EQ(FileOf(m->gradeFx[0][7]), "..\\datas\\FX\\K_POISON.fxm");
    EXPECT_EQ(FileOf(m->gradeFx[0][8]), "..\\datas\\FX\\K_WIND.fxm");
    EXPECT_EQ(FileOf(m->Template(FxSlot::kGradeType, 0, 2)), "..\\datas\\FX\\K_WIND.fxm");
    EXPECT_EQ(FileOf(m->Template(FxSlot::kGradeType, 0, 5)), "..\\datas\\FX\\K_POISON.fxm");
    EXPECT_EQ(m->Template(FxSlot::kGradeType, 9, 2), nullptr) << "no tenth group";
    // The item effect of order 14 has its own entry beside the phoenix of order 13.
    EXPECT_EQ(FileOf(m->namedFx[12]), "..\\datas\\FX\\phoenix.fxm");
    EXPECT_EQ(FileOf(m->namedFx[13]), "..\\datas\\FX\\00605.fxm");
    EXPECT_EQ(FileOf(m->Template(FxSlot::kWeapon, 14)), "..\\datas\\FX\\00605.fxm");
    EXPECT_EQ(FileOf(m->Template(FxSlot::kSideMarker, 1)), "..\\datas\\FX\\Char_FlagOrder.fxm");
    // The missing leaves: one line of their own, no clone, every other effect there.
    int leafLines = 0;
    const std::vector<std::string> lines = LogLines();
    for (size_t i = logBefore; i < lines.size(); ++i)
        leafLines += lines[i].find("// \xEC\xB4\x88\xEC\x83\x81\xEB\xB9\x84") != std::string::npos;
    EXPECT_EQ(leafLines, 1);
    EXPECT_EQ(m->CloneLeafEffect(), nullptr);
    EXPECT_EQ(m->Template(FxSlot::kLightBody, 1), nullptr);
    EXPECT_EQ(m->WeaponTrailEmitter(), &m->strips[1]);
    EXPECT_EQ(m->LimbTrailEmitter(), &m->strips[0]);
    EXPECT_EQ(m->Sprite(SpriteSet::kMusician1, 6), &m->sprites[14]);
    EXPECT_EQ(m->Sprite(SpriteSet::kSetB, 0), &m->sprites[36]);
    EXPECT_EQ(m->Sprite(SpriteSet::kSet0, 7), nullptr);
    // Row 2 of the billboards plays the thirteen frames it found, 0.02 s each.
    const CAniSequence* row2 = EffectTables().sequences[1];
    ASSERT_NE(row2, nullptr);
    ASSERT_EQ(row2->Frames().size(), 13u);
    for (const auto& f : row2->Frames())
        EXPECT_FLOAT_EQ(f->duration, 0.02f);
    EXPECT_EQ(EffectTables().sequences[0]->Frames().size(), 1u);
    delete m;
}

TEST_F(Manager, ASecondInitReloadsAllButTheGuardedTables) {
    auto* m = new CEffectManager;
    m->Init(dev.device);
    CASEModel* drop = EffectTables().fireworkDrop;
    CASEModel* wungi = EffectTables().body[0].model;
    ASSERT_NE(drop, nullptr);
    trace.clear();
    m->Init(dev.device);
    EXPECT_EQ(At("..\\datas\\effect\\amd\\FireworksYdrops128.amd"), trace.size());
    EXPECT_EQ(At("..\\datas\\effect\\amd\\wungi.AMD"), trace.size());
    EXPECT_EQ(At("..\\datas\\effect\\amd\\00-penguin.AMD"), trace.size());
    EXPECT_EQ(EffectTables().fireworkDrop, drop);
    EXPECT_EQ(EffectTables().body[0].model, wungi);
    for (const char* reloaded :
         {"Teho01.dxt", "..\\datas\\effect\\amd\\NormHit.AMD", "..\\datas\\effect\\amd\\EFBWB6.amd",
          "..\\datas\\effect\\amd\\deathblow.AMD"})
        EXPECT_LT(At(reloaded), trace.size()) << reloaded;
    EXPECT_EQ(m->RegistryHolds(), 2);
    delete m;
    // Its tables go with it: the next entry loads them again.
    EXPECT_EQ(EffectTables().fireworkDrop, nullptr);
    EXPECT_EQ(EffectTables().sequences[1], nullptr);
    EXPECT_EQ(PendingEffectRegistryHolds(), 2);
}

TEST_F(Manager, PockDokClonesForKindsSixToTen) {
    auto* m = new CEffectManager;
    m->Init(dev.device);
    struct Case {
        int kind;
        const char* file;  // null: no clone
    };
    const Case cases[] = {{5, nullptr},
                          {6, "..\\datas\\FX\\SPockDok01.fxm"},
                          {7, nullptr},  // its file is missing
                          {10, "..\\datas\\FX\\SPockDok05.fxm"},
                          {11, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CFXManager* clone = m->ClonePockDokEffect(c.kind);
        EXPECT_EQ(clone != nullptr, c.file != nullptr);
        if (clone) {
            CFXManager* master = m->namedFx[20 + c.kind - 7];
            EXPECT_NE(clone, master) << "a clone, not the master";
            EXPECT_EQ(master->FileName(), c.file);
            EXPECT_EQ(clone->ChildCount(), master->ChildCount());
            clone->Release();
            delete clone;
        }
    }
    delete m;
}

TEST_F(Manager, EachStayInTheWorldBuildsAFreshManagerAndTheRegistryOutlivesTheSweep) {
    ASSERT_EQ(Registry().HolderCount(), 1);  // the fixture's own hold
    CreateEffectManager();
    CEffectManager* first = TheEffectManager();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CharacterEffectManager(), first);
    CreateEffectManager();
    EXPECT_EQ(TheEffectManager(), first) << "an existing manager stays";
    EXPECT_EQ(Registry().HolderCount(), 2);
    first->AddMissingEffect(4201);
    EXPECT_TRUE(first->IsMissingEffect(4201));
    EXPECT_FALSE(first->IsMissingEffect(4202));
    // A character's clone of a shared composite outlives the manager in the sweep.
    FxComposite* coat = first->NewComposite();
    // The resident renderer sits after the manager in the table; an arrow and a failed effect
    // live beside them.
    ASSERT_NE(first->Plasma(), nullptr);
    EXPECT_GT(first->Plasma()->slotIndex, first->slotIndex);
    EffectCreation arrow;
    arrow.kind = EffectKind::kArrow;
    EffectObject* marker = first->Create(arrow);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(dynamic_cast<OBJECT*>(marker)->classId, EffectClass::kArrow);
    BroadcastObjectMessage(ObjectMessageKind::kDumpOrDestroy, 0, kDestroyExtra);
    EXPECT_EQ(TheEffectManager(), nullptr);
    EXPECT_EQ(CharacterEffectManager(), nullptr);
    EXPECT_EQ(LiveEffectObjects(), 0);
    EXPECT_EQ(Registry().HolderCount(), 2) << "given back only after the sweep";
    coat->Release();
    delete coat;
    ReturnEffectRegistryHolds();
    EXPECT_EQ(Registry().HolderCount(), 1);
    EXPECT_TRUE(Registry().IsFilled()) << "the fixture still holds it";

    CreateEffectManager();
    CEffectManager* second = TheEffectManager();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->IsMissingEffect(4201)) << "a fresh list";
    EXPECT_NE(second->Plasma(), nullptr);
}

TEST_F(Manager, AResidentDeletedByTheTableIsNeverUsedAgain) {
    CreateEffectManager();
    CEffectManager* m = TheEffectManager();
    ASSERT_NE(m->Marker(MarkerKind::kPlasma), nullptr);
    ASSERT_NE(m->Marker(MarkerKind::kCaptain), nullptr);
    // The table deletes the renderer (a full table, or a sweep that reaches it first).
    CPlasmaEffect* plasma = m->Plasma();
    const int slot = plasma->slotIndex;
    delete plasma;
    EXPECT_EQ(m->Plasma(), nullptr);
    EXPECT_EQ(m->Marker(MarkerKind::kPlasma), nullptr);
    // Another object takes its slot: still not the renderer.
    EffectCreation arrow;
    arrow.kind = EffectKind::kArrow;
    EffectObject* other = m->Create(arrow);
    ASSERT_EQ(dynamic_cast<OBJECT*>(other)->slotIndex, slot);
    EXPECT_EQ(m->Plasma(), nullptr);
    // The animation hold sets a live standalone effect's play clock.
    AniStopListener* clock = m->TimeListenerOf(other);
    ASSERT_NE(clock, nullptr);
    clock->SetTime(42);
    EXPECT_EQ(dynamic_cast<CAloneEffect*>(other)->playTime, 42);
    // An object the table already deleted is not deleted again.
    delete dynamic_cast<CObjectInterface*>(other);
    m->Destroy(other);
    EXPECT_EQ(m->TimeListenerOf(other), nullptr);
    // The zone markers: the map-zone driver and a zone of its number; a number beyond the
    // centre (30) fails its construction.
    EffectCreation zone;
    zone.kind = EffectKind::kMapZone;
    auto* driver = dynamic_cast<CObjectInterface*>(m->Create(zone));
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->classId, EffectClass::kMapZone);
    zone.kind = EffectKind::kSpecialZone;
    zone.id = 30;
    auto* centre = dynamic_cast<CObjectInterface*>(m->Create(zone));
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->classId, EffectClass::kSpecialZone);
    EXPECT_FALSE(centre->ConstructionFailed());
    zone.id = 31;
    EffectObject* beyond = m->Create(zone);
    ASSERT_NE(beyond, nullptr);
    EXPECT_TRUE(beyond->ConstructionFailed());
    for (EffectObject* o : {static_cast<EffectObject*>(driver), static_cast<EffectObject*>(centre),
                            beyond})
        m->Destroy(o);
    // The bone-attached effects reach the resident host; once the table has deleted it, the
    // manager refuses them instead of touching it.
    ASSERT_NE(m->ObjectEffectHost(), nullptr);
    EXPECT_EQ(m->ObjectEffectHost()->classId, EffectClass::kObjectEffectHost);
    EXPECT_EQ(m->AttachObjectEffect(kObjectListSize - 1, "ring.amd", 1, 1.0f, 0), nullptr);
    PCEffectObject stray;
    EXPECT_EQ(m->RemoveObjectEffect(&stray), &stray);
    delete m->ObjectEffectHost();
    EXPECT_EQ(m->ObjectEffectHost(), nullptr);
    EXPECT_EQ(m->AttachObjectEffect(0, "ring.amd", 1, 1.0f, 0), nullptr);
    // A firework is no object: its launcher runs it under the counter.
    EffectCreation firework;
    firework.kind = EffectKind::kFirework;
    firework.id = 2;
    firework.variant = 77;
    firework.position = {5, 10, 5};
    EXPECT_EQ(m->Create(firework), nullptr);
    ASSERT_NE(m->Launcher(2).Find(77), nullptr);
    EXPECT_FLOAT_EQ(m->Launcher(2).Flight(77)->position.y, 10);
    EXPECT_EQ(m->Launcher(1).Count(), 0u);
    firework.id = 5;  // the sixth launcher is never used
    m->Create(firework);
    EXPECT_EQ(m->Launcher(5).Count(), 0u);
    // A kind no class makes gives nothing, one line.
    const size_t before = LogLines().size();
    EffectCreation unknown;
    unknown.kind = static_cast<EffectKind>(999);
    EXPECT_EQ(m->Create(unknown), nullptr);
    EXPECT_EQ(m->Create(unknown), nullptr);
    EXPECT_EQ(LogLines().size(), before + 1);
}

// A dying monster's soul orbs reach the manager's orb composite: one clone per orb, drawn at its
// point, freed by the NPC; no manager, no orbs.
TEST_F(Manager, TheNpcsSoulOrbsAreClonesOfTheManagersOrbDrawnAtTheirPoints) {
    FxmFields f;
    FxmObjectFields mesh;
    mesh.mesh = true;
    mesh.file = "..\\datas\\effect\\amd\\tri.amd";
    mesh.followBone = "NONE";
    f.objects = {mesh};
    File("datas/FX/soulstone.fxm", WriteFxmFile(f));
    platform::fs::InvalidateCache();
    const NpcEffectLinks saved = NpcEffects();
    InstallNpcEffects();
    NpcEffectLinks& e = NpcEffects();
    EXPECT_EQ(e.cloneOrb(), nullptr) << "no manager yet";
    CreateEffectManager();
    void* one = e.cloneOrb();
    void* two = e.cloneOrb();
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_NE(one, two);
    platform::gfx::ClearDeviceLog(dev.device);
    const float at[3] = {3, 4, 5};
    e.drawOrb(one, at, 0.1f);
    const std::vector<std::string> log = Log();
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const std::string& l) { return l.rfind("DrawPrimitive", 0) == 0; }),
              log.end());
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const std::string& l) {
                               return l.rfind("SetTransform WORLD", 0) == 0 &&
                                      l.find(" 3 4 5 1") != std::string::npos;
                           }),
              log.end())
        << "at its point";
    e.releaseOrb(one);
    e.releaseOrb(two);
    NpcEffects() = saved;
}

// The war mark of NPC 218 is a copy of the manager's mesh for the side, placed where the NPC
// asks; a side without its mesh, or another side, gets none.
TEST_F(Manager, TheWarNpcsMarkIsACopyOfItsSidesMeshWhereTheNpcPutsIt) {
    File("datas/Effect/AMD/slz_bhz_s_a.Amd", asefile::WriteAseModel(Triangle()));
    platform::fs::InvalidateCache();
    const NpcEffectLinks saved = NpcEffects();
    InstallNpcEffects();
    NpcEffectLinks& e = NpcEffects();
    const platform::gfx::D3DXMATRIX at(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, -16, 5, 1);
    EXPECT_EQ(e.teamMark(2, &at._11), nullptr) << "no manager yet";
    CreateEffectManager();
    EXPECT_EQ(e.teamMark(1, &at._11), nullptr) << "side 1's mesh is missing";
    EXPECT_EQ(e.teamMark(3, &at._11), nullptr);
    auto* mark = static_cast<CFXManager*>(e.teamMark(2, &at._11));
    ASSERT_NE(mark, nullptr);
    EXPECT_NE(mark, TheEffectManager()->namedFx[44]) << "a copy, not the manager's own";
    EXPECT_FLOAT_EQ(mark->WorldMatrix()._41, 3.0f);
    EXPECT_FLOAT_EQ(mark->WorldMatrix()._42, -16.0f);
    EXPECT_FLOAT_EQ(mark->WorldMatrix()._43, 5.0f);
    e.releaseAttached(mark);
    NpcEffects() = saved;
}

// The arena's aura set is the five meshes no other effect takes, in their load order a to e; a
// part whose mesh is missing gives no template and the others stay.
TEST_F(Manager, TheArenaAuraSetIsTheFiveUnclaimedMeshesInLoadOrder) {
    for (const char* part : {"a", "c", "d"})
        File(std::string("datas/Effect/AMD/slz2_xj_") + part + ".Amd",
             asefile::WriteAseModel(Triangle()));
    platform::fs::InvalidateCache();
    auto* m = new CEffectManager;
    m->Init(dev.device);
    const struct {
        int index;
        CFXManager* expected;
    } cases[] = {
        {1, m->namedFx[37]}, {2, nullptr}, {3, m->namedFx[41]}, {4, m->namedFx[35]},
        {5, nullptr},        {0, nullptr}, {6, nullptr},
    };
    ASSERT_NE(m->namedFx[37], nullptr);
    ASSERT_NE(m->namedFx[41], nullptr);
    ASSERT_NE(m->namedFx[35], nullptr);
    EXPECT_LT(At("..\\datas\\Effect\\AMD\\slz2_xj_a.Amd"),
              At("..\\datas\\Effect\\AMD\\slz2_xj_e.Amd"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(m->Template(FxSlot::kMapAura, c.index), c.expected);
    }
    delete m;
}

}  // namespace
