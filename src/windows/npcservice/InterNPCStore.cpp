/*
 * Mirrors the server's view of an NPC warehouse in two pages of item slots, each page with a money
 * slot and a text line for the balance. OnMessage sorts packets by the opcode at offset 2:
 * contents packets fill one page, result packets change one stack or balance, lay packets move
 * objects within a page, and mark packets flag matching items. The handlers find items through At,
 * which yields null for an empty or out-of-range slot, so they test its result before use. Closing
 * by button sends a request to the server; ShowAtNpc does the actual opening and closing.
 */
#include "windows/npcservice/InterNPCStore.h"

#include <cstdio>
#include <cstring>

#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/BagList.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/npcservice/InterNPCTrans.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ItemOptions.h"
#include "windows/slots/ListCtrl.h"

namespace {

using packet_fields::S32;
using packet_fields::U16;
using packet_fields::U32;
using packet_fields::U64;

// The last field read from a result is the 4-byte expiry at offset 126, so a usable packet has at
// least 126 + 4 = 130 bytes.
constexpr int kResultSize = 130;
constexpr int kRecordSize = 88;
// The money follows the slot records directly: 18 bytes of header and 60 records of 88 bytes give
// 18 + 5280 = 5298. Changing the record size or the slot count moves this offset too.
constexpr int kContentsMoneyAt = 5298;
constexpr int kContentsSize = kContentsMoneyAt + 8;
constexpr uint64_t kStoredValueItem = 1000000306;
constexpr int kSlotLimit = 114;

void ReadCodes(const uint8_t* p, int32_t (&codes)[kItemOptionSlots]) {
    for (int i = 0; i < kItemOptionSlots; ++i)
        codes[i] = S32(p, 4 * i);
}

// Options, or for the stored-value item its value and kind; then the time limit and expiry.
void ApplyDetails(ItemClass& item, const uint8_t* codes, const uint8_t* limit, int32_t expiry) {
    const ItemExtraInfo extra = ItemExtraInfo::FromBytes(limit, kItemExtraInfoSize);
    // The branch goes by the item's own id, so the id must be set before this is called. The same
    // code bytes are read as an 8-byte value and a 4-byte kind here, and as a row of 4-byte
    // options otherwise.
    if (item.itemId == kStoredValueItem) {
        item.SetShopMask(U64(codes, 0));
        item.priceKind = U32(codes, 8);
        item.SetTimeLimit(&extra);
    } else {
        int32_t c[kItemOptionSlots];
        ReadCodes(codes, c);
        item.SetOption(c, &extra);
    }
    item.SetExpireTime(expiry);
}

// The id a slot's item is matched by in a withdrawal: variant digit 2 taken off.
uint64_t WithoutVariant2(uint64_t id) {
    // Long ids carry the variant digit in the ten-millions place, short ids in the ten-thousands
    // place. So 2120000005 becomes 2100000005 and 123456 becomes 103456, while an id with another
    // digit there is returned as it is.
    if (id > 2000000001ULL) {
        if ((id % 100000000ULL) / 10000000ULL == 2)
            return id - 20000000ULL;
    } else if ((id % 100000ULL) / 10000ULL == 2) {
        return id - 20000ULL;
    }
    return id;
}

}  // namespace

