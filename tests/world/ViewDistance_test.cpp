// The options' view distance as the far plane: the shell's applications keep the octree's
// frustum, a confirmed option moves it and tells the octree (1027).
#include "world/map/ViewDistance.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/ObjectList.h"
#include "framework/OptionsRecord.h"
#include "world/map/MapNumbers.h"
#include "world/map/WorldState.h"
#include "world/octree/COctree.h"

namespace {

class RecordingOctree : public COctree {
public:
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override {
        // Recorded before forwarding, and the real handler still runs, so the frustum changes as
        // it would without the recorder.
        kinds.push_back(kind);
        return COctree::OnMessage(kind, param, extra);
    }
    std::vector<int> kinds;
};

class ViewDistance : public ::testing::Test {
protected:
    // Options, map number and view distance are global, so each test puts them back for the next.
    ~ViewDistance() override {
        ResetOptions();
        ResetMapNumbersForTests();
        CurrentViewDistance() = 1000.0f;
    }
};

// Choice 7 is not a known one and yields the third argument, 123. Map 1000001 gives 2000 even for
// choice 0, and map 1000002 gives 1000.
TEST_F(ViewDistance, TheChoiceAndTheMapSetTheFarPlane) {
    const struct {
        int choice, map;
        float far;
    } cases[] = {
        {0, 101, 500}, {1, 101, 800}, {2, 101, 1000}, {7, 101, 123},
        {0, 1000001, 2000}, {0, 1000002, 1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FarPlaneFor(c.choice, c.map, 123.0f), c.far) << c.choice << " " << c.map;
}

TEST_F(ViewDistance, OnlyAConfirmedOptionReachesTheFrustum) {
    RecordingOctree octree;
    ASSERT_EQ(FindOctree(), &octree);
    SetMapNumber(101);
    Options().nViewDistance = 1;
    // With argument 1 only the stored distance changes: no message goes out and the far corner
    // keeps its z of 0. Argument 0 below does both, and the corner moves to 500.
    ApplyViewDistance(1);
    EXPECT_EQ(CurrentViewDistance(), 800.0f);
    EXPECT_TRUE(octree.kinds.empty()) << "the shell's application keeps the frustum";
    EXPECT_EQ(octree.FrustumPoints()[1].z, 0.0f);
    Options().nViewDistance = 0;
    ApplyViewDistance(0);
    EXPECT_EQ(CurrentViewDistance(), 500.0f);
    EXPECT_EQ(octree.kinds, std::vector<int>{OctreeMessage::kViewChanged});
    EXPECT_EQ(octree.FrustumPoints()[1].z, 500.0f);
}

}  // namespace
