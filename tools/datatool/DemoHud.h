#pragma once
// The main HUD's and the mini map's part of the demo install: the bar of every screen width,
// the status, pet and notice boxes, the mini-map panels, buttons, arrow, point and zoom
// pictures, the pictures of map 101 and the NPC point list "datas/ZURData/map.xl".
#include <string>
#include <vector>

#include "Demo.h"

namespace datatool {

// The HUD's and the mini map's pictures (paths below the install folder).
const std::vector<DemoImage>& HudDemoPictures();

// The captions the bar of this width carries where the HUD puts its buttons, the quick-slot
// page buttons and the quick slots (the asc look's rows 8 pixels lower): those buttons show
// their own pictures only under the pointer, so the bar beneath tells them apart.
std::vector<DemoLabel> BarLabels(int width, bool asc);

// The labels of a frame picture of this size, given where they should show on the screen: a
// frame draws its picture stretched to its texture's power-of-two sides, so a place on the
// screen is a place scaled down by that stretch on the picture.
std::vector<DemoLabel> OnStretchedPicture(std::vector<DemoLabel> labels, int width, int height);

// The NPC points of the demo map: (NPC id, map, x, z).
struct DemoMapPoint {
    int npc, map, x, z;
};
const std::vector<DemoMapPoint>& DemoMapPoints();

// map.xl's text for the points, written through TinyXML.
std::string MapPointDocument(const std::vector<DemoMapPoint>& points);

// Writes the pictures and datas/ZURData/map.xl.
bool WriteHudDemo(const std::string& installDir, std::string* error);

// The slot objects' icons: the item, martial-art, technique and skill icons of the demo tables'
// ids (items with their "_mini" and "_PC" forms, skills with "_mini") and the overlays drawn
// over slot icons.
const std::vector<DemoImage>& SlotIconPictures();
bool WriteSlotIconDemo(const std::string& installDir, std::string* error);

}  // namespace datatool
