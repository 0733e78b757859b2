// Sprite effects on the headless device: the script's keywords, emission with its carried
// remainder, the full pool, the velocity of a standing directional emitter, the ageing through
// the key frames, and what one sprite costs to draw (one quad of six vertices, one draw).
#include "effect/CSpriteEffect.h"

#include <gtest/gtest.h>

#include "effect/EffectDraw.h"
#include "EffectKindsFixture.h"

namespace {

using effecttest::EffectKinds;
namespace gfx = platform::gfx;

// Runs a sprite effect through script reading, Update and Render, and checks its fields, the
// record's pool, the vertex buffer and the device log. The effect holds the settings, the
// textures, the carried remainder and the last billboard matrix; the record holds the sprites, the
// clock, the emitter's matrix and its previous position. Update ages what lives before it spawns,
// so a new sprite has age 0 until the next step. Colours are taken while ageing, so a test that
// looks at them needs a further Update before Render. Two tests at the end check the random draws
// and the colour packing by themselves.
class Sprites : public EffectKinds {
protected:
    void SetUp() override {
        EffectKinds::SetUp();
        sprite.SetDevice(dev.device, Registry().GetSpriteVB());
    }
    // An empty block with the header the sprite reader expects; each test adds the lines it needs.
    FxScriptFields Fields() const {
        FxScriptFields f;
        f.header = "SPRITE:";
        return f;
    }
    CSpriteEffect sprite;
    CBILLBOARD_DATA record;
};

TEST_F(Sprites, EveryKeywordIsReadFromTheWrittenScript) {
    FxScriptFields f = Fields();
    f.AddWords("NAME", {"dust"})
        .Add("ENDTIME", {2})
        .Add("LIFETIME", {1200})
        .Add("HEIGHT", {0.5f})
        .Add("WIDTH", {0.75f})
        .AddWords("TEXTURE", {"..\\datas\\effect\\spark.dxt"})
        .AddWords("TEXTURE", {"..\\datas\\effect\\smoke.dxt"})
        .Add("EMITRATE", {8, 12})
        .Add("SPAWNDIR", {-1, 2, -3, 4, 5, 6})
        .Add("ADDCOLOR", {0, 1, 0.5f, 0.25f, 1})
        .Add("ADDSCALE", {0, 1, 2, 3})
        .Add("ADDPOS", {0, 4, 5, 6})
        .Add("ADDROTATE", {0, 0.5f})
        .Add("EMITPOS", {1, 2, 3, 4, 5, 6})
        .Add("FRAMESPEED", {20})
        .Add("TICKSPERFRAME", {100})
        .AddWords("LOOP", {"TRUE"})
        .Add("GRAVITY", {-9})
        .AddWords("BODY", {"TRUE"})
        .AddWords("SRCBLEND", {"D3DBLEND_SRCALPHA"})
        .AddWords("DESTBLEND", {"D3DBLEND_INVSRCALPHA"})
        .AddWords("COLOROP", {"D3DTOP_ADD"})
        .AddWords("COLORARG1", {"D3DTA_TEXTURE"})
        .AddWords("COLORARG2", {"D3DTA_CURRENT"})
        .AddWords("ALPHAARG1", {"D3DTA_TEXTURE"})
        .AddWords("ALPHAARG2", {"D3DTA_DIFFUSE"})
        .AddWords("ALPHAOP", {"D3DTOP_SELECTARG1"})
        .AddWords("SINGLE", {"TRUE"});
    sprite.LoadScript(Script("all.fx", f).c_str());
    EXPECT_TRUE(platform::base::DebugOutputLines().empty());
    EXPECT_EQ(sprite.endTime, 2);
    EXPECT_EQ(sprite.lifetime, 1200);
    EXPECT_EQ(sprite.height, 0.5f);
    EXPECT_EQ(sprite.width, 0.75f);
    // Each TEXTURE line adds an entry to the list, while the name keeps only the last one read.
    EXPECT_EQ(sprite.textureName, "..\\datas\\effect\\smoke.dxt");
    ASSERT_EQ(sprite.textures.size(), 2u);
    EXPECT_NE(sprite.textures[0], nullptr);
    EXPECT_NE(sprite.textures[1], nullptr);
    EXPECT_NE(sprite.textures[0], sprite.textures[1]);
    EXPECT_EQ(sprite.emitRateMin, 8);
    EXPECT_EQ(sprite.emitRateMax, 12);
    EXPECT_EQ(sprite.spawnMin, gfx::D3DXVECTOR3(-1, 2, -3));
    EXPECT_EQ(sprite.spawnMax, gfx::D3DXVECTOR3(4, 5, 6));
    EXPECT_EQ(sprite.events.ColorKeys().size(), 1u);
    EXPECT_EQ(sprite.events.ScaleKeys().size(), 1u);
    EXPECT_EQ(sprite.events.PosKeys().size(), 1u);
    EXPECT_EQ(sprite.events.RotateKeys().size(), 1u);
    EXPECT_EQ(sprite.emitA, gfx::D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(sprite.emitB, gfx::D3DXVECTOR3(4, 5, 6));
    EXPECT_EQ(sprite.frameSpeed, 20);
    EXPECT_EQ(sprite.ticksPerFrame, 100);
    EXPECT_TRUE(sprite.loop);
    EXPECT_EQ(sprite.gravity, -9);
    EXPECT_TRUE(sprite.body);
    // The words become Direct3D's own numbers, which the device takes unchanged: D3DBLEND_SRCALPHA
    // is 5, D3DTOP_ADD is 7 and D3DTA_TEXTURE is 2.
    EXPECT_EQ(sprite.srcBlend, 5u);
    EXPECT_EQ(sprite.destBlend, 6u);
    EXPECT_EQ(sprite.colorOp, 7u);
    EXPECT_EQ(sprite.colorArg1, 2u);
    EXPECT_EQ(sprite.colorArg2, 1u);
    EXPECT_EQ(sprite.alphaArg1, 2u);
    EXPECT_EQ(sprite.alphaArg2, 0u);
    EXPECT_EQ(sprite.alphaOp, 2u);
}

// FALLOFF is the third field and is reported as 5, because fields count from 3. Unlike the
// particle reader's message, this one names the file.
TEST_F(Sprites, ABadLineGivesTheMessageOnceAndKeepsWhatCameBefore) {
    FxScriptFields f = Fields();
    f.Add("ADDCOLOR", {0, 1, 1, 1, 1}).Add("LIFETIME", {50}).Add("FALLOFF", {3}).Add("WIDTH", {9});
    // Keys of an earlier read go: the kind empties its tracks before it reads.
    sprite.events.AddColorKey(5, FxColor{1, 0, 0, 1});
    sprite.LoadScript(Script("bad.fx", f).c_str());
    EXPECT_EQ(platform::base::DebugOutputLines(),
              std::vector<std::string>{"Invalid data: FALLOFF, 5, bad.fx\n"});
    EXPECT_EQ(sprite.lifetime, 50);
    EXPECT_EQ(sprite.width, 1.0f) << "nothing after the bad line is read";
    EXPECT_EQ(sprite.events.ColorKeys().size(), 1u);
    // Time 0 is the script's key; the key at time 5 set by hand before the read is gone.
    EXPECT_EQ(sprite.events.ColorKeys()[0].time, 0);
}

// A script without FRAMESPEED leaves it at 30, so a step of 0.25 s is 0.25 x 100 x 30 = 750 ticks.
// The sprite was made in the first update and has aged once, to 750, while the record's clock has
// run through both and stands at 1500.
TEST_F(Sprites, WithoutFrameSpeedSpritesAgeAtThirtyTimesTheTicks) {
    FxScriptFields f = Fields();
    f.Add("LIFETIME", {10000}).Add("TICKSPERFRAME", {100}).Add("EMITRATE", {4, 4});
    sprite.LoadScript(Script("nospeed.fx", f).c_str());
    EXPECT_EQ(sprite.frameSpeed, 30.0f);
    float dt = 0.25f;
    sprite.Update(dt, record, nullptr);  // one sprite
    ASSERT_EQ(record.trails->GetCount(), 1);
    sprite.Update(dt, record, nullptr);
    const TRAIL& s = record.trails->GetAt(0);
    EXPECT_FLOAT_EQ(s.age, 0.25f * 100 * 30);
    EXPECT_FLOAT_EQ(record.time, 2 * 0.25f * 100 * 30);
}

// 2 a second x 0.25 s is 0.5 a frame. Frame 2 brings the remainder to exactly 1.0, which spawns
// nothing; frame 3 brings it to 1.5, spawns one and leaves 0.5.
TEST_F(Sprites, TheRemainderCarriesWholeSpritesOnlyWhenAboveOne) {
    sprite.SetEmitRate(2, 2);
    sprite.lifetime = 1e9f;
    std::vector<int> spawned;
    for (int frame = 0; frame < 4; ++frame) {
        const int before = record.trails->GetCount();
        float dt = 0.25f;
        sprite.Update(dt, record, nullptr);
        spawned.push_back(record.trails->GetCount() - before);
    }
    EXPECT_EQ(spawned, (std::vector<int>{0, 0, 1, 0}));
    // The remainder is a field of the effect and not of the record, so records that share an
    // effect also share it.
    EXPECT_FLOAT_EQ(sprite.emissionRemainder, 1.0f) << "0.5 after frame 3, 1.0 after frame 4";
}

// 1000 x 0.1 asks for 100 sprites, enough to fill the pool. A frame that finds no free slot leaves
// the previous position alone, so the emitter's movement is still there to be measured when a slot
// comes free.
TEST_F(Sprites, AFullPoolSpawnsNothingAndKeepsThePreviousPosition) {
    sprite.SetEmitRate(1000, 1000);
    sprite.lifetime = 1e9f;
    float dt = 0.1f;
    sprite.Update(dt, record, nullptr);
    ASSERT_EQ(record.trails->GetCount(), kTrailPoolSize);
    record.matrix._41 = 5;  // the emitter moved
    const gfx::D3DXVECTOR3 before = record.previousPosition;
    sprite.Update(dt, record, nullptr);
    EXPECT_EQ(record.trails->GetCount(), kTrailPoolSize);
    EXPECT_EQ(record.previousPosition, before);
    // Once a sprite is free, a frame that spawns just that one moves the previous position on.
    record.trails->Delete(&record.trails->GetAt(3));
    // 10 x 0.1 asks for one sprite, just the slot freed above; it spawns, and the previous
    // position moves on to x 5.
    sprite.SetEmitRate(10, 10);
    sprite.Update(dt, record, nullptr);
    EXPECT_EQ(record.trails->GetCount(), kTrailPoolSize);
    EXPECT_EQ(record.previousPosition.x, 5);
}

TEST_F(Sprites, AStandingDirectionalEmitterSpawnsOnlyWithoutTheMovementNeedAndThenAtRest) {
    sprite.SetEmitRate(40, 40);
    // Both ends are equal so that the direction is not random: a sprite that took the range would
    // move at exactly 1, 2, 3.
    sprite.SetSpawnDir(1, 2, 3, 1, 2, 3);
    sprite.lifetime = 1e9f;
    sprite.body = false;
    record.playing = 1;  // directional
    // The place is away from the origin, yet the first update still counts the emitter as
    // standing.
    record.matrix._41 = 3, record.matrix._42 = 4;
    float dt = 0.1f;
    sprite.Update(dt, record, nullptr);
    EXPECT_EQ(record.trails->GetCount(), 0) << "needs movement, and it stands";
    sprite.needsMovement = 0;
    sprite.Update(dt, record, nullptr);
    // 40 x 0.1 = 4, not 8: the sprites refused in the update before are not carried over.
    ASSERT_EQ(record.trails->GetCount(), 4);
    // The whole pool is searched by its used flags, so the check does not depend on which slots
    // the sprites took.
    for (int i = 0; i < kTrailPoolSize; ++i) {
        if (record.trails->IsUsed(i)) {
            EXPECT_EQ(record.trails->GetAt(i).velocity, gfx::D3DXVECTOR3(0, 0, 0));
        }
    }
    // A non-directional record takes the spawn range as it is.
    CBILLBOARD_DATA plain;
    sprite.Update(dt, plain, nullptr);
    ASSERT_GT(plain.trails->GetCount(), 0);
    EXPECT_EQ(plain.trails->GetAt(plain.trails->LastIndex()).velocity, gfx::D3DXVECTOR3(1, 2, 3));
}

TEST_F(Sprites, UpdateReportsLifeUntilTheLastSpriteAfterEmissionStopped) {
    sprite.SetEmitRate(10, 10);
    sprite.lifetime = 900;  // 160 x 30 x dt = 480 per frame: gone at the second step
    float dt = 0.1f;
    EXPECT_TRUE(sprite.Update(dt, record, nullptr));
    ASSERT_EQ(record.trails->GetCount(), 1);
    // Emission is switched off in the record; otherwise each step would add a sprite and Update
    // would go on reporting life.
    FX::EmitsFlag(record) = 0;
    EXPECT_TRUE(sprite.Update(dt, record, nullptr)) << "one sprite still lives (age 480)";
    EXPECT_EQ(record.trails->GetCount(), 1);
    EXPECT_FALSE(sprite.Update(dt, record, nullptr)) << "age 960 passes 900";
    // What the characters call answers the other way round: true once it ran out.
    const gfx::D3DXMATRIX at(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    // The cast selects the base class's Update, which takes its arguments in another order and
    // returns the opposite answer. The record is empty and no longer emits, so it reports the end.
    EXPECT_TRUE(static_cast<SpriteTemplate&>(sprite).Update(record, at, 0.1f));
}

TEST_F(Sprites, EachSpriteIsOneQuadOfSixVerticesAndOneDrawOfTwoTriangles) {
    sprite.SetEmitRate(20, 20);  // two sprites at 0.1 s
    sprite.lifetime = 1e9f;
    sprite.width = 2, sprite.height = 4;
    sprite.events.AddColorKey(0, FxColor{1, 0.5f, 0, 1});
    // Equal keys far apart keep the colour the same at every age, so sprites of different ages can
    // be compared with one value.
    sprite.events.AddColorKey(1e6f, FxColor{1, 0.5f, 0, 1});
    sprite.AddTexture("..\\datas\\effect\\spark.dxt");
    float dt = 0.1f;
    sprite.Update(dt, record, nullptr);
    sprite.Update(dt, record, nullptr);
    // With emission off, the third update only ages: the four sprites of the first two updates get
    // their colours and no uncoloured one joins them.
    FX::EmitsFlag(record) = 0;
    sprite.Update(dt, record, nullptr);  // the colours are taken while ageing
    ASSERT_EQ(record.trails->GetCount(), 4);
    gfx::ClearDeviceLog(dev.device);
    sprite.Render(record, nullptr);
    const std::vector<std::string> draws = Starting("DrawPrimitive");
    ASSERT_EQ(draws.size(), 4u);
    for (const std::string& d : draws)
        EXPECT_EQ(d, "DrawPrimitive TRIANGLELIST count=2 fvf=0x142");
    // One world matrix and one texture are set for each sprite, so the cost grows with the number
    // of sprites; there is no batching.
    EXPECT_EQ(Count("SetTransform WORLD"), 4);
    EXPECT_EQ(Count("SetTexture 0 8x8"), 4);
    // The last sprite's quad: (width + 1) x (height + 1) with the default scale offset, in the
    // key's colour packed as ARGB.
    const std::vector<FX::EffectVertex> v = Vertices(Registry().GetSpriteVB());
    // The buffer holds a single quad and is written again for each sprite, so only the last one
    // can be read back.
    ASSERT_EQ(v.size(), 6u);
    // Half sizes about the centre: (2 + 1) / 2 = 1.5 and (4 + 1) / 2 = 2.5.
    const float w = 1.5f, h = 2.5f;
    // Two triangles that share the diagonal from top left to bottom right; v runs downwards while
    // y runs upwards.
    const float expected[6][4] = {{-w, h, 0, 0}, {w, h, 1, 0}, {w, -h, 1, 1},
                                  {-w, h, 0, 0}, {w, -h, 1, 1}, {-w, -h, 0, 1}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v[i].x, expected[i][0]);
        EXPECT_EQ(v[i].y, expected[i][1]);
        EXPECT_EQ(v[i].z, 0);
        EXPECT_EQ(v[i].u, expected[i][2]);
        EXPECT_EQ(v[i].v, expected[i][3]);
        // Green 0.5 x 255 = 127.5 is rounded up to 128, hence 80 in the third byte pair.
        EXPECT_EQ(v[i].diffuse, 0xFFFF8000u);
    }
}

TEST_F(Sprites, TheSpriteFacesTheCameraFiveUnitsTowardsIt) {
    sprite.SetEmitRate(10, 10);
    sprite.lifetime = 1e9f;
    // A fixed direction of zero keeps the sprite at the emitter's place, so its distance from
    // there is the shift towards the camera alone.
    sprite.SetFixedSpawnDir(0, 0, 0);
    record.matrix._41 = 7, record.matrix._42 = 1, record.matrix._43 = 20;
    float dt = 0.1f;
    sprite.Update(dt, record, nullptr);
    ASSERT_EQ(record.trails->GetCount(), 1);
    // A camera turned half round about y: its viewing direction (the third column) is -z.
    gfx::D3DXMatrixRotationY(&effecttest::TestView(), 3.14159265f);
    sprite.Render(record, nullptr);
    gfx::D3DXMATRIX inverse;
    gfx::D3DXMatrixInverse(&inverse, nullptr, &effecttest::TestView());
    // The rotation part is the camera's inverse (no rotation keys), the position the sprite's
    // moved 5 units against the viewing direction: z 20 + 5.
    EXPECT_NEAR(sprite.billboard._11, inverse._11, 1e-6);
    EXPECT_NEAR(sprite.billboard._13, inverse._13, 1e-6);
    // The billboard matrix stays in the effect after Render. The values are compared with a
    // tolerance, since the sine of a float pi is not exactly zero.
    EXPECT_NEAR(sprite.billboard._41, 7, 1e-5);
    EXPECT_NEAR(sprite.billboard._42, 1, 1e-5);
    EXPECT_NEAR(sprite.billboard._43, 25, 1e-5);
}

TEST_F(Sprites, AMissingScriptDrawsNothingAndAMissingTextureKeepsItsPlace) {
    sprite.LoadScript("nothere.fx");
    EXPECT_EQ(platform::base::DebugOutputLines(),
              std::vector<std::string>{"Opend Failed: nothere.fx \n"});
    float dt = 0.5f;
    // Five steps of 0.5 s give any emission from the default settings time to show.
    for (int i = 0; i < 5; ++i)
        sprite.Update(dt, record, nullptr);
    gfx::ClearDeviceLog(dev.device);
    sprite.Render(record, nullptr);
    EXPECT_EQ(Count("DrawPrimitive"), 0);

    sprite.AddTexture("..\\datas\\effect\\missing.dxt");
    sprite.AddTexture("..\\datas\\effect\\spark.dxt");
    // A texture that fails to load still takes an entry in the list, so the indices of those after
    // it do not shift.
    ASSERT_EQ(sprite.textures.size(), 2u);
    sprite.SetEmitRate(20, 20);
    sprite.lifetime = 1e9f;
    dt = 0.1f;
    sprite.Update(dt, record, nullptr);
    ASSERT_EQ(record.trails->GetCount(), 2);
    gfx::ClearDeviceLog(dev.device);
    sprite.Render(record, nullptr);
    EXPECT_EQ(Count("DrawPrimitive"), 2) << "the sprite without its texture still draws";
}

TEST(RandomDraws, TheEngineGeneratorDividedBy32767AndTheRangeFromItsFirstEnd) {
    platform::base::crt_srand(7);
    // The two initialisers run from left to right, so a is the first number after the seed and b
    // the second.
    const int a = platform::base::crt_rand(), b = platform::base::crt_rand();
    // The same seed replays the sequence: RandUnit uses up the first number and RandRange the
    // second.
    platform::base::crt_srand(7);
    EXPECT_EQ(RandUnit(), float(a) / 32767.0f);
    // The width is the distance between the ends, added to the first, so RandRange(4, 2) gives
    // values from 4 to 6 and not from 2 to 4.
    EXPECT_EQ(RandRange(4, 2), 4 + float(b) / 32767.0f * 2) << "b below a runs from a upwards";
    EXPECT_EQ(RandRange(3, 3), 3);
    // Seed 1 is the one C's generator starts with, so the seed of 7 does not reach the tests that
    // run later.
    platform::base::crt_srand(1);
}

// Each channel is clamped to 0..1, multiplied by 255 and rounded, then packed as ARGB. 0.99 gives
// 252.45 and so FC; 0.0019 gives 0.48 and so 0, while 0.002 gives 0.51 and so 1.
TEST(ColourPacking, ChannelsClampAndRound) {
    struct Case {
        float r, g, b, a;
        uint32_t packed;
    } cases[] = {
        {1, 0, 0, 1, 0xFFFF0000u},
        {2, -1, 0.5f, 0.99f, 0xFCFF0080u},
        {0.0019f, 0.002f, 1.0f, 0, 0x000001FFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FX::PackEffectColor(c.r, c.g, c.b, c.a), c.packed) << c.r << " " << c.g;
}

}  // namespace
