#pragma once
// What the NPC object asks of the layers above it: the effect objects it starts (fire balls,
// hit marks, skill hits, its attached effect) and the interface manager it reports to (a hit on
// a town NPC asks for its talk, casting lines, the count-down timer). The upper layers fill the
// hooks in their install functions; an empty hook does nothing.
#include <cstdint>
#include <functional>

class OBJECT;
class SpriteTemplate;

struct NpcEffectLinks {
    // Whether effect objects are made at all (the options' effect switch).
    std::function<bool()> effectsOn;
    // A fire ball from the NPC's slot to the target's slot, handed an empty action record.
    std::function<void(int32_t npcSlot, int32_t targetSlot, int32_t npcNumber)> fireBall;
    // The hit mark on the NPC (variant 0 plain, 1 or 3 strong) from the attacker's slot.
    std::function<void(int32_t npcSlot, int32_t attackerSlot, int variant)> hitMark;
    // The skill's hit effects on the NPC.
    std::function<void(int32_t npcSlot, int32_t skill)> skillHit;
    // The attached effect of the NPC (number npc number x 100 + n): made, stepped, drawn, freed.
    // One made on the model follows it; a placed one (the war mark) stays where it was put.
    std::function<void*(int32_t npcNumber, int n)> createAttached;
    std::function<void(void* effect, OBJECT* npc, float dt, bool onModel)> drawAttached;
    // The manager's war mark of side 1 or 2, copied and placed at the world matrix (16 floats,
    // row by row); null for another side or when there is none.
    std::function<void*(int side, const float* world)> teamMark;
    // The manager's NPC state effect 1 or 2 (the server's special pose), copied; drawn on the
    // model as the attached effect. Null for another value or when there is none.
    std::function<void*(int n)> stateEffect;
    std::function<void(void* effect)> releaseAttached;
    // The soul orbs: a clone of the manager's orb effect, drawn at a point, freed; the absorbing
    // object learns the tick its orbs arrived.
    std::function<void*()> cloneOrb;
    std::function<void(void* orb, const float* at, float dt)> drawOrb;
    std::function<void(void* orb)> releaseOrb;
    std::function<void(OBJECT* target, uint32_t tick)> orbsAbsorbed;
    // The orbs' random numbers: their own generator, never reseeded by the clock.
    std::function<uint32_t()> orbRandom;
    // The seven limb trails' sprite effects of the manager (n 0..6), or null.
    std::function<SpriteTemplate*(int n)> limbTrail;
    // NPC 15137's hair strip: the manager's sprite effect for it, or null.
    std::function<SpriteTemplate*()> hairStrip;
    // The buff-area circle (style 0 or 1): made, moved to the NPC and shown or hidden each
    // frame, deleted with the NPC. Null when it cannot be made.
    std::function<void*(int style)> createArea;
    std::function<void(void* area, const float* at, bool shown)> placeArea;
    std::function<void(void* area)> releaseArea;
    // The NPC that owns a particle effect (type 3) was placed: its particle follows it.
    std::function<void(int32_t slot)> followParticle;
    // The captain arrow over the NPC: advanced with its play time and drawn for its side.
    std::function<void(OBJECT* npc, float& time, int side)> captainMark;
    // NPC 15422's own model effect: advanced on the NPC's clock and drawn at its slot.
    std::function<void(OBJECT* npc, float& time)> specialModel;
};
NpcEffectLinks& NpcEffects();

// A trap NPC's marker on the faction-war map: the NPC's id, its place (y raised by 1), the
// code of its kind (11..55, 255 for another) and the side byte of its record.
struct NpcWarMarker {
    int32_t id = 0;
    float x = 0, y = 0, z = 0;
    int32_t code = 255;
    int32_t side = 0;
};

struct NpcInterfaceLinks {
    // The interface manager's message 8 (param 0xFFFF: a town NPC was struck, extra its number).
    std::function<void(intptr_t param, intptr_t extra)> managerMessage;
    std::function<void(int text, int colour)> addSysMessage;
    // A text announcement of the war notices (the war stones' stuns).
    std::function<void(int text)> warNotice;
    std::function<void(int seconds)> startTimer;
    std::function<void()> stopTimer;
    // The quest mark bits the NPC of the number wears (in progress 1, to hand in 2, to take 4).
    std::function<int(int32_t npcNumber)> questMark;
    // The faction-war window's marker list: a trap NPC's marker comes and goes with the NPC.
    // Nothing is kept while the window is not there.
    std::function<void(const NpcWarMarker&)> addWarMarker;
    std::function<void(int32_t npcId)> removeWarMarker;
    // The balloon holder's show state: the interface's balloons get the NPC's object id and its
    // number, the key of its speech schedule.
    std::function<void(int32_t objectId, int32_t npcNumber)> balloonEvent;
};
NpcInterfaceLinks& NpcInterface();
