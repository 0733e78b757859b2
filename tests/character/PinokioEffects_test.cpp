// The effects a character carries, against the recording effect layer: which template each
// switch clones, the markers and their heights and times, glows and grade auras, the per-frame
// step's order, the trails' segments and the skill sounds, effects and banners.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CharacterTestEnv.h"
#include "character/CharacterEffects.h"
#include "character/CharacterLinks.h"
#include "character/HitNumber.h"
#include "fakes/EffectFakes.h"
#include "fakes/LogCapture.h"
#include "framework/ObjectList.h"
#include "framework/OptionsRecord.h"
#include "platform/base/Clock.h"

namespace {

using chartest::CharacterWorld;
using chartest::RecordBuilder;
using fakes::RecordedEffect;
using fakes::RecordingFx;
namespace gfx = platform::gfx;

// Switches a character's effects on and off against an effect layer that records what is cloned,
// made, drawn and released, and reads the results back from that record. Clones are held by the
// character and known by a template name, while effect objects are looked up by kind and keep the
// data they were made with. Many tests set a state, run UpdateAttachedEffects or
// DrawOverheadMarkers for one frame, and compare the log. The clock, options, map number, local
// player and sound sink are global, so the fixture installs or resets most of them around each
// test. The log and the made list grow through a test, and are cleared where a count must start
// from zero.
std::string NameOf(const FxClone& fx) {
    return fx ? static_cast<RecordingFx*>(fx.get())->name : "none";
}

struct EffectsWorld : CharacterWorld {
    // This clock moves only when a test advances it, so times in milliseconds can be checked to
    // the exact tick.
    platform::base::ManualClock clock{100000};
    // Held by pointer so that a test can take the effect layer away halfway and see the character
    // work without one.
    std::unique_ptr<fakes::RecordingEffects> fx = std::make_unique<fakes::RecordingEffects>();
    std::vector<std::string> sounds;
    // The fixture owns the characters listed here and deletes them in TearDown, so a test must not
    // delete one itself.
    std::vector<Pinokio*> made;

