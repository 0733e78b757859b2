// Particle effects on the headless device: the script, the emitter clock, emission with its
// carry, the full pool, the sphere of a radius, the tail, and the one point list of the draw
// with its point-sprite states.
#include "effect/CParticleEffect.h"

#include <gtest/gtest.h>

#include <cmath>

#include "effect/EffectDraw.h"
#include "EffectKindsFixture.h"

namespace {

using effecttest::EffectKinds;
namespace gfx = platform::gfx;

// Runs a particle effect step by step and checks its fields, the emitter's pool and the log of
// device calls. The effect holds the settings, while the emitter record holds the pool, the clock,
// the flags and the previous position, so one effect can drive several emitters. A test fills the
// settings by script or by hand, steps Update with a fixed time, then reads the pool, or clears
// the log and calls Render. Rates have equal ends wherever particles are counted, so a count
// follows from rate x time and the carry.
class Particles : public EffectKinds {
protected:
    void SetUp() override {
        EffectKinds::SetUp();
        effect.SetDevice(dev.device, Registry().GetParticleVB());
        // An end time this far off keeps the emitter emitting through every test that does not set
        // its own.
        effect.endTime = 1e9f;
    }
    int Live() const { return emitter.pool->GetCount(); }
    CParticleEffect effect;
    CPART_DATA emitter;
};

TEST_F(Particles, EveryKeywordIsReadAndTheTextureLoadsAtTheEnd) {
    FxScriptFields f;
    f.header = "PARTICLE:";
    f.AddWords("NAME", {"sparks"})
        .Add("FRAMESPEED", {20})
        .Add("TICKSPERFRAME", {100})
        .Add("LASTFRAME", {40})
        .Add("GRAVITY", {-2})
        .Add("ENDTIME", {3000})
        .Add("SIZE", {16})
        .Add("LIFE", {2400})
        .Add("RADIUS", {2.5f})
        .Add("EMITPOS", {-1, -2, -3, 1, 2, 3})
        .Add("SPAWNDIR", {-4, -5, -6, 4, 5, 6})
        .Add("EMITRATE", {10, 20})
        .AddWords("TAIL", {"TRUE"})
        .AddWords("LOOP", {"TRUE"})
        .Add("TRANSLOCAL", {1, 2, 3})
        .Add("ADDCOLOR", {0, 1, 1, 1, 1})
        .AddWords("TEXTURE", {"..\\datas\\effect\\spark.dxt"})
        .Add("ADDPOS", {0, 1, 2, 3});
    // These words are only required to pass without a message; no field is checked for them.
    for (const char* w : {"SRCBLEND", "DESTBLEND", "COLOROP", "COLORARG1", "COLORARG2",
                          "ALPHAARG1", "ALPHAARG2", "ALPHAOP"})
        f.AddWords(w, {"D3DBLEND_ZERO"});
    effect.LoadScript(Script("sparks.fx", f).c_str());
    // An unknown keyword would write an "Invalid data" line, so an empty output shows that every
    // word above was recognised.
    EXPECT_TRUE(platform::base::DebugOutputLines().empty());
    EXPECT_EQ(effect.frameSpeed, 20);
    EXPECT_EQ(effect.ticksPerFrame, 100);
    EXPECT_EQ(effect.lastFrame, 40);
    EXPECT_EQ(effect.gravity, -2);
    EXPECT_EQ(effect.endTime, 3000);
    EXPECT_EQ(effect.pointSize, 16);
    EXPECT_EQ(effect.particleLife, 2400);
    EXPECT_TRUE(effect.hasRadius);
    EXPECT_EQ(effect.radius, 2.5f);
    EXPECT_EQ(effect.emitMin, gfx::D3DXVECTOR3(-1, -2, -3));
    EXPECT_EQ(effect.emitMax, gfx::D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(effect.spawnMin, gfx::D3DXVECTOR3(-4, -5, -6));
    EXPECT_EQ(effect.spawnMax, gfx::D3DXVECTOR3(4, 5, 6));
    EXPECT_EQ(effect.emitRateMin, 10);
    EXPECT_EQ(effect.emitRateMax, 20);
    EXPECT_TRUE(effect.tail);
    EXPECT_TRUE(effect.loop);
    EXPECT_EQ(effect.events.ColorKeys().size(), 1u);
    EXPECT_EQ(effect.textureName, "..\\datas\\effect\\spark.dxt");
    EXPECT_NE(effect.texture, nullptr);
}

// Reading stops at the first unknown keyword, and what was read before it stays. Fields are
// counted from 3 in the messages, so the second field of a script is reported as 4.
TEST_F(Particles, BadLinesAndAMissingEnd) {
    struct Case {
        const char* what;
        FxScriptFields fields;
        std::vector<std::string> texts;
        float size;
        bool textured;
    };
    FxScriptFields bad;
    bad.header = "PARTICLE:";
    // The second SIZE and the TEXTURE stand after the unknown word, so a size of 4 and no texture
    // show that neither was reached.
    bad.Add("SIZE", {4}).Add("ADDSCALE", {0, 1, 1, 1}).Add("SIZE", {8});
    bad.AddWords("TEXTURE", {"..\\datas\\effect\\spark.dxt"});
    FxScriptFields open;
    open.header = "PARTICLE:";
    open.Add("SIZE", {5}).AddWords("TEXTURE", {"..\\datas\\effect\\spark.dxt"});
    open.end = false;
    FxScriptFields radius;
    radius.header = "PARTICLE:";
    radius.AddWords("RADIUS", {"wide"});
    const Case cases[] = {
        {"an unknown keyword names no file", bad, {"Invalid data: ADDSCALE, 4, \n"}, 4, false},
        {"no END keeps the settings but loads no texture", open, {"Unexpeted end of file: 4"}, 5,
         false},
        {"a radius that is no number still sets the flag", radius, {}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh effect for each case; otherwise a size, texture or radius flag from the case
        // before could satisfy the checks.
        CParticleEffect e;
        e.SetDevice(dev.device, Registry().GetParticleVB());
        platform::base::ClearDebugOutput();
        e.LoadScript(Script("case.fx", c.fields).c_str());
        EXPECT_EQ(platform::base::DebugOutputLines(), c.texts);
        EXPECT_EQ(e.pointSize, c.size);
        EXPECT_EQ(e.texture != nullptr, c.textured);
        // c is a reference into the array, so comparing addresses picks out the last case, the
        // only one with a RADIUS line.
        EXPECT_EQ(e.hasRadius, &c == &cases[2]);
    }
}

// 10 a second x 0.25 s is 2.5 a frame: two whole particles and 0.5 carried. After frame 2 the
// carry is exactly 1.0, which is not above one, so nothing is added. Frame 3 brings it to 1.5,
// adds one and leaves 0.5, and frames 4 and 5 repeat that.
TEST_F(Particles, TheCarryAddsAParticleOnlyWhenAboveOne) {
    effect.SetEmitRate(10, 10);
    // No particle may expire here, because the difference in the live count is taken as the number
    // spawned.
    effect.particleLife = 1e9f;
    std::vector<int> spawned;
    for (int frame = 0; frame < 5; ++frame) {
        const int before = Live();
        effect.Update(emitter, 0.25f);
        spawned.push_back(Live() - before);
    }
    EXPECT_EQ(spawned, (std::vector<int>{2, 2, 3, 2, 3}));
}

TEST_F(Particles, AFullPoolSpawnsNothingUntilParticlesExpire) {
    effect.SetEmitRate(4000, 4000);  // 200 in the first 0.05 s
    // 4800 x 0.15 = 720 ticks: long enough for all to survive the second update, short enough for
    // the third to clear the pool.
    effect.particleLife = 4800 * 0.15f;
    effect.Update(emitter, 0.05f);
    ASSERT_EQ(Live(), kParticlePoolSize);
    effect.Update(emitter, 0.05f);
    EXPECT_EQ(Live(), kParticlePoolSize) << "no slot was free";
    // Without a rate of zero, the update that expires the particles could refill the freed slots
    // and the count would not be 0.
    effect.SetEmitRate(0, 0);
    effect.Update(emitter, 0.1f);  // ages 0.1 + 0.1 + 0.1 = 0.15 x 4800 x 2: all expire
    EXPECT_EQ(Live(), 0);
}

TEST_F(Particles, ANonLoopingEmitterWithEndTimeZeroStopsAtOnceAndIsNeverDrawn) {
    effect.endTime = 0;
    effect.Update(emitter, 0.01f);
    EXPECT_EQ(FX::EmitsFlag(emitter), 0);
    EXPECT_EQ(Live(), 0);
    // The log also holds earlier calls, so it is emptied to show that Render makes no device call
    // at all, not even a state change.
    gfx::ClearDeviceLog(dev.device);
    effect.Render(emitter);
    EXPECT_TRUE(Log().empty());
    // With the loop flag the clock starts again instead.
    CPART_DATA looping;
    // The same effect serves both emitters, so the different outcome comes from the flag in the
    // emitter's own record.
    FX::LoopsFlag(looping) = 1;
    effect.Update(looping, 0.01f);
    EXPECT_EQ(FX::EmitsFlag(looping), 1);
    EXPECT_EQ(looping.time, 0);
}

TEST_F(Particles, ARadiusOfZeroOrLessLeavesTheParticlesAtRest) {
    effect.SetEmitRate(40, 40);
    // NAN compares false with everything, so a check written as radius <= 0 would let it through;
    // only one that asks for a radius above zero treats it like the others.
    for (float r : {0.0f, -1.0f, NAN}) {
        SCOPED_TRACE(r);
        // A new emitter for each radius starts with an empty pool, so 40 x 0.1 gives exactly four
        // particles.
        CPART_DATA e;
        effect.hasRadius = true;
        effect.radius = r;
        effect.Update(e, 0.1f);
        ASSERT_EQ(e.pool->GetCount(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(e.pool->GetAt(i).velocity, gfx::D3DXVECTOR3(0, 0, 0));
    }
    // A positive radius gives velocities strictly inside its sphere, not all at rest.
    effect.radius = 2;
    CPART_DATA e;
    effect.Update(e, 0.1f);
    // The lengths are summed because the velocities are random and a single one may lie near zero.
    float moving = 0;
    for (int i = 0; i < 4; ++i) {
        const gfx::D3DXVECTOR3& v = e.pool->GetAt(i).velocity;
        EXPECT_LT(gfx::D3DXVec3Length(&v), 2.0f);
        moving += gfx::D3DXVec3Length(&v);
    }
    EXPECT_GT(moving, 0);
}

// The velocity is the previous position minus the present one: from x 2 to x 5 that is 2 - 5 = -3.
// It is not divided by the 0.1 s step. The first emission has no path behind it and stays at rest.
TEST_F(Particles, TheTailDriftsBackAlongTheEmittersPath) {
    effect.SetEmitRate(10, 10);
    effect.tail = true;
    emitter.matrix._41 = 2;
    effect.Update(emitter, 0.1f);  // resting on its first emission
    ASSERT_EQ(Live(), 1);
    EXPECT_EQ(emitter.pool->GetAt(0).velocity, gfx::D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(emitter.pool->GetAt(0).position, gfx::D3DXVECTOR3(2, 0, 0));
    // The move must come between the two updates, since the first one leaves x 2 as the previous
    // position for the second to measure from.
    emitter.matrix._41 = 5;
    effect.Update(emitter, 0.1f);
    ASSERT_EQ(Live(), 2);
    EXPECT_EQ(emitter.pool->GetAt(1).velocity, gfx::D3DXVECTOR3(-3, 0, 0));
    EXPECT_EQ(emitter.previousPosition, gfx::D3DXVECTOR3(5, 0, 0));
}

TEST_F(Particles, AllLiveParticlesGoOutAsOnePointListWithThePointSpriteStates) {
    effect.SetEmitRate(30, 30);
    effect.pointSize = 16;
    effect.textureName = "..\\datas\\effect\\spark.dxt";
    effect.LoadTexture();
    ASSERT_NE(effect.texture, nullptr);
    // Two equal keys far apart give the same colour at whatever age a particle is drawn.
    effect.events.AddColorKey(0, FxColor{1, 0, 0, 1});
    effect.events.AddColorKey(1e6f, FxColor{1, 0, 0, 1});
    effect.Update(emitter, 0.1f);
    // The second update ages the three particles of the first, which gives them their key colour,
    // and adds three more: 30 x 0.1 x 2 = 6.
    effect.Update(emitter, 0.1f);
    ASSERT_EQ(Live(), 6);
    // Cleared after loading and updating, so the counts of exactly one below belong to this Render
    // alone.
    gfx::ClearDeviceLog(dev.device);
    effect.Render(emitter);
    EXPECT_EQ(Starting("DrawPrimitive"),
              std::vector<std::string>{"DrawPrimitive POINTLIST count=6 fvf=0x142"});
    for (const char* state :
         {"SetRenderState POINTSPRITEENABLE 1", "SetRenderState POINTSCALEENABLE 1",
          "SetRenderState POINTSIZE 16", "SetRenderState POINTSIZE_MIN 0",
          "SetRenderState POINTSIZE_MAX 64", "SetRenderState POINTSCALE_A 0",
          "SetRenderState POINTSCALE_B 0", "SetRenderState POINTSCALE_C 1",
          "SetRenderState SRCBLEND 2", "SetRenderState DESTBLEND 2", "SetTexture 0 8x8"})
        EXPECT_EQ(Count(state), 1) << state;
    EXPECT_EQ(Count("SetTexture 0 null"), 1) << "the texture is let go after the draw";
    const std::vector<FX::EffectVertex> v = Vertices(Registry().GetParticleVB());
    ASSERT_GE(v.size(), 3u);
    EXPECT_EQ(v[0].diffuse, 0xFFFF0000u) << "the particles of the first frame have their colour";
}

}  // namespace
