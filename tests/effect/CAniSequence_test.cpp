// Flip-book sequences and their billboards on the headless device: frames from the registry's
// textures, the frame chosen for a time, the end of a sequence with and without loop, and the
// billboard that faces the camera.
#include "effect/CAniSequence.h"

#include <gtest/gtest.h>

#include "EffectKindsFixture.h"

namespace {

using effecttest::EffectKinds;
namespace gfx = platform::gfx;

class FlipBooks : public EffectKinds {
protected:
    void SetUp() override {
        EffectKinds::SetUp();
        sequence.Init(dev.device, Registry().GetSpriteVB());
    }
    CAniSequence sequence;
};

TEST_F(FlipBooks, FramesComeFromTheRegistryOnly) {
    EXPECT_TRUE(sequence.AddFrame("spark.dxt", 0.02f));
    EXPECT_TRUE(sequence.AddFrame("SMOKE.DXT", 0.02f)) << "names are the registry's, any case";
    EXPECT_FALSE(sequence.AddFrame("unregistered.dxt", 0.02f));
    EXPECT_FALSE(sequence.AddFrame("spark.dxt", 0.0f));
    EXPECT_FALSE(sequence.AddFrame("spark.dxt", -1.0f));
    CAniSequence uninitialised;
    EXPECT_FALSE(uninitialised.AddFrame("spark.dxt", 0.02f));
    EXPECT_EQ(sequence.Frames().size(), 2u);
}

TEST_F(FlipBooks, TheFrameOfATimeAndTheEndOfTheSequence) {
    for (int i = 0; i < 14; ++i)
        ASSERT_TRUE(sequence.AddFrame(i % 2 ? "smoke.dxt" : "spark.dxt", 0.02f));
    struct Case {
        float time;
        uint32_t frame;
        float timeAfter;
    } cases[] = {{0.01f, 0, 0.01f}, {0.021f, 1, 0.021f}, {0.27f, 13, 0.27f}, {0.29f, 14, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        float t = c.time;
        sequence.Update(t);
        EXPECT_EQ(sequence.currentFrame, c.frame);
        EXPECT_EQ(t, c.timeAfter);
    }
    const gfx::D3DXMATRIX world(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    gfx::ClearDeviceLog(dev.device);
    EXPECT_FALSE(sequence.Render(world)) << "played once and over";
    EXPECT_EQ(Count("DrawPrimitive"), 0);
    sequence.loop = true;
    EXPECT_TRUE(sequence.Render(world)) << "a loop draws frame 0 again";
    EXPECT_EQ(Starting("DrawPrimitive"),
              std::vector<std::string>{"DrawPrimitive TRIANGLELIST count=2 fvf=0x142"});
}

TEST_F(FlipBooks, AnEmptySequenceGoesBackToZeroAndDrawsNothing) {
    float t = 0.5f;
    sequence.Update(t);
    EXPECT_EQ(t, 0);
    EXPECT_FALSE(sequence.Render(gfx::D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)));
}

TEST_F(FlipBooks, TheBillboardFacesTheCameraAndCreepsTowardsIt) {
    CAniBillboard board(dev.device, true);
    EXPECT_TRUE(board.Render()) << "without a sequence it reports true";
    ASSERT_TRUE(sequence.AddFrame("spark.dxt", 1.0f));
    board.SetSequence(&sequence);
    EXPECT_TRUE(sequence.loop) << "the billboard gives its loop flag";
    board.SetSize(5);
    board.SetPosition(1, 2, 3);
    gfx::D3DXMatrixRotationY(&effecttest::TestView(), 3.14159265f / 2);
    EXPECT_TRUE(board.Render());
    // The viewing direction (third column) of that camera is (-1, 0, 0)... up to rounding: the
    // quad moved one unit towards the camera, along +x.
    EXPECT_NEAR(board.position.x, 2, 1e-5);
    EXPECT_NEAR(board.position.z, 3, 1e-5);
    EXPECT_TRUE(board.Render());
    EXPECT_NEAR(board.position.x, 3, 1e-5) << "the stored position itself moves: a second draw creeps on";
    // The rotation is the camera's transposed upper 3x3.
    EXPECT_NEAR(board.rotation._13, effecttest::TestView()._31, 1e-6);
    EXPECT_NEAR(board.rotation._31, effecttest::TestView()._13, 1e-6);
}

}  // namespace
