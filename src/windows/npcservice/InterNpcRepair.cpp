/*
 * Runs item repair at an NPC and shows the durability warning, using three frames that the
 * constructor builds. A click sends a mode and a step, and the record that comes back in
 * OnRepairResult decides what changes: mode 2 concerns the one item in the slot, mode 1 all items.
 * The slot, its two texts and the in-use marks in the bag belong together and are emptied together
 * by ClearRepairSlot. The warning runs apart from this: ShowDurabilityWarning sets its kind, the
 * update message sets the blink flag and the draw message paints the icon.
 */
#include "windows/npcservice/InterNpcRepair.h"

#include <cstdio>

#include "app/SoundMgr.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/InterfaceTexture.h"
#include "ui/UiDraw.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/BagList.h"
#include "windows/items/InterInventory.h"
#include "windows/npcservice/InterNPCLock.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/ItemCare.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace {

using item_care::SysLine;
using packet_fields::S32;
using packet_fields::S64;
using packet_fields::U16;
using packet_fields::U64;

using namespace packet_fields;

// Serves both the copy shown in the repair slot and the real bag item after its repair, so both
// take their options and time limit from the server's record.
void ApplyAnswer(ItemClass& item, const NpcRepairRecord& r) {
    const ItemExtraInfo extra = ItemExtraInfo::FromBytes(r.timeLimit, kItemExtraInfoSize);
    item.SetOption(r.options, &extra);
}

void PlayRepairSound() {
    new CSoundSample(kRepairSound, nullptr, kSoundKindEffect);
}

}  // namespace

bool NpcRepairRecord::Read(const uint8_t* p, int length, NpcRepairRecord* out) {
    *out = NpcRepairRecord{};
    // The smallest good packet has 98 bytes, six of header and 92 of record. The record was reset
    // before this test, so a caller that gets false finds the defaults and no remains of an
    // earlier answer.
    if (!p || length < 6 + kRepairRecordSize)
        return false;
    const uint8_t* b = p + 6;
    out->mode = S32(b, 0);
    out->step = S32(b, 4);
    out->error = S32(b, 8);
    out->bagSlot = S32(b, 12);
    out->itemId = U64(b, 16);
    out->cost = S64(b, 24);
    out->second = S32(b, 32);
    // The options begin at byte 36 and the time limit at 56, which leaves room for five options of
    // four bytes; a larger kItemOptionSlots would run into the time limit.
    for (int i = 0; i < kItemOptionSlots; ++i)
        out->options[i] = S32(b, 36 + 4 * i);
    for (size_t i = 0; i < kItemExtraInfoSize; ++i)
        out->timeLimit[i] = b[56 + i];
    return true;
}

InterNpcRepair::InterNpcRepair(OBJECT* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    int w = 0, h = 0;
    UiShell().ImageFileSize(kRepairImage, &w, &h);
    frame = CreateFrameWindow(this, static_cast<float>(UiShell().ScreenWidth() / 2 - w / 2),
                              static_cast<float>(UiShell().ScreenHeight() / 2 - h / 2),
                              kRepairImage, 0, 0, 0, 0);
    AddFrameKeyHandler(120, frame);
    CreateStatic(this, frame, 41, 12, 174, 25, MainTextTable().GetText(4118), 5, 0xFFFFFFFFu,
                 0xFF000000u, 0);
    costText = CreateStatic(this, frame, 134, 340, 90, 15, "", 5, 0xFFFFFFFFu, 0xFF000000u, 0);
    secondText = CreateStatic(this, frame, 134, 358, 90, 15, "", 5, 0xFFFFFFFFu, 0xFF000000u, 0);
    // Ids 40 to 42 return as param of kClick: 40 repairs the item in the slot, 41 takes it out
    // again and 42 ends the talk.
    CreateImageButton(this, frame, 64, 411, kCollateButtonImage, 40, 0, 0);
    CreateImageButton(this, frame, 141, 411, kCancelButtonImage, 41, 0, 0);
    CreateImageButton(this, frame, 228, 5, kNpcCloseImage, 42, 0, 0);
    slot = new ListCtrl(0, 1, this);
    // The slot gets the addresses of the frame's coordinates, not their values, so it can follow a
    // moved frame; the addresses hold only while the frame exists.
    slot->LinkParent(&frame->x, &frame->y);
    const int32_t xy[2] = {113, 153};
    slot->SetSlotRects(xy, 1);
    slot->listId = kRepairSlotList;
    slot->ownerFrame = frame;
    frame->AddControlToPage(0, slot);
    UiShell().AddKeyHandler(120, slot);
    UiShell().AddKeyHandler(1, this);

    int ww = 0, wh = 0;
    UiShell().ImageFileSize(kWarningFrameImage, &ww, &wh);
    warning = CreateFrameWindowRect(this, 0, 0, static_cast<float>(ww), static_cast<float>(wh), 0,
                                    0, 0, 0);
    AddFrameKeyHandler(120, warning);
    // A button without a picture covers the whole warning frame to carry the tooltip. Its id 43
    // has no case of its own in OnMessage, so a click on it has no effect there.
    warningButton = CreateButton(this, warning, 0, 0, static_cast<float>(ww),
                                 static_cast<float>(wh), kNoImagePath, 43, 0);
    PlaceWarning(138);
    brokenIcon = LoadInterfaceTexture(kBrokenIconImage, true);
    wornIcon = LoadInterfaceTexture(kWornIconImage, true);
    BuildConfirmBox();
}

