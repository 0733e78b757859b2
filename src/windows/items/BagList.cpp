/*
 * Keeps the bag's item list equal to the server's bag message and answers other windows' questions
 * about it. InterBagList creates the list and publishes it as BagList, which the helpers and links
 * read, so both must name the same list while a message is applied. OnMessage picks out the
 * packet, OnBagContents updates slot by slot and then has the HUD rebuild its quick slots.
 */
#include "windows/items/BagList.h"

#include <cstring>

#include "framework/Log.h"
#include "net/PacketDispatcher.h"
#include "ui/flash/InterWebFlash.h"
#include "windows/interface/IFManager.h"
#include "windows/interface/InterMAIN.h"
#include "windows/interface/InterMiniMap.h"
#include "windows/interface/InterfaceWindows.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

ListCtrl* BagList = nullptr;
uint8_t QuickSlotRebuildFlag = 0;
// Starts at 0, so the pouch's slots count in item searches until a bag message says otherwise.
uint32_t BagPouchState = 0;

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

// Values are little-endian and read byte by byte, so a record needs no alignment: bytes 0x71 0x00
// give 113.
uint16_t U16(const uint8_t* p, size_t off) {
    return static_cast<uint16_t>(p[off] | p[off + 1] << 8);
}
uint32_t U32(const uint8_t* p, size_t off) {
    return uint32_t{p[off]} | uint32_t{p[off + 1]} << 8 | uint32_t{p[off + 2]} << 16 |
           uint32_t{p[off + 3]} << 24;
}
uint64_t U64(const uint8_t* p, size_t off) {
    return uint64_t{U32(p, off)} | uint64_t{U32(p, off + 4)} << 32;
}

// Without the link this is -1, which no 16-bit packet id can equal, so bag messages are then
// ignored.
int OwnId() {
    const auto& own = InterfaceWorld().ownId;
    return own ? own() : -1;
}

// Null for a missing list, a slot outside 0..65, an empty slot or an object that is not an
// ItemClass.
ItemClass* BagItem(int slot) {
    if (!BagList || slot < 0 || slot >= kBagSlotTotal)
        return nullptr;
    return dynamic_cast<ItemClass*>(BagList->At(slot));
}

// Within the 88-byte record the option codes start at 20, the extra information at 40 and the
// expiry time at 80.
void ApplyOptions(ItemClass& item, const uint8_t* record) {
    int32_t codes[kItemOptionSlots];
    for (int k = 0; k < kItemOptionSlots; ++k)
        codes[k] = static_cast<int32_t>(U32(record, 20 + 4 * static_cast<size_t>(k)));
    const ItemExtraInfo extra = ItemExtraInfo::FromBytes(record + 40, kItemExtraInfoSize);
    item.SetOption(codes, &extra);
    item.SetExpireTime(static_cast<int32_t>(U32(record, 80)));
}

InterMAIN* Hud() {
    return g_pIFManager ? dynamic_cast<InterMAIN*>(g_pIFManager->Window(S::kInterMAIN)) : nullptr;
}

}  // namespace

InterBagList::InterBagList(IFManager* manager) {
    classId = ObjectClassId::kInterface;
    owner = manager;
    visible = 0;
    grid = new ListCtrl(0, kBagSlotTotal, this);
    grid->listId = GridList::kBag;
    BagList = grid;
}

InterBagList::~InterBagList() {
    // Cleared only if it still names this window's list, so a list published later by another
    // window stays reachable.
    if (BagList == grid)
        BagList = nullptr;
    delete grid;
}

intptr_t InterBagList::OnMessage(int kind, intptr_t param, intptr_t extra) {
    if (kind == 1006 && extra == 1 && param) {
        const auto* packet = reinterpret_cast<const uint8_t*>(param);
        if (U16(packet, 2) == kBagContentsOpcode) {
            const int received = ReceivedPacketLength();
            const int declared = 6 + U16(packet, 4);
            // The shorter length wins, so a cut-off packet is not read to its declared end. A full
            // message declares 5816 and totals 5822 bytes; if 2000 arrived, 2000 is passed and
            // refused.
            OnBagContents(packet, received > 0 && received < declared ? received : declared);
        }
    }
    return 1;
}

