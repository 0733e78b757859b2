// The quick-slot bar of the HUD: registration through the server (4119/4120), the rebuild of
// the thirty slot objects from the shortcut table, the pet-state rule, the keys, the activation
// of a slot and the automatic use of recovery items.
#include "windows/hud/QuickSlots.h"

#include <cstdio>
#include <cstring>

#include "app/CDirectInput.h"
#include "character/Pinokio.h"
#include "character/PinokioFight.h"
#include "framework/GameDataTables.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "platform/base/Clock.h"
#include "ui/TextBox.h"
#include "npc/NPC1.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/SharedOperations.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterMAIN.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/manager/UserFiles.h"
#include "windows/items/BagList.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/MugongClass.h"
#include "windows/slots/QuickClass.h"
#include "windows/skills/InterMacro.h"
#include "world/path/CPathFinding.h"
#include "world/terrain/CTerrain.h"
#include "windows/trade/pcstore/InterPCStore.h"
#include "windows/trade/web/InterWeb.h"
#include "framework/LinkTables.h"

// The table is created on first use and shared by all callers. Its links start out unset, so users
// test them before calling.
QuickSlotLinkSet& QuickSlotLinks() {
    static QuickSlotLinkSet links;
    return links;
}

namespace {

using namespace packet_fields;

constexpr int kRegRequest = 4119;
constexpr int kRegResult = 4120;
// The last byte read is the slot index at offset 18, which makes 19 bytes the smallest usable
// result.
constexpr int kRegResultSize = 6 + 13;
constexpr int kQuickResultSize = 6 + 16;  // message 25: through the 64-bit id at 14
constexpr int kPetState = 4181;
constexpr int kPetReset = 4177;
constexpr int kPetGone = 4178;
constexpr int kItemCoolTime = 8497;
// In a registration result this index names no slot, so the handler has to search for the item's
// id itself.
constexpr uint8_t kNoQuickIndex = 99;
constexpr int kRefusedText = 1196;
constexpr int kColour = 9;
constexpr int kBagListId = 1;
constexpr int kSkillListId = 4;
constexpr int kPetSlots = 10;
constexpr int kUseSlotLast = 114;
constexpr int kAutoUsePeriod = 100;
ListCtrl* QuickGrid() {
    return dynamic_cast<ListCtrl*>(QuickSlotList);
}

// Gives null for a missing grid, an index out of range, an empty slot or an object of another
// type. Callers rely on this and test just the result.
QuickClass* QuickAt(int i) {
    ListCtrl* g = QuickGrid();
    return g && i >= 0 && i < g->slotCount ? dynamic_cast<QuickClass*>(g->At(i)) : nullptr;
}

// Frees the object and clears the slot together, so the grid keeps no dangling pointer. The
// shortcut record is a separate matter and stays as it is.
void DeleteQuick(int i) {
    ListCtrl* g = QuickGrid();
    if (!g || i < 0 || i >= g->slotCount || !g->objects[i])
        return;
    delete g->objects[i];
    g->objects[i] = nullptr;
}

ItemClass* BagAt(int slot) {
    return BagList && slot >= 0 && slot < kBagSlotTotal ? AsItem(BagList->At(slot)) : nullptr;
}

// These ids, and the one below, each have a HUD flag that says a shortcut for them is registered.
// Setting and clearing the flags must use the same tests.
bool IsSpecialA(uint64_t id) {
    return id == 1008000034ULL || id == 1008000157ULL;
}
bool IsSpecialB(uint64_t id) {
    return id == 1008000035ULL;
}
// For these items the label shows the item object's own count field instead of the record's count.
bool UsesRemaining(uint64_t id) {
    return id == 1008000120ULL || id == 1008000122ULL || id == 1008000123ULL;
}

// The recovery levels of the two groups the HUD shows (0: not a recovery item).
int RecoveryLevel(uint64_t id, int group) {
    struct Row {
        int level, group;
        uint64_t id;
    };
    static constexpr Row kRows[] = {
        {1, 1, 1008000003}, {1, 1, 1008000007}, {1, 1, 1008000033}, {1, 1, 1008000174},
        {1, 2, 1008000006}, {1, 2, 1008000008}, {1, 2, 1008000175}, {2, 1, 1008000004},
        {2, 1, 1008000068}, {2, 2, 1008000005}, {2, 2, 1008000069}, {3, 1, 1008000034},
        {3, 1, 1008000157}, {3, 2, 1008000035}, {4, 1, 1008000077}, {4, 1, 1008000079},
        {4, 2, 1008000078}, {4, 2, 1008000080},
    };
    // An id belongs to one group, so asking with the other gives 0: 1008000034 is level 3 in group
    // 1 and 0 in group 2.
    for (const Row& r : kRows)
        if (r.id == id && r.group == group)
            return r.level;
    return 0;
}

bool IsLabelledOptionKind(int32_t kind) {
    return kind == 100 || kind == 101 || kind == 110 || kind == 111 || kind == 201;
}

// Copies only what the slot shows and its id. Entry kind, options and list id differ by source and
// are left to the caller. Names and texts too long for the target are cut.
void CopyFrom(QuickClass& q, const SlotObject& source) {
    std::snprintf(q.name, sizeof q.name, "%s", source.name);
    std::snprintf(q.longText, sizeof q.longText, "%s", source.longText);
    q.icon = source.icon;
    q.miniIcon = source.miniIcon;
    q.itemId = source.itemId;
}

// A bag item's shortcut runs the bag grid's use sequence for the bag slot it refers to.
void UseBagSlot(int bagSlot) {
    if (BagList)
        BagList->UseItem(0, kBagListId, bagSlot);
}

Pinokio* OwnCharacter() {
    LocalPlayerLink* lp = LocalPlayer();
    return lp ? dynamic_cast<Pinokio*>(lp->PlayerObject()) : nullptr;
}

}  // namespace

