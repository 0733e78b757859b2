#pragma once
// The fixed-size game data tables read once at start-up (items, martial arts, skills, titles,
// NPC and map tables, drops, set items) and the look-ups every subsystem uses. Records are kept
// as the bytes of the file (after the word transform) and read field by field, little-endian.
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <vector>

// One fixed-size record as stored; fields are read at their offsets.
template <size_t N>
struct DataRecord {
    static constexpr size_t kSize = N;
    uint8_t bytes[N];

    uint8_t U8(size_t off) const { return off < N ? bytes[off] : 0; }
    uint16_t U16(size_t off) const { return static_cast<uint16_t>(U8(off) | U8(off + 1) << 8); }
    uint32_t U32(size_t off) const { return U16(off) | static_cast<uint32_t>(U16(off + 2)) << 16; }
    uint64_t U64(size_t off) const { return U32(off) | static_cast<uint64_t>(U32(off + 4)) << 32; }
    int32_t I32(size_t off) const { return static_cast<int32_t>(U32(off)); }
    // The text of a field of len bytes, up to its first NUL.
    std::string_view Text(size_t off, size_t len) const {
        if (off >= N)
            return {};
        if (len > N - off)
            len = N - off;
        size_t n = 0;
        while (n < len && bytes[off + n])
            ++n;
        return {reinterpret_cast<const char*>(bytes + off), n};
    }

    void SetU8(size_t off, uint8_t v) {
        if (off < N)
            bytes[off] = v;
    }
    void SetU16(size_t off, uint16_t v) {
        SetU8(off, uint8_t(v));
        SetU8(off + 1, uint8_t(v >> 8));
    }
    void SetU32(size_t off, uint32_t v) {
        SetU16(off, uint16_t(v));
        SetU16(off + 2, uint16_t(v >> 16));
    }
    void SetU64(size_t off, uint64_t v) {
        SetU32(off, uint32_t(v));
        SetU32(off + 4, uint32_t(v >> 32));
    }
    // Stores at most len - 1 bytes and a NUL, zero-filling the rest of the field.
    void SetText(size_t off, size_t len, std::string_view s) {
        for (size_t i = 0; i < len; ++i)
            SetU8(off + i, i + 1 < len && i < s.size() ? uint8_t(s[i]) : 0);
    }
};

struct ItemRecord : DataRecord<848> {
    static constexpr size_t kIdOffset = 0;
    static constexpr size_t kNameOffset = 8;
    static constexpr size_t kNameSize = 64;
    static constexpr size_t kMarketOrderOffset = 76;
    uint64_t Id() const { return U64(kIdOffset); }
    std::string_view Name() const { return Text(kNameOffset, kNameSize); }
    uint16_t MarketOrderValue() const { return U16(kMarketOrderOffset); }
};
struct MugongRecord : DataRecord<6736> {
    uint32_t Id() const { return U32(0); }
};
struct SkillRecord : DataRecord<2964> {
    static constexpr size_t kNameOffset = 4;
    static constexpr size_t kNameSize = 64;
    // A format text the skill's windows fill with the skill's values.
    static constexpr size_t kDescriptionOffset = 2708;
    static constexpr size_t kDescriptionSize = 256;
    uint32_t Id() const { return U32(0); }  // also the option code set items refer to
    std::string_view Name() const { return Text(kNameOffset, kNameSize); }
    std::string_view Description() const { return Text(kDescriptionOffset, kDescriptionSize); }
};
using ClassTitleRecord = DataRecord<72>;
using Table64Record = DataRecord<64>;
using Table128Record = DataRecord<128>;
using Table7860Record = DataRecord<7860>;
using Table16Record = DataRecord<16>;
using Table104Record = DataRecord<104>;
using Table96Record = DataRecord<96>;
using DropRecord = DataRecord<268>;
using SetItemOptionRecord = DataRecord<68>;

constexpr int kSetPieceCount = 20;
constexpr int kSetOptionCount = 300;
constexpr size_t kRawSetItemRecordSize = 3828;

// A set record as stored in SetItem.cfg.
struct RawSetItemRecord {
    uint32_t id = 0;
    char name[64] = {};
    uint64_t pieces[kSetPieceCount] = {};
    struct Option {
        uint32_t a = 0, code = 0, value = 0;
    } options[kSetOptionCount];
};

