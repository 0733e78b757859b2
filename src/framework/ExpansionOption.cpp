/*
 * Parses one scrambled archive into three maps kept in a function-local static and answers
 * look-ups from them. A load reads the whole file, descrambles it, checks its leading code word
 * and then fills the tables one after another, since nothing but the reading order tells where a
 * table begins. The look-ups hand out pointers into the maps, so a reload or a reset leaves
 * earlier pointers dangling.
 */
#include "framework/ExpansionOption.h"

#include <vector>

#include "framework/DataContract.h"
#include "framework/DataHooks.h"
#include "framework/Log.h"
#include "framework/MemArchive.h"
#include "platform/fs/FileSystem.h"

namespace {

ExpansionOptionTables& Tables() {
    static ExpansionOptionTables tables;
    return tables;
}

std::string ReadText(MemArchive& ar) {
    StringZ s;
    ar.ReadStringZ(s);
    return s.str();
}

uint32_t ReadU32(MemArchive& ar) {
    uint32_t v;
    ar.ReadUInt(v);
    return v;
}

// A count read from the file: entries that would start past the end of the data are not made
// (they could only be all zero), so a huge count cannot run the loader for billions of turns.
bool MoreEntries(const MemArchive& ar, uint32_t done, uint32_t count, const char* what) {
    if (done >= count)
        return false;
    // Tested before an entry is begun, so one that starts inside the data is still stored. With 5
    // announced and the data used up after 3, the log says 5 and 3 and the loop ends.
    if (ar.exhausted()) {
        LogLine("ExpansionOption.Cfg: %s announces %u entries, %u present", what, count, done);
        return false;
    }
    return true;
}

// The positions of table 1 that the interface manager asks for by 0 to 17.
constexpr int kTable1Positions[18] = {3,  4,  5,  6,  7,  8,  9,  10, 13,
                                      14, 17, 18, 19, 20, 21, 22, 23, 24};

}  // namespace

ExpansionOptionTables& ExpansionOptions() {
    return Tables();
}
void ResetExpansionOptions() {
    Tables() = ExpansionOptionTables{};
}

void LoadExpansionOptions() {
    const char* file = datacontract::kExpansionOptionFile;
    // A missing file is created empty, so the read below finds no data and takes the same error
    // path as an empty one.
    if (!platform::fs::Exists(file))
        platform::fs::WriteWholeFile(file, "", 0);
    std::vector<uint8_t> data;
    // The size limit keeps the cast to int below from overflowing.
    if (!platform::fs::ReadWholeFile(file, data) || data.empty() || data.size() > 0x7FFFFFFF) {
        ShowDataErrorBox("ExpansionOption.Cfg file Error", "Error");
        PostQuitToMainThread();
        return;
    }
    MemArchive ar(MemArchive::kModeRead, data.data(), static_cast<int>(data.size()));
    ar.Descramble(ar.size());
    const uint32_t code = ReadU32(ar);
    ar.Skip(4);
    if (code != datacontract::kArchiveFileCode) {
        ShowDataErrorBox("ExpansionOption.Cfg Code Error", "Error");
        PostQuitToMainThread();
        return;
    }
    ExpansionOptionTables& t = Tables();

    // Old entries are dropped only once the file has passed its checks; a failed load leaves the
    // tables as they were.
    t.table1.clear();
    uint32_t count = ReadU32(ar);
    for (uint32_t i = 0; MoreEntries(ar, i, count, "table 1"); ++i) {
        ExpansionOptionEntry1 e;
        for (auto& s : e.texts)
            s = ReadText(ar);
        for (auto& v : e.values)
            v = ReadU32(ar);
        t.table1[static_cast<int>(i)] = std::move(e);
    }

    t.table2.clear();
    count = ReadU32(ar);
    for (uint32_t i = 0; MoreEntries(ar, i, count, "table 2"); ++i) {
        ExpansionOptionEntry2 e;
        e.id = ReadU32(ar);
        e.value1 = ReadU32(ar);
        e.text = ReadText(ar);
        e.value2 = ReadU32(ar);
        e.value3 = ReadU32(ar);
        const uint32_t pairs = ReadU32(ar);
        for (uint32_t k = 0; MoreEntries(ar, k, pairs, "a pair list"); ++k) {
            const uint32_t a = ReadU32(ar);
            e.pairs[static_cast<int>(k)] = {a, ReadU32(ar)};
        }
        const uint32_t singles = ReadU32(ar);
        for (uint32_t k = 0; MoreEntries(ar, k, singles, "a value list"); ++k)
            e.singles[static_cast<int>(k)] = ReadU32(ar);
        t.table2[static_cast<int>(i)] = std::move(e);
    }

    t.table3.clear();
    count = ReadU32(ar);
    for (uint32_t i = 0; MoreEntries(ar, i, count, "table 3"); ++i) {
        ExpansionOptionEntry3 e;
        e.text = ReadText(ar);
        for (auto& v : e.values)
            v = ReadU32(ar);
        t.table3[static_cast<int>(i)] = std::move(e);
    }
}

// Scans in file order, so of several entries with the same id the first one is returned.
const ExpansionOptionEntry2* FindExpansionOptionById(uint32_t id) {
    for (const auto& [pos, e] : Tables().table2)
        if (e.id == id)
            return &e;
    return nullptr;
}

const ExpansionOptionEntry1* FindExpansionOptionByPosition(int position) {
    if (position < 0 || position >= 18)
        return nullptr;
    // Position 8, for example, selects key 13; the result is null if the file gave fewer than 14
    // entries.
    auto it = Tables().table1.find(kTable1Positions[position]);
    return it == Tables().table1.end() ? nullptr : &it->second;
}

const ExpansionOptionEntry3* FindExpansionOptionByKey(int key) {
    auto it = Tables().table3.find(key);
    return it == Tables().table3.end() ? nullptr : &it->second;
}