void InterBagList::OnBagContents(const uint8_t* packet, int length) {
    // This one check covers every record read below, as the last one ends at 14 + 66 * 88 = 5822.
    if (length < kBagContentsSize) {
        LogLine("bag list too short : %d", length);
        return;
    }
    // The pet's inventory comes with the pet windows.
    if (U16(packet, 0) != OwnId())
        return;
    for (int i = 0; i < kBagSlotTotal; ++i) {
        const uint8_t* r = packet + 14 + kItemSlotRecordSize * static_cast<size_t>(i);
        const uint64_t id = U64(r, 8);
        const uint16_t count = U16(r, 16);
        ItemClass* old = BagItem(i);
        if (count == 0 || id == 0) {
            delete old;
            grid->objects[i] = nullptr;
            continue;
        }
        // The same id and count keep the existing object, and with it its marks; only options and
        // expiry are refreshed.
        if (old && old->itemId == id && old->GetCount() == count) {
            ApplyOptions(*old, r);
            continue;
        }
        ItemClass* item = ItemClass::ItemClassFromId(id, U64(r, 0), count, static_cast<uint16_t>(i));
        ApplyOptions(*item, r);
        delete old;
        // The slot is emptied before InsertSlot, which therefore never meets the pointer to the
        // deleted item.
        grid->objects[i] = nullptr;
        item->SetAltIcon(id, false);
        grid->InsertSlot(item, i);
    }
    BagPouchState = U32(packet, 10);
    int held = 0;
    for (int i = 0; i < kBagSlotTotal; ++i)
        held += BagItem(i) != nullptr;
    InterMAIN* hud = Hud();
    if (hud) {
        // Raised only around the rebuild, which runs after the loop so that it sees the finished
        // bag.
        QuickSlotRebuildFlag = 1;
        hud->RebuildQuickSlots(nullptr);
        QuickSlotRebuildFlag = 0;
    }
    LogLine("bag contents : %d items%s", held, hud ? ", quick slots rebuilt" : "");
}

void InstallBagList() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterBagList(&manager);
    };
    ops.query = [](OBJECT* window, InterfaceQuery query, intptr_t arg) -> intptr_t {
        auto* bag = dynamic_cast<InterBagList*>(window);
        if (!bag)
            return 0;
        const int slot = static_cast<int>(arg);
        switch (query) {
            case Q::kItemSlotCount:
                return kBagSlotTotal;
            case Q::kItemSlotId: {
                ItemClass* item = BagItem(slot);
                return item ? static_cast<intptr_t>(item->itemId) : 0;
            }
            case Q::kItemSlotFree: {
                ItemClass* item = BagItem(slot);
                // An empty slot answers 0 too: the question is whether an item is there and
                // carries neither mark.
                return item && !item->inUseMark && !item->unusableMark ? 1 : 0;
            }
            case Q::kSetItemMark:
                // The argument packs slot * 2 + mark, so 25 sets the mark of slot 12 and 24 clears
                // it.
                if (ItemClass* item = BagItem(static_cast<int>(arg / 2)))
                    item->inUseMark = static_cast<uint8_t>(arg & 1);
                return 1;
            case Q::kSlotGrid:
                return arg == GridList::kBag ? reinterpret_cast<intptr_t>(bag->grid) : 0;
            default:
                return 0;
        }
    };
    RegisterInterfaceWindow(S::kInterInventory, std::move(ops));

    // The web mall counts the bag's empty slots; the mini map asks whether the bag holds an item.
    WebMall().emptyBagSlots = [] {
        if (!BagList)
            return 0;
        int empty = 0;
        // Only slots 0..35 are counted; the pouch's are left out whatever its state.
        for (int i = 0; i < kBagPouchFirstSlot; ++i)
            empty += BagList->At(i) ? 0 : 1;
        return empty;
    };
    MiniMapWorld().bagHoldsItem = [](uint64_t itemId) {
        // The pouch's slots count while the pouch is not in use (its state 0).
        const int last = BagPouchState == 0 ? kBagSlotTotal : kBagPouchFirstSlot;
        for (int i = 0; i < last; ++i)
            if (ItemClass* item = BagItem(i); item && item->itemId == itemId)
                return true;
        return false;
    };
}
