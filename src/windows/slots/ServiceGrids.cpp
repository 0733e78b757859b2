// Registering an item into a service window's grid: the held item is checked against the
// target's rules and refused with a system text, or the server is asked to register it with a
// sub-command of the upgrade request; the server's answer, handled by the window, places it.
// The item-seal grid takes a local copy instead.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "app/Cursor.h"
#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "net/PacketFields.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/ServicePackets.h"
#include "windows/slots/SlotObject.h"

namespace {

using namespace packet_fields;

// The item id travels as two 32-bit halves; the high half is widened before the shift, so lo 5 and
// hi 1 give 4294967301.
uint64_t Id(uint32_t lo, uint32_t hi) {
    return (static_cast<uint64_t>(hi) << 32) | lo;
}

Cursor* Hand() {
    return TheCursor();
}
// Null covers three cases: no cursor, an empty hand, and a dragged object that is not an item. The
// handlers can therefore rely on one null test.
ItemClass* Held() {
    Cursor* c = Hand();
    return c ? dynamic_cast<ItemClass*>(c->draggedObject) : nullptr;
}

// Without an interface manager the text is dropped, and the refusal that called for it still
// stands.
void Sys(int text, int colour) {
    if (g_pIFManager)
        g_pIFManager->AddSysMessage(text, colour);
}

// While a panel of the premium cash item window is shown the service windows wait.
bool PremiumBusy() {
    return g_pIFManager && g_pIFManager->Query(InterfaceWindowSlot::kInterPremiumCashItem,
                                               InterfaceQuery::kPremiumPanelsShown) != 0;
}

// Null means a missing grid, an empty slot or an object that is not an item, so it cannot by
// itself prove that the slot is free.
ItemClass* ItemIn(int list, int slot = 0) {
    ListCtrl* g = FindGrid(list);
    return g ? dynamic_cast<ItemClass*>(g->At(slot)) : nullptr;
}
bool Present(int list) {
    return FindGrid(list) != nullptr;
}
// A missing grid gives false here, so !Empty(list) means "occupied or not there". Handlers that
// must tell the two apart ask Present first.
bool Empty(int list, int slot = 0) {
    ListCtrl* g = FindGrid(list);
    return g && !g->At(slot);
}
// Whether a slot of the list is open (accepted kind 10) and free.
bool HasOpenFreeSlot(int list) {
    ListCtrl* g = FindGrid(list);
    for (int i = 0; g && i < g->slotCount; ++i)
        if (g->slots[i].acceptedKind == 10 && !g->At(i))
            return true;
    return false;
}

// Option 0 holds the enhancement; ExtraOptions below therefore starts counting at index 1.
int Enhancement(const ItemClass& item) {
    return item.options[0].amount;
}
int ExtraOptions(const ItemClass& item) {
    int n = 0;
    for (int i = 1; i < kItemOptionSlots; ++i)
        n += item.options[i].amount != 0;
    return n;
}
// Picks the one charm slot that suits the target by its number of extra options: none gives slot
// 0, one or two give slot 1, three or more give slot 2.
int CharmSlot(const ItemClass& target) {
    const int n = ExtraOptions(target);
    return n == 0 ? 0 : n <= 2 ? 1 : 2;
}
// Tests the seventh decimal digit from the right: 1002000000 / 1000000 = 1002, whose last digit 2
// makes it a variant, while 800000024 gives 800 and digit 0.
bool VariantItem(uint64_t id) {
    const uint64_t digit = id / 1000000 % 10;
    return digit == 1 || digit == 2;
}
// The accepted ids are not one run: 900019 and 900020 lie between them and give false.
bool WindowServiceId(uint64_t id) {
    return (id >= 900009 && id <= 900018) || id == 900021 || id == 900022;
}
bool TimeLimited(const ItemClass& item) {
    return item.timeKind == 1 || item.timeKind == 2;
}
bool Armour(int part) {
    return part == 1 || part == 2 || part == 4 || part == 5 || part == 21;
}
// Whether the option at the record's enhancement index (and for index 2 the fourth) is taken.
bool EnhanceOptionTaken(const ItemClass& item, int index) {
    // The index comes from a byte of the item record, so it is held against the array bounds
    // before use; an index outside them counts as not taken.
    const bool taken = index >= 0 && index < kItemOptionSlots && item.options[index].amount != 0;
    return taken || (index == 2 && item.options[3].amount != 0);
}
// Reads a little-endian word: bytes 0x34, 0x12 give 0x1234. The offset is not checked, so offset +
// 1 must lie below kItemExtraInfoSize.
uint16_t ExtraWord(const ItemClass& item, int offset) {
    uint8_t bytes[kItemExtraInfoSize];
    item.extraInfo.ToBytes(bytes);
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}
uint8_t ExtraByte(const ItemClass& item, int offset) {
    uint8_t bytes[kItemExtraInfoSize];
    item.extraInfo.ToBytes(bytes);
    return bytes[offset];
}

// While the costume upgrade's or transference's warning box is shown their grids take nothing.
bool CostumeBoxShown(int list) {
    // The window that owns the list answers through the hand-over call; any non-zero answer makes
    // the costume handlers return without a text.
    SlotHandOver h;
    h.op = HandOverOp::kConfirmBoxShown;
    h.list = list;
    return HandOverToOwner(list, h) != 0;
}

// The request with the placed item filled in.
UpgradePacket PlacedItem(const ItemClass& held, int slot, uint64_t id) {
    // The sub-command is left for the handler to choose. Most handlers treat a sub-command still
    // at zero as "nothing to send", which is how an unfit item is dropped silently.
    UpgradePacket p;
    p.sourceSlot = static_cast<uint32_t>(slot);
    p.itemId = id;
    held.GetOptionValues(p.options);
    return p;
}

// The window's key item (the charm or stone it was opened with) into the request; its id, or
// 0 without one.
uint64_t KeyItem(int list, UpgradePacket& p) {
    if (!g_pIFManager)
        return 0;
    // The window answers with the bag slot plus one: 1 means slot 0, and 0 becomes -1, meaning no
    // key item. The packet's key fields are written only once the item itself is found.
    const intptr_t slot = g_pIFManager->Query(GridOwnerSlot(list),
                                              InterfaceQuery::kServiceKeyItemSlot) - 1;
    ItemClass* key = slot >= 0 ? ItemIn(GridList::kBag, static_cast<int>(slot)) : nullptr;
    if (!key)
        return 0;
    p.keySlot = static_cast<uint32_t>(slot);
    p.keyItemId = key->itemId;
    return key->itemId;
}

// Gives 0 without a manager. Callers use a non-zero id as a switch to another handler or to
// another set of sub-commands, and the attribute grid also compares it with single item ids.
uint64_t CashItem(int list) {
    return g_pIFManager ? static_cast<uint64_t>(g_pIFManager->Query(
                              GridOwnerSlot(list), InterfaceQuery::kServiceCashItem))
                        : 0;
}

// Marks the bag item as in use in the window that owns the list.
void SetItemMask(InterfaceWindowSlot window, int slot) {
    if (g_pIFManager)
        g_pIFManager->Query(window, InterfaceQuery::kSetServiceItemMask, slot);
}

int ServiceMode(int list) {
    return g_pIFManager ? static_cast<int>(g_pIFManager->Query(GridOwnerSlot(list),
                                                               InterfaceQuery::kServiceMode))
                        : 0;
}

// The charm rules of the own-aging target, by the key charm.
enum class PartNeed { kNone, kWeapon, kArmour, kNotWeapon };
struct CharmRule {
    // A row with fewer than four ids is filled up with zeros, which FindCharmRule skips; a charm
    // id of 0, meaning no key item, therefore matches no row.
    uint64_t ids[4];
    PartNeed part;
    int exactly;        // enhancement exactly this (0: no such rule) ...
    int exactlyText;    // ... else this text
    int atMost;         // enhancement at most this (-1: no such rule), else text 259
    int above;          // enhancement above this (-1: no such rule) ...
    int aboveText;      // ... else this text
    bool noVariant;     // a variant item is refused with 2172
    int noMaximumText;  // the refusal when the record has no maximum enhancement (0: none)
};
// Two rows traced: with charm 1008000112 a weapon of enhancement 9 passes and one of 10 gets text
// 259; with charm 1008000030 a weapon needs at least 3, since 2 is not above 2 and gets text 1355.
// The limits use -1 for "no rule" because 0 would be a working limit.
constexpr CharmRule kCharmRules[] = {
    {{1008000111}, PartNeed::kWeapon, 5, 2176, -1, -1, 0, true, 1194},
    {{1008000112, 1008000113, 1008000336, 1008000338}, PartNeed::kWeapon, 0, 0, 9, -1, 0, true,
     1194},
    {{1008000114}, PartNeed::kArmour, 5, 2184, -1, -1, 0, true, 1195},
    {{1008000115, 1008000116, 1008000337, 1008000339}, PartNeed::kArmour, 0, 0, 9, -1, 0, true,
     1195},
    {{1008000131}, PartNeed::kWeapon, 0, 0, 9, -1, 0, true, 1194},
    {{1008000132}, PartNeed::kArmour, 0, 0, 9, -1, 0, true, 1195},
    {{1008000023}, PartNeed::kWeapon, 0, 0, -1, -1, 0, true, 0},
    {{1008000025}, PartNeed::kNone, 0, 0, -1, -1, 0, true, 0},
    {{1008000030}, PartNeed::kWeapon, 0, 0, -1, 2, 1355, false, 0},
    {{1008000024}, PartNeed::kNotWeapon, 0, 0, -1, -1, 0, false, 0},
    {{1008000031}, PartNeed::kNotWeapon, 0, 0, -1, 1, 1357, false, 0},
};

const CharmRule* FindCharmRule(uint64_t charm) {
    for (const CharmRule& r : kCharmRules)
        for (uint64_t id : r.ids)
            if (id && id == charm)
                return &r;
    return nullptr;
}

// The refusal text of the charm's needs for the item, 0 when they are met.
int CharmRefusal(const CharmRule& r, const ItemClass& held, uint64_t id) {
    // The checks run in a fixed order (part, exact enhancement, upper limit, lower limit,
    // variant), and the first that fails chooses the text. Changing the order changes what the
    // player reads for an item that breaks several needs.
    const int part = held.partCode, enh = Enhancement(held);
    switch (r.part) {
        case PartNeed::kWeapon:
            if (part != 3)
                return 1194;
            break;
        case PartNeed::kArmour:
            if (!Armour(part))
                return 1195;
            break;
        // Shares text 1195 with the armour need but is wider: an item of part code 9 passes here
        // and fails there.
        case PartNeed::kNotWeapon:
            if (part == 3)
                return 1195;
            break;
        case PartNeed::kNone:
            break;
    }
    if (r.exactly && enh != r.exactly)
        return r.exactlyText;
    if (r.atMost >= 0 && enh > r.atMost)
        return 259;
    if (r.above >= 0 && enh <= r.above)
        return r.aboveText;
    if (r.noVariant && VariantItem(id))
        return 2172;
    return 0;
}

}  // namespace