// ---- registration ---------------------------------------------------------------------------

void InterMAIN::CmdRegShortcut(uint32_t idLow, uint32_t idHigh, uint8_t bagSlot,
                               uint16_t operation, uint8_t quickIndex) {
    // The packet is a six-byte header and a payload of 16. The header holds the number at 2 and
    // the payload size at 4; bytes not written stay zero. Nothing on the bar changes here: the
    // handler of the result updates the table.
    uint8_t p[22] = {};
    Put16(p, 2, kRegRequest);
    Put16(p, 4, 16);
    Put32(p, 6, idLow);
    Put32(p, 10, idHigh);
    p[14] = bagSlot;
    Put16(p, 16, operation);
    p[18] = quickIndex;
    SendGridRequest(p, sizeof p);
}

bool IsAutoUsableItem(uint64_t id) {
    return RecoveryLevel(id, 1) != 0 || RecoveryLevel(id, 2) != 0;
}

void InterMAIN::ClearQuickMarks(uint32_t idLow, uint32_t idHigh) {
    // The halves are widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // All bag stacks of the id lose their mark, not just the one the shortcut refers to.
    const uint64_t id = uint64_t{idHigh} << 32 | idLow;
    for (int i = 0; i < kBagSlotTotal; ++i)
        if (ItemClass* item = BagAt(i); item && item->itemId == id)
            item->inUseMark = 0;
}

namespace {

void ClearSpecial(InterMAIN& hud, uint64_t id) {
    if (IsSpecialA(id))
        hud.m_bSpecialShortcutA = 0;
    if (IsSpecialB(id))
        hud.m_bSpecialShortcutB = 0;
}

// The index comes from a packet or a stored field, so it is checked before it is used on the
// table. A bad one is logged.
bool QuickIndexInRange(int index) {
    if (index >= 0 && index < kQuickSlotCount)
        return true;
    LogLine("shortcut result index error : %d", index);
    return false;
}

}  // namespace

