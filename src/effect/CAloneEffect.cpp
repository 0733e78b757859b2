/*
 * Plays effects that stand alone: a marker of two ground sequences at a fixed point, and a looping
 * model on an item lying on the ground. The marker can be hidden and lasts until its owner deletes
 * it, while the item's effect looks its item up by slot in every Update and Render and deletes
 * itself once the item is gone. As long as constructionFailed_ is set, the first call of either
 * method removes the effect.
 */
#include "effect/CAloneEffect.h"

#include "app/Startup.h"
#include "effect/CFXGroundSeq.h"
#include "effect/CFXResource.h"
#include "effect/EffectResourceTables.h"
#include "framework/FrameClock.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/ASEModel.h"
#include "core/Texture.h"

namespace gfx = platform::gfx;

namespace {
const gfx::D3DXMATRIX kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
const char* const kMarkerTextures[2] = {"..\\datas\\Effect\\target_01.dxt",
                                        "..\\datas\\Effect\\target_02.dxt"};
}  // namespace

CAloneEffect::CAloneEffect() {
    boundIndex = kAloneUnbound;
    for (gfx::D3DXMATRIX& m : matrices)
        m = kIdentity;
}

CAloneEffect::~CAloneEffect() {
    if (admission) {
        admission->Release();
        delete admission;
        admission = nullptr;
    }
}

// ---- CArrow --------------------------------------------------------------------------------

CArrow::CArrow(const gfx::D3DXVECTOR3& at) : position(at) {
    classId = EffectClass::kArrow;
    FX::CFXResource& registry = FX::CFXResource::GetInstance();
    FX::FXEventSequence* events[2] = {&registry.DefaultScaleEventsA(),
                                  &registry.DefaultScaleEventsB()};
    for (int i = 0; i < 2; ++i) {
        auto* data = new FX::CFXGroundSeqData;
        data->life = 10.0f;
        data->position = {0, 0, 0};
        data->size = {6, 6, 6};
        // The sequence is built even when there is no texture. Those that were found are also kept
        // in textures_, because the destructor has to release each of them.
        data->texture = registry.GetTexture(EffectTextureName(kMarkerTextures[i]));
        if (data->texture)
            textures_.push_back(data->texture);
        data->events = events[i];
        auto* seq = new FX::CFXGroundSeq;
        seq->Init(data);
        group.push_back(seq);
    }
    constructionFailed_ = 0;
}

CArrow::~CArrow() {
    // The sequences go first, since their data still points at the textures released below.
    for (FX::CFXGroundSeq* s : group)
        delete s;
    group.clear();
    for (rozu::cTexture* t : textures_)
        t->Release();
}

void CArrow::Update() {
    if (DeleteIfConstructionFailed())
        return;
    // A hidden marker gets no time, so it resumes where it stopped.
    if (!visible)
        return;
    const float dt = GetFrameClock().deltaSeconds;
    for (FX::CFXGroundSeq* s : group)
        s->Update(dt);
}

void CArrow::Render() {
    if (DeleteIfConstructionFailed())
        return;
    if (!visible)
        return;
    for (FX::CFXGroundSeq* s : group)
        s->Render(position, 0);
}

// ---- CFireWatermelonEffect -----------------------------------------------------------------

CFireWatermelonEffect::CFireWatermelonEffect(int32_t itemSlot) {
    classId = EffectClass::kFireWatermelon;
    boundIndex = itemSlot;
    OBJECT* item = ObjectAt(itemSlot);
    if (!item || item->classId != ObjectClassId::kGroundItem)
        return;  // left failed: removed at its first call
    play.ResetPlay();
    model = EffectTables().fireworkDrop;
    if (model)
        constructionFailed_ = 0;
}

// Checks the class too, as another kind of object may have taken the slot. On false the effect has
// already been deleted, so the caller must return at once.
bool CFireWatermelonEffect::OwnerPresent() {
    OBJECT* item = ObjectAt(boundIndex);
    if (item && item->classId == ObjectClassId::kGroundItem)
        return true;
    DeleteSelf();
    return false;
}

void CFireWatermelonEffect::Update() {
    if (DeleteIfConstructionFailed() || !OwnerPresent())
        return;
    if (!play.playing) {
        DeleteSelf();
        return;
    }
    float dt = GetFrameClock().deltaSeconds;
    // The model loops, so it is normally the item's leaving that ends the effect.
    bool loop = true;
    float restart = 0, rate = 30;
    model->AdvanceTime(dt, play.playTime, play.playing, loop, restart, rate);
}

void CFireWatermelonEffect::Render() {
    if (DeleteIfConstructionFailed() || !OwnerPresent())
        return;
    // An item that is not shown only skips the drawing; the effect stays and can appear again.
    if (!IsBoundObjectShown())
        return;
    if (!play.playing) {
        DeleteSelf();
        return;
    }
    OBJECT* item = ObjectAt(boundIndex);
    const auto* world = reinterpret_cast<const gfx::D3DXMATRIX*>(
        item->OnMessage(ObjectMessageKind::kPositionQuery, 0, 0));
    gfx::D3DXMATRIX w = world ? *world : kIdentity;
    gfx::D3DXMATRIX a = kIdentity, b = kIdentity, c = kIdentity;
    model->Render(play.playTime, w, a, b, c, play.playing);
}