InterNpcRepair::~InterNpcRepair() {
    // The frames are hidden before DeleteOwnedObjects runs, while their pointers are still good.
    ShowServiceFrame(frame, false);
    ShowServiceFrame(box, false);
    ShowServiceFrame(warning, false);
    DeleteOwnedObjects();
}

void InterNpcRepair::BuildConfirmBox() {
    int w = 0, h = 0;
    UiShell().ImageFileSize(kRepairBoxImage, &w, &h);
    box = CreateFrameWindow(this, static_cast<float>((UiShell().ScreenWidth() - w) / 2),
                            static_cast<float>((UiShell().ScreenHeight() - h) / 2),
                            kRepairBoxImage, 0, 0, 0, 0);
    AddFrameKeyHandler(120, box);
    boxText = CreateStatic(this, box, 5, 50, 287, 114, "", 5, 0xFFFFFFFFu, 0xFF000000u, 0);
    CreateImageButton(this, box, 94, 167, kCollateButtonImage, 45, 0, 0);
    // Cancel and the close cross share id 46, because both do no more than hide the box.
    CreateImageButton(this, box, 157, 167, kCancelButtonImage, 46, 0, 0);
    CreateImageButton(this, box, 278, 3, kNpcCloseImage, 46, 0, 0);
}

// Puts the warning fromRight pixels from the right edge and 16 pixels above the main bar,
// measuring both pictures by their files. With a screen 1024 wide, a picture 32 wide and a margin
// of 138, x is 1024 - 32 - 138 = 854.
void InterNpcRepair::PlaceWarning(int fromRight) {
    int ww = 0, wh = 0, bw = 0, bh = 0;
    UiShell().ImageFileSize(kWarningFrameImage, &ww, &wh);
    UiShell().ImageFileSize(kMainBarImage, &bw, &bh);
    warning->x = UiShell().ScreenWidth() - ww - fromRight;
    warning->y = UiShell().ScreenHeight() - wh - bh - 16;
}

bool InterNpcRepair::Shown() const {
    return frame && frame->visible;
}
bool InterNpcRepair::BoxShown() const {
    return box && box->visible;
}
bool InterNpcRepair::WarningShown() const {
    return warning && warning->visible;
}

// The slot is emptied on opening as well as on closing, so no mark from an earlier visit stays in
// the bag. The comparison with Shown() has to stand before ShowServiceFrame, which changes the
// state it reads.
void InterNpcRepair::Show(bool open) {
    ClearRepairSlot();
    if (open != Shown())
        LogLine(open ? "npc repair window shown" : "npc repair window closed");
    visible = open ? 1 : 0;
    OpenInventoryBeside(open);
    ShowServiceFrame(frame, open);
}

// Any value of show other than 1 hides the warning. Kind 0 goes with text 4126 and the broken
// icon, every other kind with text 4125 and the worn icon, so the choice here must agree with
// DrawWarningIcon.
void InterNpcRepair::ShowDurabilityWarning(int kind, int show) {
    if (show != 1) {
        ShowServiceFrame(warning, false);
        warningKind = 0;
        return;
    }
    ShowServiceFrame(warning, true);
    warningKind = kind;
    warningButton->toolTip.Clear();
    warningButton->SplitToolTip(MainTextTable().GetText(kind == 0 ? 4126 : 4125), true);
}

