/*
 * Shows the bag's pouch slots in a frame that keeps its distance from the inventory window. The
 * slots belong to the shared BagList, from kBagPouchFirstSlot on; this code places them, switches
 * them on or off and draws them. state governs this: at 0 the window cannot open, and UpdateSlots
 * carries a change over to slots, items and button. offsetX and offsetY hold the frame's distance
 * from the inventory, measured while the frame is held and applied by FollowInventory. The pouch
 * button only opens a confirm box; the server's answer is what sets the state back to 0.
 */
#include "windows/items/InterPouch.h"

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketFields.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerMessages.h"
#include "net/PacketDispatcher.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/manager/WindowPositions.h"
#include "windows/items/InterInventory.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

const char* const kPouchImage = "..\\datas\\interface\\data\\inventory_bag.bmp";
const char* const kPouchButtonImage = "..\\datas\\interface\\data\\inventory_bag_btn.bmp";

namespace {

constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr int kMouseLeft = 120;
constexpr int kPouchAskText = 2467, kPouchRemovedText = 2700, kPouchRefusedText = 1325;
constexpr int kScreenSizeMessage = 1097;
constexpr int kPouchDrawMessage = 1128;

// Gives null while there is no bag list, so callers test the item before using it.
ItemClass* BagItem(int slot) {
    return BagList ? AsItem(BagList->At(slot)) : nullptr;
}

}  // namespace

// x and y are the inventory's position, from which the frame's own place is worked out.
InterPouch::InterPouch(int x, int y, InterInventory* newInventory) {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newInventory;
    inventory = newInventory;
    frame = new InterWindow(0, 0, kPouchImage, this, false);
    frame->SetBackFill(false);
    frame->ShowCloseButton(false);
    frame->SetTitle(InterfaceTextTable().GetText(39), false);
    frame->visible = 0;
    AddFrameKeyHandler(kMouseLeft, frame);
    closeButton = CreateSizedButton(this, frame, 100, 5, kCloseImage, kPouchCloseButton);
    pouchButton = CreateSizedButton(this, frame, 47, 408, kPouchButtonImage, kPouchButton);

    const WindowPositions& saved = TheWindowPositions();
    if (saved.pouchX == WindowPositions::kPouchNeverSaved) {
        offsetX = kPouchDefaultOffsetX;
        offsetY = 0;
    } else {
        // The saved position is absolute and becomes a distance: saved at 700 with the inventory
        // at 500 gives an offset of 200.
        offsetX = saved.pouchX - x;
        offsetY = saved.pouchY - y;
    }
    if (BagList) {
        for (int k = 0; k < kBagSlotTotal - kBagPouchFirstSlot; ++k) {
            ListSlot& s = BagList->slots[kBagPouchFirstSlot + k];
            // Slots are 32 wide and 33 apart. The first is at (16, 62); the slot with k equal to
            // kPouchColumns starts the second row at (16, 95).
            s.x = 16 + 33 * (k % kPouchColumns);
            s.y = 62 + 33 * (k / kPouchColumns);
            s.width = s.height = 32;
            // Pointers to the frame's coordinates, not copies, so the slots move along with the
            // frame.
            s.parentX = &frame->x;
            s.parentY = &frame->y;
            s.number = static_cast<uint8_t>(kBagPouchFirstSlot + k);
            s.inUse = 0;
        }
    }
    // Needs the frame and the offsets set above; it also brings a saved place back onto the
    // screen.
    FollowInventory(1, x, y);
    state = 0;
}

InterPouch::~InterPouch() {
    HideFrames({frame});
    DeleteOwnedObjects();
}

bool InterPouch::Shown() const {
    return frame && frame->visible;
}

// With store 0 it measures the frame's distance from the inventory; otherwise it moves the frame
// to that distance. The pair -1, -1 stands for the inventory frame's present position.
void InterPouch::FollowInventory(int store, int x, int y) {
    if (!frame)
        return;
    if (x == -1 && y == -1 && inventory && inventory->frame) {
        x = inventory->frame->x;
        y = inventory->frame->y;
    }
    if (store == 0) {
        offsetX = frame->x - x;
        offsetY = frame->y - y;
        return;
    }
    // On a screen 1024 wide, a frame of 200 with x 900 and offset 50 would end at 1150, so the
    // offset becomes -76 and the frame starts at 824. The corrected offset is kept for later
    // moves. Left and top are tested last, so they win when the frame is larger than the space.
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    if (x + offsetX + frame->width > sw)
        offsetX = sw - frame->width - x;
    if (y + offsetY + frame->height > sh - kMainBarReserve)
        offsetY = sh - kMainBarReserve - frame->height - y;
    if (x + offsetX < 0)
        offsetX = -x;
    if (y + offsetY < 0)
        offsetY = -y;
    frame->x = x + offsetX;
    frame->y = y + offsetY;
}

// Puts the frame to the right of the inventory, or at x itself when it would pass the screen's
// edge. The offsets are not changed.
void InterPouch::PlaceBeside(int x, int y) {
    if (!frame || !inventory || !inventory->frame)
        return;
    int nx = x + inventory->frame->width;
    if (nx + frame->width > UiShell().ScreenWidth())
        nx = x;
    frame->x = nx;
    frame->y = y;
}

