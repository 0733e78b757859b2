// Drawing a grid's objects, the hover highlight and the tooltips, and the per-frame check of
// the numbers typed into its count, total and price boxes.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "app/Cursor.h"
#include "app/ImeView.h"
#include "framework/GameDataTables.h"
#include "framework/MsgTable.h"
#include "ui/EditBox.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"
#include "windows/manager/HudLinks.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/SharedOperations.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace {

// Ids from this value up follow the second rule in IsStackable, where an item stacks unless its
// kind is 8.
constexpr uint64_t kStackableFrom = 1000000100;
// UpdateTotalBox shows a total of 0 for this id when pendingKind is 3, whatever the unit price
// gives.
constexpr uint64_t kZeroTotalItem = 1000000148;

// Multiplies amounts without signed overflow, which C++ leaves undefined. The test divides instead
// of multiplying: with b = 2 the bound is INT64_MAX / 2, so a larger a gives INT64_MAX. Zero or
// negative factors give 0, which also keeps the division away from a zero b.
int64_t SatMul(int64_t a, int64_t b) {
    if (a <= 0 || b <= 0)
        return 0;
    if (a > INT64_MAX / b)
        return INT64_MAX;
    return a * b;
}

// An id without a record gives 0, as the weight and price lookups below do, so callers need no
// test of their own.
uint32_t ItemKindOf(uint64_t id) {
    const ItemRecord* r = FindItemRecord(id);
    return r ? r->U32(424) : 0;
}
int64_t ItemWeightOf(uint64_t id) {
    const ItemRecord* r = FindItemRecord(id);
    return r ? r->U16(82) : 0;
}
int64_t ItemBuyPriceOf(uint64_t id) {
    const ItemRecord* r = FindItemRecord(id);
    return r ? static_cast<int64_t>(r->U64(100)) : 0;
}

// A missing record has kind 0. Such an id therefore counts as stackable from kStackableFrom up (0
// is not 8) and as not stackable below it (0 is not 3).
bool IsStackable(uint64_t id) {
    const uint32_t kind = ItemKindOf(id);
    return id >= kStackableFrom ? kind != 8 : kind == 3;
}

// Null stands for a missing grid, an empty slot and a slot holding another kind of object alike,
// since dynamic_cast of a null pointer is null.
ItemClass* ItemAt(int list, int slot) {
    ListCtrl* grid = FindGrid(list);
    return grid ? dynamic_cast<ItemClass*>(grid->At(slot)) : nullptr;
}
// The object at the slot when it carries the id.
ItemClass* ItemWithIdAt(int list, int slot, uint64_t id) {
    ItemClass* item = ItemAt(list, slot);
    return item && item->itemId == id ? item : nullptr;
}
// The first object of the grid (its first `limit` slots) carrying the id.
ItemClass* FirstWithId(int list, uint64_t id, int limit = kMaxGridSlots) {
    ListCtrl* grid = FindGrid(list);
    if (!grid)
        return nullptr;
    // Slots are walked upwards, so when several stacks share the id the lowest slot wins. Both
    // slotCount and limit bound the walk.
    for (int i = 0; i < grid->slotCount && i < limit; ++i)
        if (auto* item = dynamic_cast<ItemClass*>(grid->At(i)); item && item->itemId == id)
            return item;
    return nullptr;
}

// A missing object counts as 0, so money sums can be written without testing for an empty slot.
int64_t CountOf(const ItemClass* item) {
    return item ? item->count : 0;
}
// Money is kept as the count of the object in slot 0 of its own grid, so an empty slot reads as no
// money.
int64_t OwnMoney() {
    return CountOf(ItemAt(GridList::kMoney, 0));
}
// The result is negative when the character already carries more than the limit. ClampTo turns a
// negative bound into 0.
int64_t RemainingCapacity() {
    const CharacterInfo& c = OwnCharacterInfo();
    return static_cast<int64_t>(c.weightLimit) - c.weight;
}

void SetBoxText(InterSTATIC* t, const char* text, uint32_t colour) {
    if (!t)
        return;
    t->SetText(text, false);
    t->SetTextColorValue(colour);
}

}  // namespace

