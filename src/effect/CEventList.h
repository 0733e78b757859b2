#pragma once
// The key-frame tracks of an effect definition: colour, scale, position and rotation keys over
// the emitted thing's age, sampled piecewise-linearly every frame for every live sprite or
// particle. Keys stay in the order they were added; the list never sorts them.
#include <cstddef>
#include <vector>

#include "platform/gfx/d3dx/D3DXMath.h"

// A colour of four float channels, 1.0 being full.
struct FxColor {
    float r = 0, g = 0, b = 0, a = 0;
    bool operator==(const FxColor& o) const {
        return r == o.r && g == o.g && b == o.b && a == o.a;
    }
};

class CEventList {
public:
    struct ColorKey {
        float time;
        FxColor value;
    };
    struct VectorKey {
        float time;
        platform::gfx::D3DXVECTOR3 value;
    };
    struct FloatKey {
        float time;
        float value;
    };

    CEventList() = default;
    virtual ~CEventList() = default;

    // Empties all four tracks; the arrays keep their capacity.
    void Clear();

    void AddColorKey(float time, const FxColor& color);
    void AddScaleKey(float time, const platform::gfx::D3DXVECTOR3& value);
    void AddPosKey(float time, const platform::gfx::D3DXVECTOR3& value);
    void AddRotateKey(float time, float angle);

    // Sampling. An empty track gives (1, 1, 1, 1), (1, 1, 1), (1, 1, 1) and 0; a time at or past
    // the last key (or any time with a single key) gives (0, 0, 0, 0), (1, 1, 1), (1, 1, 1) and 0.
    // Between two keys of equal time the later key's value holds.
    FxColor GetColor(float time) const {  // here, so that the particle loops inline it
        if (colors_.empty())
            return FxColor{1, 1, 1, 1};
        const ColorKey* k = colors_.data();
        for (std::size_t i = 0, n = colors_.size(); i + 1 < n; ++i) {
            const ColorKey& a = k[i];
            const ColorKey& b = k[i + 1];
            if (time < b.time) {
                const float span = b.time - a.time;
                if (span == 0.0f)
                    return b.value;
                const float f = (1.0f / span) * (time - a.time);
                return {a.value.r + (b.value.r - a.value.r) * f,
                        a.value.g + (b.value.g - a.value.g) * f,
                        a.value.b + (b.value.b - a.value.b) * f,
                        a.value.a + (b.value.a - a.value.a) * f};
            }
        }
        return FxColor{0, 0, 0, 0};
    }
    platform::gfx::D3DXVECTOR3 GetScale(float time) const;
    platform::gfx::D3DXVECTOR3 GetPos(float time) const;
    float GetRotate(float time) const;

    const std::vector<ColorKey>& ColorKeys() const { return colors_; }
    const std::vector<VectorKey>& ScaleKeys() const { return scales_; }
    const std::vector<VectorKey>& PosKeys() const { return positions_; }
    const std::vector<FloatKey>& RotateKeys() const { return rotations_; }

private:
    std::vector<ColorKey> colors_;
    std::vector<VectorKey> scales_;
    std::vector<VectorKey> positions_;
    std::vector<FloatKey> rotations_;
};