    void SetUp() override {
        CharacterWorld::SetUp();
        platform::base::SetClockSource(&clock);
        ResetOptions();
        // The banner height turns with each banner shown and is kept outside the character. The
        // banner test expects a fixed first height, so the turn must start afresh.
        ResetHitBannerOffset();
        SetCharacterSoundSink([this](const std::string& path, const gfx::D3DXMATRIX*) {
            // Keeps the part after the last backslash. For a path without one, rfind gives npos,
            // and npos + 1 wraps to 0, so the whole path is kept.
            sounds.push_back(path.substr(path.rfind('\\') + 1));
        });
    }
    // The characters go first, while the effect layer still stands, because releasing their clones
    // is written to its log. The layer is dropped after them, and then the global hooks are put
    // back, since the sound sink holds a pointer to this fixture.
    void TearDown() override {
        for (Pinokio* p : made)
            delete p;
        // Hit numbers and banners are not in the made list; they are found through the object
        // list. An empty slot casts to null and is passed over.
        for (int i = 0; i < kObjectListSize; ++i)
            if (auto* n = dynamic_cast<HitNumber*>(ObjectAt(i)))
                delete n;
        ResetHitNumberSharedForTests();
        fx.reset();
        SetCharacterSoundSink(nullptr);
        SetEffectRandom(nullptr);
        ResetOptions();
        SetLocalPlayer(nullptr);
        SetOwnObjectId(-1);
        platform::base::SetClockSource(nullptr);
        CharacterWorld::TearDown();
    }
    Pinokio* Character(int32_t id = 5, int cls = 1, int sex = 1) {
        // Every test model is of class 1; the class the effects read is set after.
        Pinokio* p =
            Make(id, RecordBuilder("pc", sex, 1).I64(CharacterLookRecord::kWeapon, 100000001));
        p->m_look.classIndex = cls;
        made.push_back(p);
        return p;
    }
    // Sets both things that mark a character as the player's own: the own object id before it is
    // made, and the local player pointer after.
    Pinokio* Local(int32_t id = 3) {
        SetOwnObjectId(id);
        Pinokio* p = Character(id);
        SetLocalPlayer(p);
        return p;
    }
    // Compares whole entries, so "render weapon 1" does not also count "render weapon 14".
    int Count(const std::string& entry) const {
        return static_cast<int>(std::count(fx->log.begin(), fx->log.end(), entry));
    }
};

// ---- attached single effects --------------------------------------------------------------

TEST_F(EffectsWorld, EachSwitchClonesItsTemplateAndAttachesIt) {
    Pinokio* p = Character();
    struct Case {
        const char* what;
        void (*set)(Pinokio&, int);
        // Names the slot the switch should fill, so one loop can check four different members of
        // the character.
        FxClone Pinokio::*member;
        int argument;
        const char* expected;
    };
    // The zone marks answer to doubled digits, 11 giving template 1 and 55 template 5, so 12 gives
    // none. The outfits start at 6, which gives template 1, and 8 gives 3. A number outside its
    // range leaves the slot empty.
    const Case cases[] = {
        {"side 1", [](Pinokio& c, int k) { c.SetSideMarkEffect(k); }, &Pinokio::m_sideMarkEffect, 1,
         "side-marker 1"},
        {"side 2", [](Pinokio& c, int k) { c.SetSideMarkEffect(k); }, &Pinokio::m_sideMarkEffect, 2,
         "side-marker 2"},
        {"side 3", [](Pinokio& c, int k) { c.SetSideMarkEffect(k); }, &Pinokio::m_sideMarkEffect, 3,
         "none"},
        {"mark 1", [](Pinokio& c, int k) { c.SetMarkEffect(k); }, &Pinokio::m_markEffect, 1,
         "mark 1"},
        {"mark 2", [](Pinokio& c, int k) { c.SetMarkEffect(k); }, &Pinokio::m_markEffect, 2,
         "none"},
        {"zone 11", [](Pinokio& c, int k) { c.SetZoneMarkEffect(k); }, &Pinokio::m_zoneMarkEffect,
         11, "zone-marker 1"},
        {"zone 33", [](Pinokio& c, int k) { c.SetZoneMarkEffect(k); }, &Pinokio::m_zoneMarkEffect,
         33, "zone-marker 3"},
        {"zone 55", [](Pinokio& c, int k) { c.SetZoneMarkEffect(k); }, &Pinokio::m_zoneMarkEffect,
         55, "zone-marker 5"},
        {"zone 12", [](Pinokio& c, int k) { c.SetZoneMarkEffect(k); }, &Pinokio::m_zoneMarkEffect,
         12, "none"},
        {"outfit 6", [](Pinokio& c, int k) { c.SetOutfitEffect(k); }, &Pinokio::m_outfitEffect, 6,
         "outfit 1"},
        {"outfit 8", [](Pinokio& c, int k) { c.SetOutfitEffect(k); }, &Pinokio::m_outfitEffect, 8,
         "outfit 3"},
        {"outfit 5", [](Pinokio& c, int k) { c.SetOutfitEffect(k); }, &Pinokio::m_outfitEffect, 5,
         "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Something is attached first: every switch releases what it had.
        p->SetSideMarkEffect(1), p->SetMarkEffect(1), p->SetZoneMarkEffect(22),
            p->SetOutfitEffect(7);
        c.set(*p, c.argument);
        // All four slots were filled just before, so "none" here means that the old clone was let
        // go and not that the slot was empty from the start.
        const FxClone& member = p->*(c.member);
        EXPECT_EQ(NameOf(member), c.expected);
        if (member) {
            EXPECT_EQ(static_cast<RecordingFx*>(member.get())->attached, p->m_instance);
        }
    }
    p->SetZoneMarkEffect(44);
    EXPECT_EQ(static_cast<RecordingFx*>(p->m_zoneMarkEffect.get())->loop, 0);
    p->ShowWarpEffect();
    EXPECT_EQ(NameOf(p->m_warpEffect), "warp 1");
    EXPECT_EQ(static_cast<RecordingFx*>(p->m_warpEffect.get())->loop, 0);
}

TEST_F(EffectsWorld, AReloadedLookTakesTheAttachedClonesAlong) {
    Pinokio* p = Character();
    p->ShowWarpEffect();
    p->UpdateAttachedEffects(true);
    // The new look is of the other sex and may bring another model. The last check therefore
    // compares with the m_instance read after the reload, not with one remembered from before.
    p->ReloadLook(RecordBuilder("pc", 2, 1).Look());
    ASSERT_NE(p->m_instance, nullptr);
    p->UpdateAttachedEffects(true);
    ASSERT_TRUE(p->m_warpEffect);
    EXPECT_EQ(static_cast<RecordingFx*>(p->m_warpEffect.get())->attached, p->m_instance);
}

TEST_F(EffectsWorld, CraftingKindsDisplayBytesAndTheOffPath) {
    Pinokio* p = Character();
    struct Case {
        int movement, kind, displayByte;
        const char* extra;
    };
    // The effect's kind is the movement less 18, so 23 gives 5 and 34 gives 16. The display byte
    // follows no such rule and is listed for each movement.
    const Case cases[] = {
        {18, 0, 0, "none"},       {23, 5, 0, "none"},       {24, 6, 7, "crafting 1"},
        {25, 7, 7, "crafting 2"}, {26, 8, 7, "crafting 3"}, {29, 11, 7, "none"},
        {30, 12, 12, "none"},     {31, 13, 8, "none"},      {32, 14, 4, "none"},
        {33, 15, 3, "none"},      {34, 16, 0, "none"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.movement);
        // A crafting extra is attached before.
        p->SetManufactureEffect(1, c.movement == 25 ? 24 : 25);
        // Cleared for each row, so that a byte left by the row before cannot pass for this one's.
        p->m_instance->bindingByte = 0;
        p->SetManufactureEffect(1, c.movement);
        auto* made = static_cast<RecordedEffect*>(p->m_manufactureEffect);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->kind, c.kind);
        EXPECT_EQ(p->m_instance->bindingByte, c.displayByte);
        // From movement 30 on, the extra attached before must be gone. For 24 and 26 the matching
        // extra must have taken its place; movement 25 is checked through the log further down.
        if (c.movement >= 30) {
            EXPECT_EQ(NameOf(p->m_craftingExtraEffect), "none");
        } else if (c.movement != 25 && c.movement <= 26 && c.movement >= 24) {
            EXPECT_EQ(NameOf(p->m_craftingExtraEffect), c.extra);
        }
        EXPECT_EQ(p->m_craftingFlag, 1);
    }
    EXPECT_EQ(fx->Made(EffectKind::kManufacture).size(), 1u) << "made once, kept";

    // The same movement again attaches its extra once.
    p->SetManufactureEffect(1, 18);
    fx->log.clear();
    p->SetManufactureEffect(1, 25);
    p->SetManufactureEffect(1, 25);
    // The log was cleared after movement 18, so a count of 1 shows that the repeated call kept the
    // extra it found and cloned no second one.
    EXPECT_EQ(Count("clone crafting 2"), 1);

    p->SetManufactureEffect(0, 25);
    EXPECT_EQ(p->m_motionState.movement, 0);
    EXPECT_EQ(p->m_manufactureEffect, nullptr);
    // The recorder keeps its entry for an effect after the character has deleted it, which is why
    // the destroyed flag can still be read.
    EXPECT_TRUE(fx->Made(EffectKind::kManufacture)[0]->destroyed);
    EXPECT_EQ(NameOf(p->m_craftingExtraEffect), "none");
    EXPECT_EQ(p->m_craftingFlag, 0);
    EXPECT_EQ(p->m_instance->bindingByte, 0);
}

TEST_F(EffectsWorld, ACraftingMotionsEndGoesOnWorkingContinuesTheQueueOrCloses) {
    Pinokio* own = Local();
    Pinokio* other = Character(9);
    std::vector<std::string> calls;
    // The callbacks are global and refer to the local list of calls, so they are set back to null
    // before the test ends.
    PinokioWindows().craftQueueContinue = [&] { calls.emplace_back("continue"); };
    PinokioWindows().craftCloseOrCancel = [&] { calls.emplace_back("close"); };
    // The end of start motion 24 leads to working motion 27, and the end of 27 leads to itself;
    // the effect stays through both. An end that finishes the work clears the effect and the flag
    // instead.
    own->SetManufactureEffect(1, 24);
    own->EndCraftingMotion();
    EXPECT_EQ(own->m_motionState.movement, 27) << "the start motion goes on as its working motion";
    EXPECT_NE(own->m_manufactureEffect, nullptr);
    own->EndCraftingMotion();
    EXPECT_EQ(own->m_motionState.movement, 27) << "the working motion loops";
    for (int movement : {30, 33, 34}) {
        own->SetManufactureEffect(1, movement);
        own->EndCraftingMotion();
        EXPECT_EQ(own->m_manufactureEffect, nullptr) << movement;
        EXPECT_EQ(own->m_craftingFlag, 0);
    }
    // Movements 30 and 33 went on with the queue and 34 closed it. The two ends before them, of
    // movements 24 and 27, called neither.
    EXPECT_EQ(calls, (std::vector<std::string>{"continue", "continue", "close"}));
    other->SetManufactureEffect(1, 31);
    other->EndCraftingMotion();
    EXPECT_EQ(other->m_manufactureEffect, nullptr);
    EXPECT_EQ(calls.size(), 3u) << "another player's motion end is not the own queue";
    PinokioWindows().craftQueueContinue = nullptr;
    PinokioWindows().craftCloseOrCancel = nullptr;
}

TEST_F(EffectsWorld, TheIdleVariationDoesNotReplaceACraftingMotion) {
    Pinokio* own = Local();
    own->SetManufactureEffect(1, 27);
    // The idle variation's record (state 0, step 0, skill 1) runs through a loop end or two.
    own->m_action.state = 0;
    // The record is filled in by hand to look like an idle variation already under way, and is
    // then taken past the end of its motion while the crafting flag is still 1.
    own->m_action.active = 1;
    own->m_action.step = 0;
    own->m_action.skill = 1;
    own->UpdateAction(&own->m_action, 0);
    own->UpdateAction(&own->m_action, 0xFFFF);
    EXPECT_EQ(own->m_motionState.movement, 27) << "the working motion stays";
    EXPECT_EQ(own->m_craftingFlag, 1);
    own->SetManufactureEffect(0, 27);
    own->m_action.active = 1;
    own->m_action.step = 1;
    // The same record at its ending step, now with crafting switched off: the 0 shows that it was
    // the crafting that held the idle ending back.
    EXPECT_EQ(own->UpdateAction(&own->m_action, 0xFFFF), 0) << "without crafting it ends as idle";
}

TEST_F(EffectsWorld, TheGradeUpAuraIsMadeOnceAndDrawnForEveryone) {
    Pinokio* p = Character();
    // The second call finds the aura already there and makes nothing, so the made list holds one.
    p->AddEffect(89021, nullptr);
    p->AddEffect(89021, nullptr);
    const auto auras = fx->Made(EffectKind::kGradeUp);
    ASSERT_EQ(auras.size(), 1u);
    EXPECT_EQ(auras[0]->creation.id, 89021);
    EXPECT_EQ(auras[0]->creation.owner, p->slotIndex);
    EXPECT_EQ(auras[0]->ownerCheck, 0);
    p->EndGradeUpAura();
    EXPECT_TRUE(auras[0]->destroyed);
}

TEST_F(EffectsWorld, ACutInDuringASkillEndsItsAnimationAndDropsItsHits) {
    Pinokio* p = Character();
    p->m_instance->endTime = 1280;
    p->m_instance->time = 10;
    p->m_action.state = 3;
    // Gives the hit queue, the damage queue and the pending flag values other than 0, so that the
    // zeros below can only come from the cut-in.
    p->m_hitBatchWrite = 4, p->m_damageWrite = 2, p->m_hitsPending = 1;
    p->ShowCutinEffect();
    EXPECT_EQ(fx->Made(EffectKind::kCutin).size(), 1u);
    // The animation is not stopped but moved to its end time, 1280, so the skill counts as played
    // out. The queues are emptied with it, and the hits that were waiting are not shown.
    EXPECT_FLOAT_EQ(p->m_instance->time, 1280.0f);
    EXPECT_EQ(p->m_hitBatchWrite, 0u);
    EXPECT_EQ(p->m_damageWrite, 0u);
    EXPECT_EQ(p->m_hitsPending, 0);

    p->m_action.state = 1;  // not a skill: the animation runs on
    p->m_instance->time = 10;
    p->ShowCutinEffect();
    EXPECT_FLOAT_EQ(p->m_instance->time, 10.0f);
}

// The figure effect of a performance: one per kind, made anew and dropped; the arrival glow
// keeps the place it was made at.
TEST_F(EffectsWorld, FigureEffectsByGenderAndTheArrivalGlowThatStaysPut) {
    Pinokio* p = Character();
    p->SetFigureEffect(1, true);
    p->SetFigureEffect(1, true);
    p->SetFigureEffect(2, true);
    const auto figures = fx->Made(EffectKind::kFigure);
    // Kind 1 was asked for twice and kind 2 once. The second request destroys the first figure and
    // makes a new one, while kind 2 leaves the figure of kind 1 alone. The id is the kind less 1.
    ASSERT_EQ(figures.size(), 3u);
    EXPECT_EQ(figures[0]->creation.id, 0);
    EXPECT_TRUE(figures[0]->destroyed) << "made anew";
    EXPECT_EQ(figures[2]->creation.id, 1);
    p->SetFigureEffect(2, false);
    EXPECT_TRUE(figures[2]->destroyed);
    EXPECT_FALSE(figures[1]->destroyed);

    p->CreateArrivalEffect();
    const auto glows = fx->Made(EffectKind::kGradeUp);
    ASSERT_EQ(glows.size(), 1u);
    EXPECT_EQ(glows[0]->creation.id, 801407);
    EXPECT_EQ(glows[0]->creation.owner, p->slotIndex);
    EXPECT_FALSE(glows[0]->creation.follow);
}

// The worn items' set effect: asked with a copy of the records and the side, the old clone let
// go first; none without a matching set.
TEST_F(EffectsWorld, TheSetItemEffectIsAskedForTheWornRecordsAndReplacedEachTime) {
    Pinokio* p = Character();
    p->m_warSide = 1;
    // Thirty records of 88 bytes make the 2640 that the log entry reports. The item id goes in at
    // byte 8 of the first record.
    std::vector<uint8_t> records(30 * 88, 0);
    const int64_t coat = 10300001;
    std::memcpy(records.data() + 8, &coat, sizeof coat);
    fx->setItemWorn = coat;
    p->UpdateSetItemEffect(records.data(), records.size());
    EXPECT_EQ(NameOf(p->m_setItemEffect), "set-item");
    EXPECT_EQ(Count("set-item 10300001 side 1 of 2640"), 1);
    // With no matching set the old clone must still go. The release is counted in the log, because
    // an empty slot alone would not show that the clone was given back.
    fx->setItemWorn = 0;
    p->UpdateSetItemEffect(records.data(), records.size());
    EXPECT_EQ(NameOf(p->m_setItemEffect), "none");
    EXPECT_EQ(Count("release set-item"), 1);
    // The look record path asks with the record it was given.
    fx->setItemWorn = coat;
    p->ApplyEquipmentRecord(records.data(), records.size());
    EXPECT_EQ(NameOf(p->m_setItemEffect), "set-item");
}

// ---- marks ----------------------------------------------------------------------------------

TEST_F(EffectsWorld, TheTimedTagEndsAfterItsTimeAndTheUntimedOneStays) {
    Pinokio* p = Character();
    p->SetTimedMarkD(3000);
    // The tag is drawn at 2999 ms and gone at 3000, so it ends when the time is reached and not
    // one tick later.
    clock.Advance(2999);
    p->DrawOverheadMarkers();
    ASSERT_EQ(fx->captain.drawn.size(), 1u);
    EXPECT_EQ(fx->captain.drawn[0].kind, 1);
    clock.Advance(1);
    p->DrawOverheadMarkers();
    EXPECT_EQ(fx->captain.drawn.size(), 1u) << "gone at 3000 ms";
    EXPECT_EQ(p->m_timedTag, 0);

    p->SetMarkD();
    clock.Advance(100000);
    p->DrawOverheadMarkers();
    p->DrawOverheadMarkers();
    // One draw from the timed tag and two from the untimed one, which is still there after 100
    // seconds.
    EXPECT_EQ(fx->captain.drawn.size(), 3u);
    p->ClearMarkD();
    p->DrawOverheadMarkers();
    EXPECT_EQ(fx->captain.drawn.size(), 3u);
}

TEST_F(EffectsWorld, TagHeightsFollowTheGuildNameAndTheCaptainLine) {
    struct Case {
        bool guild, line;
        // Each line that is present, first the guild name and then the captain line, lowers both
        // tags by 1. The second tag stays 2 below the first, so it reaches -1 with both lines.
        float tag0, tag1;
    } const cases[] = {
        {false, false, 3.0f, 1.0f}, {true, false, 2.0f, 0.0f}, {true, true, 1.0f, -1.0f}};
    Pinokio* p = Character();
    p->ShowMarkC();
    p->SetMarkD();
    for (const Case& c : cases) {
        fx->captain.drawn.clear();
        std::strcpy(p->m_guildName, c.guild ? "Guild" : "");
        p->m_captainLine = c.line;
        p->DrawOverheadMarkers();
        ASSERT_EQ(fx->captain.drawn.size(), 2u);
        EXPECT_FLOAT_EQ(fx->captain.drawn[0].height, c.tag0);
        EXPECT_FLOAT_EQ(fx->captain.drawn[1].height, c.tag1);
    }
}

TEST_F(EffectsWorld, OnTheCaptainWarMapTheTagIsKindTwoOfSideTwo) {
    Pinokio* p = Character();
    // Grade 1 would choose side 1, so the side 2 drawn on map 25900 cannot have come from the
    // grade.
    p->m_grade = 1;
    p->ShowMarkC();
    SetMapNumber(25900);
    p->DrawOverheadMarkers();
    SetMapNumber(100);
    p->DrawOverheadMarkers();
    ASSERT_EQ(fx->captain.drawn.size(), 2u);
    EXPECT_EQ(fx->captain.drawn[0].kind, 2);
    EXPECT_EQ(fx->captain.drawn[0].a, 2);
    EXPECT_EQ(fx->captain.drawn[0].b, 2);
    EXPECT_EQ(fx->captain.drawn[1].kind, 0);
    EXPECT_EQ(fx->captain.drawn[1].b, 1) << "elsewhere the grade chooses the side";
}

TEST_F(EffectsWorld, SwitchingAFortuneAuraOffRestartsIt) {
    Pinokio* p = Character();
    p->SetMarkAB(1, 1);
    p->DrawOverheadMarkers();
    p->DrawOverheadMarkers();
    // The state moves on by 1 with each draw, giving 2 after two. Switching off and on again must
    // bring it back to 0, or the aura would start in the middle.
    EXPECT_FLOAT_EQ(p->m_fortuneAState, 2.0f);
    p->SetMarkAB(1, 0);
    p->SetMarkAB(1, 1);
    EXPECT_FLOAT_EQ(p->m_fortuneAState, 0.0f);
    p->SetMarkAB(3, 0);  // no such aura
    EXPECT_EQ(p->m_fortuneA, 1);
}

TEST_F(EffectsWorld, StatusAurasInitiationAndPetAura) {
    Pinokio* p = Character();
    for (int kind : {5, 9}) {
        // Aura 6 is put on first, so kinds 5 and 9, just outside the range, are seen to remove it
        // and not merely to add nothing. Kind 8 gives template 3, the kind less 5.
        p->SetStatusAura(6);
        p->SetStatusAura(kind);
        EXPECT_EQ(NameOf(p->m_statusAura), "none") << kind;
    }
    p->SetStatusAura(8);
    EXPECT_EQ(NameOf(p->m_statusAura), "status-aura 3");

    // A slot of -1 is no target: the call returns null and no effect is made, not even one that is
    // deleted again.
    EXPECT_EQ(p->ShowInitiationEffect(1, -1, 0), nullptr);
    EXPECT_EQ(p->m_initiationEffect, nullptr);
    EXPECT_TRUE(fx->Made(EffectKind::kInitiation).empty());
    // An initiation that ends abnormally deletes the effect it keeps.
    ASSERT_NE(p->ShowInitiationEffect(1, p->slotIndex, 0), nullptr);
    p->RemoveInitiationEffect();
    EXPECT_EQ(p->m_initiationEffect, nullptr);
    ASSERT_EQ(fx->Made(EffectKind::kInitiation).size(), 1u);
    EXPECT_TRUE(fx->Made(EffectKind::kInitiation)[0]->destroyed);
    p->RemoveInitiationEffect();  // none left: nothing happens

    // The pet aura lives on the pet map only.
    auto entry = std::make_unique<PetRecordEntry>();
    entry->record[22] = 3;
    // The pet table is shared and keyed by pet id, so the entry must be in it before the markers
    // are drawn and is erased at the end. Byte 22 of the record becomes the aura's id.
    TheCharParser().Pets()[40010] = std::move(entry);
    p->m_petId = 40010;
    SetMapNumber(100);
    p->DrawOverheadMarkers();
    EXPECT_EQ(p->m_petEffect, nullptr);
    SetMapNumber(6001);
    p->DrawOverheadMarkers();
    ASSERT_NE(p->m_petEffect, nullptr);
    EXPECT_EQ(static_cast<RecordedEffect*>(p->m_petEffect)->creation.id, 3);
    SetMapNumber(100);
    p->DrawOverheadMarkers();
    // Leaving map 6001 drops the aura at the next draw; without a draw the character would go on
    // holding it.
    EXPECT_EQ(p->m_petEffect, nullptr);
    TheCharParser().Pets().erase(40010);
    p->m_petId = -1;
}

// The arena's aura, as the warp asks for it: a copy of each part of the set on the model, drawn
// only while the arena map is loaded (the item-part glows take its place elsewhere), and asked
// again it replaces the copy it had.
TEST_F(EffectsWorld, TheArenaAuraIsACopyOfTheWholeSetDrawnOnlyOnTheArena) {
    Pinokio* p = Character();
    PinokioOwnCharacterLink link;
    link.AddMapAura(p);
    for (int i = 0; i < kMapAuraParts; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(NameOf(p->m_mapAura[i]), "map-aura " + std::to_string(i + 1));
        ASSERT_TRUE(p->m_mapAura[i]);
        EXPECT_EQ(static_cast<RecordingFx*>(p->m_mapAura[i].get())->attached, p->m_instance);
    }
    SetMapNumber(25900);
    fx->log.clear();
    p->UpdateAttachedEffects(true);
    // One draw of each part shows that the whole set is there and that no part is drawn twice in a
    // frame.
    for (int i = 1; i <= kMapAuraParts; ++i)
        EXPECT_EQ(Count("render map-aura " + std::to_string(i)), 1) << i;
    SetMapNumber(100);
    fx->log.clear();
    p->UpdateAttachedEffects(true);
    EXPECT_EQ(Count("render map-aura 1"), 0) << "not off the arena";
    fx->log.clear();
    link.AddMapAura(p);
    // Asking again releases the old part and clones a new one, so repeated warps do not pile
    // copies up on the model.
    EXPECT_EQ(Count("release map-aura 1"), 1) << "the old copy goes";
    EXPECT_EQ(Count("clone map-aura 1"), 1);
    p->ReleaseAttachedEffects();
    EXPECT_FALSE(p->m_mapAura[0]);
    // The map number is global, so the test sets it back to 0 itself.
    SetMapNumber(0);
}

// The server's meditation states: which effects each ends and starts, and the pose it plays.
// Every state lets the initiation glow before it go, so repeating one never stacks glows.
TEST_F(EffectsWorld, MeditationStatesSwapTheirGlowsAndPlayTheirPose) {
    struct Case {
        int kind;
        bool meditationEnds, initiationEnds;
        int newGlow;  // -1 none
        int state, movement, motion;
    };
    // Kinds 0 and 1 end both effects and start glow 0 or 2. Kinds 2 and 3 keep the meditation and
    // start glow 4, and kind 4 just ends the old glow. Kinds 5 and -1 are unknown and must leave
    // everything as it was.
    const Case cases[] = {
        {0, true, true, 0, 11, 16, 0},  {1, true, true, 2, 12, 17, 2},
        {2, false, true, 4, 0, 0, 0},   {3, false, true, 4, 0, 0, 0},
        {4, false, true, -1, 0, 0, 0},  {5, false, false, -1, 7, 9, -1},
        {-1, false, false, -1, 7, 9, -1},
    };
    PinokioOwnCharacterLink link;
    int32_t id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Pinokio* p = Character(id++);
        p->StartSpecialSkillEffect(1, 0);
        ASSERT_NE(p->m_meditationEffect, nullptr);
        auto* meditation = static_cast<RecordedEffect*>(p->m_meditationEffect);
        auto* before = static_cast<RecordedEffect*>(p->ShowInitiationEffect(9, p->slotIndex, 1));
        ASSERT_NE(before, nullptr);
        // Values that no known kind sets, so an untouched character, 7 and 9, can be told from one
        // that was reset to 0.
        p->m_actionState = 7;
        p->m_motionState.movement = 9;
        p->m_position = {10, 0, 10};
        // The layer's list goes on growing from case to case, so the count is taken before the
        // call and a new glow shows as one more.
        const size_t glows = fx->Made(EffectKind::kInitiation).size();
        link.Meditation(p, c.kind, 10, 20);
        EXPECT_EQ(meditation->destroyed, c.meditationEnds);
        EXPECT_EQ(p->m_meditationEffect == nullptr, c.meditationEnds);
        EXPECT_EQ(before->destroyed, c.initiationEnds);
        const auto made = fx->Made(EffectKind::kInitiation);
        if (c.newGlow < 0) {
            EXPECT_EQ(made.size(), glows);
        } else {
            ASSERT_EQ(made.size(), glows + 1);
            EXPECT_EQ(made.back()->creation.id, c.newGlow);
            EXPECT_EQ(made.back()->creation.owner, p->slotIndex);
            EXPECT_EQ(made.back()->creation.variant, 1) << "it loops";
            EXPECT_EQ(p->m_initiationEffect, made.back());
        }
        EXPECT_EQ(p->m_actionState, c.state);
        EXPECT_EQ(p->m_motionState.movement, c.movement);
        // Kind 0 turns the character toward the point it sits at.
        EXPECT_EQ(p->m_poseBlendActive, c.kind == 0 ? 1 : 0);
        if (c.kind == 0) {
            const gfx::D3DXMATRIX& f = p->m_targetFacing;
            EXPECT_FLOAT_EQ(f._31, 0.0f);
            // The character is at (10, 10) and the point at (10, 20), so the way there is straight
            // along z. The facing matrix holds -1 for it because its third row points away from
            // the target.
            EXPECT_FLOAT_EQ(f._33, -1.0f) << "turned to the point further along z";
        }
    }
}