// Fills in just the mode and the step; the item fields stay zero, so the request itself does not
// name the item. The two values lie at record offsets 0 and 4, where NpcRepairRecord::Read looks
// for them in the answer.
void InterNpcRepair::SendRepairRequest(int mode, int step) {
    uint8_t packet[6 + kRepairRecordSize] = {};
    PutLE(packet, static_cast<uint16_t>(item_care::OwnId()), 2);
    PutLE(packet + 2, kRepairOpcode12580, 2);
    PutLE(packet + 4, kRepairRecordSize, 2);
    PutLE(packet + 6, static_cast<uint32_t>(mode), 4);
    PutLE(packet + 10, static_cast<uint32_t>(step), 4);
    item_care::Send(packet, sizeof packet);
}

void InterNpcRepair::ShowRepairError(int code) {
    static const int kTexts[] = {4120, 4122, 4128, 387, 4137, 4147};  // codes -1 .. -6
    // Code -3 gives index 2 and so text 4128. The range test guards the index, and a code outside
    // -1 to -6 prints nothing.
    if (code <= -1 && code >= -6)
        SysLine(kTexts[-code - 1], 12);
}

void InterNpcRepair::ClearRepairSlot() {
    costText->SetText("", false);
    secondText->SetText("", false);
    item_care::ClearBagMasks();
    slot->Clear();
}

void InterNpcRepair::SetBagMask(uint64_t itemId, int bagSlot, uint8_t value) {
    ItemClass* item = item_care::BagItem(bagSlot);
    // An empty slot, or one that holds another item by now, is left alone.
    if (item && item->itemId == itemId)
        item->inUseMark = value;
}

// Gives the repairable items of both lists the value of GetRecShort94() as their durability. It
// returns false without touching an item when the inventory window does not exist, since that
// window tells whether the pouch slots count.
bool InterNpcRepair::RestoreDurability() {
    auto* inv = g_pIFManager ? dynamic_cast<InterInventory*>(
                                   g_pIFManager->Window(InterfaceWindowSlot::kInterInventory))
                             : nullptr;
    if (!inv)
        return false;
    // The loop accepts a null list and stops at the smaller of count and the list's own slot
    // count, so a short list is not read past its end.
    const auto restore = [](ListCtrl* list, int count) {
        for (int i = 0; list && i < count && i < list->slotCount; ++i)
            if (ItemClass* item = AsItem(list->At(i)); item && item->IsRepairable())
                item->SetDurability(static_cast<int16_t>(item->GetRecShort94()));
    };
    restore(BagList, inv->HasPouch() ? kBagSlotTotal : kBagPouchFirstSlot);
    restore(SecondEquipList, kSecondEquipSlotTotal);
    return true;
}

void InterNpcRepair::ResultLines(const NpcRepairRecord& r) {
    SysLine(4124, 9);
    if (r.cost > 0) {
        char cost[64], line[MsgTable::kTextSize];
        FormatThousands(r.cost, cost, sizeof cost);
        std::snprintf(line, sizeof line, "%s%s", cost, MainTextTable().GetText(229));
        item_care::PlainLine(line, 9);
    }
    if (r.second > 0)
        item_care::FormatLine(2120, 9, {r.second});
}