// ---- drawing ----------------------------------------------------------------------------------

bool ListCtrl::SlotOnScreen(int top, int bottom) const {
    // Two zero bounds mean that the grid has no clipping at all.
    if (clipTop == 0 && clipBottom == 0)
        return true;
    // The clip bounds are relative to the parent window, so they move with it. The shift applies
    // only when both parent pointers are set.
    const int shift = parentX && parentY ? *parentY : 0;
    // The whole slot has to fit. With clipTop 100, clipBottom 300 and a parent at y 50 the range
    // is 150 to 350, so a slot from 340 to 372 is left out although part of it would show.
    return top >= clipTop + shift && bottom <= clipBottom + shift;
}

// Shared by the drawing and tooltip passes, so an object that is not drawn gets no tooltip either.
// The index is not checked here: callers keep it from 0 to below slotCount.
bool ListCtrl::SlotVisible(int i) const {
    const SlotObject* o = objects[i];
    if (!o || !slots[i].inUse)
        return false;
    const int top = o->ScreenY();
    if (!SlotOnScreen(top, top + o->height))
        return false;
    if (listId == GridList::kQuickBar) {
        // A page number above 2 falls back to the first page. Page 1 shows the slots from
        // kQuickSlotsPerPage up to, but not including, twice that number.
        const int page = QuickSlotPage > 2 ? 0 : QuickSlotPage;
        if (i < page * kQuickSlotsPerPage || i >= (page + 1) * kQuickSlotsPerPage)
            return false;
    }
    return true;
}

// Draws the objects from start up to but not including end. A negative start becomes 0, an end of
// -1 means the whole grid, and both bounds stay within the fixed slot arrays.
void ListCtrl::DrawSlotObjects(int start, int end) {
    if (start < 0)
        start = 0;
    if (start >= kMaxGridSlots)
        return;
    if (end == -1)
        end = slotCount;
    if (end >= kMaxGridSlots)
        end = kMaxGridSlots;
    for (int i = start; i < end && i < slotCount; ++i) {
        if (!SlotVisible(i))
            continue;
        // Set before the message goes out, so that code running inside the object's draw handler
        // sees the right slot number.
        CurrentDrawSlot = i;
        objects[i]->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    }
    // The accessory window's inactive slots are shaded with its picture of the list.
    const char* shade = listId == 126   ? "..\\datas\\interface\\data\\acc_inact_common.bmp"
                        : listId == 127 ? "..\\datas\\interface\\data\\acc_inact_native.bmp"
                        : listId == 128 ? "..\\datas\\interface\\data\\acc_inact_techbook.bmp"
                                        : nullptr;
    if (!shade)
        return;
    // Reached only for the three lists with a shading picture. Without the picture the shading is
    // skipped, and the objects are already drawn by then.
    rozu::cTexture* picture = UiShell().LoadInterfaceTexture(shade, true);
    if (!picture)
        return;
    // A second loop, so the shade lies over the objects. It goes by acceptedKind alone and does
    // not ask whether the slot holds an object.
    for (int i = start; i < end && i < slotCount; ++i) {
        const ListSlot& s = slots[i];
        if (s.acceptedKind != 29)
            continue;
        // Slot positions are relative to the parent. A slot without parent pointers is taken to
        // hold screen coordinates already.
        const int sx = s.x + (s.parentX ? *s.parentX : 0), sy = s.y + (s.parentY ? *s.parentY : 0);
        DrawTextureScaled(sx - 2, sy - 2, s.width + 2, s.height + 2, picture, 255);
    }
}