TEST_F(EffectsWorld, ZoneEffectsAreTheLocalPlayersAndAFailingOneIsDeleted) {
    Pinokio* other = Character(5);
    other->CreateZoneEffects();
    EXPECT_TRUE(fx->Made(EffectKind::kSpecialZone).empty());
    EXPECT_EQ(other->m_limbTrailEmitter, &fx->limbEmitter) << "every character gets emitters";

    // Each special zone effect now fails as it is set up, so the test can see that the character
    // deletes it and leaves null in the slot.
    fx->failing.insert(EffectKind::kSpecialZone);
    Pinokio* local = Local(3);
    local->CreateZoneEffects();
    EXPECT_NE(local->m_mapZoneEffect, nullptr);
    const auto zones = fx->Made(EffectKind::kSpecialZone);
    // One effect for each slot of the array and one more for the extra zone effect. Each is tried
    // although the one before it failed, and its id is its place in that order. The map zone
    // effect is of another kind and is not touched.
    ASSERT_EQ(zones.size(), size_t(kSpecialZoneEffects + 1));
    for (size_t i = 0; i < zones.size(); ++i) {
        EXPECT_TRUE(zones[i]->destroyed);
        EXPECT_EQ(zones[i]->creation.id, static_cast<int32_t>(i)) << "made with its number";
    }
    for (EffectObject* slot : local->m_specialZoneEffects)
        EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(local->m_extraZoneEffect, nullptr);
}

