/*
 * Runs the exchange of one costume through a special item. CheckUseItem remembers the used item
 * and opens the frame, DropItem puts a copy of a bag costume into the single slot, and SendRequest
 * names both to the server. The real items stay where they are and only carry an in-use mark
 * meanwhile. An answer or a cancel calls Show(0, 0) and then ReleaseCostume; both are needed,
 * since the first clears the used item's state and the second the costume's.
 */
#include "windows/items/InterCoatChange.h"
#include "windows/manager/IFManager.h"

#include <string>

#include "framework/Log.h"
#include "net/PacketDispatcher.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/items/BagList.h"
#include "windows/items/EnhanceCommon.h"
#include "windows/items/ItemUseArgs.h"
#include "windows/items/LooksLinks.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ItemUse.h"
#include "windows/slots/ListCtrl.h"

const char* const kCoatChangeFrameImage = "..\\datas\\interface\\data\\Coat_Change_Win.bmp";

namespace {

using namespace looks;

constexpr int kKeyClass = 120;
constexpr int kCostumeKind = 5;

// A link that was not set counts as a no.
bool Asks(const std::function<bool()>& f) {
    return f && f();
}

// Marks by item id in the bag and the pet bag alike, so clearing does not depend on which of them
// the item was used from.
void MarkBoth(uint64_t id, uint8_t mark) {
    MarkAll(BagList, kBagSlotTotal, id, mark);
    MarkAll(FindGrid(GridList::kPetInventory), kPetInventorySlotTotal, id, mark);
}

}  // namespace

int CoatChangeResultText(int result, int64_t costumeId) {
    switch (result) {
        case 0: {
            // Takes the thirteenth digit from the right: 2001000000000 / 1000000000000 is 2, which
            // gives text 1166. An id of 0, or one with another digit there, gives no line.
            const int64_t digit = (costumeId / 1000000000000LL) % 10;
            return digit == 1 ? 1165 : digit == 2 ? 1166 : 0;
        }
        case 1:
            return 1196;
        case 3:
            return 1169;
        case 4:
            return 1170;
        case 5:
            return 1171;
        case 7:
            return 1172;
        case -1:
        case 2:
        case 6:
            return 1164;
        default:
            return 0;
    }
}

InterCoatChange::InterCoatChange(IFManager* owner) : manager(owner) {
    classId = 14;
    SetLayer(14);
    this->owner = owner;
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    int w = 0, h = 0;
    UiShell().ImageFileSize(kCoatChangeFrameImage, &w, &h);
    // Placed to the right of the middle: a screen 1024 wide puts the left edge at 612.
    frame = CreateFrameWindow(this, static_cast<float>(sw / 2 + 100),
                              static_cast<float>((sh - h) / 2), kCoatChangeFrameImage, 0, 0, 0, 1);
    frame->owner = this;
    AddFrameKeyHandler(kKeyClass, frame);
    // Position in the frame, picture and click id; OnMessage sends the request on 99 and cancels
    // on 98.
    const struct {
        int x, y;
        const char* image;
        int id;
    } buttons[] = {
        {66, 151, "..\\datas\\interface\\DATA\\npc_collate_btn.bmp", 99},
        {143, 151, "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp", 98},
        {0, 0, "..\\datas\\interface\\data\\NameChange_Btn.bmp", 97},
    };
    for (const auto& b : buttons) {
        ButtonClass* button = CreateImageButton(this, frame, static_cast<float>(b.x),
                                                static_cast<float>(b.y), b.image, b.id, 0, 0);
        UiShell().AddKeyHandler(kKeyClass, button);
    }
    static const int32_t xy[2] = {112, 69};
    grid = enhance::MakeSlotGrid(this, frame, kCoatChangeListId, 1, xy, kCostumeKind);
}

InterCoatChange::~InterCoatChange() {
    HideFrames({frame});
    DeleteOwnedObjects();
}

bool InterCoatChange::FrameShown() const {
    return frame && frame->visible;
}

int InterCoatChange::CheckUseItem(uint64_t itemId, int slot, int listId) {
    if (usedSlot != kNoUse) {
        Line(929);
        return 0;
    }
    const ItemUseLinkSet& links = ItemUseLinks();
    if (Asks(links.tradeOpen) || Asks(links.npcDialogueOpen))
        return 0;
    if (slot < 0 || slot >= SlotsOf(listId)) {
        LogLine("coat change CheckUseItem slot error : %d ", slot);
        return 0;
    }
    usedSlot = slot;
    usedItemId = itemId;
    Show(0, 1);
    // Another list id leaves the source as it was; SendRequest later picks the packet's header id
    // by it.
    if (listId == GridList::kBag || listId == GridList::kPetInventory)
        sourceListId = listId;
    LogLine("costume change shown : list %d slot %d", sourceListId, slot);
    ListCtrl* list = ListOf(sourceListId);
    // The marks are set only if the used slot really holds something; the window is already open
    // by then.
    if (!list || !list->At(slot))
        return 0;
    MarkBoth(itemId, 1);
    return 0;
}

