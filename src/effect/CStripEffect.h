#pragma once
// Strip effects: a ribbon between two moving points, such as a sword trail. Every call of
// Process appends the two points as a new cross-section, ages the older ones and drops those
// that expired; Render draws the ribbon as triangle strips whose colour follows each
// cross-section's age. The definition is read from a "PARTICLE_VERTEX:" script and shared; the
// ribbon itself (StripInstance) belongs to its owner.
#include <cstdint>

#include "character/CharacterEffects.h"
#include "core/EngineForward.h"
#include "effect/CEventList.h"
#include "effect/FxScript.h"
#include "platform/gfx/d3dx/D3DXMath.h"

class CStripEffect;

// The keywords of a "PARTICLE_VERTEX:" script.
class StripScriptKind final : public FxScriptKind {
public:
    explicit StripScriptKind(CStripEffect& effect) : effect_(effect) {}
    const char* Header() const override { return "PARTICLE_VERTEX:"; }
    bool Keyword(const FxScriptLine& line) override;
    // "Invalid data: %s, %d, %s" without a line feed.
    void ReportUnknownKeyword(const std::string& keyword, int lineNumber,
                              const char* path) override;

private:
    CStripEffect& effect_;
};

class CStripEffect : public TrailEmitter {
public:
    CStripEffect() = default;
    ~CStripEffect() override;
    CStripEffect(const CStripEffect&) = delete;
    CStripEffect& operator=(const CStripEffect&) = delete;

    // The device and the registry's 60-vertex model buffer.
    int SetDevice(platform::gfx::IDirect3DDevice9* device, rozu::cVertexBuffer* buffer);
    void LoadScript(const char* path);
    // One step of one ribbon; callers may step it several times a frame with points between.
    void Process(float seconds, StripInstance& instance, const platform::gfx::D3DXVECTOR3& first,
                 const platform::gfx::D3DXVECTOR3& second);
    int Render(StripInstance& instance);
    void ReleaseTexture();

    // What the characters call.
    void AddSegment(float frameSeconds, TrailRecord& record, const platform::gfx::D3DXVECTOR3& a,
                    const platform::gfx::D3DXVECTOR3& b) override;
    void Draw(TrailRecord& record) override;
    // Drops every cross-section of the ribbon.
    void Empty(TrailRecord& record) override;

    float life = 4800.0f;
    CEventList events;
    rozu::cTexture* texture = nullptr;  // not drawn with; released with the definition
    platform::gfx::D3DXMATRIX world{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

private:
    platform::gfx::IDirect3DDevice9* device_ = nullptr;
    rozu::cVertexBuffer* buffer_ = nullptr;
};
