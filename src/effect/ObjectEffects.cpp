/*
 * Keeps small models that follow a bone of their owner, and a table of models shared by file name.
 * AttachEffect takes a model reference and builds the effect that fits the owner; Update advances
 * the effects and drops each finished one together with its reference. Draw finds the owner again
 * every time and only marks the effect finished when the owner is gone, so the removal comes with
 * the next Update. Effects hold plain pointers into the model table, so a reference has to last as
 * long as its effect.
 */
#include "effect/ObjectEffects.h"

#include <cmath>

#include "character/Pinokio.h"
#include "effect/CFXResource.h"
#include "effect/EffectResourceTables.h"
#include "framework/FrameClock.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/ASEModel.h"
#include "model/D3DModel.h"

namespace gfx = platform::gfx;

namespace {

const gfx::D3DXMATRIX kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

const ModelInstance* InstanceOf(OBJECT* o) {
    return reinterpret_cast<const ModelInstance*>(
        o->OnMessage(PinokioMessage::kInstanceQuery, 0, 0));
}

// The bone's matrix in the instance (its model space); false without such a bone.
bool BoneOf(OBJECT* owner, const char* name, gfx::D3DXMATRIX& out) {
    const auto* m = FindBoneMatrix(InstanceOf(owner), name);
    if (!m)
        return false;
    out = *m;
    return true;
}

gfx::D3DXMATRIX MatrixOf(OBJECT* owner, intptr_t which) {
    const auto* m = reinterpret_cast<const gfx::D3DXMATRIX*>(
        owner->OnMessage(ObjectMessageKind::kPositionQuery, which, 0));
    // An owner that answers with null counts as unturned at the origin.
    return m ? *m : kIdentity;
}

}  // namespace

// ---- the effect objects --------------------------------------------------------------------

void BaseEffectObject::Animate(float seconds) {
    if (!model)
        return;
    // AdvanceTime moves time itself, so the old value is kept to scale the step: from 2.0 to 2.5
    // at speed 2 gives 2.0 + 0.5 * 2 = 3.0.
    const float before = time;
    bool playing = true, looping = loop != 0;
    float restart = 0, unused = 0;
    model->AdvanceTime(seconds, time, playing, looping, restart, unused);
    // Exactly 0 after the advance means a one-shot model has run out. A looping effect at 0 is
    // left there unscaled.
    if (!loop && time == 0)
        finished = 1;
    else if (time != 0)
        time = before + (time - before) * speed;
}

void BaseEffectObject::Place(OBJECT* owner, gfx::D3DXMATRIX& world, gfx::D3DXMATRIX&) {
    gfx::D3DXMATRIX bone;
    if (!BoneOf(owner, bone_, bone))
        return;
    // The bone's offset is added to the owner's own position, and the owner's turn stays: an owner
    // at height 10 with the bone at 12 puts the model at 10 + 12 - 5 = 17.
    world._41 += bone._41;
    world._42 += bone._42 - 5.0f;
    world._43 += bone._43;
}

void PCSwordEffectObject::Place(OBJECT* owner, gfx::D3DXMATRIX& world, gfx::D3DXMATRIX& second) {
    gfx::D3DXMATRIX bone;
    if (!BoneOf(owner, bone_, bone))
        return;
    // Unlike the base version this replaces the position: a bone at height 12 puts the model at 8,
    // wherever the owner's matrix was.
    world._41 = bone._41;
    world._42 = bone._42 - 4.0f;
    world._43 = bone._43;
    // The bone's turn alone: each axis made unit length, no translation.
    second = kIdentity;
    float* rows[3] = {&bone._11, &bone._21, &bone._31};
    float* out[3] = {&second._11, &second._21, &second._31};
    for (int r = 0; r < 3; ++r) {
        const float* a = rows[r];
        // Dividing by the length takes the bone's scale out: the axis (0, 3, 4) has length 5 and
        // becomes (0, 0.6, 0.8). An axis of length 0 is copied as it is, to avoid dividing by
        // zero.
        const float length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        for (int c = 0; c < 3; ++c)
            out[r][c] = length > 0 ? a[c] / length : a[c];
    }
}

void BaseEffectObject::Draw() {
    // No owner pointer is kept between frames; the lookup by id and class notices an owner that
    // has left.
    OBJECT* owner = FindObjectByIdAndClass(ownerId, ownerClass_);
    if (!owner) {
        finished = 1;
        return;
    }
    // A player character out of view is only left undrawn: Update goes on advancing the effect's
    // time.
    if (ownerKind == 1) {
        const auto* pc = dynamic_cast<const Pinokio*>(owner);
        if (pc && pc->m_inView == 0)
            return;
    }
    gfx::D3DXMATRIX world = MatrixOf(owner, 0), second = MatrixOf(owner, 1);
    Place(owner, world, second);
    if (!model)
        return;
    gfx::D3DXMATRIX a = kIdentity, b = kIdentity;
    bool playing = true;
    model->Render(time, world, a, b, second, playing);
}

