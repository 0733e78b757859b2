// A mouse press on a slot grid: the left button picks the object under the mouse up or puts
// the held one down (with Ctrl it goes straight to the open shop, storage, manufacture or
// pouch), the right button uses it, and releasing a held object over nothing throws it away or
// takes it out of the grid it came from. Every registered grid gets every press and decides
// for itself.
#include <cstdio>

#include "app/Cursor.h"
#include "app/CDirectInput.h"
#include "framework/GameDataTables.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/ObjectMessage.h"
#include "ui/EditBox.h"
#include "ui/InterWindow.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/HudLinks.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/UserFiles.h"
#include "windows/slots/DropContext.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ItemUse.h"
#include "windows/slots/ItemUseRules.h"
#include "windows/slots/ItemUseSteps.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/MugongClass.h"
#include "windows/slots/QuickClass.h"
#include "windows/slots/SlotLinks.h"

namespace {

using S = InterfaceWindowSlot;
using itemuse::Line;
using itemuse::Shown;

// Button codes as OnClick receives them; a press with another code is dropped at its first check.
constexpr int kLeft = 120, kRight = 121;

// Entries 29 and 157 are the DirectInput scan codes of the left and right Ctrl keys, and the high
// bit of an entry means the key is down. Without a key table Ctrl counts as not pressed.
bool CtrlDown() {
    const uint8_t* keys = KeyStateTable();
    return keys && ((keys[29] & 0x80) || (keys[157] & 0x80));
}

// The lenient counterpart of BoxOnTop: a missing manager or frame counts as being on top, so a
// click is not refused merely because nobody can answer.
bool TopUnderMouse(const InterWindow* frame) {
    WindowManager* wm = TheWindowManager();
    return !wm || !frame || wm->IsTopUnderCursor(frame);
}

// A box stays open only when it is the top window under the mouse (none without a manager).
bool BoxOnTop(const InterWindow* frame) {
    WindowManager* wm = TheWindowManager();
    return wm && frame && wm->IsTopUnderCursor(frame);
}

// An object that is not an INTERBASE has no visible flag to read and counts as visible; so does a
// null pointer, because the cast then yields null.
bool Visible(const OBJECT* o) {
    const auto* base = dynamic_cast<const INTERBASE*>(o);
    return !base || base->visible;
}

// The window answers with a plain integer that carries the frame's address, hence the cast.
// Callers must expect null, which also results when there is no manager.
InterWindow* FrameOf(InterfaceWindowSlot window, InterfaceQuery query) {
    return g_pIFManager
               ? reinterpret_cast<InterWindow*>(g_pIFManager->Query(window, query))
               : nullptr;
}

// Searches from (inclusive) to to (exclusive), cut off at the grid's own slotCount. A null grid
// and a full range both give -1.
int FirstEmpty(ListCtrl* grid, int from, int to) {
    for (int i = from; grid && i < to && i < grid->slotCount; ++i)
        if (!grid->At(i))
            return i;
    return -1;
}

void ClearHand(Cursor& hand) {
    hand.OnMessage(kCursorMsgDragEnd, 0, 0);
}

bool OnMaps(std::initializer_list<int> maps) {
    const int map = drop::CurrentMap();
    for (int m : maps)
        if (m == map)
            return true;
    return false;
}

// One set mark is enough to tie the item up: LeftPick will not pick it up from the bag, LeftPut
// will not drop onto it and RightUse will not use it.
bool ItemFree(const ItemClass* i) {
    return !i->inUseMark && !i->variantA && !i->extraMark && !i->pouchMark;
}

// Without a window manager BoxOnTop is false, so a visible box is hidden here too; only the
// manager's own bookkeeping is skipped then.
void HideUnlessTop(InterWindow* frame) {
    if (!frame || !frame->visible || BoxOnTop(frame))
        return;
    frame->visible = 0;
    if (WindowManager* wm = TheWindowManager())
        wm->HideWindow(frame);
}

}  // namespace

