#pragma once
// The building blocks of composite effects: IFXObject, the interface every member of a composite
// implements (loaded from its file, cloned, placed by a world matrix each frame, updated and
// drawn), and CFXBillboard, an emitter of camera-facing or fixed quads ("children") driven by key
// tracks and a texture flip-book, read from a billboard definition file ("BILLBOARD:").
//
// Definition files and the composites that name them are install data: a bad value never makes
// an emitter index outside its arrays (frame count and grid are at least 1, the frame stays
// inside the table, the delay is positive).
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/d3dx/D3DXMath.h"

class CASEModel;
class CASEMesh;
namespace rozu {
class cTexture;
}

namespace FX {

// The camera the effects orient and sort by: the game camera when there is one, else the
// pre-game scene's, else the one the view matrix implies.
struct FxCameraPoints {
    platform::gfx::D3DXVECTOR3 eye{0, 0, 0};
    platform::gfx::D3DXVECTOR3 lookAt{0, 0, 1};
};
FxCameraPoints CurrentFxCamera();
// The pre-game screens keep their scene camera here while they show it; Clear when they close.
void SetPreGameCamera(const platform::gfx::D3DXVECTOR3& eye,
                      const platform::gfx::D3DXVECTOR3& lookAt);
void ClearPreGameCamera();

// The application's frame time, which model clocks run on (tests give their own).
float FxShellFrameSeconds();
void SetFxShellFrameSource(std::function<float()> source);  // empty: the frame clock

// "ALPHABLEND" 1 and "ADDBLEND" 2; "BASICBLEND" 0 is the default pair.
struct BlendPair {
    uint32_t src, dest;
};
bool BlendPairOf(int mode, BlendPair& out);  // false for a mode outside 0..2

}  // namespace FX

class IFXObject {
public:
    enum Kind { kBillboard = 0, kMesh = 1 };
    virtual ~IFXObject() = default;

    virtual IFXObject* Clone() = 0;
    virtual bool Update(float dt) = 0;
    virtual bool Render() = 0;
    virtual bool Release() = 0;
    virtual bool Reset() = 0;
    virtual bool Load(const char* path) = 0;
    virtual void SetWorldMatrix(const platform::gfx::D3DXMATRIX& m) = 0;
    virtual void SetEmitRange(const platform::gfx::D3DXVECTOR3&) {}
    virtual bool IsFinished() = 0;
    virtual platform::gfx::D3DXVECTOR3& GetPosition(platform::gfx::D3DXVECTOR3& out) = 0;

    // File name = name and extension of the path, file path = the path; both at most 255 bytes.
    void SetFileName(const char* path);
    const std::string& FilePath() const { return filePath_; }
    const std::string& FileName() const { return fileName_; }
    const std::string& FollowBone() const { return followBone_; }
    void SetFollowBone(std::string_view name);  // at most 255 characters
    int GetKind() const { return kind_; }
    void SetStopEmitting(uint8_t v) { stopEmitting_ = v; }
    uint8_t StopEmitting() const { return stopEmitting_; }
    void SetLoop(uint8_t v) { loop_ = v; }
    uint8_t Loop() const { return loop_; }
    void SetEnabled(uint8_t v) { enabled_ = v; }
    uint8_t Enabled() const { return enabled_; }
    int BoneIndex() const { return boneIndex_; }
    void SetBoneIndex(int i) { boneIndex_ = i; }

protected:
    explicit IFXObject(int kind) : kind_(kind) {}

    std::string fileName_, filePath_;
    std::string followBone_ = "NONE";
    int kind_;
    uint8_t enabled_ = 1;
    uint8_t stopEmitting_ = 0;
    uint8_t loop_ = 1;
    int boneIndex_ = -1;
};

// Key records: times in seconds, or in fractions of a child's life with sync lifetime on.
struct ColorKey {
    float time;
    uint32_t colour;
};
struct DirectionKey {
    float time;
    float x, y, z, speed;
};
struct RotateKey {
    float time;
    float angle;
};
struct ScaleKey {
    float time;
    float x, y;
};

enum BillboardType { kBillboardFacing = 0, kBillboardY = 1, kBillboardGround = 2 };