// Tints the slot under the mouse, choosing the colour by whether the object being dragged fits
// there. It takes the same range arguments as DrawSlotObjects but does not need an object in the
// slot, so empty slots light up too.
void ListCtrl::DrawSlots(int start, int end) {
    if (start < 0)
        start = 0;
    if (start >= kMaxGridSlots)
        return;
    if (end == -1)
        end = slotCount;
    if (end >= kMaxGridSlots)
        end = kMaxGridSlots;
    // Clamped addressing, no fog, alpha test and source-alpha blending: the highlight lies
    // over the slot as a tint. The states stay for the rest of the frame's window: the frame
    // that draws the grid turns them off after its last control.
    UiDraw().WindowStates(true);
    Cursor* cursor = TheCursor();
    // A drag flag without a dragged object is a leftover. It is cleared before the loop, because
    // the equipment test below reads the flag.
    if (cursor && !cursor->draggedObject && cursor->dragging) {
        cursor->dragging = 0;
        cursor->dragSource = -1;
    }
    // Null when nothing is dragged or when the dragged thing is not a slot object. In both cases
    // every slot keeps the plain colour unless a rule below excludes it.
    const SlotObject* held = cursor ? dynamic_cast<const SlotObject*>(cursor->draggedObject)
                                    : nullptr;
    const auto* heldItem = dynamic_cast<const ItemClass*>(held);
    for (int i = start; i < end && i < slotCount; ++i) {
        const ListSlot& s = slots[i];
        if (!s.inUse)
            continue;
        // The quick bar's three pages share their places: only the shown page is lit, else the
        // tint would lie three times over the slot under the mouse.
        if (listId == GridList::kQuickBar) {
            const int page = QuickSlotPage > 2 ? 0 : QuickSlotPage;
            if (i < page * kQuickSlotsPerPage || i >= (page + 1) * kQuickSlotsPerPage)
                continue;
        }
        // An index into colours: 0 is the plain tint and 1 the tint for a slot that does not take
        // the dragged object. The value 3 means no tint and is filtered out before the array is
        // read.
        int mark = 0;
        if (held) {
            // The two quick bars skip this test, so an object of any kind gets the plain tint
            // there.
            if (listId != GridList::kQuickBar && listId != GridList::kPetQuickBar &&
                heldKind != held->slotKind)
                mark = 1;
            // An equipment slot must also match the item's part code, unless its acceptedKind is
            // 0. A dragged object that is not an item counts as part 0 and so mismatches every
            // slot with a nonzero acceptedKind. The cursor needs no null test because held came
            // from it.
            if ((listId == GridList::kEquipment || listId == GridList::kEquipment2) &&
                cursor->dragging && s.acceptedKind != 0 &&
                s.acceptedKind != (heldItem ? heldItem->partCode : 0))
                mark = 1;
            // These two exceptions take back a mark set above, so they have to stay after the
            // general tests.
            if (listId == GridList::kSaje && held->slotKind == 2)
                mark = 0;
            if (listId == GridList::kAutoPlay &&
                (held->ListId() == 1 || held->ListId() == 5 || held->ListId() == 104))
                mark = 0;
        }
        // The exclusions come last and apply with or without a dragged object, so no exception
        // above can bring the tint back.
        if ((listId == GridList::kShopGoods && i == 8) || (listId == GridList::kLock && i == 5))
            mark = 3;
        if ((listId == 22 || listId == 25 || listId == 50 || listId == 56 || listId == 65 ||
             listId == 68) &&
            s.acceptedKind == 0)
            mark = 3;
        const int sx = s.x + (s.parentX ? *s.parentX : 0), sy = s.y + (s.parentY ? *s.parentY : 0);
        if (!SlotOnScreen(sy, sy + s.height) || mark == 3)
            continue;
        if (!CursorInRect(sx, sy, s.width, s.height))
            continue;
        // The tint sits one pixel lower than the slot's own rectangle, at both its top and its
        // bottom edge.
        DrawColorRect(sx, sy + 1, sx + s.width, sy + s.height + 1, colours[mark]);
    }
}

// Unlike the two drawing methods, this accepts only -1 as a default start. Any other negative
// start draws nothing. The loop's slotCount test is what limits a large end.
void ListCtrl::DrawSlotTooltips(int start, int end) {
    if (start == -1)
        start = 0;
    if (end == -1)
        end = slotCount;
    if (start < 0 || start >= kMaxGridSlots)
        return;
    for (int i = start; i < end && i < slotCount; ++i)
        if (SlotVisible(i))
            objects[i]->OnMessage(UiMessageKind::kDraw, UiDrawPass::kToolTip, 0);
}

