#pragma once
// The effects that show something about one character, pet or spot rather than an attack: the
// glow of an item or skill grade (CGradeUp), the initiation glow, a one-shot effect at a point,
// the crafting effect, the figure effect, the effect over a pet and the weapon flash bound to a
// bone. Each draws one shared model; a grade effect without a model plays a composite instead.
#include "effect/CAloneEffect.h"

class CASEModel;
class CFXManager;

// The grade effects that loop until their owner leaves.
bool IsLoopingGradeUp(int32_t effectId);

class CGradeUp final : public CAloneEffect {
public:
    // mode 0 follows the owner, 1 follows it lifted to its pelvis, 2 stays where it was made;
    // follow 0 takes the owner's matrices once.
    CGradeUp(int32_t owner, int32_t effectId, int32_t mode, bool follow);
    ~CGradeUp() override;
    void Update() override;
    void Render() override;
    void SetOwnerCheck(int check) override;

    int32_t mode = 0;
    uint8_t loop = 0;
    CASEModel* model = nullptr;   // shared
    CFXManager* composite = nullptr;  // owned, only without a model
    uint8_t ownerCheck = 1;
    uint8_t follow = 1;

private:
    void FollowOwner();
};

// The grade glow of the try-on preview: no owner, placed by one matrix (world and second), and
// advanced, drawn and deleted by the window that holds it; the object pass neither moves nor
// draws it. The window asks IsLiveEffect before it deletes it, in case the object table (a map
// change) deleted it first.
class CGradeUp2 final : public CAloneEffect {
public:
    explicit CGradeUp2(const platform::gfx::D3DXMATRIX& placement);
    // The model of the grade-effect number; false (and no model) when there is none.
    bool SetModel(int32_t effectId);
    // One step of the frame time, played once; false once it has finished (or without a model).
    bool Advance();
    // Draws the model where the placement put it; nothing without one.
    void Draw();

    CASEModel* model = nullptr;  // shared
};

// The grade glow stretched on the ground round its owner (the auto-play range ring): it follows
// the owner's world matrix every frame with the scale vector written into its diagonal, and goes
// with the owner or, unless it loops, after one pass.
class CGradeUp3 final : public CAloneEffect {
public:
    CGradeUp3(int32_t owner, int32_t effectId, int32_t mode, uint8_t flag);
    void Update() override;
    void Render() override;
    void SetScale(float x, float y, float z) { scale = {x, y, z}; }

    int32_t mode = 0;
    uint8_t loop = 0;
    CASEModel* model = nullptr;  // shared
    uint8_t ownerCheck = 1;
    uint8_t flag = 0;
};

class CSimpleEffect final : public CAloneEffect {
public:
    CSimpleEffect(int32_t effectId, const platform::gfx::D3DXVECTOR3& at);
    void Update() override;
    void Render() override;

    CASEModel* model = nullptr;  // shared
    platform::gfx::D3DXVECTOR3 position{0, 0, 0};
};

class CEffectInitiation final : public CAloneEffect {
public:
    CEffectInitiation(int32_t owner, int32_t key, int32_t loop);
    void Update() override;
    void Render() override;

    CASEModel* model = nullptr;  // shared
    int32_t loop = 0;

private:
    void Place();
};

// The crafting model of a kind 0..16 (the body-effect table's), null for any other kind.
CASEModel* ManufactureModel(int kind);

class CEffectManufactrue : public CAloneEffect {
public:
    explicit CEffectManufactrue(int32_t owner);
    void Update() override;
    void Render() override;
    void SetKind(int kind) override { this->kind = kind; }

    int32_t kind = 0;
    float ownerTime = 0;  // the owner's animation time, read every frame from its model

protected:
    virtual CASEModel* Model() const { return ManufactureModel(kind); }
    void DrawModel(CASEModel* m);
};

class CFigureEffect final : public CEffectManufactrue {
public:
    CFigureEffect(int32_t owner, int figureKind);
    void Update() override;
    void Render() override;

    uint8_t figureKind = 0;

protected:
    CASEModel* Model() const override;
};

class CPetEffect final : public CAloneEffect {
public:
    explicit CPetEffect(int32_t pet);
    void Render() override;
    // The pet's owner advances it with the pet's kind every frame.
    void AdvancePet(int kind);
    void SetValue(int32_t kind) override { AdvancePet(kind); }

    int32_t kind = -1;
};
// The pet kinds 4..7 have a model; the amount it is lowered below the spine, and whether it
// faces the camera (4, 5) or turns with the pet (6, 7).
CASEModel* PetEffectModel(int kind);

// The weapon flash of kind 0..5 and level 0..5 (kinds 3..5 by level), null out of range.
CASEModel* WeaponFlashModel(int kind, int level);

class CBodyASE final : public CObjectInterface {
public:
    CBodyASE(int32_t owner, const char* bone, int kind, int level);
    void Update() override;
    void Render() override;

    char bone[64] = {};
    CASEModel* model = nullptr;  // shared, or none
};
