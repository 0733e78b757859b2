#pragma once
// A numbered table of user-visible texts, loaded entry by entry from its file on first request.
#include <cstdint>
#include <memory>

struct MsgEntry {
    int32_t id = 0;
    char text[512] = {};
};

class MsgTable {
public:
    static constexpr uint32_t kEntryCount = 9192;  // numbers 0 to 9,191
    static constexpr uint32_t kScratchText1 = 1022;
    static constexpr uint32_t kScratchText2 = 1023;
    static constexpr int kTextSize = 512;
    static constexpr int kCellSize = 512;
    static constexpr int kHeaderBytes = 8 + 2 * kCellSize;

    MsgTable();
    ~MsgTable();
    MsgTable(const MsgTable&) = delete;
    MsgTable& operator=(const MsgTable&) = delete;

    void SetFileName(const char* path);
    const char* FileName() const { return fileName_; }

    // The entry's text (512 bytes, writable: callers compose into the scratch entries), loaded
    // first if needed. A number above 9,191 gives an empty text, never null.
    char* GetText(uint32_t number);
    // The id read from the entry's first cell (loads the entry), 0 above 9,191.
    int32_t GetId(uint32_t number);
    void Clear();

private:
    MsgEntry* Load(uint32_t number);

    std::unique_ptr<MsgEntry> entries_[kEntryCount];
    char fileName_[260] = {};
    char outOfRange_[kTextSize] = {};
};

// The two tables of the run: main texts ("trmsg.cfg") and interface texts ("Intermsg.cfg").
MsgTable& MainTextTable();
MsgTable& InterfaceTextTable();
// One entry of either table by its number, as the windows ask for it: a negative number or one
// past the end gives an empty text, never null.
const char* MainText(int number);
const char* InterfaceText(int number);
// Empties both and sets their file names again.
void ResetTextTables();
