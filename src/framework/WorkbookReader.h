#pragma once
// Reads the number and text cells of a BIFF8 workbook kept in a compound file (the trace
// workbook). Written here rather than taken from a library because the file is outside input
// and the reader must refuse any damaged file cleanly: every offset, length and sector chain is
// checked against the bytes actually present.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace workbook {

struct Cell {
    enum Kind : uint8_t { kNumber, kText };
    Kind kind = kNumber;
    double number = 0;
    std::string text;  // UTF-8
};

struct Sheet {
    std::string name;  // UTF-8
    // Cells by (row, column), rows ascending.
    std::map<std::pair<uint32_t, uint32_t>, Cell> cells;
};

// The worksheets in workbook order, or false when the bytes are no readable workbook.
bool ReadWorkbook(const uint8_t* data, size_t size, std::vector<Sheet>& sheets);

// The Workbook stream of a compound file, or false.
bool ReadCompoundStream(const uint8_t* data, size_t size, const char16_t* streamName,
                        std::vector<uint8_t>& stream);

}  // namespace workbook
