/*
 * Converts the account's four auto-play presets between typed fields and the packed records of the
 * preset file, and loads, defaults and saves them. One offset table serves both directions, so
 * reading and writing agree on where a field lies. Loading clears the records, parses the file
 * into a copy and takes the copy over only when the whole file is accepted. Saving lays the fields
 * over the raw bytes kept in the preset, and writes the current version whatever version was read.
 */
#include "windows/skills/AutoPlayPreset.h"

#include <cstdio>
#include <cstring>

#include "platform/fs/FileSystem.h"
#include "windows/manager/UserFiles.h"
#include "framework/UserFileSave.h"

namespace {

// Every field with its place in the record; reserved bytes are not named and ride along in raw.
template <class P, class F>
void VisitFields(P& p, F&& f) {
    // Offsets count bytes from the record's start, not struct positions: chatLines begins at 169
    // and runs 13 * 78 = 1,014 bytes, up to pickFilter at 1183. Changing a field's type or array
    // size changes how many bytes are copied, and so the file format.
    f(0, p.huntAttack);
    f(1, p.huntOn);
    f(4, p.huntRange);
    f(8, p.hpPotionOn);
    f(9, p.mpPotionOn);
    f(12, p.hpRatio);
    f(16, p.mpRatio);
    f(20, p.buffIds);
    f(116, p.buffIsItem);
    f(128, p.buffParty);
    f(140, p.hpOutStop);
    f(141, p.mpOutStop);
    f(142, p.bagFullStop);
    f(143, p.ammoOutKey);
    f(144, p.exitOnItemEnd);
    f(145, p.feedPet);
    f(146, p.useKind42);
    f(147, p.pickUp);
    f(148, p.chatOn);
    f(149, p.chatAllLines);
    f(150, p.chatRepeat);
    f(152, p.chatInterval);
    f(156, p.chatLineOn);
    f(169, p.chatLines);
    f(1183, p.pickFilter);
    f(1192, p.noPartyKey);
    f(1193, p.coupleGift);
    f(1194, p.elixirOn);
    f(1195, p.pickFilterOn);
    f(1196, p.pickFilterAll);
    f(1200, p.hpPotionMin);
    f(1204, p.mpPotionMin);
    f(1208, p.partyRadius);
    f(1212, p.elixirId);
    f(1220, p.elixirInterval);
    f(1224, p.elixirMinCombo);
    f(1228, p.elixirTimedOn);
    f(1229, p.elixirTargetOn);
    f(1232, p.supplyHpPercent);
    f(1236, p.supplyEverySeconds);
    f(1240, p.rebirthCount);
    f(1244, p.supplyItems);
    f(1348, p.buyPercent);
    f(1360, p.premiumFlags);
    f(1369, p.storeFilter);
    f(1378, p.sellFilter);
    f(1388, p.hpPotionPace);
}

size_t RecordSizeOf(uint32_t version) {
    switch (version) {
        case 103: return kAutoPlayPresetSize103;
        case 104: return kAutoPlayPresetSize104;
        case 105:
        case 106: return kAutoPlayPresetSize;
        default: return 0;
    }
}

}  // namespace

void ReadAutoPlayPreset(const uint8_t* data, size_t size, AutoPlayPreset* out) {
    if (size > kAutoPlayPresetSize)
        size = kAutoPlayPresetSize;
    if (size)
        std::memcpy(out->raw.data(), data, size);
    // Every field is refilled from raw, also those past size, so raw must agree with the fields
    // beforehand: after a 1,232-byte record the fields from 1232 on come from what raw already
    // held.
    VisitFields(*out, [out](size_t at, auto& field) {
        static_assert(sizeof field > 0);
        std::memcpy(&field, out->raw.data() + at, sizeof field);
    });
    // A text that fills its 78 bytes is cut at 77 so that every reader finds its end.
    for (auto& line : out->chatLines)
        line[kAutoPlayChatLineSize - 1] = 0;
}