struct BillboardDefinition {
    std::string effectName, description;
    int32_t maxChildren = 100;
    int32_t childrenPerEmission = 1;
    float emitterLife = 0;
    float childLifeMin = 10.0f, childLifeMax = 10.0f;
    float intervalMin = 0.1f, intervalMax = 0.1f;
    platform::gfx::D3DXVECTOR3 emitPosition{0, 0, 0};
    platform::gfx::D3DXVECTOR3 emitRange{0, 0, 0};
    int32_t blendType = 0;
    int32_t billboardType = 0;
    std::string boneName = "NONE";
    int32_t localSpace = 0;
    std::vector<DirectionKey> directionKeys;
    std::vector<ColorKey> colorKeys;
    std::vector<RotateKey> rotateKeys;
    std::vector<ScaleKey> scaleKeys;
    std::string textureName;      // at most 127 characters
    std::string textureToLoad;    // the same name; this one is loaded
    int32_t divideX = 0, divideY = 0;
    int32_t frameCount = 1;
    float frameDelay = 0.1f;
    int32_t syncLifetime = 1;
    std::string guideFile = "NONE";
    std::string guideObject = "NONE";

    // The values a definition file starts from: every number 0, every text empty, the bone and
    // guide names "NONE".
    static BillboardDefinition FileDefaults();
};

// What reading a definition file's text gave.
enum class BillboardReadResult { kLoaded, kBadHeader };
// Reads the text (already in lines of text mode) into def, which starts from FileDefaults.
BillboardReadResult ReadBillboardText(std::string_view text, BillboardDefinition& def);

// The four track lookups, inline for the per-child update; false when the track has no keys
// (scale: identity then). lo is the last key below t from the front, hi the lowest index of the
// trailing run above t; equal or single keys give key lo's value.
inline uint32_t FxPackChannel(float c) {
    if (c >= 1.0f)
        return 255;
    if (!(c > 0.0f))
        return 0;
    return static_cast<uint32_t>(c * 255.0f + 0.5f);
}

namespace fxtrack {

// lo: the last key below t from the front; hi: the lowest index of the trailing run above t.
template <class K>
inline bool Span(const std::vector<K>& keys, float t, size_t& lo, size_t& hi, float& f) {
    if (keys.empty())
        return false;
    lo = 0;
    for (size_t i = 0; i < keys.size() && keys[i].time < t; ++i)
        lo = i;
    hi = 0;
    for (size_t i = keys.size(); i-- > 0 && keys[i].time > t;)
        hi = i;
    f = 0;
    if (hi != 0 && hi != lo) {
        const float span = keys[hi].time - keys[lo].time;
        if (span != 0 && std::isfinite(span))
            f = 1.0f - (keys[hi].time - t) / span;
        else
            hi = lo;
    } else {
        hi = lo;
    }
    return true;
}

inline float Lerp(float a, float b, float f) {
    return a + f * (b - a);
}

}  // namespace fxtrack

inline bool LookupRotate(const std::vector<RotateKey>& keys, float t, float& angle) {
    size_t lo, hi;
    float f;
    if (!fxtrack::Span(keys, t, lo, hi, f))
        return false;
    angle = fxtrack::Lerp(keys[lo].angle, keys[hi].angle, f);
    return true;
}

inline bool LookupColor(const std::vector<ColorKey>& keys, float t, uint32_t& colour) {
    size_t lo, hi;
    float f;
    if (!fxtrack::Span(keys, t, lo, hi, f))
        return false;
    uint32_t out = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const float a = float(keys[lo].colour >> shift & 255) * 0.003921569f;
        const float b = float(keys[hi].colour >> shift & 255) * 0.003921569f;
        out |= FxPackChannel(fxtrack::Lerp(a, b, f)) << shift;
    }
    colour = out;
    return true;
}

inline bool LookupDirection(const std::vector<DirectionKey>& keys, float t, DirectionKey& out) {
    size_t lo, hi;
    float f;
    if (!fxtrack::Span(keys, t, lo, hi, f))
        return false;
    const DirectionKey &a = keys[lo], &b = keys[hi];
    out = {t, fxtrack::Lerp(a.x, b.x, f), fxtrack::Lerp(a.y, b.y, f), fxtrack::Lerp(a.z, b.z, f), fxtrack::Lerp(a.speed, b.speed, f)};
    return true;
}

inline void LookupScale(const std::vector<ScaleKey>& keys, float t, float& sx, float& sy) {
    size_t lo, hi;
    float f;
    if (!fxtrack::Span(keys, t, lo, hi, f)) {
        sx = sy = 1;
        return;
    }
    sx = fxtrack::Lerp(keys[lo].x, keys[hi].x, f);
    sy = fxtrack::Lerp(keys[lo].y, keys[hi].y, f);
}


struct FrameUV {
    float uv[6][2];
};

struct BillboardChild {
    int32_t alive = 0;
    int32_t spawnCount = 0;
    float age = 0, lifetime = 0;
    platform::gfx::D3DXMATRIX matrix{};
    platform::gfx::D3DXVECTOR3 position{0, 0, 0};
    platform::gfx::D3DXVECTOR3 direction{0, 0, 0};
    float speed = 0;
    float rotation = 0;
    uint32_t colour = 0;
    int32_t frame = 0;
};