// ---- the typed numbers ------------------------------------------------------------------------

void ListCtrl::Update(intptr_t, intptr_t) {
    // The boxes are polled every frame, and each is handled only while it is pending and its frame
    // is visible. These tests also guarantee the non-null frame that CancelBox relies on.
    UpdateSlotFlashes();
    if (priceBox.pending && priceBox.frame && priceBox.frame->visible)
        UpdatePriceBox();
    if (countBox.pending && countBox.frame && countBox.frame->visible)
        UpdateCountBox();
    if (totalBox.pending && totalBox.frame && totalBox.frame->visible)
        UpdateTotalBox();
}

// Closes a box and drops the pending operation. The frame is used without a test, so the caller
// must have checked it; the edit field and the three text lines may be missing.
void ListCtrl::CancelBox(GridNumberBox& box) {
    pendingKind = 0;
    box.frame->Show(false);
    if (box.edit) {
        box.edit->KillFocus();
        box.edit->ClearText();
    }
    for (InterSTATIC* t : {box.totalText, box.weightText, box.capacityText})
        if (t)
            t->SetText("", false);
    // The request to the chat window comes after the edit field has given up the focus, so the two
    // do not hold it together.
    if (g_pIFManager)
        g_pIFManager->Query(InterfaceWindowSlot::kInterChat, InterfaceQuery::kChatInputFocus, 1);
    GridInputBoxOpen = 0;
    // Clearing this stops Update from polling the box from the next frame on.
    box.pending = 0;
}

// Returns true only for a nonzero number, and callers must leave at once on false: the box may
// have been cancelled by then, with pendingKind back at 0.
bool ListCtrl::ReadBoxValue(GridNumberBox& box, int64_t* value) {
    // The buffer is read through a terminated copy: a full buffer without its terminator is
    // never read past its 204 bytes.
    CImeView* ime = TheImeView();
    char typed[kImeTextSize + 1] = {};
    if (ime)
        std::memcpy(typed, ime->text, kImeTextSize);
    // A single character that is not a digit closes the whole box instead of being dropped from
    // the text.
    if (!IsAllDigits(typed)) {
        CancelBox(box);
        return false;
    }
    *value = ParseTypedNumber(typed);
    // Zero empties the field and its text lines but leaves the box pending, so typing can go on.
    if (*value == 0) {
        if (box.edit)
            box.edit->ClearText();
        for (InterSTATIC* t : {box.totalText, box.weightText, box.capacityText})
            if (t)
                t->SetText("", false);
        return false;
    }
    return true;
}

// Replaces the typed number by a limit, both in the input buffer and in the caller's value.
// Without the write to the buffer the next frame would read the old number again and repeat the
// message. A text of 0 clamps silently.
void ListCtrl::ClampTo(int64_t v, int text, int64_t* value) {
    // Limits are often differences and can fall below zero, for example kStackLimit minus a count
    // that is already larger. Such a limit means that nothing fits.
    if (v < 0)
        v = 0;
    if (CImeView* ime = TheImeView()) {
        std::snprintf(ime->text, kImeTextSize, "%" PRId64, v);
        // The lengths and the caret follow the new text, which leaves the caret at its end. Bytes
        // and characters are equal in number because the text holds only digits.
        ime->length = ime->caret = static_cast<int32_t>(std::strlen(ime->text));
        ime->lengthChars = ime->caretChars = ime->length;
        if (IME* view = TheIme())
            view->UpdateView(true);
        *value = ParseTypedNumber(ime->text);
    } else {
        *value = v;
    }
    if (text)
        SystemLine(text);
}

void ListCtrl::ShowBoxValue(GridNumberBox& box, int64_t value) {
    char shown[40];
    FormatThousands(value, shown, sizeof shown);
    if (box.edit)
        box.edit->SetText(shown);
}

