#pragma once
// The particle effects the effect manager runs itself: a sparkle over every item lying on the
// ground, keyed by the item's 64-bit id. Only instances near the local player are advanced and
// drawn; the others cost their distance test alone.
#include <cstdint>
#include <memory>
#include <vector>

#include "effect/CParticleEffect.h"

namespace platform::gfx {
class IDirect3DDevice9;
}

constexpr float kGroundSparkleRange = 150.0f;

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