InterNPCStore::InterNPCStore(OBJECT* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    static const char* const pages[2] = {kStorePage0Image, kStorePage1Image};
    int w = 0, h = 0;
    UiShell().ImageFileSize(kStorePage0Image, &w, &h);
    // Half of the space left over on each axis goes before the frame, which centres it for the
    // size of the page 0 image. Page 1 is shown in the same frame.
    frame = new InterWindow((UiShell().ScreenWidth() - w) / 2, (UiShell().ScreenHeight() - h) / 2,
                            pages, 2, this);
    AddFrameKeyHandler(120, frame);
    frame->ShowCloseButton(false);
    frame->SetBackFill(false);
    frame->visible = 0;
    frame->AddButton(1, 53, 50, 108, 72, nullptr);
    frame->AddButton(2, 147, 50, 202, 72, nullptr);
    int32_t xy[kStoreSlots * 2];
    for (int i = 0; i < kStoreSlots; ++i) {
        // Six slots to a row at a pitch of 33 pixels: slot 7 is column 1 of row 1, at x 63 and y
        // 119, and slot 59 ends the tenth row at x 195 and y 383.
        xy[2 * i] = 30 + 33 * (i % 6);
        xy[2 * i + 1] = 86 + 33 * (i / 6);
    }
    const int32_t moneyXy[2] = {48, 421};
    char zero[MsgTable::kTextSize];
    std::snprintf(zero, sizeof zero, "0%s", MainTextTable().GetText(186));
    for (int page = 0; page < 2; ++page) {
        auto* grid = new ListCtrl(0, kStoreSlots, this);
        grid->LinkParent(&frame->x, &frame->y);
        grid->SetSlotRects(xy, kStoreSlots);
        // The list ids run on with the page number. OnItemLay depends on this when it turns list 8
        // or 9 into page 0 or 1.
        grid->listId = GridList::kStorage1 + page;
        grid->ownerFrame = frame;
        frame->AddControlToPage(page, grid);
        UiShell().AddKeyHandler(120, grid);
        UiShell().AddKeyHandler(121, grid);
        items_[page] = grid;
        auto* m = new ListCtrl(0, 1, this);
        m->LinkParent(&frame->x, &frame->y);
        m->SetSlotRects(moneyXy, 1);
        m->listId = GridList::kStorageMoney1 + page;
        m->ownerFrame = frame;
        frame->AddControlToPage(page, m);
        UiShell().AddKeyHandler(120, m);
        money_[page] = m;
        moneyText_[page] = new InterSTATIC(81, 427, 0, 125, 16, this, false, 0);
        moneyText_[page]->LinkParent(&frame->x, &frame->y);
        moneyText_[page]->SetText(zero, false);
        frame->AddControlToPage(page, moneyText_[page]);
        // Each page has its own close button, with id 98 or 99, so that a click can be checked
        // against the page in view.
        CreateImageButton(this, frame, 227, 4, kNpcCloseImage, 98 + page, 0, page);
    }
}

InterNPCStore::~InterNPCStore() {
    // Hiding needs the frame, so it comes before the owned objects are deleted. The window manager
    // may already be null here.
    if (WindowManager* wm = TheWindowManager())
        wm->HideWindow(frame);
    DeleteOwnedObjects();
}

bool InterNPCStore::Shown() const {
    return frame && frame->visible;
}

int InterNPCStore::Page() const {
    return frame ? frame->GetPage() : 0;
}

ItemClass* InterNPCStore::At(int page, int slot) const {
    // The mask keeps the page index at 0 or 1 whatever is passed. The cast also gives null when
    // the slot holds nothing or something other than an ItemClass.
    return slot >= 0 && slot < kStoreSlots ? dynamic_cast<ItemClass*>(items_[page & 1]->At(slot))
                                           : nullptr;
}

int64_t InterNPCStore::MoneyAmount(int page) const {
    // The balance is kept as the count of the item in the money slot, so a page that has not had a
    // balance yet answers 0.
    auto* m = dynamic_cast<ItemClass*>(money_[page & 1]->At(0));
    return m ? m->count : 0;
}

const char* InterNPCStore::MoneyText(int page) const {
    return moneyText_[page & 1]->GetText();
}

void InterNPCStore::SetMoney(int page, int64_t amount) {
    ListCtrl* m = money_[page & 1];
    auto* item = dynamic_cast<ItemClass*>(m->At(0));
    // The money item is made on the first balance for the page and reused after that. Its count
    // and the text are then written together, so that MoneyAmount and MoneyText agree.
    if (!item) {
        item = ItemClass::ItemClassFromId(kStoreMoneyId, 0, amount, 0);
        item->SetListId(static_cast<uint16_t>(m->listId));
        m->InsertSlot(item, 0);
    }
    item->count = amount;
    char number[40];
    FormatThousands(amount, number, sizeof number);
    char text[MsgTable::kTextSize];
    std::snprintf(text, sizeof text, "%s%s", number, MainTextTable().GetText(186));
    moneyText_[page & 1]->SetText(text, false);
}