// Acts on the pair of mode and step. For mode 2, step 10 is the quote for one item, 11 its removal
// and 12 its repair; for mode 1, step 13 is the quote for all items and 12 their repair. Mode -1
// carries an error code, and other pairs are just logged.
void InterNpcRepair::OnRepairResult(const uint8_t* p, int length) {
    NpcRepairRecord r;
    if (!NpcRepairRecord::Read(p, length, &r))
        return;
    // Has to come before the steps below, which build an item from this id and compare it whole
    // with the ids in the bag.
    r.itemId = item_care::WithoutStateDigit(r.itemId);
    LogLine("npc repair answer : mode %d step %d slot %d cost %lld", r.mode, r.step, r.bagSlot,
            static_cast<long long>(r.cost));
    if (r.mode == -1) {
        ShowRepairError(r.error);
        ClearRepairSlot();
        return;
    }
    if (r.mode == 2 && r.step == 10) {
        ClearRepairSlot();
        // The slot shows a new item built from the answer, while the real one stays in the bag.
        // linkValue records the bag slot that this copy stands for.
        ItemClass* item = ItemClass::ItemClassFromId(r.itemId, 0, 1, 0);
        ApplyAnswer(*item, r);
        item->linkValue = static_cast<uint64_t>(r.bagSlot);
        // The item belongs to the slot only once it has been added, so a refused one is deleted
        // here.
        if (!slot->AddToFirstFreeSlot(item))
            delete item;
        // Must follow ClearRepairSlot, which would wipe this mark along with the old ones.
        SetBagMask(r.itemId, r.bagSlot, 1);
        char cost[64];
        FormatThousands(r.cost, cost, sizeof cost);
        costText->SetText(cost, false);
        char second[32];
        std::snprintf(second, sizeof second, "%d", r.second);
        secondText->SetText(second, false);
        PlayItemSound(r.itemId, this);
        return;
    }
    if (r.mode == 2 && r.step == 11) {
        ClearRepairSlot();
        return;
    }
    if (r.mode == 2 && r.step == 12) {
        ClearRepairSlot();
        ItemClass* item = item_care::BagItem(r.bagSlot);
        // The new values are applied only if the bag slot still holds the same item; the result
        // lines are printed either way.
        if (item && item->itemId == r.itemId) {
            ApplyAnswer(*item, r);
            PlayRepairSound();
        }
        ResultLines(r);
        return;
    }
    if (r.mode == 1 && r.step == 13) {
        char cost[64];
        FormatThousands(r.cost, cost, sizeof cost);
        // Text 4138 is the format string, so its placeholders must fit a string and then an int,
        // in this order.
        FormatStaticText(boxText, false, MainTextTable().GetText(4138), cost, r.second);
        ShowServiceFrame(box, true);
        return;
    }
    if (r.mode == 1 && r.step == 12) {
        ClearRepairSlot();
        // One record has room for a single item's values, so after a repair of everything the
        // client sets the durabilities itself.
        if (!RestoreDurability()) {
            ObjectDebugPrint("[Warning] DuraItem Info is not updated.");
            LogLine("[Warning] DuraItem Info is not updated.");
        }
        ResultLines(r);
        PlayRepairSound();
    }
}

void InterNpcRepair::DrawWarningIcon() {
    // A kind of -1 is the starting value, before ShowDurabilityWarning has chosen an icon.
    if (!WarningShown() || !blink || warningKind == -1)
        return;
    rozu::cTexture* icon = warningKind == 0 ? brokenIcon : wornIcon;
    DrawTexture(warning->x, warning->y, warning->x + 32, warning->y + 32, icon, 0);
}

intptr_t InterNpcRepair::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kDraw:
            DrawWarningIcon();
            return 1;
        case UiMessageKind::kRelease:
            // Key 1 was registered for this window in the constructor. Its release closes the
            // window without the close request that button 42 sends first.
            if (param == 1 && Shown())
                Show(false);
            return 1;
        case UiMessageKind::kUpdate:
            if (WarningShown())
                blink = (platform::base::GetTickCount() / 100) % 9 < 5;
            return 1;
        case ObjectMessageKind::kServerPacket: {
            // Outside the box's forward list, the window acts on Receive's own delivery.
            const intptr_t wanted = NpcWindowTakesForward(NpcServiceWindow::kRepair) ? 1 : 0;
            int length = 0;
            if (const uint8_t* p = HandedPacket(param, extra, wanted, &length, kRepairResultOpcode))
                OnRepairResult(p, length);
            return 1;
        }
        case UiMessageKind::kClick:
            switch (param) {
                case 40:
                case 41:
                    // With an item in the slot, button 40 sends step 12 and button 41 step 11. An
                    // empty slot sends nothing and prints the text of code -6.
                    if (slot->At(0))
                        SendRepairRequest(2, param == 40 ? 12 : 11);
                    else
                        ShowRepairError(-6);
                    return 1;
                case 42:
                    if (InterNpc* npcBox = TheNpcBox())
                        npcBox->SendNpcClose();
                    Show(false);
                    return 1;
                case 45:
                    SendRepairRequest(1, 12);
                    ShowServiceFrame(box, false);
                    return 1;
                case 46:
                    ShowServiceFrame(box, false);
                    return 1;
                default:
                    return 1;
            }
        case ObjectMessageKind::kScreenSizeChanged:
            PlaceWarning(56);
            return 1;
        default:
            return 1;
    }
}
