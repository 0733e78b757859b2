#include "effect/ManagerParticleLists.h"

#include <cmath>
#include <cstring>

#include "effect/CFXResource.h"
#include "effect/EffectResourceTables.h"
#include "framework/GameGlobals.h"
#include "framework/OBJECT.h"
#include "framework/ObjectMessage.h"

namespace gfx = platform::gfx;

namespace {
std::unique_ptr<GroundItemParticleList> g_sparkles;
}  // namespace

bool HorizontalDistanceToPlayer(const gfx::D3DXMATRIX& emitter, float& distance) {
    LocalPlayerLink* lp = LocalPlayer();
    OBJECT* me = lp ? lp->PlayerObject() : nullptr;
    if (!me)
        return false;
    float own[3] = {0, 0, 0};
    me->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(own), 0);
    const float dx = emitter._41 - own[0], dz = emitter._43 - own[2];
    distance = std::sqrt(dx * dx + dz * dz);
    return true;
}

void GroundItemParticleList::Load(gfx::IDirect3DDevice9* device) {
    TraceEffectLoad("..\\datas\\effect\\item_part.fx");
    definition_.SetDevice(device, FX::CFXResource::GetInstance().GetParticleVB());
    definition_.LoadScript("..\\datas\\effect\\item_part.fx");
}

void GroundItemParticleList::OnRecord(const int32_t* w, int number) {
    if (!w)
        return;
    const uint64_t id = static_cast<uint32_t>(w[0]) |
                        static_cast<uint64_t>(static_cast<uint32_t>(w[1])) << 32;
    if (number == 114) {
        float p[3];
        std::memcpy(p, &w[5], sizeof p);
        Add(id, {p[0], p[1], p[2]});
    } else if (number == 115 || number == 122) {
        Remove(id);
    }
}

void GroundItemParticleList::Add(uint64_t id, const gfx::D3DXVECTOR3& at) {
    if (instances_.count(id))
        return;  // an id already present keeps its instance
    auto instance = std::make_unique<CPART_DATA>();
    instance->matrix = gfx::D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at.x, at.y, at.z, 1);
    instance->emitting = 1;
    instances_.emplace(id, std::move(instance));
}

void GroundItemParticleList::Remove(uint64_t id) {
    instances_.erase(id);
}

void GroundItemParticleList::Update(float seconds) {
    updated_ = 0;
    for (auto& [id, instance] : instances_) {
        float d = 0;
        if (!HorizontalDistanceToPlayer(instance->matrix, d) || d > kGroundSparkleRange)
            continue;
        definition_.Update(*instance, seconds);
        ++updated_;
    }
}

void GroundItemParticleList::Draw() {
    for (auto& [id, instance] : instances_) {
        float d = 0;
        if (!HorizontalDistanceToPlayer(instance->matrix, d) || d > kGroundSparkleRange)
            continue;
        definition_.Render(*instance);
    }
}

GroundItemParticleList* GroundSparkles() {
    return g_sparkles.get();
}

void CreateGroundSparkles(gfx::IDirect3DDevice9* device) {
    g_sparkles = std::make_unique<GroundItemParticleList>();
    g_sparkles->Load(device);
}

void DeleteGroundSparkles() {
    g_sparkles.reset();
}
