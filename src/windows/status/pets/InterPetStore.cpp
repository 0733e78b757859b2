/*
 * Shows what the NPC's pet storage holds and changes it only on the server's answers. Server
 * packets reach OnMessage and are split by opcode: 149 adds or removes a single item, 157 fills
 * the two slots from records. ShowAtNpc opens the frame and, called again, closes it; a click on
 * close only sends a request carrying npcId. While the frame is shown, each update message sets
 * WindowBusyFlag again, so closing has to release it.
 */
#include "windows/status/pets/InterPetStore.h"

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketFields.h"
#include "ui/ButtonClass.h"
#include "ui/INTERBASE.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/BagList.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "windows/status/pets/PetRecords.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

using packet_fields::S32;
using packet_fields::U32;
using packet_fields::U64;

namespace {

constexpr const char* kImage = "..\\datas\\interface\\DATA\\pet_store.bmp";
constexpr int kMouseLeft = 120;
constexpr int kHeader = 6;
constexpr int kResultPayload = 124;
// The list number sits in the 12 bytes before the records, which follow back to back, one per
// slot.
constexpr int kContentsPayload = 12 + kPetStoreSlots * kPetItemRecordSize;
// The list number the contents packet carries; the items themselves are stamped with
// kPetStoreListId (71) instead.
constexpr int kContentsList = 61;

void Sound(uint64_t itemId) {
    LogLine("pet store sound %llu", static_cast<unsigned long long>(itemId));
}

}  // namespace

// The digit tested depends on the id's range. Up to 2000000001 it is the ten-thousands digit, so
// 1000020179 gives 1000000179; above that it is the ten-millions digit, so 2020000005 gives
// 2000000005. An id with any other digit there comes back unchanged.
uint64_t PetStoreBaseId(uint64_t id) {
    if (static_cast<int64_t>(id) <= 2000000001LL) {
        if ((id % 100000ULL) / 10000ULL == 2)
            return id - 20000ULL;
    } else if ((id % 100000000ULL) / 10000000ULL == 2) {
        return id - 20000000ULL;
    }
    return id;
}

InterPetStore::InterPetStore(OBJECT* box) {
    classId = 14;
    SetLayer(14);
    owner = box;
    frame = new InterWindow(0, 0, kImage, this, false);
    // Centre writes to the frame without a null check, so the frame has to exist by now.
    Centre();
    frame->SetBackFill(false);
    frame->SetTitle(InterfaceTextTable().GetText(25), false);
    // Starts hidden, so Shown is false and the first ShowAtNpc call opens the window.
    frame->visible = 0;
    AddFrameKeyHandler(kMouseLeft, frame);
    // Read as x, y pairs, one for each of the two slots.
    const int32_t xy[4] = {39, 59, 117, 59};
    slots = CreateGrid(this, frame, kPetStoreListId, 0, kPetStoreSlots, xy);
    UiShell().AddKeyHandler(121, slots);
    if (ButtonClass* close = CreateImageButton(
            this, frame, 166, 3, "..\\datas\\interface\\DATA\\web_btn_close.bmp", 1, 0, 0))
        UiShell().AddKeyHandler(kMouseLeft, close);
}

InterPetStore::~InterPetStore() {
    HideFrames({frame});
    DeleteOwnedObjects();
}

void InterPetStore::Centre() {
    int w = 0, h = 0;
    UiShell().ImageFileSize(kImage, &w, &h);
    frame->x = static_cast<int>(static_cast<unsigned>(UiShell().ScreenWidth() - w) / 2);
    frame->y = static_cast<int>(static_cast<unsigned>(UiShell().ScreenHeight() - h) / 2);
}

bool InterPetStore::Shown() const {
    return frame && frame->visible;
}

// Gives null for an index out of range, an empty slot or an object that is not an ItemClass, so
// callers need no range check of their own.
ItemClass* InterPetStore::At(int slot) const {
    return slot >= 0 && slot < kPetStoreSlots ? dynamic_cast<ItemClass*>(slots->At(slot))
                                              : nullptr;
}

void InterPetStore::ShowAtNpc(int32_t npc, int, int) {
    if (!frame)
        return;
    // Whichever NPC is passed, a call while the frame is shown takes the closing path; npc is used
    // only for opening.
    if (Shown()) {
        visible = 0;
        ShowServiceFrame(frame, false);
        npcId = 0;
        WindowBusyFlag = 0;
        InteractionLock = 0;
        // The inventory the storage opened beside it closes with it.
        OpenInventoryBeside(false);
        slots->CloseInputBoxes();
        LogLine("pet store closed");
        return;
    }
    OpenInventoryBeside(true);
    frame->OnMessage(1071, 0, 0);
    npcId = npc;
    visible = 1;
    ShowServiceFrame(frame, true);
    LogLine("pet store %d open", npc);
}

