/*
 * Holds the steps the charm windows share: building requests, reading the upgrade answer, writing
 * chat and system lines, and moving an item between bag and window grid. An item in a window is an
 * icon of its own, while the bag copy stays put with inUseMark set; PlaceAnswered and ReturnSlot
 * keep the two in step through the caller's kept bag slot. The marks and the modal flag are plain
 * values without a count, so the last call to set or clear them wins.
 */
#include "windows/items/EnhanceCommon.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "net/GameEntryLinks.h"
#include "net/PacketFields.h"
#include "ui/InterWindow.h"
#include "ui/MessageUnit.h"
#include "ui/UiServices.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/ServerMessages.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/BagList.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/ServicePackets.h"
#include "framework/LinkTables.h"

namespace enhance {
namespace {

using packet_fields::S64;
using packet_fields::U16;
using packet_fields::U32;
using packet_fields::U64;

// The whole packet including its 6-byte header, so the length field holds 24.
constexpr int kTalkSize = 30;
// The highest bag slot a window marks (the extended bag included).
constexpr int kBagMaskSlotLimit = 114;

using namespace packet_fields;

// Stops at the smaller of the given count and the grid's own, and does nothing for a null grid.
// Empty slots fail the cast and are skipped.
void MaskIn(ListCtrl* grid, int slots, const std::vector<uint64_t>& ids, uint8_t value) {
    for (int i = 0; grid && i < slots && i < grid->slotCount; ++i) {
        auto* item = dynamic_cast<ItemClass*>(grid->At(i));
        if (!item)
            continue;
        for (uint64_t id : ids)
            if (item->itemId == id) {
                item->inUseMark = value;
                break;
            }
    }
}

}  // namespace

// The result is reset first, so a field the packet is too short for reads as 0. Each length step
// adds to the one before: 98 bytes carry the item and the money, while points and expiry stay 0.
// The out pointer must not be null.
bool UpgradeResult::Read(const uint8_t* p, int length, UpgradeResult* out) {
    *out = UpgradeResult{};
    if (!p || length < 10)
        return false;
    out->subCommand = U16(p, 6);
    out->result = U16(p, 8);
    // The placed item: slot, id, five option codes and the time-limit record.
    if (length >= 90) {
        out->hasItem = true;
        out->bagSlot = U32(p, 22);
        out->itemId = U64(p, 26);
        // The codes lie four bytes apart from offset 34; five of them end at 54, where the
        // time-limit record starts.
        for (int i = 0; i < kItemOptionSlots; ++i)
            out->options[i] = static_cast<int32_t>(U32(p, 34 + 4 * i));
        std::memcpy(out->timeRecord, p + 54, kItemExtraInfoSize);
    }
    if (length >= 98)
        out->money = S64(p, 90);
    if (length >= 102)
        out->points = U32(p, 98);
    if (length >= 106)
        out->expiry = U32(p, 102);
    return true;
}

// On a short packet neither output is written, so the caller must test the return value before
// using them.
bool ReadTalkReply(const uint8_t* p, int length, uint16_t* id, uint32_t* sub) {
    if (!p || length < 10)
        return false;
    *id = U16(p, 0);
    *sub = U32(p, 6);
    return true;
}

// The id word at 0 and bytes 10 to 13 stay zero from the initialiser.
void SendTalk(uint32_t sub, uint32_t npc) {
    uint8_t b[kTalkSize] = {};
    PutLE(b + 2, 144, 2);
    PutLE(b + 4, kTalkSize - 6, 2);
    PutLE(b + 6, sub, 4);
    PutLE(b + 14, npc, 4);
    SendToServer(b, kTalkSize);
}

// The charm travels in the packet's key fields; the fields not set here keep the defaults of
// UpgradePacket.
void SendCharmUpgrade(uint16_t headerId, uint32_t sub, uint32_t charmSlot, uint64_t charmId) {
    UpgradePacket p;
    p.headerId = headerId;
    p.subCommand = sub;
    p.keySlot = charmSlot;
    p.keyItemId = charmId;
    const auto bytes = p.Bytes();
    SendToServer(bytes.data(), static_cast<int>(bytes.size()));
}

// A text longer than 127 characters is cut to fit the line, and a missing one becomes empty, which
// ChatLine ignores.
void ChatText(int text) {
    if (text == 0)
        return;
    const char* t = MainTextTable().GetText(static_cast<uint32_t>(text));
    char line[128];
    std::snprintf(line, sizeof line, "%s", t ? t : "");
    ChatLine(line);
}

void ChatLine(const char* line) {
    if (!line || !line[0])
        return;
    auto* unit = new MessageUnit(line, 12, 0, static_cast<uint32_t>(-1));
    // A query that returns non-zero has taken the unit over. With no manager, or a zero return, it
    // still belongs to this function and is deleted.
    if (!g_pIFManager || !g_pIFManager->Query(InterfaceWindowSlot::kInterChat,
                                              InterfaceQuery::kAddMessageUnit,
                                              reinterpret_cast<intptr_t>(unit)))
        delete unit;
}

void SysText(int text, int colour) {
    if (g_pIFManager)
        g_pIFManager->AddSysMessage(text, colour);
}

// System messages are given by text number, so a free line is first written into the table's
// scratch entry. Each call overwrites the previous line, and the line passed in must not be that
// entry itself.
void SysScratch(const char* line) {
    std::snprintf(MainTextTable().GetText(MsgTable::kScratchText2), MsgTable::kTextSize, "%s",
                  line);
    SysText(static_cast<int>(MsgTable::kScratchText2));
}

void ShowMoneyPaid(int64_t money) {
    char line[MsgTable::kTextSize];
    std::snprintf(line, sizeof line, "%" PRId64 "%s", money, MainTextTable().GetText(833));
    SysScratch(line);
}

// Money wins over the count: with 500 and 3 only the 500 is shown.
void ShowCostOrCount(int64_t money, uint32_t count) {
    if (money > 0) {
        ShowMoneyPaid(money);
        return;
    }
    if (count < 1)
        return;
    // The count text is the table's: it is used as a format only with an argument that fits.
    const TraceArg args[] = {TraceArg(static_cast<int64_t>(count))};
    char line[MsgTable::kTextSize];
    FormatTraceText(MainTextTable().GetText(2120), args, 1, line, sizeof line);
    SysScratch(line);
}

// Returned by reference so that a caller can put its own source in place. The default counts whole
// seconds.
std::function<uint32_t()>& VoiceSeed() {
    static std::function<uint32_t()> seed = [] {
        return static_cast<uint32_t>(std::time(nullptr));
    };
    return seed;
}

// The generator is made anew for each call, so two calls with the same seed, such as within one
// second, pick the same voice. First 10 plays 10, 11 or 12. An empty source seeds with 0, which
// gives first + 1.
void PlayVoice(int first) {
    std::minstd_rand pick(VoiceSeed() ? VoiceSeed()() : 0u);
    const int number = first + static_cast<int>(pick() % 3);
    if (EntryInterfaceLink* w = GameEntryLinks().windows)
        w->PlayInterfaceSound(2, number, OwnId());
}

// Reads 0 while the hook is unset, and keeps the low 16 bits, the width of a packet's id word.
uint16_t OwnId() {
    const auto& own = InterfaceWorld().ownId;
    return static_cast<uint16_t>(own ? own() : 0);
}

uint16_t OwnPetId() {
    return static_cast<uint16_t>(OwnPetInfo().id);
}

uint16_t CharmOwnerId(int charmList) {
    return charmList == GridList::kPetInventory ? OwnPetId() : OwnId();
}

// BagList is used when set; otherwise the grid is looked up by its list number.
ListCtrl* CharacterBag() {
    return BagList ? BagList : FindGrid(GridList::kBag);
}

// The limit is inclusive, so 114 is accepted. The line is used as a printf format with one int, so
// it may hold one %d or none. Comparing the id keeps a changed slot from marking a different item.
bool MarkBagItem(const char* slotErrorLine, uint64_t itemId, int slot, uint8_t value) {
    if (slot < 0 || slot > kBagMaskSlotLimit) {
        LogLine(slotErrorLine, slot);
        return false;
    }
    ListCtrl* bag = CharacterBag();
    auto* item = bag && slot < bag->slotCount ? dynamic_cast<ItemClass*>(bag->At(slot)) : nullptr;
    if (!item || item->itemId != itemId)
        return false;
    item->inUseMark = value;
    return true;
}

ListCtrl* PetBag() {
    return FindGrid(GridList::kPetInventory);
}

// Any list other than the pet's means the character's bag, also the 0 a closed charm window keeps.
// A negative slot, such as kNoCharm, gives null.
ItemClass* CharmItem(int charmList, int slot) {
    ListCtrl* bag = charmList == GridList::kPetInventory ? PetBag() : CharacterBag();
    return bag && slot >= 0 ? dynamic_cast<ItemClass*>(bag->At(slot)) : nullptr;
}

uint64_t CharmItemId(int charmList, int slot) {
    ItemClass* item = CharmItem(charmList, slot);
    return item ? item->itemId : 0;
}

// Reaches slots 0 to 65 of the character's bag and 0 to 15 of the pet's.
void MaskIds(const std::vector<uint64_t>& ids, uint8_t value, bool petBagToo) {
    MaskIn(CharacterBag(), kBagSlots, ids, value);
    if (petBagToo)
        MaskIn(PetBag(), kPetBagSlots, ids, value);
}

// Clears marks whoever set them, including the one on the bag copy of an item placed in a window.
void UnmaskBag() {
    ListCtrl* bag = CharacterBag();
    for (int i = 0; bag && i < kBagSlots && i < bag->slotCount; ++i)
        if (auto* item = dynamic_cast<ItemClass*>(bag->At(i)))
            item->inUseMark = 0;
}

// Builds a new icon that the caller must place or delete. Its slot index is left for PlaceAnswered
// to set.
ItemClass* PlacedIcon(const UpgradeResult& r, int listId) {
    if (!r.hasItem || r.itemId == 0)
        return nullptr;
    ItemClass* icon = ItemClass::ItemClassFromId(r.itemId, 0, 1, 0);
    const ItemExtraInfo limit = ItemExtraInfo::FromBytes(r.timeRecord, kItemExtraInfoSize);
    int32_t codes[kItemOptionSlots];
    std::memcpy(codes, r.options, sizeof codes);
    icon->SetOption(codes, &limit);
    icon->SetTimeLimit(&limit);
    icon->SetExpireTime(static_cast<int32_t>(r.expiry));
    icon->SetListId(static_cast<uint16_t>(listId));
    return icon;
}

// Nothing is touched until the icon exists, so an answer without an item leaves the former one in
// its slot.
bool PlaceAnswered(ListCtrl* grid, int slot, const UpgradeResult& r, int* keptBagSlot) {
    if (!grid || r.bagSlot >= static_cast<uint32_t>(kMaxGridSlots))
        return false;
    ItemClass* icon = PlacedIcon(r, grid->listId);
    if (!icon)
        return false;
    // Must run before the kept bag slot is overwritten below, because it uses the old value to
    // find the copy to unmask.
    ReturnSlot(grid, slot, keptBagSlot);
    icon->SetSlotIndex(static_cast<uint16_t>(slot));
    grid->InsertSlot(icon, slot);
    // Only a bag slot that still holds the answered item is marked; the icon stays placed either
    // way.
    if (ListCtrl* bag = CharacterBag())
        if (auto* copy = dynamic_cast<ItemClass*>(bag->At(static_cast<int>(r.bagSlot)));
            copy && copy->itemId == r.itemId)
            copy->inUseMark = 1;
    *keptBagSlot = static_cast<int>(r.bagSlot);
    return true;
}

// An empty grid slot returns early and leaves the kept bag slot as it was.
void ReturnSlot(ListCtrl* grid, int slot, int* keptBagSlot) {
    if (!grid || slot < 0 || slot >= grid->slotCount || !grid->objects[slot])
        return;
    // The id is read before the icon is deleted, and the copy is unmasked only if it still
    // matches.
    const uint64_t id = grid->objects[slot]->itemId;
    if (ListCtrl* bag = CharacterBag())
        if (auto* copy = dynamic_cast<ItemClass*>(bag->At(*keptBagSlot));
            copy && copy->itemId == id)
            copy->inUseMark = 0;
    delete grid->objects[slot];
    // Without this the grid would keep a dangling pointer, and the next return would delete it
    // twice.
    grid->objects[slot] = nullptr;
    *keptBagSlot = -1;
}

// The kinds array has four entries, so slots may be at most 4, and xy must hold one pair for each.
ListCtrl* MakeSlotGrid(INTERBASE* owner, InterWindow* frame, int listId, int slots,
                       const int32_t* xy, int32_t acceptedKind) {
    auto* grid = new ListCtrl(0, slots, owner);
    // Passes the addresses of the frame's position, so they must stay valid for as long as the
    // grid uses them.
    grid->LinkParent(&frame->x, &frame->y);
    grid->SetSlotRects(xy, slots);
    int32_t kinds[4] = {acceptedKind, acceptedKind, acceptedKind, acceptedKind};
    grid->SetSlotItemKinds(kinds, slots);
    grid->listId = listId;
    grid->ownerFrame = frame;
    grid->pickUp = 0;
    frame->AddControlToPage(0, grid);
    UiShell().AddKeyHandler(120, grid);
    return grid;
}

// One call with false ends the state, however many windows asked for it.
void SetModal(bool on) {
    WindowBusyFlag = on ? 1 : 0;
}

PremiumLinkSet& PremiumLinks() {
    static PremiumLinkSet links;
    return links;
}

// An unset hook counts as no offer.
bool PremiumOfferActive() {
    const auto& f = PremiumLinks().offerActive;
    return f && f();
}

// Shown offer frames block each button. A busy premium window blocks only 97 and 99, so 98 still
// passes.
bool PremiumBlocksButtons(int button) {
    const PremiumLinkSet& l = PremiumLinks();
    if (l.offerFramesShown && l.offerFramesShown())
        return true;
    return (button == 97 || button == 99) && l.busy && l.busy();
}

}  // namespace enhance

namespace enhance {
// Names the hooks in the order PremiumLinkSet declares them.
CLIENT_LINK_TABLE(PremiumLinkSet, PremiumLinks(), offerActive, setOfferActive, busy,
                  offerFramesShown, setKind, tryShowOffer, showRebirthOffer, showCashConfirm);
}  // namespace enhance
