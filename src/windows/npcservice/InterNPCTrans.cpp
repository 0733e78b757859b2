/*
 * Reads a merchant's goods from the server's answer and shows them in a grid whose item counts
 * stand for the stock. ReadShopGoods turns the packet into plain entries, FillGoods turns those
 * into slot items, and OnStockUpdate later corrects the counts in place. ShowAtNpc opens and
 * closes the window and keeps the global NpcShopRate in step with it, so code outside the class
 * can tell whether a shop is open.
 */
#include "windows/npcservice/InterNPCTrans.h"

#include <cstring>

#include "framework/Log.h"
#include "framework/ObjectMessage.h"
#include "net/NetReader.h"
#include "net/PacketFields.h"
#include "ui/INTERBASE.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/manager/SharedOperations.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ItemOptions.h"
#include "windows/slots/ListCtrl.h"

int32_t NpcShopRate = 0;

namespace {

using packet_fields::S32;
using packet_fields::U32;
using packet_fields::U64;

// A 6-byte packet header comes before the payload, so payload offset 28 is byte 34 of the packet,
// and the entry count at payload offset 12 is byte 18.
constexpr int kEntriesAt = 6 + 28;

}  // namespace

int ReadShopGoods(const uint8_t* p, int length, ShopGoodsEntry (&out)[kShopGoodsSlots]) {
    // Clearing the whole array first leaves id 0 in the entries that are not read, which FillGoods
    // takes as an empty slot.
    for (ShopGoodsEntry& e : out)
        e = ShopGoodsEntry{};
    if (!p || length < kEntriesAt)
        return 0;
    const int32_t count = S32(p, 18);
    int at = kEntriesAt, n = 0;
    for (int i = 0; i < count && n < kShopGoodsSlots; ++i) {
        // An entry is at least its id, its count of values and its stock.
        if (at + 24 > length)
            break;
        const uint64_t id = U64(p, at);
        // The count is checked by dividing the bytes left, not by multiplying the count, so a huge
        // value cannot overflow. With 64 bytes left from the entry's start, at most (64 - 24) / 8
        // = 5 values are accepted.
        const int64_t values = static_cast<int64_t>(U64(p, at + 8));
        // The whole entry must be there: id, count, the values and the stock.
        if (values < 0 || values > (length - at - 24) / 8)
            break;
        ShopGoodsEntry& e = out[n++];
        e.itemId = id;
        // Values are 8 bytes apart, but just the first 4 bytes of each are kept.
        for (int64_t v = 0; v < values && v < kShopOptionValues; ++v)
            e.options[(v + 1) % kShopOptionValues] =
                static_cast<int32_t>(U32(p, at + 16 + static_cast<int>(v) * 8));
        // The step covers skipped values as well, or the next entry would be read from the wrong
        // place. An entry with 2 values takes 16 + 16 bytes and 8 more for the stock, 40 in all.
        at += 16 + static_cast<int>(values) * 8;
        e.stock = static_cast<int32_t>(U32(p, at));
        at += 8;
    }
    return n;
}

InterNPCTrans::InterNPCTrans(OBJECT* newOwner) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newOwner;
    frame = MakeServiceFrame(this, kNpcShopImage);
    goods = new ListCtrl(0, kShopGoodsSlots, this);
    goods->LinkParent(&frame->x, &frame->y);
    int32_t xy[kShopGoodsSlots * 2];
    for (int i = 0; i < kShopGoodsSlots; ++i) {
        // Six slots to a row, 35 pixels apart: slot 8 is column 2 of row 1, at x 95 and y 107.
        xy[2 * i] = 25 + 35 * (i % 6);
        xy[2 * i + 1] = 72 + 35 * (i / 6);
    }
    goods->SetSlotRects(xy, kShopGoodsSlots);
    goods->listId = kShopGoodsList;
    goods->ownerFrame = frame;
    frame->AddControlToPage(0, goods);
    UiShell().AddKeyHandler(120, goods);
    UiShell().AddKeyHandler(121, goods);
    CreateImageButton(this, frame, 227, 4, kNpcCloseImage, 91, 0, 0);
}

