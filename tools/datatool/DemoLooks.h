#pragma once
// The look windows' demo files: the hair-style tables "Scriptor/HairIndex.HIF" (two styles for
// each class mark), the dye window's colour bar, and the placeholder pictures of the
// hairdressing, hair dye and costume change windows.
#include <string>
#include <vector>

#include "Demo.h"
#include "windows/items/HairStyles.h"

namespace datatool {

// The stored form of a table pair, as the client's reader takes it back.
std::vector<uint8_t> WriteHairStyleFile(const std::vector<HairStyleRecord>& first,
                                        const std::vector<HairStyleRecord>& second);
// The demo's styles: class mark 1 (first table) and class mark 2 (second table).
std::vector<HairStyleRecord> DemoHairStyles(int classMark);
// The face number a style of a class mark is dressed with (its second code): 510 for class
// mark 1, 500 for 2.
int DemoHairSecondCode(int classMark);
// The colour bar's pixel at (x, y) of its 67 x 128 picture (A8R8G8B8).
uint32_t DemoColourBarPixel(int x, int y);
constexpr int kDemoColourBarWidth = 67, kDemoColourBarHeight = 128;

const std::vector<DemoImage>& LooksDemoPictures();
bool WriteLooksDemo(const std::string& installDir, std::string* error);

}  // namespace datatool