// ---- the host ------------------------------------------------------------------------------

CObjectEffectMng::CObjectEffectMng() {
    classId = EffectClass::kObjectEffectHost;
    layer = kEffectLayer;
    constructionFailed_ = 0;
}

CObjectEffectMng::~CObjectEffectMng() {
    // The effects' names are needed to give the references back, so this runs before the list is
    // emptied.
    for (auto& e : effects_)
        ReleaseModel(e->modelName);
    effects_.clear();
    models_.clear();  // every model, whatever its count
}

BaseEffectObject* CObjectEffectMng::CreateEffectObject(int32_t owner, int attachKind) {
    if (attachKind == 1)
        return new PCSwordEffectObject;
    if (attachKind != 0)
        return nullptr;
    if (owner == ObjectClassId::kPlayerCharacter)
        return new PCEffectObject;
    if (owner == ObjectClassId::kNpc)
        return new NPCEffectObject;
    return nullptr;
}

BaseEffectObject* CObjectEffectMng::AttachEffect(int32_t slot, const std::string& name,
                                                 int32_t loop, float speed, int attachKind) {
    OBJECT* owner = ObjectAt(slot);
    if (!owner)
        return nullptr;
    // The reference is taken before it is known whether an effect can be made, so each later way
    // out must either store the object or give the reference back.
    CASEModel* model = AcquireModel(name, 1);
    BaseEffectObject* object = CreateEffectObject(owner->classId, attachKind);
    if (!object) {
        ReleaseModel(name);  // refused: the reference goes back with it
        return nullptr;
    }
    object->speed = speed;
    object->loop = loop;
    object->model = model;
    object->modelName = name;
    object->ownerSlot = slot;
    object->ownerId = owner->objectId;
    effects_.emplace_back(object);
    return object;
}

BaseEffectObject* CObjectEffectMng::RemoveEffect(BaseEffectObject* object) {
    if (!object)
        return nullptr;
    for (auto it = effects_.begin(); it != effects_.end(); ++it)
        if (it->get() == object) {
            // Copied because erasing the entry destroys the object that holds the string; the
            // model is released only after its user is gone.
            const std::string name = object->modelName;
            effects_.erase(it);
            ReleaseModel(name);
            return nullptr;
        }
    return object;
}

CASEModel* CObjectEffectMng::AcquireModel(const std::string& name, int16_t releaseMode) {
    auto it = models_.find(name);
    if (it != models_.end()) {
        // A model already in the table keeps the release mode of its first request; the one passed
        // now is ignored.
        ++it->second.references;
        return it->second.model.get();
    }
    SharedModel shared;
    shared.model.reset(LoadEffectModel(device_, FX::CFXResource::TexturePool(),
                                       "..\\datas\\effect\\amd\\" + name));
    if (!shared.model)
        shared.model = std::make_unique<CASEModel>();  // missing: an empty one draws nothing
    shared.references = 1;
    shared.releaseMode = releaseMode;
    CASEModel* model = shared.model.get();
    models_.emplace(name, std::move(shared));
    return model;
}

void CObjectEffectMng::ReleaseModel(const std::string& name) {
    auto it = models_.find(name);
    if (it == models_.end())
        return;
    // The old count is compared, so 1 means this was the last reference. With a release mode other
    // than 1 the entry stays, and the next AcquireModel finds it without loading the file again.
    const int32_t was = it->second.references--;
    if (was == 1 && it->second.releaseMode == 1)
        models_.erase(it);
}

int32_t CObjectEffectMng::References(const std::string& name) const {
    const auto it = models_.find(name);
    return it == models_.end() ? 0 : it->second.references;
}

void CObjectEffectMng::Update() {
    if (DeleteIfConstructionFailed())
        return;
    const float dt = GetFrameClock().deltaSeconds;
    for (auto it = effects_.begin(); it != effects_.end();) {
        BaseEffectObject& e = **it;
        e.Animate(dt);
        if (e.finished) {
            // The reference e ends with the erase, so the name is copied first; erase returns the
            // next entry, which is why the iterator is not stepped here.
            const std::string name = e.modelName;
            it = effects_.erase(it);
            ReleaseModel(name);
        } else {
            ++it;
        }
    }
}

void CObjectEffectMng::Render() {
    if (DeleteIfConstructionFailed())
        return;
    for (auto& e : effects_)
        e->Draw();
}
