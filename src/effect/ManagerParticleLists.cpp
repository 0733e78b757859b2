/*
 * Keeps the running particle instances of three emitters: ground drops keyed by item id, NPCs
 * keyed by slot, and fireworks keyed by a 64-bit number. The instances of a list share its
 * particle definitions and differ in their own matrix and state; Update advances them and Draw
 * renders them. Distance to the local player is measured on the ground plane and limits the
 * drawing, and the updating too except for fireworks. The ground and NPC lists live in file-level
 * owners, so their accessors return null before creation and after deletion.
 */
#include "effect/ManagerParticleLists.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "character/CharacterEffects.h"
#include "effect/CFXResource.h"
#include "effect/EffectResourceTables.h"
#include "framework/GameGlobals.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "npc/NPC1.h"

namespace gfx = platform::gfx;

namespace {
std::unique_ptr<GroundItemParticleList> g_sparkles;
std::unique_ptr<NpcParticleList> g_npcParticles;

// The offset sits in the fourth row, which is where HorizontalDistanceToPlayer reads it back as
// _41 and _43.
gfx::D3DXMATRIX Translation(const gfx::D3DXVECTOR3& at) {
    return gfx::D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at.x, at.y, at.z, 1);
}

bool InRange(const gfx::D3DXMATRIX& emitter, float limit) {
    float d = 0;
    // Without a local player nothing counts as in range, so d is not looked at.
    return HorizontalDistanceToPlayer(emitter, d) && d <= limit;
}

// The NPC in a slot of 0..9999, null for another slot or an empty one.
OBJECT* NpcAt(int32_t slot) {
    return slot >= 0 && slot < kNpcParticleSlots ? ObjectAt(slot) : nullptr;
}

// With both arguments zero the position query answers with a pointer to a matrix, returned as an
// integer. On a null answer out keeps its old value, so an instance stays where it last was.
bool WorldMatrixOf(OBJECT* o, gfx::D3DXMATRIX& out) {
    const auto* m = reinterpret_cast<const gfx::D3DXMATRIX*>(
        o->OnMessage(ObjectMessageKind::kPositionQuery, 0, 0));
    if (!m)
        return false;
    out = *m;
    return true;
}