void InterNPCStore::Sound(uint64_t itemId) {
    LogLine("npc store sound %llu", static_cast<unsigned long long>(itemId));
}

void InterNPCStore::ShowAtNpc(int32_t npc, int, int) {
    // One call opens the window and the next closes it. A caller that wants it open must first
    // know that it is not shown.
    if (!Shown()) {
        frame->OnMessage(1071, 0, 0);
        npcNumber = npc;
        NpcTalkRecord rec;
        frame->SetTitle(FindNpcTalkRecord(npc, &rec) ? rec.title : "", false);
        OpenServiceWindow(this, frame);
        LogLine("npc store %d open", npc);
        return;
    }
    npcNumber = 0;
    CloseServiceWindow(this, frame);
    // Both pages may have an input box open, whichever page is in view, so both grids are told to
    // close theirs.
    items_[0]->CloseInputBoxes();
    items_[1]->CloseInputBoxes();
}

void InterNPCStore::SendNpcClose() {
    SendServiceClose(npcNumber);
}

void InterNPCStore::OnItemResult(const uint8_t* p, int length) {
    if (length < kResultSize)
        return;
    const int32_t kind = S32(p, 6), result = S32(p, 10);
    // On success the server repeats the request kind as the result. Anything else is a refusal:
    // for kind 3, a result of 31 ends in 1 and shows message 795, while 32 is dropped without a
    // message.
    if (result != kind) {
        if (result % 10 == 1)
            SystemLine(795);
        return;
    }
    if (kind < 3 || kind > 6)
        return;
    // Kinds 3 and 5 concern page 0, kinds 4 and 6 page 1. Of these, 3 and 4 are deposits and 5 and
    // 6 are withdrawals.
    const int page = kind == 3 || kind == 5 ? 0 : 1;
    const uint64_t id = U64(p, 14);
    const int64_t count = static_cast<int64_t>(U64(p, 22));
    const uint64_t serial = U64(p, 38);
    const int32_t expiry = S32(p, 126);
    // For money the count is the new balance of the page, not the amount moved, so deposits and
    // withdrawals share this branch. A balance equal to the limit is accepted; one above it leaves
    // the old figure in place.
    if (id == kStoreMoneyId) {
        if (count > kStoreMoneyLimit) {
            SystemLine(378);
            return;
        }
        SetMoney(page, count);
        Sound(id);
        return;
    }
    // Unlike the money limit, this one shuts out the limit itself: 9999 passes and 10000 is
    // refused.
    if (count >= kStoreStackLimit) {
        SystemLine(379);
        return;
    }
    ListCtrl* grid = items_[page];
    if (kind == 3 || kind == 4) {
        // The slot byte can hold up to 255. At answers null from 60 up, so such a value falls
        // through to the search for a free slot.
        const int slot = p[63];
        ItemClass* there = At(page, slot);
        if (there && there->itemId == id && there->serial == serial) {
            // The packet gives the stack's new total, so the count is replaced and not added to.
            // An item that does not stack and already lies here with the same serial is left
            // unchanged.
            if (IsStackableItem(id) || id >= 1000000100ULL) {
                there->count = count;
                there->serial = serial;
                ApplyDetails(*there, p + 70, p + 90, expiry);
                Sound(id);
            }
            return;
        }
        // Without a match in the named slot, the item goes into the first empty slot of the page.
        // The search stops as soon as free is no longer negative.
        int free = -1;
        for (int i = 0; i < kStoreSlots && free < 0; ++i)
            if (!grid->At(i))
                free = i;
        if (free < 0) {
            SystemLine(233);
            return;
        }
        ItemClass* item = ItemClass::ItemClassFromId(id, serial, count, static_cast<uint16_t>(free));
        item->SetListId(static_cast<uint16_t>(grid->listId));
        ApplyDetails(*item, p + 70, p + 90, expiry);
        grid->InsertSlot(item, free);
        Sound(id);
        return;
    }
    // An item whose record holds 8 at offset 424 counts as not stackable here, whatever its id
    // says. It skips the count update and has its whole slot emptied further down.
    const ItemRecord* rec = FindItemRecord(id);
    const bool stackable = (IsStackableItem(id) || id >= 1000000100ULL) &&
                           !(rec && rec->U32(424) == 8);
    if (stackable) {
        for (int i = 0; i < kStoreSlots; ++i) {
            ItemClass* it = At(page, i);
            if (!it || it->itemId != id || it->serial != serial)
                continue;
            // The count is what remains after the withdrawal. Emptying the slot comes last because
            // the details are written through the same item pointer: a remainder of 3 stays in the
            // slot, a remainder of 0 clears it.
            it->count = count;
            ApplyDetails(*it, p + 70, p + 90, expiry);
            if (count == 0)
                EmptySlot(grid, i);
            Sound(id);
            return;
        }
    }
    // Items that do not stack end up here, and so do stacks with no exact match above. The stored
    // id is compared with its variant digit 2 taken off, so a stored 123456 is found by a packet
    // id of 103456 with the same serial.
    for (int i = 0; i < kStoreSlots; ++i) {
        ItemClass* it = At(page, i);
        if (it && it->serial == serial && WithoutVariant2(it->itemId) == id) {
            EmptySlot(grid, i);
            Sound(id);
            return;
        }
    }
    SystemLine(240);
}

