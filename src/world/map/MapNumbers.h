#pragma once
// The map the player is on, the sets of maps that about forty places of the client test before
// allowing an action, and the built-in table of the three per-map switches the map load sets.
#include <cstdint>

namespace mapnumber_detail {
// Written by SetMapNumber alone.
inline int32_t g_current = 0;
inline float g_cellShiftX = 0.0f;
}  // namespace mapnumber_detail

// 0 at program start; set by the game entry, the warp acknowledgement and the map load.
inline int32_t GetMapNumber() {
    return mapnumber_detail::g_current;
}
void SetMapNumber(int32_t map);
// What the terrain adds to a world x before finding its cell: -5120 on map 201, 5120 on map
// 301, else 0 (x + 0 finds the same cell as x, -0 included). Kept with the number so that the
// height queries, which place every walker, read one value instead of testing two maps.
inline float MapCellShiftX() {
    return mapnumber_detail::g_cellShiftX;
}

// The switches of the loaded map (set by every map load through LookUpMapProperties).
struct MapProperties {
    // 1: height queries ignore object surfaces, meshes and terrain use the fixed fog colour
    // 0xFF202020, the lens flare may show.
    int32_t terrainHeightOnly = 0;
    int32_t skyHidden = 0;         // 1: no sky and no lens flare
    int32_t cameraHeightMode = 0;  // how the camera is kept above object surfaces
};
const MapProperties& CurrentMapProperties();

// Sets the properties from the row of the file map number. A map without a row shows the sky
// and keeps the previous map's other two switches.
void LookUpMapProperties(int32_t fileMapNumber);
// True when the table has a row for the map (its three values through the pointers).
bool FindMapPropertyRow(int32_t map, int32_t* terrainHeightOnly, int32_t* skyShown,
                        int32_t* cameraHeightMode);

// The map-set predicates on the current map number; ranges are inclusive.
int IsMapSet2401();
int IsMapSet4001();
int IsMapSet1401();
int IsMap2901();
int IsMap2401();
int IsMapSet21001();
int IsMapSet201();
int IsMapSet5201();
int IsMapSet2501();
// The same sets for a map number the caller names.
int InMapSet2401(int32_t map);
int InMapSet4001(int32_t map);
int InMapSet21001(int32_t map);

// Map number 0 and the properties back to their start values (tests only).
void ResetMapNumbersForTests();
