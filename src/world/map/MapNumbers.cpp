/*
 * Keeps the current map number, answers which map sets it belongs to, and copies the per-map
 * switches out of a constant table. Two states live side by side: SetMapNumber writes the number
 * and its x shift, while LookUpMapProperties fills the switches from a file map number. Neither
 * calls the other, so the predicates follow the last number set and CurrentMapProperties follows
 * the last lookup. A map load has to do both.
 */
#include "world/map/MapNumbers.h"

namespace {

// Changed only by LookUpMapProperties and the test reset; everyone else reads it through a const
// reference.
MapProperties g_properties;

// Each switch is 0 or 1. skyShown has the opposite sense of MapProperties::skyHidden, and
// LookUpMapProperties turns it round.
struct PropertyRow {
    int32_t map;
    int8_t terrainHeightOnly;
    int8_t skyShown;
    int8_t cameraHeightMode;
};

// Grouped by their three values; the lookup takes the first row of a map, so order is free.
constexpr PropertyRow kRows[] = {
    {101, 0, 1, 0},   {201, 0, 1, 0},   {301, 0, 1, 0},   {801, 0, 1, 0},   {1001, 0, 1, 0},
    {1101, 0, 1, 0},  {1201, 0, 1, 0},  {1301, 0, 1, 0},  {2101, 0, 1, 0},  {2201, 0, 1, 0},
    {2301, 0, 1, 0},  {5001, 0, 1, 0},  {5201, 0, 1, 0},  {20001, 0, 1, 0}, {6001, 0, 1, 0},
    {7001, 0, 1, 0},  {7101, 0, 1, 0},  {25100, 0, 1, 0}, {2311, 0, 1, 0},  {2321, 0, 1, 0},
    {2331, 0, 1, 0},  {2341, 0, 1, 0},  {2361, 0, 1, 0},  {26000, 0, 1, 0}, {11201, 0, 1, 0},
    {27001, 0, 1, 0}, {27201, 0, 1, 0}, {27401, 0, 1, 0}, {27601, 0, 1, 0}, {27801, 0, 1, 0},
    {28001, 0, 1, 0}, {28201, 0, 1, 0},

    {401, 1, 0, 1},   {402, 1, 0, 1},   {403, 1, 0, 1},   {501, 1, 0, 1},   {502, 1, 0, 1},
    {503, 1, 0, 1},   {1401, 1, 0, 1},  {1501, 1, 0, 1},  {1601, 1, 0, 1},  {1701, 1, 0, 1},
    {1801, 1, 0, 1},  {1901, 1, 0, 1},  {2001, 1, 0, 1},  {21001, 1, 0, 1}, {8001, 1, 0, 1},
    {28401, 1, 0, 1},

    {601, 1, 1, 1},   {701, 1, 1, 1},

    {2401, 1, 1, 0},

    {2501, 0, 0, 1},  {2601, 0, 0, 1},  {2701, 0, 0, 1},  {2711, 0, 0, 1},  {2721, 0, 0, 1},
    {2801, 0, 0, 1},  {2901, 0, 0, 1},  {3101, 0, 0, 1},  {3201, 0, 0, 1},  {5401, 0, 0, 1},
    {5601, 0, 0, 1},  {23001, 0, 0, 1}, {23002, 0, 0, 1}, {23999, 0, 0, 1}, {24000, 0, 0, 1},
    {25201, 0, 0, 1}, {25202, 0, 0, 1}, {25203, 0, 0, 1}, {25204, 0, 0, 1}, {25205, 0, 0, 1},
    {25206, 0, 0, 1}, {25207, 0, 0, 1}, {25208, 0, 0, 1}, {25209, 0, 0, 1}, {25210, 0, 0, 1},

    {3001, 0, 1, 1},  {4001, 0, 1, 1},  {25900, 0, 1, 1},

    {25301, 0, 0, 0}, {25501, 0, 0, 0}, {25701, 0, 0, 0},
};
// Adding or removing a row needs this number changed too, which catches a row lost by accident.
static_assert(sizeof kRows / sizeof kRows[0] == 82, "the built-in table has 82 rows");

bool In(int32_t v, int32_t low, int32_t high) {
    return v >= low && v <= high;
}

}  // namespace

