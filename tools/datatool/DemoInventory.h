#pragma once
// The inventory's demo files: its four page pictures, the pouch and its button, the pet
// button's two pictures, the item-mark table "Mark.cfg" with two marks and their pictures.
#include <cstdint>
#include <string>
#include <vector>

#include "Demo.h"

namespace datatool {

// One entry of "Mark.cfg": the item, the first option code that selects the mark, the second
// number and the picture's name (below datas/interface/data/Mark, without ".bmp").
struct MarkConfigEntry {
    uint64_t itemId;
    int32_t key;
    int32_t second;
    std::string bitmap;
};

// The bytes of "Mark.cfg": the tag 4688, four bytes, the entry count plus one, the column
// titles, then six strings an entry; scrambled whole as the client reads it.
std::vector<uint8_t> MarkConfigBytes(const std::vector<MarkConfigEntry>& entries,
                                     uint32_t tag = 4688);
// The demo's two marks: the wooden sword with its enhancement option, the potion.
const std::vector<MarkConfigEntry>& DemoMarks();
const std::vector<DemoImage>& InventoryDemoPictures();

// The pictures below installDir/datas and "Mark.cfg" in installDir/client.
bool WriteInventoryDemo(const std::string& installDir, std::string* error);

}  // namespace datatool