// Runs for every grid on each press, so the steps before the slot search work even when the mouse
// is nowhere near this grid. After them the slot under the mouse is looked up and the press goes
// to LeftPick (left, empty hand), LeftPut (left, something held) or RightUse (right, empty hand).
// A right press on a slot with something held does nothing.
void ListCtrl::OnClick(int32_t button, intptr_t) {
    // Gate.
    if (button != kLeft && button != kRight)
        return;
    // The grid, its owner object and the owner's frame can be hidden separately, and one hidden
    // level is enough to ignore the press. A missing owner or frame does not block it.
    if (!visible || (owner && !Visible(owner)) || (ownerFrame && !ownerFrame->visible))
        return;
    Cursor* hand = TheCursor();
    if (!hand)
        return;
    const bool chatMode1 =
        g_pIFManager && g_pIFManager->Query(S::kInterChat, InterfaceQuery::kChatMode) == 1;
    // In this chat mode, or with the web window shown, a press only empties the hand; no slot is
    // searched.
    if (chatMode1 || Shown(S::kInterWeb)) {
        ClearHand(*hand);
        return;
    }
    const bool page2 = g_pIFManager && g_pIFManager->Query(S::kInterInventory,
                                                           InterfaceQuery::kSecondEquipPage) != 0;
    // Of the two equipment grids only the one on the shown page may go on, otherwise a single
    // press could act on both pages.
    if ((listId == GridList::kEquipment && page2) || (listId == GridList::kEquipment2 && !page2))
        return;
    if (listId == GridList::kQuestItems)
        HideUnlessTop(questBox.frame);
    // Two views of the same object: held is null for an empty hand, while heldItem is also null
    // when the held object is something other than an item, such as a shortcut or a technique.
    auto* held = dynamic_cast<SlotObject*>(hand->draggedObject);
    auto* heldItem = dynamic_cast<ItemClass*>(held);
    if (heldItem && held->ListId() == GridList::kBag && heldItem->ungsinguFlag) {
        ClearHand(*hand);
        Line(1346);
        return;
    }
    // In a locked mode or modes 6 to 8 a left press is spent on resetting the cursor. A right
    // press passes through to the steps below.
    if (IsCursorModeLocked() || (CurrentCursorMode() >= 6 && CurrentCursorMode() <= 8)) {
        if (button == kLeft) {
            ResetCursor();
            Line(2843);
            return;
        }
    }
    // The frame comparison spares a box opened during the current frame; without it the press that
    // opened the box could close it again as another step of the same click.
    if (button == kLeft && openingFrame != InterfaceFrameCounter) {
        bool closed = false;
        // Number boxes close only while a request is pending (pendingKind is set); the confirm
        // boxes below close regardless of it. A box that is on top under the mouse stays, since
        // the press is meant for it.
        for (GridNumberBox* box : {&countBox, &totalBox, &priceBox})
            if (box->frame && box->frame->visible && pendingKind && !BoxOnTop(box->frame)) {
                HideUnlessTop(box->frame);
                box->edit->ClearText();
                box->pending = 0;
                closed = true;
            }
        for (GridConfirmBox* box : {&boxA, &boxB, &boxC})
            if (box->frame && box->frame->visible && !BoxOnTop(box->frame)) {
                HideUnlessTop(box->frame);
                closed = true;
            }
        // Closing even one box cancels the pending request and lifts the global input flag, which
        // would otherwise still report an open box.
        if (closed) {
            pendingKind = 0;
            GridInputBoxOpen = 0;
            if (g_pIFManager)
                g_pIFManager->Query(S::kInterChat, InterfaceQuery::kChatInputFocus, 1);
        }
    }

    // Release into empty space.
    if (HoveredObjectIndex() == kNoSlot && held) {
        // True means the release is settled and this grid is done with the press. On false the
        // slot search still runs, but LeftPut then stops because no object is hovered.
        if (ReleaseIntoSpace(*hand, *held))
            return;
    }

    // Slot search.
    InterWindow* pouch = listId == GridList::kBag
                             ? FrameOf(S::kInterInventory, InterfaceQuery::kPouchFrame)
                             : nullptr;
    // The bag's slots may lie in the pouch frame as well as in the owner frame, so for the bag
    // grid either one being on top is enough.
    if (ownerFrame && !TopUnderMouse(ownerFrame) && !(pouch && pouch->visible && TopUnderMouse(pouch)))
        return;
    const int mx = UiShell().MouseX(), my = UiShell().MouseY();
    int s = -1;
    // Walks from the last slot down and stops at the first hit, so where slots overlap the higher
    // index wins.
    for (int i = slotCount - 1; i >= 0; --i) {
        const ListSlot& r = slots[i];
        if (!r.inUse)
            continue;
        // parentX and parentY point at the parent's position, so it is read anew at each press and
        // the slots follow a moved window. A null pointer leaves the slot's own coordinate as it
        // is.
        const int sx = r.x + (r.parentX ? *r.parentX : 0), sy = r.y + (r.parentY ? *r.parentY : 0);
        // Both edges belong to the slot: with sx 100 and width 32, mouse positions 100 to 132 hit.
        if (mx < sx || mx > sx + r.width || my < sy || my > sy + r.height)
            continue;
        if (!SlotOnScreen(sy, sy + r.height))
            continue;
        // The quick bar shows ten slots per page, and only those of the current page may be hit:
        // page 1 covers slots 10 to 19. A page number above 2 is treated as page 0.
        if (listId == GridList::kQuickBar) {
            const int page = QuickSlotPage > 2 ? 0 : QuickSlotPage;
            if (i < page * 10 || i > page * 10 + 9)
                continue;
        }
        s = i;
        break;
    }
    if (s < 0)
        return;
    if (button == kLeft && !held)
        LeftPick(*hand, s);
    else if (button == kLeft)
        LeftPut(*hand, *held, s);
    else if (!held)
        RightUse(s);
}

