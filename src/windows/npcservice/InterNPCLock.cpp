/*
 * Collects up to five bag items, asks the server to lock them for a fee, and marks them in the bag
 * once it agrees. Lock hides the window and empties the list as soon as the request is out, so the
 * answer finds no list to consult: OnLockResult works from the ids and serials in the packet and
 * looks each item up in the bag again. Show also holds the shared InteractionLock while the window
 * is open, so an opening must be matched by Show(0).
 */
#include "windows/npcservice/InterNPCLock.h"

#include <cstdio>

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "ui/ButtonClass.h"
#include "ui/INTERBASE.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

using item_care::SysLine;

// Kind 2 ignores the count and the arrays. For kind 3 the three arrays run in parallel, entry i of
// each describing one item, and any other kind sends nothing.
void SendItemLockRequest(int kind, int count, const uint64_t* ids, const uint64_t* serials,
                         const uint16_t* slots) {
    uint8_t packet[item_lock::kMaxRequestSize];
    if (kind == 2) {
        item_care::Send(packet, item_lock::BuildCancel(packet));
        return;
    }
    if (kind != 3 || count <= 0)
        return;
    item_lock::Entry entries[item_lock::kMaxEntries];
    // Entries beyond kMaxEntries are dropped without notice, which keeps the copy inside the local
    // array.
    const int n = count > item_lock::kMaxEntries ? item_lock::kMaxEntries : count;
    for (int i = 0; i < n; ++i)
        entries[i] = {ids[i], serials[i], slots[i]};
    item_care::Send(packet, item_lock::BuildLock(packet, entries, n));
}

InterNPCLock::InterNPCLock(OBJECT* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    int w = 0, h = 0;
    UiShell().ImageFileSize(kLockImage, &w, &h);
    // The frame gets a third of the free width on its left and half the free height above it. On a
    // 1024-wide screen a 256-wide image would start at (1024 - 256) / 3 = 256.
    frame = CreateFrameWindow(this, static_cast<float>((UiShell().ScreenWidth() - w) / 3),
                              static_cast<float>((UiShell().ScreenHeight() - h) / 2), kLockImage,
                              0, 0, 0, 0);
    AddFrameKeyHandler(120, frame);
    frame->SetTitle(InterfaceTextTable().GetText(21), false);
    list = new ListCtrl(0, kLockSlots, this);
    list->LinkParent(&frame->x, &frame->y);
    // Five x, y pairs in slot order: slot 0 at (178, 104), slot 1 at (119, 148) and so on. A
    // change of kLockSlots needs a matching number of pairs.
    const int32_t xy[kLockSlots * 2] = {178, 104, 119, 148, 53, 157, 73, 205, 125, 255};
    list->SetSlotRects(xy, kLockSlots);
    list->listId = GridList::kLock;
    list->ownerFrame = frame;
    frame->AddControlToPage(0, list);
    UiShell().AddKeyHandler(120, list);
    ok = CreateImageButton(this, frame, 65, 411, kCollateButtonImage, 0, 0, 0);
    cancel = CreateImageButton(this, frame, 142, 411, kCancelButtonImage, 1, 0, 0);
    close = CreateImageButton(this, frame, 227, 4, kNpcCloseImage, 2, 0, 0);
}

InterNPCLock::~InterNPCLock() {
    ShowServiceFrame(frame, false);
    DeleteOwnedObjects();
}

bool InterNPCLock::Shown() const {
    return frame && frame->visible;
}

void InterNPCLock::Empty() {
    item_care::ClearBagMasks();
    for (int i = 0; i < kLockSlots; ++i)
        EmptySlot(list, i);
}

// Sets the state it is given, with no toggling. Closing leaves npcNumber as it was, so the talk
// close sent when an answer arrives, after the window has gone, still names the right NPC.
void InterNPCLock::Show(int open, int32_t npc) {
    if (open) {
        npcNumber = npc;
        InteractionLock = 1;
        visible = 1;
        ShowServiceFrame(frame, true);
        // The inventory's frame is marked shown directly: no toggle.
        MarkInventoryShown();
        return;
    }
    InteractionLock = 0;
    visible = 0;
    ShowServiceFrame(frame, false);
    Empty();
}

