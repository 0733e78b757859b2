#pragma once
// The operations every in-game window shares that are not the manager's own members: a frame
// centred on a picture's size, numbers with thousands separators, digit checks, the interface texts copied once at login, interface
// sound paths, and the modal flag.
#include <cstddef>
#include <cstdint>
#include <string>

class INTERBASE;
class InterWindow;

// 1 while a window that must not be interrupted is open (the death window and others).
extern uint32_t WindowBusyFlag;

// Places the frame in the middle of the screen by the size of the picture (its own, or the one
// a family of windows centres on).
void CentreFrameOn(InterWindow* frame, const char* image);
// A window's frame of the picture, centred on the screen, with the windows' key handler (120).
InterWindow* MakeCentredFrame(INTERBASE* owner, const char* image);

// "," before each group of three digits from the right; a minus sign stays in front. The
// result is cut to size bytes (always terminated when size > 0).
void FormatThousands(int64_t value, char* out, size_t size);
// ReformatThousandsInput (the typed number regrouped, caret kept) is the text-input view's.
// The "," dropped, then a standard decimal conversion (non-digits end the number).
int64_t ParseThousands(const char* text);
// IsAllDigits is the text-input view's (app/ImeView.h).
bool IsHexString(const char* text);  // true for an empty text
bool IsValidName(const char* text);

// The interface texts (LoadInterfaceTexts): the copies the windows read, empty before the load
// and for numbers not in the fixed lists.
void LoadInterfaceTexts();
const char* LoadedInterfaceText(int number);        // main text table
const char* LoadedSecondTableText(int number);      // interface text table
constexpr int kBuiltInTitleCount = 20;
constexpr int kBuiltInTitleSize = 20;
constexpr int kBuiltInTitleFirstText = 1652;
const char* BuiltInClassTitle(int index);           // jobs 7..10 x grades 0..4, "" outside
// The guild summon window's three tables of eight rows of seven text numbers.
const uint16_t (*GuildSummonTextTable(int table))[7];

// Interface sounds: the path of a kind-1 (item), 2 (voice) or 3 (quest) sound, empty when the
// kind plays nothing. Paths are bounded to 80 bytes; a longer one plays nothing.
constexpr size_t kSoundPathSize = 80;
std::string ItemSoundPath(int soundNumber);
std::string VoiceSoundPath(int first, int second, int64_t id);
std::string QuestSoundPath(int64_t id);
// The index (1..3) of a martial art among the own job's job skills: job x 100,000 + 201..203,
// jobs 11..13 counting as 8..10; 0 for any other id.
int GetOwnJobSkillIndex(int32_t martialArt);
// The item's own sound (byte 117 of its record) at the object, while effects are audible.
void PlayItemSound(uint64_t itemId, class OBJECT* object);
// An interface sound (PlayInterfaceSound): kind 1 an item's own sound by item id, kind 2 the
// class voice number id of a character, kind 3 the quest sound id. What plays: the path (empty
// when nothing does), the sample's volume kind and the character the voice comes from.
struct InterfaceSound {
    std::string path;
    int sampleKind = 0;
    class OBJECT* source = nullptr;
};
InterfaceSound ChooseInterfaceSound(int kind, int64_t id, int64_t characterId);
void PlayInterfaceSound(int kind, int64_t id, int64_t characterId);
// The map manager's time of day by kind: 0 10800, 1 12000, 2 16800, 3 18000; other kinds and a
// missing map manager do nothing.
void SetDayTime(int kind);
// The 32-bit value at byte 424 of the item's record; 0 for an id no record has.
uint32_t GetItemRecordValue(uint64_t itemId);

// The combo acquisition picture for a count (1..5; the first for any other count).
const char* ComboAcquisitionPicture(int count);