// ---- release into empty space -------------------------------------------------------------------

bool ListCtrl::ReleaseIntoSpace(Cursor& hand, SlotObject& held) {
    // source is the list the object was picked up from, listId the grid now handling the press. As
    // each grid gets the press, several branches require both to match, so that only the object's
    // own grid acts.
    const int source = held.ListId();
    auto* item = dynamic_cast<ItemClass*>(&held);
    const int sourceSlot = held.SlotIndex();
    if (source == 16) {
        itemuse::Hand(S::kInterAutoPlay, HandOverOp::kAutoPlaySetListSlot, source, sourceSlot,
                      held.itemId, -1);
        return true;
    }
    // Bit 0 of the restriction flags forbids throwing the item away. A quick bar entry is exempt
    // because releasing it only clears a shortcut.
    if (source != GridList::kQuickBar && item && (ItemRestrictionFlags(item->itemId) & 1)) {
        Line(source == GridList::kQuestItems ? 3337 : 880);
        ClearHand(hand);
        return true;
    }
    // Nothing is sent yet: the request body is copied into dropPending and the question box is
    // shown, so the hand can be emptied at once.
    if (listId == GridList::kQuestItems && item) {
        dropPending.discard = DiscardBodyOf(*item, source, sourceSlot);
        if (questBox.frame) {
            questBox.frame->visible = 1;
            if (WindowManager* wm = TheWindowManager())
                wm->ShowWindow(questBox.frame, true);
        }
        ClearHand(hand);
        return true;
    }
    if (source == 43 && listId == 43) {
        TakeOutOfCombination(sourceSlot);
        ClearHand(hand);
        return true;
    }
    if (source == GridList::kPetQuickBar) {
        itemuse::Hand(S::kInterPetQuickslot, HandOverOp::kUseShow, source, sourceSlot,
                      held.itemId, -1);
        ClearHand(hand);
        return false;
    }
    if (source == GridList::kAutoPlay) {
        itemuse::Hand(S::kInterAutoPlay, HandOverOp::kAutoPlaySetListSlot, source, sourceSlot,
                      held.itemId, -1);
        return true;
    }
    if (source == 15) {
        itemuse::Hand(S::kInterAutoPlay, HandOverOp::kAutoPlaySetSingle, source, sourceSlot,
                      held.itemId, -1);
        return false;
    }
    if (source == GridList::kQuickBar && listId == GridList::kQuickBar) {
        ReleaseShortcut(hand, held);
        return true;
    }
    SlotHandOver making;
    making.op = HandOverOp::kManufactureMaking;
    // A nonzero answer to the making query means manufacture is running; the hand is then emptied
    // and the slots stay untouched.
    if ((source == 92 && listId == 92) || (source == 91 && listId == 91)) {
        if (!HandOverToOwner(92, making)) {
            if (source == 92) {
                ListCtrl* bag = FindGrid(GridList::kBag);
                // The item in list 92 has its counterpart in the bag, found by serial. Clearing
                // its inUseMark makes ItemFree stop rejecting it for that mark.
                for (int i = 0; bag && item && i < kBagSlotCount; ++i)
                    if (auto* b = dynamic_cast<ItemClass*>(bag->At(i)); b && b->serial == item->serial)
                        b->inUseMark = 0;
            }
            // The drag ends before the slot is removed, so the cursor is not still dragging an
            // object that is going away.
            ClearHand(hand);
            if (source == 91) {
                // The window removes it: its catalyst records move up with the slots.
                making.op = HandOverOp::kManufactureRemoveQueued;
                making.slot = sourceSlot;
                HandOverToOwner(92, making);
            } else {
                RemoveSlot(sourceSlot);
            }
        } else {
            ClearHand(hand);
        }
        return false;
    }
    if (source == 90 && listId == 90) {
        ClearHand(hand);
        return false;
    }
    if (item && ((source == GridList::kBag && listId == GridList::kBag) ||
                 (source == GridList::kMoney && listId == GridList::kMoney) ||
                 listId == GridList::kPetInventory)) {
        Discard(hand, *item, source, sourceSlot);
        return true;
    }
    return false;
}

