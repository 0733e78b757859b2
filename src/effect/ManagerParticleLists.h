#pragma once
// The particle effects the effect manager runs itself: a sparkle over every item lying on the
// ground, keyed by the item's 64-bit id; a particle effect on the NPCs that own one, keyed by
// their slot; and the fireworks a character sets off, rising, then bursting. Only instances near
// the local player are advanced and drawn; the others cost their distance test alone.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "effect/CParticleEffect.h"

namespace platform::gfx {
class IDirect3DDevice9;
}

constexpr float kGroundSparkleRange = 150.0f;
constexpr float kNpcParticleRange = 200.0f;
constexpr float kFireworkRange = 250.0f;
constexpr int32_t kNpcParticleSlots = 10000;

// The horizontal distance from the local player to the emitter; false without a local player
// (then nothing is in range).
bool HorizontalDistanceToPlayer(const platform::gfx::D3DXMATRIX& emitter, float& distance);

class GroundItemParticleList {
public:
    // The definition: "..\datas\effect\item_part.fx" (an empty one when the script is missing).
    void Load(platform::gfx::IDirect3DDevice9* device);
    // Message 1006's records: 114 adds (id from words 0 and 1, position from words 5 to 7),
    // 115 and 122 remove; other numbers do nothing.
    void OnRecord(const int32_t* words8, int number);
    void Add(uint64_t id, const platform::gfx::D3DXVECTOR3& at);
    void Remove(uint64_t id);
    void Clear() {
        ids_.clear();
        xs_.clear();
        zs_.clear();
        instances_.clear();
    }
    // Every instance within 150 of the player is advanced, then drawn.
    void Update(float seconds);
    void Draw();

    size_t Count() const { return ids_.size(); }
    // The instance of that id, null when there is none.
    CPART_DATA* Find(uint64_t id) const;
    CParticleEffect& Definition() { return definition_; }
    int UpdatedLastFrame() const { return updated_; }

private:
    size_t IndexOf(uint64_t id) const;  // where the id is or would go
    // How many instances lie within range of (x, z), and whether instance i does.
    size_t CountNear(float x, float z) const;
    bool Near(size_t i, float x, float z) const;

    CParticleEffect definition_;
    // Kept in id order side by side: the emitters' horizontal places apart from the instances,
    // so that the range test of a pass walks one small array.
    std::vector<uint64_t> ids_;
    std::vector<float> xs_, zs_;  // each emitter's horizontal place
    std::vector<std::unique_ptr<CPART_DATA>> instances_;
    int updated_ = 0;
};

// The list of the current effect manager (made with it, emptied when it goes); null outside
// the world.
GroundItemParticleList* GroundSparkles();
void CreateGroundSparkles(platform::gfx::IDirect3DDevice9* device);
void DeleteGroundSparkles();

// The particle effect of each NPC whose type query answers 3, keyed by its slot.
class NpcParticleList {
public:
    // The definition: "..\datas\effect\npc_part.fx".
    void Load(platform::gfx::IDirect3DDevice9* device);
    // A slot outside 0..9999 or an empty one gets nothing; an instance already there stays.
    void Add(int32_t slot);
    void Remove(int32_t slot);
    // The NPC was placed: its instance takes the NPC's world matrix and, within range, advances
    // once more. The other NPCs' instances are left alone.
    void Follow(int32_t slot, float seconds);
    // Every instance within 200 advances; drawing also needs the NPC present and not dead.
    void Update(float seconds);
    void Draw();
    void Clear() { instances_.clear(); }

    size_t Count() const { return instances_.size(); }
    CPART_DATA* Find(int32_t slot) const;
    CParticleEffect& Definition() { return definition_; }
    int DrawnLastFrame() const { return drawn_; }

private:
    CParticleEffect definition_;
    std::map<int32_t, std::unique_ptr<CPART_DATA>> instances_;
    int drawn_ = 0;
};

// One firework's flight: where it is, where it heads (a unit vector at launch) and whether it
// has burst.
struct FireworkFlight {
    platform::gfx::D3DXVECTOR3 position{0, 0, 0};
    platform::gfx::D3DXVECTOR3 direction{0, 0, 0};
    int32_t exploded = 0;
};

// One colour of fireworks: the rising shot and the burst (the manager's definitions), the
// running fireworks and their flights.
class FireworkLauncher {
public:
    void SetDefinitions(CParticleEffect* shot, CParticleEffect* burst) {
        shot_ = shot;
        burst_ = burst;
    }
    // A key already present keeps its firework. The direction is (0, 0.8, -1) turned by the
    // orientation and made unit length.
    void Launch(uint64_t key, const platform::gfx::D3DXVECTOR3& at,
                const platform::gfx::D3DXMATRIX& orientation);
    // Each firework rises and slows until it bursts (never while its direction's y is 0.5 or
    // more, always below -0.4); a burst that has ended is removed after the pass. A firework
    // without a flight is skipped, the others go on.
    void Update(float seconds);
    void Draw();
    void Clear() {
        instances_.clear();
        flights_.clear();
    }

    size_t Count() const { return instances_.size(); }
    CPART_DATA* Find(uint64_t key) const;
    FireworkFlight* Flight(uint64_t key);
    // Drops a firework's flight and keeps its instance (how a broken entry looks; tests).
    void ForgetFlight(uint64_t key) { flights_.erase(key); }
    int DrawnLastFrame() const { return drawn_; }

private:
    CParticleEffect* shot_ = nullptr;   // the manager's
    CParticleEffect* burst_ = nullptr;  // the manager's
    std::map<uint64_t, std::unique_ptr<CPART_DATA>> instances_;
    std::map<uint64_t, FireworkFlight> flights_;
    int drawn_ = 0;
};

// The NPC list of the current effect manager (made with it, emptied when it goes); null outside
// the world.
NpcParticleList* NpcParticles();
void CreateNpcParticles(platform::gfx::IDirect3DDevice9* device);
void DeleteNpcParticles();
