#pragma once
// What the enhancement windows opened by a charm share: the upgrade answer (opcode 81) read
// within its packet, the charm opening request (144) and its reply (145), the upgrade request
// with the charm's owner in its id word, the chat and system lines, the character's voice with
// a seed the caller gives, and the charm-kind lists masked over the bag and the pet's bag while
// a charm window is open.
#include <cstdint>
#include <functional>
#include <vector>

#include "windows/slots/ItemOptions.h"

class ListCtrl;
class ItemClass;
class INTERBASE;
class InterWindow;

namespace enhance {

constexpr uint16_t kUpgradeResultOpcode = 81;
constexpr uint16_t kTalkReplyOpcode = 145;
constexpr int kPetBagSlots = 16;
constexpr int kBagSlots = 66;
// The stored charm slot of a closed window: bag slot 0 is a real slot, so "none" is -1.
constexpr int kNoCharm = -1;

// The upgrade answer. Each field is read only when the packet holds it; an answer too short to
// carry its sub-command and result is no answer.
struct UpgradeResult {
    uint16_t subCommand = 0;
    uint16_t result = 0;
    bool hasItem = false;  // slot, id, option codes and the time-limit record are there
    uint32_t bagSlot = 0;
    uint64_t itemId = 0;
    int32_t options[kItemOptionSlots] = {};
    uint8_t timeRecord[kItemExtraInfoSize] = {};
    int64_t money = 0;
    uint32_t points = 0;
    uint32_t expiry = 0;
    static bool Read(const uint8_t* packet, int length, UpgradeResult* out);
};

// The charm reply (145): the character it is for and the sub-command, false when too short.
bool ReadTalkReply(const uint8_t* packet, int length, uint16_t* id, uint32_t* sub);

// The charm opening request: 144 with the sub-command, the NPC number at 14 when given.
void SendTalk(uint32_t sub, uint32_t npc = 0);
// The upgrade request (80) of a charm window: the id word, the sub-command, the charm's slot and
// its item id.
void SendCharmUpgrade(uint16_t headerId, uint32_t sub, uint32_t charmSlot, uint64_t charmId);

// A text-table entry as a chat line of colour code 12 (nothing for text 0).
void ChatText(int text);
// A line of text as a chat line of colour code 12 (nothing for an empty line).
void ChatLine(const char* line);
// A system line (colour 9 unless given).
void SysText(int text, int colour = 9);
// The scratch text 1023 shown as a system line.
void SysScratch(const char* line);
// "%I64d%s": the money paid with text 833, as a system line.
void ShowMoneyPaid(int64_t money);
// After a go's answer: the money paid when above 0, else the count (text 2120 used as a format
// with it) when at least 1, else nothing.
void ShowCostOrCount(int64_t money, uint32_t count);

// The character's voice: first + a pick of 0..2 from a generator seeded by the seed source.
// The source is the current time in the client; tests set their own.
std::function<uint32_t()>& VoiceSeed();
void PlayVoice(int first);

// The own character's id and the own pet's id.
uint16_t OwnId();
uint16_t OwnPetId();
// The id word of a request for a charm that came from the list (60: the pet's bag).
uint16_t CharmOwnerId(int charmList);

// The bag grids: the character's (list 1) and the pet's (list 60); null when not built.
ListCtrl* CharacterBag();
ListCtrl* PetBag();
// The item in a slot of the list the charm came from (60: the pet's bag), null when empty.
ItemClass* CharmItem(int charmList, int slot);
uint64_t CharmItemId(int charmList, int slot);

// Sets the in-use mark of every item whose id is in the list, in the character's bag and,
// when asked, in the pet's bag.
void MaskIds(const std::vector<uint64_t>& ids, uint8_t value, bool petBagToo);
// Clears every item's mark in the character's bag.
void UnmaskBag();
// Marks (value 1) or unmarks the character's bag item in the slot when it still holds the item;
// a slot outside 0..114 changes nothing and writes the window's own line (a printf format that
// may take the slot). False when nothing was marked.
bool MarkBagItem(const char* slotErrorLine, uint64_t itemId, int slot, uint8_t value);

// An icon of the answered item for a window's grid: the option codes, the time-limit record
// and the expiry; null when the answer carries no item.
ItemClass* PlacedIcon(const UpgradeResult& r, int listId);
// Puts the icon into the grid's slot (emptying it first), marks the bag copy and keeps the
// bag slot; false when there is nothing to place.
bool PlaceAnswered(ListCtrl* grid, int slot, const UpgradeResult& r, int* keptBagSlot);
// Takes the slot's item back: unmasks its bag copy (the kept bag slot), deletes the icon.
void ReturnSlot(ListCtrl* grid, int slot, int* keptBagSlot);
// A one-slot grid of the window at (x, y) of its frame, accepting the kind, clicks off.
ListCtrl* MakeSlotGrid(INTERBASE* owner, InterWindow* frame, int listId, int slots,
                       const int32_t* xy, int32_t acceptedKind);

// The modal flag of windows that must not be interrupted.
void SetModal(bool on);

// The premium cash-item window as these windows use it; an empty hook reads as "not there".
struct PremiumLinkSet {
    std::function<bool()> offerActive;
    std::function<void(bool)> setOfferActive;
    std::function<bool()> busy;
    std::function<bool()> offerFramesShown;
    std::function<void(int kind)> setKind;
    std::function<void()> tryShowOffer;
    std::function<void(int)> showRebirthOffer;
    std::function<void(bool)> showCashConfirm;
};
PremiumLinkSet& PremiumLinks();
bool PremiumOfferActive();
bool PremiumBlocksButtons(int button);

}  // namespace enhance