void InterNPCLock::ShowLockResultText(uint32_t code) {
    switch (code) {
        case item_lock::kSuccess: SysLine(1889); return;
        case 1110010: SysLine(4427); return;
        case 1110011: SysLine(1888); return;
        case 1110012: SysLine(260); return;
        case 1110100: SysLine(1940); SysLine(1941); return;
        default: SysLine(1891); return;
    }
}

// The item is found by its serial, so it is marked even if it has changed bag slots since the
// request. A zero id or serial, or an item no longer in the bag, changes nothing.
void InterNPCLock::ApplyLock(uint8_t flag, uint64_t itemId, uint64_t serial) {
    if (itemId == 0 || serial == 0)
        return;
    ItemClass* item = item_care::BagItem(item_care::BagSlotOfSerial(serial));
    if (!item)
        return;
    item->variantB = flag;
    item->itemId = item_care::WithoutLockDigit(itemId);
}

void InterNPCLock::SendNpcClose() {
    SendServiceClose(npcNumber);
}

void InterNPCLock::Lock() {
    if (!Shown() || !list->At(0))
        return;
    uint64_t ids[kLockSlots], serials[kLockSlots];
    uint16_t slots[kLockSlots];
    int n = 0;
    // Filled slots are packed to the front of the arrays: with slots 0, 2 and 4 in use, n ends at
    // 3 and entries 0 to 2 are set.
    for (int i = 0; i < kLockSlots; ++i)
        if (ItemClass* item = AsItem(list->At(i))) {
            ids[n] = item->itemId;
            serials[n] = item->serial;
            slots[n] = static_cast<uint16_t>(item->linkValue);
            ++n;
        }
    // Three items cost 3000000. With 2999999 in hand the text appears, nothing is sent, and the
    // list stays as it is.
    const int64_t fee = n * kLockFeePerItem;
    if (OwnCharacterInfo().money < fee) {
        SysLine(260);
        return;
    }
    SendItemLockRequest(3, n, ids, serials, slots);
    LogLine("item lock request : %d items", n);
    Show(0);
}

void InterNPCLock::OnLockResult(const uint8_t* p, int length) {
    item_lock::Result r;
    // Answers of another kind can carry the same opcode, so only kind 3 is taken as the reply to
    // Lock.
    if (!item_lock::ReadResult(p, length, &r) || r.kind != 3)
        return;
    ShowLockResultText(r.code);
    SendNpcClose();
    if (r.code != item_lock::kSuccess)
        return;
    for (int i = 0; i < r.count; ++i)
        ApplyLock(1, r.ids[i], r.serials[i]);
    char line[MsgTable::kTextSize];
    // Two locked items print 2000000 followed directly by table text 229.
    std::snprintf(line, sizeof line, "%lld%s", static_cast<long long>(r.count * kLockFeePerItem),
                  MainTextTable().GetText(229));
    item_care::PlainLine(line);
    Show(0);
}

intptr_t InterNPCLock::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case ObjectMessageKind::kServerPacket: {
            int length = 0;
            if (const uint8_t* p = HandedPacket(param, extra, 1, &length, item_lock::kResultOpcode))
                OnLockResult(p, length);
            return 1;
        }
        case UiMessageKind::kClick:
            if (param == 0) {
                Lock();
            } else if (param == 1) {
                // Cancel empties the list and lifts the bag masks but leaves the window and the
                // talk open.
                Empty();
            } else if (param == 2) {
                SendNpcClose();
                Show(0);
            }
            return 1;
        case ObjectMessageKind::kScreenSizeChanged:
            if (Shown())
                CentreServiceFrame(frame);
            return 1;
        default:
            return 1;
    }
}
