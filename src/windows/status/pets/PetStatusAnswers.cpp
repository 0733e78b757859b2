// The pet status window's server answers: the pet's bag and equipment changes, item use on the
// pet, the learn result, the ratio, the full record's equipment and the pet details. Every
// answer is read within its received length, and no field of the shared packet is written:
// the windows after this one see the packet as the server sent it.
#include <cstdio>
#include <cstring>

#include "framework/LinkTables.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/LogMgr.h"
#include "net/PacketFields.h"
#include "ui/TextBox.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/CharmWindows.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/status/pets/InterPetStatus.h"
#include "windows/status/pets/PetRecords.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ItemOptions.h"
#include "windows/slots/ListCtrl.h"

using packet_fields::S32;
using packet_fields::U32;
using packet_fields::U64;

namespace {

constexpr int kHeader = 6;
// The highest slot number accepted from a packet. The handlers also compare the slot with the
// list's own slotCount.
constexpr int kSlotLimit = 114;

bool ResetMode() {
    const auto& f = InterfaceWorld().abilityResetMode;
    return f && f();
}
using linktables::Run;
int HeaderId(const uint8_t* p) {
    return p[0] | p[1] << 8;
}
void ReadOptions(const uint8_t* p, int32_t (&out)[kPetOptionCodes]) {
    for (int i = 0; i < kPetOptionCodes; ++i)
        out[i] = S32(p, 4 * i);
}
// A line through the scratch text 1022, formatted with the checked formatter.
template <typename... Args>
void FormatScratch(const char* format, const Args&... args) {
    // The extra TraceArg(0) keeps the array from having zero length when there are no arguments;
    // the count passed on leaves it out.
    const TraceArg list[] = {TraceArg(args)..., TraceArg(0)};
    FormatTraceText(format, list, sizeof...(Args), MainTextTable().GetText(MsgTable::kScratchText1),
                    MsgTable::kTextSize);
}
void PlaySound(uint64_t itemId) {
    LogLine("pet item sound %llu", static_cast<unsigned long long>(itemId));
}

}  // namespace

// The message number is the 16-bit value at bytes 2 and 3, low byte first. The length test here
// guarantees the 6 header bytes, so handlers may read the id before they check their own payload
// size.
void InterPetStatus::OnServerPacket(const uint8_t* packet, int length) {
    if (!packet || length < kHeader)
        return;
    switch (packet[2] | packet[3] << 8) {
        case 34: OnItemRemoved(packet, length); break;
        case 35: OnItemAdded(packet, length); break;
        case 59: OnItemUsed(packet, length); break;
        case 70: OnLearnResult(packet, length); break;
        case 87: Clear(); break;
        case 100: case 105: case 106:
            Refresh(packet);
            UpdateBagLocks();
            UpdateActionEntries();
            break;
        case 107:
            BuildSkillLists(packet);
            Refresh(packet);
            UpdateBagLocks();
            UpdateActionEntries();
            break;
        case 124: OnRatio(packet, length); break;
        case 160:
            OnEquipment(packet);
            UpdateBagLocks();
            UpdateActionEntries();
            break;
        case 4185: OnPetDetails(packet, length); break;
        default: break;
    }
}

// Only the result byte at payload offset 4 is needed for a refusal, hence the small minimum
// length; success asks for 316 bytes because the points end there.
void InterPetStatus::OnLearnResult(const uint8_t* packet, int length) {
    if (!IsOwnPetId(HeaderId(packet)) || length < kHeader + 5)
        return;
    const uint8_t* p = packet + kHeader;
    const int result = p[4];
    if (result == 1) {
        // The new points are read only when the answer carries them.
        if (length < kHeader + 316)
            return;
        OwnCharacterInfo().skillPoints = U32(p, 312);
        SystemLine(249);
        return;
    }
    // Indexed by the result: 4 shows text 1630. Result 1 has returned above, and 0 or anything
    // over 6 shows nothing.
    static const int kTexts[7] = {0, 249, 250, 251, 1630, 1672, 1673};
    if (result >= 2 && result <= 6)
        SystemLine(kTexts[result]);
}

void InterPetStatus::OnRatio(const uint8_t* packet, int length) {
    if (!IsOwnPetId(HeaderId(packet)) || length < kHeader + 16)
        return;
    const uint32_t a = U32(packet + kHeader, 8), b = U32(packet + kHeader, 12);
    PetInfo& pet = OwnPetInfo();
    pet.ratio[0] = a;
    pet.ratio[1] = b;
    char t[32];
    // 250 of 2000 shows as 12.5%. A zero divisor shows 0.0% instead of dividing.
    const double r = b == 0 ? 0.0 : static_cast<double>(a) * 100.0 / static_cast<double>(b);
    std::snprintf(t, sizeof t, "%.1f%%", r);
    ratioText->SetText(t);
}