void InterPetStore::OnStoreResult(const uint8_t* packet, int length) {
    // The last field read is the expiry at payload offset 120, four bytes long, which makes 124
    // the least payload that can be parsed.
    if (length < kHeader + kResultPayload)
        return;
    const uint8_t* p = packet + kHeader;
    const uint32_t op = U32(p, 0), result = U32(p, 4);
    // The operation must be echoed in the second word; an answer where the two differ changes
    // nothing. 7 puts an item in, 8 takes one out.
    if (op != result || (op != 7 && op != 8))
        return;
    const uint64_t serial = U64(p, 32);
    if (op == 7) {
        // The grid is asked directly rather than through At, so an object of any type counts as
        // occupying its slot.
        int free = -1;
        for (int i = 0; i < kPetStoreSlots && free < 0; ++i)
            if (!slots->At(i))
                free = i;
        if (free < 0) {
            // A third item while both slots hold one: nothing is built and nothing plays.
            LogLine("pet store full : %llu", static_cast<unsigned long long>(U64(p, 8)));
            return;
        }
        PetItemRecord r;
        r.itemId = U64(p, 8);
        r.serial = serial;
        r.count = static_cast<uint16_t>(U64(p, 16));
        for (int i = 0; i < kPetOptionCodes; ++i)
            r.options[i] = S32(p, 64 + 4 * i);
        for (int i = 0; i < 36; ++i)
            r.timeLimit[i] = p[84 + i];
        r.expiry = S32(p, 120);
        ItemClass* item = ItemClass::ItemClassFromId(r.itemId, serial,
                                                     static_cast<int64_t>(U64(p, 16)),
                                                     static_cast<uint16_t>(free));
        if (!item)
            return;
        ApplyPetItemDetails(*item, r.options, r.timeLimit, r.expiry);
        item->SetListId(kPetStoreListId);
        // The grid owns the item once InsertSlot accepts it; a refused item is still ours and has
        // to be deleted.
        if (!slots->InsertSlot(item, free))
            delete item;
        Sound(r.itemId);
        return;
    }
    // The base id is worked out here; the received packet keeps the id the server sent.
    const uint64_t id = PetStoreBaseId(U64(p, 8));
    // Both base id and serial must match, so of two equal items only the one with the packet's
    // serial goes. Clearing the pointer after the delete makes the slot free for the next
    // operation 7.
    for (int i = 0; i < kPetStoreSlots; ++i) {
        ItemClass* it = At(i);
        if (it && it->itemId == id && it->serial == serial) {
            delete slots->objects[i];
            slots->objects[i] = nullptr;
            return;
        }
    }
}

void InterPetStore::OnContents(const uint8_t* packet, int length) {
    if (length < kHeader + 12)
        return;
    const uint8_t* p = packet + kHeader;
    // A packet for another list, or one too short for both records, skips this block but still
    // runs the dimming below.
    if (U32(p, 8) == kContentsList && length >= kHeader + kContentsPayload) {
        for (int i = 0; i < kPetStoreSlots; ++i) {
            const PetItemRecord r = PetItemRecord::Read(p + 12 + i * kPetItemRecordSize);
            // A record with count zero leaves its slot as it was.
            if (r.count == 0)
                continue;
            ItemClass* item = At(i);
            // An occupied slot keeps its object and takes over the record's values; an empty one
            // gets a new object, which is deleted if the grid refuses it.
            if (item) {
                item->ResetItem(r.itemId, r.count);
                item->SetSlotIndex(static_cast<uint16_t>(i));
                item->serial = r.serial;
                ApplyPetItemDetails(*item, r.options, r.timeLimit, r.expiry);
            } else {
                item = ItemFromPetRecord(r, i);
                if (!item)
                    continue;
                if (!slots->InsertSlot(item, i)) {
                    delete item;
                    continue;
                }
            }
            item->SetListId(kPetStoreListId);
        }
    }
    // Entries whose serial is in the bag are dimmed (never undimmed here).
    for (int b = 0; BagList && b < kBagSlotTotal; ++b) {
        auto* inBag = dynamic_cast<ItemClass*>(BagList->At(b));
        if (!inBag)
            continue;
        for (int i = 0; i < kPetStoreSlots; ++i)
            if (ItemClass* it = At(i); it && it->serial == inBag->serial)
                it->variantA = 1;
    }
}

void InterPetStore::OnServerPacket(const uint8_t* packet, int length) {
    if (!packet || length < kHeader)
        return;
    // The opcode is little-endian in bytes 2 and 3, after the 16-bit header id.
    switch (packet[2] | packet[3] << 8) {
        case 149: OnStoreResult(packet, length); break;
        case 157: OnContents(packet, length); break;
        default: break;
    }
}

intptr_t InterPetStore::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kUpdate:
            if (Shown())
                WindowBusyFlag = 1;
            break;
        case ObjectMessageKind::kServerPacket:
            if (extra == 1 && param) {
                const auto* p = reinterpret_cast<const uint8_t*>(param);
                OnServerPacket(p, PetPacketLength(p));
            }
            break;
        case UiMessageKind::kClick:
            // The frame stays up here; it is ShowAtNpc, called while shown, that hides it and
            // clears npcId.
            if (param == 1 && Shown())
                SendServiceClose(npcId);
            break;
        case ObjectMessageKind::kScreenSizeChanged:
            Centre();
            break;
        default:
            break;
    }
    return 1;
}
