/*
 * Runs the window in which the player takes invested skill points back, from the use of the item
 * to the server's answer. CheckUseItem records bag, slot and id, marks the items and opens the
 * window through Show, which has FillSlots list the learned skills. Each slot click moves one
 * point from invested to taken; OK sends the taken points, and the answer, handled in a method of
 * the status window, updates the item and closes this window. pendingSlot ties the steps together:
 * while it is set, another use is refused. The character record is only read here.
 */
#include "windows/status/InterStatusReply.h"

#include <cstdio>
#include <cstring>

#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/ObjectMessage.h"
#include "net/PacketFields.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/WindowPositions.h"
#include "windows/items/BagList.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/MugongClass.h"
#include "windows/status/InterStatus.h"
#include "windows/status/StatusCommon.h"

using namespace status_common;

namespace {

constexpr const char* kFrameImage = "..\\datas\\interface\\DATA\\status_reply.bmp";
constexpr const char* kSizeImage = "..\\datas\\interface\\DATA\\inventory_box_item.bmp";
constexpr const char* kSlotImage = "..\\datas\\interface\\data\\status_reply_btn.bmp";
constexpr const char* kPressedImage = "..\\datas\\interface\\DATA\\status_btn_learn.bmp";
constexpr const char* kOkImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
constexpr int kKeyClass = 120;
constexpr int kColumnX[5] = {20, 66, 112, 158, 204};
constexpr int kIconY[4] = {88, 155, 222, 289};
constexpr int kButtonY[4] = {123, 189, 257, 325};
constexpr int kTextY[4] = {123, 190, 257, 324};
constexpr int kOk = 99, kCancel = 98, kFirstSlotButton = 5;
constexpr int kRequestOpcode = 4097;
// 12 bytes for item id and bag slot plus 4 bytes for each of the 20 slots: 12 + 80 = 92.
constexpr int kRequestPayload = 92;
// Result code 2, slot 2, serial 8, item id 8 and remaining count 2 bytes make 22, counted after
// the 6-byte header.
constexpr int kResultSize = 22;

ListCtrl* PetBag() {
    return FindGrid(kResetPetBag);
}

InterStatusReply* ReplyWindow() {
    return g_pIFManager ? dynamic_cast<InterStatusReply*>(
                              g_pIFManager->Window(InterfaceWindowSlot::kInterStatusReply))
                        : nullptr;
}

}  // namespace

// Works by id rather than by slot, so several stacks of the same item in either bag are marked and
// released together.
void MarkResetItems(uint64_t id, bool mark) {
    for (int i = 0; i < kBagSlotTotal; ++i)
        if (ItemClass* item = ItemAt(BagList, i); item && item->itemId == id)
            item->inUseMark = mark ? 1 : 0;
    for (int i = 0; i < kPetInventorySlotTotal; ++i)
        if (ItemClass* item = ItemAt(PetBag(), i); item && item->itemId == id)
            item->inUseMark = mark ? 1 : 0;
}

