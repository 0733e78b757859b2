/*
 * Loads the title definitions from a scrambled binary file into an ordered map and looks them up
 * by code and number. The constructor reads the file, and the parser unscrambles each record,
 * takes out its fields and stores it; the building functions go the opposite way. One shared table
 * is created on first use, so the install root source has to be set before that. Lookups hand out
 * pointers into the map, which hold only as long as the table does.
 */
#include "framework/ByulhoDataMgt.h"

#include <cstring>
#include <memory>
#include <new>

#include "framework/Log.h"
#include "framework/MemArchive.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"

namespace {

constexpr int kLoaderLine = 29;  // the line number the missing-file box names

std::unique_ptr<ByulhoDataMgt>& Instance() {
    static std::unique_ptr<ByulhoDataMgt> table;
    return table;
}

std::function<std::string()>& RootSource() {
    static std::function<std::string()> source;
    return source;
}

// Copying the bytes avoids an unaligned read; the value is taken in the machine's own byte order.
int32_t I32At(const uint8_t* p, int offset) {
    int32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

void PutI32(uint8_t* p, int offset, int32_t v) {
    std::memcpy(p + offset, &v, 4);
}

}  // namespace

int64_t TitleCodeOfType(int type) {
    switch (type) {
        case 0:
            return kTitleCodeType0;
        case 1:
            return kTitleCodeType1;
        case 2:
            return kTitleCodeType2;
        default:
            return 0;
    }
}

// Two item codes lead to each type, and TitleCodeOfType then gives the one code the table uses:
// 1008000200 becomes type 0 and so 1008000189.
int TitleTypeOfItem(int64_t itemCode) {
    switch (itemCode) {
        case 1008000189:
        case 1008000200:
            return 0;
        case 1008000191:
        case 1008000201:
            return 1;
        case 1008000192:
        case 1008000202:
            return 2;
        default:
            return -1;
    }
}

TitleRecord TitleRecord::FromBytes(const uint8_t* bytes) {
    TitleRecord r;
    std::memcpy(r.raw.data(), bytes, kTitleRecordSize);
    r.code = I32At(bytes, 0);
    r.number = I32At(bytes, 8);
    r.frameCount = I32At(bytes, 16);
    // The alphas are single bytes read from the start of four-byte slots; MakeTitleRecord fills
    // the whole slot.
    r.alphaA = bytes[20];
    r.alphaB = bytes[24];
    r.iconType = I32At(bytes, 28);
    r.firstFrame = I32At(bytes, 32);
    std::memcpy(&r.period, bytes + 36, 4);
    return r;
}

TitleRecord MakeTitleRecord(int32_t code, int32_t number, int32_t frameCount, uint8_t alphaA,
                            uint8_t alphaB, int32_t iconType, int32_t firstFrame, float period) {
    uint8_t b[kTitleRecordSize] = {};
    PutI32(b, 0, code);
    PutI32(b, 8, number);
    PutI32(b, 16, frameCount);
    PutI32(b, 20, alphaA);
    PutI32(b, 24, alphaB);
    PutI32(b, 28, iconType);
    PutI32(b, 32, firstFrame);
    std::memcpy(b + 36, &period, 4);
    // Going through FromBytes keeps raw and the separate fields in agreement.
    return TitleRecord::FromBytes(b);
}

std::vector<uint8_t> ScrambledTitleRecord(const TitleRecord& record) {
    // Only raw is written out, so a field changed after the record was made does not reach the
    // file.
    std::vector<uint8_t> bytes(record.raw.begin(), record.raw.end());
    // The transform is its own inverse: scrambling a clear record gives the stored form.
    ScrambleConfigData(bytes.data(), kTitleRecordSize);
    return bytes;
}

std::vector<uint8_t> BuildTitleTable(const std::vector<TitleRecord>& records) {
    // The file is a four-byte count followed by 104 bytes per record, so two records make 212
    // bytes.
    std::vector<uint8_t> out(4);
    const uint32_t count = static_cast<uint32_t>(records.size());
    std::memcpy(out.data(), &count, 4);
    for (const TitleRecord& r : records) {
        const std::vector<uint8_t> b = ScrambledTitleRecord(r);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

int ParseTitleTable(const uint8_t* bytes, size_t size, TitleMap& out, bool* shortFile) {
    if (shortFile)
        *shortFile = false;
    if (!bytes || size < 4) {
        if (shortFile)
            *shortFile = true;
        return 0;
    }
    uint32_t count;
    std::memcpy(&count, bytes, 4);
    // Bytes after the last whole record are ignored. With 316 bytes and a count of 5, (316 - 4) /
    // 104 gives 3 records, so 3 is returned and shortFile is set.
    const size_t available = (size - 4) / kTitleRecordSize;
    // Only the records the file holds are read, however large the count.
    const size_t whole = count < available ? count : available;
    if (shortFile)
        *shortFile = whole < count;
    uint8_t record[kTitleRecordSize];
    for (size_t i = 0; i < whole; ++i) {
        // Unscrambling works in place, so it is done on a copy to leave the caller's bytes
        // unchanged.
        std::memcpy(record, bytes + 4 + i * kTitleRecordSize, kTitleRecordSize);
        ScrambleConfigData(record, kTitleRecordSize);
        TitleRecord r = TitleRecord::FromBytes(record);
        out[TitleKey{r.code, r.number}] = r;
    }
    // Counts the records read, which exceeds the entries added when keys repeat.
    return static_cast<int>(whole);
}

ByulhoDataMgt::ByulhoDataMgt(const std::string& installRoot) {
    std::string root = installRoot;
    // Trailing separators are dropped because the format below adds its own.
    while (!root.empty() && (root.back() == '\\' || root.back() == '/'))
        root.pop_back();
    char path[128];
    safe_sprintf(path, sizeof path, "%s\\datas\\Scriptor\\%s", root.c_str(), kTitleTableFile);
    path_ = path;
    std::vector<uint8_t> bytes;
    if (!platform::fs::ReadWholeFile(path_, bytes)) {
        char text[256];
        safe_sprintf(text, sizeof text, "[File: %s][Line: %d]\n[Note : %s]", "Byulho", kLoaderLine,
                     path);
        platform::base::MessageBox(text, "ERROR", platform::base::MB_ICONERROR);
        // The object stays usable with an empty table: Find returns null and ListTitles returns 0.
        return;
    }
    bool shortFile = false;
    const int read = ParseTitleTable(bytes.data(), bytes.size(), table_, &shortFile);
    if (shortFile)
        LogLine("Byulho.cfg ends early : %d whole records of the count kept", read);
}

ByulhoDataMgt& ByulhoDataMgt::Get() {
    std::unique_ptr<ByulhoDataMgt>& t = Instance();
    // The source is asked only while no table exists; setting another one later changes nothing
    // until the table is dropped. Without a source the parent directory is used.
    if (!t)
        t = std::make_unique<ByulhoDataMgt>(RootSource() ? RootSource()() : std::string(".."));
    return *t;
}

ByulhoDataMgt* ByulhoDataMgt::GetInstance() {
    std::unique_ptr<ByulhoDataMgt>& t = Instance();
    // Shares its table with Get, but a failed allocation of the object gives null here instead of
    // an exception, and the next call tries again.
    if (!t)
        t.reset(new (std::nothrow)
                    ByulhoDataMgt(RootSource() ? RootSource()() : std::string("..")));
    return t.get();
}

void ByulhoDataMgt::SetInstallRootSource(std::function<std::string()> source) {
    RootSource() = std::move(source);
}

bool ByulhoDataMgt::HasInstallRootSource() {
    return static_cast<bool>(RootSource());
}

void ByulhoDataMgt::DestroyForTests() {
    // Pointers obtained from Find or ListTitles are dangling after this.
    Instance().reset();
}

const TitleRecord* ByulhoDataMgt::Find(int64_t code, int64_t number) const {
    auto it = table_.find(TitleKey{code, number});
    return it == table_.end() ? nullptr : &it->second;
}

int ByulhoDataMgt::ListTitles(int64_t itemCode, std::vector<const TitleRecord*>& out) const {
    // An item without a type goes through -1 to code 0, so it lists whatever records are stored
    // under 0.
    const int64_t code = TitleCodeOfType(TitleTypeOfItem(itemCode));
    out.clear();
    // Keys sort by code first, so starting at the smallest possible number and stopping at the
    // first other code covers exactly the records of this code.
    for (auto it = table_.lower_bound(TitleKey{code, INT64_MIN});
         it != table_.end() && it->first.first == code; ++it)
        out.push_back(&it->second);
    return static_cast<int>(out.size());
}
