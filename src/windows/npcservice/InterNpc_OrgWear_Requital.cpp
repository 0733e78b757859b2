/*
 * Runs a paged dialogue in which the player trades one outfit from the bag for one of two reward
 * sets. PlaceOutfit puts a copy of the bag item in the outfit slot and marks the original as in
 * use. Button clicks arrive in OnMessage and move SetPage from outfit (1) through confirmation
 * (2), choice (3) and second confirmation (4) to waiting (5), with Send called just before page 5.
 * Page 0 is the idle state, and entering it releases the bag item's mark. The server's answer ends
 * the talk by sending the NPC close.
 */
#include "windows/npcservice/InterNpc_OrgWear_Requital.h"

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "ui/ButtonClass.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/npcservice/InterNPCLock.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/ItemCare.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace {

using item_care::SysLine;

using namespace packet_fields;

// The grid gets pointers to the frame's x and y, not copies, so its position stays tied to a frame
// that ShowAtNpc moves later; the frame must therefore outlive it. xy must hold n pairs, i.e. 2 *
// n values.
ListCtrl* Grid(INTERBASE* owner, InterWindow* frame, int list, const int32_t* xy, int n) {
    ListCtrl* g = new ListCtrl(0, n, owner);
    g->LinkParent(&frame->x, &frame->y);
    g->SetSlotRects(xy, n);
    g->listId = list;
    g->ownerFrame = frame;
    frame->AddControlToPage(0, g);
    UiShell().AddKeyHandler(120, g);
    return g;
}

}  // namespace

