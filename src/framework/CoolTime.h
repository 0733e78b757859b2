#pragma once
// The cool-down table of Cooltime.cfg (scrambled archive form: a code word, a table of titled
// columns and rows of StringZ texts).
#include <cstdint>
#include <vector>

struct CoolTimeRecord {
    int64_t id = 0;
    char name[64] = {};  // at most 63 bytes
    uint8_t byteValue = 0;
    int32_t values[7] = {};
};

constexpr int kCoolTimeColumns = 10;  // strings per row

std::vector<CoolTimeRecord>& CoolTimeTable();
void ResetCoolTimeTable();

// Reads "Cooltime.cfg"; problems are shown by a message box.
void LoadCoolTimeTable();

// The first record with the id, or null (the quick slots' look-up).
const CoolTimeRecord* FindCoolTimeRecord(int64_t id);