InterStatusReply::InterStatusReply(int x, int y, int openFlag, OBJECT* manager,
                                   WindowPosEntry* entry)
    : entry_(entry) {
    classId = 14;
    SetLayer(14);
    owner = manager;
    int w = 0, h = 0;
    UiShell().ImageFileSize(kSizeImage, &w, &h);
    KeepSavedPlaceOnScreen(x, y, w, h);
    // The window shares its saved place with the quest window, whose open flag that entry keeps:
    // it opens only from its item, so it starts hidden whatever the entry says and never writes
    // the flag back (an empty reset window over the world at entry hid what lay under it).
    (void)openFlag;
    frame = CreateFrameWindow(this, static_cast<float>(x), static_cast<float>(y + 20), kFrameImage,
                              0, 0, 0, 1);
    AddFrameKeyHandler(kKeyClass, frame);
    int bw = 0, bh = 0;
    UiShell().ImageFileSize("..\\datas\\interface\\DATA\\status_reply_btn.bmp", &bw, &bh);
    int32_t xy[2 * kResetSlots];
    // Five columns by four rows. Slot 7 gives c = 2 and r = 1: icon at (112, 155), button at (112,
    // 189) with id 12, text at (123, 190).
    for (int k = 0; k < kResetSlots; ++k) {
        const int c = k % 5, r = k / 5, sx = kColumnX[c];
        xy[2 * k] = sx;
        xy[2 * k + 1] = kIconY[r];
        ButtonClass* b = CreateButtonImagesOnPage(this, frame, static_cast<float>(sx),
                                                  static_cast<float>(kButtonY[r]), kSlotImage,
                                                  nullptr, kPressedImage, kFirstSlotButton + k, 0, 0);
        b->SetRect(sx, kButtonY[r], sx + bw, kButtonY[r] + bh);
        UiShell().AddKeyHandler(kKeyClass, b);
        slotButtons[k] = b;
        slotTexts[k] = CreateTextBox(this, frame, static_cast<float>(sx + 11),
                                     static_cast<float>(kTextY[r]), 21, 10, "0", 1, 0);
    }
    list = new ListCtrl(0, kResetSlots, this);
    // The list receives the addresses of the frame's coordinates, not their values, so the frame
    // has to exist before this.
    list->LinkParent(&frame->x, &frame->y);
    list->SetSlotRectsSized(xy, kResetSlots, 32, 32);
    list->listId = 3;
    list->heldKind = 6;
    list->ownerFrame = frame;
    frame->AddControlToPage(0, list);
    pointsText = CreateTextBox(this, frame, 116, 50, 59, 14, "0", 1, 0);
    okButton = CreateImageButton(this, frame, 65, 401, kOkImage, kOk, 0, 0);
    cancelButton = CreateImageButton(this, frame, 147, 401, kCancelImage, kCancel, 0, 0);
    UiShell().AddKeyHandler(kKeyClass, okButton);
    UiShell().AddKeyHandler(kKeyClass, cancelButton);
}

InterStatusReply::~InterStatusReply() {
    HideFrames({frame});
    DeleteOwnedObjects();
}

bool InterStatusReply::Shown() const {
    return frame && frame->visible;
}

int InterStatusReply::CheckUseItem(uint32_t idLow, uint32_t idHigh, int slot, int useBag) {
    if (pendingSlot != kResetNoSlot) {
        SysLine(929);
        return 0;
    }
    pendingSlot = static_cast<int16_t>(slot);
    ListCtrl* source = BagList;
    if (useBag == kResetInventoryBag) {
        bag = kResetInventoryBag;
    } else if (useBag == kResetPetBag) {
        bag = kResetPetBag;
        source = PetBag();
    }
    const uint64_t id = (static_cast<uint64_t>(idHigh) << 32) | idLow;
    if (source && pendingSlot >= 0 && pendingSlot < source->slotCount && source->At(pendingSlot))
        MarkResetItems(id, true);
    // Must be set before Show, which derives the required and the available points from it.
    itemId = id;
    Show(true);
    return 0;
}

void InterStatusReply::Show(bool show) {
    // Returning here leaves pendingSlot set. The next update message finds a pending slot without
    // a shown window and calls ClearMarks, which releases the item.
    if (Ask<bool>(StatusWindowLinks().personalShopBusy, false) ||
        Ask<bool>(InterfaceWorld().abilityResetMode, false) || !frame)
        return;
    WindowManager* wm = TheWindowManager();
    if (frame->visible) {
        if (show)
            return;
        // Closing discards the choice. taken is zeroed nowhere else, so without this the next
        // opening would send points picked in an earlier one.
        std::memset(invested, 0, sizeof invested);
        std::memset(taken, 0, sizeof taken);
        pointsLeft = 0;
        frame->visible = 0;
        if (wm)
            wm->HideWindow(frame);
        pendingSlot = kResetNoSlot;
        sending = false;
        return;
    }
    if (!show)
        return;
    int sum = 0;
    for (int i = 0; i < 2 * kLearnEntries; ++i)
        sum += InvestedPoints(OwnCharacterInfo(), i);
    const int needs = itemId == kStatusResetOne ? 1 : 5;
    if (sum < needs) {
        SysLine(955);
        MarkResetItems(kStatusResetFive, false);
        MarkResetItems(kStatusResetOne, false);
        pointsLeft = 0;
        pendingSlot = kResetNoSlot;
        return;
    }
    for (int k = 0; k < kResetSlots; ++k)
        slotTexts[k]->SetNumber(invested[k]);
    pointsLeft = itemId == kStatusResetFive ? 5 : 1;
    pointsText->SetNumber(pointsLeft);
    frame->visible = 1;
    if (wm)
        wm->ShowWindow(frame, true);
    // The frame already counts as shown, so only a null packet gets past the check at the top of
    // FillSlots.
    FillSlots(nullptr);
    LogLine("status reset window opened: %d points to take back", pointsLeft);
}