// Copies all the request needs out of the item, so the body stays valid after the hand is emptied.
// List and slot are narrowed to one byte each and must stay below 256.
DiscardItemPacket ListCtrl::DiscardBodyOf(const ItemClass& item, int source, int sourceSlot) const {
    DiscardItemPacket d;
    d.serial = item.serial;
    d.itemId = item.itemId;
    d.count = item.count;
    d.sourceList = static_cast<uint8_t>(source);
    d.sourceSlot = static_cast<uint8_t>(sourceSlot);
    d.recByte79 = static_cast<uint8_t>(item.recByte79);
    d.partCode = static_cast<uint8_t>(item.partCode);
    d.requiredLevel = static_cast<uint8_t>(item.requiredLevel);
    d.requiredSide = static_cast<uint8_t>(item.requiredSide);
    // The pet inventory's discard names the own pet in its header.
    if (listId == GridList::kPetInventory)
        d.headerId = static_cast<uint16_t>(OwnPetInfo().id);
    return d;
}

void ListCtrl::TakeOutOfCombination(int slot) {
    if (slot < 0 || slot >= slotCount || !objects[slot])
        return;
    // Slots form groups of four led by their first slot: for slot 6 the head is 4. Taking out slot
    // 5 moves the object of slot 6 to 5 and that of slot 7 to 6.
    const int head = slot / 4 * 4;
    if (slot != head) {
        delete objects[slot];
        objects[slot] = nullptr;
    }
    // The following techniques of the group move up one slot.
    for (int i = slot + 1; i < head + 4 && i < slotCount; ++i) {
        auto* next = dynamic_cast<ChosicClass*>(objects[i]);
        if (!next || i - 1 == head)
            continue;
        const auto id = static_cast<int32_t>(next->itemId);
        delete objects[i];
        objects[i] = nullptr;
        auto* moved = new ChosicClass();
        // The detour through uint32_t keeps a negative id from filling the upper 32 bits with
        // ones.
        moved->itemId = static_cast<uint64_t>(static_cast<uint32_t>(id));
        moved->SetChosic(id);
        // Target slots from 13 on, that is behind head slot 12, get class 1.
        if (i - 1 >= 13)
            moved->techniqueClass = 1;
        // InsertSlot takes ownership only when it succeeds; on refusal the new object must be
        // freed here.
        if (!InsertSlot(moved, i - 1))
            delete moved;
    }
    // The head ends up with class 3 if it had 1, otherwise 2. Both are above 1, so LeftPick no
    // longer picks it up from list 43.
    if (auto* h = dynamic_cast<ChosicClass*>(objects[head]))
        h->techniqueClass = h->techniqueClass == 1 ? 3 : 2;
}

