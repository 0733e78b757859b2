/*
 * Loads the hair styles into two tables and chooses which one is in use. LoadHairStyleTables
 * clears the shared HairStyles() object, reads the file and lets ParseHairStyleFile decode it
 * record by record. ChooseActiveHairTable then points active at one of the two vectors. Clearing
 * or parsing sets active back to null, so the choice has to be made again after a load.
 */
#include "windows/items/HairStyles.h"

#include <cstring>

#include "framework/DataContract.h"
#include "framework/Log.h"
#include "net/NetReader.h"
#include "platform/fs/FileSystem.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/items/LooksLinks.h"

namespace {

constexpr int kRecordWords = datacontract::kHairStyleRecordSize / 4;
// Writes the low byte first on any host: 0x01020304 is stored as 04 03 02 01, the order in which
// GetU32 is used to read the fields back.
void PutWord(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The whole record is decoded in 32-bit words before it is split, because the name is coded along
// with the numbers. The plain layout is a word at 0, 64 name bytes at 4 and the hair code at 4 +
// 64 = 68.
HairStyleRecord ReadRecord(const uint8_t* stored) {
    uint8_t plain[datacontract::kHairStyleRecordSize];
    for (int w = 0; w < kRecordWords; ++w)
        PutWord(plain + 4 * w,
                datacontract::HairIndexWord(GetU32(stored + 4 * w), datacontract::kWordModeLoad));
    HairStyleRecord r;
    r.unused = static_cast<int32_t>(GetU32(plain));
    std::memcpy(r.name, plain + 4, sizeof r.name);
    // A name that fills all 64 bytes loses its last one, so it can be used as a C string.
    r.name[sizeof r.name - 1] = 0;
    r.hairCode = static_cast<int32_t>(GetU32(plain + 68));
    return r;
}

}  // namespace

HairStyleTables& HairStyles() {
    static HairStyleTables tables;
    return tables;
}

void ClearHairStyleTables() {
    HairStyleTables& t = HairStyles();
    t.first.clear();
    t.second.clear();
    t.active = nullptr;
}

int ParseHairStyleFile(const uint8_t* bytes, size_t length, HairStyleTables& out,
                       bool* shortFile) {
    out.first.clear();
    out.second.clear();
    out.active = nullptr;
    if (shortFile)
        *shortFile = false;
    // The two counts take 8 bytes. An empty input returns 0 without being reported as short; 1 to
    // 7 bytes are reported.
    if (!bytes || length < 8) {
        if (shortFile && length > 0)
            *shortFile = true;
        return 0;
    }
    const int32_t counts[2] = {static_cast<int32_t>(GetU32(bytes)),
                               static_cast<int32_t>(GetU32(bytes + 4))};
    size_t at = 8;
    int read = 0;
    std::vector<HairStyleRecord>* tables[2] = {&out.first, &out.second};
    for (int t = 0; t < 2; ++t) {
        // Skipping negative counts here also keeps the cast to size_t below from turning them into
        // huge numbers.
        if (counts[t] <= 0)
            continue;
        // The count is taken only as far as the file holds whole records.
        const size_t held = (length - at) / datacontract::kHairStyleRecordSize;
        const size_t wanted = static_cast<size_t>(counts[t]);
        // With a count of 5 and room for 3 whole records, n is 3, the table gets 4 entries and the
        // file is reported short. Since n never exceeds held, at cannot pass length and the
        // subtraction cannot wrap.
        const size_t n = wanted < held ? wanted : held;
        if (n < wanted && shortFile)
            *shortFile = true;
        // The extra entry is the blank entry 0. A positive count with no whole record behind it
        // still makes a table of that one entry, which does not count as empty.
        tables[t]->assign(n + 1, HairStyleRecord{});
        for (size_t k = 0; k < n; ++k) {
            (*tables[t])[k + 1] = ReadRecord(bytes + at);
            at += datacontract::kHairStyleRecordSize;
            ++read;
        }
    }
    return read;
}

void LoadHairStyleTables() {
    ClearHairStyleTables();
    std::vector<uint8_t> bytes;
    if (!platform::fs::ReadWholeFile(datacontract::kHairIndexFile, bytes))
        return;
    bool shortFile = false;
    const int read = ParseHairStyleFile(bytes.data(), bytes.size(), HairStyles(), &shortFile);
    if (shortFile)
        LogLine("HairIndex.HIF ends early : %d whole records kept", read);
}

void ChooseActiveHairTable() {
    HairStyleTables& t = HairStyles();
    const int mark = OwnCharacterInfo().classMark;
    // The pointer refers to a vector inside the static tables object, so it stays valid after this
    // call. An empty table is turned into none below, and Entry then returns null for any index.
    t.active = mark == 1 ? &t.first : mark == 2 ? &t.second : nullptr;
    if (t.active && t.active->empty())
        t.active = nullptr;
}

// The second code is set even when no table was chosen; only a missing link or a missing own
// character skips it.
void SelectHairTable(int baseSecondCode) {
    ChooseActiveHairTable();
    if (LookCharacter* me = LooksWorld().own ? LooksWorld().own() : nullptr)
        me->SetSecondCode(baseSecondCode);
}