void InterStatusReply::FillSlots(const uint8_t* packet) {
    // The packet's content is not read; a non-null pointer just means the call came from the
    // server. Refilling an open window would restore invested while taken and pointsLeft kept the
    // player's clicks.
    if (Shown() && packet)
        return;
    list->Clear();
    std::memset(invested, 0, sizeof invested);
    const CharacterInfo& own = OwnCharacterInfo();
    int k = 0;
    for (int page = 0; page < 2; ++page) {
        // k advances only when an icon was inserted, so the skills of both pages stand without
        // gaps. With three skills on the first page, the second page starts at slot 3. Skills
        // beyond the 20 slots are not listed.
        for (int j = 0; j < kLearnEntries && k < kResetSlots; ++j) {
            const LearnEntry e = LearnEntryOf(own, page, j);
            if (e.skillId == 0)
                continue;
            // The invested bytes of the two pages follow each other: page 1, entry 2 is index 17.
            const int v = InvestedPoints(own, kLearnEntries * page + j);
            SkillClass* icon = SkillClass::SkillClassFromId(e.skillId, static_cast<uint16_t>(j), v);
            // A refused icon still belongs to this method and is deleted; the slot number stays
            // free for the next skill.
            if (!list->InsertSlot(icon, k)) {
                delete icon;
                continue;
            }
            invested[k] = v;
            icon->available = v != 0 ? 1 : 0;
            slotTexts[k]->SetNumber(v);
            ++k;
        }
    }
}

void InterStatusReply::ClearMarks() {
    ListCtrl* source = BagList;
    if (bag != kResetInventoryBag) {
        bag = kResetPetBag;
        source = PetBag();
    }
    // The id to release is read from the item in the pending slot, so this has to run while
    // pendingSlot is still set.
    if (!source || pendingSlot < 0 || pendingSlot >= source->slotCount)
        return;
    if (ItemClass* item = ItemAt(source, pendingSlot)) {
        MarkResetItems(item->itemId, false);
        pendingSlot = kResetNoSlot;
    }
}

void InterStatusReply::StatusResetRequest() {
    uint8_t p[6 + kRequestPayload] = {};
    // The sender id tells the bags apart: for OwnId 100 the inventory sends 100 and the pet bag
    // 40200. Only the low 16 bits go out.
    const int id = bag == kResetInventoryBag ? OwnId() : 40000 + 2 * OwnId();
    PutLE(p, 0, static_cast<uint16_t>(id), 2);
    PutLE(p, 2, kRequestOpcode, 2);
    PutLE(p, 4, kRequestPayload, 2);
    PutLE(p, 6, itemId & 0xFFFFFFFFu, 4);
    PutLE(p, 10, itemId >> 32, 4);
    PutLE(p, 14, static_cast<uint32_t>(pendingSlot), 4);
    int e = 0;
    // Slots without a taken point are skipped and the entries packed from offset 18: 3 points from
    // slot 0 and 2 from slot 4 fill offsets 18 and 22. The unused rest stays zero.
    for (int k = 0; k < kResetSlots; ++k) {
        if (taken[k] == 0)
            continue;
        SlotObject* icon = list->At(k);
        PutLE(p, 18 + 4 * e, icon ? static_cast<uint16_t>(icon->itemId) : 0, 2);
        p[18 + 4 * e + 2] = static_cast<uint8_t>(taken[k]);
        ++e;
    }
    Send(p, sizeof p);
    sending = true;
}

void InterStatusReply::OnSlotClick(int k) {
    // Every click keeps invested plus taken of a slot constant, and pointsLeft limits the clicks
    // over all slots. There is no way to undo a single click; cancelling drops them all.
    if (!list->At(k) || invested[k] <= 0 || pointsLeft <= 0)
        return;
    --invested[k];
    --pointsLeft;
    ++taken[k];
    slotTexts[k]->SetNumber(invested[k]);
    pointsText->SetNumber(pointsLeft);
}