// A set record as the client keeps it: item and skill table positions resolved (0 when the id
// is 0 or not found).
struct SetItemRecord {
    uint32_t id = 0;
    char name[64] = {};
    struct Piece {
        uint64_t itemId = 0;
        uint32_t itemIndex = 0;
    } pieces[kSetPieceCount];
    struct Option {
        uint32_t skillIndex = 0, a = 0, code = 0, value = 0;
    } options[kSetOptionCount];
};

// Record counts of the fixed tables.
constexpr int kItemCount = 8192;
constexpr int kMugongCount = 1024;
constexpr int kSkillCount = 1024;
constexpr int kClassTitleCount = 128;
constexpr int kTable64Count = 2048;
constexpr int kTable128Count = 2048;
constexpr int kTable7860Count = 2048;
constexpr int kTable16Count = 6;
constexpr int kTable104Count = 1024;
constexpr int kTable96Count = 1024;
constexpr int kDropCount = 8192;
constexpr size_t kItemFileSkippedBytes = 1056768;
constexpr size_t kItemFileTextBytes = 64;

// The fixed tables' storage: pages of their own beside the heap. Their records are bytes and
// never hold a pointer, so the leak checker, which scans the heap's blocks for pointers, has no
// cause to walk their tens of megabytes each time it looks.
void* AllocateTablePages(size_t bytes);  // throws std::bad_alloc when there are none
void FreeTablePages(void* block, size_t bytes);
template <typename T>
struct TablePages {
    using value_type = T;
    TablePages() = default;
    template <typename U>
    TablePages(const TablePages<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(AllocateTablePages(n * sizeof(T)));
    }
    void deallocate(T* block, size_t n) noexcept { FreeTablePages(block, n * sizeof(T)); }
    friend bool operator==(const TablePages&, const TablePages&) { return true; }
};
template <typename R>
using TableVector = std::vector<R, TablePages<R>>;

struct GameDataTables {
    GameDataTables();
    // Zeroes every fixed table and empties the set-item tables.
    void Clear();
    // Gives each fixed table its size, zeroing only a table that had another size.
    void SizeTables();
    // The bytes the tables' storage holds (what each vector has room for), and their records.
    uint64_t HeldBytes(uint64_t* records = nullptr) const;

    TableVector<ItemRecord> items;
    TableVector<MugongRecord> mugongs;
    TableVector<SkillRecord> skills;
    TableVector<ClassTitleRecord> classTitles;
    TableVector<Table64Record> table64;
    TableVector<Table128Record> table128;
    TableVector<Table7860Record> table7860;
    TableVector<Table16Record> table16;
    TableVector<Table104Record> table104;
    TableVector<Table96Record> table96;
    TableVector<DropRecord> drops;
    uint32_t settingsWords[2] = {0, 0};  // TRc.cfg
    std::vector<SetItemRecord> setItems;
    std::vector<SetItemOptionRecord> setItemOptions;
};

// The process-wide tables (allocated on first use) and a reset for tests.
GameDataTables& GameData();
void ResetGameData();

// Loads every table in start-up order; problems are shown by message boxes.
void LoadGameDataTables();

// The same load on a worker thread, begun while the window and the GL driver start. Its log
// lines, boxes and quit requests are held until the wait runs them on the waiting thread, so
// the start-up reports just what it did when it loaded in place. Nothing may touch the tables,
// the quest list or the cool-time table between the two calls. A second begin while one load
// runs does nothing.
void BeginLoadGameDataTables();
// Waits for the begun load and runs what it held (runReports false drops it: a start-up that
// ends before its tables' step shows none of their problems). False when no load was begun.
bool WaitForGameDataTables(bool runReports = true);

// The per-word transform of the stored tables; whole 32-bit words only, trailing bytes stay.
void GameDataWordTransform(uint8_t* buffer, size_t length, int mode);

const ItemRecord* FindItemRecord(uint64_t itemId);
const MugongRecord* FindMugongRecord(uint32_t id);
const SkillRecord* FindSkillRecord(uint32_t id);

// Writes the two settings words back to TRc.cfg (the interface manager saves them).
bool SaveSettingsWords();