// The one quad every child of an emitter is drawn with, rewritten per child.
struct BillboardQuad {
    struct Vertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    BillboardQuad();
    Vertex vertices[6];
    platform::gfx::D3DXMATRIX matrix;
    uint32_t destBlend = 2, srcBlend = 2;
    rozu::cTexture* texture = nullptr;

    void SetColour(uint32_t c);
    void SetUV(const FrameUV& f, float du, float dv);
    void Draw() const;
};

class CFXBillboard final : public IFXObject {
public:
    CFXBillboard();
    ~CFXBillboard() override;
    CFXBillboard(const CFXBillboard&) = delete;
    CFXBillboard& operator=(const CFXBillboard&) = delete;

    IFXObject* Clone() override;
    bool Update(float dt) override;
    bool Render() override;
    bool Release() override;
    bool Reset() override;
    bool Load(const char* path) override;
    void SetWorldMatrix(const platform::gfx::D3DXMATRIX& m) override;
    void SetEmitRange(const platform::gfx::D3DXVECTOR3& range) override { def_.emitRange = range; }
    bool IsFinished() override { return false; }
    platform::gfx::D3DXVECTOR3& GetPosition(platform::gfx::D3DXVECTOR3& out) override;

    void ApplyDefinition(const BillboardDefinition& def);
    void AllocateChildren();
    void BuildFrameUVs();
    void SetBlendType(int type);
    void SetRevision(bool enable, const platform::gfx::D3DXVECTOR3& position,
                     const platform::gfx::D3DXVECTOR3& rotationDegrees,
                     const platform::gfx::D3DXVECTOR3& scale);
    void SetViewMatrix(const platform::gfx::D3DXMATRIX& v) { view_ = v; }
    void SetLocalSpace(int v) { def_.localSpace = v; }

    // What the tests and the composite read.
    const BillboardDefinition& Definition() const { return def_; }
    const std::vector<BillboardChild>& Children() const { return children_; }
    const std::vector<FrameUV>& Frames() const { return frames_; }
    int LiveChildren() const;
    const BillboardQuad& Quad() const { return quad_; }
    const platform::gfx::D3DXMATRIX& WorldMatrix() const { return world_; }
    bool RevisionOn() const { return revisionFlag_ != 0; }
    const platform::gfx::D3DXVECTOR3& RevisionPosition() const { return revPosition_; }
    const platform::gfx::D3DXVECTOR3& RevisionRotation() const { return revRotation_; }
    const platform::gfx::D3DXVECTOR3& RevisionScale() const { return revScale_; }
    CASEModel* GuideModel() const { return guide_; }
    int FrameCount() const { return static_cast<int>(frames_.size()); }

private:
    void SpawnChild(BillboardChild& c);
    void UpdateChild(BillboardChild& c, float dt, const platform::gfx::D3DXMATRIX& facing);
    platform::gfx::D3DXMATRIX Facing() const;
    void ClearGuide();

    BillboardQuad quad_;
    BillboardDefinition def_;
    std::vector<BillboardChild> children_;
    rozu::cTexture* texture_ = nullptr;
    float timer_ = 0, nextInterval_ = 0;
    std::vector<FrameUV> frames_;
    uint32_t srcBlend_ = 2, destBlend_ = 4;
    platform::gfx::D3DXMATRIX world_, view_, revision_;
    int32_t revisionFlag_ = 0;
    platform::gfx::D3DXVECTOR3 revPosition_{0, 0, 0}, revRotation_{0, 0, 0}, revScale_{1, 1, 1};
    std::shared_ptr<CASEModel> guideRef_;  // clones share it; the last one frees it
    CASEModel* guide_ = nullptr;
    CASEMesh* guideNode_ = nullptr;
    int32_t guideShared_ = 0;
    float guideTime_ = 0;
    bool guidePlaying_ = true;
};

// The revision matrix: Translation x RotationX x RotationY x RotationZ x Scaling, degrees.
platform::gfx::D3DXMATRIX RevisionMatrix(const platform::gfx::D3DXVECTOR3& position,
                                         const platform::gfx::D3DXVECTOR3& rotationDegrees,
                                         const platform::gfx::D3DXVECTOR3& scale);

// Install-data files are read as text in lines of at most 255 characters (longer lines come in
// chunks); false when the file cannot be opened.
bool ReadEffectFileLines(const char* path, std::vector<std::string>& lines);
void SplitEffectLines(std::string_view text, std::vector<std::string>& lines);
