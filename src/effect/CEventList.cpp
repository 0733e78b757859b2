/*
 * Keys go in through the Add calls, which append to their track without sorting, and come out
 * through Sample, which scans one track from the front for the pair that encloses the time.
 * Callers must therefore add keys in ascending time.
 */
#include "effect/CEventList.h"

#include <cstddef>

namespace gfx = platform::gfx;

namespace {

gfx::D3DXVECTOR3 Lerp(const gfx::D3DXVECTOR3& a, const gfx::D3DXVECTOR3& b, float f) {
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}
float Lerp(float a, float b, float f) {
    return a + (b - a) * f;
}

// The first pair whose second key lies after the time gives the value; no such pair gives
// `outside`. Keys of equal time would divide by zero: the later key's value is taken there.
template <class Key, class V>
V Sample(const std::vector<Key>& keys, float t, const V& empty, const V& outside) {
    // With keys (0, 1) and (2, 3), time 0.5 gives the factor 1/2 * 0.5 = 0.25 and the value 1.5. A
    // time before the first key gets a negative factor and extends the first segment backwards.
    if (keys.empty())
        return empty;
    for (std::size_t k = 0; k + 1 < keys.size(); ++k) {
        const Key& a = keys[k];
        const Key& b = keys[k + 1];
        if (t < b.time) {
            const float span = b.time - a.time;
            // With ascending keys only the first pair can arrive here: a later equal pair is
            // preceded by one that already answered.
            if (span == 0.0f)
                return b.value;
            return Lerp(a.value, b.value, (1.0f / span) * (t - a.time));
        }
    }
    return outside;
}

const gfx::D3DXVECTOR3 kOnes{1, 1, 1};

}  // namespace

void CEventList::Clear() {
    colors_.clear();
    scales_.clear();
    positions_.clear();
    rotations_.clear();
}

void CEventList::AddColorKey(float time, const FxColor& color) {
    colors_.push_back({time, color});
}
void CEventList::AddScaleKey(float time, const gfx::D3DXVECTOR3& value) {
    scales_.push_back({time, value});
}
void CEventList::AddPosKey(float time, const gfx::D3DXVECTOR3& value) {
    positions_.push_back({time, value});
}
void CEventList::AddRotateKey(float time, float angle) {
    rotations_.push_back({time, angle});
}

gfx::D3DXVECTOR3 CEventList::GetScale(float time) const {
    return Sample(scales_, time, kOnes, kOnes);
}
gfx::D3DXVECTOR3 CEventList::GetPos(float time) const {
    return Sample(positions_, time, kOnes, kOnes);
}
float CEventList::GetRotate(float time) const {
    return Sample(rotations_, time, 0.0f, 0.0f);
}
