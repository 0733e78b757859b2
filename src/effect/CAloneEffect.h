#pragma once
// The effects that play on their own at a place or on one object: their common base with the
// admission token and the play clock the animation hold can set, the ground marker at the local
// player's walking destination, and the firework drops over a fire watermelon lying on the
// ground.
#include <vector>

#include "effect/CObjectInterface.h"
#include "model/AniStop.h"

class CASEModel;
namespace FX {
class CFXGroundSeq;
}
namespace rozu {
class cTexture;
}

class CAloneEffect : public CObjectInterface, public AniStopListener {
public:
    CAloneEffect();
    ~CAloneEffect() override;

    // The animation hold keeps the effect on its held frame.
    void SetTime(float ticks) override { playTime = ticks; }

    EffectAdmission* admission = nullptr;  // owned, or none
    bool playing = true;
    float playTime = 0;
    platform::gfx::D3DXMATRIX matrices[3];
    platform::gfx::D3DXVECTOR3 scale;  // left unset, as its users set it
};

// The destination marker: two ground decals at the clicked point. Its owner (the local player)
// keeps one, moves it by writing its position and hides or shows it.
class CArrow final : public CAloneEffect {
public:
    explicit CArrow(const platform::gfx::D3DXVECTOR3& at);
    ~CArrow() override;

    void Update() override;
    void Render() override;
    void SetShown(bool shown) override { visible = shown ? 1 : 0; }
    void SetPosition(const platform::gfx::D3DXVECTOR3& p) override { position = p; }

    std::vector<FX::CFXGroundSeq*> group;  // owned
    platform::gfx::D3DXVECTOR3 position;
    uint8_t visible = 1;

private:
    std::vector<rozu::cTexture*> textures_;  // a reference each
};

// The firework drops looping over a fire watermelon on the ground, for as long as the item
// lies in its slot.
class CFireWatermelonEffect final : public CObjectInterface {
public:
    explicit CFireWatermelonEffect(int32_t itemSlot);

    void Update() override;
    void Render() override;

    CASEModel* model = nullptr;  // shared

private:
    // False (and the effect deleted) when the slot no longer holds a ground item.
    bool OwnerPresent();
};

// The item whose ground object carries the firework drops.
constexpr int64_t kFireWatermelonItem = 1000000178;
