/*
 * Loads, plays, draws and frees the animated decorations of the current map. LoadMapEffects clears
 * the old set, reads the file and makes an object for each named record; the object then keeps its
 * own play time in Update and culls itself by distance and by box in Render. A list of slots with
 * serials finds the effects again, and a cache owns the models they merely point to, so effects
 * have to go before the cache is emptied.
 */
#include "effect/MapEffects.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "app/Startup.h"
#include "core/Texture.h"
#include "effect/CFXResource.h"
#include "effect/EffectResourceTables.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/ASEModel.h"
#include "net/CharParserLinks.h"
#include "platform/fs/FileSystem.h"
#include "world/map/MapNumbers.h"
#include "world/octree/COctree.h"
#include "world/terrain/CTerrain.h"

namespace gfx = platform::gfx;

namespace {

// The models that run slower on the flowing-cloud map.
constexpr int32_t kSlowCloudMap = 4001;
constexpr float kSlowCloudRate = 0.4f;

// A recorded effect: its slot and the serial of the object made there, so that a slot taken
// over by another object after the table deleted the effect is never deleted in its place.
struct Recorded {
    int32_t slot;
    uint64_t serial;
};

std::vector<Recorded>& List() {
    static std::vector<Recorded> list;
    return list;
}

std::map<std::string, std::unique_ptr<CASEModel>>& Cache() {
    static std::map<std::string, std::unique_ptr<CASEModel>> cache;
    return cache;
}

uint32_t g_header = 0;

// Resolves a list entry to its living effect, or null. The serial rejects a later object in the
// same slot, and the class test comes before the cast that depends on it.
CMapEffect* RecordedEffect(const Recorded& r) {
    OBJECT* o = ObjectAt(r.slot);
    if (!o || o->Serial() != r.serial || o->classId != EffectClass::kMapEffect)
        return nullptr;
    return static_cast<CMapEffect*>(o);
}

gfx::D3DXMATRIX Translation(float x, float y, float z) {
    return gfx::D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
}

}  // namespace

CMapEffect::CMapEffect(CASEModel* m, const mapeffects::MapEffectRecord& record)
    : model(m), world(Translation(record.x, record.y, record.z)) {
    classId = EffectClass::kMapEffect;
    play.ResetPlay();
    play.playing = true;
    // Play time counts ticks, not frames: start frame 10 at 160 ticks a frame begins at 1600.
    play.playTime = model ? static_cast<float>(record.startFrame) * model->TicksPerFrame() : 0.0f;
    key = record.key;
    loop = record.loop;
    forward = record.forward;
    enabled = record.animate;
    std::snprintf(name, sizeof name, "%.*s", static_cast<int>(mapeffects::kKeptNameChars),
                  record.name.c_str());
    constructionFailed_ = 0;
}

CMapEffect::~CMapEffect() {
    model = nullptr;  // the cache's
}

void CMapEffect::Update() {
    if (DeleteIfConstructionFailed())
        return;
    if (!model || enabled == 0)
        return;
    float rate = model->FrameSpeed();
    if (GetMapNumber() == kSlowCloudMap &&
        (std::strcmp(name, "liuyun_j_a.amd") == 0 || std::strcmp(name, "liuyun_s_a.amd") == 0))
        rate *= kSlowCloudRate;
    const float ticks = model->TicksPerFrame();
    // Ticks per frame times seconds times frames per second: 160 * 0.02 * 30 moves 96 ticks, or
    // 38.4 at the slow cloud rate.
    const float step = ticks * GetFrameClock().deltaSeconds * rate;
    const float end = ticks * model->LastFrame();
    float& time = play.playTime;
    if (forward == 1) {
        time += step;
        if (time >= end) {
            // Looping keeps the overshoot, so the speed stays even across the seam: with end
            // 16000, a time of 16050 becomes 50. An end that truncates to 0 restarts at 0 instead.
            if (loop)
                time = static_cast<int32_t>(end) != 0 ? time - end : 0.0f;
            else
                time = end;
        }
    } else {
        time -= step;
        if (time <= 0) {
            // The mirror case: with end 16000, -50 becomes 15950. Without looping, or with an end
            // that truncates to 0, the effect rests at 0.
            if (loop && static_cast<int32_t>(end) != 0)
                time += end;
            else
                time = 0;
        }
    }
}

