#pragma once
// The interface manager's own reader of server messages: the opcodes it knows, the smallest
// packet each handler reads, and what the handlers ask of the scene objects and of windows that
// have no slot query for it. The owners fill these links at start-up; an empty one does nothing.
#include <cstdint>
#include <functional>

class OBJECT;
struct CharacterInfo;

namespace ServerMessage {
constexpr uint16_t kUserRecords = 100;
constexpr uint16_t kGauges = 105;
constexpr uint16_t kExperience = 106;
constexpr uint16_t kCharacterRecord = 107;
constexpr uint16_t kMoney = 108;
constexpr uint16_t kLook = 118;
constexpr uint16_t kLevelUp = 119;
constexpr uint16_t kGrade = 126;
constexpr uint16_t kSide = 134;
constexpr uint16_t kFullRecord = 160;
constexpr uint16_t kTargetGauges = 5665;
constexpr uint16_t kTargetExperience = 5666;
constexpr uint16_t kTargetRecord = 5667;
constexpr uint16_t kTargetBaseRecord = 5668;
constexpr uint16_t kStateList = 5669;
}  // namespace ServerMessage

// Packet sizes (header included) below which a handler reads nothing.
namespace ServerMessageSize {
constexpr int kRecordListHead = 10;  // 100, 160, 5669: header and the count
constexpr int kUserRecord = 280;     // id and a 276-byte body
constexpr int kPetUserRecord = 84;   // id and an 80-byte body
constexpr int kOwnFullRecord = 2772;
constexpr int kPetFullRecord = 400;
constexpr int kGauges = 36;
constexpr int kExperience = 38;
constexpr int kCharacterRecord = 672;
constexpr int kPetCharacterRecord = 166;
constexpr int kMoney = 90;
constexpr int kLook = 6 + 2640;
constexpr int kLevelUp = 8;
constexpr int kGrade = 7;
constexpr int kSide = 10;
constexpr int kTargetBaseRecord = 14 + 276;
}  // namespace ServerMessageSize

constexpr int kLookRepeatMs = 800;
constexpr int kExpScaleLevel = 105;

struct ServerRecordLinks {
    // 100: the object takes the record's state value (body 244), flag (248) and, with the flag
    // set, its text (249) and value (264).
    std::function<void(OBJECT* object, const uint8_t* body)> applyUserState;
    // 5669: side, job, the state values, the title and rank grade through the status window,
    // the caption cleared, the look rebuilt for a new job, the special effect deleted.
    std::function<void(OBJECT* object, const uint8_t* body, int job)> applyStateList;
    // 5669 for jobs 6 and 7 of a character: the HUD's gauge box takes that job's layout.
    std::function<void(int job)> gaugeLayout;
    // 5669 for the own character: the status window's information page.
    std::function<void()> refreshStatusInfo;
    // 5669: the own scene object rebuilds its look for its new job.
    std::function<void(OBJECT* object)> rebuildLook;
    // 118: the object applies a 2,640-byte look record.
    std::function<void(OBJECT* object, const uint8_t* look)> applyLook;
    // The object's rebirth-offer flag.
    std::function<void(OBJECT* object)> setRebirthOffer;
    // 105: a higher combo count; the picture and one acquisition on the local player.
    std::function<void(int count)> comboAcquired;
    // 160: the local player's guild and its three title records.
    std::function<void(OBJECT* player, const CharacterInfo& own)> giveGuildAndTitles;
    // 5668: the status, martial-arts, skill and quick-slot lists emptied.
    std::function<void()> emptyTargetLists;
    // 108: the macro window's extra actions dropped, the mask's actions unlocked.
    std::function<void(uint64_t mask)> unlockActions;
};
ServerRecordLinks& ServerRecords();

// The text of the table with its one "%d" replaced by the value (further conversions are
// dropped): the text tables are data, never a format string.
void FormatTextNumber(char* out, int size, const char* text, int64_t value);
