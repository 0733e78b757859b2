/*
 * Drives the two-slot seal window from its opening to the server's answer. OK turns the link
 * values of the two grid copies into a request, after which the window only waits: nothing is
 * emptied or unmasked until OnSealResult has read the reply. ClearSlots is the path by which items
 * go back to the bag, and opening, closing, cancelling and each readable answer except a refusal
 * run through it. The wire layouts sit in the two small structs, apart from the window code.
 */
#include "windows/npcservice/InterNPCItemSeal.h"

#include <cstring>

#include "framework/Log.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "ui/INTERBASE.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/items/CharmWindows.h"
#include "windows/items/EnhanceCommon.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/npcservice/NpcServiceWindowOps.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace {

constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr int kOkButton = 0, kCancelButton = 1, kCloseButton = 2;
constexpr int kSealedText = 2829, kRefusedText = 780, kMissingText = 2798;

using namespace packet_fields;

bool Holds(const ListCtrl* grid) {
    return grid && grid->At(0);
}

// The bag slot a seal grid's copy came from (kept in the copy's link value).
uint32_t SourceSlot(const ListCtrl* grid) {
    // No copy, or an object of another type, gives 0, which can't be told from a link value of 0.
    // Callers therefore test Holds first.
    const auto* item = grid ? dynamic_cast<const ItemClass*>(grid->At(0)) : nullptr;
    return item ? static_cast<uint32_t>(item->linkValue) : 0;
}

}  // namespace

// The zero fill has to come first, because bytes 0, 1 and everything past the second slot are
// never written again. With slots 3 and 7 the packet holds 6018 at offset 2, 8 at 4, 3 at 6, 7 at
// 10 and zeros from 14 to 109.
void ItemSealRequest::Write(uint8_t (&out)[kSize]) const {
    std::memset(out, 0, sizeof out);
    PutLE(out + 2, kItemSealRequestOpcode, 2);
    PutLE(out + 4, kSizeWord, 2);
    PutLE(out + 6, firstSlot, 4);
    PutLE(out + 10, secondSlot, 4);
}

// The output is reset before the checks, so a rejected packet leaves result 0 and cost 0 instead
// of old values. The minimum of 18 bytes covers the cost, which occupies offsets 10 to 17.
bool ItemSealResult::Read(const uint8_t* p, int length, ItemSealResult* out) {
    *out = ItemSealResult{};
    if (!p || length < kMinLength || packet_fields::U16(p, 2) != kItemSealResultOpcode)
        return false;
    out->result = static_cast<int16_t>(packet_fields::U16(p, 6));
    out->cost = packet_fields::S64(p, 10);
    return true;
}

InterNPCItemSeal::InterNPCItemSeal(OBJECT* newOwner) {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    frame = MakeServiceFrame(this, kItemSealImage);
    // Shown reads this flag, so it must start at 0 for the first ShowAtNpc to open the window and
    // not close it.
    frame->visible = 0;
    const int32_t firstXy[2] = {113, 237}, secondXy[2] = {113, 153};
    first = enhance::MakeSlotGrid(this, frame, kItemSealFirstList, 1, firstXy, 0);
    second = enhance::MakeSlotGrid(this, frame, kItemSealSecondList, 1, secondXy, 0);
    CreateImageButton(this, frame, 65, 411, kCollateButtonImage, kOkButton, 0, 0);
    CreateImageButton(this, frame, 142, 411, kEnchantCancelImage, kCancelButton, 0, 0);
    CreateImageButton(this, frame, 227, 4, kCloseImage, kCloseButton, 0, 0);
}

InterNPCItemSeal::~InterNPCItemSeal() {
    ShowServiceFrame(frame, false);
    DeleteOwnedObjects();
}

bool InterNPCItemSeal::Shown() const {
    return frame && frame->visible;
}

ListCtrl* InterNPCItemSeal::GridOf(int listId) const {
    return listId == kItemSealFirstList ? first : listId == kItemSealSecondList ? second : nullptr;
}

// Acts as a toggle: a call while the window is up closes it, whichever NPC is passed. Clearing
// comes before the branch, so a close gives the items back and an opening starts with empty slots.
void InterNPCItemSeal::ShowAtNpc(int npc, int x, int y) {
    ClearSlots();
    if (Shown()) {
        CloseServiceWindow(this, frame);
        npcNumber = 0;
        LogLine("npc item seal closed");
        return;
    }
    npcNumber = npc;
    OpenServiceWindowAtNpc(this, frame, npc, x, y);
    LogLine("npc item seal shown : npc %d", npc);
}

void InterNPCItemSeal::SetItemMask(uint64_t itemId, int bagSlot, uint8_t value) {
    SetServiceItemMask("NPCItemSeal", itemId, bagSlot, value);
}

void InterNPCItemSeal::ClearSlots() {
    for (ListCtrl* grid : {first, second}) {
        if (!Holds(grid))
            continue;
        // The mask is lifted before the slot is emptied, since the item id and the bag slot are
        // both read from the copy that EmptySlot removes.
        SetItemMask(grid->At(0)->itemId, static_cast<int>(SourceSlot(grid)), 0);
        EmptySlot(grid, 0);
    }
}

void InterNPCItemSeal::SendNpcClose() {
    SendServiceClose(npcNumber);
}

void InterNPCItemSeal::Ok() {
    if (!Holds(first) || !Holds(second)) {
        enhance::SysText(kMissingText, 12);
        return;
    }
    ItemSealRequest request;
    request.firstSlot = SourceSlot(first);
    request.secondSlot = SourceSlot(second);
    uint8_t bytes[ItemSealRequest::kSize];
    request.Write(bytes);
    if (const auto& send = ManagerMessages().send)
        send(bytes, ItemSealRequest::kSize);
    LogLine("npc item seal asked : slots %u %u", request.firstSlot, request.secondSlot);
}

void InterNPCItemSeal::OnSealResult(const uint8_t* p, int length) {
    ItemSealResult r;
    if (!ItemSealResult::Read(p, length, &r))
        return;
    LogLine("npc item seal answer : result %d cost %lld", r.result,
            static_cast<long long>(r.cost));
    if (r.result == 1) {
        enhance::SysText(kSealedText, 12);
        // The cost line shows even when the seal cost nothing.
        enhance::ShowMoneyPaid(r.cost);
        enhance::PlayVoice(16);
        ClearSlots();
    } else if (r.result == -2) {
        // The copies and their bag masks stay, so OK can be pressed again with the same pair.
        enhance::SysText(kRefusedText, 12);
    } else {
        // Any other code, 0 included, returns both items without a text.
        ClearSlots();
    }
}

intptr_t InterNPCItemSeal::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case ObjectMessageKind::kServerPacket: {
            // The box does not forward to this window: Receive's own delivery is the one.
            int length = 0;
            if (const uint8_t* p = HandedPacket(param, extra, 0, &length, kItemSealResultOpcode))
                OnSealResult(p, length);
            return 1;
        }
        case UiMessageKind::kClick: {
            if (!Shown())
                return 1;
            const int button = static_cast<int>(param);
            if (button == kOkButton)
                Ok();
            else if (button == kCancelButton && Holds(first) && Holds(second))
                ClearSlots();
            else if (button == kCloseButton)
                SendNpcClose();
            return 1;
        }
        default:
            return 1;
    }
}

// ---- the box's registry -----------------------------------------------------------------------

void InstallItemSealWindow() {
    RegisterNpcServiceWindow(NpcServiceWindow::kItemSeal, GridWindowOps<InterNPCItemSeal>());
}
