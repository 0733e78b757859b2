#pragma once
// The three item option expansion tables of ExpansionOption.Cfg (scrambled archive form),
// each keyed by the entry's position in the file.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

struct ExpansionOptionEntry1 {
    std::string texts[4];
    uint32_t values[6] = {};
};

struct ExpansionOptionEntry2 {
    uint32_t id = 0;
    uint32_t value1 = 0;
    std::string text;
    uint32_t value2 = 0;
    uint32_t value3 = 0;
    std::map<int, std::pair<uint32_t, uint32_t>> pairs;  // by position
    std::map<int, uint32_t> singles;                     // by position
};

struct ExpansionOptionEntry3 {
    std::string text;
    uint32_t values[3] = {};
};

struct ExpansionOptionTables {
    std::map<int, ExpansionOptionEntry1> table1;
    std::map<int, ExpansionOptionEntry2> table2;
    std::map<int, ExpansionOptionEntry3> table3;
};

ExpansionOptionTables& ExpansionOptions();
void ResetExpansionOptions();

// Reads "ExpansionOption.Cfg" into the three tables (emptied first).
void LoadExpansionOptions();

// The interface manager's look-ups; null when absent.
const ExpansionOptionEntry2* FindExpansionOptionById(uint32_t id);
// position 0 to 17 selects the entries 3-10, 13, 14 and 17-24 of table 1.
const ExpansionOptionEntry1* FindExpansionOptionByPosition(int position);
const ExpansionOptionEntry3* FindExpansionOptionByKey(int key);