TEST_F(EffectsWorld, TheDestinationArrowHidesWhileTheActionHasATarget) {
    Pinokio* p = Local(3);
    auto arrow = std::make_unique<RecordedEffect>(EffectCreation{});
    arrow->shown = true;
    p->m_destinationArrow = arrow.get();
    p->m_action.target = 12;
    p->ShowDestinationArrow();
    EXPECT_FALSE(arrow->shown);
    // The test owns the arrow and lets it go on return. The character lives until TearDown, so it
    // must not keep the pointer.
    p->m_destinationArrow = nullptr;
}

// ---- glows and grade auras --------------------------------------------------------------

TEST_F(EffectsWorld, TheWeaponGlowTableByBand) {
    // The bands A and C start two item groups, and B and D lie 20000 above them. The upper bands
    // do not copy the lower ones: offset 119 gives template 11 in A and none in B, and offset 115
    // does the same for C and D.
    constexpr int64_t A = 16900312, B = A + 20000, C = 26900296, D = C + 20000;
    struct Case {
        int64_t id;
        int templateIndex;
        // Template 6 shows why this is kept apart from the index: at offset 8 it is always
        // replaced in A and B, but not in C.
        bool always;
    } const cases[] = {
        {A, 1, false},        {A + 8, 6, true},     {A + 11, 3, false},   {A + 16, 2, false},
        {A + 33, 2, false},   {A + 29, 4, false},   {A + 30, 5, false},   {A + 49, 7, true},
        {A + 86, 7, true},    {A + 94, 9, false},   {A + 164, 9, false},  {A + 281, 14, false},
        {A + 286, 14, false}, {A + 119, 11, true},  {A + 195, 12, false}, {A + 234, 13, false},
        {B + 8, 6, true},     {B + 119, 0, false},  {B + 198, 0, false},  {B + 285, 14, false},
        {C, 1, false},        {C + 8, 6, false},    {C + 17, 2, false},   {C + 37, 2, false},
        {C + 30, 4, false},   {C + 31, 5, false},   {C + 65, 8, true},    {C + 89, 10, false},
        {C + 292, 14, false}, {C + 115, 11, true},  {C + 191, 12, false}, {C + 240, 13, false},
        {D + 115, 0, false},  {D + 292, 14, false}, {D + 293, 0, false},  {A + 1, 0, false},
        {0, 0, false},        {-A, 0, false},
    };
    for (const Case& c : cases) {
        const WeaponFxChoice w = ChooseWeaponFx(c.id);
        EXPECT_EQ(w.templateIndex, c.templateIndex) << c.id;
        EXPECT_EQ(w.alwaysReplaced, c.always) << c.id;
    }
    // D is 26920296, so the last item with a glow is 26920588. Ids above it have none.
    EXPECT_EQ(D + 292, kLastWeaponFxItem);
}