// ---- the requests -----------------------------------------------------------------------------

std::array<uint8_t, 6 + kUpgradePayload> UpgradePacket::Bytes() const {
    // The packet is a six-byte header (header id, opcode, payload length) followed by the payload,
    // all little-endian. The array starts zeroed, so a payload byte that nothing below writes goes
    // out as 0.
    std::array<uint8_t, 6 + kUpgradePayload> b{};
    PutLE(&b[0], headerId, 2);
    PutLE(&b[2], kUpgradeOpcode, 2);
    PutLE(&b[4], kUpgradePayload, 2);
    uint8_t* p = &b[6];
    PutLE(p + 0, subCommand, 4);
    PutLE(p + 4, keySlot, 4);
    PutLE(p + 8, keyItemId, 8);
    PutLE(p + 16, sourceSlot, 4);
    PutLE(p + 20, itemId, 8);
    for (int i = 0; i < kItemOptionSlots; ++i)
        PutLE(p + 28 + 4 * i, static_cast<uint32_t>(options[i]), 4);
    // The options start at payload offset 28 with four bytes each, so offset 48 leaves room for
    // five; with more option slots this copy would overwrite the later ones.
    std::memcpy(p + 48, extraInfo, kItemExtraInfoSize);
    return b;
}

// Unlike the upgrade request no header id is written, so the first two bytes stay 0. Payload
// offsets 8 to 11 and 24 to 35 are not written either and go out as zeros.
std::array<uint8_t, 6 + kRepairPayload> RepairPacket::Bytes() const {
    std::array<uint8_t, 6 + kRepairPayload> b{};
    PutLE(&b[2], kRepairOpcode, 2);
    PutLE(&b[4], kRepairPayload, 2);
    uint8_t* p = &b[6];
    PutLE(p + 0, 2, 4);
    PutLE(p + 4, 10, 4);
    PutLE(p + 12, sourceSlot, 4);
    PutLE(p + 16, itemId, 8);
    for (int i = 0; i < kItemOptionSlots; ++i)
        PutLE(p + 36 + 4 * i, static_cast<uint32_t>(options[i]), 4);
    return b;
}

