#pragma once
// The hair-style tables of the hairdressing window: two tables of styles (the first for a
// character of class mark 1, the second for class mark 2) read from "Scriptor\HairIndex.HIF",
// and the active one chosen when the own character is made.
#include <cstddef>
#include <cstdint>
#include <vector>

struct HairStyleRecord {
    int32_t unused = 0;
    char name[64] = {};  // always NUL-terminated once read
    int32_t hairCode = 0;
};

struct HairStyleTables {
    // Entry 0 of each table is all zero and never shown; the styles are entries 1..count.
    std::vector<HairStyleRecord> first, second;
    const std::vector<HairStyleRecord>* active = nullptr;
    // The entries of the active table, entry 0 included (0 without a table).
    int ActiveSize() const { return active ? static_cast<int>(active->size()) : 0; }
    const HairStyleRecord* Entry(int index) const {
        return active && index >= 0 && index < ActiveSize() ? &(*active)[size_t(index)] : nullptr;
    }
};
HairStyleTables& HairStyles();
void ClearHairStyleTables();

// Reads a whole style file. The counts are bounded by the bytes the file holds: a short file
// keeps the whole records it has (and says so through shortFile); a table whose count is 0 or
// less is not made. Returns the records read.
int ParseHairStyleFile(const uint8_t* bytes, size_t length, HairStyleTables& out,
                       bool* shortFile = nullptr);
// The file at its install path into HairStyles(); a missing file leaves both tables empty.
void LoadHairStyleTables();

// Chooses the active table by the own character's class mark (1 the first, 2 the second, any
// other none) and hands the base second code to the own character's look (through the look
// links). The character code calls it when the own character is made.
void SelectHairTable(int baseSecondCode);
// Only the table choice of SelectHairTable.
void ChooseActiveHairTable();
