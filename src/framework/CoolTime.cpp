#include "framework/CoolTime.h"

#include <cstring>
#include <string>

#include "framework/DataContract.h"
#include "framework/DataHooks.h"
#include "framework/Log.h"
#include "framework/MemArchive.h"
#include "platform/fs/FileSystem.h"

namespace {

std::vector<CoolTimeRecord>& Table() {
    static std::vector<CoolTimeRecord> table;
    return table;
}

// The C library's decimal reading: leading blanks, an optional sign, leading digits; 0 when
// there are none. Wraps instead of overflowing.
int64_t LeadingDecimal(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        neg = s[i++] == '-';
    uint64_t acc = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        acc = acc * 10 + static_cast<unsigned>(s[i] - '0');
    return static_cast<int64_t>(neg ? 0 - acc : acc);
}

}  // namespace

std::vector<CoolTimeRecord>& CoolTimeTable() {
    return Table();
}
void ResetCoolTimeTable() {
    Table().clear();
}

void LoadCoolTimeTable() {
    const char* file = datacontract::kCoolTimeFile;
    // A missing file is created empty, as the shared open does, and then reported as empty.
    if (!platform::fs::Exists(file))
        platform::fs::WriteWholeFile(file, "", 0);
    std::vector<uint8_t> data;
    if (!platform::fs::ReadWholeFile(file, data) || data.empty() || data.size() > 0x7FFFFFFF) {
        ShowDataErrorBox("CoolTime.Cfg file Error", "Error");
        PostQuitToMainThread();
        return;
    }
    MemArchive ar(MemArchive::kModeRead, data.data(), static_cast<int>(data.size()));
    ar.Descramble(ar.size());
    uint32_t code, rowField, columns;
    ar.ReadUInt(code).Skip(4);
    if (code != datacontract::kArchiveFileCode)
        return;
    ar.ReadUInt(rowField).ReadUInt(columns);

    StringZ s;
    for (uint32_t c = 0; c < columns && !ar.exhausted(); ++c)
        ar.ReadStringZ(s);

    // The count is the field minus one; 0 (or anything the file cannot hold) gives fewer
    // rows, never a negative or oversized allocation.
    const int64_t count = static_cast<int64_t>(rowField) - 1;
    std::vector<CoolTimeRecord>& table = Table();
    table.clear();
    for (int64_t r = 0; r < count; ++r) {
        if (ar.exhausted()) {
            LogLine("Cooltime.cfg: %lld rows announced, %lld present",
                    static_cast<long long>(count), static_cast<long long>(r));
            break;
        }
        CoolTimeRecord rec;
        StringZ f[kCoolTimeColumns];
        for (auto& field : f)
            ar.ReadStringZ(field);
        rec.id = LeadingDecimal(f[0].str());
        rec.byteValue = static_cast<uint8_t>(LeadingDecimal(f[1].str()));
        safe_strcpy(rec.name, f[2].c_str(), sizeof rec.name, static_cast<int>(sizeof rec.name) - 1);
        for (int v = 0; v < 7; ++v)
            rec.values[v] = static_cast<int32_t>(LeadingDecimal(f[3 + v].str()));
        table.push_back(rec);
    }
}

const CoolTimeRecord* FindCoolTimeRecord(int64_t id) {
    for (const CoolTimeRecord& r : Table())
        if (r.id == id)
            return &r;
    return nullptr;
}