void SendUpgrade(const UpgradePacket& packet) {
    const auto bytes = packet.Bytes();
    SendGridRequest(bytes.data(), static_cast<int>(bytes.size()));
}

void SendRepair(const RepairPacket& packet) {
    const auto bytes = packet.Bytes();
    SendGridRequest(bytes.data(), static_cast<int>(bytes.size()));
}

// ---- the entry --------------------------------------------------------------------------------

ListCtrl::Registration ListCtrl::RegistrationFor(int list, bool cash) {
    // Maps a list id to the handler that knows its rules; lists of one window share a handler,
    // which tells them apart by the list argument. The cash flag matters to lists 21 to 23 alone,
    // and an id without a handler gives null.
    switch (list) {
        case 21: case 22: case 23:
            return cash ? &ListCtrl::RegisterEnchantItemAlt : &ListCtrl::RegisterEnchantItem;
        case 24: case 25: case 26:
            return &ListCtrl::RegisterAgingItem;
        case 49: case 50: case 51:
            return &ListCtrl::RegisterMyAgingItem;
        case 64: case 65: case 66:
            return &ListCtrl::RegisterPetEnchantItem;
        case 67: case 68:
            return &ListCtrl::RegisterPetYongmuldanItem;
        case 99: case 100:
            return &ListCtrl::RegisterSoulStoneItem;
        case 101: case 102:
            return &ListCtrl::AddListItemSeal;
        case 111: case 112: case 113:
            return &ListCtrl::RegisterMixtureItem;
        case 125: case 126: case 127: case 128:
            return &ListCtrl::RegisterAccUpgradeItem;
        case 129:
            return &ListCtrl::RegisterAccDisassembleItem;
        case 144:
            return &ListCtrl::RegisterRepairItem;
        case 47:
            return &ListCtrl::RegisterCollateItem;
        case 52:
            return &ListCtrl::RegisterJesukbuItem;
        case 55: case 56: case 57:
            return &ListCtrl::RegisterAttributeItem;
        case 58:
            return &ListCtrl::RegisterAttributeJesukbuItem;
        case 79: case 80:
            return &ListCtrl::RegisterWearSynthesisItem;
        case 95: case 96: case 97: case 98:
            return &ListCtrl::RegisterManufactureUnionItem;
        case 114: case 115: case 116: case 117: case 118:
            return &ListCtrl::RegisterMixtureStone;
        case 145: case 146: case 147:
            return &ListCtrl::RegisterCostumeUpgradeItem;
        case 148:
            return &ListCtrl::RegisterCostumeDisassembleItem;
        case 149: case 150: case 151:
            return &ListCtrl::RegisterCostumeTransferItem;
        default:
            return nullptr;
    }
}

// The single way in for all the service lists: it finds the grid, chooses the handler and calls it
// on that grid. A handler started from here can count on the grid of its own list being there, but
// not on the other grids of the window.
void RegisterIntoServiceGrid(int list, int ignored, int button, int slot, uint32_t lo,
                             uint32_t hi) {
    ListCtrl* grid = FindGrid(list);
    if (!grid) {
        char line[96];
        std::snprintf(line, sizeof line, "service grid %d: its window is not there", list);
        LogOncePerKey("service grid", list, line);
        return;
    }
    // The owner window is asked for a cash item only for lists 21 to 23, because the list tests
    // come first in the condition.
    const bool cash = list >= 21 && list <= 23 && CashItem(list) != 0;
    if (ListCtrl::Registration r = ListCtrl::RegistrationFor(list, cash))
        (grid->*r)(list, ignored, button, slot, lo, hi);
}

// ---- the targets ------------------------------------------------------------------------------

void ListCtrl::RegisterEnchantItem(int list, int, int button, int slot, uint32_t lo,
                                   uint32_t hi) {
    // List 21 takes the target, list 23 the stone that must match it, and list 22 an item of part
    // code 11. Each branch either sets its sub-command or leaves it at zero, and the end of the
    // method sends only in the first case.
    if (button != 1 || PremiumBusy())
        return;
    ItemClass* held = Held();
    if (!held)
        return;
    const uint64_t id = Id(lo, hi);
    if (TimeLimited(*held) || WindowServiceId(id)) {
        Sys(2509, 9);
        return;
    }
    UpgradePacket p = PlacedItem(*held, slot, id);
    const ItemRecord* rec = FindItemRecord(id);
    if (!rec)
        return;
    const int part = held->partCode;
    if (list == 21) {
        // Byte 119 of the record is the option index tested below and byte 120 is compared with
        // the stone's. A zero in either makes the item unfit, and it is dropped without a text.
        if (!Empty(21) || !rec->U8(119) || !rec->U8(120))
            return;
        // An already enhanced item is refused, but only part code 9 gets a text for it.
        if (Enhancement(*held) != 0) {
            if (part == 9)
                Sys(4187, 9);
            return;
        }
        if (EnhanceOptionTaken(*held, rec->U8(119))) {
            Sys(270, 9);
            return;
        }
        // Target and stone can be placed in either order, so byte 120 is compared here when the
        // stone lies there already, and in the list 23 branch when the target does.
        if (ItemClass* charm = ItemIn(23)) {
            const ItemRecord* charmRec = FindItemRecord(charm->itemId);
            if (!charmRec || charmRec->U8(120) != rec->U8(120)) {
                Sys(359, 12);
                return;
            }
            // These two stones ask for level 79, or for grade 4 when the target has part code 3:
            // part code 1 at level 78 is refused, at 79 it passes.
            const bool lowCharm = charm->itemId == 800000024 || charm->itemId == 800000023;
            if (lowCharm && ((part != 3 && held->requiredLevel < 79) ||
                             (part == 3 && held->requiredGrade < 4))) {
                Sys(1353, 12);
                return;
            }
        }
        p.subCommand = 21;
    } else if (list == 22) {
        if (Empty(22) && part == 11)
            p.subCommand = 23;
    } else if (list == 23) {
        if (!Empty(23) || part != 10)
            return;
        if (ItemClass* target = ItemIn(21)) {
            const ItemRecord* targetRec = FindItemRecord(target->itemId);
            if (!targetRec || targetRec->U8(120) != rec->U8(120)) {
                Sys(359, 12);
                return;
            }
            // Level 130 divides the stones: 800000061 and 800000062 need a target of at least 130,
            // while 800000001, 800000002, 800000023 and 800000024 need one below it. The last two
            // also need 79, so they fit levels 79 to 129.
            const int level = target->requiredLevel;
            if ((id == 800000062 || id == 800000061) && level < 130) {
                Sys(3893, 12);
                return;
            }
            const bool low = id == 800000024 || id == 800000023 || id == 800000002 ||
                             id == 800000001;
            if (low && level >= 130) {
                Sys(3897, 12);
                return;
            }
            // One level rule for these stones whichever is placed first (the item-side rule's).
            if ((id == 800000024 || id == 800000023) && level < 79) {
                Sys(1353, 12);
                return;
            }
        }
        p.subCommand = 22;
    }
    if (p.subCommand)
        SendUpgrade(p);
}