TEST_F(EffectsWorld, SetWeaponFxReplacesOnlyWhereTheTableSays) {
    constexpr int64_t A = 16900312;
    Pinokio* p = Character();
    p->SetWeaponFx(A);
    EXPECT_EQ(NameOf(p->m_weaponFx), "weapon 1");
    // Item A + 11 has template 3 in the table, but that entry only fills an empty slot, and weapon
    // 1 is still in it. A + 8 is marked as always replaced, so it takes over.
    p->SetWeaponFx(A + 11);
    EXPECT_EQ(NameOf(p->m_weaponFx), "weapon 1") << "kept: only a missing glow is filled";
    p->SetWeaponFx(A + 8);
    EXPECT_EQ(NameOf(p->m_weaponFx), "weapon 6") << "always replaced";
    p->SetWeaponFx(kLastWeaponFxItem + 1);
    EXPECT_EQ(NameOf(p->m_weaponFx), "none");

    // The conditional entries give way to the special look of a highly enhanced item.
    uint8_t record[kCharacterRecordSize] = {};
    record[50] = 101;
    // The item's enhancement is read from the stored record of this object id, so the record must
    // be in place before the glow is chosen.
    TheCharParser().StorePlayerRecord(p->objectId, record);
    Options().bSpecialLook = 1;
    p->SetWeaponFx(A + 16);
    // The glow before was already cleared by an id past the table, so "weapon 2" further down can
    // only come from the same call with the special look off.
    EXPECT_EQ(NameOf(p->m_weaponFx), "none");
    Options().bSpecialLook = 0;
    p->SetWeaponFx(A + 16);
    EXPECT_EQ(NameOf(p->m_weaponFx), "weapon 2");
}

// An item with an effect file in the costume table loads that file (its id or the id 20000
// below); a name that climbs out of the effect folder is refused and leaves no glow.
TEST_F(EffectsWorld, ThePartTablesEffectFileComesFirstAndIsKeptInsideTheEffectFolder) {
    // The name goes to byte 160 without its closing zero; the rest of the zeroed record ends the
    // string.
    auto entry = [](int64_t id, const char* effect) {
        modelfiles::PartRecord r{};
        modelfiles::SetPartRecordId(r, id);
        std::memcpy(r.data() + 160, effect, std::strlen(effect));
        return r;
    };
    folder.Write("datas/Scriptor/wonjak.cfg",
                 modelfiles::WritePartTable(
                     {entry(16920312, "sword.fxm"), entry(16900323, "..\\..\\secret.fxm")}, true));
    // The managers are made anew after the table has been written, so that the new add-on manager
    // reads it.
    SetAddOnManager(nullptr);
    SetModelManager(new D3DModel(dev.device, {}));
    SetAddOnManager(new D3DAddOn(dev.device, kRenderModeShader, true));
    fakes::LogCapture log;
    Pinokio* p = Character();
    auto loaded = [p] {
        return p->m_weaponFx ? static_cast<RecordingFx*>(p->m_weaponFx.get())->loaded : "none";
    };
    p->SetWeaponFx(16920312);
    EXPECT_EQ(NameOf(p->m_weaponFx), "composite");
    // A name from the table is loaded from below the FX folder, and the clone counts as a
    // composite and not as one of the numbered weapon glows.
    EXPECT_EQ(loaded(), "..\\datas\\FX\\sword.fxm");
    p->SetWeaponFx(0);
    EXPECT_EQ(loaded(), "none");
    // This id is A in the weapon table and would give template 1, so the loaded file also shows
    // that the part table is asked first.
    p->SetWeaponFx(16920312 - 20000);  // absent itself: its entry 20000 above
    EXPECT_EQ(loaded(), "..\\datas\\FX\\sword.fxm");
    p->SetWeaponFx(16900323);
    EXPECT_EQ(NameOf(p->m_weaponFx), "none") << "refused, not the table's template 3 either";
    // The refused name must not even reach the loader, which is why the log is checked as well as
    // the empty slot.
    EXPECT_EQ(Count("load ..\\..\\secret.fxm"), 0);
}

TEST(EffectFilePath, PlainRelativeNamesOnly) {
    fakes::LogCapture log;
    struct Case {
        const char* name;
        const char* path;
    } const cases[] = {{"glow.fxm", "..\\datas\\FX\\glow.fxm"},
                       {"sword\\glow.fxm", "..\\datas\\FX\\sword\\glow.fxm"},
                       {"..\\..\\x.fxm", ""},
                       {"a\\..\\..\\x.fxm", ""},
                       {"C:\\x.fxm", ""},
                       {"\\x.fxm", ""},
                       {"/etc/x", ""},
                       {"", ""}};
    // A subfolder is allowed, but a drive letter, a leading slash of either kind and any step up
    // are answered with an empty path. The name "a\..\..\x.fxm" enters a folder first and still
    // ends up outside, so looking at the start of a name is not enough.
    for (const Case& c : cases)
        EXPECT_EQ(EffectFilePath(c.name), c.path) << c.name;
}

TEST_F(EffectsWorld, GradeRowsGradesAndTheDrawSetting) {
    struct Row {
        int cls;
        int64_t weapon;
        int row;
    } const rows[] = {{1, 0, 0},         {8, 0, 0},         {2, 0, 1},         {3, 0, 2},
                      {4, 0, 3},         {6, 0, 7},         {7, 0, 8},         {0, 0, -1},
                      {9, 0, -1},        {5, 500211037, 6}, {5, 500200310, 6}, {5, 500222038, 6},
                      {5, 500211039, 5}, {5, 500202260, 5}, {5, 500211038, 4}};
    // For these classes the row comes from the class alone, except class 5, where the weapon
    // chooses between rows 4, 5 and 6. Classes 0 and 9 have no row and give -1.
    for (const Row& r : rows)
        EXPECT_EQ(GradeRow(r.cls, r.weapon), r.row) << r.cls << " " << r.weapon;

    Pinokio* p = Character(5, 5);
    // The names show row and number: this weapon puts class 5 in row 6, the level is 7 and the
    // special kind 1. The type effect is missing at grade 6 and appears below at grade 7.
    p->SetGradeEffects(7, 2, 6, 1, 500211037);
    EXPECT_EQ(NameOf(p->m_gradeTypeEffect), "none") << "grade 6";
    EXPECT_EQ(NameOf(p->m_gradeLevelEffect), "grade-level 6/7");
    EXPECT_EQ(NameOf(p->m_gradeSpecialEffect), "grade-special 6/1");
    p->SetGradeEffects(0, 2, 7, 0, 500211039);
    EXPECT_EQ(NameOf(p->m_gradeTypeEffect), "grade-type 5/2");
    EXPECT_EQ(p->m_gradeEffectsActive, 1);
    p->ClearGradeEffects();
    EXPECT_EQ(p->m_gradeEffectsActive, 0);
    EXPECT_EQ(NameOf(p->m_gradeTypeEffect), "none");

    // Drawn by the setting: 0 none, 1 the local player's, 2 everyone's.
    Pinokio* local = Local(3);
    for (Pinokio* c : {p, local}) {
        c->SetGradeEffects(0, 2, 7, 0, 0);
        // Both characters have their weapon on show, so the setting alone decides whether the
        // grade effects are drawn.
        c->m_instance->addOnShown = 1;
        ASSERT_NE(c->m_instance->weaponAddOn, nullptr);
    }
    struct Setting {
        int value;
        bool other, own;
    } const settings[] = {{0, false, false}, {1, false, true}, {2, true, true}};
    for (const Setting& s : settings) {
        Options().stored40 = static_cast<uint8_t>(s.value);
        for (Pinokio* c : {p, local}) {
            // Cleared for each character, because an entry names the effect and not the character
            // that drew it.
            fx->log.clear();
            c->UpdateAttachedEffects(true);
            EXPECT_EQ(Count("render " + NameOf(c->m_gradeTypeEffect)),
                      (c == local ? s.own : s.other) ? 1 : 0)
                << "setting " << s.value << (c == local ? " own" : " other");
        }
    }
}