// The local player's horizontal position, asked once per pass; false without a local player.
bool PlayerXZ(float& x, float& z) {
    LocalPlayerLink* lp = LocalPlayer();
    OBJECT* me = lp ? lp->PlayerObject() : nullptr;
    if (!me)
        return false;
    // Here the same query is given an array to fill with x, y and z; the height is dropped.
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

// A 114 record must hold at least eight words: the id in words 0 and 1, low half first, and the
// position as float bits in words 5 to 7.
void GroundItemParticleList::OnRecord(const int32_t* w, int number) {
    if (!w)
        return;
    // Each half passes through uint32_t first, otherwise a negative low word would sign-extend and
    // overwrite the high half. Words -1 and 1 give 0x1FFFFFFFF.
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

// Binary search, so ids_ must stay in ascending order. The result is the insertion place when the
// id is absent and may equal the size, so callers test both the bound and the id.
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
    // The four arrays run in parallel: entry i of each belongs to the same drop. They must be
    // inserted into and erased from at the same index, or positions and instances would drift
    // apart.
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
    // Comparing squares spares a square root for each drop.
    const float limit = kGroundSparkleRange * kGroundSparkleRange;
    const float* px = xs_.data();
    const float* pz = zs_.data();
    const size_t n = xs_.size();
    // No branch: a pass whose drops are all far costs this one straight loop, four places at a
    // time with a count each so that the tests do not wait on one another.
    int counts[4] = {0, 0, 0, 0};
    size_t i = 0;
    // With ten drops this takes two blocks of four, and the loop below takes the last two.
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

// Must stay the same test as in CountNear, because Update and Draw skip their whole pass when that
// count is zero.
bool GroundItemParticleList::Near(size_t i, float x, float z) const {
    const float dx = xs_[i] - x, dz = zs_[i] - z;
    return dx * dx + dz * dz <= kGroundSparkleRange * kGroundSparkleRange;
}

void GroundItemParticleList::Update(float seconds) {
    // Cleared before the early returns, so a pass without a player or without near drops reports
    // 0. Drops out of range are not advanced and resume from their old state when the player comes
    // near.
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

// Asks for the position again and does not reuse the choice made in Update, so a drop can be drawn
// without having been updated in that frame.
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
    // A second call replaces the list, dropping the instances it held.
    g_sparkles = std::make_unique<GroundItemParticleList>();
    g_sparkles->Load(device);
}

void DeleteGroundSparkles() {
    g_sparkles.reset();
}

// ---- NPC particles -------------------------------------------------------------------------

void NpcParticleList::Load(gfx::IDirect3DDevice9* device) {
    TraceEffectLoad("..\\datas\\effect\\npc_part.fx");
    definition_.SetDevice(device, FX::CFXResource::GetInstance().GetParticleVB());
    definition_.LoadScript("..\\datas\\effect\\npc_part.fx");
}

CPART_DATA* NpcParticleList::Find(int32_t slot) const {
    const auto it = instances_.find(slot);
    return it == instances_.end() ? nullptr : it->second.get();
}

// An empty or out-of-range slot and a slot that already has an instance are ignored, so a repeated
// call does not restart the particles.
void NpcParticleList::Add(int32_t slot) {
    OBJECT* npc = NpcAt(slot);
    if (!npc || instances_.count(slot))
        return;
    auto instance = std::make_unique<CPART_DATA>();
    WorldMatrixOf(npc, instance->matrix);
    instance->emitting = 1;
    instances_.emplace(slot, std::move(instance));
}

void NpcParticleList::Remove(int32_t slot) {
    instances_.erase(slot);
}

void NpcParticleList::Follow(int32_t slot, float seconds) {
    OBJECT* npc = NpcAt(slot);
    CPART_DATA* instance = npc ? Find(slot) : nullptr;
    if (!instance)
        return;
    // The matrix is refreshed before the range test and even when the NPC is far away, so the test
    // uses the current position.
    WorldMatrixOf(npc, instance->matrix);
    if (InRange(instance->matrix, kNpcParticleRange))
        definition_.Update(*instance, seconds);
}

// Uses the matrices stored by Add or Follow and does not ask the NPCs again. Follow advances its
// instance too, so calling both for one slot in a frame advances it twice.
void NpcParticleList::Update(float seconds) {
    for (auto& [slot, instance] : instances_)
        if (InRange(instance->matrix, kNpcParticleRange))
            definition_.Update(*instance, seconds);
}

void NpcParticleList::Draw() {
    drawn_ = 0;
    for (auto& [slot, instance] : instances_) {
        if (!InRange(instance->matrix, kNpcParticleRange))
            continue;
        OBJECT* o = NpcAt(slot);
        const auto* npc = dynamic_cast<const NPC1*>(o);
        // An emptied slot gives a null object, for which the cast is null as well. An object that
        // is not an NPC1 has no dead flag to test and is drawn.
        if (!o || (npc && npc->dead))
            continue;
        definition_.Render(*instance);
        ++drawn_;
    }
}

NpcParticleList* NpcParticles() {
    return g_npcParticles.get();
}

void CreateNpcParticles(gfx::IDirect3DDevice9* device) {
    g_npcParticles = std::make_unique<NpcParticleList>();
    g_npcParticles->Load(device);
}

void DeleteNpcParticles() {
    g_npcParticles.reset();
}

// ---- Fireworks -----------------------------------------------------------------------------

CPART_DATA* FireworkLauncher::Find(uint64_t key) const {
    const auto it = instances_.find(key);
    return it == instances_.end() ? nullptr : it->second.get();
}

FireworkFlight* FireworkLauncher::Flight(uint64_t key) {
    const auto it = flights_.find(key);
    return it == flights_.end() ? nullptr : &it->second;
}

// Creates an instance and a flight under the same key; Update and Draw need both. A key still in
// the air is left alone.
void FireworkLauncher::Launch(uint64_t key, const gfx::D3DXVECTOR3& at,
                              const gfx::D3DXMATRIX& orientation) {
    if (instances_.count(key))
        return;
    auto instance = std::make_unique<CPART_DATA>();
    instance->matrix = Translation(at);
    instance->emitting = 1;
    instances_.emplace(key, std::move(instance));
    FireworkFlight f;
    f.position = at;
    const gfx::D3DXVECTOR3 up(0, 0.8f, -1.0f);
    // Only the rotation part of the orientation is applied, not its offset. With an identity
    // matrix the length is about 1.281 and the direction becomes about (0, 0.625, -0.781).
    gfx::D3DXVECTOR3 d(up.x * orientation._11 + up.y * orientation._21 + up.z * orientation._31,
                       up.x * orientation._12 + up.y * orientation._22 + up.z * orientation._32,
                       up.x * orientation._13 + up.y * orientation._23 + up.z * orientation._33);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A matrix that maps the vector to zero leaves it at zero instead of dividing by zero.
    if (length > 0)
        d = gfx::D3DXVECTOR3(d.x / length, d.y / length, d.z / length);
    f.direction = d;
    flights_[key] = f;
}

void FireworkLauncher::Update(float dt) {
    // Ended keys are gathered first, since erasing from the map inside the loop over it would
    // invalidate the loop's iterator.
    std::vector<uint64_t> ended;
    for (auto& [key, instance] : instances_) {
        FireworkFlight* f = Flight(key);
        if (!f)
            continue;  // a broken entry: the others still fly
        const float h = static_cast<float>(EffectRandom() % 10) * 0.1f;
        // For a non-negative random number h is 0, 0.1 and so on to 0.9. While direction.y is
        // above 0.5 no roll can set off the burst; at 0 about half of them do, and below -0.4
        // every one does. The explosion therefore comes at a varying moment as the climb flattens.
        if (h - 0.5f < -f->direction.y) {
            if (!f->exploded)
                PlayCharacterSound("fire_02.wav", &instance->matrix);
            f->exploded = 1;
        }
        if (!f->exploded) {
            f->position.x += f->direction.x * 100.0f * dt;
            f->position.y += f->direction.y * 100.0f * dt;
            f->position.z += f->direction.z * 100.0f * dt;
            // Only y is lowered and the direction is not normalized again, so the speed changes
            // along the arc. The position above still used the old y.
            f->direction.y -= 0.1f * dt;
        } else {
            instance->emitting = 0;
        }
        instance->matrix = Translation(f->position);
        if (!f->exploded) {
            if (shot_)
                shot_->Update(*instance, dt);
            // Set after the shot's update, so a firework still flying is not taken as ended below.
            // After the explosion this is no longer forced, and the entry goes once visible is 0.
            instance->visible = 1;
        } else if (burst_) {
            burst_->Update(*instance, dt);
        }
        if (instance->visible == 0)
            ended.push_back(key);
    }
    for (uint64_t key : ended) {
        instances_.erase(key);
        flights_.erase(key);
    }
}

void FireworkLauncher::Draw() {
    drawn_ = 0;
    for (auto& [key, instance] : instances_) {
        if (!InRange(instance->matrix, kFireworkRange))
            continue;
        const FireworkFlight* f = Flight(key);
        if (!f)
            continue;
        CParticleEffect* definition = f->exploded ? burst_ : shot_;
        if (definition)
            definition->Render(*instance);
        // Counts in-range flights, including one whose definition is null and so renders nothing.
        ++drawn_;
    }
}