void ListCtrl::RegisterEnchantItemAlt(int list, int, int button, int slot, uint32_t lo,
                                      uint32_t hi) {
    if (button != 1 || PremiumBusy())
        return;
    ItemClass* held = Held();
    if (!held)
        return;
    const uint64_t id = Id(lo, hi);
    if (TimeLimited(*held) || WindowServiceId(id)) {
        Sys(2509, 9);
        return;
    }
    UpgradePacket p = PlacedItem(*held, slot, id);
    if (!FindItemRecord(id))
        return;
    // Used for the same three lists while the window has a cash item: 141, 143 and 142 stand in
    // for 21, 23 and 22. Only the free slot and, for lists 22 and 23, the part code are checked,
    // so the stone and target level rules do not apply here.
    if (list == 21 && Empty(21))
        p.subCommand = 141;
    else if (list == 22 && Empty(22) && held->partCode == 11)
        p.subCommand = 143;
    else if (list == 23 && Empty(23) && held->partCode == 10)
        p.subCommand = 142;
    if (p.subCommand)
        SendUpgrade(p);
}

void ListCtrl::RegisterAgingItem(int list, int, int button, int slot, uint32_t lo,
                                 uint32_t hi) {
    const uint64_t id = Id(lo, hi);
    // Comes before the button and hand tests, so the text appears for these ids whichever button
    // was used.
    if (WindowServiceId(id)) {
        Sys(2509, 9);
        return;
    }
    if (button != 1 || PremiumBusy())
        return;
    ItemClass* held = Held();
    if (!held)
        return;
    // List 26 has three charm slots; with all of them taken no charm can fit, whatever the target
    // is.
    if (list == 26 && !Empty(26, 0) && !Empty(26, 1) && !Empty(26, 2))
        return;
    UpgradePacket p = PlacedItem(*held, slot, id);
    const ItemRecord* rec = FindItemRecord(id);
    if (!rec)
        return;
    const int part = held->partCode;
    if (list == 24) {
        // Byte 118 is the item's maximum enhancement, and 0 means it has none. With a maximum of
        // 10 an item at 9 fits and one at 10 does not.
        if (Empty(24) && rec->U8(118) && Enhancement(*held) < rec->U8(118))
            p.subCommand = 11;
    } else if (list == 25) {
        if (Empty(25) && part == 11)
            p.subCommand = 13;
    } else if (part == 12 && (Empty(26, 0) || Empty(26, 1) || Empty(26, 2))) {
        // With a target in place the charm needs the one slot CharmSlot names: a target with two
        // extra options needs slot 1, even if slots 0 and 2 are free. Without a target one free
        // slot of the three is enough.
        if (ItemClass* target = ItemIn(24)) {
            // The two charms split at level 130: 800000060 wants a target of 130 or more,
            // 800000006 one of 129 or less.
            if (id == 800000060 && target->requiredLevel <= 129) {
                Sys(3895, 12);
                return;
            }
            if (id == 800000006 && target->requiredLevel >= 130) {
                Sys(3896, 12);
                return;
            }
            if (Empty(26, CharmSlot(*target)))
                p.subCommand = 12;
        } else {
            p.subCommand = 12;
        }
    }
    if (!p.subCommand)
        return;
    // Tested only once a sub-command is set, so an expired item that fits no slot stays in the
    // hand and brings up no text.
    if (TimeLimited(*held) && held->expired) {
        // An expired item cannot be aged: it leaves the hand.
        Cursor* c = Hand();
        // The object, the dragging flag and the source are cleared together, so the cursor does
        // not go on dragging without an object.
        c->draggedObject = nullptr;
        c->dragging = 0;
        c->dragSource = -1;
        Sys(346, 9);
        return;
    }
    SendUpgrade(p);
}

void ListCtrl::RegisterMyAgingItem(int list, int, int button, int slot, uint32_t lo,
                                   uint32_t hi) {
    if (button != 1 || PremiumBusy())
        return;
    ItemClass* held = Held();
    if (!held)
        return;
    const uint64_t id = Id(lo, hi);
    UpgradePacket p = PlacedItem(*held, slot, id);
    // Has two effects: it fills the packet's key slot and key id, and it returns the charm id that
    // chooses the rules below.
    const uint64_t charm = KeyItem(list, p);
    const ItemRecord* rec = FindItemRecord(id);
    if (!rec)
        return;
    const int part = held->partCode;
    if (list == 49) {
        if (held->variantB == 1) {
            Sys(2200, 9);
            return;
        }
        if (!Empty(49))
            return;
        const CharmRule* rule = FindCharmRule(charm);
        const int maximum = rec->U8(118);
        // A refusal of 0 lets the item through. The maximum is compared before the charm's own
        // needs, so an item already at its maximum gets text 259 even when its part code would not
        // suit the charm either.
        int refusal = 0;
        if (!maximum)
            refusal = rule ? rule->noMaximumText : 0;
        else if (Enhancement(*held) >= maximum)
            refusal = 259;
        else if (rule)
            refusal = CharmRefusal(*rule, *held, id);
        if (refusal) {
            Sys(refusal, 9);
            return;
        }
        p.subCommand = 41;
    } else if (list == 50) {
        // These are the two charms whose rule asks for an enhancement of exactly 5; with them list
        // 50 takes nothing.
        if (charm == 1008000111 || charm == 1008000114) {
            Sys(2177, 9);
            return;
        }
        // Each of the two charms excludes both items, so all four pairings are refused.
        if ((charm == 1008000112 || charm == 1008000115) && (id == 1008000412 || id == 1008000416)) {
            Sys(3953, 9);
            return;
        }
        if (Empty(50) && part == 11)
            p.subCommand = 43;
    } else {
        if ((!Empty(51, 0) && !Empty(51, 1) && !Empty(51, 2)) || part != 12)
            return;
        // Without a target a charm needs only one free slot. With one, 800000060 goes to level 130
        // and above and every other id below it; RegisterAgingItem, by contrast, restricts just
        // the two ids it names.
        ItemClass* target = ItemIn(49);
        if (!target) {
            p.subCommand = 42;
        } else if (target->requiredLevel >= 130 && id != 800000060) {
            Sys(3896, 9);
            return;
        } else if (target->requiredLevel < 130 && id == 800000060) {
            Sys(3895, 9);
            return;
        } else if (Empty(51, CharmSlot(*target))) {
            p.subCommand = 42;
        }
    }
    if (p.subCommand)
        SendUpgrade(p);
}