void InterMAIN::OnShortcutRegResult(const uint8_t* packet, int length) {
    if (length < kRegResultSize) {
        LogLine("shortcut result too short : %d", length);
        return;
    }
    if (U16(packet, 0) != OwnCharacterId())
        return;
    const uint64_t id = U64(packet, 6);
    const uint8_t bagSlot = packet[14];
    const int16_t code = static_cast<int16_t>(U16(packet, 16));
    const int index = packet[18];
    const auto lo = static_cast<uint32_t>(id), hi = static_cast<uint32_t>(id >> 32);
    ShortcutRecord* table = ShortcutTable();
    switch (code) {
        case 1: {
            // This check has to come before the write below, because the index can be any byte
            // value.
            if (!QuickIndexInRange(index))
                return;
            // The count of 1 is provisional. The rebuild reads the real count for a nonzero entry,
            // whereas 0 would be taken as used up and the slot emptied.
            table[index] = ShortcutRecord{0, bagSlot, 1, id};
            PostObjectMessage(this, kMsgQuickSlotRebuild, 0, 0);
            // All stacks of the id are marked, since the rebuild may move the shortcut from one
            // stack to another.
            for (int i = 0; i < kBagSlotTotal; ++i)
                if (ItemClass* item = BagAt(i); item && item->itemId == id)
                    item->inUseMark = 1;
            if (IsSpecialA(id))
                m_bSpecialShortcutA = 1;
            if (IsSpecialB(id))
                m_bSpecialShortcutB = 1;
            break;
        }
        case 4:
            ClearQuickMarks(lo, hi);
            if (index == kNoQuickIndex) {
                // The search stops at the first slot that shows the id, so one record is cleared
                // for one result. It looks at the slot objects, not at the table.
                for (int i = 0; i < kQuickSlotCount; ++i)
                    if (QuickClass* q = QuickAt(i); q && q->itemId == id) {
                        table[i] = ShortcutRecord{};
                        PostObjectMessage(this, kMsgQuickSlotRebuild, 0, 0);
                        ClearQuickMarks(lo, hi);
                        ClearSpecial(*this, id);
                        break;
                    }
                // -1 means no slot is remembered. The field is reset after use so that a later
                // result does not clear the same record again.
                if (m_nNoticeQuickIndex != -1) {
                    if (QuickIndexInRange(m_nNoticeQuickIndex))
                        table[m_nNoticeQuickIndex] = ShortcutRecord{};
                    ClearQuickMarks(lo, hi);
                    ClearSpecial(*this, id);
                    m_nNoticeQuickIndex = -1;
                } else if (IsSpecialA(id) || IsSpecialB(id)) {
                    ClearQuickMarks(lo, hi);
                    ClearSpecial(*this, id);
                }
            } else {
                if (!QuickIndexInRange(index))
                    return;
                // The slot is named, so its record is cleared whatever item the bar shows there.
                table[index] = ShortcutRecord{};
                PostObjectMessage(this, kMsgQuickSlotRebuild, 0, 0);
                ClearQuickMarks(lo, hi);
                ClearSpecial(*this, id);
            }
            break;
        case 2:
        case 3:
        case 97:
        case 98:
        case 99:
            // A refusal posts its line and leaves table, marks and flags as they were.
            SystemLine(kRefusedText, kColour);
            break;
        default:
            break;
    }
}

// ---- the rebuild ----------------------------------------------------------------------------