void ListCtrl::ReleaseShortcut(Cursor& hand, SlotObject& held) {
    auto* quick = dynamic_cast<QuickClass*>(&held);
    // A shortcut that is still cooling down stays in its slot; only the hand is emptied.
    if (quick && quick->coolRemaining) {
        ClearHand(hand);
        return;
    }
    const int slot = held.SlotIndex();
    // The slot indexes ShortcutTable directly, so it must be in range before the record is
    // touched.
    if (slot < 0 || slot >= kShortcutCount) {
        ClearHand(hand);
        return;
    }
    ShortcutRecord& record = ShortcutTable()[slot];
    OBJECT* hud = HudObject();
    // These three ids are not cleared here but handed to the HUD's register link, with the 64-bit
    // id split into low and high halves. Without a HUD or link the record stays unchanged.
    if (record.id == 1008000034 || record.id == 1008000035 || record.id == 1008000157) {
        if (const auto& reg = HudWindowLinks().registerShortcut; hud && reg)
            reg(static_cast<uint32_t>(record.id), static_cast<uint32_t>(record.id >> 32),
                record.sourceSlot, 2, static_cast<uint8_t>(slot));
        ClearHand(hand);
        return;
    }
    // Must be worked out before kind is zeroed below. A stackable item of kind 0 keeps its id in
    // the record while its count drops to 0.
    const bool keepId = record.kind == 0 && IsStackableItem(record.id);
    record.kind = 0;
    record.sourceSlot = 0;
    record.count = 0;
    if (!keepId)
        record.id = 0;
    // Sent after the record is changed, so that a rebuild works from the new contents.
    if (hud)
        hud->OnMessage(kMsgQuickSlotRebuild, 0, 0);
    drop::QueueClear(hand);
}

// ---- discard ------------------------------------------------------------------------------------

void ListCtrl::Discard(Cursor& hand, ItemClass& item, int source, int sourceSlot) {
    using namespace itemuse;
    // Ends in one of three ways once the refusals are passed: the request goes out at once, a
    // count box opens, or a confirm box opens. While an exchange, a chat command or a shop is busy
    // it returns silently and the item stays in the hand.
    const ItemUseLinkSet& links = ItemUseLinks();
    const bool chatCommand = links.chatPendingCommand && links.chatPendingCommand() != -1;
    if (Shown(S::kInterExchange) || chatCommand ||
        (links.personalShopBusy && links.personalShopBusy()) ||
        (links.abilityExchange && links.abilityExchange()))
        return;
    if (OnMaps({8001, 9001, 9101, 9201})) {
        Line(40);
        return;
    }
    const uint64_t id = item.itemId;
    // The first matching rule decides the message, so the order matters. The last rule catches ids
    // 900000 to 999999: 950000 / 900000 is 1 and its hundred-thousands digit is 9, whereas 1000000
    // has the digit 0.
    int refusal = 0;
    if (item.optionStyle && id != 1008000675 && id != 1008000676)
        refusal = id == 1008000033 ? 1346 : 879;
    else if (InIds(kScrollsKept, id))
        refusal = 879;
    else if (id == 1000000701 || id == 1000000627)
        refusal = 346;
    else if (id == 1000000132 || id == 1000000536)
        refusal = 1346;
    else if (InRanges(kNeverDiscarded, id) || item.timeKind == 1 || item.timeKind == 2 ||
             item.variantB)
        refusal = 879;
    else if (id / 900000 == 1 && id / 100000 % 10 == 9)
        refusal = 957;
    if (refusal) {
        Line(refusal);
        ClearHand(hand);
        return;
    }
    const bool options = item.options[0].amount != 0 || item.options[1].amount != 0;
    // Filled before the branches because the immediate request is built from it and the boxes open
    // with it already in place.
    dropPending.discard = DiscardBodyOf(item, source, sourceSlot);
    // A count of 0 or 1 leaves nothing to ask and is sent directly. A larger stack without options
    // asks for a count, and an item with an amount in either of its first two options asks for
    // confirmation whatever its count.
    if (item.count < 2 && !options) {
        FlashSlot(source, sourceSlot);
        const auto bytes = dropPending.discard.Bytes();
        SendGridRequest(bytes.data(), static_cast<int>(bytes.size()));
    } else if (!options) {
        dropPending.rememberedSlot = sourceSlot;
        OpenCountInputBox(static_cast<uint32_t>(id), static_cast<uint32_t>(id >> 32), 0, 2);
    } else {
        OpenConfirmBox(0, 0, 0, 13);
    }
    drop::QueueClear(hand);
}

// ---- the clicks on a slot ---------------------------------------------------------------------