// Button ids are split by frame: 0-2 on the outfit frame, 10-14 on the choice frame, 20-22 on the
// box. OnMessage relies on these ranges, so an id changed here must change there too.
InterNpc_OrgWear_Requital::InterNpc_OrgWear_Requital(OBJECT* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    outfitFrame = CreateFrameWindow(this, 0, 0, kOutfitFrameImage, 0, 0, 0, 0);
    AddFrameKeyHandler(120, outfitFrame);
    const int32_t outfitXy[2] = {112, 69};
    outfit = Grid(this, outfitFrame, kOutfitSlotList, outfitXy, 1);
    CreateImageButton(this, outfitFrame, 66, 151, kCollateButtonImage, 0, 0, 0);
    CreateImageButton(this, outfitFrame, 143, 151, kCancelButtonImage, 1, 0, 0);
    // Placed from the right edge so it follows the artwork's size: a 300 wide frame with a 20 wide
    // close image would give x = 300 - 20 - 11 = 269.
    CreateImageButton(this, outfitFrame,
                      static_cast<float>(ImageWidth(kOutfitFrameImage) - ImageWidth(kNpcCloseImage) - 11),
                      5, kNpcCloseImage, 2, 0, 0);

    choiceFrame = CreateFrameWindow(this, 0, 0, kOutfitChoiceImage, 0, 0, 0, 0);
    AddFrameKeyHandler(120, choiceFrame);
    // The second option sits 10 pixels below the bottom of the first. With an image 14 high, the
    // first is at y 90, the second at 114, and their reward rows at 94 and 118.
    const int h = ImageHeight(kOptionOffImage);
    options[0] = CreateImageButton(this, choiceFrame, 17, 90, kOptionOffImage, 13, 0, 0);
    options[1] = CreateImageButton(this, choiceFrame, 17, static_cast<float>(100 + h),
                                   kOptionOffImage, 14, 0, 0);
    for (int i = 0; i < 2; ++i) {
        InterSTATIC* label = CreateStatic(this, choiceFrame, 24, static_cast<float>(i ? 100 + h : 90),
                                          70, 14, MainTextTable().GetText(i ? 2596 : 2595), 0,
                                          0xFFFFD429u, 0xFF000000u, 0);
        (void)label;
        const int y = i ? 104 + h : 94;
        const int32_t xy[6] = {100, y, 149, y, 198, y};
        rewards[i] = Grid(this, choiceFrame, kRewardList, xy, 3);
    }
    // Display only: Send passes the option number, never these ids. A 0 leaves the cell empty, so
    // the second option shows two items.
    const uint64_t shown[2][3] = {{1008000077, 1008000035, 1008000327}, {1008000568, 1008000327, 0}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            if (shown[i][j])
                if (ItemClass* item = ItemClass::ItemClassFromId(shown[i][j], 0, 1, static_cast<uint16_t>(j));
                    !rewards[i]->InsertSlot(item, j))
                    delete item;
    CreateImageButton(this, choiceFrame, 64, 266, kCollateButtonImage, 10, 0, 0);
    CreateImageButton(this, choiceFrame, 147, 266, kCancelButtonImage, 11, 0, 0);
    CreateImageButton(this, choiceFrame,
                      static_cast<float>(ImageWidth(kOutfitChoiceImage) - ImageWidth(kNpcCloseImage) - 13),
                      5, kNpcCloseImage, 12, 0, 0);

    // One box serves pages 2, 4 and 5; only its text and the visibility of its buttons differ.
    box = CreateFrameWindow(this, 0, 0, kOutfitBoxImage, 0, 0, 0, 0);
    AddFrameKeyHandler(120, box);
    box->SetTitle(MainTextTable().GetText(2593), false);
    boxText = CreateStatic(this, box, 5, 55, 287, 114, "", 5, 0xFFFFFFFFu, 0xFF000000u, 0);
    boxButtons[0] = CreateImageButton(this, box, 94, 167, kCollateButtonImage, 20, 0, 0);
    boxButtons[1] = CreateImageButton(this, box, 159, 167, kCancelButtonImage, 21, 0, 0);
    boxButtons[2] = CreateImageButton(
        this, box, static_cast<float>(ImageWidth(kOutfitBoxImage) - ImageWidth(kNpcCloseImage) - 3), 2,
        kNpcCloseImage, 22, 0, 0);
}

// The reward grids are emptied while they still exist, so DeleteOwnedObjects has to stay last.
InterNpc_OrgWear_Requital::~InterNpc_OrgWear_Requital() {
    for (InterWindow* f : {outfitFrame, choiceFrame, box})
        ShowFrame(f, false);
    for (ListCtrl* r : rewards)
        if (r)
            r->Clear();
    DeleteOwnedObjects();
}

// Works as a toggle: a call while open closes the window through SetPage(0), which also frees the
// held outfit, and sends nothing to the server. The three frames get the same position, so a page
// change does not make the dialogue jump.
void InterNpc_OrgWear_Requital::ShowAtNpc(int32_t npc, int x, int y) {
    npcNumber = npc;
    if (open) {
        open = 0;
        visible = 0;
        SetPage(0);
        return;
    }
    open = 1;
    visible = 1;
    for (InterWindow* f : {outfitFrame, choiceFrame, box}) {
        f->x = x;
        f->y = y;
    }
    SetPage(1);
}

void InterNpc_OrgWear_Requital::ShowBox(bool show, bool buttons) {
    ShowFrame(box, show);
    for (ButtonClass* b : boxButtons)
        if (b)
            b->visible = buttons ? 1 : 0;
}

// Works in two steps: the old page's frame is put away according to page, then the new one is set
// up according to n. page must still hold the old value during the first switch.
void InterNpc_OrgWear_Requital::SetPage(int n) {
    switch (page) {
        case 1: ShowFrame(outfitFrame, false); break;
        case 3: ShowFrame(choiceFrame, false); break;
        // Leaving page 4 hides just the buttons. The box and its text stay up for page 5, which
        // has no setup of its own, and the player waits with nothing to click. A move from 4 to
        // any other page has to hide the box itself.
        case 4:
            for (ButtonClass* b : boxButtons)
                b->visible = 0;
            break;
        case 2:
        case 5: ShowFrame(box, false); break;
        default: break;
    }
    page = n;
    switch (n) {
        case 0:
            if (ItemClass* held = AsItem(outfit->At(0))) {
                // linkValue holds the bag slot the copy came from. It has to be read before
                // EmptySlot drops the copy.
                const int slot = static_cast<int>(held->linkValue);
                // The id is compared because the bag slot may hold a different item by now, whose
                // mark must not be touched.
                if (ItemClass* bag = item_care::BagItem(slot); bag && bag->itemId == held->itemId)
                    bag->inUseMark = 0;
            }
            EmptySlot(outfit, 0);
            return;
        case 1: ShowFrame(outfitFrame, true); return;
        case 2:
            boxText->SetText(MainTextTable().GetText(2597), false);
            ShowBox(true, true);
            return;
        case 3:
            // Each entry to the choice page starts with nothing selected, so an earlier pick
            // cannot carry over.
            chosen = 0;
            for (ButtonClass* b : options)
                b->SetImage(kOptionOffImage);
            ShowFrame(choiceFrame, true);
            return;
        case 4: {
            // Repeats the label text of the chosen option, which is filled into the format text
            // 2598.
            const char* label = chosen == 1   ? MainTextTable().GetText(2595)
                                : chosen == 2 ? MainTextTable().GetText(2596)
                                              : "";
            FormatStaticText(boxText, false, MainTextTable().GetText(2598), label);
            ShowBox(true, true);
            return;
        }
        default: return;
    }
}

void InterNpc_OrgWear_Requital::SendNpcClose() {
    SendServiceClose(npcNumber);
}

// Releases the outfit before the close goes out. It suits pages 1 to 3; from page 4 the box would
// remain on screen.
void InterNpc_OrgWear_Requital::EndTalk() {
    SetPage(0);
    SendNpcClose();
}

// Sends the id and bag slot saved when page 1 was confirmed, not the slot's present content. Bytes
// 8 and 9 stay zero from the initializer, and the 16 at offset 4 equals the packet's 22 bytes less
// the first six.
void InterNpc_OrgWear_Requital::Send() {
    uint8_t packet[22] = {};
    PutLE(packet, static_cast<uint16_t>(item_care::OwnId()), 2);
    PutLE(packet + 2, kOutfitExchangeOpcode, 2);
    PutLE(packet + 4, 16, 2);
    PutLE(packet + 6, 11, 2);
    PutLE(packet + 10, outfitId, 8);
    PutLE(packet + 18, outfitSlot, 2);
    PutLE(packet + 20, static_cast<uint16_t>(chosen), 2);
    item_care::Send(packet, sizeof packet);
    LogLine("outfit exchange request : option %d", chosen);
}

// The checks run in order, so an item with timeKind 1 or 2 gets its message whatever list it came
// from, while other items from outside the bag are ignored silently.
void InterNpc_OrgWear_Requital::PlaceOutfit(const ItemClass& item, int sourceList, int bagSlot) {
    if (item.timeKind == 1 || item.timeKind == 2) {
        SysLine(2509);
        return;
    }
    if (sourceList != GridList::kBag)
        return;
    if (item.partCode != 9) {
        SysLine(2594);
        return;
    }
    // Both ends of the id range are refused: 900000 and 1799999 fail, 1800000 passes unless
    // variantB is set.
    if ((item.itemId >= 900000 && item.itemId <= 1799999) || item.variantB) {
        SysLine(2509);
        return;
    }
    // The previous outfit's mark is cleared before the new one is set. Dropping the same bag item
    // again therefore ends with it marked; the reverse order would leave it unmarked.
    if (ItemClass* held = AsItem(outfit->At(0))) {
        if (ItemClass* bag = item_care::BagItem(static_cast<int>(held->linkValue)))
            bag->inUseMark = 0;
        EmptySlot(outfit, 0);
    }
    ItemClass* icon = ItemClass::ItemClassFromId(item.itemId, item.serial, 1, 0);
    for (int i = 0; i < kItemOptionSlots; ++i)
        icon->options[i] = item.options[i];
    // Remembers the source slot; SetPage uses it to clear the mark and OnMessage copies it into
    // the request.
    icon->linkValue = static_cast<uint64_t>(bagSlot);
    if (!outfit->InsertSlot(icon, 0)) {
        delete icon;
        return;
    }
    // Marked only once the copy is in the slot, so a refused insert leaves the bag item usable.
    if (ItemClass* bag = item_care::BagItem(bagSlot))
        bag->inUseMark = 1;
}

intptr_t InterNpc_OrgWear_Requital::OnMessage(int kind, intptr_t param, intptr_t extra) {
    if (kind == 1006) {
        // One delivery of each packet: the box's forwarded copy when the box forwards to the
        // window, else Receive's own. Acting on both would end the talk twice.
        const intptr_t wanted = NpcWindowTakesForward(NpcServiceWindow::kOutfitExchange) ? 1 : 0;
        int length = 0;
        const uint8_t* p = HandedPacket(param, extra, wanted, &length, kOutfitAnswerOpcode);
        if (!p)
            return 1;
        // The result is two bytes at offset 8, hence the minimum length of 10. A shorter answer
        // still ends the talk, just without the message.
        if (length >= 10 && packet_fields::U16(p, 8) == 3)
            SysLine(1325);
        SendNpcClose();
        return 1;
    }
    if (kind != 1012)
        return 1;
    const int id = static_cast<int>(param);
    // Ids count only on the page they belong to. Pages 0 and 5 fall to the default, so clicks do
    // nothing while idle or waiting for the answer.
    switch (page) {
        case 1:
            if (id == 0) {
                // With an empty slot the confirm button does nothing and page 1 stays.
                if (ItemClass* held = AsItem(outfit->At(0))) {
                    outfitId = held->itemId;
                    outfitSlot = static_cast<uint16_t>(held->linkValue);
                    SetPage(2);
                }
            } else if (id == 1 || id == 2) {
                EndTalk();
            }
            return 1;
        case 2:
            if (id == 20)
                SetPage(3);
            else if (id == 21 || id == 22)
                EndTalk();
            return 1;
        case 3:
            if (id == 13 || id == 14) {
                // Maps button 13 to option 1 and button 14 to option 2, the value Send writes.
                chosen = static_cast<int16_t>(id - 12);
                options[0]->SetImage(chosen == 1 ? kOptionOnImage : kOptionOffImage);
                options[1]->SetImage(chosen == 2 ? kOptionOnImage : kOptionOffImage);
            } else if (id == 10) {
                if (chosen)
                    SetPage(4);
            } else if (id == 11 || id == 12) {
                EndTalk();
            }
            return 1;
        case 4:
            if (id == 20) {
                // Going to page 5 right after sending hides the buttons and stops page 4 from
                // handling a second click, so one confirmation gives one request.
                Send();
                SetPage(5);
            } else if (id == 21 || id == 22) {
                // EndTalk is not enough here, since leaving page 4 keeps the box visible; it is
                // hidden explicitly before the close is sent.
                SetPage(0);
                ShowFrame(box, false);
                SendNpcClose();
            }
            return 1;
        default:
            return 1;
    }
}
