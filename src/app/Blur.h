#pragma once
// An afterimage trail: a ring of up to 512 translucent quads, each spanned between two points
// given per frame (the base and tip of a moving blade) and the two points of the quad before,
// drawn additively and faded out in about a tenth of a second. Beside it the two box-overlap
// tests. Nothing in the client creates a blur; an owner calls AddSegment once a frame.
#include <cstdint>

#include "framework/OBJECT.h"

constexpr int32_t kBlurClassId = 58;
constexpr int32_t kBlurLayer = 31;
constexpr int kBlurQuads = 512;
constexpr uint32_t kBlurFirstColour = 0x78F77409;   // alpha 120
constexpr uint32_t kBlurSecondColour = 0x28F77409;  // alpha 40
constexpr uint32_t kBlurFvf = 0x42;                 // XYZ | DIFFUSE

struct BlurVertex {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(BlurVertex) == 16);

struct BlurQuad {
    BlurVertex v[4];
    uint8_t active;
};

class Blur : public OBJECT {
public:
    Blur();
    ~Blur() override;

    void AddSegment(float x1, float y1, float z1, float x2, float y2, float z2);
    void Clear();
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    // Fades by the frame's elapsed seconds and draws what is left.
    void Draw();
    void Draw(float elapsedSeconds);
    void DrawQuad(const BlurQuad& quad);

    int count() const { return count_; }
    bool hasContent() const { return hasContent_ != 0; }
    const BlurQuad& quad(int i) const { return quads_[i]; }
    int drawnLastFrame() const { return drawn_; }

private:
    BlurQuad quads_[kBlurQuads] = {};
    int32_t count_ = 0;
    int32_t hasContent_ = 0;
    int drawn_ = 0;
};

// Releases the interface behind the pointer (when set), writes the warning when a count is left,
// nulls the pointer and returns the count.
template <class T>
int ReleaseWithWarning(T** p);
int ReleaseWithWarningCount(int left);  // writes the warning for a non-zero count

// Whether any of box B's eight corners lies inside box A (min/max corners of A, two corners of B).
bool BoxCornerInBox(float aMinX, float aMinY, float aMinZ, float aMaxX, float aMaxY, float aMaxZ,
                    float bX1, float bY1, float bZ1, float bX2, float bY2, float bZ2);
// Whether an edge of box A crosses a face of box B.
bool BoxesIntersect(float aMinX, float aMinY, float aMinZ, float aMaxX, float aMaxY, float aMaxZ,
                    float bX1, float bY1, float bZ1, float bX2, float bY2, float bZ2);

template <class T>
int ReleaseWithWarning(T** p) {
    if (p == nullptr || *p == nullptr)
        return 0;
    const int left = (*p)->Release();
    *p = nullptr;
    return ReleaseWithWarningCount(left);
}