void ListCtrl::RegisterPetEnchantItem(int list, int, int button, int slot, uint32_t lo,
                                      uint32_t hi) {
    if (button != 1 || PremiumBusy())
        return;
    ItemClass* held = Held();
    if (!held)
        return;
    const uint64_t id = Id(lo, hi);
    UpgradePacket p = PlacedItem(*held, slot, id);
    const ItemRecord* rec = FindItemRecord(id);
    if (!rec)
        return;
    if (list == 64) {
        // The same record bytes and option test as for the enchant target, but every failure here
        // is silent.
        if (Empty(64) && rec->U8(119) && rec->U8(120) && Enhancement(*held) == 0 &&
            !EnhanceOptionTaken(*held, rec->U8(119)))
            p.subCommand = 101;
    } else if (list == 65) {
        if (Empty(65) && held->partCode == 11)
            p.subCommand = 103;
    } else if (Empty(66) && held->partCode == 10) {
        p.subCommand = 102;
    }
    if (p.subCommand)
        SendUpgrade(p);
}

namespace {

// The pet item adds an option of its kind to the summoned pet: a kind the pet has twice already
// is refused, and so is any item while the option of the pet's next stage is taken (a pet of the
// last stage has no next one).
int PetItemRefusal(const PetInfo& pet, int32_t firstOption) {
    // Brings both numbers to the same scale: an item option of 1200005 gives kind 12, and so does
    // a pet code of 120000000 divided by 10000000.
    const int32_t kind = firstOption / 100000;
    int same = 0;
    for (int i = 0; i < kPetOptionCodes; ++i)
        same += PetOptionCode(pet, i) / 10000000 == kind;
    if (same >= 2)
        return 1837;
    const int stage = PetGrade(pet);
    // Stages 0 to 2 look at pet codes 2 to 4, so stage 1 is refused when code 3 is taken. The
    // range test keeps other stages from reading an index that belongs to no next stage.
    if (stage >= 0 && stage < 3 && PetOptionCode(pet, 2 + stage) != 0)
        return 1838;
    return 0;
}

}  // namespace

void ListCtrl::RegisterPetYongmuldanItem(int list, int, int button, int slot, uint32_t lo,
                                         uint32_t hi) {
    if (button != 1 || PremiumBusy())
        return;
    ItemClass* held = Held();
    if (!held)
        return;
    // The server checks the item itself: the item table is not asked here.
    UpgradePacket p = PlacedItem(*held, slot, Id(lo, hi));
    if (list == 68) {
        if (Empty(68))
            p.subCommand = 113;
    } else if (Empty(67)) {
        // PlacedItem has filled p.options from the held item, so the value passed is that item's
        // first option.
        if (const int text = PetItemRefusal(OwnPetInfo(), p.options[0])) {
            Sys(text, 12);
            return;
        }
        p.subCommand = 112;
    }
    if (p.subCommand)
        SendUpgrade(p);
}

void ListCtrl::RegisterSoulStoneItem(int list, int, int button, int slot, uint32_t lo,
                                     uint32_t hi) {
    if (button != 1)
        return;
    ItemClass* held = Held();
    if (!held)
        return;
    const uint64_t id = Id(lo, hi);
    UpgradePacket p = PlacedItem(*held, slot, id);
    // Called for the key fields it writes into the packet; the returned id is not needed because
    // no rule here depends on it.
    KeyItem(list, p);
    if (!FindItemRecord(id))
        return;
    const int part = held->partCode;
    if (list == 99) {
        if (!Empty(99))
            return;
        if (part == 3 || part == 1)
            p.subCommand = 151;
        else
            Sys(2509, 9);
    } else if (Empty(100) && part == 11) {
        p.subCommand = 153;
    }
    // Stands after the branches and just before the send, so a variant is refused even when a
    // sub-command was already chosen.
    if (VariantItem(id)) {
        Sys(2172, 9);
        return;
    }
    if (p.subCommand)
        SendUpgrade(p);
}

void ListCtrl::AddListItemSeal(int list, int, int button, int slot, uint32_t lo, uint32_t hi) {
    if (button != 1)
        return;
    ItemClass* held = Held();
    if (!held)
        return;
    const uint64_t id = Id(lo, hi);
    if (!FindItemRecord(id))
        return;
    // Also guards the code below: Empty is true only when the grid exists, which is why FindGrid's
    // result can be used there without another test.
    if (!Empty(list))
        return;
    // List 101 takes an item of category 30, list 102 one whose time-limit record has bit 0 or 1
    // of its byte 2; OK needs both, so each of them is placed.
    const bool fits = list == 101 ? held->kind == 30 : (ExtraByte(*held, 2) & 3) != 0;
    if (!fits) {
        Sys(2799, 12);
        return;
    }
    Sys(266, 12);
    // Bag slots up to 114 are accepted; a larger one is logged and nothing is placed.
    if (slot > 114) {
        LogLine("AddListItemSeal Slot error :%d ", slot);
        return;
    }
    // The bag item is needed for the in-use mark at the end, so without it no copy is made.
    ItemClass* source = ItemIn(GridList::kBag, slot);
    if (!source)
        return;
    // No request is sent from here: the copy goes into the grid at once. It is made from the id
    // and the serial, so the values that belong to this single item are carried over one by one
    // below.
    ItemClass* copy = ItemClass::ItemClassFromId(id, held->serial, 1, 0);
    for (int i = 0; i < kItemOptionSlots; ++i)
        copy->options[i] = held->options[i];
    copy->variantB = held->variantB;
    copy->defence = held->defence;
    copy->attack2 = held->attack2;
    copy->attack1 = held->attack1;
    copy->extraOptionCount = held->extraOptionCount;
    copy->extraInfo = held->extraInfo;
    // Keeps the bag slot with the copy, linking it to the item that stays in the bag.
    copy->linkValue = static_cast<uint64_t>(slot);
    copy->workReverse = 1;
    ListCtrl* grid = FindGrid(list);
    // The pointer is set to null right after the delete, so that InsertSlot cannot meet a deleted
    // object in slot 0.
    delete grid->At(0);
    grid->objects[0] = nullptr;
    grid->InsertSlot(copy, 0);
    source->inUseMark = 1;
}

