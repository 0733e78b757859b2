#include "windows/skills/SkillsInstall.h"

#include "character/Pinokio.h"
#include "character/PinokioFight.h"
#include "framework/GameGlobals.h"
#include "framework/OptionsRecord.h"
#include "net/CharParser.h"
#include "windows/social/couple/InterCouple.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/HudBuffLinks.h"
#include "windows/social/saje/CSajeSystem.h"
#include "windows/skills/InterMugong.h"
#include "windows/slots/SlotLinks.h"

namespace {

// The character table's look byte: 1 and 2 the two everyday bodies, 3 and 4 their
// transformed forms (the model dresses 3 and 4 as the full-body mesh).
constexpr int kLookByte = 49;
// Skill ids up to this are plain attacks, never a martial art of the quick-slot bar.
constexpr uint32_t kLastPlainAttack = 1000;
// A use decision the HUD acts on by sending nothing.
constexpr int kRefused = 1;

Pinokio* Own() {
    LocalPlayerLink* player = LocalPlayer();
    return player ? dynamic_cast<Pinokio*>(player->PlayerObject()) : nullptr;
}

}  // namespace

int32_t OwnActivatedSkill() {
    const Pinokio* own = Own();
    if (!own || !own->m_action.active || own->m_action.skill <= kLastPlainAttack)
        return 0;
    return static_cast<int32_t>(own->m_action.skill);
}

int CharacterBodyType(int32_t id) {
    const PlayerRecordEntry* e = TheCharParser().PlayerEntry(id);
    return e && e->present ? e->record[kLookByte] : 0;
}

void InstallSkillLinks() {
    PinokioFightLinks& fight = PinokioFight();
    // The option that flashes a combination's next martial art also lets the finished one hand
    // over to it: both read the same byte.
    fight.skillRepeat = [] { return Options().bComboHint != 0; };

    SlotHudLinks().activatedSkill = OwnActivatedSkill;

    // The two active couple techniques are the two values behind the learned block of the own
    // record (the class technique first, the gender technique second).
    CoupleWindow().activeCoupleTechnique = [](int which) -> uint64_t {
        const CharacterInfo& own = OwnCharacterInfo();
        return which == 0 ? own.extraValue1 : which == 1 ? own.extraValue2 : 0;
    };
    // A learned flag is a page slot of the own record that holds a technique id.
    SajeWindow().learned = [](int flag) { return LearnedId(OwnCharacterInfo(), flag) != 0; };

    HudBuffLinkSet& hud = HudBuffLinks();
    hud.transformed = [] {
        const Pinokio* own = Own();
        return own && own->m_transformed != 0;
    };
    hud.setTransformed = [] {
        if (Pinokio* own = Own())
            own->m_transformed = 1;
    };
    hud.dressTransformed = [] {
        if (Pinokio* own = Own())
            own->DressTransformed();
    };
    // The form's buff has ended: the everyday look comes back from the own equipment record.
    hud.restoreOwnLook = [] {
        Pinokio* own = Own();
        if (!own)
            return;
        own->m_transformed = 0;
        own->ApplyEquipmentRecord(OwnCharacterInfo().look, sizeof OwnCharacterInfo().look);
    };
    hud.bodyType = CharacterBodyType;
    // The transformed body's items strike with a martial art: the own character decides as for
    // a quick slot, with the item as the use kind, and keeps a busy use as its next action.
    hud.askSpecialUse = [](int32_t art, uint64_t item, int slot) -> int {
        Pinokio* own = Own();
        if (!own)
            return kRefused;
        int32_t skill = art;
        return own->UseSkillFromSlot(&skill, static_cast<int32_t>(item), static_cast<int16_t>(slot));
    };
}
