// What the skills answer the characters, the slot bar, the couple and master windows and the
// HUD, read from the real own character, own record, options and character table.
#include <gtest/gtest.h>

#include <cstring>

#include "character/Pinokio.h"
#include "character/PinokioFight.h"
#include "framework/GameGlobals.h"
#include "framework/OptionsRecord.h"
#include "model/D3DModel.h"
#include "net/CharParser.h"
#include "windows/social/couple/InterCouple.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/hud/HudBuffs.h"
#include "windows/social/saje/CSajeSystem.h"
#include "windows/skills/SkillsInstall.h"
#include "windows/slots/SlotLinks.h"

namespace {

class SkillLinks : public ::testing::Test {
protected:
    PinokioFightLinks savedFight = PinokioFight();
    SlotHudLinkSet savedSlots = SlotHudLinks();
    CoupleWindowLinks savedCouple = CoupleWindow();
    SajeWindowLinks savedSaje = SajeWindow();
    HudBuffLinkSet savedHud = HudBuffLinks();
    OptionsRecord savedOptions = Options();
    CharacterInfo savedOwn = OwnCharacterInfo();
    Pinokio own;

    SkillLinks() {
        own.objectId = 7;
        InstallSkillLinks();
    }
    ~SkillLinks() override {
        SetLocalPlayer(nullptr);
        own.m_instance = nullptr;  // the test's stand-in model is no model manager's
        PinokioFight() = savedFight;
        SlotHudLinks() = savedSlots;
        CoupleWindow() = savedCouple;
        SajeWindow() = savedSaje;
        HudBuffLinks() = savedHud;
        Options() = savedOptions;
        OwnCharacterInfo() = savedOwn;
    }
    void BeOwn() { SetLocalPlayer(&own); }
};

TEST_F(SkillLinks, SkillRepeatIsTheComboOption) {
    ASSERT_TRUE(PinokioFight().skillRepeat);
    for (uint8_t option : {0, 1}) {
        Options().bComboHint = option;
        EXPECT_EQ(PinokioFight().skillRepeat(), option != 0);
    }
}

// The quick-slot bar flashes the martial art the own character is using, never a plain attack
// or a finished action, and nothing without an own character.
TEST_F(SkillLinks, TheActivatedSkillIsTheOwnRunningMartialArt) {
    ASSERT_TRUE(SlotHudLinks().activatedSkill);
    EXPECT_EQ(SlotHudLinks().activatedSkill(), 0);
    BeOwn();
    const struct {
        uint8_t active;
        uint32_t skill;
        int32_t shown;
    } cases[] = {{1, 302205, 302205}, {0, 302205, 0}, {1, 1000, 0}, {1, 0, 0}};
    for (const auto& c : cases) {
        own.m_action.active = c.active;
        own.m_action.skill = c.skill;
        EXPECT_EQ(SlotHudLinks().activatedSkill(), c.shown) << c.skill << " active " << +c.active;
    }
}

TEST_F(SkillLinks, CoupleTechniquesAndLearnedFlagsComeFromTheOwnRecord) {
    CharacterInfo& info = OwnCharacterInfo();
    info.extraValue1 = 300301;
    info.extraValue2 = 601202;
    const auto& active = CoupleWindow().activeCoupleTechnique;
    ASSERT_TRUE(active);
    EXPECT_EQ(active(0), 300301u);
    EXPECT_EQ(active(1), 601202u);
    EXPECT_EQ(active(2), 0u);

    std::memset(info.statBlock, 0, sizeof info.statBlock);
    const uint32_t id = 302205;
    std::memcpy(info.statBlock + 4 * 75, &id, 4);
    const auto& learned = SajeWindow().learned;
    ASSERT_TRUE(learned);
    EXPECT_TRUE(learned(75));
    EXPECT_FALSE(learned(74));
    EXPECT_FALSE(learned(76));  // past the 76 flags
    EXPECT_FALSE(learned(-1));
}

// The body type is the look byte of the character table; a retired or impossible id has none.
TEST_F(SkillLinks, TheBodyTypeIsTheCharacterTablesLookByte) {
    uint8_t record[kCharacterRecordSize] = {};
    record[49] = 3;
    TheCharParser().StorePlayerRecord(12, record);
    ASSERT_TRUE(HudBuffLinks().bodyType);
    EXPECT_EQ(HudBuffLinks().bodyType(12), 3);
    EXPECT_EQ(HudBuffLinks().bodyType(3000), 0);
    EXPECT_EQ(HudBuffLinks().bodyType(-1), 0);
    TheCharParser().RetirePlayer(12);
    EXPECT_EQ(HudBuffLinks().bodyType(12), 0);
    std::memset(TheCharParser().PlayerEntry(12)->record, 0, kCharacterRecordSize);
}

// The transform answer dresses the full-body form over the model while the look record keeps
// the everyday parts, and the form's end clears the flag again.
TEST_F(SkillLinks, TheTransformDressesTheFormAndItsEndClearsIt) {
    const HudBuffLinkSet& hud = HudBuffLinks();
    ASSERT_TRUE(hud.transformed && hud.setTransformed && hud.dressTransformed &&
                hud.restoreOwnLook);
    // Without an own character nothing is transformed and nothing breaks.
    hud.setTransformed();
    hud.dressTransformed();
    hud.restoreOwnLook();
    EXPECT_FALSE(hud.transformed());

    BeOwn();
    ModelInstance model;
    int marker = 0;
    auto* texture = reinterpret_cast<rozu::cTexture*>(&marker);
    for (auto*& t : model.textures)
        t = texture;
    own.m_instance = &model;
    own.m_look.number = 4;
    own.m_look.partSlot = 1;
    hud.dressTransformed();
    for (int slot : {1, 3, 4, 5})
        EXPECT_EQ(model.textures[slot], nullptr) << slot;
    EXPECT_EQ(own.m_look.number, 4);
    EXPECT_EQ(own.m_look.partSlot, 1);

    EXPECT_FALSE(hud.transformed());
    hud.setTransformed();
    EXPECT_TRUE(hud.transformed());
    own.m_instance = nullptr;
    hud.restoreOwnLook();
    EXPECT_FALSE(hud.transformed());
}

// The special items' use is the own character's skill decision: the martial art reaches the
// table without its top bit, a level too low answers 2 (text 41) and a character that cannot
// strike refuses.
TEST_F(SkillLinks, TheSpecialUseAsksTheOwnCharactersSkillDecision) {
    const auto& ask = HudBuffLinks().askSpecialUse;
    ASSERT_TRUE(ask);
    const int32_t art = static_cast<int32_t>(302200u | 0x80000000u);
    EXPECT_EQ(ask(art, 1000000133, 4), 1);  // no own character

    BeOwn();
    EXPECT_EQ(ask(art, 1000000133, 4), 1);  // no model to strike with

    ModelInstance model;
    int marker = 0;
    model.weaponAddOn = reinterpret_cast<AddOnMesh*>(&marker);
    own.m_instance = &model;
    int32_t looked = 0;
    PinokioFight().findTechnique = [&looked](int32_t skill, TechniqueRecord& r) {
        looked = skill;
        r.skill = skill;
        r.requiredLevel = 60;
        return true;
    };
    PinokioFight().ownLevel = [] { return 50; };
    EXPECT_EQ(ask(art, 1000000134, 4), 2);
    EXPECT_EQ(looked, 302200);
}

}  // namespace
