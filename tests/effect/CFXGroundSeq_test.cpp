// Ground sequences: the period from the events or the data, the size driven by the registry's
// curve, the four corners handed to the ground, and the states left behind by the draw.
#include "effect/CFXGroundSeq.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/Texture.h"
#include "EffectKindsFixture.h"

namespace {

using effecttest::EffectKinds;
namespace gfx = platform::gfx;

// One call to the decal hook. The corners are copied out of the array the hook receives, so they
// can be checked after Render returns.
struct Decal {
    gfx::D3DXVECTOR3 corners[4];
    uint32_t colour;
    rozu::cTexture* texture;
};

class GroundSequences : public EffectKinds {
protected:
    void SetUp() override {
        EffectKinds::SetUp();
        // The hook replaces the real ground and records into this fixture, so tests can check
        // corners without a terrain.
        FX::SetGroundDecalDrawer([this](const gfx::D3DXVECTOR3(&c)[4], uint32_t colour,
                                        rozu::cTexture* texture) {
            decals.push_back({{c[0], c[1], c[2], c[3]}, colour, texture});
            return true;
        });
    }
    void TearDown() override {
        // The hook captures this fixture, so it has to be removed before the fixture is destroyed.
        FX::SetGroundDecalDrawer({});
        EffectKinds::TearDown();
    }
    // Sets only events, size and texture; everything else, such as the life, keeps the default of
    // the data. The events stay the caller's and the texture is a fixture member.
    FX::CFXGroundSeqData* Data(FX::FXEventSequence* events, float width) {
        auto* d = new FX::CFXGroundSeqData;
        d->events = events;
        d->size = gfx::D3DXVECTOR3(width, width, width);
        d->texture = &texture;
        return d;
    }
    rozu::cTexture texture;
    std::vector<Decal> decals;
};

TEST_F(GroundSequences, WithoutEventsThePeriodIsTheDataLifeAndTheSizeStays) {
    FX::FXEventSequence none;
    FX::CFXGroundSeq seq;
    seq.Init(Data(&none, 3));
    EXPECT_EQ(seq.Element().life, 10.0f);
    seq.Update(4);
    EXPECT_EQ(seq.Element().size, gfx::D3DXVECTOR3(3, 3, 3));
    EXPECT_EQ(seq.Element().age, 4);
    // 4 + 7 = 11 exceeds the life of 10. The age becomes 0, not the remainder 1.
    seq.Update(7);  // past the period: starts again from the data
    EXPECT_EQ(seq.Element().age, 0);
}

TEST_F(GroundSequences, TheRegistryCurveGrowsTheDecalAndThePeriodRepeats) {
    FX::CFXGroundSeq seq;
    seq.Init(Data(&Registry().DefaultScaleEventsA(), 6));
    EXPECT_EQ(seq.Element().life, 1.0f);
    // The rate is +2 for the first half second and -2 for the second. From 6 the width goes to 7
    // and back to 6; a new period then gives 6 + 2 * 0.25 = 6.5, and the 2 second step overshoots
    // and resets it to 6.
    struct Step {
        float dt;
        float width;
    } steps[] = {{0.5f, 7}, {0.5f, 6}, {0.25f, 6.5f}, {2.0f, 6}};
    for (const Step& s : steps) {
        seq.Update(s.dt);
        EXPECT_FLOAT_EQ(seq.Element().size.x, s.width) << s.dt;
    }
    EXPECT_EQ(seq.Element().age, 0) << "an overshoot restarts from the reset values";
}

TEST_F(GroundSequences, TheCornersLieAroundThePositionInTheGroundPlane) {
    FX::CFXGroundSeq seq;
    FX::FXEventSequence none;
    auto* d = Data(&none, 4);
    // Three different sizes show which axis is used: x spans 10 ± 4/2 and z spans 20 ± 2/2, so the
    // depth comes from size.y. The height stays at 1.
    d->size = gfx::D3DXVECTOR3(4, 2, 1);
    seq.Init(d);
    seq.Render(gfx::D3DXVECTOR3(10, 1, 20), 5);
    ASSERT_EQ(decals.size(), 1u);
    const gfx::D3DXVECTOR3 expected[4] = {{8, 1, 21}, {12, 1, 21}, {12, 1, 19}, {8, 1, 19}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(decals[0].corners[i], expected[i]) << i;
    EXPECT_EQ(decals[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(decals[0].texture, &texture);
}

TEST_F(GroundSequences, NoTextureOrNoTerrainDrawsNoDecalAndTheStatesAreRestored) {
    FX::FXEventSequence none;
    FX::CFXGroundSeq seq;
    auto* d = Data(&none, 2);
    d->texture = nullptr;
    seq.Init(d);
    seq.SetDevice(dev.device);
    seq.Update(0.5f);
    // The world's states before the decal: the draw hands them back.
    const struct {
        gfx::D3DRENDERSTATETYPE state;
        gfx::DWORD value;
    } world[] = {{gfx::D3DRS_LIGHTING, 1},         {gfx::D3DRS_FOGENABLE, 1},
                 {gfx::D3DRS_ZWRITEENABLE, 1},     {gfx::D3DRS_ALPHATESTENABLE, 0},
                 {gfx::D3DRS_ALPHABLENDENABLE, 0}, {gfx::D3DRS_CULLMODE, gfx::D3DCULL_CCW}};
    for (const auto& w : world)
        dev.device->SetRenderState(w.state, w.value);
    // Clearing the log after the world's states are set leaves only the draw's own calls to count.
    gfx::ClearDeviceLog(dev.device);
    seq.Render(gfx::D3DXVECTOR3(0, 0, 0), 5);
    EXPECT_TRUE(decals.empty());
    EXPECT_EQ(Count("SetRenderState ALPHABLENDENABLE 1"), 1) << "the decal's states were set";
    for (const auto& w : world) {
        // The odd start value makes the comparison fail if GetRenderState writes nothing.
        gfx::DWORD v = 0xDEAD;
        dev.device->GetRenderState(w.state, &v);
        EXPECT_EQ(v, w.value) << w.state;
    }
    // With a texture but no terrain among the objects, the real ground draws nothing.
    FX::SetGroundDecalDrawer({});
    FX::CFXGroundSeq textured;
    textured.Init(Data(&none, 2));
    textured.SetDevice(dev.device);
    gfx::ClearDeviceLog(dev.device);
    textured.Render(gfx::D3DXVECTOR3(0, 0, 0), 5);
    EXPECT_EQ(Count("SetTexture 0"), 0);
    EXPECT_EQ(Count("Draw"), 0) << "no terrain object, no decal";
}

TEST_F(GroundSequences, AListDeletesItsSequencesThroughTheInterface) {
    struct Counted : FX::IFXSeq {
        // The counter is held by reference, so deletions can still be read once the objects are
        // gone.
        explicit Counted(int& gone) : gone_(gone) {}
        ~Counted() override { ++gone_; }
        void Update(float s) override { updated += s; }
        void Render(const gfx::D3DXVECTOR3&, int) override {}
        int& gone_;
        float updated = 0;
    };
    // Declared outside the block so that it outlives the list, whose destructor deletes the third
    // sequence.
    int gone = 0;
    {
        FX::CFXSeqList list;
        auto* a = new Counted(gone);
        list.Add(a);
        list.Add(new Counted(gone));
        list.Update(0.25f);
        // Has to be read before Clear, which deletes the object behind a.
        EXPECT_EQ(a->updated, 0.25f);
        list.Clear();
        EXPECT_EQ(gone, 2);
        list.Add(new Counted(gone));
    }
    EXPECT_EQ(gone, 3);
}

}  // namespace