void InterMAIN::RebuildQuickSlots(INTERBASE* given) {
    // The shortcut table is the source and the slot objects follow from it. The first pass
    // refreshes counts, the second fills or empties each slot, and the last picks the recovery
    // items. The order matters because the later passes read what the earlier ones wrote.
    ShortcutRecord* table = ShortcutTable();
    ListCtrl* grid = QuickGrid();
    // 1. Counts.
    for (int i = 0; i < kQuickSlotCount; ++i) {
        ShortcutRecord& r = table[i];
        if (r.id == 0 || r.kind != 0 || r.count == 0)
            continue;
        // The id is not compared yet. If the slot now holds something else, the second pass finds
        // the moved item and reads its count again.
        if (ItemClass* item = BagAt(r.sourceSlot); item)
            r.count = static_cast<uint16_t>(item->GetCount());
    }
    for (int i = 0; i < kQuickSlotCount; ++i) {
        ShortcutRecord& r = table[i];
        TextBox* label = m_pQuickCount[i];
        // A slot may have no label, so the pointer is tested here once for all the callers below.
        auto hideLabel = [label] {
            if (label) {
                label->SetText("");
                label->visible = 0;
            }
        };
        if (r.id == 0) {
            hideLabel();
            DeleteQuick(i);
            continue;
        }
        if (r.kind == 0) {
            ItemClass* bagItem = BagAt(r.sourceSlot);
            // The item table's kind is the one the item object copied from it.
            const int32_t tableKind = bagItem ? bagItem->kind : 0;
            // An empty bag slot gives kind 0, so an id from 1000000100 up still counts and can be
            // searched for elsewhere. Kind 8 is excluded whatever its id.
            const bool counted = (r.id >= 1000000100ULL || tableKind == 3) && tableKind != 8;
            if (counted && r.count == 0) {
                hideLabel();
                DeleteQuick(i);
                continue;
            }
            // The item has left its bag slot. The first other slot before the pouch that holds the
            // same id takes over: with the source at 5 and stacks at 9 and 12, the shortcut moves
            // to 9.
            if (counted && (!bagItem || bagItem->itemId != r.id)) {
                const int limit = kBagPouchFirstSlot;
                int found = -1;
                for (int s = 0; s < limit && found < 0; ++s)
                    if (s != r.sourceSlot)
                        if (ItemClass* other = BagAt(s); other && other->itemId == r.id)
                            found = s;
                // Only the slot object goes. The record stays, so a later rebuild can show the
                // item again once it is back in the bag.
                if (found < 0) {
                    hideLabel();
                    DeleteQuick(i);
                    continue;
                }
                r.sourceSlot = static_cast<uint8_t>(found);
                bagItem = BagAt(found);
                r.count = static_cast<uint16_t>(bagItem->GetCount());
            }
            // Items that are not counted are not searched for. Here the record is dropped too, so
            // the shortcut does not return by itself.
            if (!bagItem || bagItem->itemId != r.id) {
                hideLabel();
                DeleteQuick(i);
                r = ShortcutRecord{};
                continue;
            }
            // With the rebuild flag set, an item whose second option is of a kind above 200 gets
            // no new slot object. If the slot is empty, the server is asked with operation 1 and
            // the record dropped; an existing object is left unchanged.
            const bool removable = QuickSlotRebuildFlag && bagItem->options[1].kind > 200;
            QuickClass* q = QuickAt(i);
            if (!q) {
                if (removable) {
                    CmdRegShortcut(static_cast<uint32_t>(r.id), static_cast<uint32_t>(r.id >> 32),
                                   r.sourceSlot, 1, static_cast<uint8_t>(i));
                    r = ShortcutRecord{};
                    hideLabel();
                    continue;
                }
                q = new QuickClass(0);
            } else if (removable) {
                continue;
            } else {
                // Refilled below; the grid keeps the object.
                grid->objects[i] = nullptr;
            }
            // The pointer was taken out of the grid above, so inserting the refilled object cannot
            // collide with itself in its own slot.
            CopyFrom(*q, *bagItem);
            q->entryKind = 0;
            const int64_t count = bagItem->count;
            for (int k = 0; k < kItemOptionSlots; ++k)
                q->options[k] = bagItem->options[k];
            q->optionStyle = bagItem->optionStyle;
            // Using a slot reads the bag position from this state and not from the table, so it
            // must follow a moved item. The automatic-use setting is not touched and survives a
            // rebuild.
            m_quickState[i].sourceSlot = r.sourceSlot;
            m_quickState[i].autoUsable = RecoveryLevel(r.id, 1) || RecoveryLevel(r.id, 2) ? 1 : 0;
            q->SetListId(kBagListId);
            if (grid)
                grid->InsertSlot(q, i);
            else
                delete q;
            // 7. The count label.
            const bool onPage = i / kQuickSlotsPerPage == QuickSlotPage;
            if (label) {
                // The label appears for counted items on the visible page, unless the second
                // option is one of the listed kinds.
                if (counted && !IsLabelledOptionKind(bagItem->options[1].kind) && onPage) {
                    char text[16];
                    const int shown = UsesRemaining(r.id) ? static_cast<int>(count) : r.count;
                    std::snprintf(text, sizeof text, "%d", shown);
                    label->SetText(text);
                    // The colour changes below ten: 9 takes the first and 10 the second.
                    label->SetColor(shown < 10 ? 0xFFFF3232u : 0xC89EF9E4u);
                    label->visible = 1;
                } else {
                    hideLabel();
                }
            }
            continue;
        }
        if (r.kind == 2 || r.kind == 5 || r.kind == 6) {
            QuickSlotSource src;
            ChosicClass* built = nullptr;
            const QuickSlotLinkSet& links = QuickSlotLinks();
            if (r.kind == 2) {
                // The sources are tried in order: the skill link, then the object passed in, then
                // a technique built from the table. Only the last is owned here, so it has to be
                // deleted on both ways out.
                if (links.skillSource) {
                    src = links.skillSource(r);
                } else if (given) {
                    src.object = dynamic_cast<SlotObject*>(given);
                    src.listId = kSkillListId;
                } else {
                    // Without the martial-arts window the technique comes from the table.
                    built = ChosicClass::ChosicClassFromId(static_cast<int32_t>(r.id));
                    src.object = built;
                    src.listId = kSkillListId;
                }
            } else if (links.actionSource) {
                src = links.actionSource(r);
                src.listId = kActionListId;
            }
            // A missing source, another id or an unlearned entry empties the slot but keeps the
            // record, so the shortcut can come back at a later rebuild. Deleting a null pointer is
            // harmless for sources not built here.
            if (!src.object || src.object->itemId != r.id || !src.learned) {
                delete built;
                hideLabel();
                DeleteQuick(i);
                continue;
            }
            QuickClass* q = QuickAt(i);
            // A reused object is taken out of the grid first, so the insertion below finds the
            // slot empty.
            if (q)
                grid->objects[i] = nullptr;
            else
                q = new QuickClass(r.kind);
            CopyFrom(*q, *src.object);
            q->entryKind = r.kind;
            q->SetListId(static_cast<uint16_t>(src.listId));
            // Unlike the item branch, this replaces the whole state, so automatic use and its
            // counter fall back to their defaults.
            m_quickState[i] = QuickSlotState{r.sourceSlot};
            // The copy is complete by now, so the temporary technique can go.
            delete built;
            if (grid)
                grid->InsertSlot(q, i);
            else
                delete q;
            hideLabel();
        }
    }
    // 6. The recovery selection.
    m_nRecoveryValue1 = m_nRecoveryValue2 = 0;
    // Both groups start from nothing on each rebuild, so a recovery item that left the bar no
    // longer counts.
    RecoveryLevel1 = RecoveryLevel2 = 0;
    for (int i = 0; i < kQuickSlotCount; ++i) {
        QuickClass* q = QuickAt(i);
        if (!q || table[i].kind != 0)
            continue;
        for (int group = 1; group <= 2; ++group) {
            const int level = RecoveryLevel(q->itemId, group);
            int32_t& current = group == 1 ? RecoveryLevel1 : RecoveryLevel2;
            // The comparison is strict, so the earliest slot wins among equal levels. With level 2
            // in slot 3 and level 4 in slot 7, slot 7 supplies the value.
            if (level > current) {
                current = level;
                (group == 1 ? m_nRecoveryValue1 : m_nRecoveryValue2) = q->options[1].amount;
            }
        }
    }
}

