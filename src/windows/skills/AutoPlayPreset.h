#pragma once
// The auto-play options of one character slot and the account's preset file that keeps four of
// them: "<login id>.aut" in the working directory, a u32 version (written as 105) and four
// 1,392-byte records, one per character slot. The readers take bytes so that the tests and the
// fuzzer drive them without files; the file itself is read once when the auto-play window is
// built and written by its save button.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kAutoPlayPresetSize = 1392;
constexpr size_t kAutoPlayPresetSize103 = 1232;  // without the premium fields
constexpr size_t kAutoPlayPresetSize104 = 1388;  // without the HP potion pace
constexpr int kAutoPlayPresetCount = 4;
constexpr uint32_t kAutoPlayPresetVersion = 105;
constexpr size_t kAutoPlayPresetFileSize = 4 + kAutoPlayPresetCount * kAutoPlayPresetSize;
constexpr int kAutoPlayBuffSlots = 12;
constexpr int kAutoPlayChatLines = 13;
constexpr size_t kAutoPlayChatLineSize = 78;  // up to 77 bytes and the terminator
constexpr int kAutoPlayPickFilters = 9;
constexpr int kAutoPlaySupplyItems = 13;
constexpr int kAutoPlayPremiumFlags = 9;
constexpr float kAutoPlayMinRange = 20.0f;

struct AutoPlayPreset {
    uint8_t huntAttack = 0;  // 1 attack mode, 0 heal mode
    uint8_t huntOn = 0;
    float huntRange = 0;
    uint8_t hpPotionOn = 0, mpPotionOn = 0;
    float hpRatio = 0, mpRatio = 0;
    uint64_t buffIds[kAutoPlayBuffSlots] = {};
    uint8_t buffIsItem[kAutoPlayBuffSlots] = {};
    uint8_t buffParty[kAutoPlayBuffSlots] = {};
    uint8_t hpOutStop = 0, mpOutStop = 0, bagFullStop = 0, ammoOutKey = 0, exitOnItemEnd = 0;
    uint8_t feedPet = 0, useKind42 = 0, pickUp = 0, chatOn = 0, chatAllLines = 0, chatRepeat = 0;
    int32_t chatInterval = 0;
    uint8_t chatLineOn[kAutoPlayChatLines] = {};
    char chatLines[kAutoPlayChatLines][kAutoPlayChatLineSize] = {};
    uint8_t pickFilter[kAutoPlayPickFilters] = {};
    uint8_t noPartyKey = 0, coupleGift = 0, elixirOn = 0, pickFilterOn = 0, pickFilterAll = 0;
    int32_t hpPotionMin = 0, mpPotionMin = 0;
    float partyRadius = 0;
    uint64_t elixirId = 0;
    int32_t elixirInterval = 0, elixirMinCombo = 0;
    uint8_t elixirTimedOn = 0, elixirTargetOn = 0;
    int32_t supplyHpPercent = 0, supplyEverySeconds = 0, rebirthCount = 0;
    uint64_t supplyItems[kAutoPlaySupplyItems] = {};
    int32_t buyPercent[3] = {};
    uint8_t premiumFlags[kAutoPlayPremiumFlags] = {};
    uint8_t storeFilter[9] = {};
    uint8_t sellFilter[9] = {};
    int32_t hpPotionPace = 0;
    // The record as read: the reserved bytes go back to the file unchanged.
    std::array<uint8_t, kAutoPlayPresetSize> raw{};
};

// The fields from the first `size` bytes of a record (at most 1,392; the rest stays as it is).
void ReadAutoPlayPreset(const uint8_t* data, size_t size, AutoPlayPreset* out);
std::array<uint8_t, kAutoPlayPresetSize> WriteAutoPlayPreset(const AutoPlayPreset& preset);

struct AutoPlayPresetFile {
    AutoPlayPreset records[kAutoPlayPresetCount];
};
// Versions 103 and 104 read their shorter records, 105 and 106 the whole ones; the bytes a short
// file does not reach stay as `out` held them. False (nothing read) for a file too short for its
// version word or any other version.
bool ReadAutoPlayPresetFile(const uint8_t* data, size_t size, AutoPlayPresetFile* out);
std::vector<uint8_t> WriteAutoPlayPresetFile(const AutoPlayPresetFile& file);

// "%s.aut" for a login id that may name a file (IsSafeUserFileName); empty otherwise.
std::string AutoPlayPresetFileName(const char* loginId);

// The records of a new account: all cleared, and in the current one attack mode, hunting and
// both potion kinds on.
void ClearAutoPlayPresets(AutoPlayPresetFile* file, int current);

// Where the presets live: the named file, or (for a login id that names no file) memory only.
// Load keeps whether the file could be read; a file that could not be read is left as it is
// until the player saves.
struct AutoPlayPresetStore {
    std::string fileName;  // empty: memory only
    bool fileRead = false;
};
// Reads the account's file into `file` (cleared first with the current slot's defaults).
AutoPlayPresetStore LoadAutoPlayPresets(const char* loginId, int current, AutoPlayPresetFile* file);
// The hunting range and the second radius: below 20 (or not a number) they become 20.
void ApplyAutoPlayRangeFloor(AutoPlayPreset* preset);
// Writes the four records; false when the store names no file or the file cannot be written.
bool SaveAutoPlayPresets(const AutoPlayPresetStore& store, const AutoPlayPresetFile& file);