// The packet serves only to check whose pet it is. The items come from the blocks of the own pet's
// record, which must therefore be filled in before this runs.
void InterPetStatus::OnEquipment(const uint8_t* packet) {
    if (!IsOwnPetId(HeaderId(packet)))
        return;
    const PetInfo& pet = OwnPetInfo();
    for (int i = 0; i < kPetEquipmentSlots; ++i) {
        const PetItemRecord r = PetItemRecord::Read(pet.blocks[i]);
        if (r.count == 0)
            continue;
        // The old icon goes before the new one is inserted. A record with count 0 was skipped
        // above and leaves its slot as it was.
        equipment->EmptySlotInPlace(i);
        ItemClass* item = ItemFromPetRecord(r, i);
        if (!item)
            continue;
        item->SetListId(59);
        // An item the list refuses still belongs to this function and is deleted here.
        if (!equipment->InsertSlot(item, i))
            delete item;
    }
}

// Fills one pair of the shared summaries: kind 2 writes records 2 and 3, kind 11 writes 0 and 1,
// and a kind outside both ranges shows text 1629 and changes nothing. In reset mode the answer is
// ignored.
void InterPetStatus::OnPetDetails(const uint8_t* packet, int length) {
    if (ResetMode() || length < kHeader + 8)
        return;
    const uint8_t* p = packet + kHeader;
    const uint32_t kind = U32(p, 0);
    const int32_t count = S32(p, 4);
    int first = -1;
    if (kind >= 1 && kind <= 3)
        first = 2;
    else if (kind >= 10 && kind <= 12)
        first = 0;
    if (first < 0) {
        SystemLine(1629);
        return;
    }
    PetSummaryRecord* rec = PetSummaries();
    // Both records of the pair are reset first, so a shorter answer leaves no old pet behind. This
    // also drops a look stored by a look change.
    rec[first] = PetSummaryRecord{};
    rec[first + 1] = PetSummaryRecord{};
    const int payload = length - kHeader;
    for (int32_t i = 0; i < count; ++i) {
        // Two records per kind, and only those the payload holds.
        if (i >= 2 || 8 + (i + 1) * kPetSummaryRecordSize > payload) {
            LogLine("PetDetailResult error : %d %d %d", static_cast<int>(kind), first,
                    static_cast<int>(i));
            break;
        }
        rec[first + i] = PetSummaryRecord::Read(p + 8 + i * kPetSummaryRecordSize);
    }
    // The count belongs to kinds 10 to 12 alone; answers for kinds 1 to 3 leave it as it was. It
    // is the number the server gave, not the number of records read.
    if (first == 0) {
        petCount = count;
        Run(PetStatusLinks().setPetCount, count);
    }
}

// Code 59 addresses the equipment and 60 the bag. The minimum of 96 payload bytes covers the last
// field read, the expiry at offset 92.
void InterPetStatus::OnItemAdded(const uint8_t* packet, int length) {
    if (length < kHeader + 96)
        return;
    const uint8_t* p = packet + kHeader;
    const int code = static_cast<int8_t>(p[28]);
    const int slot = p[29];
    if (slot > kSlotLimit) {
        LogLine("pet NfyItemAdd slot error :%d", slot);
        return;
    }
    const uint64_t id = U64(p, 12);
    const int64_t count = static_cast<int64_t>(U64(p, 20));
    if ((code != 59 && code != 60) || U32(p, 0) != 1 || count == 0)
        return;
    ListCtrl* list = code == 59 ? equipment : bag;
    if (slot >= list->slotCount) {
        LogLine("pet NfyItemAdd slot error :%d", slot);
        return;
    }
    PlaySound(id);
    // This id stops here, with no item made and no slot changed.
    if (id == 2000000000ULL)
        return;
    if (count > 9999) {
        SystemLine(379);
        return;
    }
    const uint64_t serial = U64(p, 4);
    if (ItemClass* there = ItemAt(list, slot)) {
        // The count is a new total, not an addition: a slot holding 3 that receives 5 ends with 5.
        // An item whose count is 0 is left alone.
        if (there->count != 0) {
            there->count = count;
            there->serial = serial;
        }
        return;
    }
    // Reached only when the slot was empty, since an occupied one has returned above.
    if (id >= 1000000065ULL && id <= 1000000068ULL)
        Run(PetStatusLinks().sendGameOptions);
    ItemClass* item = ItemClass::ItemClassFromId(id, serial, count, static_cast<uint16_t>(slot));
    if (!item)
        return;
    int32_t options[kPetOptionCodes];
    ReadOptions(p + 36, options);
    ApplyPetItemDetails(*item, options, p + 56, S32(p, 92));
    // The item gets the id of the list it enters before the list takes it.
    item->SetListId(static_cast<uint16_t>(list->listId));
    if (!list->InsertSlot(item, slot))
        delete item;
}