void ListCtrl::RegisterMixtureItem(int list, int, int button, int slot, uint32_t lo,
                                   uint32_t hi) {
    if (button != 1)
        return;
    ItemClass* held = Held();
    if (!held)
        return;
    const uint64_t id = Id(lo, hi);
    UpgradePacket p = PlacedItem(*held, slot, id);
    if (!FindItemRecord(id))
        return;
    const int part = held->partCode;
    int refusal = 0;
    if (list == 111) {
        if (!Empty(111))
            return;
        if (part == 3 || part == 1) {
            // The word at offset 26 of the extra information must not be 0, and the level must be
            // at least 60: level 59 gets text 3199, level 60 passes.
            if (ExtraWord(*held, 26) == 0)
                refusal = 3197;
            else if (held->requiredLevel < 60)
                refusal = 3199;
            else
                p.subCommand = 171;
        } else {
            refusal = 2509;
        }
    } else if (list == 112) {
        // The target has to be placed first. Asking Present as well keeps text 3198 for a grid
        // that is there and empty, as Empty is false for a missing one.
        if (Present(111) && Empty(111))
            refusal = 3198;
        else if (Empty(112) && part == 11)
            p.subCommand = 173;
    } else {
        // An item of part code 27 may not have a higher level than the target: level 70 on a
        // target of 60 gets text 3199, equal levels pass.
        ItemClass* target = ItemIn(111);
        if (Present(111) && !target)
            refusal = 3198;
        else if (part == 27 && target && target->requiredLevel < held->requiredLevel)
            refusal = 3199;
        else if (Empty(113))
            part == 27 ? void(p.subCommand = 172) : void(refusal = 2509);
    }
    if (refusal) {
        Sys(refusal, 9);
        return;
    }
    // Reached only without an earlier refusal, so the player gets one text at most.
    if (VariantItem(id)) {
        Sys(2172, 9);
        return;
    }
    if (p.subCommand)
        SendUpgrade(p);
}

void ListCtrl::RegisterAccUpgradeItem(int list, int, int button, int slot, uint32_t lo,
                                      uint32_t hi) {
    if (button != 1)
        return;
    ItemClass* held = Held();
    if (!held)
        return;
    const uint64_t id = Id(lo, hi);
    UpgradePacket p = PlacedItem(*held, slot, id);
    if (!FindItemRecord(id)) {
        // The accessory and costume handlers report an item without a record; most of the other
        // handlers drop it silently.
        Sys(3333, 12);
        return;
    }
    if (list == 125) {
        if (!Empty(125)) {
            Sys(2509, 12);
            return;
        }
        p.subCommand = 201;
    } else if (list <= 127) {
        // A material row takes one into any of its slots the accessory's answer opened.
        if (!HasOpenFreeSlot(list)) {
            Sys(2509, 12);
            return;
        }
        // Only lists 126 and 127 get here, sending 202 and 203.
        p.subCommand = list == 126 ? 202 : 203;
    } else {
        if (!Empty(128))
            return;
        // List 128 depends on the accessory: with nothing in list 125 the item is ignored without
        // a text.
        ItemClass* target = ItemIn(125);
        if (!target)
            return;
        // Item 1000000619 goes with an accessory of enhancement 0 or 1; from 2 on it is refused.
        if (Enhancement(*target) >= 2 && id == 1000000619) {
            Sys(3324, 12);
            return;
        }
        p.subCommand = 204;
    }
    // No test for zero is needed: each branch has either returned or set a sub-command.
    SendUpgrade(p);
}

void ListCtrl::RegisterAccDisassembleItem(int, int, int button, int slot, uint32_t lo,
                                          uint32_t hi) {
    if (button != 1)
        return;
    ItemClass* held = Held();
    if (!held)
        return;
    const uint64_t id = Id(lo, hi);
    UpgradePacket p = PlacedItem(*held, slot, id);
    if (!FindItemRecord(id)) {
        Sys(3333, 12);
        return;
    }
    // With the grid occupied nothing is sent and no text appears, unlike list 125, which answers
    // with 2509.
    if (Empty(129)) {
        p.subCommand = 206;
        SendUpgrade(p);
    }
}

void ListCtrl::RegisterRepairItem(int, int, int button, int slot, uint32_t lo, uint32_t hi) {
    // Only button 0 is turned away, with a text; every other value goes on. Neither the item
    // record nor a free slot is checked before the request.
    if (button == 0) {
        Sys(4206, 12);
        return;
    }
    ItemClass* held = Held();
    if (!held)
        return;
    RepairPacket p;
    p.sourceSlot = static_cast<uint32_t>(slot);
    p.itemId = Id(lo, hi);
    held->GetOptionValues(p.options);
    SendRepair(p);
}

void ListCtrl::RegisterCostumeUpgradeItem(int list, int, int button, int slot, uint32_t lo,
                                          uint32_t hi) {
    if (button != 1)
        return;
    // Asked before the hand is looked at, so nothing is placed while the warning box is up.
    if (CostumeBoxShown(list))
        return;
    ItemClass* held = Held();
    if (!held)
        return;
    const uint64_t id = Id(lo, hi);
    UpgradePacket p = PlacedItem(*held, slot, id);
    if (!FindItemRecord(id)) {
        Sys(4188, 12);
        return;
    }
    // List 147 needs the item of list 145 in place first and then takes part code 11. The other
    // two lists can be filled in either order, as each needs only to be empty itself.
    if (list == 147) {
        if (!Empty(147) || !ItemIn(145))
            return;
        if (held->partCode != 11) {
            Sys(2509, 12);
            return;
        }
        p.subCommand = 213;
    } else if (!Empty(list)) {
        Sys(2509, 12);
        return;
    } else {
        p.subCommand = list == 145 ? 211 : 212;
    }
    SendUpgrade(p);
}