// ---- the pet state --------------------------------------------------------------------------

void InterMAIN::OnPetState(const uint8_t* packet, int length) {
    if (length < 10)
        return;
    const int own = OwnCharacterId();
    const int id = U16(packet, 0);
    // A pet is named by an id derived from its owner's: for own id 25 the accepted ids are 40050
    // and 40051. Without an own character, a negative id, nothing matches.
    if (own < 0 || (id != 40000 + 2 * own && id != 40001 + 2 * own))
        return;
    const uint32_t value = U32(packet, 6);
    // The flag must be set before the slots are updated, because the update does nothing without
    // it. Values other than 3 and 4 are ignored.
    if (value == 3) {
        m_bPetState = 1;
        ReapplyPetState();
    } else if (value == 4) {
        ResetSlotUsable();
    }
}

void InterMAIN::OnPetReset() {
    ResetSlotUsable();
}

void InterMAIN::ResetSlotUsable() {
    m_bPetState = 0;
    // The pet state covers the first ten slots alone, so these are the ones to release.
    for (int i = 0; i < kPetSlots; ++i)
        if (QuickClass* q = QuickAt(i))
            q->available = 1;
}

void InterMAIN::ReapplyPetState() {
    if (!m_bPetState)
        return;
    // While the state holds, items stay usable and every other kind is blocked. New slot objects
    // do not carry this over, so it has to be applied again after they are made.
    for (int i = 0; i < kPetSlots; ++i)
        if (QuickClass* q = QuickAt(i))
            q->available = q->entryKind == 0 ? 1 : 0;
}

void InterMAIN::OnQuickSlotResult(const uint8_t* packet, int length) {
    if (length < kQuickResultSize) {
        LogLine("quick slot result too short : %d", length);
        return;
    }
    if (U16(packet, 0) != OwnCharacterId())
        return;
    // The number counts from 1; the bar holds thirty slots.
    const int number = static_cast<int8_t>(packet[6]);
    // The byte was read as signed, so 200 arrives as -56 and is refused with the other bad
    // numbers.
    if (number < 1 || number > kQuickSlotCount) {
        LogLine("CmdRegShortcutResult slot error");
        return;
    }
    const int slot = number - 1;
    const int kind = static_cast<int8_t>(packet[10]);
    const int source = static_cast<int8_t>(packet[11]);
    const uint16_t count = U16(packet, 12);
    ListCtrl* grid = QuickGrid();
    switch (kind) {
        case 0: {
            if (count == 0 || count == 204)
                return;
            // A negative source fails the range test in the lookup and gives null, which leaves
            // the slot as it is.
            ItemClass* item = BagAt(source);
            if (!item || !grid)
                return;
            // The new object is filled completely before the old one is deleted. The shortcut
            // table is not written here, so the next rebuild follows the table and not this
            // result.
            auto* q = new QuickClass(0);
            CopyFrom(*q, *item);
            for (int k = 0; k < kItemOptionSlots; ++k)
                q->options[k] = item->options[k];
            q->SetListId(kBagListId);
            m_quickState[slot].sourceSlot = static_cast<uint8_t>(source);
            DeleteQuick(slot);
            grid->InsertSlot(q, slot);
            LogLine("quick slot result : item %llu from bag slot %d on quick slot %d",
                    static_cast<unsigned long long>(item->itemId), source, slot);
            return;
        }
        case 1:
            // The skill's source is one of the martial-arts window's lists; without that window
            // there is no object to copy and the slot keeps what it holds.
            LogLine("quick slot result : skill on quick slot %d without the skill lists", slot);
            return;
        case 3:
            DeleteQuick(slot);
            return;
        default:
            return;
    }
}

