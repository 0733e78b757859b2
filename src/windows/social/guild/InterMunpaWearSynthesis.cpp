/*
 * Runs the NPC window that joins two items into a guild garment. ShowAtNpc opens or closes it and
 * empties both slots each time; button 1 sends the two items as one upgrade request. The answer
 * comes back through OnMessage to OnResult, which prints a line and asks the server to end the
 * talk. The request to close doesn't hide the window; ShowAtNpc does that.
 */
#include "windows/social/guild/InterMunpaWearSynthesis.h"

#include <cstdio>

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/npcservice/InterNPCLock.h"
#include "windows/npcservice/ItemCare.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/ServicePackets.h"

namespace {

constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr uint16_t kUpgradeAnswer = 81;

// Builds a grid with a single slot that takes one kind of item. It gets the addresses of the
// frame's x and y, not their values, so that the slot can follow the frame when it moves.
ListCtrl* SlotList(INTERBASE* owner, InterWindow* frame, int x, int y, int list, int kind) {
    auto* grid = new ListCtrl(0, 1, owner);
    grid->LinkParent(&frame->x, &frame->y);
    const int32_t xy[2] = {x, y};
    grid->SetSlotRects(xy, 1);
    grid->listId = list;
    grid->ownerFrame = frame;
    grid->slots[0].acceptedKind = kind;
    frame->AddControlToPage(0, grid);
    UiShell().AddKeyHandler(120, grid);
    return grid;
}

}  // namespace

InterMunpaWearSynthesis::InterMunpaWearSynthesis(OBJECT* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    frame = MakeServiceFrame(this, kWearSynthesisImage);
    frame->SetTitle(InterfaceTextTable().GetText(20), false);
    // The number after the image is what OnMessage receives on a click: 0 and 2 end the talk, 1
    // sends the request.
    CreateImageButton(this, frame, 227, 4, kCloseImage, 0, 0, 0);
    CreateImageButton(this, frame, 65, 411, kCollateButtonImage, 1, 0, 0);
    CreateImageButton(this, frame, 142, 411, kCancelButtonImage, 2, 0, 0);
    upper = SlotList(this, frame, 113, 66, kWearUpperList, 21);
    lower = SlotList(this, frame, 113, 237, kWearLowerList, 9);
}

InterMunpaWearSynthesis::~InterMunpaWearSynthesis() {
    ShowServiceFrame(frame, false);
    DeleteOwnedObjects();
}

bool InterMunpaWearSynthesis::Shown() const {
    return frame && frame->visible;
}

void InterMunpaWearSynthesis::ShowAtNpc(int32_t npc, bool shown) {
    // Kept because CloseNpc needs the number later to name the talk it ends.
    npcNumber = npc;
    if (shown) {
        OpenInventoryBeside(true);
        const int w = frame->width;
        // The right edge ends one pixel left of the screen's centre: a frame 250 wide on a screen
        // of 1024 stands at 512 - 250 - 1 = 261.
        frame->x = UiShell().ScreenWidth() / 2 - w - 1;
        frame->y = (UiShell().ScreenHeight() - frame->height) / 2;
        ShowServiceFrame(frame, true);
        visible = 1;
    } else {
        ShowServiceFrame(frame, false);
        visible = 0;
        OpenInventoryBeside(false);
    }
    // Runs on closing too, so that bag items still lying in the slots lose their in-use mark.
    ClearSlots();
}

// Frees the bag items before emptying the slots, because the slot's own item is what identifies
// the bag item. Id and serial must both match, as several items in the bag can share an id.
void InterMunpaWearSynthesis::ClearSlots() {
    for (ListCtrl* grid : {upper, lower}) {
        // The bag item the slot copied is free again.
        if (auto* held = AsItem(grid->At(0)))
            for (int slot = 0; slot < 66; ++slot)
                if (ItemClass* bag = item_care::BagItem(slot);
                    bag && bag->itemId == held->itemId && bag->serial == held->serial) {
                    bag->inUseMark = 0;
                    break;
                }
        EmptySlot(grid, 0);
    }
}

void InterMunpaWearSynthesis::CloseNpc() {
    SendServiceClose(npcNumber);
}

// Sends nothing unless both slots are filled. The upper item goes out as the source and the lower
// one as the key; swapping them would change the request's meaning.
void InterMunpaWearSynthesis::Send() {
    auto* up = AsItem(upper->At(0));
    auto* low = AsItem(lower->At(0));
    if (!up || !low)
        return;
    UpgradePacket p;
    p.subCommand = kWearSynthesisCommand;
    p.keySlot = low->SlotIndex();
    p.keyItemId = low->itemId;
    p.sourceSlot = up->SlotIndex();
    p.itemId = up->itemId;
    SendUpgrade(p);
    LogLine("wear synthesis sent");
}

void InterMunpaWearSynthesis::OnResult(uint16_t sub, uint16_t result) {
    // The same answer opcode serves other upgrade commands, so a foreign sub-command must not end
    // this talk.
    if (sub != kWearSynthesisCommand)
        return;
    int text = 0;
    switch (result) {
        case 1: text = 1974; break;
        case 3: text = 1978; break;
        case 4: text = 1975; break;
        case 40: text = 1976; break;
        case 41: text = 4186; break;
        default: break;
    }
    // A result without a text of its own stays 0 and prints nothing, but the talk still ends.
    if (text)
        item_care::SysLine(text, 12);
    CloseNpc();
}

intptr_t InterMunpaWearSynthesis::OnMessage(int kind, intptr_t param, intptr_t extra) {
    if (kind == 1006) {
        // A packet can arrive directly (extra 0) or forwarded (extra 1). Just one of the two is
        // accepted, so that one answer isn't handled twice.
        const intptr_t wanted =
            NpcWindowTakesForward(NpcServiceWindow::kGuildWearSynthesis) ? 1 : 0;
        if (extra != wanted || !param)
            return 1;
        const auto* p = reinterpret_cast<const uint8_t*>(param);
        const int length = ReceivedPacketLength();
        // Ten bytes are needed because the result is read from bytes 8 and 9.
        if (length >= 10 && packet_fields::U16(p, 2) == kUpgradeAnswer)
            OnResult(packet_fields::U16(p, 6), packet_fields::U16(p, 8));
        return 1;
    }
    // Clicks count only while the window is shown; packets are handled above in either case.
    if (kind != 1012 || !Shown())
        return 1;
    switch (param) {
        case 1: Send(); break;
        case 0:
        case 2: CloseNpc(); break;
        default: break;
    }
    return 1;
}