InterNPCTrans::~InterNPCTrans() {
    if (WindowManager* wm = TheWindowManager())
        wm->HideWindow(frame);
    DeleteOwnedObjects();
    // The rate is global and outlives the window, so it is put back to 0 here in case the shop is
    // destroyed while open.
    NpcShopRate = 0;
}

bool InterNPCTrans::Shown() const {
    return frame && frame->visible;
}

void InterNPCTrans::ShowAtNpc(int32_t npc, int x, int y) {
    // The call works as a toggle: the position and NPC number matter when opening and are ignored
    // when closing. An NPC without a talk record still opens, with an empty title and rate 0.
    if (!Shown()) {
        frame->x = x;
        frame->y = y;
        npcNumber = npc;
        NpcTalkRecord rec;
        const bool found = FindNpcTalkRecord(npc, &rec);
        NpcShopRate = found ? rec.shopRate : 0;
        frame->SetTitle(found ? rec.title : "", false);
        OpenServiceWindow(this, frame);
        LogLine("npc shop %d open", npc);
        return;
    }
    npcNumber = 0;
    NpcShopRate = 0;
    CloseServiceWindow(this, frame);
    goods->CloseInputBoxes();
}

void InterNPCTrans::FillGoods(const uint8_t* p, int length) {
    ShopGoodsEntry entries[kShopGoodsSlots];
    ReadShopGoods(p, length, entries);
    for (int i = 0; i < kShopGoodsSlots; ++i) {
        const ShopGoodsEntry& e = entries[i];
        auto* old = dynamic_cast<ItemClass*>(goods->At(i));
        if (e.itemId == 0) {
            EmptySlot(goods, i);
            continue;
        }
        ItemClass* item = old;
        // The object in the slot is reused where there is one. Its serial is set to 0 to match
        // newly made goods, which are created with serial 0.
        if (item) {
            item->ResetItem(e.itemId, e.stock);
            item->serial = 0;
        } else {
            item = ItemClass::ItemClassFromId(e.itemId, 0, e.stock, static_cast<uint16_t>(i));
            goods->InsertSlot(item, i);
        }
        item->SetListId(kShopGoodsList);
        item->SetSlotIndex(static_cast<uint16_t>(i));
        // SetOption takes a time limit along with the options, so the item's present durability is
        // carried over into a fresh one. The copy of the codes needs kItemOptionSlots to be no
        // larger than kShopOptionValues.
        ItemExtraInfo limit;
        limit.durability = item->GetTimeLimit()->durability;
        int32_t codes[kItemOptionSlots];
        std::memcpy(codes, e.options, sizeof codes);
        item->SetOption(codes, &limit);
    }
}

void InterNPCTrans::SendNpcClose() {
    SendServiceClose(npcNumber);
}

int32_t InterNPCTrans::GetStock(int slot) const {
    // A slot outside the grid and an empty slot both answer 0, the same as goods that are sold
    // out.
    auto* item = slot >= 0 && slot < kShopGoodsSlots ? dynamic_cast<ItemClass*>(goods->At(slot))
                                                     : nullptr;
    return item ? item->GetCount() : 0;
}

void InterNPCTrans::SellHeldItem() {
    goods->Drop(0, kShopGoodsList, 0);
}

void InterNPCTrans::OnStockUpdate(const uint8_t* p, int length) {
    if (length < 10)
        return;
    const uint32_t count = U32(p, 6);
    for (uint32_t i = 0; i < count && i < static_cast<uint32_t>(kShopGoodsSlots); ++i) {
        const int at = 10 + static_cast<int>(i) * 12;
        if (at + 12 > length)
            break;
        auto* item = dynamic_cast<ItemClass*>(goods->At(static_cast<int>(i)));
        // The id must match as well as the position, so an update meant for other goods leaves the
        // slot's count alone. Records are 12 bytes from offset 10, the id first and the stock at
        // 8.
        if (item && item->itemId == U64(p, at)) {
            item->count = static_cast<int64_t>(S32(p, at + 8));
            LogLine("npc shop stock slot %u : %d", i, S32(p, at + 8));
        }
    }
}

intptr_t InterNPCTrans::OnMessage(int kind, intptr_t param, intptr_t) {
    if (!AnswerFrameMessage(kind, Shown(), frame) && kind == UiMessageKind::kClick &&
        param == 91 && frame->GetPage() == 0)
        SendNpcClose();
    return 1;
}