bool InterMAIN::OnQuickSlotPacket(const uint8_t* packet, int length) {
    // True claims the message even if its handler dropped it as short or meant for someone else.
    // False means the number is not one of the bar's.
    switch (U16(packet, 2)) {
        case kRegResult:
            OnShortcutRegResult(packet, length);
            return true;
        case kItemCoolTime:
            OnItemCoolTime(packet, length);
            return true;
        case kPetState:
            OnPetState(packet, length);
            return true;
        case kPetReset:
            // This message resets only with the value 1, while the one below resets without
            // looking at its contents.
            if (length >= 10 && U32(packet, 6) == 1)
                OnPetReset();
            return true;
        case kPetGone:
            OnPetReset();
            return true;
        default:
            return false;
    }
}

// ---- keys and activation --------------------------------------------------------------------

namespace {

bool KeyHeld(int scanCode) {
    // The high bit of a DirectInput key byte is set while the key is down.
    return (KeyStateTable()[scanCode] & 0x80) != 0;
}

}  // namespace

void InterMAIN::SetQuickSlotPage(int page) {
    // The page must be stored before the rebuild, which uses it to decide whose count labels are
    // visible.
    QuickSlotPage = static_cast<uint16_t>(page);
    SetPageIndicator();
    RebuildQuickSlots(nullptr);
}

void InterMAIN::OnQuickSlotKey(int key, intptr_t extra) {
    // Scan codes 59 to 68 are F1 to F10. With left Shift (42) held they are not taken as slot
    // keys.
    if (key >= 59 && key <= 68 && !KeyHeld(42)) {
        const QuickSlotLinkSet& links = QuickSlotLinks();
        if (links.shopBusy && links.shopBusy())
            return;
        // An extra value of 1 gets past an open web page, but not past a busy shop, which was
        // tested before.
        if (links.webOpen && links.webOpen() && extra != 1)
            return;
        // F3 is 61, so it gives position 2 on the visible page.
        UseQuickSlot(key - 59 + kQuickSlotsPerPage * QuickSlotPage);
        return;
    }
    // 56 is left Alt, and 2 to 4 are the digit keys 1 to 3, which select pages 0 to 2 while the
    // Alt flag is set.
    if (key == 56)
        m_bAltDown = 1;
    else if (key == 42)
        m_bShiftDown = 1;
    else if (key >= 2 && key <= 4 && m_bAltDown)
        SetQuickSlotPage(key - 2);
}

