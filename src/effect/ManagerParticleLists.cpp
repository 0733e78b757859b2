#include "effect/ManagerParticleLists.h"

#include <algorithm>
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

// The local player's horizontal position, asked once per pass; false without a local player.
bool PlayerXZ(float& x, float& z) {
    LocalPlayerLink* lp = LocalPlayer();
    OBJECT* me = lp ? lp->PlayerObject() : nullptr;
    if (!me)
        return false;
    float own[3] = {0, 0, 0};
    me->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(own), 0);
    x = own[0], z = own[2];
    return true;
}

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

size_t GroundItemParticleList::IndexOf(uint64_t id) const {
    return static_cast<size_t>(std::lower_bound(ids_.begin(), ids_.end(), id) - ids_.begin());
}

CPART_DATA* GroundItemParticleList::Find(uint64_t id) const {
    const size_t i = IndexOf(id);
    return i < ids_.size() && ids_[i] == id ? instances_[i].get() : nullptr;
}

void GroundItemParticleList::Add(uint64_t id, const gfx::D3DXVECTOR3& at) {
    const size_t i = IndexOf(id);
    if (i < ids_.size() && ids_[i] == id)
        return;  // an id already present keeps its instance
    auto instance = std::make_unique<CPART_DATA>();
    instance->matrix = gfx::D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at.x, at.y, at.z, 1);
    instance->emitting = 1;
    ids_.insert(ids_.begin() + static_cast<std::ptrdiff_t>(i), id);
    xs_.insert(xs_.begin() + static_cast<std::ptrdiff_t>(i), at.x);
    zs_.insert(zs_.begin() + static_cast<std::ptrdiff_t>(i), at.z);
    instances_.insert(instances_.begin() + static_cast<std::ptrdiff_t>(i), std::move(instance));
}

void GroundItemParticleList::Remove(uint64_t id) {
    const size_t i = IndexOf(id);
    if (i >= ids_.size() || ids_[i] != id)
        return;
    ids_.erase(ids_.begin() + static_cast<std::ptrdiff_t>(i));
    xs_.erase(xs_.begin() + static_cast<std::ptrdiff_t>(i));
    zs_.erase(zs_.begin() + static_cast<std::ptrdiff_t>(i));
    instances_.erase(instances_.begin() + static_cast<std::ptrdiff_t>(i));
}

size_t GroundItemParticleList::CountNear(float x, float z) const {
    const float limit = kGroundSparkleRange * kGroundSparkleRange;
    const float* px = xs_.data();
    const float* pz = zs_.data();
    const size_t n = xs_.size();
    // No branch: a pass whose drops are all far costs this one straight loop, four places at a
    // time with a count each so that the tests do not wait on one another.
    int counts[4] = {0, 0, 0, 0};
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k) {
            const float dx = px[i + k] - x, dz = pz[i + k] - z;
            counts[k] += dx * dx + dz * dz <= limit;
        }
    for (; i < n; ++i) {
        const float dx = px[i] - x, dz = pz[i] - z;
        counts[0] += dx * dx + dz * dz <= limit;
    }
    return static_cast<size_t>(counts[0] + counts[1] + counts[2] + counts[3]);
}

bool GroundItemParticleList::Near(size_t i, float x, float z) const {
    const float dx = xs_[i] - x, dz = zs_[i] - z;
    return dx * dx + dz * dz <= kGroundSparkleRange * kGroundSparkleRange;
}

void GroundItemParticleList::Update(float seconds) {
    updated_ = 0;
    float x = 0, z = 0;
    if (!PlayerXZ(x, z))
        return;
    if (CountNear(x, z) == 0)
        return;
    for (size_t i = 0; i < ids_.size(); ++i)
        if (Near(i, x, z)) {
            definition_.Update(*instances_[i], seconds);
            ++updated_;
        }
}

void GroundItemParticleList::Draw() {
    float x = 0, z = 0;
    if (!PlayerXZ(x, z))
        return;
    if (CountNear(x, z) == 0)
        return;
    for (size_t i = 0; i < ids_.size(); ++i)
        if (Near(i, x, z))
            definition_.Render(*instances_[i]);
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
