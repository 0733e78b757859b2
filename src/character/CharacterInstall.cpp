#include "character/CharacterInstall.h"

#include "app/Cursor.h"
#include "app/Startup.h"
#include "character/AroundInstall.h"
#include "character/CharacterEffects.h"
#include "character/CharacterLinks.h"
#include "character/Pinokio.h"
#include "character/PinokioFight.h"
#include "framework/ByulhoDataMgt.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "net/GameEntryLinks.h"

namespace {

// The fight reads the martial-art table, the own level and the heads-up cool times through the
// interface manager's links; the quick slots, ammunition and projectiles wait for their owners.
void InstallFightLinks() {
    PinokioFightLinks& f = PinokioFight();
    f.findTechnique = [](int32_t skill, TechniqueRecord& out) {
        int range = 0, kind = 0;
        if (!GameEntryLinks().windows->FindChosic(skill, &range, &kind))
            return false;
        out.skill = skill;
        out.range = static_cast<int16_t>(range);
        out.flagWord = static_cast<uint16_t>(kind);
        return true;
    };
    f.startSkillCoolTime = [](int32_t skill) {
        GameEntryLinks().windows->StartSkillCoolTime(skill, 0xFF01);
    };
    f.ownLevel = [] {
        LocalPlayerLink* lp = LocalPlayer();
        auto* p = lp ? dynamic_cast<Pinokio*>(lp->PlayerObject()) : nullptr;
        return p ? p->m_level : 0;
    };
}

// A press rebuilds the hover for its own position: every character offers itself as its update
// offers it, so a click on another player picks him without the pointer having rested there.
void InstallHoverOffers() {
    CursorLinks cursor;
    cursor.offerWorldHover = [] {
        for (int slot = 0; slot < kObjectListSize; ++slot) {
            OBJECT* o = ObjectAt(slot);
            if (!o || o->classId != ObjectClassId::kPlayerCharacter)
                continue;
            if (auto* p = dynamic_cast<Pinokio*>(o); p && !p->m_deathState)
                p->OfferToCursor();
        }
    };
    AddCursorLinks(std::move(cursor));
}

}  // namespace

void InstallCharacter() {
    InstallHoverOffers();
    InstallCharacterLinks();
    InstallFightLinks();
    InstallAroundLinks();
    InstallCharacterEffectLinks();
    // The title table is read on first use, from the install root start-up finds.
    ByulhoDataMgt::SetInstallRootSource([] { return std::string(InstallRoot()); });
}