// Either lowers a count or empties a slot. A nonzero remaining count is written as the new total
// and ends the handler, so the messages and the emptying below happen only when nothing is left.
void InterPetStatus::OnItemRemoved(const uint8_t* packet, int length) {
    if (length < kHeader + 24)
        return;
    const uint8_t* p = packet + kHeader;
    const int code = static_cast<int8_t>(p[0]);
    const int slot = p[1];
    if (slot > kSlotLimit) {
        LogLine("pet NfyItemRemove slot error :%d", slot);
        return;
    }
    const int removal = p[12];
    if ((code != 59 && code != 60) || removal == 0)
        return;
    ListCtrl* list = code == 59 ? equipment : bag;
    if (slot >= list->slotCount) {
        LogLine("pet NfyItemRemove slot error :%d", slot);
        return;
    }
    const uint64_t id = U64(p, 4);
    const int32_t remaining = S32(p, 16);
    if (remaining != 0) {
        if (ItemClass* there = ItemAt(list, slot))
            there->count = remaining;
        return;
    }
    // This must come before the slot is emptied, because the first option and the name are read
    // from the item.
    if (ItemClass* inBag = ItemAt(bag, slot); removal == 2 && inBag) {
        // Option kinds 100 and 201 reset percentage 0 of the HUD, 101 and 202 reset percentage 1.
        const int first = inBag->options[0].kind;
        if (first == 100 || first == 201)
            Run(PetStatusLinks().resetHudPercent, 0);
        else if (first == 101 || first == 202)
            Run(PetStatusLinks().resetHudPercent, 1);
        FormatScratch("%s%s %s", inBag->name, inBag->factionLabel1, MainText(244));
        // The system message is given by text number, so the scratch text has to be formatted just
        // before it.
        if (g_pIFManager)
            g_pIFManager->AddSysMessage(static_cast<int>(MsgTable::kScratchText1), 9);
    }
    list->EmptySlotInPlace(slot);
    // For this item the charm window shows the result stored at payload offset 20; if that window
    // does not exist, nothing is shown.
    if (id == 1008000026ULL && g_pIFManager)
        if (auto* charm = dynamic_cast<InterJesukbu*>(
                g_pIFManager->Window(InterfaceWindowSlot::kInterJesukbu)))
            charm->ShowOptionResult(S32(p, 20));
}

// Accepts answers addressed to the own character as well as to its pet, but only for list code 60,
// the bag.
void InterPetStatus::OnItemUsed(const uint8_t* packet, int length) {
    const int header = HeaderId(packet);
    if ((header != OwnCharacterId() && !IsOwnPetId(header)) || length < kHeader + 24)
        return;
    const uint8_t* p = packet + kHeader;
    // The no-chat-line bit is read, never cleared in the shared packet.
    const bool noChatLine = (p[12] & 0x80) != 0;
    // The low seven bits are the result and the top bit silences the chat line: 0x81 is result 1
    // without a line.
    int result = p[12] & 0x7F;
    if (static_cast<int8_t>(p[0]) != 60)
        return;
    if (result == 4) {
        SystemLine(923);
        // After its own text, result 4 takes the same path as result 0, so the item stays
        // untouched.
        result = 0;
    }
    const int slot = p[1];
    if (slot > kSlotLimit || slot >= bag->slotCount) {
        LogLine("pet CmdUseItem slot error :%d", slot);
        return;
    }
    ItemClass* item = ItemAt(bag, slot);
    if (result == 0 || !item) {
        // The bar is refreshed even when nothing was used, so that it matches the bag again.
        Run(PetStatusLinks().refreshQuickSlots);
        return;
    }
    FormatScratch("%s%s %s", item->name, item->factionLabel2, MainText(223));
    if (!noChatLine)
        SystemLine(static_cast<int>(MsgTable::kScratchText1));
    const uint64_t id = item->itemId;
    // The group is the two digits above the last five: 1008000102 / 100000 = 10080, and 10080 %
    // 100 = 80, which is inside the range.
    if (const uint64_t group = id / 100000 % 100; group >= 60 && group <= 80) {
        ItemOption decoded;
        DecodeItemOption(decoded, S32(p, 20));
        // The server's amount replaces the one in each option of these kinds; other options keep
        // theirs. For kind 200 the separate option200Value must change along with it.
        for (ItemOption& o : item->options)
            if (o.kind == 100 || o.kind == 101 || o.kind == 200 || o.kind == 201 ||
                o.kind == 202) {
                o.amount = decoded.amount;
                if (o.kind == 200)
                    item->option200Value = decoded.amount;
            }
    }
    if (id == 1000000082ULL)
        ClearOptionLines();
    else if (id == 1008000102ULL)
        SystemLine(2092);
    const int32_t remaining = S32(p, 16);
    if (remaining != 0)
        item->count = remaining;
    else
        bag->EmptySlotInPlace(slot);
    // Comes after the count change, because the refresh reads the counts from the bag.
    Run(PetStatusLinks().refreshQuickSlots);
}