void ListCtrl::RegisterCostumeDisassembleItem(int list, int, int button, int slot, uint32_t lo,
                                              uint32_t hi) {
    if (button != 1)
        return;
    if (CostumeBoxShown(list))
        return;
    ItemClass* held = Held();
    if (!held)
        return;
    const uint64_t id = Id(lo, hi);
    UpgradePacket p = PlacedItem(*held, slot, id);
    if (!FindItemRecord(id)) {
        Sys(4188, 12);
        return;
    }
    if (Empty(148)) {
        // The same number as for list 145 of the costume upgrade, so the sub-command alone does
        // not tell the two lists apart.
        p.subCommand = 211;
        SendUpgrade(p);
    }
}

void ListCtrl::RegisterCostumeTransferItem(int list, int, int button, int slot, uint32_t lo,
                                           uint32_t hi) {
    if (button != 1)
        return;
    if (CostumeBoxShown(list))
        return;
    ItemClass* held = Held();
    if (!held)
        return;
    const uint64_t id = Id(lo, hi);
    UpgradePacket p = PlacedItem(*held, slot, id);
    if (!FindItemRecord(id)) {
        Sys(4188, 12);
        return;
    }
    if (!Empty(list)) {
        Sys(2509, 12);
        return;
    }
    // The numbers do not follow the list order: 149 sends 215, 150 sends 214 and 151 sends 212,
    // which list 146 uses too.
    p.subCommand = list == 149 ? 215 : list == 150 ? 214 : 212;
    SendUpgrade(p);
}

void ListCtrl::RegisterCollateItem(int, int, int button, int slot, uint32_t lo, uint32_t hi) {
    if (button != 1)
        return;
    ItemClass* held = Held();
    if (!held)
        return;
    const uint64_t id = Id(lo, hi);
    UpgradePacket p = PlacedItem(*held, slot, id);
    if (!FindItemRecord(id))
        return;
    ListCtrl* grid = FindGrid(47);
    // Refused only when both hold: at least four items placed and at least four slots in the grid.
    if (grid && grid->CountItems() >= 4 && grid->slotCount >= 4) {
        Sys(1131, 12);
        return;
    }
    // The NPC aging window's target grid must be empty as well; that window marks the item.
    if (held->partCode != 10 || (Present(24) && !Empty(24)))
        return;
    p.subCommand = 32;
    // The bag item is marked before the request goes out, without waiting for the server's answer.
    SetItemMask(InterfaceWindowSlot::kInterNpc, slot);
    SendUpgrade(p);
}

void ListCtrl::RegisterJesukbuItem(int list, int, int button, int slot, uint32_t lo,
                                   uint32_t hi) {
    if (button != 1)
        return;
    ItemClass* held = Held();
    if (!held)
        return;
    const uint64_t id = Id(lo, hi);
    UpgradePacket p = PlacedItem(*held, slot, id);
    KeyItem(list, p);
    const ItemRecord* rec = FindItemRecord(id);
    // As Empty is false for a missing grid, this also ends the registration when list 52 is not
    // there.
    if (!rec || !Empty(52))
        return;
    // From here on each failure has its own text, and the first one found is shown. An item passes
    // with both record bytes set, enhancement 0, at least one extra option and a time kind other
    // than 1 and 2.
    if (!rec->U8(119) || !rec->U8(120)) {
        Sys(1248, 9);
        return;
    }
    if (Enhancement(*held) != 0) {
        Sys(1246, 9);
        return;
    }
    if (ExtraOptions(*held) == 0) {
        Sys(1247, 9);
        return;
    }
    if (held->timeKind == 2 || held->timeKind == 1) {
        Sys(held->timeKind == 2 ? 2153 : 2124, 9);
        return;
    }
    p.subCommand = 51;
    SetItemMask(InterfaceWindowSlot::kInterJesukbu, slot);
    SendUpgrade(p);
}

void ListCtrl::RegisterAttributeItem(int list, int, int button, int slot, uint32_t lo,
                                     uint32_t hi) {
    if (button != 1 || PremiumBusy())
        return;
    ItemClass* held = Held();
    if (!held)
        return;
    const uint64_t id = Id(lo, hi);
    UpgradePacket p = PlacedItem(*held, slot, id);
    if (!FindItemRecord(id))
        return;
    // A cash item raises each sub-command by 100 (61 becomes 161, 62 becomes 162, 63 becomes 163)
    // and changes which part codes list 55 takes.
    const uint64_t cash = CashItem(list);
    const int part = held->partCode;
    if (list == 55) {
        if (!Empty(55))
            return;
        // Cash item 1008000214 limits the target to part code 3 and 1008000215 to part code 1.
        // Without a cash item both codes fit; with another cash id the part is not checked here.
        if (cash == 1008000214 && part != 3) {
            Sys(1194, 9);
            return;
        }
        if (cash == 1008000215 && part != 1) {
            Sys(2939, 9);
            return;
        }
        if (!cash && part != 1 && part != 3) {
            Sys(1417, 12);
            return;
        }
        if (held->options[0].groupY == 9) {
            Sys(1424, 12);
            return;
        }
        p.subCommand = cash ? 161 : 61;
    } else if (list == 56) {
        if (Empty(56) && part == 11)
            p.subCommand = cash ? 163 : 63;
    } else {
        if (!Empty(57) || part != 19)
            return;
        // The held item's groupX must equal the target's, but a target whose value is 0 accepts
        // any: 0 with 3 passes, 2 with 3 gets text 1418.
        if (ItemClass* target = ItemIn(55);
            target && target->options[0].groupX != 0 &&
            target->options[0].groupX != held->options[0].groupX) {
            Sys(1418, 12);
            return;
        }
        p.subCommand = cash ? 162 : 62;
    }
    // Tested after the branches, so the time-kind text appears only for an item that would
    // otherwise have been sent.
    if (p.subCommand && held->timeKind == 2) {
        Sys(2153, 9);
        return;
    }
    if (p.subCommand)
        SendUpgrade(p);
}

void ListCtrl::RegisterAttributeJesukbuItem(int list, int, int button, int slot, uint32_t lo,
                                            uint32_t hi) {
    if (button != 1)
        return;
    ItemClass* held = Held();
    if (!held)
        return;
    const uint64_t id = Id(lo, hi);
    UpgradePacket p = PlacedItem(*held, slot, id);
    KeyItem(list, p);
    if (!FindItemRecord(id) || !Empty(58))
        return;
    // Only an item whose first option has groupG 1 can be placed; the time kind is looked at after
    // that, so an item failing both gets text 1840.
    if (held->options[0].groupG != 1) {
        Sys(1840, 9);
        return;
    }
    if (held->timeKind == 2) {
        Sys(2153, 9);
        return;
    }
    p.subCommand = 71;
    SetItemMask(InterfaceWindowSlot::kInterAttributeJesukbu, slot);
    SendUpgrade(p);
}

