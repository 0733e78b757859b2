#pragma once
// A local player standing at a chosen point: its object answers the position query (1002) with
// a world matrix whose translation is the point.
#include "framework/GameGlobals.h"
#include "framework/OBJECT.h"
#include "framework/ObjectMessage.h"
#include "platform/gfx/d3dx/D3DXMath.h"

namespace worldtest {

class FakeWorldPlayer final : public OBJECT, public LocalPlayerLink {
public:
    FakeWorldPlayer() : OBJECT(true) { platform::gfx::D3DXMatrixIdentity(&world); }
    void MoveTo(float x, float y, float z) {
        world._41 = x;
        world._42 = y;
        world._43 = z;
    }
    intptr_t OnMessage(int kind, intptr_t, intptr_t) override {
        return kind == ObjectMessageKind::kPositionQuery ? reinterpret_cast<intptr_t>(&world) : 0;
    }
    OBJECT* PlayerObject() override { return this; }
    int32_t SelectedTargetSlot() const override { return 0xFFFF; }
    void SetSelectedTargetSlot(int32_t) override {}
    platform::gfx::D3DXMATRIX world;
};

}  // namespace worldtest
