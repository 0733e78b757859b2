// The effect objects an NPC starts: fire balls, hit marks, skill hits and its attached effect.
#include "effect/CharacterMarks.h"
#include "effect/NpcEffects.h"

#include "character/CharacterEffects.h"
#include "character/Pinokio.h"
#include "effect/CAloneDirEffect.h"
#include "effect/CEffectManager.h"
#include "effect/CFXManager.h"
#include "effect/CFXResource.h"
#include "effect/CFarAttackEffect.h"
#include "effect/CPlasmaEffect.h"
#include "effect/CObjectInterface.h"
#include "effect/ManagerParticleLists.h"
#include "effect/ZoneEffects.h"
#include "framework/FrameClock.h"
#include "framework/ObjectList.h"
#include "model/D3DModel.h"
#include "npc/NPC1.h"
#include "npc/NpcLinks.h"
#include "npc/TcPet.h"

void InstallNpcEffects() {
    NpcEffectLinks& e = NpcEffects();
    e.effectsOn = [] { return TheEffectManager() != nullptr && EffectsSwitchedOn(); };
    // The buff-area circle: at the origin until the NPC's draw pass moves it (size 100).
    e.createArea = [](int style) -> void* {
        if (!TheEffectManager())
            return nullptr;
        return static_cast<EffectObject*>(new CArea({0, 0, 0}, 100.0f, style));
    };
    e.placeArea = [](void* area, const float* at, bool shown) {
        auto* a = static_cast<EffectObject*>(area);
        if (!IsLiveEffect(a) || !at)
            return;  // the table's sweep may have deleted it first
        a->SetPosition({at[0], at[1], at[2]});
        a->SetShown(shown);
    };
    e.releaseArea = [](void* area) {
        auto* a = static_cast<EffectObject*>(area);
        if (IsLiveEffect(a))
            delete static_cast<CArea*>(a);
    };
    // A placed NPC's particle moves with it (and advances once, for that NPC alone).
    e.followParticle = [](int32_t slot) {
        if (NpcParticleList* npcs = NpcParticles())
            npcs->Follow(slot, GetFrameClock().deltaSeconds);
    };
    e.captainMark = [](OBJECT* npc, float& time, int side) { DrawNpcCaptainMark(npc, time, side); };
    // NPC 15422: the manager's own model of it through the resident plasma renderer, stretched
    // to 2 x 1.5 x 1 at the NPC.
    e.specialModel = [](OBJECT* npc, float& time) {
        CEffectManager* m = TheEffectManager();
        CPlasmaEffect* plasma = m ? m->Plasma() : nullptr;
        if (!plasma || !npc || !m->npcPlasmaModel)
            return;
        plasma->AdvanceModel(time, m->npcPlasmaModel);
        platform::gfx::D3DXMATRIX scale;
        platform::gfx::D3DXMatrixScaling(&scale, 2.0f, 1.5f, 1.0f);
        plasma->DrawModelFor(npc->slotIndex, time, m->npcPlasmaModel, scale);
    };
    e.fireBall = [](int32_t npcSlot, int32_t targetSlot, int32_t npcNumber) {
        if (!TheEffectManager())
            return;
        auto* ball = new CEffectFireBall(npcSlot, targetSlot, npcNumber);
        EffectInitRecord none{};
        ball->OnMessage(0, reinterpret_cast<intptr_t>(&none), 0);
    };
    e.hitMark = [](int32_t npcSlot, int32_t attackerSlot, int variant) {
        new CHitMark(npcSlot, attackerSlot, variant);
    };
    e.skillHit = [](int32_t npcSlot, int32_t skill) {
        CEffectManager* m = TheEffectManager();
        if (!m || m->IsMissingEffect(skill))
            return;
        new CSpAtkDamage(npcSlot, skill);
        new CMugongHit(npcSlot, skill);
    };
    // A pet's buff on itself and its skill attack at its target, while skill effects are shown.
    ThePetLinks().buffEffect = [](int32_t petSlot, int32_t skill) {
        if (TheEffectManager() && EffectsSwitchedOn())
            new CSpAtkDamage(petSlot, skill);
    };
    ThePetLinks().attackEffect = [](int32_t petSlot, int32_t targetSlot, int32_t skill) {
        if (TheEffectManager() && EffectsSwitchedOn())
            new CMugongDirToEnemyOnPino(petSlot, targetSlot, skill);
    };
    e.createAttached = [](int32_t npcNumber, int n) -> void* {
        if (!TheEffectManager())
            return nullptr;
        return FX::CFXResource::GetInstance().CreateNpcEffect(npcNumber, n);
    };
    e.drawAttached = [](void* effect, OBJECT* npc, float dt, bool onModel) {
        auto* fx = static_cast<CFXManager*>(effect);
        auto* n = dynamic_cast<NPC1*>(npc);
        if (!fx || !n || !n->model)
            return;
        if (onModel)
            fx->AttachToModel(n->model);
        if (dt > 0.0f)
            fx->Update(dt);
        fx->Render();
    };
    // The war mark over NPC 218 on map 4001, by the side holding the flag.
    e.teamMark = [](int side, const float* world) -> void* {
        CEffectManager* m = TheEffectManager();
        CFXManager* copy = m ? m->CloneWarNpcMark(side) : nullptr;
        if (copy && world)
            copy->SetWorldMatrix(platform::gfx::D3DXMATRIX(world));
        return copy;
    };
    e.stateEffect = [](int n) -> void* {
        CEffectManager* m = TheEffectManager();
        return m ? m->CloneNpcStateEffect(n) : nullptr;
    };
    // The boss's seven limb trails: the manager's trail sprites 29 to 35.
    e.limbTrail = [](int n) -> SpriteTemplate* {
        CEffectManager* m = TheEffectManager();
        return m && n >= 0 && n < 7 ? &m->sprites[29 + n] : nullptr;
    };
    // NPC 15137's hair strip: the manager's sprite 0.
    e.hairStrip = []() -> SpriteTemplate* {
        CEffectManager* m = TheEffectManager();
        return m ? &m->sprites[0] : nullptr;
    };
    // The soul orbs: one clone of the manager's orb composite each, drawn where its path has
    // reached this frame.
    e.cloneOrb = []() -> void* {
        CEffectManager* m = TheEffectManager();
        return m ? m->CloneSoulOrbEffect() : nullptr;
    };
    e.drawOrb = [](void* orb, const float* at, float dt) {
        auto* fx = static_cast<CFXManager*>(orb);
        if (!fx || !at)
            return;
        platform::gfx::D3DXMATRIX world;
        platform::gfx::D3DXMatrixTranslation(&world, at[0], at[1], at[2]);
        fx->SetWorldMatrix(world);
        fx->Update(dt);
        fx->Render();
    };
    // An orb and an attached effect are both effect managers of their own.
    const auto release = [](void* effect) {
        auto* fx = static_cast<CFXManager*>(effect);
        if (!fx)
            return;
        fx->Release();
        delete fx;
    };
    e.releaseOrb = release;
    // The orbs' flight ends in the absorbing player, who keeps the tick they arrived.
    e.orbsAbsorbed = [](OBJECT* target, uint32_t tick) {
        if (auto* player = dynamic_cast<Pinokio*>(target))
            player->m_absorbTick = tick;
    };
    e.releaseAttached = release;
}