void ListCtrl::RegisterWearSynthesisItem(int list, int, int button, int slot, uint32_t lo,
                                         uint32_t hi) {
    if (button != 1) {
        Sys(1982, 9);
        return;
    }
    ItemClass* held = Held();
    if (!held)
        return;
    const uint64_t id = Id(lo, hi);
    if (WindowServiceId(id) || TimeLimited(*held)) {
        Sys(2509, 9);
        return;
    }
    if (!FindItemRecord(id))
        return;
    // Used without a null test: RegisterIntoServiceGrid has already found the grid of this list,
    // and a new caller would have to do the same.
    ListCtrl* grid = FindGrid(list);
    // The first failing check chooses the text. List 79 takes an item without extra options, list
    // 80 one with at least one, and both want enhancement 0 and variantB 0. An item with
    // enhancement 3 and no extras therefore gets 1979 in list 79, but 1983 in list 80.
    int refusal = 0;
    if (grid->At(0))
        refusal = 1951;
    else if (held->partCode != grid->slots[0].acceptedKind)
        refusal = list == 79 ? 1980 : 1977;
    else if (list == 79 && ExtraOptions(*held) != 0)
        refusal = 1983;
    else if (list == 80 && ExtraOptions(*held) == 0)
        refusal = 1983;
    else if (list == 79 && Enhancement(*held) != 0)
        refusal = 1979;
    else if (held->variantB)
        refusal = 2509;
    else if (list == 80 && Enhancement(*held) != 0)
        refusal = 4187;
    if (refusal) {
        Sys(refusal, 9);
        return;
    }
    // May be null, in which case the copy is still placed and only the in-use mark is left out.
    ItemClass* source = ItemIn(GridList::kBag, slot);
    ItemClass* copy = ItemClass::ItemClassFromId(id, held->serial, 1, 0);
    for (int i = 0; i < kItemOptionSlots; ++i)
        copy->options[i] = held->options[i];
    copy->extraOptionCount = held->extraOptionCount;
    copy->serial = held->serial;
    // Until the grid accepts the copy it belongs to this method, so a grid without a free slot
    // means deleting it here.
    if (!grid->AddToFirstFreeSlot(copy)) {
        delete copy;
        return;
    }
    // The copy carries the held item's slot index, which ties it to the item it was made from.
    copy->SetSlotIndex(held->SlotIndex());
    if (source)
        source->inUseMark = 1;
}

void ListCtrl::RegisterManufactureUnionItem(int list, int, int button, int slot, uint32_t lo,
                                            uint32_t hi) {
    if (button != 1)
        return;
    ItemClass* held = Held();
    if (!held)
        return;
    const uint64_t id = Id(lo, hi);
    UpgradePacket p = PlacedItem(*held, slot, id);
    // Of the handlers here only this one puts the item's extra information into the packet, so the
    // sub-commands 81 to 85 carry it.
    held->extraInfo.ToBytes(p.extraInfo);
    if (!FindItemRecord(id))
        return;
    const int part = held->partCode, mode = ServiceMode(list);
    // Mode 1 asks for part code 3, mode 2 for 1, 2, 4 or 5; part code 21, which Armour accepts, is
    // not among them. Other modes set no limit.
    const auto modeRefusal = [&]() {
        if (mode == 1 && part != 3)
            return 1194;
        if (mode == 2 && part != 1 && part != 2 && part != 4 && part != 5)
            return 1195;
        return 0;
    };
    int refusal = 0;
    if (list == 95 || list == 96) {
        if (!Empty(list))
            return;
        refusal = modeRefusal();
        if (!refusal && list == 95 && ExtraByte(*held, 32) == 2)
            refusal = 2786;
        // The second item is compared with the first only when both have the same id, and its byte
        // 32 must then be the larger: 1 after 1 gets text 2789, 2 after 1 passes.
        if (!refusal && list == 96)
            if (ItemClass* first = ItemIn(95);
                first && first->itemId == id && ExtraByte(*first, 32) >= ExtraByte(*held, 32))
                refusal = 2789;
        if (!refusal)
            p.subCommand = list == 95 ? 81 : 82;
    } else if (list == 97) {
        // List 97 sends without asking for a free slot or a part code.
        p.subCommand = 83;
    } else if (Empty(98) && part == 11) {
        p.subCommand = 85;
    } else {
        refusal = 2509;
    }
    if (refusal) {
        Sys(refusal, 12);
        return;
    }
    if (p.subCommand)
        SendUpgrade(p);
}

void ListCtrl::RegisterMixtureStone(int list, int, int button, int slot, uint32_t lo,
                                    uint32_t hi) {
    if (button != 1)
        return;
    ItemClass* held = Held();
    if (!held)
        return;
    const uint64_t id = Id(lo, hi);
    UpgradePacket p = PlacedItem(*held, slot, id);
    if (!FindItemRecord(id))
        return;
    // The disassembly's two lower slots show what the server gives back: they take no item.
    if (list == 117 || list == 118) {
        Sys(2656, 9);
        return;
    }
    int refusal = 0;
    if (list == 114) {
        if (!Empty(114))
            return;
        // Bit 0 of byte 2 of the extra information must be set: a value of 3 passes, a value of 2
        // gets text 3210.
        if (ExtraByte(*held, 2) & 1)
            p.subCommand = 191;
        else
            refusal = 3210;
    } else if (list == 115) {
        // Only these five ids count as the stone. The part code 11 is tested separately
        // afterwards, and failing it is silent.
        const bool stone = id == 800000003 || id == 800000004 || id == 800000005 ||
                           id == 1008000056 || id == 1008000136;
        if (Present(114) && Empty(114))
            refusal = 3198;
        else if (!stone)
            refusal = 2509;
        else if (Empty(115) && held->partCode == 11)
            p.subCommand = 193;
    } else if (Empty(116)) {
        // As for list 115, the item of list 114 has to be there first. If slot 116 is taken
        // already, the whole branch is skipped without a text.
        if (Present(114) && Empty(114))
            refusal = 3198;
        else if (held->partCode == 28)
            p.subCommand = 192;
        else
            refusal = 2509;
    }
    if (refusal) {
        Sys(refusal, 9);
        return;
    }
    if (VariantItem(id)) {
        Sys(2172, 9);
        return;
    }
    if (p.subCommand)
        SendUpgrade(p);
}