void InterNPCStore::OnContents(const uint8_t* p, int length) {
    if (length < kContentsSize)
        return;
    const uint32_t kind = U32(p, 14);
    if (kind != 8 && kind != 9)
        return;
    const int page = kind == 8 ? 0 : 1;
    SetMoney(page, static_cast<int64_t>(U64(p, kContentsMoneyAt)));
    ListCtrl* grid = items_[page];
    for (int i = 0; i < kStoreSlots; ++i) {
        // Record i belongs to slot i. The last one starts at 18 + 59 * 88 = 5210 and ends at 5298,
        // where the money begins.
        const uint8_t* r = p + 18 + i * kRecordSize;
        const uint16_t count = U16(r, 16);
        if (count == 0)
            continue;
        const uint64_t id = U64(r, 8), serial = U64(r, 0);
        ItemClass* item = At(page, i);
        // An object already in the slot is reused. ResetItem is given just the id and count, so
        // the slot index and serial are set separately, whereas a new object gets them when it is
        // made.
        if (item) {
            item->ResetItem(id, count);
            item->SetSlotIndex(static_cast<uint16_t>(i));
            item->serial = serial;
        } else {
            item = ItemClass::ItemClassFromId(id, serial, count, static_cast<uint16_t>(i));
            grid->InsertSlot(item, i);
        }
        item->SetListId(static_cast<uint16_t>(grid->listId));
        ApplyDetails(*item, r + 20, r + 40, S32(r, 80));
    }
    // Both pages are gone over, though one was filled: a stored item whose serial also turns up in
    // the bag gets variantA set. The pass waits for a bag list to exist.
    for (int pg = 0; pg < 2; ++pg)
        for (int i = 0; i < kStoreSlots; ++i) {
            ItemClass* it = At(pg, i);
            for (int b = 0; it && BagList && b < kBagSlotTotal; ++b) {
                auto* bag = dynamic_cast<ItemClass*>(BagList->At(b));
                if (bag && bag->serial == it->serial)
                    it->variantA = 1;
            }
        }
    LogLine("npc store page %d : %d items", page, grid->CountItems());
}