void InterMAIN::UseQuickSlot(int n) {
    if (n < 0 || n > kUseSlotLast) {
        LogLine("RegQuick slot error: %d", n);
        return;
    }
    // The bar holds thirty slots; the rest of the range names nothing here.
    if (n >= kQuickSlotCount) {
        LogLine("RegQuick slot error: %d", n);
        return;
    }
    QuickClass* q = QuickAt(n);
    LocalPlayerLink* player = LocalPlayer();
    if (!q || !player || !player->PlayerObject())
        return;
    // A slot object without an icon is treated as empty.
    if (!q->icon)
        return;
    QuickSlotState& st = m_quickState[n];
    if (q->entryKind == 0) {
        // Left Ctrl toggles automatic use instead of using the item. The old setting is read
        // before all slots are switched off; otherwise a second press would turn it on again. At
        // most one slot is on afterwards.
        if (KeyHeld(29) && st.autoUsable) {
            const uint8_t was = st.autoOn;
            for (QuickSlotState& s : m_quickState)
                if (s.autoUsable) {
                    s.autoOn = 0;
                    s.stateA = s.stateB = 0;
                }
            st.autoOn = was ? 0 : 1;
            return;
        }
        UseBagSlot(st.sourceSlot);
        return;
    }
    const QuickSlotLinkSet& links = QuickSlotLinks();
    if (q->entryKind == 5) {
        if (links.executeAction)
            links.executeAction(static_cast<int64_t>(q->itemId));
        return;
    }
    if (q->entryKind == 6) {
        if (links.sendEmote)
            links.sendEmote(static_cast<int64_t>(q->itemId));
        return;
    }
    if (q->entryKind != 2)
        return;
    const auto t = static_cast<int32_t>(q->itemId);
    const int map = CurrentWorldMap();
    // Items, actions and emotes have returned by now, so these three maps refuse techniques alone.
    if (map == 9001 || map == 9101 || map == 9201) {
        SystemLine(40, kColour);
        return;
    }
    Pinokio* me = OwnCharacter();
    if (me && (me->m_moveState == 3 || me->m_moveState == 4))
        return;
    int art = 0, entry = 0;
    FindMugongChosic(t, &art, &entry);
    if (IsTargetRefusedForSkill(t))
        return;
    // The cool-down check.
    for (int j = 0; j < kQuickSlotCount; ++j) {
        // The same technique may sit in several slots, so all of them are examined. The pressed
        // slot's own cool-down refuses the use, except for 1000000700.
        QuickClass* other = QuickAt(j);
        if (!other || static_cast<int32_t>(other->itemId) != t || other->entryKind != 2 ||
            other->coolRemaining == 0 || t == 1000000700)
            continue;
        // A cooling copy in another slot also refuses the use, unless the technique is listed here
        // or is a chosic code. The exceptions do not apply to the pressed slot.
        if (j != n) {
            if (t == 401201)
                continue;
            if ((t == 601101 || t == 601102 || t == 601103))
                continue;
            switch (t) {
                case 801201: case 801202: case 801301: case 801302: case 801303: case 801401:
                case 601201: case 601202:
                    continue;
                default:
                    break;
            }
            if (IsChosicCode(t))
                continue;
        }
        return;
    }
    // An exempt slot skips the usability test but not the cool-down check above.
    if (!st.checkExempt && !IsTechniqueUsable(t))
        return;
    if (IsSpecialCastSkill(t)) {
        // The special casts come with the skill windows' requests.
        LogLine("quick slot special cast : %d", t);
        return;
    }
    if (!CheckSpecialJobSkill(t, me))
        return;
    // The start is built like a received packet: own id at 0, technique at 6 and 255 at offset 12,
    // with the rest zero. Without an own character it is logged but nothing starts.
    uint8_t record[30] = {};
    Put16(record, 0, static_cast<uint32_t>(OwnCharacterId()));
    Put32(record, 6, static_cast<uint32_t>(t));
    record[12] = 255;
    LogLine("quick slot skill start : %d", t);
    if (me)
        me->StartSkillAction(record, sizeof record);
}

bool InterMAIN::CheckSpecialJobSkill(int32_t t, Pinokio* me) {
    // True lets the cast go on. Techniques outside ranks 1 to 3 are not special and pass at once.
    const int rank = GetOwnJobSkillIndex(t);
    if (rank < 1 || rank > 3)
        return true;
    // One cooling copy in any slot is enough to refuse, with a line that says so.
    for (int j = 0; j < kQuickSlotCount; ++j)
        if (QuickClass* q = QuickAt(j); q && static_cast<int32_t>(q->itemId) == t && q->coolRemaining > 0) {
            SystemLine(3002, kColour);
            return false;
        }
    LocalPlayerLink* lp = LocalPlayer();
    // With no player the slot becomes 65535, fails the test below and counts as no target, which
    // lets the cast pass.
    const int32_t slot = lp ? lp->SelectedTargetSlot() : 0xFFFF;
    OBJECT* target = slot < 10000 ? ObjectAt(slot) : nullptr;
    if (!target)
        return true;
    auto* monster = dynamic_cast<NPC1*>(target);
    if (!monster)
        return false;  // the special skills strike monsters only
    // The highest monster level each rank may strike with its cut-in.
    static constexpr int32_t kRankLevel[4] = {0, 69, 99, 200};
    // A missing mark or too high a level sets a result code but does not stop the cast. For rank 2
    // the limit is 99: level 99 gets the cut-in and level 100 the code 3003.
    if (monster->specialSkillMark == 0) {
        if (me)
            me->m_skillResultCode = 3004;
    } else if (monster->level > kRankLevel[rank]) {
        if (me)
            me->m_skillResultCode = 3003;
    } else {
        if (me)
            me->ShowCutinEffect();
        // The mark is used up, so the next special skill on this monster gets 3004 unless the mark
        // is set again.
        monster->specialSkillMark = 0;
    }
    return true;
}

