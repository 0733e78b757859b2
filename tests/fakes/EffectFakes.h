/*
 * Lets a test steer character effects and then inspect them: fields set beforehand choose the
 * answers, and fields read afterwards show what was called. Character code reaches the fakes
 * through the installed manager, which hands out templates, sprites, markers, emitters and effect
 * objects. Those that log write through a plain pointer into the manager's own log, so they must
 * not be called once the manager is gone. Constructed effect objects do not log their calls; they
 * keep what they were told in their own fields.
 */
#pragma once
// A recording stand-in for the effect layer: templates by slot, clones, sprite templates, the
// overhead markers, the two trail emitters and the constructed effect objects, each call written
// to one ordered log. Constructing it installs it as the characters' effect manager; it owns
// every object it made and uninstalls itself when it goes.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "character/CharacterEffects.h"

namespace fakes {

using EffectLog = std::vector<std::string>;

// Serves as template, clone, composite and part effect alike, so the name is what tells their log
// lines apart.
class RecordingFx : public FxComposite {
public:
    RecordingFx(std::string name, EffectLog* log) : name(std::move(name)), log_(log) {}
    FxComposite* Clone() override;
    void AttachToModel(ModelInstance* instance) override;
    void SetLoop(int flag) override;
    void Update(float) override;
    int Render() override;
    bool IsFinished() const override { return finished; }
    bool LoadFile(const std::string& path) override;
    void Release() override;

    std::string name;
    // Nothing in the class changes this; a test sets it to make IsFinished report the end.
    bool finished = false;
    bool loadSucceeds = true;
    int loop = -1;  // -1: never set
    ModelInstance* attached = nullptr;
    std::string loaded;

private:
    EffectLog* log_;
};

// Update answers with ends, which the test sets, and leaves the billboard record untouched. The
// matrices list gains one entry per Update, so its length is the number of updates.
class RecordingSprite : public SpriteTemplate {
public:
    RecordingSprite(std::string name, EffectLog* log) : name(std::move(name)), log_(log) {}
    bool Update(CBILLBOARD_DATA& record, const platform::gfx::D3DXMATRIX& matrix, float) override;
    void Render(const CBILLBOARD_DATA&, const platform::gfx::D3DXMATRIX&) override;
    std::string name;
    bool ends = false;
    std::vector<platform::gfx::D3DXMATRIX> matrices;

private:
    EffectLog* log_;
};

class RecordingMarker : public MarkerEffect {
public:
    RecordingMarker(std::string name, EffectLog* log) : name(std::move(name)), log_(log) {}
    void Animate(float& state, int32_t a, int32_t b) override;
    void Draw(int32_t slot, int32_t kind, float height) override;
    std::string name;
    struct Drawn {
        int32_t slot, kind;
        float height;
        // Both are 0 when no Animate came first.
        int32_t a, b;  // of the Animate before it
    };
    std::vector<Drawn> drawn;

private:
    EffectLog* log_;
    // Carried from the latest Animate into each following Draw, which ties a drawn marker to the
    // values it was animated with.
    int32_t a_ = 0, b_ = 0;
};

class RecordingTrailEmitter : public TrailEmitter {
public:
    RecordingTrailEmitter(std::string name, EffectLog* log) : name(std::move(name)), log_(log) {}
    void AddSegment(float, TrailRecord& record, const platform::gfx::D3DXVECTOR3& a,
                    const platform::gfx::D3DXVECTOR3& b) override;
    void Draw(TrailRecord& record) override;
    void Empty(TrailRecord& record) override;
    struct Segment {
        // For comparing identity; it stays usable only as long as the caller's record does.
        const TrailRecord* record;
        platform::gfx::D3DXVECTOR3 a, b;
    };
    std::string name;
    std::vector<Segment> segments;
    int empties = 0;

private:
    EffectLog* log_;
};

// Setters overwrite, so only the last value of each is seen, while messages pile up in order.
class RecordedEffect : public EffectObject {
public:
    explicit RecordedEffect(const EffectCreation& c) : creation(c) {}
    bool ConstructionFailed() const override { return failed; }
    void SetOwnerCheck(int check) override { ownerCheck = check; }
    void SetKind(int k) override { kind = k; }
    void SetShown(bool s) override { shown = s; }
    void SetPosition(const platform::gfx::D3DXVECTOR3& p) override { position = p; }
    void SetValue(int32_t v) override { value = v; }
    // Answers 1 to every message, whatever its kind.
    intptr_t Message(int k, intptr_t param) override {
        messages.push_back({k, param});
        return 1;
    }
    int32_t Slot() const override { return slot; }