void InterNPCStore::OnItemLay(const uint8_t* p, int length) {
    if (length < 18)
        return;
    const uint32_t mode = U32(p, 6);
    if (mode == 0)
        return;
    const int8_t source = static_cast<int8_t>(p[10]), target = static_cast<int8_t>(p[12]);
    const int from = p[11], to = p[13];
    // Moves are applied within one page; a packet naming two different lists changes nothing here.
    if (source != target || (source != 8 && source != 9))
        return;
    if (from > kSlotLimit) {
        LogLine("NPC store ItemLay from slot error :%d", from);
        return;
    }
    if (to > kSlotLimit) {
        LogLine("NPC store ItemLay to slot error :%d", to);
        return;
    }
    // Slots from 60 to 114 pass the logged limit but lie outside a page, so they are dropped
    // quietly before they can index the grid.
    if (from >= kStoreSlots || to >= kStoreSlots)
        return;
    const int page = source - 8;
    ListCtrl* grid = items_[page];
    ItemClass* a = At(page, from);
    ItemClass* b = At(page, to);
    if (mode == 1) {
        if (!a || b)
            return;
        // The old slot is let go by clearing its pointer, not through EmptySlot, because the
        // object lives on in its new slot. Moving 3 to 17 needs an item in 3 and nothing in 17.
        grid->objects[from] = nullptr;
        a->SetSlotIndex(static_cast<uint16_t>(to));
        grid->InsertSlot(a, to);
    } else if (mode == 2) {
        if (U16(p, 4) <= 108 || !a || !b)
            return;
        a->SetSlotIndex(static_cast<uint16_t>(to));
        b->SetSlotIndex(static_cast<uint16_t>(from));
        // Both slots are let go first: placing over a slot's object frees it.
        grid->objects[from] = nullptr;
        grid->objects[to] = nullptr;
        grid->InsertSlot(b, from);
        grid->InsertSlot(a, to);
    } else {
        return;
    }
    // Both modes have returned by now if a was null, so it can be read here.
    Sound(a->itemId);
}

void InterNPCStore::OnMarkList(const uint8_t* p, int length) {
    if (length < 9)
        return;
    const int page = p[6] == 3 ? 0 : p[6] == 4 ? 1 : -1;
    if (page < 0)
        return;
    // The count is read as signed, so a negative one gives no passes. The loop also stops at the
    // last whole 14-byte record: a packet of 37 bytes has room for (37 - 9) / 14 = 2.
    const int count = static_cast<int16_t>(U16(p, 7));
    for (int r = 0; r < count && 9 + (r + 1) * 14 <= length; ++r) {
        const uint8_t* rec = p + 9 + r * 14;
        const uint64_t serial = U64(rec, 0);
        // The id takes 4 bytes here against 8 in the other packets, so it is widened before being
        // compared with itemId.
        const uint64_t id = static_cast<uint64_t>(static_cast<int64_t>(S32(rec, 8)));
        for (int i = 0; i < kStoreSlots; ++i)
            if (ItemClass* it = At(page, i); it && it->itemId == id && it->serial == serial)
                it->variantA = 1;
    }
}

intptr_t InterNPCStore::OnMessage(int kind, intptr_t param, intptr_t extra) {
    // Frame messages are answered first, and what is handled there does not reach the switch.
    if (AnswerFrameMessage(kind, Shown(), frame))
        return 1;
    switch (kind) {
        case ObjectMessageKind::kServerPacket: {
            int length = 0;
            const uint8_t* p = HandedPacket(param, extra, 1, &length);
            if (!p)
                return 1;
            switch (U16(p, 2)) {
                case 27: OnItemLay(p, length); break;
                case 38: OnMarkList(p, length); break;
                case 149: OnItemResult(p, length); break;
                case 150: OnContents(p, length); break;
                // The shop's own OnMessage looks at clicks and not at packets, so its stock counts
                // reach it by this route. Nothing happens when no shop window exists.
                case 16464:
                    if (auto* shop = NpcServiceAs<InterNPCTrans>(NpcServiceWindow::kShop))
                        shop->OnStockUpdate(p, length);
                    break;
                default: break;
            }
            return 1;
        }
        case UiMessageKind::kClick:
            // A click counts when the button belongs to the page in view: 98 on page 0 or 99 on
            // page 1.
            if ((param == 98 && Page() == 0) || (param == 99 && Page() == 1))
                SendNpcClose();
            return 1;
        default:
            return 1;
    }
}