void ListCtrl::LeftPick(Cursor& hand, int s) {
    const ItemUseLinkSet& links = ItemUseLinks();
    const int own = drop::OwnId();
    // These lists stand for characters: a press selects the own character or the one in
    // characterTag and never picks anything up.
    if (listId == GridList::kSelfSlot || listId == 20) {
        const int who = listId == GridList::kSelfSlot ? own : characterTag;
        if (links.selectTarget)
            links.selectTarget(who);
        return;
    }
    // No return here: after selecting the pet the press goes on to the pick-up rules.
    if (listId == GridList::kPetSlot && OwnPetInfo().present && links.selectTarget)
        links.selectTarget(static_cast<int>(OwnPetInfo().id));
    if (listId == 142) {
        itemuse::Hand(S::kInterMugong, HandOverOp::kUseShow, listId, s, 0, 0);
        return;
    }
    if (listId == 143 && heldKind == 17) {
        // The lottery's number pictures toggle a pick; they are never picked up.
        SlotHandOver l;
        l.op = HandOverOp::kLotteryToggleNumber;
        l.slot = s;
        HandOverToOwner(143, l);
        return;
    }
    SlotObject* o = At(s);
    auto* item = dynamic_cast<ItemClass*>(o);
    // Starts from the general conditions; the tests below can only turn pick off, never on again.
    bool pick = o && o->available && pickUp && listId != 40 && listId != 75 && listId != 76 &&
                o->slotKind != 1 && o->slotKind != 3;
    if (pick && item && (listId == 0 || listId == 1 || listId == 90 || listId == 92))
        pick = ItemFree(item) && item->count > 0 && !item->workState;
    // Lists 59 and 60 check fewer conditions than the lists above: extraMark and workState do not
    // block a pick here.
    if (pick && item && (listId == 59 || listId == 60))
        pick = !item->inUseMark && !item->variantA && !item->pouchMark && item->count > 0;
    SlotHandOver making;
    making.op = HandOverOp::kManufactureMaking;
    // The making query is sent only while the pick is still allowed; running manufacture locks
    // lists 90 and 92.
    if (pick && (listId == 90 || listId == 92) && HandOverToOwner(92, making))
        pick = false;
    if (pick && listId == 43)
        if (auto* c = dynamic_cast<ChosicClass*>(o); c && c->techniqueClass > 1)
            pick = false;
    if (pick && listId == GridList::kQuickBar)
        if (auto* q = dynamic_cast<QuickClass*>(o); q && q->coolRemaining)
            pick = false;
    if (pick && listId == GridList::kEquipment && s == 14 && item && item->coolRemaining)
        pick = false;
    // Picking up only points the cursor at the object, which stays in its grid slot. SetListId
    // records the list, from which ReleaseIntoSpace later learns the source.
    if (pick) {
        // The object keeps its own id (its variant digit included): the put-down rules compare
        // the id without the digit, and the requests carry the id the server knows.
        hand.draggedObject = o;
        hand.dragging = 1;
        hand.dragSource = listId;
        o->SetListId(static_cast<uint16_t>(listId));
        LogLine("slot picked up : list %d slot %d", listId, s);
    }
    // After a refused pick the hand is empty, so Ctrl has nothing to route.
    if (!CtrlDown() || !hand.draggedObject)
        return;
    CtrlRoute(hand, s);
}

