#pragma once
// The per-user interface files in the working directory: TRpos.cfg (window positions and the
// premium charm window's mode), the per-character shortcut file and TRc.cfg (the server chosen
// at the last login). Raw little-endian bytes, no checksum. The readers take bytes so that the
// tools and the fuzzer drive them without files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct WindowPositions;

constexpr const char* kPositionsFileName = "TRpos.cfg";
constexpr size_t kPositionsFileSize = 240;

// Defaults first, then as much of the record as the bytes hold; the saved page only when all
// four of its bytes are there.
void ReadWindowPositions(const uint8_t* data, size_t size, WindowPositions* positions,
                         uint32_t* savedPage);
std::vector<uint8_t> WriteWindowPositions(const WindowPositions& positions, uint32_t savedPage);

// The premium charm window's starting mode from the saved value: 1 and 2 are kept, else 0.
int PremiumCharmStartMode(uint32_t saved);

// One quick-slot shortcut: kind, source slot, count, 64-bit id.
struct ShortcutRecord {
    uint8_t kind = 0;
    uint8_t sourceSlot = 0;
    uint16_t count = 0;
    uint64_t id = 0;
};
constexpr int kShortcutCount = 30;
constexpr size_t kShortcutRecordSize = 12;
constexpr size_t kOldShortcutRecordSize = 8;
constexpr size_t kShortcutNameSize = 15;
constexpr int kShortcutColourCount = 5;
// The 30 shortcuts of the quick-slot bar (kept here until the bar's own code takes it over).
ShortcutRecord* ShortcutTable();

struct ShortcutFile {
    uint32_t format = 0;
    ShortcutRecord records[kShortcutCount];
    std::vector<std::pair<int32_t, int32_t>> techniques;  // (quick-slot index, chosic id)
    bool hasDyeColours = false;
    uint16_t dyeColours[kShortcutColourCount] = {};
    bool hasGuildColours = false;
    uint16_t guildColours[kShortcutColourCount] = {};
};
// Reads what the bytes hold: false for a format other than 1064 and 1000 (nothing kept). A
// cut file keeps the records read (the rest zero), the whole technique pairs and only whole
// colour sets; the pair count never decides an allocation.
bool ReadShortcutFile(const uint8_t* data, size_t size, ShortcutFile* out);
std::vector<uint8_t> WriteShortcutFile(const char* name, const ShortcutFile& file);
// The source slots of the special ids 8100001..8100007 (8100005 keeps its own).
void FixShortcutSourceSlots(ShortcutRecord* records);
// Kind-0 records with no count or no id become all zero.
void NormaliseShortcuts(ShortcutRecord* records);

// A character name that may name a file: not empty, no '/', '\\', ':', "..", no control byte.
bool IsSafeUserFileName(const char* name);
// "%s~%d.scs" (or the older "%s%d.scs", "%s-%d.scs" with kind 1 and 2); empty for an unsafe name.
std::string ShortcutFileName(const char* name, int slot, int kind = 0);

// TRc.cfg: the server group and server chosen at the last login.
constexpr const char* kServerChoiceFileName = "TRc.cfg";
bool SaveServerChoice();

