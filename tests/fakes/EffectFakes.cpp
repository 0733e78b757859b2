/*
 * Turns effect calls into lines of text in one shared log, so a test can check their order across
 * objects, and keeps details such as matrices and segments in the object called. Templates and
 * sprites are made on the first request for a key and cached, so later requests reach the same
 * object and its recorded state. Clones, composites and part effects are made with new and not
 * kept here, so their lifetime is the caller's.
 */
#include "EffectFakes.h"
#include <cstring>

namespace fakes {

// The clone shares the name and log but starts with default fields: loop, attached and
// loadSucceeds are not carried over from the template.
FxComposite* RecordingFx::Clone() {
    log_->push_back("clone " + name);
    return new RecordingFx(name, log_);
}

void RecordingFx::AttachToModel(ModelInstance* instance) {
    attached = instance;
    log_->push_back("attach " + name);
}

void RecordingFx::SetLoop(int flag) {
    loop = flag;
    log_->push_back("loop " + name + " " + std::to_string(flag));
}

void RecordingFx::Update(float) {
    log_->push_back("update " + name);
}

int RecordingFx::Render() {
    log_->push_back("render " + name);
    return 1;
}

bool RecordingFx::LoadFile(const std::string& path) {
    loaded = path;
    log_->push_back("load " + path);
    return loadSucceeds;
}

// Only logs; the object is not deleted and its fields stay readable.
void RecordingFx::Release() {
    log_->push_back("release " + name);
}

bool RecordingSprite::Update(CBILLBOARD_DATA&, const platform::gfx::D3DXMATRIX& matrix, float) {
    matrices.push_back(matrix);
    log_->push_back("sprite-update " + name);
    return ends;
}

void RecordingSprite::Render(const CBILLBOARD_DATA&, const platform::gfx::D3DXMATRIX&) {
    log_->push_back("sprite-render " + name);
}

void RecordingMarker::Animate(float& state, int32_t a, int32_t b) {
    // Each call adds exactly one, so a state that began at 0 reads 3 after three calls.
    state += 1.0f;
    a_ = a, b_ = b;
    log_->push_back("animate " + name);
}

void RecordingMarker::Draw(int32_t slot, int32_t kind, float height) {
    drawn.push_back({slot, kind, height, a_, b_});
    log_->push_back("draw " + name + " " + std::to_string(kind));
}

void RecordingTrailEmitter::AddSegment(float, TrailRecord& record,
                                       const platform::gfx::D3DXVECTOR3& a,
                                       const platform::gfx::D3DXVECTOR3& b) {
    // Stores the record's address to show which record was used, and adds no log line.
    segments.push_back({&record, a, b});
}

void RecordingTrailEmitter::Draw(TrailRecord&) {
    log_->push_back("draw " + name);
}

void RecordingTrailEmitter::Empty(TrailRecord&) {
    ++empties;
}

RecordingEffects::RecordingEffects() {
    SetCharacterEffectManager(this);
}

RecordingEffects::~RecordingEffects() {
    // Another manager may have been installed since; it is left in place.
    if (CharacterEffectManager() == this)
        SetCharacterEffectManager(nullptr);
}

// Sub appears only for the three grade slots. It is still part of the cache key, so elsewhere two
// subs give two objects with the same name.
std::string RecordingEffects::TemplateName(FxSlot slot, int index, int sub) {
    std::string n = std::string(FxSlotName(slot)) + " " + std::to_string(index);
    if (slot == FxSlot::kGradeType || slot == FxSlot::kGradeLevel || slot == FxSlot::kGradeSpecial)
        n += "/" + std::to_string(sub);
    return n;
}

FxComposite* RecordingEffects::Template(FxSlot slot, int index, int sub) {
    const std::string name = TemplateName(slot, index, sub);
    // Checked before the cache, so a name added late also hides a template that was already made.
    if (missingTemplates.count(name))
        return nullptr;
    auto& t = templates_[{static_cast<int>(slot), index, sub}];
    if (!t)
        t = std::make_unique<RecordingFx>(name, &log);
    return t.get();
}

SpriteTemplate* RecordingEffects::Sprite(SpriteSet set, int index) {
    auto& s = sprites_[{static_cast<int>(set), index}];
    if (!s)
        s = std::make_unique<RecordingSprite>(
            "set" + std::to_string(static_cast<int>(set)) + "-" + std::to_string(index), &log);
    return s.get();
}

MarkerEffect* RecordingEffects::Marker(MarkerKind kind) {
    if (missingMarkers.count(kind))
        return nullptr;
    switch (kind) {
        case MarkerKind::kPlasma:
            return &plasma;
        case MarkerKind::kFortune1:
            return &fortune1;
        case MarkerKind::kFortune2:
            return &fortune2;
        case MarkerKind::kCaptain:
            return &captain;
    }
    return nullptr;
}

FxComposite* RecordingEffects::CreateItemPartsEffect(int64_t itemId, int part) {
    if (!glowingItems.count(itemId))
        return nullptr;
    return new RecordingFx("item-part " + std::to_string(part), &log);
}

FxComposite* RecordingEffects::NewComposite() {
    auto* fx = new RecordingFx("composite", &log);
    // Copied at creation; changing compositesLoad later affects only later composites.
    fx->loadSucceeds = compositesLoad;
    return fx;
}

FxComposite* RecordingEffects::CreateSetItemEffect(const uint8_t* equipment, size_t size,
                                                   int faction) {
    int64_t first = 0;
    // Reads the eight bytes at offsets 8 to 15, hence the minimum of 16; memcpy avoids an
    // unaligned read. A null or shorter buffer leaves 0, which never matches because setItemWorn
    // must be nonzero.
    if (equipment && size >= 16)
        std::memcpy(&first, equipment + 8, sizeof first);
    log.push_back("set-item " + std::to_string(first) + " side " + std::to_string(faction) +
                  " of " + std::to_string(size));
    return setItemWorn != 0 && first == setItemWorn ? new RecordingFx("set-item", &log) : nullptr;
}

EffectObject* RecordingEffects::Create(const EffectCreation& creation) {
    // Logged before the refusal, so a refused creation is in the log but not in made.
    log.push_back(std::string("create ") + EffectKindName(creation.kind) + " " +
                  std::to_string(creation.id));
    if (refused.count(creation.kind))
        return nullptr;
    made.push_back(std::make_unique<RecordedEffect>(creation));
    // A failing kind is still returned and kept; the caller learns of it through
    // ConstructionFailed.
    made.back()->failed = failing.count(creation.kind) != 0;
    return made.back().get();
}

// Marks the object instead of freeing it, so tests can inspect it afterwards. A pointer that is
// not in made changes nothing.
void RecordingEffects::Destroy(EffectObject* object) {
    for (auto& m : made)
        if (m.get() == object) {
            m->destroyed = true;
            log.push_back(std::string("destroy ") + EffectKindName(m->creation.kind));
        }
}

std::vector<RecordedEffect*> RecordingEffects::Made(EffectKind kind) const {
    std::vector<RecordedEffect*> out;
    for (const auto& m : made)
        if (m->creation.kind == kind)
            out.push_back(m.get());
    return out;
}

}  // namespace fakes