// Sends the object just picked up to whichever window is open, asked in a fixed order: shop,
// storage, manufacture, other service windows, pouch. The first open one of shop, storage and
// manufacture ends the search even if this grid has no part in it.
void ListCtrl::CtrlRoute(Cursor& hand, int s) {
    ListCtrl* bag = FindGrid(GridList::kBag);
    // A full bag yields kBagSlotCount, one past the last bag slot, instead of the -1 of
    // FirstEmpty.
    const auto firstBagSlot = [bag] {
        const int free = FirstEmpty(bag, 0, kBagSlotCount);
        return free < 0 ? kBagSlotCount : free;
    };
    if (PanelShown(7)) {
        if (listId == GridList::kBag) {
            if (ListCtrl* shop = FindGrid(7))
                shop->DropAtFirstSlot(0, 7);
        } else if (listId == 7 && bag) {
            bag->Drop(0, GridList::kBag, firstBagSlot());
        }
        return;
    }
    if (PanelShown(GridList::kStorage1) || PanelShown(GridList::kStorage2)) {
        if (listId == GridList::kBag) {
            // If both storage pages report as shown, the first one takes the item.
            const int page = PanelShown(GridList::kStorage1) ? GridList::kStorage1
                                                              : GridList::kStorage2;
            if (ListCtrl* storage = FindGrid(page))
                storage->DropAtFirstSlot(0, static_cast<uint32_t>(page));
        } else if ((listId == GridList::kStorage1 || listId == GridList::kStorage2) && bag) {
            bag->Drop(0, GridList::kBag, firstBagSlot());
        }
        return;
    }
    if (Shown(S::kInterManufacture)) {
        SlotHandOver making;
        making.op = HandOverOp::kManufactureMaking;
        const bool busy = HandOverToOwner(92, making) != 0;
        if (listId == GridList::kBag) {
            if (PanelShown(92)) {
                if (ListCtrl* g = FindGrid(92))
                    g->Drop(0, 92, 0);
            } else if (PanelShown(141)) {
                if (ListCtrl* g = FindGrid(141))
                    g->Drop(0, 141, 0);
            }
        } else if (listId == 92 && !busy) {
            // Ctrl on a queued material takes the same path as releasing it over nothing, which
            // also frees its counterpart in the bag.
            if (auto* held = dynamic_cast<SlotObject*>(hand.draggedObject))
                ReleaseIntoSpace(hand, *held);
        } else if (listId == 90 && !busy) {
            if (ListCtrl* g = FindGrid(91))
                g->Drop(0, 91, 0);
        }
        return;
    }
    if (PlaceHeldInOpenService(listId))
        return;
    InterWindow* pouch = FrameOf(S::kInterInventory, InterfaceQuery::kPouchFrame);
    SlotHandOver has;
    has.op = HandOverOp::kHasPouch;
    if (listId == GridList::kBag && pouch && pouch->visible &&
        HandOver(S::kInterInventory, has) == 2) {
        // Moves between the two parts of the bag, slots 0 to 35 and 36 to 65: an item from slot 40
        // goes to the first empty slot below 36, one from slot 5 to the first empty slot from 36
        // on. With no room it stays in the hand.
        const int free = s >= 36 ? FirstEmpty(this, 0, 36) : FirstEmpty(this, 36, 66);
        if (free >= 0)
            Drop(0, GridList::kBag, free);
    }
}

void ListCtrl::LeftPut(Cursor& hand, SlotObject& held, int s) {
    // A release over nothing was already handled by ReleaseIntoSpace, so it must not count as a
    // put-down as well.
    if (HoveredObjectIndex() == kNoSlot)
        return;
    // A marked item in the target slot blocks the drop, and the held object stays in the hand for
    // another try.
    if (listId == GridList::kEquipment || listId == GridList::kBag)
        if (auto* there = dynamic_cast<ItemClass*>(At(s)); there && !ItemFree(there))
            return;
    if (listId == GridList::kPetInventory && itemuse::InRanges(itemuse::kPetRefused, held.itemId)) {
        Line(1346);
        ClearHand(hand);
        return;
    }
    LogLine("slot put down : list %d slot %d", listId, s);
    Drop(heldKind, static_cast<uint32_t>(listId), s);
}

void ListCtrl::RightUse(int s) {
    SlotObject* o = At(s);
    if (!o || !pickUp || listId == 40 || listId == 41 || listId == 43 || listId == 75)
        return;
    if (listId == GridList::kEquipment || listId == GridList::kBag)
        if (auto* item = dynamic_cast<ItemClass*>(o); item && !ItemFree(item))
            return;
    const ItemUseLinkSet& links = ItemUseLinks();
    if ((links.personalShopBusy && links.personalShopBusy()) ||
        (links.abilityExchange && links.abilityExchange()))
        return;
    // Read before UseItem, because using the object may remove it from the slot and o must not be
    // touched afterwards.
    const uint64_t id = o->itemId;
    UseItem(heldKind, listId, s);
    const SlotHudLinkSet& hud = SlotHudLinks();
    // Lists 53, 54 and 70 trigger their own action on top of UseItem. The first two pass only the
    // low 32 bits of the id, list 70 both halves.
    if (listId == 53 && hud.runMacroAction)
        hud.runMacroAction(static_cast<int32_t>(static_cast<uint32_t>(id)));
    else if (listId == 54 && hud.sendActionRequest)
        hud.sendActionRequest(static_cast<int32_t>(static_cast<uint32_t>(id)));
    else if (listId == 70)
        OnPetActionClick(static_cast<uint32_t>(id), static_cast<uint32_t>(id >> 32));
}
