#include "framework/WorkbookReader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "framework/DataWriters.h"

namespace {

using Bytes = std::vector<uint8_t>;

void P16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void P32(Bytes& b, uint32_t v) {
    P16(b, v & 0xFFFF);
    P16(b, v >> 16);
}
void PDouble(Bytes& b, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    P32(b, static_cast<uint32_t>(bits));
    P32(b, static_cast<uint32_t>(bits >> 32));
}
void Rec(Bytes& s, uint16_t type, const Bytes& body) {
    P16(s, type);
    P16(s, static_cast<uint32_t>(body.size()));
    s.insert(s.end(), body.begin(), body.end());
}
Bytes Bof() {
    Bytes b;
    P16(b, 0x0600);
    P16(b, 0x0010);
    P32(b, 0);
    P32(b, 0);
    return b;
}
Bytes CellHead(uint16_t row, uint16_t col) {
    Bytes b;
    P16(b, row);
    P16(b, col);
    P16(b, 0);
    return b;
}

// A workbook made record by record: a chart sheet (skipped), then one worksheet whose strings
// come from a shared table split over a continuation record in the middle of a string, which
// switches from 8-bit to 16-bit characters there.
Bytes HandMadeBook() {
    Bytes g;
    Rec(g, 0x0809, Bof());
    const auto sheet = [](uint8_t type, const char* name) {
        Bytes b;
        P32(b, 0);  // offset, patched below
        b.push_back(0);
        b.push_back(type);
        b.push_back(static_cast<uint8_t>(std::strlen(name)));
        b.push_back(0);  // 8-bit characters
        b.insert(b.end(), name, name + std::strlen(name));
        return b;
    };
    Rec(g, 0x0085, sheet(2, "Chart"));
    const size_t offsetAt = g.size() + 4;
    Rec(g, 0x0085, sheet(0, "Main"));
    Bytes sst;
    P32(sst, 2);
    P32(sst, 2);
    P16(sst, 5);
    sst.push_back(0);
    sst.insert(sst.end(), {'a', 'b', 'c'});  // "abc" here, the rest after the boundary
    Rec(g, 0x00FC, sst);
    Bytes cont;
    cont.push_back(1);           // the rest in 16-bit characters
    P16(cont, 0xAC00);           // 가
    P16(cont, 'z');
    P16(cont, 2);                // second string: "hi", rich text with one run
    cont.push_back(0x08);
    P16(cont, 1);
    cont.insert(cont.end(), {'h', 'i'});
    P32(cont, 0);
    Rec(g, 0x003C, cont);
    Rec(g, 0x000A, {});
    const uint32_t sheetAt = static_cast<uint32_t>(g.size());
    for (int i = 0; i < 4; ++i)
        g[offsetAt + i] = static_cast<uint8_t>(sheetAt >> (8 * i));
    Rec(g, 0x0809, Bof());
    Bytes b = CellHead(0, 0);
    P32(b, (7 << 2) | 2);  // RK integer 7
    Rec(g, 0x027E, b);
    b = CellHead(0, 1);
    P32(b, 0);
    Rec(g, 0x00FD, b);  // SST 0
    b = CellHead(1, 0);
    P32(b, (1234 << 2) | 3);  // RK integer / 100
    Rec(g, 0x027E, b);
    b = CellHead(1, 1);
    P32(b, 9);  // SST index past the table: no cell
    Rec(g, 0x00FD, b);
    b.clear();
    P16(b, 2);
    P16(b, 0);
    for (uint32_t rk : {(5u << 2) | 2u, 0x3FF00000u}) {  // 5 and the double 1.0
        P16(b, 0);
        P32(b, rk);
    }
    P16(b, 1);
    Rec(g, 0x00BD, b);
    b = CellHead(3, 0);
    PDouble(b, 9.5);
    P16(b, 0);
    P32(b, 0);
    Rec(g, 0x0006, b);  // formula with a number result
    b = CellHead(3, 1);
    b.insert(b.end(), {1, 0, 0, 0, 0, 0, 0xFF, 0xFF});
    P16(b, 0);
    P32(b, 0);
    Rec(g, 0x0006, b);  // formula with a non-number result: no cell
    b = CellHead(4, 1);
    P32(b, 1);
    Rec(g, 0x00FD, b);
    Rec(g, 0x000A, {});
    return datawriters::CompoundFileWithWorkbook(g);
}

TEST(WorkbookReader, ReadsSharedStringsAcrossContinuationsAndEveryNumberForm) {
    const Bytes file = HandMadeBook();
    std::vector<workbook::Sheet> sheets;
    ASSERT_TRUE(workbook::ReadWorkbook(file.data(), file.size(), sheets));
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].name, "Main");
    const auto& c = sheets[0].cells;
    const auto number = [&](uint32_t r, uint32_t col) {
        auto it = c.find({r, col});
        return it != c.end() && it->second.kind == workbook::Cell::kNumber ? it->second.number
                                                                            : -1.0;
    };
    EXPECT_EQ(number(0, 0), 7.0);
    EXPECT_EQ(c.at({0, 1}).text, "abc\xEA\xB0\x80z");
    EXPECT_DOUBLE_EQ(number(1, 0), 12.34);
    EXPECT_EQ(c.count({1, 1}), 0u);
    EXPECT_EQ(number(2, 0), 5.0);
    EXPECT_EQ(number(2, 1), 1.0);
    EXPECT_EQ(number(3, 0), 9.5);
    EXPECT_EQ(c.count({3, 1}), 0u);
    EXPECT_EQ(c.at({4, 1}).text, "hi");
}

TEST(WorkbookReader, WrittenBookReadsBack) {
    datawriters::WorkbookSheet s{"NET", {{datawriters::WorkbookCell::Number(3),
                                          datawriters::WorkbookCell::Text("three")}}};
    const Bytes file = datawriters::Workbook({s, s});
    std::vector<workbook::Sheet> sheets;
    ASSERT_TRUE(workbook::ReadWorkbook(file.data(), file.size(), sheets));
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[1].cells.at({0, 1}).text, "three");
}

// Damaged containers: every cut of a good file, and chains that loop or leave the file.
TEST(WorkbookReader, DamagedFilesAreRefusedWithoutReadingPastThem) {
    const Bytes good = HandMadeBook();
    for (size_t cut = 0; cut < good.size(); cut += 7) {
        const Bytes part(good.begin(), good.begin() + static_cast<long>(cut));
        std::vector<workbook::Sheet> sheets;
        workbook::ReadWorkbook(part.data(), part.size(), sheets);  // sanitizers watch the reads
    }
    const auto patched = [&](size_t at, uint32_t v) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    // The layout of the writer: header, FAT in sector 0, directory in sector 1, the stream
    // from sector 2 on; FAT entry n sits at 512 + 4n.
    struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"directory chain loops", patched(512 + 4 * 1, 1)},
        {"directory starts past the file", patched(48, 4000)},
        {"FAT sector past the file", patched(76, 4000)},
        {"stream chain loops", patched(512 + 4 * 2, 2)},
        {"stream larger than the file", patched(512 + 512 + 128 + 120, 0x7FFFFFFF)},
        {"FAT count past the file", patched(44, 0x10000000)},
    };
    for (const Case& c : cases) {
        std::vector<workbook::Sheet> sheets;
        EXPECT_FALSE(workbook::ReadWorkbook(c.file.data(), c.file.size(), sheets)) << c.what;
    }
}

}  // namespace
