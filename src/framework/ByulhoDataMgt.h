#pragma once
// The title table: every title definition of "Byulho.cfg", keyed by (title code, title number).
// Read once on first use and kept until the process ends (the title slots of every character
// and the title window point into it).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

constexpr int kTitleRecordSize = 104;
constexpr const char* kTitleTableFile = "Byulho.cfg";

// Title item codes: the table's code of each title type and the items that name a type.
constexpr int64_t kTitleCodeType0 = 1008000189;
constexpr int64_t kTitleCodeType1 = 1008000191;
constexpr int64_t kTitleCodeType2 = 1008000192;

// The table code of a title type 0..2; 0 for any other type.
int64_t TitleCodeOfType(int type);
// The title type an item code names (1008000189/200 -> 0, 191/201 -> 1, 192/202 -> 2), -1 for
// every other code.
int TitleTypeOfItem(int64_t itemCode);

// One title definition, unscrambled. The fields the client reads are taken out; the record's
// other bytes stay in raw.
struct TitleRecord {
    std::array<uint8_t, kTitleRecordSize> raw{};
    int32_t code = 0, number = 0;
    int32_t frameCount = 0;
    uint8_t alphaA = 0, alphaB = 0;
    int32_t iconType = 0, firstFrame = 0;
    float period = 0;

    // From 104 bytes already unscrambled.
    static TitleRecord FromBytes(const uint8_t* bytes);
};

using TitleKey = std::pair<int64_t, int64_t>;  // (code, number), both sign-extended
using TitleMap = std::map<TitleKey, TitleRecord>;

// Parses the file's bytes into the map (a later record with the same key replaces the earlier);
// returns the number of whole records read. A count beyond the bytes keeps the whole records
// there are (nothing is allocated for the missing ones) and sets *shortFile.
int ParseTitleTable(const uint8_t* bytes, size_t size, TitleMap& out, bool* shortFile);
// The record's bytes as the file stores them (scrambled), for the data tool and tests.
std::vector<uint8_t> ScrambledTitleRecord(const TitleRecord& record);
// A whole file: the count, then each record scrambled.
std::vector<uint8_t> BuildTitleTable(const std::vector<TitleRecord>& records);
// The 104 bytes of a record from its fields (unread bytes zero).
TitleRecord MakeTitleRecord(int32_t code, int32_t number, int32_t frameCount, uint8_t alphaA,
                            uint8_t alphaB, int32_t iconType, int32_t firstFrame, float period);

class ByulhoDataMgt {
public:
    // Loads "<root>\datas\Scriptor\Byulho.cfg"; when it cannot be opened one message box says
    // so and the table stays empty.
    explicit ByulhoDataMgt(const std::string& installRoot);
    virtual ~ByulhoDataMgt() = default;
    ByulhoDataMgt(const ByulhoDataMgt&) = delete;
    ByulhoDataMgt& operator=(const ByulhoDataMgt&) = delete;

    // The process's table, created on first use from the install root source.
    static ByulhoDataMgt& Get();
    // The same table as a pointer, for callers that must live with its absence: null only
    // when the table cannot be made (out of memory).
    static ByulhoDataMgt* GetInstance();
    // Where Get finds the install root (the application's, filled at start-up).
    static void SetInstallRootSource(std::function<std::string()> source);
    static bool HasInstallRootSource();
    // Drops the process's table (tests); the next Get reads the file again.
    static void DestroyForTests();

    const TitleRecord* Find(int64_t code, int64_t number) const;
    // The records of the item's title type in key order (by ascending number); an item without
    // a type lists code 0. Returns the count.
    int ListTitles(int64_t itemCode, std::vector<const TitleRecord*>& out) const;
    size_t Size() const { return table_.size(); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    TitleMap table_;
};
