#pragma once
// What the terrain does with its path graph once the graph is read: each outline edge's length,
// the closed outlines' edges registered in the cells they touch, each edge's x-z normal turned
// toward its node's outer point (the winding flag marks a reversed one), and, with the debug
// switch, the outline check. The outline search relies on the first three.
class CPathFinding;

void ComputePathEdgeLengths(CPathFinding& graph);
void BuildPathCellOutlineLists(CPathFinding& graph);
void ComputePathEdgeNormals(CPathFinding& graph);
// How many closed sets lie inside another (each reported in a box).
int CheckPathOutlines(CPathFinding& graph);

// The four in order; returns how many closed sets the outline check reported (0 without it).
int RunTerrainPathSteps(CPathFinding& graph, bool checkOutlines);
