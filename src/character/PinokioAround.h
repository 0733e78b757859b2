#pragma once
// What a character shows and plays beside its model: the speech text over the head, the debuff
// and item-buff icon rows, the debuff timers with their tick damage, the local player's region
// banner and area music, the motion sounds, the per-minute combat log, and the emotes and
// performances of action state 7. The links are what these ask of the layers above.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Pinokio;
class InterWindow;
namespace rozu {
class cTexture;
}

constexpr int kDebuffKinds = 26;
constexpr int kDebuffTimerWords = 8;
constexpr int kSpeechColumns = 16;
constexpr int kSpeechTextMax = 65;
constexpr uint32_t kSpeechShowMs = 10000;
constexpr int kDebuffRowMax = 7;
constexpr int kDebuffIconSize = 20;
constexpr int kDebuffIconStep = 22;
constexpr uint32_t kCombatLogWindowMs = 60000;
constexpr int kSoundCueCount = 5;

constexpr const char* kSkillDebuffIconFormat = "..\\datas\\interface\\SKILL\\%d_mini.d2s";
constexpr const char* kSkillDebuffFrame = "..\\datas\\interface\\SKILL\\Debuff_Round_mini.D2S";
constexpr const char* kMotionSoundFormat = "..\\datas\\sound\\%04d.wav";
constexpr const char* kDebuffTextPictures[3] = {
    "..\\datas\\interface\\DATA\\deburp_text_decrease_defense.bmp",
    "..\\datas\\interface\\DATA\\deburp_text_bleeding.bmp",
    "..\\datas\\interface\\DATA\\deburp_text_confusion.bmp",
};

// The speech colour of a kind (0..7; other kinds white).
uint32_t SpeechKindColour(int32_t kind);
// The speech text wrapped for the head: 16 letters a line (each byte one letter of the
// single-byte code page), a line break between lines, at most 65 bytes; returns the length.
int WrapSpeechText(const char* text, char* out, int outSize);

// A debuff timer: the server's 32-byte detail (start second, end second, the activity value,
// three kind-specific words, the damage per tick in the low half of word 6, the tick divisor)
// and the client's count of elapsed milliseconds and the last tick shown.
struct DebuffTimer {
    int32_t words[kDebuffTimerWords] = {};
    int32_t elapsedMs = 0;
    int32_t lastShown = 0;

    int32_t Start() const { return words[0]; }
    int32_t End() const { return words[1]; }
    bool Active() const { return words[2] != 0; }
    int16_t Damage() const { return static_cast<int16_t>(words[6] & 0xFFFF); }
    int32_t Divisor() const { return words[7]; }
};

struct DebuffIconEntry {
    int32_t index = 0;
    rozu::cTexture* icon = nullptr;
    rozu::cTexture* frame = nullptr;
};

struct ItemBuffEntry {
    int32_t kind = 0;
    rozu::cTexture* texture = nullptr;
};

// A region as the banner and the area music read it.
struct RegionInfo {
    int32_t id = 0;
    std::string music;    // empty: no music here
    std::string picture;  // empty: no banner
    int32_t track = -1;   // the music's index in the player's list
};

struct PinokioAroundLinks {
    // The interface's debuff mini icon of a kind 0..25 (the interface manager's table).
    std::function<rozu::cTexture*(int kind)> debuffIcon;
    // A pooled interface picture (null when the file is missing).
    std::function<rozu::cTexture*(const char* path)> loadPicture;
    // The martial-art table knows the skill.
    std::function<bool(int32_t skill)> knowsSkill;
    // owner: party (subsystem 15): every party gauge showing the character loses the damage.
    std::function<void(int32_t characterId, int32_t damage)> partyGaugeDamage;
    // The region at the local character's position; false without a region manager.
    std::function<bool(float x, float y, float z, RegionInfo& out)> regionAt;
    // The area music of the region entered and left (the music player fills both).
    std::function<void(const RegionInfo& region)> playAreaMusic;
    std::function<void()> stopAreaMusic;
    // Message 1012 with the button to the music player window (4 stop, 5 take over).
    std::function<void(int button)> musicPlayerButton;
    // Starts effect id on the character (its effects' CreateEffect); a is always 0 (no target).
    std::function<void(Pinokio& who, int32_t effectId, int a, int slot)> createEffect;
    // The figure effect of a gender made (true) or dropped.
    std::function<void(Pinokio& who, int gender, bool on)> figureEffect;
    // The own character's worn items as equipment records (30 of 88 bytes, the item number at
    // byte 8 of each); false without the inventory.
    std::function<bool(std::vector<uint8_t>& records)> ownEquipment;
    // A 3-D sound at the matrix (null: plain) and a music file played looped / stopped.
    std::function<void(const char* path, const float* matrix16)> playSound;
    std::function<void(const char* path)> playMusic;
    std::function<void()> stopMusic;
    // A banner window for the picture at (x, y); the character keeps and deletes it.
    std::function<InterWindow*(const char* path, int x, int y)> makeBanner;
    // Screen size for the banner's place.
    std::function<int()> screenWidth;
    std::function<int()> screenHeight;
};
PinokioAroundLinks& PinokioAround();

// The emote table: the expression and motion (0 none) of emotes 1..19; false outside.
bool EmoteTableRow(uint32_t emote, uint8_t* expression, int* motion);

// A relative name from a data file joined under a folder: refused (false) when it is empty,
// absolute, holds a drive or any ".." part.
bool JoinDataName(const char* folderFormat, const std::string& name, std::string& out);
