#pragma once
// Flip-book animations on one camera-facing quad: a sequence of textures, each shown for its
// own duration, looping or played once (CAniSequence), and the billboard that places a sequence
// in the world, turns it towards the camera and sizes it (CAniBillboard). Sequences and their
// billboards are built once and shared; the owners advance them with their own clocks.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/EngineForward.h"
#include "platform/gfx/d3dx/D3DXMath.h"

class CAniSequence {
public:
    struct Frame {
        rozu::cTexture* texture = nullptr;  // the registry's, with a reference of the frame
        float duration = 0;                 // seconds, above 0
    };

    CAniSequence() = default;
    virtual ~CAniSequence();
    CAniSequence(const CAniSequence&) = delete;
    CAniSequence& operator=(const CAniSequence&) = delete;

    int Init(platform::gfx::IDirect3DDevice9* device, rozu::cVertexBuffer* buffer);
    // A frame of the effect folder's texture of that name; false when none was added (no
    // device, a duration not above 0, or no such registered texture).
    bool AddFrame(const char* fileName, float duration);
    void ClearFrames();
    // Chooses the frame for the time since the animation began; past the last frame the time
    // goes back to 0.
    void Update(float& time);
    // Draws the chosen frame; false when there is nothing to draw any more.
    bool Render(const platform::gfx::D3DXMATRIX& world);

    bool loop = false;
    uint32_t currentFrame = 0;  // one for every owner of the sequence
    const std::vector<std::unique_ptr<Frame>>& Frames() const { return frames_; }

private:
    rozu::cVertexBuffer* buffer_ = nullptr;
    platform::gfx::IDirect3DDevice9* device_ = nullptr;
    std::vector<std::unique_ptr<Frame>> frames_;
};

class CAniBillboard {
public:
    CAniBillboard(platform::gfx::IDirect3DDevice9* device, bool loopFlag);

    // Also gives the sequence the billboard's loop flag.
    void SetSequence(CAniSequence* sequence);
    void SetPosition(float x, float y, float z) { position = {x, y, z}; }
    void SetSize(float value) { size = value; }
    void SetLoop(bool value) { loop = value; }

    void Update(float& time);
    // Draws the sequence facing the camera; true when there is no sequence.
    bool Render();

    platform::gfx::IDirect3DDevice9* device;
    platform::gfx::D3DXMATRIX camera{}, scale{}, translation{};
    platform::gfx::D3DXMATRIX rotation{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool loop;
    float size = 1.0f;
    // Moved one unit towards the camera by every draw: owners set it before each one.
    platform::gfx::D3DXVECTOR3 position{0, 0, 0};
    CAniSequence* sequence = nullptr;  // not owned
};