void InterMAIN::AutoUseQuickSlots() {
    ListCtrl* buffs = dynamic_cast<ListCtrl*>(BuffList);
    for (int i = 0; i < kQuickSlotCount; ++i) {
        QuickClass* q = QuickAt(i);
        QuickSlotState& st = m_quickState[i];
        if (!q || !st.autoUsable || !st.autoOn)
            continue;
        // The item's own buff and skills 14, 24, 34 and 44 all count as a recovery still running.
        // They hold the counter at zero, so the wait begins once they are gone.
        bool buffed = false;
        if (buffs)
            for (int b = 0; b < buffs->slotCount && !buffed; ++b)
                if (SlotObject* o = buffs->At(b))
                    buffed = o->itemId == q->itemId || o->itemId == 14 || o->itemId == 24 ||
                             o->itemId == 34 || o->itemId == 44;
        if (buffed) {
            st.counter = 0;
            continue;
        }
        st.counter = static_cast<int8_t>(st.counter + 1);
        // The item is used on the 101st call in a row without such a buff. The counter is a signed
        // byte that ends at 127, so the period must stay below that or it is never passed.
        if (st.counter > kAutoUsePeriod) {
            st.counter = 0;
            UseBagSlot(st.sourceSlot);
        }
    }
}

namespace {

InterMAIN* HudWindow() {
    return g_pIFManager
               ? dynamic_cast<InterMAIN*>(g_pIFManager->Window(InterfaceWindowSlot::kInterMAIN))
               : nullptr;
}

}  // namespace

void InstallQuickSlotLinks() {
    PinokioFightLinks& f = PinokioFight();
    f.quickSlot = [](int index, QuickSlotView& out) {
        // False says that there is no bar. An empty slot or a bad index still answers true, with
        // the view at its defaults.
        if (!QuickGrid())
            return false;
        out = QuickSlotView{};
        if (QuickClass* q = QuickAt(index)) {
            out.id = static_cast<int64_t>(q->itemId);
            // Any remaining cool-down makes the slot busy, and the exact remainder goes out beside
            // it.
            out.busy = q->coolRemaining != 0 ? 1 : 0;
            out.value64 = static_cast<int64_t>(q->coolRemaining);
        }
        return true;
    };
    f.pressQuickSlot = [](int index) {
        // The HUD is looked up at each press, so the links stay valid when the window is created
        // later or is absent.
        if (InterMAIN* hud = HudWindow())
            hud->UseQuickSlot(index);
    };
    f.ownJob = [] { return static_cast<int32_t>(OwnCharacterInfo().job); };

    // The bar's own actions and emotes go out through the HUD; its F-keys wait while a shop is
    // being set up, visited or dealt with (the own open shop does not hold them) and while a
    // web page is open.
    QuickSlotLinkSet& q = QuickSlotLinks();
    q.executeAction = [](int64_t id) {
        if (InterMAIN* hud = HudWindow())
            hud->ExecuteAction(static_cast<int>(id));
    };
    q.sendEmote = [](int64_t id) {
        if (InterMAIN* hud = HudWindow())
            hud->SendEmote(static_cast<int>(id));
    };
    // Any one of the three holds the keys back. A current shop id of -1 means that no shop is
    // being visited.
    q.shopBusy = [] { return ShopSetUp != 0 || CurrentShopId != -1 || ActionPending != 0; };
    q.webOpen = [] {
        auto* web = g_pIFManager ? dynamic_cast<InterWeb*>(
                                       g_pIFManager->Window(InterfaceWindowSlot::kInterWeb))
                                 : nullptr;
        return web && web->IsOpen();
    };
    // A command (kind 5) or emote (kind 6) shortcut stands for the action window's entry in the
    // record's slot of its command or emote list.
    q.actionSource = [](const ShortcutRecord& r) {
        QuickSlotSource src;
        auto* macro = g_pIFManager ? dynamic_cast<InterMacro*>(
                                         g_pIFManager->Window(InterfaceWindowSlot::kInterMacro))
                                   : nullptr;
        // The empty source returned here and for a missing entry makes the rebuild empty the slot
        // while its record stays.
        if (!macro)
            return src;
        // Kinds 5 and 6 share this function, so whatever is not the action kind reads the other
        // list.
        ListCtrl* list = r.kind == kMacroKindAction ? macro->actionList : macro->specialList;
        auto* entry = list ? dynamic_cast<MacroClass*>(list->At(r.sourceSlot)) : nullptr;
        if (entry) {
            src.object = entry;
            src.learned = entry->learned != 0;
        }
        return src;
    };
    // A technique is refused inside a walkable-region outline of the landed path graph that
    // covers all four layers (mask 15). Without a terrain or a graph there is no outline.
    q.insideRegionOutline = [](float x, float y, float z) {
        CTerrain* t = CurrentTerrain();
        CPathFinding* graph = t ? t->LandedPathGraph() : nullptr;
        return graph && graph->TestPovSet(platform::gfx::D3DXVECTOR3(x, y, z), 15) != 0;
    };
}

CLIENT_LINK_TABLE(QuickSlotLinkSet, QuickSlotLinks(), skillSource, actionSource, executeAction,
                  sendEmote, shopBusy, webOpen, insideRegionOutline);
