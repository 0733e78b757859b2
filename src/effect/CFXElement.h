#pragma once
// One element of an FX ground sequence: what its events change while it ages. The ground
// sequences own elements; the events only set their rates.
#include "platform/gfx/d3dx/D3DXMath.h"

namespace rozu {
class cTexture;
}

namespace FX {

class IFXEvent;

struct CFXElement {
    float age = 0;
    float rotation = 0;
    float rotationRate = 0;
    float life = 0;
    platform::gfx::D3DXVECTOR3 position{0, 0, 0};
    platform::gfx::D3DXVECTOR3 velocity{0, 0, 0};
    platform::gfx::D3DXVECTOR3 size{1, 1, 1};
    platform::gfx::D3DXVECTOR3 sizeRate{0, 0, 0};  // per unit of the age clock
    float color[4] = {1, 1, 1, 1};
    float colorRate[4] = {0, 0, 0, 0};
    rozu::cTexture* texture = nullptr;  // not owned
    IFXEvent* eventCursor = nullptr;    // the next event due, not owned
};

}  // namespace FX