void InterPouch::Raise(bool activate) {
    if (!frame || !frame->visible)
        return;
    if (WindowManager* wm = TheWindowManager())
        wm->ShowWindow(frame, activate);
}

// Searches the slots before the pouch's own for the pouch item and marks it while the window is
// open.
void InterPouch::LockPouchItems(bool lock) {
    for (int i = 0; i < kBagPouchFirstSlot; ++i)
        if (ItemClass* item = BagItem(i); item && item->itemId == kPouchItemId)
            item->pouchMark = lock ? 1 : 0;
}

// Brings slots and items in line with state and visibility. While hidden, the slots are out of
// use. While shown, any state but 0 puts them in use, but only state 1 marks the items and shows
// the button.
void InterPouch::UpdateSlots() {
    if (!BagList)
        return;
    const bool shown = Shown();
    for (int i = kBagPouchFirstSlot; i < kBagSlotTotal; ++i) {
        ListSlot& s = BagList->slots[i];
        ItemClass* item = BagItem(i);
        if (!shown) {
            s.inUse = 0;
            if (item)
                item->ownerWindow = frame;
            continue;
        }
        s.inUse = state == 0 ? 0 : 1;
        if (item && state != 0)
            item->pouchMark = state == 1 ? 1 : 0;
    }
    if (shown && pouchButton)
        pouchButton->SetShow(state == 1);
}

// Visibility is changed before UpdateSlots in both directions, because UpdateSlots reads it
// through Shown. Opening does nothing in state 0.
void InterPouch::Show(int flag) {
    if (!frame)
        return;
    if (flag) {
        if (frame->visible) {
            if (state != 0)
                Raise(true);
            return;
        }
        if (state == 0)
            return;
        frame->visible = visible = 1;
        if (WindowManager* wm = TheWindowManager())
            wm->ShowWindow(frame, true);
        LockPouchItems(true);
        UpdateSlots();
        return;
    }
    if (!frame->visible)
        return;
    if (WindowManager* wm = TheWindowManager())
        wm->HideWindow(frame);
    frame->visible = visible = 0;
    UpdateSlots();
    LockPouchItems(false);
}

// state is stored first because Show and UpdateSlots read it. The last call is needed for a window
// that was already hidden, where Show(0) returns early.
void InterPouch::SetState(int newState) {
    state = newState;
    if (state == 0)
        Show(0);
    UpdateSlots();
}

// Ten bytes cover the four-byte result at 6. Result 1 shuts the pouch, 3 only posts the refusal,
// and other values change nothing.
void InterPouch::OnAnswer(const uint8_t* p, int length) {
    if (length < 10 || packet_fields::U16(p, 0) != OwnCharacterId())
        return;
    const int32_t result = packet_fields::S32(p, 6);
    if (result == 1) {
        if (g_pIFManager)
            g_pIFManager->AddSysMessage(kPouchRemovedText, 9);
        SetState(0);
    } else if (result == 3) {
        if (g_pIFManager)
            g_pIFManager->AddSysMessage(kPouchRefusedText, 9);
    }
}

intptr_t InterPouch::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kHeld:
            // Measures the distance again, so the frame keeps its new place beside the inventory.
            FollowInventory(0, -1, -1);
            return 1;
        case UiMessageKind::kUpdate:
            if (frame) {
                // Stored as an absolute position; the constructor turns it back into an offset.
                TheWindowPositions().pouchX = frame->x;
                TheWindowPositions().pouchY = frame->y;
            }
            return 1;
        case ObjectMessageKind::kServerPacket:
            if (extra == 1 && param) {
                const auto* p = reinterpret_cast<const uint8_t*>(param);
                if (packet_fields::U16(p, 2) == kPouchAnswerOpcode) {
                    // The header's six bytes plus the declared body. If fewer bytes arrived, that
                    // count is used: declared 10 but received 8 gives 8, which OnAnswer rejects.
                    const int declared = 6 + packet_fields::U16(p, 4);
                    const int received = ReceivedPacketLength();
                    OnAnswer(p, received > 0 && received < declared ? received : declared);
                }
            }
            return 1;
        case UiMessageKind::kClick:
            if (param == kPouchCloseButton) {
                Show(0);
            } else if (param == kPouchButton && BagList) {
                // A bare header with body length 0 and the own id low byte first. It is handed to
                // the confirm box and not sent from here.
                uint8_t request[6] = {};
                const int id = OwnCharacterId();
                request[0] = static_cast<uint8_t>(id);
                request[1] = static_cast<uint8_t>(id >> 8);
                request[2] = static_cast<uint8_t>(kPouchRequestOpcode);
                request[3] = static_cast<uint8_t>(kPouchRequestOpcode >> 8);
                BagList->OpenRequestConfirmBox(MainTextTable().GetText(kPouchAskText), nullptr,
                                               request, 6);
            }
            return 1;
        case kScreenSizeMessage:
            if (frame)
                frame->ClampToScreen();
            return 1;
        case kPouchDrawMessage:
            if (BagList) {
                // The slots are drawn first, so that their objects come out on top.
                BagList->DrawSlots(kBagPouchFirstSlot, kBagSlotTotal);
                BagList->DrawSlotObjects(kBagPouchFirstSlot, kBagSlotTotal);
            }
            return 1;
        default:
            return 1;
    }
}
