#pragma once
// What the look windows (hairdressing, hair dye) read and change of the characters and the
// camera. The characters' install fills the links with adapters over the real characters;
// tests hand in fakes that record what was dressed.
#include <cstdint>
#include <functional>
#include <string>

#include "net/PacketFields.h"

// One character as the look windows see it: its hair and costume fields, the dressing of its
// model and a copy of its look taken when a window opens.
class LookCharacter {
public:
    virtual ~LookCharacter() = default;

    virtual int HairCode() const = 0;
    virtual void SetHairCode(int code) = 0;
    virtual int SecondCode() const = 0;
    virtual void SetSecondCode(int code) = 0;
    // 1 once a hairdressing style is worn instead of the grade look.
    virtual int HairChanged() const = 0;
    virtual void SetHairChanged(int flag) = 0;
    virtual int CostumeState() const = 0;
    virtual void SetCostumeState(int state) = 0;
    virtual void SetSpecialLook(int flag) = 0;
    virtual int CostumeKind() const = 0;          // 1 or 2, 0 none
    virtual int64_t CostumeId(int which) const = 0;  // which 0 the first, 1 the second
    // The flag SetOutfit reads: the grade look is then grade - 1 instead of grade + 1.
    virtual int OutfitFlag() const = 0;

    virtual void SetOutfit(int grade) = 0;
    virtual void SetAppearanceCodes(int code, int second) = 0;
    virtual void DressPart(int partSlot, int code) = 0;
    virtual void TryStartSkill(int64_t costumeId, int grade) = 0;
    virtual bool IsPartLoaded(int64_t costumeId) const = 0;
    // The part description and model instance copied aside and back.
    virtual void SaveLook() = 0;
    virtual void RestoreSavedLook() = 0;

    // The hair colour as drawn (ARGB), and the four material values of the look.
    virtual uint32_t DrawnHairColour() const = 0;
    virtual void SetDrawnHairColour(uint32_t argb) = 0;
    virtual void GetMaterial(float out[4]) const = 0;
    virtual void SetMaterial(const float values[4]) = 0;
    // The preview lighting of the dye window, and its end.
    virtual void SetPreviewLight(bool on) = 0;
};

// The per-character table entry of another player, as far as the hair notice reads it.
struct PlayerLookEntry {
    uint32_t flags = 0;
    int hairCode = 0;
    int sex = 0;
    int grade = 0;
    int64_t costumeIds[2] = {};
};

// The own pet as the pet look window reads it: its id, its look value and its kind.
struct PetLookInfo {
    int id = -1;
    int look = 0;
    int kind = 0;
};

struct LooksWorldLinks {
    std::function<LookCharacter*()> own;
    // Another player in view (class 49), or null.
    std::function<LookCharacter*(int id)> player;
    // The per-character table entry of a player id (0..2999): read (false when there is none)
    // and written back.
    std::function<bool(int id, PlayerLookEntry& out)> readEntry;
    std::function<void(int id, const PlayerLookEntry& entry)> writeEntry;
    // A message to the camera: 1028 (close-up: 0 in, 1 back) or 7 (key 203 or 205 held).
    std::function<void(int kind, int param)> camera;
    // The own character's shown name, and the owner name its pet out shows.
    std::function<void(const char* name)> renameOwn;
    // The own pet out (false when there is none, that is no object of class 47 with its id).
    std::function<bool(PetLookInfo& out)> ownPet;
    // Rebuilds a pet with another look from the parser's pet record (false when the pet, its
    // record or its owner is missing); for the own pet the camera follows the new object.
    std::function<bool(int petId, int look)> rebuildPet;
    // The camera's close-up distance (5.0 or 12.0) and its target: the own pet.
    std::function<void(float distance)> petCamera;
    // The own character's camera-return flag, set when a close-up of the pet ends.
    std::function<void()> cameraReturn;
    // The pet status window's record of the pet item in equipment slot 14 takes the look.
    std::function<void(int look)> petRecordLook;
    // Whether the costume id test of the characters holds for an entry's first costume.
    std::function<bool(int64_t costumeId)> costumeHidesHair;
};
LooksWorldLinks& LooksWorld();

class ListCtrl;

// Small helpers the look windows share.
namespace looks {
constexpr int kNoUse = -1;  // no use under way (slot 0 is a slot like any other)
constexpr int kNoticeColour = 9;
void Line(int text);
// The interface picture folder, in the two spellings the windows' file names are written with.
inline constexpr const char* kData = "..\\datas\\interface\\data\\";
inline constexpr const char* kDataUpper = "..\\datas\\interface\\DATA\\";
std::string Path(const char* folder, const char* file);
// Whether the window in a slot reports its frame (or, with sub true, its sub-frame) shown.
bool Shown(int slot, bool sub = false);
LookCharacter* Own();
int OwnId();
// The own pet's object id (40000 + twice the own id), -1 without an own character.
int OwnPetId();
int CurrentMap();
bool ClosedMap(int map);  // 9001, 9101, 9201 (the maps that keep their own looks)
// The slot count of a list: 16 for the pet bag (60), 66 for the bag.
int SlotsOf(int listId);
ListCtrl* ListOf(int listId);  // the pet bag for 60, else the bag
// Gives (1) or takes (0) the active-use mark of every item with this id in a list.
void MarkAll(ListCtrl* list, int slots, uint64_t itemId, uint8_t mark);
// The used item's slot after a done answer: the mark is cleared and the count set when the
// slot still holds the item of this id and serial; a count of 0 empties the slot.
void ApplyCountLeft(ListCtrl* list, int slot, uint64_t itemId, uint64_t serial, int count);
using packet_fields::U16;
using packet_fields::U64;
void Send(const uint8_t* bytes, int size);
}  // namespace looks