// Only pendingKind 14 has an upper limit here. Other kinds keep the number as it was typed.
void ListCtrl::UpdatePriceBox() {
    int64_t value = 0;
    if (!ReadBoxValue(priceBox, &value))
        return;
    if (pendingKind == 14 && value > kMoneyLimit)
        ClampTo(kMoneyLimit, 378, &value);
    ShowBoxValue(priceBox, value);
}

// Runs the typed count through a general limit and then through the limits of the pending
// operation. Each step can only lower the value, so the result satisfies the tightest one.
void ListCtrl::UpdateCountBox() {
    int64_t value = 0;
    if (!ReadBoxValue(countBox, &value))
        return;
    const uint64_t id = boxContext;
    const int slot = pendingUse.slot;
    const bool money = id == kMoneyItemId;
    {
        // The weight is worked out from the number as typed, before the limits below. When one of
        // them lowers it, the next frame reads the new number from the buffer and shows its
        // weight.
        const int64_t weight = SatMul(ItemWeightOf(id), value), room = RemainingCapacity();
        // Only a withdrawal (7) warns, since it is the move that adds weight to the bag.
        const uint32_t colour = pendingKind == 7 && weight > room ? kBoxWarnColour : kBoxTextColour;
        char a[32], b[32];
        std::snprintf(a, sizeof a, "%" PRId64, weight);
        std::snprintf(b, sizeof b, " / %" PRId64, room);
        SetBoxText(countBox.weightText, a, colour);
        SetBoxText(countBox.capacityText, b, colour);
    }
    if (!money) {
        // The stack the 9,999 rule looks at: a withdrawal puts the items into the bag, so the
        // bag's stack of the id counts, wherever it lies; the other moves take the bag object
        // at the remembered slot.
        ItemClass* stack = pendingKind == 7 ? FirstWithId(GridList::kBag, id, kBagSlotCount)
                                            : ItemWithIdAt(GridList::kBag, slot, id);
        // This kind is limited by the bag stack alone, silently and at any size of number. The
        // others reach the general rule only above kStackLimit.
        if (pendingKind == 2) {
            if (stack && value > stack->count)
                ClampTo(stack->count, 0, &value);
        } else if (value > kStackLimit) {
            // For kinds 4 and 7 the items join the bag's stack, so the room left counts: with a
            // limit of 9,999 and 300 in the bag, typing 12000 gives 9699. For the other kinds the
            // items leave the stack, so its count is the limit.
            const int64_t v = !stack ? kStackLimit
                              : (pendingKind == 4 || pendingKind == 7) ? kStackLimit - stack->count
                                                                       : stack->count;
            ClampTo(v, 377, &value);
        }
    } else if (value > kMoneyLimit) {
        ClampTo(kMoneyLimit, 378, &value);
    }
    const bool stackable = IsStackable(id);
    switch (pendingKind) {
        case 5:
        // Deposits are bounded twice: first by the room at the target, then by what the source
        // holds. The first bound shows a message, the second is silent.
        case 6: {
            const int target = pendingKind == 5 ? GridList::kStorage1 : GridList::kStorage2;
            if (money) {
                const int64_t kept =
                    CountOf(ItemAt(pendingKind == 5 ? GridList::kStorageMoney1
                                                    : GridList::kStorageMoney2, 0));
                if (kept + value > kMoneyLimit)
                    ClampTo(kMoneyLimit - kept, 375, &value);
                if (value > OwnMoney())
                    ClampTo(OwnMoney(), 0, &value);
            } else if (stackable) {
                if (ItemClass* stack = ItemWithIdAt(target, slot, id);
                    stack && value > kStackLimit - stack->count)
                    ClampTo(kStackLimit - stack->count, 379, &value);
                const int source = pendingSourceList == GridList::kPetInventory
                                       ? GridList::kPetInventory
                                       : GridList::kBag;
                // With 9,900 already stored and a limit of 9,999, typing 200 gives 99 above. If
                // the source holds only 50, this lowers it further to 50.
                if (ItemClass* from = ItemAt(source, slot); from && value > from->count)
                    ClampTo(from->count, 0, &value);
            }
            break;
        }
        case 7: {
            // Any page other than the second storage is treated as the first.
            const int page = pendingPage == GridList::kStorage2 ? GridList::kStorage2
                                                                : GridList::kStorage1;
            if (money) {
                if (OwnMoney() + value > kMoneyLimit)
                    ClampTo(kMoneyLimit - OwnMoney(), 374, &value);
                const int64_t kept = CountOf(ItemAt(
                    page == GridList::kStorage1 ? GridList::kStorageMoney1 : GridList::kStorageMoney2,
                    0));
                if (value > kept)
                    ClampTo(kept, 0, &value);
            } else if (stackable) {
                // The room is measured on the bag's stack wherever it lies, while the source is
                // read at the remembered slot of the storage page.
                if (ItemClass* stack = FirstWithId(GridList::kBag, id, kBagSlotCount);
                    stack && value > kStackLimit - stack->count)
                    ClampTo(kStackLimit - stack->count, 379, &value);
                if (ItemClass* from = ItemAt(page, slot); from && value > from->count)
                    ClampTo(from->count, 0, &value);
            }
            break;
        }
        // Both kinds only take from the player, so what the player holds is the single limit.
        case 8:
        case 15:
            if (money) {
                if (value > OwnMoney())
                    ClampTo(OwnMoney(), 0, &value);
            } else if (stackable) {
                if (ItemClass* from = ItemAt(GridList::kBag, slot); from && value > from->count)
                    ClampTo(from->count, 0, &value);
            }
            break;
        case 17:
            if (!money && stackable) {
                // The move goes either way between pet and bag. The source list decides the
                // direction, and the target is the other of the two.
                const bool fromPet = pendingSourceList == GridList::kPetInventory;
                const int source = fromPet ? GridList::kPetInventory : GridList::kBag;
                const int target = fromPet ? GridList::kBag : GridList::kPetInventory;
                // Slots from 60 up are not looked up in the target, so only the source's count
                // limits them.
                ItemClass* stack = slot < 60 ? ItemWithIdAt(target, slot, id) : nullptr;
                if (stack && value > kStackLimit - stack->count)
                    ClampTo(kStackLimit - stack->count, 379, &value);
                if (ItemClass* from = ItemAt(source, slot); from && value > from->count)
                    ClampTo(from->count, 0, &value);
            }
            break;
        default:
            break;
    }
    ShowBoxValue(countBox, value);
}

