#pragma once
// The marks drawn for characters and NPCs that are no effects of their own: the two fortune
// marks (a spinning emblem at the waist) and the captain tags and arrows in two team colours.
// The effect manager makes one object per mark and keeps it; every character or NPC showing the
// mark asks it, while it draws, to advance the shared model with its own play time and draw it
// over its slot. Also here: the cut-in picture of a special attack, drawn over everything.
#include "effect/CObjectInterface.h"

class CASEModel;
namespace platform::gfx {
class IDirect3DDevice9;
}

// The war map whose captains all wear the red tag.
constexpr int32_t kCaptainWarMapNumber = 25900;

class CUnseEffect final : public CObjectInterface {
public:
    explicit CUnseEffect(uint8_t mark);
    ~CUnseEffect() override;
    // Loads the mark's emblem: mark 1 "bagua_2", mark 2 "bagua_1"; any other mark nothing.
    void Init(platform::gfx::IDirect3DDevice9* device);
    // Mark 1 plays once and then clears the character's mark; mark 2 loops.
    void AdvanceFor(int32_t slot, float* time);
    void DrawFor(int32_t slot);

    CASEModel* model = nullptr;  // owned
    uint8_t mark = 0;
};

class CCaptainEffect final : public CObjectInterface {
public:
    CCaptainEffect();
    ~CCaptainEffect() override;
    void Init(platform::gfx::IDirect3DDevice9* device);
    // Kind 0 or 2 advances the side's tag, kind 1 its arrow; sides 1 and 2 only.
    void Animate(float* time, int kind, int side);
    // Owner kind 0: a character (kind 0 its own side's tag, kind 2 the red one); 1: an NPC (its
    // side's arrow). The mark sits at the pelvis, lowered by the lift.
    void RenderMark(int ownerKind, int32_t slot, int kind, float lift);

    CASEModel* tags[2] = {};    // owned: blue, red
    CASEModel* arrows[2] = {};  // owned: side 1 red, side 2 blue
    int32_t enabled = 1;
};

// The full-screen picture of a special attack: played once over the world, then gone.
class CCutinEffect final : public CObjectInterface {
public:
    explicit CCutinEffect(bool noModel);
    void Update() override;
    void Render() override;

    bool playing = true;
    bool loop = false;
    float playTime = 0;
    CASEModel* model = nullptr;  // shared
};
constexpr int32_t kCutinLayer = 16;

// The characters' view of the marks (their MarkerEffect calls) and the NPCs' captain arrow.
MarkerEffect* FortuneMarker(int mark);  // 1 or 2; null without the manager's mark
MarkerEffect* CaptainMarker();          // null without the manager's marker
void DrawNpcCaptainMark(OBJECT* npc, float& time, int side);

// The resident marks of the current manager (it makes them in its Init), or null.
CUnseEffect* ResidentFortuneMark(int mark);
CCaptainEffect* ResidentCaptainMark();
