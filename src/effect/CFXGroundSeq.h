#pragma once
// Ground sequences: one textured decal laid flat on the terrain under an effect, its size
// animated by FX events and its period repeated until its owner deletes it (the target arrow,
// the area-buff circle). The owner builds the data (texture, size, life and one of the
// registry's scale curves), gives it to a sequence with Init, keeps the sequence in its list and
// updates and draws the list every frame at its own position.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/EngineForward.h"
#include "effect/CFXElement.h"
#include "effect/FXEvent.h"
#include "platform/gfx/d3dx/D3DXMath.h"

namespace FX {

// A sequence of a list; lists delete their sequences through this interface.
class IFXSeq {
public:
    virtual ~IFXSeq() = default;
    virtual void Update(float seconds) = 0;
    virtual void Render(const platform::gfx::D3DXVECTOR3& position, int value) = 0;
};

class CFXSeqData {
public:
    virtual ~CFXSeqData() = default;
    FXEventSequence* events = nullptr;  // not owned; set before Init
    std::string name;
    rozu::cTexture* texture = nullptr;  // not owned
    float life = 10.0f;                 // a period's length when there are no events
};

class CFXGroundSeqData : public CFXSeqData {
public:
    platform::gfx::D3DXVECTOR3 position{0, 0, 0};
    platform::gfx::D3DXVECTOR3 size{1, 1, 1};  // x the decal's width, y its depth
};

// Draws a texture projected on the ground through four corners in a colour; false when there
// is no ground to draw on. The default draws on the current terrain (the first object of class
// 5); tests record instead.
using GroundDecalDrawer =
    std::function<bool(const platform::gfx::D3DXVECTOR3 (&corners)[4], uint32_t colour,
                       rozu::cTexture* texture)>;
void SetGroundDecalDrawer(GroundDecalDrawer drawer);  // empty: the terrain

class CFXGroundSeq : public IFXSeq {
public:
    CFXGroundSeq() = default;
    ~CFXGroundSeq() override;
    CFXGroundSeq(const CFXGroundSeq&) = delete;
    CFXGroundSeq& operator=(const CFXGroundSeq&) = delete;

    // Takes the data over and starts the first period on the application's device.
    void Init(CFXGroundSeqData* data);
    void ReleaseData();
    void Update(float seconds) override;
    void Render(const platform::gfx::D3DXVECTOR3& position, int value) override;

    const CFXElement& Element() const { return element_; }
    const platform::gfx::D3DXVECTOR3* Corners() const { return corners_; }
    CFXGroundSeqData* Data() const { return data_; }
    // Tests give their own device (Init takes the application's).
    void SetDevice(platform::gfx::IDirect3DDevice9* device) { device_ = device; }

private:
    void ResetElement();
    void ApplyDue(bool onlyAtZero);

    platform::gfx::IDirect3DDevice9* device_ = nullptr;
    platform::gfx::D3DXMATRIX world_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    platform::gfx::D3DXVECTOR3 corners_[4]{};
    CFXGroundSeqData* data_ = nullptr;  // owned
    CFXElement element_;
    size_t cursor_ = 0;  // the first event not yet applied
};

// The sequences of one effect object, owned.
class CFXSeqList {
public:
    CFXSeqList() = default;
    ~CFXSeqList() { Clear(); }
    CFXSeqList(const CFXSeqList&) = delete;
    CFXSeqList& operator=(const CFXSeqList&) = delete;

    void Add(IFXSeq* sequence);
    void Update(float seconds);
    void Render(const platform::gfx::D3DXVECTOR3& position, int value);
    void Clear();
    size_t Size() const { return sequences_.size(); }

private:
    std::vector<std::unique_ptr<IFXSeq>> sequences_;
};

}  // namespace FX