void CMapEffect::Render() {
    if (DeleteIfConstructionFailed())
        return;
    if (!model)
        return;
    if (LocalPlayerLink* lp = LocalPlayer())
        if (OBJECT* p = lp->PlayerObject()) {
            // The query writes the player's position through the pointer packed into the message
            // argument. Height is left out of the distance, and without a player object this test
            // is skipped.
            float own[3] = {0, 0, 0};
            p->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(own), 0);
            const float dx = world._41 - own[0], dz = world._43 - own[2];
            if (std::sqrt(dx * dx + dz * dz) > GetViewDistance())
                return;
        }
    // The terrain relays the box to its octree; without a terrain there is nothing to cull by.
    if (auto* terrain = dynamic_cast<CTerrain*>(FindFirstObjectOfClass(ObjectClassId::kTerrain))) {
        // The box is the model's own, so the world matrix travels with it; an answer of 0 skips
        // the drawing.
        BoxVisibilityQuery q{};
        std::memcpy(q.boxMin, model->BoundsMin(), sizeof q.boxMin);
        std::memcpy(q.boxMax, model->BoundsMax(), sizeof q.boxMax);
        std::memcpy(q.world, &world, sizeof q.world);
        if (terrain->ForwardToOctree(OctreeMessage::kBoxVisible, reinterpret_cast<intptr_t>(&q),
                                     0) == 0)
            return;
    }
    gfx::D3DXMATRIX a(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), b = a, c = a;
    model->Render(play.playTime, world, a, b, c, play.playing);
}

// The cache key is the name exactly as given, so two spellings of one file load two models. The
// result is kept whatever the load gave, so a name is not loaded again until ClearMapEffects.
CASEModel* FindMapEffectModel(const std::string& name) {
    auto& cache = Cache();
    if (auto it = cache.find(name); it != cache.end())
        return it->second.get();
    char path[260];
    std::snprintf(path, sizeof path, "%s\\datas\\effect\\amd\\%s", InstallRoot(), name.c_str());
    CASEModel* m = LoadEffectModel(nullptr, FX::CFXResource::TexturePool(), path);
    cache.emplace(name, std::unique_ptr<CASEModel>(m));
    return m;
}

void ClearMapEffects() {
    // Effects go first because they hold bare pointers into the cache. Entries whose slot has
    // changed hands resolve to null and are passed over.
    for (const Recorded& r : List())
        if (CMapEffect* e = RecordedEffect(r))
            delete e;  // its destructor frees the slot
    List().clear();
    for (auto& [name, model] : Cache())
        model->Destroy();
    Cache().clear();
}

void LoadMapEffects(int32_t fileMap) {
    ClearMapEffects();
    char path[256];
    std::snprintf(path, sizeof path, "%s\\datas\\ZURData\\%d\\%d.M2T", InstallRoot(), fileMap,
                  fileMap);
    std::vector<uint8_t> bytes;
    if (!platform::fs::ReadWholeFile(path, bytes))
        return;
    const mapeffects::MapEffectFileContent file =
        mapeffects::ReadMapEffectFile(bytes.data(), bytes.size());
    g_header = file.header;
    // Either ending is just logged: the complete records before the break still become effects.
    // The + 1 names the broken record itself, the fourth when three were read.
    switch (file.end) {
        case mapeffects::MapEffectFileEnd::kCutRecord:
            LogLine("map effects of %d: the record after %zu is cut short", fileMap,
                    file.records.size());
            break;
        case mapeffects::MapEffectFileEnd::kUnterminatedName:
            LogLine("map effects of %d: the name of record %zu has no end", fileMap,
                    file.records.size() + 1);
            break;
        default:
            break;
    }
    for (const mapeffects::MapEffectRecord& r : file.records) {
        if (r.name.empty())
            continue;
        auto* e = new CMapEffect(FindMapEffectModel(r.name), r);
        if (ObjectAt(e->slotIndex) != e) {
            delete e;  // the table is full: no effect rather than one nobody can find
            continue;
        }
        List().push_back({e->slotIndex, e->Serial()});
    }
}

CMapEffect* FindMapEffectByKey(uint32_t key) {
    for (const Recorded& r : List())
        if (CMapEffect* e = RecordedEffect(r); e && e->key == key)
            return e;
    return nullptr;
}

// Compares addresses and does not read through the argument, so a pointer to an effect already
// deleted may be passed in.
bool IsCurrentMapEffect(const CMapEffect* effect) {
    if (!effect)
        return false;
    for (const Recorded& r : List())
        if (RecordedEffect(r) == effect)
            return true;
    return false;
}

int RecordedMapEffects() {
    return static_cast<int>(List().size());
}

int CachedMapEffectModels() {
    return static_cast<int>(Cache().size());
}