// Limits the number typed in a trade box and fills its price, weight and capacity lines. Kind 3
// adds the total to the player's money and kinds 4 and 16 compare it with that money. Other kinds
// get only the two general limits.
void ListCtrl::UpdateTotalBox() {
    int64_t value = 0;
    if (!ReadBoxValue(totalBox, &value))
        return;
    const uint64_t id = boxContext;
    const int slot = pendingUse.slot;
    // A maximumCount of 0 or less means that there is no such limit.
    if (maximumCount > 0 && value > maximumCount)
        ClampTo(maximumCount, 0, &value);
    if (value > kStackLimit) {
        ItemClass* bagStack = FirstWithId(GridList::kBag, id, kBagSlotCount);
        const int64_t v = !bagStack ? kStackLimit
                          : (pendingKind == 4 || pendingKind == 7) ? kStackLimit - bagStack->count
                                                                   : bagStack->count;
        ClampTo(v, 377, &value);
    }
    const bool stackable = IsStackable(id);
    const int64_t weight = ItemWeightOf(id);
    const int64_t room = RemainingCapacity();
    const auto total = [&](int64_t v) {
        int64_t t = SatMul(v, static_cast<int64_t>(unitPrice));
        const bool dearer = !(ShopPriceMode == 0 || ShopPriceMode == 1 || ShopPriceMode == 5) ||
                            ShopSecondPriceFlag != 0;
        // Adds a fifth, rounding down. Dividing first avoids overflow, and the remainder is
        // handled apart to stay exact: 13 gives 2 * 6 + 3 * 6 / 5 = 15, as does 13 * 6 / 5. Above
        // INT64_MAX / 6 * 5 the result would not fit, so it saturates.
        if (dearer)
            t = t > INT64_MAX / 6 * 5 ? INT64_MAX : t / 5 * 6 + (t % 5) * 6 / 5;
        return t;
    };
    char line[128], a[32], b[32];
    if (pendingKind == 3) {
        if (stackable)
            if (ItemClass* own = ItemWithIdAt(GridList::kBag, slot, id); own && value > own->count)
                ClampTo(own->count, 0, &value);
        int64_t t = total(value);
        if (OwnMoney() + t > kMoneyLimit) {
            SystemLine(374);
            while (value > 0 && OwnMoney() + t > kMoneyLimit)
                t = total(--value);
            ClampTo(value, 0, &value);
        }
        // Applied after the money limit, so the count is still limited by the real total and only
        // the line shown changes.
        if (id == kZeroTotalItem)
            t = 0;
        char digits[40];
        FormatThousands(t, digits, sizeof digits);
        std::snprintf(line, sizeof line, "%s%s", digits, MainTextTable().GetText(186));
        std::snprintf(a, sizeof a, "%" PRId64, SatMul(weight, value));
        std::snprintf(b, sizeof b, " / %" PRId64, room);
        SetBoxText(totalBox.totalText, line, kBoxTextColour);
        SetBoxText(totalBox.weightText, a, kBoxTextColour);
        SetBoxText(totalBox.capacityText, b, kBoxTextColour);
    } else if ((pendingKind == 4 || pendingKind == 16) && stackable) {
        const int64_t money = OwnCharacterInfo().money;
        int64_t price = ItemBuyPriceOf(id);
        bool priceKnown = true;
        if (pendingKind == 16) {
            ItemClass* offered = ItemWithIdAt(GridList::kShopBuy, slot, id);
            if (offered && value > offered->count)
                ClampTo(offered->count, 0, &value);
            // Without the offer in the shop grid there is no price to trust for kind 16, so the
            // money limit below is skipped.
            priceKnown = offered != nullptr;
            if (offered)
                price = static_cast<int64_t>(static_cast<uint64_t>(offered->recValues100[2]) |
                                             static_cast<uint64_t>(offered->recValues100[3]) << 32);
        }
        bool skipLimits = false;
        if (ItemClass* bagStack = FirstWithId(GridList::kBag, id, kBagSlotCount);
            bagStack && value + bagStack->count > kStackLimit) {
            // After this clamp the weight and money limits wait one frame. The next pass reads the
            // lowered number, no longer enters here and goes on to them.
            ClampTo(kStackLimit - bagStack->count, 379, &value);
            skipLimits = true;
        }
        if (!skipLimits) {
            if (SatMul(value, weight) > room)
                ClampTo(weight < 1 ? room : room / weight, 0, &value);
            else if (priceKnown && SatMul(value, price) > money)
                ClampTo(price == 0 ? money : money / price, 0, &value);
        }
        // For kind 4 a stack among the first 15 equipment slots also uses up room under
        // kStackLimit.
        if (pendingKind == 4)
            if (ItemClass* worn = FirstWithId(GridList::kEquipment, id, 15);
                worn && value + worn->count > kStackLimit)
                ClampTo(kStackLimit - worn->count, 379, &value);
        // The line shown uses unitPrice, while the money limit above uses the price from the item
        // record or the offer.
        const int64_t t = SatMul(value, static_cast<int64_t>(unitPrice));
        char digits[40];
        FormatThousands(t, digits, sizeof digits);
        std::snprintf(line, sizeof line, "%s%s", digits, MainTextTable().GetText(186));
        const int64_t carried = SatMul(weight, value);
        std::snprintf(a, sizeof a, "%" PRId64, carried);
        std::snprintf(b, sizeof b, " / %" PRId64, room);
        SetBoxText(totalBox.totalText, line, t > money ? kBoxWarnColour : kBoxTextColour);
        const uint32_t heavy = carried > room ? kBoxWarnColour : kBoxTextColour;
        SetBoxText(totalBox.weightText, a, heavy);
        SetBoxText(totalBox.capacityText, b, heavy);
    }
    // Comes last, so the edit field shows the number after every limit.
    ShowBoxValue(totalBox, value);
}
