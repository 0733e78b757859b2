#include "effect/EffectInstall.h"

#include "app/EffectShellLink.h"
#include "app/ProcControl.h"
#include "character/Pinokio.h"
#include "character/PinokioFight.h"
#include "effect/CAloneDirEffect.h"
#include "effect/CEffectManager.h"
#include "effect/CFXResource.h"
#include "effect/CObjectInterface.h"
#include "effect/ManagerParticleLists.h"
#include "effect/MapEffectsInstall.h"
#include "effect/CharacterStateEffects.h"
#include "effect/NpcEffects.h"
#include "effect/SetItemEffects.h"
#include "net/CharParserLinks.h"
#include "npc/FlyingOBJ.h"

namespace {

class EffectParserLink final : public ParserEffectLink {
public:
    bool ManagerExists() override { return TheEffectManager() != nullptr; }
    // Opcode 8709's hit-pattern option: the attacking NPC's pattern on the struck character.
    void CreateHitPattern(OBJECT* target, OBJECT* npc) override {
        if (!target || !npc || !TheEffectManager() || !EffectsSwitchedOn())
            return;
        const int32_t number = ParserLinks().npc ? ParserLinks().npc->KindOf(npc) : 0;
        new CMugongHitNPCPattern(target->slotIndex, number);
    }
    // The vanish of an NPC (opcode 8720): a one-shot effect where it stood.
    void CreateSimpleEffect(const float* xyz, int number) override {
        if (!xyz || !TheEffectManager())
            return;
        new CSimpleEffect(number, {xyz[0], xyz[1], xyz[2]});
    }
    // A re-spawned NPC with its boss byte: effect 51 over it, drawn whoever looks.
    void CreateGradeUp(OBJECT* npc) override {
        if (!npc || !TheEffectManager())
            return;
        auto* glow = new CGradeUp(npc->slotIndex, kRespawnGlow, 0, true);
        glow->SetOwnerCheck(0);
    }

    // The drops' sparkles (114 shown, 115 and 122 gone).
    void NotifyGroundItem(int kind, const int32_t* words8) override {
        if (GroundItemParticleList* sparkles = GroundSparkles())
            sparkles->OnRecord(words8, kind);
    }
    // A new NPC that owns a particle effect (type 3) gets its particle.
    void AttachObjectEffect(int32_t slot) override {
        if (NpcParticleList* npcs = NpcParticles())
            npcs->Add(slot);
    }

private:
    static constexpr int32_t kRespawnGlow = 51;
};

bool PlayerCharacterShown(OBJECT* object) {
    const auto* p = dynamic_cast<Pinokio*>(object);
    return p && p->m_inView != 0;
}

}  // namespace

void InstallEffect() {
    InstallNpcEffects();
    InstallMapEffects();
    static EffectParserLink parserLink;
    SetParserEffectLink(&parserLink);
    SceneLinks().effectManagerExists = [] { return TheEffectManager() != nullptr; };
    SceneLinks().createEffectManager = [] { CreateEffectManager(); };
    SetBoundVisibilityQuery(ObjectClassId::kPlayerCharacter, &PlayerCharacterShown);
    // A struck character's skill effects: the explosion, the weapon mark and the skill hit.
    PinokioFight().skillHitEffect = [](Pinokio& who, int32_t skill, int32_t attackerSlot) {
        who.PlaySkillHitEffect(skill, attackerSlot);
    };
    // The arrows of effect kind 120 carry the manager's projectile model.
    SetArrowEffectModelSource([]() -> CASEModel* {
        CEffectManager* m = TheEffectManager();
        return m ? m->projectileModel : nullptr;
    });
    // The return to an earlier screen: the destroy sweep has deleted the manager and every
    // character holding a clone of its models; now the registry may go.
    EffectShellLinks().returnWorldEffectResources = [] { ReturnEffectRegistryHolds(); };
    // The client's shutdown empties the effect registry while the device still exists.
    EffectShellLinks().releaseEffectResources = [] {
        ReleaseSetItemTable();
        ReturnEffectRegistryHolds();
        FX::CFXResource::GetInstance().ShutdownResources();
    };
}
