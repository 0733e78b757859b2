#pragma once
// The inner-energy states of the martial arts: the meditation ring a character keeps while it
// meditates (CWoonGiJoSik), and the repelling and protective bursts from a source towards
// another object (CBantanGiGong, CHoSinGangGi). The bursts take both placements once, play their
// model once and go; the ring stays where meditation began until its character deletes it.
#include "effect/CAloneDirEffect.h"
#include "effect/CAloneEffect.h"

class CParticleEffect;

// The tick the meditation model repeats from after its first pass: its opening plays once.
constexpr float kMeditationRepeatTick = 11200.0f;

class CWoonGiJoSik final : public CAloneEffect {
public:
    explicit CWoonGiJoSik(int32_t owner);
    ~CWoonGiJoSik() override;
    void Update() override;
    void Render() override;

    CPART_DATA* particles = nullptr;  // owned
};

// The repelling burst; its model comes from the characters' gigong section.
class CBantanGiGong : public CAloneDirEffect {
public:
    CBantanGiGong(int32_t source, int32_t target, int32_t id);
    void Update() override;
    void Render() override;

    CASEModel* model = nullptr;  // shared

protected:
    CBantanGiGong() = default;
    void Place(int32_t source, int32_t target);
    bool SourceGone() const;
};

// The protective burst, of characters and NPCs; its model comes from the enemies' section. It
// also goes when its target leaves (a burst made without a target does not wait for one).
class CHoSinGangGi final : public CBantanGiGong {
public:
    CHoSinGangGi(int32_t source, int32_t target, int32_t id);
    void Render() override;
};
