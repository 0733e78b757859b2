#include "framework/GameDataTables.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/CoolTime.h"
#include "framework/DataContract.h"
#include "framework/DataHooks.h"
#include "framework/Log.h"
#include "framework/QuestTable.h"
#include "platform/fs/FileSystem.h"

static_assert(sizeof(ItemRecord) == 848 && sizeof(MugongRecord) == 6736 &&
              sizeof(SkillRecord) == 2964 && sizeof(DropRecord) == 268);

namespace {

std::unique_ptr<GameDataTables>& Instance() {
    static std::unique_ptr<GameDataTables> tables;
    return tables;
}

template <typename R>
void ZeroTable(std::vector<R>& v, size_t n) {
    v.resize(n);
    std::memset(static_cast<void*>(v.data()), 0, n * sizeof(R));
}

template <typename R>
uint8_t* Bytes(std::vector<R>& v) {
    return reinterpret_cast<uint8_t*>(v.data());
}
template <typename R>
size_t ByteSize(const std::vector<R>& v) {
    return v.size() * sizeof(R);
}

// The transform as four byte-indexed tables per mode: each stored byte contributes its bits at
// their target positions.
struct WordTables {
    uint32_t t[4][256];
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
    }
};

const WordTables& TablesFor(int mode) {
    static const WordTables load(datacontract::kWordModeLoad);
    static const WordTables store(datacontract::kWordModeStore);
    return mode == datacontract::kWordModeLoad ? load : store;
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

uint32_t ItemIndexOf(const GameDataTables& t, uint64_t id) {
    if (id == 0)
        return 0;
    for (size_t i = 0; i < t.items.size(); ++i)
        if (t.items[i].Id() == id)
            return static_cast<uint32_t>(i);
    return 0;
}
uint32_t SkillIndexOf(const GameDataTables& t, uint32_t code) {
    if (code == 0)
        return 0;
    for (size_t i = 0; i < t.skills.size(); ++i)
        if (t.skills[i].Id() == code)
            return static_cast<uint32_t>(i);
    return 0;
}

void LoadItemFile(GameDataTables& t) {
    std::FILE* f = platform::fs::Open(datacontract::kItemFile, "rb");
    if (!f)
        return;
    ReadU32(f);
    const uint32_t version = ReadU32(f);
    if (version != datacontract::kItemTableVersion) {
        char text[30];
        std::snprintf(text, sizeof text, "CfgVer:%d SysVer:%d", static_cast<int>(version),
                      static_cast<int>(datacontract::kItemTableVersion));
        ShowDataErrorBox(text, "Error");
        PostQuitToMainThread();
    }
    const size_t itemBlock = ByteSize(t.items) + kItemFileTextBytes;
    std::vector<uint8_t> temp(itemBlock, 0);
    if (version >= datacontract::kItemTableMinVersion) {
        ReadBlock(f, temp.data(), itemBlock);
    } else {
        ShowDataErrorBox("Tri.cfg file Error3", "Error2");
        PostQuitToMainThread();
    }
    ReadBlock(f, Bytes(t.mugongs), ByteSize(t.mugongs));
    ReadBlock(f, Bytes(t.skills), ByteSize(t.skills));
    ReadBlock(f, Bytes(t.classTitles), ByteSize(t.classTitles));
    ReadBlock(f, Bytes(t.table64), ByteSize(t.table64));
    ReadBlock(f, Bytes(t.table128), ByteSize(t.table128));
    ReadBlock(f, Bytes(t.table7860), ByteSize(t.table7860));
    ReadBlock(f, Bytes(t.table16), ByteSize(t.table16));
    std::fseek(f, static_cast<long>(kItemFileSkippedBytes), SEEK_CUR);
    ReadBlock(f, Bytes(t.table104), ByteSize(t.table104));
    ReadBlock(f, Bytes(t.table96), ByteSize(t.table96));
    std::fclose(f);

    GameDataWordTransform(temp.data(), temp.size(), datacontract::kWordModeLoad);
    if (version == datacontract::kItemTableVersion)
        std::memcpy(Bytes(t.items), temp.data(), ByteSize(t.items));
}

template <typename R>
void Untransform(std::vector<R>& v) {
    GameDataWordTransform(Bytes(v), ByteSize(v), datacontract::kWordModeLoad);
}

void LoadSetItemFile(GameDataTables& t) {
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
    for (int32_t r = 0; r < count1; ++r) {
        const uint8_t* p = raw.data() + static_cast<size_t>(r) * kRawSetItemRecordSize;
        SetItemRecord& s = t.setItems[static_cast<size_t>(r)];
        s.id = LoadLE32(p);
        std::memcpy(s.name, p + 4, sizeof s.name);
        for (int i = 0; i < kSetPieceCount; ++i) {
            s.pieces[i].itemId = LoadLE64(p + 68 + 8 * i);
            s.pieces[i].itemIndex = ItemIndexOf(t, s.pieces[i].itemId);
        }
        for (int i = 0; i < kSetOptionCount; ++i) {
            const uint8_t* o = p + 228 + 12 * i;
            s.options[i].a = LoadLE32(o);
            s.options[i].code = LoadLE32(o + 4);
            s.options[i].value = LoadLE32(o + 8);
            s.options[i].skillIndex = SkillIndexOf(t, s.options[i].code);
        }
    }
}

}  // namespace

GameDataTables::GameDataTables() {
    Clear();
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
    t.Clear();
    ResetQuestList();

    LoadItemFile(t);

    if (std::FILE* f = platform::fs::Open(datacontract::kDropFile, "rb")) {
        ReadBlock(f, Bytes(t.drops), ByteSize(t.drops));
        std::fclose(f);
    }

    BuildQuestDecodeTable();
    if (!LoadQuestTable(datacontract::kQuestFile))
        ShowDataErrorBox("Can't read Trq.cfg file.", "WARNING");

    Untransform(t.mugongs);
    Untransform(t.skills);
    Untransform(t.classTitles);
    Untransform(t.table64);
    Untransform(t.table128);
    Untransform(t.table7860);
    Untransform(t.table16);
    Untransform(t.table104);
    Untransform(t.table96);
    Untransform(t.drops);

    if (std::FILE* f = platform::fs::Open(datacontract::kSettingsFile, "rb")) {
        t.settingsWords[0] = ReadU32(f);
        t.settingsWords[1] = ReadU32(f);
        std::fclose(f);
    }

    LoadSetItemFile(t);
    LoadCoolTimeTable();
}

const ItemRecord* FindItemRecord(uint64_t itemId) {
    for (const ItemRecord& r : GameData().items)
        if (r.Id() == itemId)
            return &r;
    return nullptr;
}

const MugongRecord* FindMugongRecord(uint32_t id) {
    for (const MugongRecord& r : GameData().mugongs)
        if (r.Id() == id)
            return &r;
    return nullptr;
}

const SkillRecord* FindSkillRecord(uint32_t id) {
    for (const SkillRecord& r : GameData().skills)
        if (r.Id() == id)
            return &r;
    return nullptr;
}

bool SaveSettingsWords() {
    uint8_t b[8];
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < 4; ++i)
            b[4 * w + i] = static_cast<uint8_t>(GameData().settingsWords[w] >> (8 * i));
    return platform::fs::WriteWholeFile(datacontract::kSettingsFile, b, sizeof b);
}
