#pragma once
// The shared renderer of the war-merit aura around player characters (and of one NPC's special
// effect): one object holds the aura models, every character keeps its own play time and asks
// it to advance and draw for it. The effect manager makes it once and keeps it.
#include "effect/CObjectInterface.h"

class CASEModel;
namespace platform::gfx {
class IDirect3DDevice9;
}

struct PlasmaOwnerState {
    int32_t level = 0;  // the war-merit level
    int32_t side = 0;   // 1 blue, 2 red
    float time = 0;     // the character's play time of the aura
};
// What the renderer reads of the character in a slot; false when the slot holds none. The
// default reads the player character.
using PlasmaOwnerQuery = bool (*)(OBJECT* object, PlasmaOwnerState& state);
void SetPlasmaOwnerQuery(PlasmaOwnerQuery query);  // null: the default

constexpr int kPlasmaModels = 6;

class CPlasmaEffect final : public CObjectInterface {
public:
    CPlasmaEffect();
    ~CPlasmaEffect() override;

    // Loads the five blue and five red aura models; the sixth of each row stays empty.
    void Init(platform::gfx::IDirect3DDevice9* device);
    // Nothing of its own per frame: its users drive it.
    void Update() override {}
    void Render() override {}

    void AdvanceFor(float& playTime, int32_t level, int32_t side);
    void DrawFor(int32_t slot);
    void AdvanceModel(float& playTime, CASEModel* model);
    void DrawModelFor(int32_t slot, float& playTime, CASEModel* model,
                      const platform::gfx::D3DXMATRIX& extra);

    CASEModel* blue[kPlasmaModels] = {};
    CASEModel* red[kPlasmaModels] = {};

private:
    CASEModel* ModelFor(int index, int32_t side) const;
};

// The characters' view of the plasma renderer: Animate (state, level, side) and Draw (slot).
class PlasmaMarker final : public MarkerEffect {
public:
    explicit PlasmaMarker(CPlasmaEffect* (*plasma)()) : plasma_(plasma) {}
    void Animate(float& state, int32_t level, int32_t side) override;
    void Draw(int32_t slot, int32_t kind, float height) override;

private:
    CPlasmaEffect* (*plasma_)();
};