TEST_F(EffectsWorld, ASideCostumeCoversTheItemGlows) {
    Pinokio* p = Character();
    fx->glowingItems = {11, 12, 14};
    const int64_t parts[4] = {11, 12, 13, 14};
    p->m_warSide = 1;
    // The two last values are the costumes of side 1 and side 2. The character is on side 1, so 99
    // for the other side covers nothing; in the second call it is its own costume and removes all
    // the glows.
    p->SetItemPartEffects(parts, 0, 99);
    EXPECT_EQ(NameOf(p->m_itemPartEffects[0]), "item-part 0");
    EXPECT_EQ(NameOf(p->m_itemPartEffects[2]), "none") << "no glow for that item";
    EXPECT_EQ(NameOf(p->m_itemPartEffects[3]), "item-part 3");
    p->SetItemPartEffects(parts, 99, 0);
    for (const FxClone& g : p->m_itemPartEffects)
        EXPECT_FALSE(g);
}

// The record's glowing items are the body and the three armour items (equipment slots 0, 1, 2
// and 4), not the weapon before them.
TEST_F(EffectsWorld, TheRecordsGlowsComeFromTheBodyAndArmourItems) {
    Pinokio* p = Character();
    // The weapon, 101, could glow as well. If the reading started one item too early, it would
    // appear in slot 0 and push the others along.
    fx->glowingItems = {101, 102, 105};
    RecordBuilder r("pc", 1, 1);
    r.I64(CharacterLookRecord::kWeapon, 101)
        .I64(CharacterLookRecord::kBody, 102)
        .I64(CharacterLookRecord::kArmourA, 103)
        .I64(CharacterLookRecord::kArmourB, 104)
        .I64(CharacterLookRecord::kArmourC, 105);
    p->SetItemPartEffectsFromRecord(r.r);
    EXPECT_EQ(NameOf(p->m_itemPartEffects[0]), "item-part 0") << "the body";
    EXPECT_EQ(NameOf(p->m_itemPartEffects[1]), "none");
    EXPECT_EQ(NameOf(p->m_itemPartEffects[2]), "none");
    EXPECT_EQ(NameOf(p->m_itemPartEffects[3]), "item-part 3") << "the fifth slot's item";
}

TEST_F(EffectsWorld, FireworksAreOneOrTwoWithOneSound) {
    // Static, so that the function given as the random source can use it without capturing
    // anything.
    static std::vector<int> rolls;
    SetEffectRandom([] {
        const int r = rolls.front();
        rolls.erase(rolls.begin());
        return r;
    });
    // The first roll picks the firework, 7 % 5 giving 2, and the second decides on another: 10
    // makes two and 11 makes one. Two rolls are all there are, so the effect must not ask for a
    // third.
    struct Case {
        int first, second;
        size_t count;
    } const cases[] = {{7, 10, 2}, {3, 11, 1}};
    for (const Case& c : cases) {
        Pinokio* p = Character();
        fx->made.clear();
        sounds.clear();
        rolls = {c.first, c.second};
        p->CreateEffect(9, nullptr, -1);
        const auto fireworks = fx->Made(EffectKind::kFirework);
        ASSERT_EQ(fireworks.size(), c.count);
        EXPECT_EQ(fireworks[0]->creation.id, c.first % 5);
        EXPECT_FLOAT_EQ(fireworks[0]->creation.position.y, p->m_position.y + 10.0f);
        // Two fireworks still play one sound.
        EXPECT_EQ(sounds, std::vector<std::string>{"fire_01.wav"});
    }
}

TEST_F(EffectsWorld, CharacterEffectSoundsByIdAndOwnerChoice) {
    Pinokio* p = Character();
    const std::pair<int, const char*> cases[] = {
        {0, "0001.wav"}, {1, "0003.wav"}, {3, "0002.wav"}, {1002, "Musician_mode_2.wav"}};
    for (const auto& [id, sound] : cases) {
        sounds.clear();
        p->CreateEffect(id, nullptr, -1);
        EXPECT_EQ(sounds, std::vector<std::string>{sound}) << id;
    }
    sounds.clear();
    // With an object given, the third argument becomes the owner of the effect and no sound is
    // played.
    p->CreateEffect(1, p, 42);
    EXPECT_TRUE(sounds.empty()) << "with an object no sound";
    EXPECT_EQ(fx->made.back()->creation.owner, 42);
}

TEST_F(EffectsWorld, TheEffectStepRunsInItsOrder) {
    Pinokio* p = Local(3);
    // With setting 2 the grade effects are drawn for everyone; with 0 the first three entries
    // expected below would be missing.
    Options().stored40 = 2;
    p->m_instance->addOnShown = 1;
    p->m_warSide = 1;
    p->SetGradeEffects(7, 1, 7, 2, 0);
    p->SetWeaponFx(16900312);
    p->SetKindAura(6);
    p->ShowWarpEffect();
    p->SetStatusAura(7);
    p->m_plasmaMark = 1;
    p->SetMarkAB(2, 1);
    p->ShowMarkC();
    // Drops the clones and releases of the setup, so the list holds this one frame.
    fx->log.clear();
    p->UpdateAttachedEffects(true);
    std::vector<std::string> renders;
    for (const std::string& e : fx->log)
        if (e.rfind("render ", 0) == 0 || e.rfind("draw ", 0) == 0)
            renders.push_back(e);
    // The order is that of the step and not of the calls above: the plasma mark was set before the
    // captain tag, but the weapon glow was set after the grade effects and the warp before the
    // status aura. Attached clones come first, then the marks over the head.
    const std::vector<std::string> expected = {"render grade-special 0/2", "render grade-type 0/1",
                                               "render grade-level 0/7",   "render weapon 1",
                                               "render kind-aura 1",       "render warp 1",
                                               "render status-aura 2",     "draw plasma 0",
                                               "draw fortune-2 0",         "draw captain 0"};
    EXPECT_EQ(renders, expected);
}

TEST_F(EffectsWorld, WithoutAnEffectLayerNothingIsMadeAndNothingBreaks) {
    // The layer goes before the character is made, so each call below must manage without one from
    // the start.
    fx.reset();
    Pinokio* p = Local(3);
    p->SetSideMarkEffect(1);
    p->SetZoneMarkEffect(11);
    p->ShowWarpEffect();
    p->AddEffect(89021, nullptr);
    p->SetManufactureEffect(1, 24);
    p->SetManufactureEffect(0, 24);
    p->SetGradeEffects(7, 1, 7, 1, 0);
    p->SetWeaponFx(16900312);
    p->SetStatusAura(6);
    p->SetEffectSet1();
    p->CreateZoneEffects();
    p->StartSpecialSkillEffect(601103, 0);
    // An action with a target hides the arrow, so no target is set here to send the call down the
    // path that would show it.
    p->m_action.target = kNoSlot;
    p->ShowDestinationArrow();
    p->CreateEffect(9, nullptr, -1);
    p->UpdateAttachedEffects(true);
    p->PlaySkillHitEffect(510403, p->slotIndex);
    EXPECT_FALSE(p->m_sideMarkEffect || p->m_zoneMarkEffect || p->m_weaponFx);
    EXPECT_EQ(p->m_gradeEffectsActive, 0);
    EXPECT_EQ(p->m_limbTrailEmitter, nullptr);
}