    // A copy of the struct, so the request passed to Create may be a temporary.
    EffectCreation creation;
    bool failed = false, destroyed = false, shown = false;
    // -1 means the setter was never called.
    int ownerCheck = -1, kind = -1;
    // Every object starts with the same slot number; a test that needs to tell slots apart sets
    // its own.
    int32_t value = 0, slot = 77;
    platform::gfx::D3DXVECTOR3 position{0, 0, 0};
    std::vector<std::pair<int, intptr_t>> messages;
};

class RecordingEffects : public CharacterEffectLink {
public:
    RecordingEffects();
    ~RecordingEffects() override;
    // A copy's markers and emitters would still point at the first object's log, and only one of
    // the two would be installed.
    RecordingEffects(const RecordingEffects&) = delete;
    RecordingEffects& operator=(const RecordingEffects&) = delete;

    FxComposite* Template(FxSlot slot, int index, int sub) override;
    SpriteTemplate* Sprite(SpriteSet set, int index) override;
    MarkerEffect* Marker(MarkerKind kind) override;
    // Both emitters are members, so each request returns the same object and its segments add up
    // over the test.
    TrailEmitter* LimbTrailEmitter() override { return &limbEmitter; }
    TrailEmitter* WeaponTrailEmitter() override { return &weaponEmitter; }
    bool IsMissingEffect(int32_t id) override { return missingIds.count(id) != 0; }
    FxComposite* CreateItemPartsEffect(int64_t itemId, int part) override;
    FxComposite* NewComposite() override;
    FxComposite* CreateSetItemEffect(const uint8_t* equipment, size_t size, int faction) override;
    EffectObject* Create(const EffectCreation& creation) override;
    void Destroy(EffectObject* object) override;

    // The template's name ("zone-marker 3", "grade-type 4/2").
    static std::string TemplateName(FxSlot slot, int index, int sub);
    // The creations of one kind, in order (destroyed ones included).
    std::vector<RecordedEffect*> Made(EffectKind kind) const;

    // Declared ahead of the markers and emitters that hold its address, so it is built before them
    // and destroyed after them.
    EffectLog log;
    // Holds names as TemplateName builds them, so an entry has to match that text exactly.
    std::set<std::string> missingTemplates;  // by name
    std::set<int32_t> missingIds;
    std::set<int64_t> glowingItems;  // items with part glows
    std::set<EffectKind> refused;    // Create answers null
    std::set<EffectKind> failing;    // made, but report a construction error
    bool compositesLoad = true;
    // The set-item step effect: made while the first record holds this item (0: never).
    int64_t setItemWorn = 0;
    RecordingMarker plasma{"plasma", &log}, fortune1{"fortune-1", &log},
        fortune2{"fortune-2", &log}, captain{"captain", &log};
    std::set<MarkerKind> missingMarkers;
    RecordingTrailEmitter limbEmitter{"limb-trails", &log}, weaponEmitter{"weapon-trail", &log};
    // Held by pointer so that the addresses given out by Create and Made stay valid as the vector
    // grows. Entries are never removed while the manager lives.
    std::vector<std::unique_ptr<RecordedEffect>> made;

private:
    // Keyed by slot, index and sub, with the slot as its integer value.
    std::map<std::tuple<int, int, int>, std::unique_ptr<RecordingFx>> templates_;
    std::map<std::pair<int, int>, std::unique_ptr<RecordingSprite>> sprites_;
};

}  // namespace fakes