std::array<uint8_t, kAutoPlayPresetSize> WriteAutoPlayPreset(const AutoPlayPreset& preset) {
    std::array<uint8_t, kAutoPlayPresetSize> out = preset.raw;
    // The fields win over raw: a change made only in raw, under a named field, is lost here.
    VisitFields(preset, [&out](size_t at, const auto& field) {
        std::memcpy(out.data() + at, &field, sizeof field);
    });
    return out;
}

bool ReadAutoPlayPresetFile(const uint8_t* data, size_t size, AutoPlayPresetFile* out) {
    if (!data || size < 4)
        return false;
    uint32_t version = 0;
    std::memcpy(&version, data, 4);
    // An unknown version gives 0 and is refused below. Version 104 needs at least 4 + 4 * 1,388 =
    // 5,556 bytes; a longer file passes and its tail is ignored.
    const size_t record = RecordSizeOf(version);
    // A file cut short of its four records is not trusted in part: it reads as a new account.
    if (record == 0 || size - 4 < record * kAutoPlayPresetCount)
        return false;
    for (int i = 0; i < kAutoPlayPresetCount; ++i)
        ReadAutoPlayPreset(data + 4 + record * static_cast<size_t>(i), record, &out->records[i]);
    return true;
}

std::vector<uint8_t> WriteAutoPlayPresetFile(const AutoPlayPresetFile& file) {
    std::vector<uint8_t> out(kAutoPlayPresetFileSize);
    std::memcpy(out.data(), &kAutoPlayPresetVersion, 4);
    for (int i = 0; i < kAutoPlayPresetCount; ++i) {
        const auto record = WriteAutoPlayPreset(file.records[i]);
        std::memcpy(out.data() + 4 + kAutoPlayPresetSize * static_cast<size_t>(i), record.data(),
                    record.size());
    }
    return out;
}

std::string AutoPlayPresetFileName(const char* loginId) {
    if (!IsSafeUserFileName(loginId))
        return {};
    return std::string(loginId) + ".aut";
}

void ClearAutoPlayPresets(AutoPlayPresetFile* file, int current) {
    *file = AutoPlayPresetFile{};
    if (current < 0 || current >= kAutoPlayPresetCount)
        return;
    AutoPlayPreset& p = file->records[current];
    p.huntAttack = p.huntOn = p.hpPotionOn = p.mpPotionOn = 1;
    // raw has to carry the four defaults too, because ReadAutoPlayPreset refills the fields from
    // raw and would set them back to 0 where the data does not reach.
    p.raw = WriteAutoPlayPreset(p);
}

AutoPlayPresetStore LoadAutoPlayPresets(const char* loginId, int current, AutoPlayPresetFile* file) {
    ClearAutoPlayPresets(file, current);
    AutoPlayPresetStore store;
    store.fileName = AutoPlayPresetFileName(loginId);
    if (store.fileName.empty())
        return store;
    std::vector<uint8_t> bytes;
    if (!platform::fs::ReadWholeFile(store.fileName, bytes))
        return store;
    AutoPlayPresetFile read = *file;
    if (ReadAutoPlayPresetFile(bytes.data(), bytes.size(), &read)) {
        *file = read;
        store.fileRead = true;
    }
    return store;
}

// Only the fields change, so 12.5 becomes 20 there while raw keeps the old value until
// WriteAutoPlayPreset lays the fields over a copy of it.
void ApplyAutoPlayRangeFloor(AutoPlayPreset* preset) {
    // Also catches NaN: a range that compares with nothing is no range.
    if (!(preset->huntRange >= kAutoPlayMinRange))
        preset->huntRange = kAutoPlayMinRange;
    if (!(preset->partyRadius >= kAutoPlayMinRange))
        preset->partyRadius = kAutoPlayMinRange;
}

bool SaveAutoPlayPresets(const AutoPlayPresetStore& store, const AutoPlayPresetFile& file) {
    if (store.fileName.empty())
        return false;
    const std::vector<uint8_t> bytes = WriteAutoPlayPresetFile(file);
    return SaveUserFile(store.fileName, bytes.data(), bytes.size());
}