TEST_F(EffectsWorld, SpecialSkillsSwitchTheLightBodyTrailsAndTheOneShot) {
    Pinokio* p = Local(3);
    p->CreateZoneEffects();
    p->m_moveState = 3;
    p->StartSpecialSkillEffect(601102, 0);
    EXPECT_EQ(p->m_limbTrailsOn, 1);
    EXPECT_EQ(p->m_trailReset, 1);
    // Four trails are emptied, one for each limb, so that the new ones do not start from old
    // points.
    EXPECT_EQ(fx->limbEmitter.empties, 4);
    auto ups = fx->Made(EffectKind::kGradeUp);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0]->creation.id, 601102);
    EXPECT_EQ(ups[0]->creation.variant, 1);

    // The one-shot waits for the animation to pass 960.
    p->m_instance->endTime = 2000;
    p->m_instance->time = 900;
    // At 900 the mark of 960 is not reached and nothing is added. At 961 the one-shot appears, and
    // the second update at the same time must not make another, so the count stays at 2.
    p->UpdateAttachedEffects(true);
    EXPECT_EQ(fx->Made(EffectKind::kGradeUp).size(), 1u);
    p->m_instance->time = 961;
    p->UpdateAttachedEffects(true);
    p->UpdateAttachedEffects(true);
    ups = fx->Made(EffectKind::kGradeUp);
    ASSERT_EQ(ups.size(), 2u);
    EXPECT_EQ(ups[1]->creation.id, 601192);
    EXPECT_EQ(ups[1]->creation.variant, 2);

    p->m_moveState = 2;  // movement state 2 ends the limb trails
    p->UpdateAttachedEffects(true);
    EXPECT_EQ(p->m_limbTrailsOn, 0);

    p->m_effectData[kLightBodyRecord].visible = 0;  // records start shown: see it switched on
    p->StartSpecialSkillEffect(601101, 2);
    EXPECT_EQ(p->m_lightBodyActive, 1);
    EXPECT_EQ(p->m_effectData[kLightBodyRecord].visible, 1);
    EXPECT_NE(p->m_lightBodyTemplate, nullptr);
    SetMapNumber(8001);
    p->StartSpecialSkillEffect(801201, 0);
    EXPECT_EQ(p->m_lightBodyActive, 0);
    // The three are 601102, its one-shot 601192 and 601101. On map 8001 the last skill still ends
    // the light body but adds no fourth.
    EXPECT_EQ(fx->Made(EffectKind::kGradeUp).size(), 3u) << "none on the soccer map";
}

// ---- trails -------------------------------------------------------------------------------

TEST(Trails, SegmentsAfterAResetAndBySpeed) {
    fakes::EffectLog log;
    fakes::RecordingTrailEmitter emitter("trail", &log);
    TrailHistory h;
    TrailRecord r;
    const gfx::D3DXVECTOR3 a(1, 2, 3), b(4, 5, 6);
    // A reset sample gives two pairs, both at the present points. Without it, the trail would be
    // joined to wherever the history last ended.
    EXPECT_EQ(SampleTrail(h, true, a, b, emitter, r, 0.016f), 2);
    EXPECT_EQ(r.active, 1);
    for (const auto& s : emitter.segments) {
        EXPECT_FLOAT_EQ(s.a.x, 1.0f);
        EXPECT_FLOAT_EQ(s.b.z, 6.0f);
    }
    struct Case {
        float move;
        int pairs;
    } const cases[] = {{0.34f, 2}, {0.0f, 2}, {0.36f, 4}, {3.0f, 4}};
    // Moves of 0.34 and 0.36 lie on either side of the limit where two pairs become four. A far
    // move of 3.0 also stays at four, so the number does not go on growing with speed.
    for (const Case& c : cases) {
        const gfx::D3DXVECTOR3 moved(b.x + c.move, b.y, b.z);
        // Puts the history back to a and b, so the move is measured from there and not from the
        // case before. The segments this adds are then cleared.
        SampleTrail(h, true, a, b, emitter, r, 0.016f);
        emitter.segments.clear();
        EXPECT_EQ(SampleTrail(h, false, a, moved, emitter, r, 0.016f), c.pairs) << c.move;
        EXPECT_EQ(emitter.segments.size(), size_t(c.pairs));
    }
}

TEST_F(EffectsWorld, ALeftHandWeaponLeavesNoTrailAndNoLocalPlayerNoLimbTrails) {
    Pinokio* p = Character();
    p->CreateZoneEffects();
    ASSERT_NE(p->m_instance->weaponAddOn, nullptr);
    p->m_instance->endTime = 640;
    // With kind 1 the weapon counts as left-handed and gives no segments. The same weapon with
    // kind 0 gives two, so nothing but the hand makes the difference.
    p->m_instance->weaponAddOn->header.kind = 1;
    p->UpdateWeaponTrail();
    EXPECT_TRUE(fx->weaponEmitter.segments.empty());
    p->m_instance->weaponAddOn->header.kind = 0;
    p->m_weaponTrailReset = 1;  // as a trail starts
    p->UpdateWeaponTrail();
    EXPECT_EQ(fx->weaponEmitter.segments.size(), 2u) << "the first sample after a reset";
    p->m_instance->weaponAddOn->header.kind = 1;

    SetLocalPlayer(nullptr);
    p->UpdateLimbTrails();
    EXPECT_TRUE(fx->limbEmitter.segments.empty());
    // Without a local player the limb trails are marked inactive, not just left without new
    // segments.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p->m_trails[i].active, 0);
}

// ---- skill effects ------------------------------------------------------------------------

TEST(SkillSounds, StartAndHitTables) {
    const std::pair<int32_t, const char*> starts[] = {
        {501201, "5004.wav"}, {510603, "5004.wav"}, {520601, "5004.wav"}, {501501, "5007.wav"},
        {501302, "5008.wav"}, {501502, "5009.wav"}, {501602, "5010.wav"}, {501603, "5011.wav"},
        {501204, ""},         {100101, ""}};
    // An empty string means that the skill starts without a sound.
    for (const auto& [skill, sound] : starts)
        EXPECT_STREQ(SkillStartSound(skill), sound) << skill;
    const std::pair<int32_t, const char*> hits[] = {
        {510403, "5037.wav"}, {510401, "5037.wav"}, {520703, "5091.wav"}, {410201, "4043.wav"},
        {420201, "4044.wav"}, {410202, "4045.wav"}, {420603, "4072.wav"}, {400102, "4041.wav"},
        {510302, ""},         {520301, ""},         {410204, "5003.wav"}, {410701, "5003.wav"},
        {123456, "5003.wav"}};
    // A skill the table does not know, such as 123456, falls back to 5003.wav. Silence has to be
    // asked for, as it is for 510302 and 520301.
    for (const auto& [skill, sound] : hits)
        EXPECT_EQ(SkillHitSound(skill), sound) << skill;
}

TEST_F(EffectsWorld, HitSoundsOnlyOnAClassFiveTargetAndHitEffectsSkipped) {
    Pinokio* attacker = Character(5, 1);
    Pinokio* classFive = Character(6, 5);
    Pinokio* classTwo = Character(7, 2);
    attacker->PlaySkillHitEffect(510403, classFive->slotIndex);
    EXPECT_EQ(sounds, std::vector<std::string>{"5037.wav"});
    sounds.clear();
    attacker->PlaySkillHitEffect(510403, classTwo->slotIndex);
    EXPECT_TRUE(sounds.empty());

    fx->made.clear();
    fx->missingIds = {510402};
    // One skill has no effect in the layer, one shows its effect at the start and not at the hit,
    // and the third is ordinary. The special damage effect does not follow this choice and comes
    // for all three.
    for (int32_t skill : {510402, 510601, 510403})
        attacker->PlaySkillHitEffect(skill, classTwo->slotIndex);
    const auto hits = fx->Made(EffectKind::kMugongHit);
    ASSERT_EQ(hits.size(), 1u) << "missing and start-time ids show none";
    EXPECT_EQ(hits[0]->creation.id, 510403);
    EXPECT_EQ(fx->Made(EffectKind::kSpAtkDamage).size(), 3u);

    Options().bSkillEffects = 0;
    fx->made.clear();
    sounds.clear();
    attacker->PlaySkillHitEffect(510403, classFive->slotIndex);
    EXPECT_TRUE(fx->made.empty()) << "effects off";
    EXPECT_EQ(sounds.size(), 1u) << "the hit sound plays regardless";
}

