#include "framework/GameDataTables.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_map>

#include "framework/CoolTime.h"
#include "framework/DataContract.h"
#include "framework/DataHooks.h"
#include "framework/HeldCalls.h"
#include "framework/Log.h"
#include "framework/QuestTable.h"
#include "framework/GuildTypeLabels.h"
#include "platform/fs/FileSystem.h"
#include "platform/system/MemoryStatus.h"
#include "framework/UserFileSave.h"

static_assert(sizeof(ItemRecord) == 848 && sizeof(MugongRecord) == 6736 &&
              sizeof(SkillRecord) == 2964 && sizeof(DropRecord) == 268);

namespace {

std::unique_ptr<GameDataTables>& Instance() {
    static std::unique_ptr<GameDataTables> tables;
    return tables;
}

template <typename R>
void ZeroTable(TableVector<R>& v, size_t n) {
    static_assert(std::is_trivially_default_constructible_v<R>);
    if (v.size() != n) {
        v.clear();
        if (v.capacity() < n) {
            // The tables are tens of megabytes: filled through huge pages their first touch
            // costs a few faults instead of thousands, most of the tables' start-up time.
            v.reserve(n);
            platform::system::AdviseHugePages(v.data(), n * sizeof(R));
        }
        v.resize(n);  // value-initialised: zero, written once
        return;
    }
    platform::system::ZeroBlock(v.data(), n * sizeof(R));
}

template <typename R, typename A>
uint8_t* Bytes(std::vector<R, A>& v) {
    return reinterpret_cast<uint8_t*>(v.data());
}
template <typename R, typename A>
size_t ByteSize(const std::vector<R, A>& v) {
    return v.size() * sizeof(R);
}

// The transform is a fixed permutation of the 32 bits of each word. It is applied as a barrel
// rotator: five stages rotate a chosen set of bits left by 1, 2, 4, 8 and 16, so each bit makes
// the rotation it needs (target - source mod 32) as the sum of its stages. A stage takes its bits
// out and puts them back rotated, six plain operations the compiler does eight words at a time.
// It works only when no two bits meet on their way; for a permutation where they would, the
// four byte-indexed tables of each mode do the work instead.
struct WordTables {
    uint32_t t[4][256];
    uint32_t stageMask[5] = {};
    bool staged = true;
    explicit WordTables(int mode) {
        const uint8_t* target = datacontract::WordBitTarget(mode);
        for (int pos = 0; pos < 4; ++pos)
            for (int b = 0; b < 256; ++b) {
                uint32_t out = 0;
                for (int bit = 0; bit < 8; ++bit)
                    if (b & (1 << bit))
                        out |= 1u << target[pos * 8 + bit];
                t[pos][b] = out;
            }
        int at[32];  // where each source bit is after the stages so far
        for (int i = 0; i < 32; ++i)
            at[i] = i;
        for (int stage = 0; stage < 5; ++stage) {
            const int step = 1 << stage;
            uint32_t moved = 0;
            uint32_t after = 0;
            for (int i = 0; i < 32; ++i) {
                const int rotation = (target[i] - i + 32) & 31;
                if (rotation & step) {
                    moved |= 1u << at[i];
                    at[i] = (at[i] + step) & 31;
                }
                after |= 1u << at[i];
            }
            staged = staged && after == ~0u;  // every bit on a position of its own
            stageMask[stage] = moved;
        }
    }
};

const WordTables& TablesFor(int mode) {
    static const WordTables load(datacontract::kWordModeLoad);
    static const WordTables store(datacontract::kWordModeStore);
    return mode == datacontract::kWordModeLoad ? load : store;
}

inline uint32_t Rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// The staged words of one run; inline so each caller below gets its own code for its target.
inline __attribute__((always_inline)) void StagedWords(uint8_t* p, size_t words,
                                                       const uint32_t* mask) {
    const uint32_t m0 = mask[0], m1 = mask[1], m2 = mask[2], m3 = mask[3], m4 = mask[4];
    for (size_t i = 0; i < words; ++i) {
        uint32_t x;
        std::memcpy(&x, p + 4 * i, 4);
        uint32_t t = x & m0;
        x = (x ^ t) | Rotl(t, 1);
        t = x & m1;
        x = (x ^ t) | Rotl(t, 2);
        t = x & m2;
        x = (x ^ t) | Rotl(t, 4);
        t = x & m3;
        x = (x ^ t) | Rotl(t, 8);
        t = x & m4;
        x = (x ^ t) | Rotl(t, 16);
        std::memcpy(p + 4 * i, &x, 4);
    }
}

void StagedWordsPlain(uint8_t* p, size_t words, const uint32_t* mask) {
    StagedWords(p, words, mask);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx2"))) void StagedWordsAvx2(uint8_t* p, size_t words,
                                                     const uint32_t* mask) {
    StagedWords(p, words, mask);
}
bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

void TableWords(uint8_t* p, size_t words, const WordTables& w) {
    for (size_t i = 0; i < words; ++i) {
        uint32_t x;
        std::memcpy(&x, p + 4 * i, 4);
        x = w.t[0][x & 0xFF] | w.t[1][(x >> 8) & 0xFF] | w.t[2][(x >> 16) & 0xFF] | w.t[3][x >> 24];
        std::memcpy(p + 4 * i, &x, 4);
    }
}

// Reads up to n bytes; a short file leaves the rest as it was (zero).
size_t ReadBlock(std::FILE* f, void* dst, size_t n) {
    return n ? std::fread(dst, 1, n, f) : 0;
}

uint32_t ReadU32(std::FILE* f) {
    uint8_t b[4] = {};
    ReadBlock(f, b, 4);
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

uint32_t LoadLE32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint64_t LoadLE64(const uint8_t* p) {
    return LoadLE32(p) | static_cast<uint64_t>(LoadLE32(p + 4)) << 32;
}

// A table's index of the first record with each id (0 for none and for id 0), made on the
// first id asked for: the set table's records name twenty items and three hundred skills each,
// and a scan of the item or skill table for every one of them made the load quadratic.
template <typename Table>
class FirstIndexById {
public:
    // Only the first `filled` records can hold an id; the rest are zero.
    FirstIndexById(const Table& table, size_t filled)
        : table_(table), filled_(std::min(filled, table.size())) {}
    uint32_t operator()(uint64_t id) {
        if (id == 0)
            return 0;
        if (!built_) {
            for (size_t i = 0; i < filled_; ++i)
                if (const uint64_t key = table_[i].Id())
                    first_.emplace(key, static_cast<uint32_t>(i));  // keeps the first
            built_ = true;
        }
        const auto it = first_.find(id);
        return it == first_.end() ? 0 : it->second;
    }

private:
    const Table& table_;
    size_t filled_;
    std::unordered_map<uint64_t, uint32_t> first_;
    bool built_ = false;
};

// Reads n bytes of a table into dst, zero-filling what the file does not hold, and undoes the
// word transform chunk by chunk right after each read, while the chunk is still in the cache.
// Whether the load transform leaves a zero word zero (it moves bits about, so it does): the
// zero-filled rest of a short or missing file then needs no transform at all.
bool LoadTransformKeepsZero() {
    static const bool keeps = [] {
        uint8_t word[4] = {0, 0, 0, 0};
        GameDataWordTransform(word, sizeof word, datacontract::kWordModeLoad);
        return (word[0] | word[1] | word[2] | word[3]) == 0;
    }();
    return keeps;
}

// The leading bytes that may be non-zero: those the file gave (the rest of the table is zero).
size_t ReadTable(std::FILE* f, uint8_t* dst, size_t n) {
    constexpr size_t kChunk = 256 * 1024;  // whole words, so chunks keep the words' boundaries
    size_t done = 0;
    while (done < n) {
        const size_t want = std::min(kChunk, n - done);
        const size_t got = f ? std::fread(dst + done, 1, want, f) : 0;
        if (got < want) {
            // A short file: the rest is zero (mostly never read again, so given back: a load
            // run again and again, as scripts/fuzz-long runs the table target, writes nothing).
            platform::system::ZeroBlock(dst + done + got, n - done - got);
            // The part read, rounded up to whole words, is all that changes under the
            // transform when zero stays zero.
            const size_t span = LoadTransformKeepsZero()
                                    ? std::min(n - done, (got + 3) / 4 * 4)
                                    : n - done;
            GameDataWordTransform(dst + done, span, datacontract::kWordModeLoad);
            return done + span;  // what the transform may have made non-zero
        }
        GameDataWordTransform(dst + done, want, datacontract::kWordModeLoad);
        done += want;
    }
    return n;
}

// The records the file reached (the ones after them are zero).
template <typename R>
size_t ReadTable(std::FILE* f, TableVector<R>& v) {
    return (ReadTable(f, Bytes(v), ByteSize(v)) + sizeof(R) - 1) / sizeof(R);
}

// How many leading records of the item and skill tables this load filled from the file: the
// records after them are zero, and the set table's look-ups need not read them.
struct FilledRecords {
    size_t items = 0, skills = 0;
};

// Every table of the item file, read in file order (each straight into its table, no copy).
// Without a file every table is zero.
FilledRecords LoadItemFile(GameDataTables& t) {
    FilledRecords filled;
    std::FILE* f = platform::fs::Open(datacontract::kItemFile, "rb");
    bool readItems = false;
    if (f) {
        ReadU32(f);
        const uint32_t version = ReadU32(f);
        if (version != datacontract::kItemTableVersion) {
            char text[30];
            std::snprintf(text, sizeof text, "CfgVer:%d SysVer:%d", static_cast<int>(version),
                          static_cast<int>(datacontract::kItemTableVersion));
            ShowDataErrorBox(text, "Error");
            PostQuitToMainThread();
        }
        if (version == datacontract::kItemTableVersion) {
            filled.items = ReadTable(f, t.items);
            std::fseek(f, static_cast<long>(kItemFileTextBytes), SEEK_CUR);
            readItems = true;
        } else if (version >= datacontract::kItemTableMinVersion) {
            // Another version's item records are read past and never used.
            std::fseek(f, static_cast<long>(ByteSize(t.items) + kItemFileTextBytes), SEEK_CUR);
        } else {
            ShowDataErrorBox("Tri.cfg file Error3", "Error2");
            PostQuitToMainThread();
        }
    }
    if (!readItems)
        ZeroTable(t.items, kItemCount);
    // A missing file reads as empty: ReadTable zero-fills each table.
    ReadTable(f, t.mugongs);
    filled.skills = ReadTable(f, t.skills);
    ReadTable(f, t.classTitles);
    ReadTable(f, t.table64);
    ReadTable(f, t.table128);
    ReadTable(f, t.table7860);
    ReadTable(f, t.table16);
    if (f)
        std::fseek(f, static_cast<long>(kItemFileSkippedBytes), SEEK_CUR);
    ReadTable(f, t.table104);
    ReadTable(f, t.table96);
    if (f)
        std::fclose(f);
    return filled;
}

template <typename R, typename A>
void Untransform(std::vector<R, A>& v) {
    GameDataWordTransform(Bytes(v), ByteSize(v), datacontract::kWordModeLoad);
}

void LoadSetItemFile(GameDataTables& t, const FilledRecords& filled) {
    std::FILE* f = platform::fs::Open(datacontract::kSetItemFile, "rb");
    if (!f) {
        ShowDataErrorBox("SetItem.cfg Not found", "Warning");
        return;
    }
    const int32_t count1 = static_cast<int32_t>(ReadU32(f));
    const int32_t count2 = static_cast<int32_t>(ReadU32(f));
    if (count1 < 1 || count2 < 1) {
        ShowDataErrorBox("SetItem.cfg Not found count", "Warning");
        std::fclose(f);
        return;
    }
    // The counts come from the file: never allocate for records the file cannot hold.
    std::fseek(f, 0, SEEK_END);
    const long fileSize = std::ftell(f);
    std::fseek(f, 8, SEEK_SET);
    const uint64_t need = static_cast<uint64_t>(count1) * kRawSetItemRecordSize +
                          static_cast<uint64_t>(count2) * SetItemOptionRecord::kSize;
    if (fileSize < 8 || need > static_cast<uint64_t>(fileSize - 8)) {
        LogLine("SetItem.cfg counts %d and %d need %llu bytes, the file holds %ld", count1, count2,
                static_cast<unsigned long long>(need), fileSize < 8 ? 0L : fileSize - 8);
        ShowDataErrorBox("SetItem.cfg Not found count", "Warning");
        std::fclose(f);
        return;
    }
    std::vector<uint8_t> raw(static_cast<size_t>(count1) * kRawSetItemRecordSize, 0);
    ReadBlock(f, raw.data(), raw.size());
    t.setItemOptions.assign(static_cast<size_t>(count2), SetItemOptionRecord{});
    ReadBlock(f, Bytes(t.setItemOptions), ByteSize(t.setItemOptions));
    std::fclose(f);
    GameDataWordTransform(raw.data(), raw.size(), datacontract::kWordModeLoad);
    Untransform(t.setItemOptions);

    t.setItems.assign(static_cast<size_t>(count1), SetItemRecord{});
    FirstIndexById itemIndex(t.items, filled.items);
    FirstIndexById skillIndex(t.skills, filled.skills);
    for (int32_t r = 0; r < count1; ++r) {
        const uint8_t* p = raw.data() + static_cast<size_t>(r) * kRawSetItemRecordSize;
        SetItemRecord& s = t.setItems[static_cast<size_t>(r)];
        s.id = LoadLE32(p);
        std::memcpy(s.name, p + 4, sizeof s.name);
        for (int i = 0; i < kSetPieceCount; ++i) {
            s.pieces[i].itemId = LoadLE64(p + 68 + 8 * i);
            s.pieces[i].itemIndex = itemIndex(s.pieces[i].itemId);
        }
        for (int i = 0; i < kSetOptionCount; ++i) {
            const uint8_t* o = p + 228 + 12 * i;
            s.options[i].a = LoadLE32(o);
            s.options[i].code = LoadLE32(o + 4);
            s.options[i].value = LoadLE32(o + 8);
            s.options[i].skillIndex = skillIndex(s.options[i].code);
        }
    }
}

}  // namespace

GameDataTables::GameDataTables() {
    Clear();
}

void GameDataTables::SizeTables() {
    auto size = [](auto& v, size_t n) {
        if (v.size() != n)
            ZeroTable(v, n);
    };
    size(items, kItemCount);
    size(mugongs, kMugongCount);
    size(skills, kSkillCount);
    size(classTitles, kClassTitleCount);
    size(table64, kTable64Count);
    size(table128, kTable128Count);
    size(table7860, kTable7860Count);
    size(table16, kTable16Count);
    size(table104, kTable104Count);
    size(table96, kTable96Count);
    size(drops, kDropCount);
}

void GameDataTables::Clear() {
    ZeroTable(items, kItemCount);
    ZeroTable(mugongs, kMugongCount);
    ZeroTable(skills, kSkillCount);
    ZeroTable(classTitles, kClassTitleCount);
    ZeroTable(table64, kTable64Count);
    ZeroTable(table128, kTable128Count);
    ZeroTable(table7860, kTable7860Count);
    ZeroTable(table16, kTable16Count);
    ZeroTable(table104, kTable104Count);
    ZeroTable(table96, kTable96Count);
    ZeroTable(drops, kDropCount);
    settingsWords[0] = settingsWords[1] = 0;
    setItems.clear();
    setItemOptions.clear();
}

void* AllocateTablePages(size_t bytes) {
    void* block = platform::system::MapBlock(bytes);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void FreeTablePages(void* block, size_t bytes) {
    platform::system::UnmapBlock(block, bytes);
}

GameDataTables& GameData() {
    auto& p = Instance();
    if (!p)
        p = std::make_unique<GameDataTables>();
    return *p;
}

void ResetGameData() {
    Instance().reset();
}

void GameDataWordTransform(uint8_t* buffer, size_t length, int mode) {
    if (!buffer)
        return;
    const WordTables& w = TablesFor(mode);
    const size_t words = length / 4;
    // The stored words are little-endian; the staged form works on the machine's words.
    if constexpr (std::endian::native == std::endian::little) {
        if (w.staged) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
            if (HasAvx2()) {
                StagedWordsAvx2(buffer, words, w.stageMask);
                return;
            }
#endif
            StagedWordsPlain(buffer, words, w.stageMask);
            return;
        }
        TableWords(buffer, words, w);
        return;
    }
    for (size_t i = 0; i < words; ++i) {
        uint8_t* p = buffer + 4 * i;
        const uint32_t out = w.t[0][p[0]] | w.t[1][p[1]] | w.t[2][p[2]] | w.t[3][p[3]];
        p[0] = static_cast<uint8_t>(out);
        p[1] = static_cast<uint8_t>(out >> 8);
        p[2] = static_cast<uint8_t>(out >> 16);
        p[3] = static_cast<uint8_t>(out >> 24);
    }
}

void LoadGameDataTables() {
    GameDataTables& t = GameData();
    // The fixed tables are written whole by the loaders (file bytes or zero): only their sizes
    // are set here, so nothing is zeroed twice.
    t.SizeTables();
    t.settingsWords[0] = t.settingsWords[1] = 0;
    t.setItems.clear();
    t.setItemOptions.clear();
    ResetQuestList();

    const FilledRecords filled = LoadItemFile(t);

    std::FILE* drops = platform::fs::Open(datacontract::kDropFile, "rb");
    ReadTable(drops, t.drops);
    if (drops)
        std::fclose(drops);
    LoadGuildTypeLabels();

    BuildQuestDecodeTable();
    if (!LoadQuestTable(datacontract::kQuestFile))
        ShowDataErrorBox("Can't read Trq.cfg file.", "WARNING");

    if (std::FILE* f = platform::fs::Open(datacontract::kSettingsFile, "rb")) {
        t.settingsWords[0] = ReadU32(f);
        t.settingsWords[1] = ReadU32(f);
        std::fclose(f);
    }

    LoadSetItemFile(t, filled);
    LoadCoolTimeTable();
}

namespace {

// The begun load: its thread and what it held. Only the thread that begins and waits touches
// this; the worker sees only its own holder.
struct BackgroundLoad {
    std::thread worker;
    HeldCalls held;
    ~BackgroundLoad() {
        if (worker.joinable())
            worker.join();
    }
};

BackgroundLoad& Background() {
    static BackgroundLoad load;
    return load;
}

}  // namespace

void BeginLoadGameDataTables() {
    // The tables the load fills exist before the load's own record: statics go in the reverse
    // order of their making, so an exit while the load runs waits for it before they go.
    Instance();
    QuestList();
    CoolTimeTable();
    BackgroundLoad& b = Background();
    if (b.worker.joinable())
        return;
    b.held.Drop();
    try {
        b.worker = std::thread([held = &b.held] {
            HoldCallsOnThisThread(held);
            LoadGameDataTables();
            HoldCallsOnThisThread(nullptr);
        });
    } catch (const std::system_error&) {
        // No thread to be had: nothing was begun, and the tables' step loads them in place.
    }
}

bool WaitForGameDataTables(bool runReports) {
    BackgroundLoad& b = Background();
    if (!b.worker.joinable())
        return false;
    b.worker.join();
    if (runReports)
        b.held.RunAll();
    b.held.Drop();
    return true;
}

namespace {

// The first record whose stored id (a little-endian word at the record's start) is the id. Each
// record's word is compared as it lies in memory with the id laid out the same way, so that a
// miss, the usual answer for an id the server made up, costs one load a record and not a read
// of each of its bytes: every slot object an answer makes looks its id up several times.
template <typename Word, typename Table>
const typename Table::value_type* FindStoredId(const Table& table, uint64_t id) {
    uint8_t key[sizeof(Word)];
    for (size_t i = 0; i < sizeof key; ++i)
        key[i] = static_cast<uint8_t>(id >> (8 * i));
    Word want;
    std::memcpy(&want, key, sizeof want);
    const auto* r = table.data();
    for (const auto* end = r + table.size(); r != end; ++r) {
        static_assert(sizeof r->bytes >= sizeof(Word));
        Word have;
        std::memcpy(&have, r->bytes, sizeof have);
        if (have == want)
            return r;
    }
    return nullptr;
}

}  // namespace

const ItemRecord* FindItemRecord(uint64_t itemId) {
    static_assert(ItemRecord::kIdOffset == 0);
    return FindStoredId<uint64_t>(GameData().items, itemId);
}

const MugongRecord* FindMugongRecord(uint32_t id) {
    return FindStoredId<uint32_t>(GameData().mugongs, id);
}

const SkillRecord* FindSkillRecord(uint32_t id) {
    return FindStoredId<uint32_t>(GameData().skills, id);
}

bool SaveSettingsWords() {
    uint8_t b[8];
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < 4; ++i)
            b[4 * w + i] = static_cast<uint8_t>(GameData().settingsWords[w] >> (8 * i));
    return SaveUserFile(datacontract::kSettingsFile, b, sizeof b);
}

uint64_t GameDataTables::HeldBytes(uint64_t* records) const {
    uint64_t bytes = 0, count = 0;
    auto add = [&](const auto& table) {
        bytes += table.capacity() * sizeof(table[0]);
        count += table.size();
    };
    add(items);
    add(mugongs);
    add(skills);
    add(classTitles);
    add(table64);
    add(table128);
    add(table7860);
    add(table16);
    add(table104);
    add(table96);
    add(drops);
    add(setItems);
    add(setItemOptions);
    if (records)
        *records = count;
    return bytes;
}