// Places a copy with count 1, so the bag keeps its own object. The slot grid holds the copy until
// ReleaseCostume deletes it.
void InterCoatChange::DropItem(int bagSlot, uint64_t costumeId, uint64_t serial) {
    if (bagSlot < 0 || bagSlot >= kBagSlotTotal) {
        LogLine("DropItem slot error");
        return;
    }
    auto* bagItem = BagList ? dynamic_cast<ItemClass*>(BagList->At(bagSlot)) : nullptr;
    if (grid->At(0))
        return;  // one costume at a time: the placed one keeps its mark
    ItemClass* item = ItemClass::ItemClassFromId(costumeId, serial, 1, 0);
    // The bag slot must still hold this very item id before it is marked and its options are
    // copied; otherwise the copy stays without options.
    if (bagItem && bagItem->itemId == costumeId) {
        bagItem->inUseMark = 1;
        for (int i = 0; i < kItemOptionSlots; ++i)
            item->options[i] = bagItem->options[i];
    }
    // Kept for the request and for finding the bag item again when its mark is taken off.
    costumeSlot = bagSlot;
    grid->InsertSlot(item, 0);
    LogLine("costume placed : slot %d item %llu", bagSlot,
            static_cast<unsigned long long>(costumeId));
}

// The first argument is unused. Hiding also ends the use by clearing the marks, usedSlot and
// usedItemId, but leaves the costume in the slot, so callers follow it with ReleaseCostume.
void InterCoatChange::Show(int, int show) {
    // The slot grid and the buttons take clicks (and draw) only while their owner is visible,
    // not only its frame: without this a costume could never be put into the slot.
    visible = show ? 1 : 0;
    if (show) {
        frame->visible = 1;
        if (WindowManager* wm = TheWindowManager())
            wm->ShowWindow(frame, true);
        return;
    }
    MarkBoth(kCoatChangeItemId, 0);
    frame->visible = 0;
    if (WindowManager* wm = TheWindowManager())
        wm->HideWindow(frame);
    usedSlot = kNoUse;
    usedItemId = 0;
}

// Does no harm on an empty slot, where it only resets costumeSlot.
void InterCoatChange::ReleaseCostume() {
    if (auto* costume = dynamic_cast<ItemClass*>(grid->At(0))) {
        auto* bagItem = BagList ? dynamic_cast<ItemClass*>(BagList->At(costumeSlot)) : nullptr;
        // The bag may have changed since the drop, so the mark is removed only if the same item id
        // is still there.
        if (bagItem && bagItem->itemId == costume->itemId)
            bagItem->inUseMark = 0;
        delete grid->objects[0];
        // Cleared right after the delete so that the grid is not left with a pointer to a freed
        // object.
        grid->objects[0] = nullptr;
    }
    costumeSlot = kNoUse;
}

// Sends nothing while the slot is empty. The window stays open until OnUseAnswer closes it.
void InterCoatChange::SendRequest() {
    auto* costume = dynamic_cast<ItemClass*>(grid->At(0));
    if (!costume)
        return;
    ItemUseArgs args;
    args.Clear();
    args.flags = ItemUseFlag::kSlots | ItemUseFlag::kItemIds;
    args.itemId = static_cast<int64_t>(usedItemId);
    args.slot = static_cast<int16_t>(usedSlot);
    args.slotCount = 1;
    args.slots[0] = static_cast<int16_t>(costumeSlot);
    args.itemIdCount = 1;
    args.itemIds[0] = static_cast<int64_t>(costume->itemId);
    args.result = -1;
    const int own = OwnId();
    // An item used from the pet bag is sent under the pet's id, 40000 plus twice the player's:
    // player 25 sends 40050.
    const int header = sourceListId == GridList::kBag ? own : 40000 + 2 * own;
    uint8_t packet[6 + kItemUseMaxBlock];
    const int size = BuildItemUsePacket(args, static_cast<uint16_t>(header), packet);
    Send(packet, size);
    LogLine("costume change sent : slot %d costume slot %d item %llu", usedSlot, costumeSlot,
            static_cast<unsigned long long>(costume->itemId));
}

// Takes only an answer headed with the player's own id and carrying kCoatChangeItemId, since other
// item uses share the opcode. Whatever the result, the window then closes.
void InterCoatChange::OnUseAnswer(const uint8_t* p, int length) {
    if (!p || length < 6 || U16(p, 0) != OwnId())
        return;
    const int payload = U16(p, 4);
    // The declared payload must lie within what was received: 40 bytes leave room for at most 34
    // after the header.
    if (payload > length - 6)
        return;
    ItemUseArgs args;
    args.result = -1;
    args.Clear();
    if (!args.Read(p + 6, payload) || static_cast<uint64_t>(args.itemId) != kCoatChangeItemId)
        return;
    LogLine("costume change result : %d", args.result);
    // Without an item id in the answer 0 is passed, and a text of 0 posts nothing.
    if (const int text = CoatChangeResultText(args.result, args.itemIdCount > 0 ? args.itemIds[0]
                                                                            : 0))
        Line(text);
    Show(0, 0);
    ReleaseCostume();
}

intptr_t InterCoatChange::OnMessage(int kind, intptr_t param, intptr_t extra) {
    if (kind == 1006) {
        if (extra != 1 || !param)
            return 1;
        const auto* p = reinterpret_cast<const uint8_t*>(param);
        const int length = ReceivedPacketLength();
        if (length >= 6 && U16(p, 2) == kItemUseOpcode)
            OnUseAnswer(p, length);
        return 1;
    }
    if (kind == UiMessageKind::kClick && FrameShown()) {
        // Change does nothing until a costume lies in the slot.
        if (param == 99 && grid->At(0))
            SendRequest();
        else if (param == 98) {
            Show(0, 0);
            ReleaseCostume();
            Line(1396);
        }
    }
    return 1;
}