// Number and shift are written together, so a height query never uses the shift of another map.
void SetMapNumber(int32_t map) {
    mapnumber_detail::g_current = map;
    mapnumber_detail::g_cellShiftX = map == 201 ? -5120.0f : map == 301 ? 5120.0f : 0.0f;
}

// The reference is to the one shared record, so a caller that keeps it sees the values change with
// the next lookup.
const MapProperties& CurrentMapProperties() {
    return g_properties;
}

// Any of the pointers may be null. When no row matches, nothing is written and the caller's values
// stay as they were.
bool FindMapPropertyRow(int32_t map, int32_t* terrainHeightOnly, int32_t* skyShown,
                        int32_t* cameraHeightMode) {
    for (const PropertyRow& r : kRows) {
        if (r.map != map)
            continue;
        if (terrainHeightOnly)
            *terrainHeightOnly = r.terrainHeightOnly;
        if (skyShown)
            *skyShown = r.skyShown;
        if (cameraHeightMode)
            *cameraHeightMode = r.cameraHeightMode;
        return true;
    }
    return false;
}

// Map 2501 has the row 0, 0, 1, which gives terrainHeightOnly 0, skyHidden 1 and cameraHeightMode
// 1. If a map without a row follows, skyHidden becomes 0 and cameraHeightMode is still 1.
void LookUpMapProperties(int32_t fileMapNumber) {
    int32_t height = 0, sky = 1, camera = 0;
    if (!FindMapPropertyRow(fileMapNumber, &height, &sky, &camera)) {
        g_properties.skyHidden = 0;
        return;
    }
    g_properties.terrainHeightOnly = height;
    g_properties.skyHidden = sky ? 0 : 1;
    g_properties.cameraHeightMode = camera;
}

int IsMapSet2401() {
    return InMapSet2401(mapnumber_detail::g_current);
}

// The range takes in every number between its ends, such as 2501 and 2901, whether or not the
// table has a row for it.
int InMapSet2401(int32_t m) {
    return In(m, 2401, 3201) || m == 7001 || m == 7101;
}

int IsMapSet4001() {
    return InMapSet4001(mapnumber_detail::g_current);
}

int InMapSet4001(int32_t m) {
    return m == 4001 || m == 7001 || m == 7101 || m == 7201 || m == 8001;
}

// 2601 is named by itself because the range after it starts at 2701; 2401 and 2501 are not in the
// set.
int IsMapSet1401() {
    const int32_t m = mapnumber_detail::g_current;
    return In(m, 1401, 2001) || m == 2601 || In(m, 2701, 2801) || In(m, 21001, 21401) ||
           In(m, 23001, 24000) || m == 7101 || m == 8001 || m == 25201;
}

int IsMap2901() {
    return mapnumber_detail::g_current == 2901;
}

int IsMap2401() {
    return mapnumber_detail::g_current == 2401;
}

int IsMapSet21001() {
    return InMapSet21001(mapnumber_detail::g_current);
}

// Membership is independent of the property table: 21401 is in the range but has no row there.
int InMapSet21001(int32_t m) {
    return In(m, 21001, 21401) || m == 5201 || m == 5401 || m == 5601 || m == 25301 ||
           m == 25501 || m == 25701;
}

int IsMapSet201() {
    const int32_t m = mapnumber_detail::g_current;
    return m == 201 || m == 301 || m == 801 || m == 1001 || m == 1101;
}

int IsMapSet5201() {
    const int32_t m = mapnumber_detail::g_current;
    return m == 5201 || m == 5401 || m == 5601;
}

int IsMapSet2501() {
    const int32_t m = mapnumber_detail::g_current;
    return m == 2501 || m == 2601 || m == 5401 || m == 25301;
}

void ResetMapNumbersForTests() {
    mapnumber_detail::g_current = 0;
    mapnumber_detail::g_cellShiftX = 0.0f;
    g_properties = MapProperties{};
}
