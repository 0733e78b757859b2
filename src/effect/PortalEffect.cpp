/*
 * Shows looping portal models at fixed places through one resident object. Init loads the models
 * and then builds the definitions, which find their model by name; AddPortal copies a matching
 * definition into the shown list, and Update and Render walk that list. Definitions and shown
 * portals borrow their model pointers from the model entries, so the models are loaded first and
 * freed last.
 */
#include "effect/PortalEffect.h"

#include <strings.h>

#include "core/Texture.h"
#include "effect/CFXResource.h"
#include "effect/EffectResourceTables.h"
#include "framework/FrameClock.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "model/ASEModel.h"

namespace gfx = platform::gfx;

namespace {

constexpr size_t kPortalNameChars = 63;

struct Definition {
    int32_t number;
    const char* model;
};
constexpr Definition kDefinitions[] = {
    {201, "mzo1.AMD"}, {301, "mzc1.AMD"}, {1101, "mzo2.AMD"}, {1001, "mzc2.AMD"}};
constexpr const char* kModelOrder[] = {"mzc1.AMD", "mzc2.AMD", "mzo1.AMD", "mzo2.AMD"};

bool SameName(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The caller's keys are narrowed just as the stored ones were, so 65537 matches a stored 1 and -1
// matches 65535.
bool SameKeys(const uint16_t (&held)[4], const int32_t (&keys)[4]) {
    for (int i = 0; i < 4; ++i)
        if (held[i] != static_cast<uint16_t>(keys[i]))
            return false;
    return true;
}

const gfx::D3DXMATRIX kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

// The resident object; its destructor clears the pointer.
CPotalEffect* g_portal = nullptr;

}  // namespace

CPotalEffect::CPotalEffect() {
    classId = EffectClass::kPortal;
    constructionFailed_ = 0;
}

CPotalEffect::~CPotalEffect() {
    Release();
    // Only the registered portal clears the pointer; deleting another CPotalEffect leaves it
    // alone.
    if (g_portal == this)
        g_portal = nullptr;
}

// Both lists are appended to, so a second Init without Release would define every name twice, and
// one AddPortal would then show two portals.
void CPotalEffect::Init(gfx::IDirect3DDevice9* device) {
    play.ResetPlay();
    device_ = device;
    for (const char* m : kModelOrder)
        LoadPortalModel(m);
    const int32_t none[4] = {0, 0, 0, 0};
    for (const Definition& d : kDefinitions)
        AddPortalDef(d.number, d.model, 0, 0, 0, none);
}

void CPotalEffect::LoadPortalModel(const std::string& name) {
    auto entry = std::make_unique<PortalModelEntry>();
    entry->name = name.substr(0, kPortalNameChars);
    entry->model.reset(LoadEffectModel(device_, FX::CFXResource::TexturePool(),
                                       "..\\datas\\effect\\amd\\" + entry->name));
    // The entry is kept even when loading gave no model; definitions of that name then carry a
    // null model, which Update and Render skip.
    models_.push_back(std::move(entry));
}

void CPotalEffect::AddPortalDef(int32_t number, const std::string& name, float x, float y,
                                float z, const int32_t (&keys)[4]) {
    auto d = std::make_unique<PortalRecord>();
    d->name = name.substr(0, kPortalNameChars);
    d->number = number;
    d->position = {x, y, z};
    for (int i = 0; i < 4; ++i)
        d->keys[i] = static_cast<uint16_t>(keys[i]);
    // The model is looked up once, here: one loaded later under this name does not reach the
    // definition. The first entry of that name wins.
    for (const auto& m : models_)
        if (SameName(m->name, d->name)) {
            d->model = m->model.get();
            break;
        }
    defs_.push_back(std::move(d));
}

void CPotalEffect::AddPortal(int32_t map, const std::string& name, const gfx::D3DXVECTOR3& at,
                             const int32_t (&keys)[4]) {
    for (const auto& d : defs_) {
        if (!SameName(d->name, name))
            continue;
        // The copy brings the name and model pointer along; number, place and keys are the
        // caller's. A name without a definition adds nothing, and the same call made twice shows
        // two portals.
        auto p = std::make_unique<PortalRecord>(*d);
        p->playTime = 0;
        p->number = map;
        p->position = at;
        for (int i = 0; i < 4; ++i)
            p->keys[i] = static_cast<uint16_t>(keys[i]);
        shown_.push_back(std::move(p));
    }
}

void CPotalEffect::RemovePortal(const std::string& name, const int32_t (&keys)[4]) {
    std::erase_if(shown_, [&](const std::unique_ptr<PortalRecord>& p) {
        return SameName(p->name, name) && SameKeys(p->keys, keys);
    });
}

void CPotalEffect::ClearPortals() {
    shown_.clear();
}

void CPotalEffect::Release() {
    device_ = nullptr;
    // Records go before the models they point to.
    ClearPortals();
    defs_.clear();
    for (auto& m : models_)
        if (m->model)
            m->model->Destroy();
    models_.clear();
}

void CPotalEffect::Update() {
    // The failure test stands first so that enabled is not read once the object has been deleted.
    // While disabled, portals keep their time and stay listed.
    if (DeleteIfConstructionFailed() || !enabled)
        return;
    // One playing flag serves the whole object: when it is off, the object goes with all its
    // portals, and the method returns at once without touching members again.
    if (!play.playing) {
        DeleteSelf();
        return;
    }
    const float dt = GetFrameClock().deltaSeconds;
    for (const auto& p : shown_) {
        p->playTime += dt;
        if (!p->model) {
            // A name without a model entry: said once in the log, not on every frame.
            if (!toldMissing_)
                LogLine("portal %s has no model", p->name.c_str());
            // The flag is shared by all names, so after the first report another portal without a
            // model goes unlogged.
            toldMissing_ = true;
            continue;
        }
        float elapsed = dt, restart = 0, unused = 0;
        bool loop = true;
        p->model->AdvanceTime(elapsed, p->playTime, play.playing, loop, restart, unused);
    }
}

void CPotalEffect::Render() {
    if (DeleteIfConstructionFailed() || !enabled)
        return;
    if (!play.playing) {
        DeleteSelf();
        return;
    }
    for (const auto& p : shown_) {
        if (!p->model)
            continue;
        gfx::D3DXMATRIX world = kIdentity, a = kIdentity, b = kIdentity, c = kIdentity;
        world._41 = p->position.x, world._42 = p->position.y, world._43 = p->position.z;
        p->model->Render(p->playTime, world, a, b, c, play.playing);
    }
}

// The portal forgets itself as it is deleted (whoever deletes it: the destroy sweep, its own
// update), so the pointer is either the live portal or null. A table emptied without deleting
// leaves the portal alive, and the effect manager still deletes it at its end.
CPotalEffect* ResidentPortal() {
    return g_portal;
}

void CreateResidentPortal(gfx::IDirect3DDevice9* device) {
    // An existing portal is kept with the device it was given; to change the device, delete it
    // first.
    if (ResidentPortal())
        return;
    auto* p = new CPotalEffect;
    p->Init(device);
    g_portal = p;
}

void DeleteResidentPortal() {
    if (CPotalEffect* p = ResidentPortal())
        delete p;
    g_portal = nullptr;
}