TEST_F(EffectsWorld, StartEffectsFireBallAndTravelling) {
    Pinokio* female = Character(5, 1, 2);
    Pinokio* target = Character(6, 2);
    female->m_action.target = static_cast<uint32_t>(target->slotIndex);
    female->PlaySkillStartEffect(510601, 350);
    // Motion 350 of a character of sex 2 chooses effect 2. The target comes from the action, so it
    // must be set before the call.
    const auto dir = fx->Made(EffectKind::kDirToEnemy);
    ASSERT_EQ(dir.size(), 1u);
    EXPECT_EQ(dir[0]->creation.id, 2) << "motion 350 by a woman";
    EXPECT_EQ(dir[0]->creation.target, target->slotIndex);

    fx->made.clear();
    female->PlaySkillStartEffect(510601, 0);
    // The same skill that shows nothing when it hits shows its effect here. The two places must
    // agree, or the effect would appear twice or not at all.
    EXPECT_EQ(fx->Made(EffectKind::kMugongHit).size(), 1u) << "shown at the start";
    EXPECT_EQ(sounds.back(), "5004.wav");

    Pinokio* mage = Character(7, 7);
    mage->m_action.target = static_cast<uint32_t>(target->slotIndex);
    Options().bSkillEffects = 0;  // the fire-ball flies whatever the switch
    int32_t skill = 520301;
    const int record = 1;
    // The skill is passed by reference and comes back changed, from 520301 to 5. The record goes
    // on to the ball as a bare address, so it has to outlive the call that uses it.
    mage->LaunchFarAttackEffect(skill, &record);
    EXPECT_EQ(skill, 5);
    const auto balls = fx->Made(EffectKind::kFireBall);
    ASSERT_EQ(balls.size(), 1u);
    EXPECT_EQ(balls[0]->messages.size(), 1u);
    EXPECT_EQ(balls[0]->messages[0].second, reinterpret_cast<intptr_t>(&record));
    EXPECT_EQ(mage->m_fireBallSlot, 77);
}

// An attack played from the order by a character without a hand weapon gathers its charge glow
// when the swing starts and throws its fire ball at the hit point. With a hand weapon neither
// shows.
TEST_F(EffectsWorld, AnOrderedAttackWithoutAHandWeaponGathersAndThrowsItsFireBall) {
    for (const bool hand : {false, true}) {
        SCOPED_TRACE(hand ? "hand weapon" : "no hand weapon");
        fx->made.clear();
        Pinokio* mage = Character(5, 7);
        Pinokio* target = Character(6, 2);
        ASSERT_NE(mage->m_instance->weaponAddOn, nullptr);
        mage->m_instance->weaponAddOn->header.kind = hand ? 1 : 0;
        mage->m_position = {0, 0, 0};
        target->m_position = {5, 0, 0};
        mage->m_action = ActionRecord{};
        mage->m_action.state = 5;
        mage->m_action.active = 1;
        // The target is 5 away with a range of 12, so the first update can begin the swing without
        // a step closer. That update brings the action to step 1, where the charge glow is made.
        mage->m_action.range = 12;
        mage->m_action.target = static_cast<uint32_t>(target->slotIndex);
        mage->UpdateAction(&mage->m_action, 0);
        ASSERT_EQ(mage->m_action.step, 1u);
        EXPECT_EQ(fx->Made(EffectKind::kDocPrepFarAttack).size(), hand ? 0u : 1u);

        // One hit point due, one damage entry waiting.
        uint8_t* h = mage->m_instance->header.data();
        // Writes one hit point into the model's header, due at 10, with the end at 1000. The time
        // is set to 500, past the hit and before the end, so the next update must handle the hit
        // and not finish the attack.
        h[12] = 1;
        const int32_t at = 10, finish = 1000;
        std::memcpy(h + 16, &at, 4);
        std::memcpy(h + 36, &finish, 4);
        mage->m_instance->time = 500;
        mage->m_damageRing[0].damage = 30;
        mage->m_damageRead = 0;
        // Write stands one ahead of read, which is how the ring shows one entry waiting.
        mage->m_damageWrite = 1;
        mage->UpdateAction(&mage->m_action, 0);
        const auto balls = fx->Made(EffectKind::kFireBall);
        ASSERT_EQ(balls.size(), hand ? 0u : 1u);
        if (!hand) {
            EXPECT_EQ(balls[0]->creation.target, target->slotIndex);
            EXPECT_EQ(mage->m_action.skill, 5u) << "class 7 throws skill 5";
        }
    }
}

// An odd-group skill's hit shows the special damage effect of the skill instead of a number.
TEST_F(EffectsWorld, AnOddGroupSkillsHitShowsItsDamageEffect) {
    Pinokio* struck = Character(5);
    Pinokio* attacker = Character(6, 2);
    HitInfo info;
    info.technique = 501101;
    info.value = 40;
    info.targetSlot = struck->slotIndex;
    HitDetail d;
    d.userSlot = attacker->slotIndex;
    // The message carries its two structures as plain addresses, so both must stay alive until it
    // returns.
    struck->OnMessage(1025, reinterpret_cast<intptr_t>(&info), reinterpret_cast<intptr_t>(&d));
    const auto shown = fx->Made(EffectKind::kSpAtkDamage);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->creation.owner, struck->slotIndex);
    EXPECT_EQ(shown[0]->creation.id, 501101);
    // The pending value is 0xFFFF and not the 40 that was sent, so no number is left to be shown
    // later.
    EXPECT_EQ(struck->m_pendingHitValue, 0xFFFF);
}

TEST_F(EffectsWorld, BannersStandAtTurningHeightsWithTheirPictures) {
    Pinokio* p = Character();
    ActionRecord target;
    std::vector<float> heights;
    for (int i = 0; i < 5; ++i)
        p->ShowHitBanner(15, &target);
    // Gathers the banners by slot, so the heights come in the order in which the slots were
    // filled. The character's own y and the model's height are taken off, leaving the banner's
    // offset alone.
    for (int i = 0; i < kObjectListSize; ++i)
        if (auto* n = dynamic_cast<HitNumber*>(ObjectAt(i)))
            heights.push_back(n->position[1] - p->m_position.y - p->m_instance->height);
    ASSERT_EQ(heights.size(), 5u);
    // Each banner stands 2 below the one before; after 4 the height goes back up to 10, and the
    // fifth is at 8 again.
    const float expected[] = {8, 6, 4, 10, 8};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(heights[static_cast<size_t>(i)], expected[i]) << i;
    EXPECT_EQ(fx->Made(EffectKind::kBantanGiGong).size(), 5u);

    const std::pair<int, const char*> pictures[] = {{15, "skill_text_do_15.bmp"},
                                                    {19, "sc_skill_311.bmp"},
                                                    {130, "skill_text_chang_39.bmp"},
                                                    {352, "sc_skill_352.bmp"},
                                                    {405, "skill_text_kibo_405.bmp"},
                                                    {391, "sc_skill_391.bmp"},
                                                    {14, ""},
                                                    {408, ""}};
    for (const auto& [kind, name] : pictures) {
        const std::string path = HitBannerPicture(kind);
        // Kinds without a picture, such as 14 and 408, give an empty path, which is handled apart
        // because it has no folder to cut off.
        EXPECT_EQ(path.empty() ? "" : path.substr(path.rfind('\\') + 1), name) << kind;
    }
}

// A hit with a detail leaves its mark on the struck character facing the attacker the detail
// names, plain or critical as the pending kind says; a hit without a detail has nobody to face.
TEST_F(EffectsWorld, AHitWithItsDetailMarksTheStruckCharacterTowardsTheAttacker) {
    Pinokio* struck = Character(5);
    Pinokio* attacker = Character(6, 2);
    const struct Case {
        int pendingKind;
        bool withDetail;
        size_t marks;
    } cases[] = {{0, true, 1}, {1, true, 1}, {0, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pendingKind << " " << c.withDetail);
        fx->made.clear();
        // Set again for each case, since the kind belongs to the character and the message before
        // may have changed it. It becomes the id of the mark, 0 for plain and 1 for critical.
        struck->m_pendingHitKind = c.pendingKind;
        HitDetail d;
        d.userSlot = attacker->slotIndex;
        d.damage = 105;
        // The first address is null here: the mark needs nothing but the detail, which names the
        // attacker's slot.
        struck->OnMessage(1025, 0, c.withDetail ? reinterpret_cast<intptr_t>(&d) : 0);
        const auto marks = fx->Made(EffectKind::kHitMark);
        ASSERT_EQ(marks.size(), c.marks);
        if (c.marks) {
            EXPECT_EQ(marks[0]->creation.owner, struck->slotIndex);
            EXPECT_EQ(marks[0]->creation.target, attacker->slotIndex);
            EXPECT_EQ(marks[0]->creation.id, c.pendingKind);
        }
    }
}

}  // namespace
