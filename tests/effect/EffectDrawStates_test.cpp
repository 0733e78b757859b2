// The effect draws hand the device back as they found it: each kind's draw on the headless device
// from a world-like state, then every state the kinds touch read back. A kind that left point
// sprites, additive blending or z-writes off behind it broke the terrain and the interface drawn
// after a hit mark.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "effect/CAniSequence.h"
#include "effect/CFXGroundSeq.h"
#include "effect/CObjectInterface.h"
#include "effect/CParticleEffect.h"
#include "effect/CSpriteEffect.h"
#include "effect/CStripEffect.h"
#include "effect/EffectDraw.h"
#include "effect/FXObject.h"
#include "framework/ObjectMessage.h"
#include "EffectKindsFixture.h"

namespace {

using effecttest::EffectKinds;
namespace gfx = platform::gfx;

struct RenderValue {
    gfx::D3DRENDERSTATETYPE state;
    gfx::DWORD value;
};
struct StageValue {
    gfx::DWORD stage;
    gfx::D3DTEXTURESTAGESTATETYPE state;
    gfx::DWORD value;
};

// What the world leaves set when the effects draw, chosen unlike anything an effect sets.
const RenderValue kWorldRender[] = {
    {gfx::D3DRS_POINTSPRITEENABLE, 0},
    {gfx::D3DRS_POINTSCALEENABLE, 0},
    {gfx::D3DRS_POINTSIZE, 0x3F800000u},
    {gfx::D3DRS_ZENABLE, 1},
    {gfx::D3DRS_ZWRITEENABLE, 1},
    {gfx::D3DRS_ALPHABLENDENABLE, 0},
    {gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA},
    {gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA},
    {gfx::D3DRS_ALPHATESTENABLE, 0},
    {gfx::D3DRS_ALPHAREF, 0x80},
    {gfx::D3DRS_ALPHAFUNC, gfx::D3DCMP_GREATEREQUAL},
    {gfx::D3DRS_CULLMODE, gfx::D3DCULL_CCW},
    {gfx::D3DRS_LIGHTING, 1},
    {gfx::D3DRS_FOGENABLE, 1},
};
const StageValue kWorldStages[] = {
    {0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_SELECTARG1},
    {0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_CURRENT},
    {0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_CURRENT},
    {0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG2},
    {0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_CURRENT},
    {0, gfx::D3DTSS_ALPHAARG2, gfx::D3DTA_CURRENT},
    {0, gfx::D3DTSS_TEXTURETRANSFORMFLAGS, gfx::D3DTTFF_DISABLE},
    {1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE},
    {1, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_MODULATE},
};

// Stands for a kind whose model draw sets states of its own (the kinds' meshes draw through the
// model layer): the effect object's draw message covers it.
class StateSettingObject : public CObjectInterface {
public:
    void Render() override {
        gfx::IDirect3DDevice9* d = FX::CFXResource::GetInstance().GetDevice();
        d->SetRenderState(gfx::D3DRS_POINTSPRITEENABLE, 1);
        d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
        d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
        d->SetTextureStageState(1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_DISABLE);
    }
};

// An effect object that sets states and then draws a part, whose draw saves and puts back the
// states of its own span inside the object's: each must put back what it found.
class PartDrawingObject : public StateSettingObject {
public:
    explicit PartDrawingObject(std::function<void()> part) : part_(std::move(part)) {}
    void Render() override {
        StateSettingObject::Render();
        part_();
    }

private:
    std::function<void()> part_;
};

class EffectDrawStates : public EffectKinds {
protected:
    void SetWorldStates() {
        for (const RenderValue& r : kWorldRender)
            dev.device->SetRenderState(r.state, r.value);
        for (const StageValue& s : kWorldStages)
            dev.device->SetTextureStageState(s.stage, s.state, s.value);
    }
    void ExpectWorldStates() {
        for (const RenderValue& r : kWorldRender) {
            gfx::DWORD v = 0xDEAD;
            dev.device->GetRenderState(r.state, &v);
            EXPECT_EQ(v, r.value) << "render state " << r.state;
        }
        for (const StageValue& s : kWorldStages) {
            gfx::DWORD v = 0xDEAD;
            dev.device->GetTextureStageState(s.stage, s.state, &v);
            EXPECT_EQ(v, s.value) << "stage " << s.stage << " state " << s.state;
        }
    }
};

TEST_F(EffectDrawStates, EveryKindsDrawLeavesTheWorldsStates) {
    CParticleEffect particles;
    particles.SetDevice(dev.device, Registry().GetParticleVB());
    particles.endTime = 1e9f;
    particles.SetEmitRate(30, 30);
    CPART_DATA emitter;
    particles.Update(emitter, 0.1f);

    CStripEffect strip;
    strip.SetDevice(dev.device, Registry().GetModelVB());
    StripInstance ribbon;
    ribbon.active = 1;
    for (int i = 0; i < 3; ++i)
        strip.Process(0.0f, ribbon, gfx::D3DXVECTOR3(float(i), 0, 0),
                      gfx::D3DXVECTOR3(float(i), 1, 0));

    CSpriteEffect sprite;
    sprite.SetDevice(dev.device, Registry().GetSpriteVB());
    sprite.SetEmitRate(20, 20);
    sprite.lifetime = 1e9f;
    sprite.AddTexture("..\\datas\\effect\\spark.dxt");
    CBILLBOARD_DATA sprites;
    float dt = 0.1f;
    sprite.Update(dt, sprites, nullptr);

    CAniSequence flipBook;
    flipBook.Init(dev.device, Registry().GetSpriteVB());
    ASSERT_TRUE(flipBook.AddFrame("spark.dxt", 1.0f));
    const gfx::D3DXMATRIX identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

    BillboardQuad quad;

    StateSettingObject object;
    PartDrawingObject objectWithParticles([&] { particles.Render(emitter); });

    const struct Case {
        const char* kind;
        std::function<void()> draw;
        const char* drawLine;  // the draw really happened (the states were set)
    } cases[] = {
        {"particles", [&] { particles.Render(emitter); }, "DrawPrimitive POINTLIST"},
        {"strip", [&] { strip.Render(ribbon); }, "DrawPrimitive TRIANGLESTRIP"},
        {"sprites", [&] { sprite.Render(sprites, nullptr); }, "DrawPrimitive TRIANGLELIST"},
        {"flip book", [&] { flipBook.Render(identity); }, "DrawPrimitive TRIANGLELIST"},
        {"billboard quad", [&] { quad.Draw(); }, "DrawPrimitiveUP"},
        {"effect object", [&] { object.OnMessage(ObjectMessageKind::kDraw, 0, 0); }, nullptr},
        {"effect object drawing particles",
         [&] { objectWithParticles.OnMessage(ObjectMessageKind::kDraw, 0, 0); },
         "DrawPrimitive POINTLIST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        SetWorldStates();
        gfx::ClearDeviceLog(dev.device);
        c.draw();
        if (c.drawLine) {
            EXPECT_GE(Count(c.drawLine), 1);
        }
        EXPECT_GT(Count("SetRenderState"), 0) << "the draw set its own states";
        ExpectWorldStates();
    }
}

}  // namespace
