// A character's cell query against the terrain of the current map. Apart from the other
// character tests: the terrain's own cell records are used here, not the scene renderer's.
#include <gtest/gtest.h>

#include "character/Pinokio.h"
#include "world/terrain/CTerrain.h"

namespace {

// The cell query answers the terrain's attribute word of the character's cell: 0 off the map
// and without a terrain.
TEST(PinokioCell, TheCellQueryAnswersTheTerrainsAttributeWord) {
    Pinokio p;
    p.m_cell[0] = 3, p.m_cell[1] = 2;
    EXPECT_EQ(p.OnMessage(PinokioMessage::kCellAttribute, 0, 0), 0) << "no terrain";
    auto* terrain = new CTerrain(nullptr);
    terrain->SetGridSize(8, 8);
    terrain->CellAt(3, 2)->attribute = 0x25;
    EXPECT_EQ(p.OnMessage(PinokioMessage::kCellAttribute, 0, 0), 0x25);
    p.m_cell[0] = -1;
    EXPECT_EQ(p.OnMessage(PinokioMessage::kCellAttribute, 0, 0), 0) << "off the map";
    delete terrain;
}

}  // namespace
