/*
 * Serves numbered texts from table files, reading each row on its first request and caching it.
 * GetText and GetId check the number and pass it to Load, which finds the row by position and
 * keeps the entry in its slot. Two tables, one for main and one for interface texts, are created
 * on first use and live until ResetTextTables.
 */
#include "framework/MsgTable.h"

#include <cstdio>
#include <cstring>

#include "framework/DataContract.h"
#include "framework/Log.h"
#include "platform/fs/FileSystem.h"

namespace {

void MakeScratch(std::unique_ptr<MsgEntry>& slot, int32_t id) {
    slot = std::make_unique<MsgEntry>();
    slot->id = id;
}

uint32_t ReadU32(std::FILE* f, bool& ok) {
    uint8_t b[4];
    // A failure sticks: once ok is false, later calls read nothing and return 0.
    ok = ok && std::fread(b, 1, 4, f) == 4;
    return ok ? (b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24) : 0;
}

// Parses at most n bytes, so the cell needs no terminator: "  -12ab" gives -12, and no digits give
// 0. Capping v at every digit keeps it from overflowing, however long the number.
int32_t LeadingDecimal(const char* s, size_t n) {
    size_t i = 0;
    while (i < n && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool neg = false;
    if (i < n && (s[i] == '-' || s[i] == '+'))
        neg = s[i++] == '-';
    int64_t v = 0;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > INT32_MAX)
            v = INT32_MAX;
    }
    return static_cast<int32_t>(neg ? -v : v);
}

}  // namespace

MsgTable::MsgTable() {
    MakeScratch(entries_[kScratchText1], static_cast<int32_t>(kScratchText1 + 1));
    MakeScratch(entries_[kScratchText2], static_cast<int32_t>(kScratchText2 + 1));
}

MsgTable::~MsgTable() = default;

// Null keeps the current name. Entries already cached stay as they are until Clear.
void MsgTable::SetFileName(const char* path) {
    if (!path)
        return;
    safe_strcpy(fileName_, path, sizeof fileName_, static_cast<int>(sizeof fileName_) - 1);
}

// Drops the two scratch entries as well; the constructor alone sets them up, so a later request
// for them goes through Load like any other.
void MsgTable::Clear() {
    for (auto& e : entries_)
        e.reset();
}

// The caller must have checked number against kEntryCount. The slot is filled before the file is
// opened, so a failed load is cached too and not retried until Clear.
MsgEntry* MsgTable::Load(uint32_t number) {
    auto& slot = entries_[number];
    if (slot)
        return slot.get();
    slot = std::make_unique<MsgEntry>();
    MsgEntry* e = slot.get();

    std::FILE* f = fileName_[0] ? platform::fs::Open(fileName_, "rb") : nullptr;
    if (!f) {
        safe_sprintf(e->text, kTextSize, "Message(%d)", static_cast<int>(number));
        return e;
    }
    bool ok = true;
    const uint32_t cellsPerRow = ReadU32(f, ok);
    ReadU32(f, ok);  // the row count, not needed
    // Rows are found by position; the offset is computed in 64 bits so that a damaged cell
    // count cannot wrap it, and a seek past the end simply reads nothing.
    const int64_t offset = kHeaderBytes + static_cast<int64_t>(number) * cellsPerRow * kCellSize;
    char cell[kCellSize];
    if (ok && std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0) {
        size_t got = std::fread(cell, 1, kCellSize, f);
        e->id = LeadingDecimal(cell, got);
        std::memset(cell, 0, sizeof cell);
        got = std::fread(cell, 1, kCellSize, f);
        // The cell need not be terminated: at most 511 bytes and a NUL.
        size_t n = 0;
        while (n < got && n < static_cast<size_t>(kTextSize - 1) && cell[n])
            ++n;
        std::memcpy(e->text, cell, n);
        e->text[n] = 0;
    }
    std::fclose(f);
    return e;
}

char* MsgTable::GetText(uint32_t number) {
    if (number >= kEntryCount) {
        // Writable like every text, and emptied again for each request.
        std::memset(outOfRange_, 0, sizeof outOfRange_);
        return outOfRange_;
    }
    // The pointer leads into the cached entry, so what a caller writes there is seen by later
    // requests for the same number.
    return Load(number)->text;
}

int32_t MsgTable::GetId(uint32_t number) {
    return number < kEntryCount ? Load(number)->id : 0;
}

namespace {
// Returns a reference to the pointer so that ResetTextTables can set it back to null.
MsgTable*& MainPtr() {
    static MsgTable* p = nullptr;
    return p;
}
MsgTable*& InterfacePtr() {
    static MsgTable* p = nullptr;
    return p;
}
}  // namespace

MsgTable& MainTextTable() {
    if (!MainPtr()) {
        MainPtr() = new MsgTable();
        MainPtr()->SetFileName(datacontract::kMainTextFile);
    }
    return *MainPtr();
}

MsgTable& InterfaceTextTable() {
    if (!InterfacePtr()) {
        InterfacePtr() = new MsgTable();
        InterfacePtr()->SetFileName(datacontract::kInterfaceTextFile);
    }
    return *InterfacePtr();
}

const char* MainText(int number) {
    // A negative number becomes a huge unsigned one (-1 is 4294967295) and so gets the empty
    // out-of-range text.
    return MainTextTable().GetText(static_cast<uint32_t>(number));
}

const char* InterfaceText(int number) {
    return InterfaceTextTable().GetText(static_cast<uint32_t>(number));
}

// Nulling the pointers makes the next access build a new table and a repeated reset harmless.
// Table references and texts obtained earlier are invalid afterwards.
void ResetTextTables() {
    delete MainPtr();
    MainPtr() = nullptr;
    delete InterfacePtr();
    InterfacePtr() = nullptr;
}