intptr_t InterStatusReply::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kDraw:
            // A slot without a skill loses its button for good.
            if (Shown())
                for (int k = 0; k < kResetSlots; ++k)
                    if (!list->At(k) || list->At(k)->itemId == 0)
                        slotButtons[k]->shown = false;
            return 1;
        case UiMessageKind::kUpdate:
            if (entry_ && frame) {
                entry_->x = frame->x;
                entry_->y = frame->y;
            }
            // Catches uses whose window did not open, so that the item does not stay marked.
            if (!Shown() && pendingSlot != kResetNoSlot)
                ClearMarks();
            return 1;
        case ObjectMessageKind::kServerPacket:
            if (extra == 1) {
                const auto* p = reinterpret_cast<const uint8_t*>(param);
                const int length = ReceivedLength(p);
                if (length >= 6) {
                    // Any of these four opcodes refreshes the hidden list from the character
                    // record.
                    const uint16_t op = packet_fields::U16(p, 2);
                    if (op == 105 || op == 106 || op == 107 || op == 134)
                        FillSlots(p);
                }
            }
            return 1;
        case UiMessageKind::kClick:
            if (!Shown())
                return 1;
            if (param >= kFirstSlotButton && param < kFirstSlotButton + kResetSlots) {
                OnSlotClick(static_cast<int>(param) - kFirstSlotButton);
            } else if (param == kOk) {
                if (pointsLeft != 0)
                    SysLine(954);
                else if (!sending && pendingSlot >= 0 && pendingSlot < kBagSlotTotal)
                    StatusResetRequest();
            } else if (param == kCancel) {
                // ClearMarks comes first because Show(false) resets pendingSlot, which it needs to
                // find the item.
                ClearMarks();
                Show(false);
                SysLine(1396);
            }
            return 1;
        case ObjectMessageKind::kScreenSizeChanged: {
            PullFrameOnScreen(frame, frame->width, frame->height);
            return 1;
        }
        default:
            return 1;
    }
}

// ---- answer 4098, run by the status window ----------------------------------------------------

void InterStatus::OnStatusResetResult(const uint8_t* packet, int length) {
    if (length < 6 + kResultSize)
        return;
    // Both ids are released whatever the result, so a refused request does not leave items marked.
    MarkResetItems(kStatusResetFive, false);
    MarkResetItems(kStatusResetOne, false);
    InterStatusReply* reply = ReplyWindow();
    const int kindOf = static_cast<int>(GetLE(packet, 6, 2));
    if (kindOf == 1) {
        const int slot = static_cast<int>(GetLE(packet, 8, 2));
        const uint64_t serial = GetLE(packet, 10, 8);
        const uint64_t id = GetLE(packet, 18, 8);
        // Read as a signed 16-bit value before widening, so 0xFFFF becomes -1 rather than 65535.
        const int64_t left = static_cast<int16_t>(GetLE(packet, 26, 2));
        // The slot belongs to the bag the item was used from: 66 slots, or 16 for the pet bag.
        const bool petBag = reply && reply->bag == kResetPetBag;
        ListCtrl* source = petBag ? PetBag() : BagList;
        const int size = petBag ? kPetInventorySlotTotal : kBagSlotTotal;
        if (slot >= size) {
            LogLine("CmdPremiumUseRestore slot error :%d", slot);
            return;
        }
        ItemClass* item = ItemAt(source, slot);
        // Id and serial must both match, since the slot may hold a different item by the time the
        // answer arrives.
        if (item && item->itemId == id && item->serial == serial) {
            item->count = left;
            if (left == 0) {
                // The slot is emptied before the delete so that the list does not keep a pointer
                // to a freed item.
                source->objects[slot] = nullptr;
                delete item;
            }
            SysLine(952);
        }
    } else if (kindOf == 2 || kindOf == 3 || kindOf == 99) {
        SysLine(953);
    }
    if (reply) {
        reply->Show(false);
        // Needed after Show(false), which returns without resetting pendingSlot and sending when
        // the window is already hidden or the shop is busy.
        reply->EndPending();
    }
}
