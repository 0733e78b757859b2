// The data tool's sample effect model and navigation section read back by the client's readers.
#include "EffectModelCommand.h"

#include <gtest/gtest.h>

#include "model/ASEModel.h"
#include "world/map/MapFile.h"
#include "world/nav/CNavigation.h"

TEST(EffectModelCommand, SamplesReadBackWhole) {
    CASEModel m;
    ASSERT_EQ(m.LoadText(asefile::WriteAseModel(datatool::SampleEffectModel())), 1);
    ASSERT_EQ(m.MeshCount(), 1);
    EXPECT_EQ(m.Meshes()->faceGroup->written, 2);
    EXPECT_EQ(m.Meshes()->tracks.rotations.size(), 5u);
    EXPECT_NE(m.Materials().Find(0), nullptr);

    const std::vector<uint8_t> nav = datatool::SampleNavigationSection();
    MapFileReader r(nav.data(), nav.size());
    CNavigation mesh;
    ASSERT_EQ(mesh.ReadNavigationSection(r), 1);
    EXPECT_EQ(mesh.Cells()->Count(), 8u);
    std::vector<platform::gfx::D3DXVECTOR3> path;
    EXPECT_TRUE(mesh.FindPath({0.2f, 0, 0.2f}, {3.8f, 0, 0.8f}, mesh.Cells()->Cell(0), path));
    EXPECT_EQ(path.size(), 2u);  // the strip is open: one straight step
}
