// The inventory in the interface manager's slot 4: its builder, its toggle, Escape and warp
// steps, the queries other windows ask of it, and the links that read its lists.
#include <cstring>
#include <utility>
#include <vector>

#include "app/ItemActionLink.h"
#include "character/Pinokio.h"
#include "character/PinokioAround.h"
#include "character/PinokioFight.h"
#include "framework/GameGlobals.h"
#include "model/AddOn.h"
#include "model/BinContainer.h"
#include "model/D3DModel.h"
#include "ui/InterWindow.h"
#include "ui/flash/InterWebFlash.h"
#include "windows/chat/InterChat.h"
#include "windows/manager/DrawBoxLinks.h"
#include "windows/manager/HudBuffLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/MiniMapWorldLinks.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/WindowPositions.h"
#include "windows/items/EnhanceInstall.h"
#include "windows/items/InterInventory.h"
#include "windows/items/InterItemReg.h"
#include "windows/items/InterLuckyBox.h"
#include "windows/items/InterPouch.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ItemUse.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotLinks.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

constexpr int kWeaponSlot = 3;  // the equipment list's weapon slot

// Looks the window up on each call instead of keeping a pointer, so the links below can be
// installed before the window exists. The result is null without a manager, or when the slot is
// empty or holds another type; callers must check it.
InterInventory* Inventory() {
    return g_pIFManager ? dynamic_cast<InterInventory*>(g_pIFManager->Window(S::kInterInventory))
                        : nullptr;
}

ListCtrl* GridOf(int list) {
    switch (list) {
        case GridList::kEquipment: return EquipList;
        case GridList::kBag: return BagList;
        case GridList::kMoney: return MoneyList;
        case GridList::kQuestItems: return QuestItemList;
        case GridList::kEquipment2: return SecondEquipList;
        default: return nullptr;
    }
}

// The answer's meaning depends on the operation: the pouch query passes on the pouch state itself,
// where 2 means the extended bag is open, while the show request gives 1 when handled and 0 when
// the item is not the pouch.
intptr_t HandOverTo(InterInventory& inv, const SlotHandOver& h) {
    switch (h.op) {
        case HandOverOp::kHasPouch:
            return inv.HasPouch();
        case HandOverOp::kUseShow:
            if (h.id == kPouchItemId) {
                inv.ShowPouch();
                return 1;
            }
            return 0;
        default:
            return 0;
    }
}

// The one argument is read differently by each query: a bag slot, a list number, a packed slot and
// mark, or an address. An unknown query answers 0, the same as an empty slot or a plain no.
intptr_t Answer(InterInventory& inv, Q query, intptr_t arg) {
    const int slot = static_cast<int>(arg);
    switch (query) {
        case Q::kShown:
            return inv.Shown() ? 1 : 0;
        case Q::kItemSlotCount:
            return kBagSlotTotal;
        case Q::kItemSlotId: {
            ItemClass* item = ItemAt(BagList, slot);
            return item ? static_cast<intptr_t>(item->itemId) : 0;
        }
        // Free means that an item is there and carries neither mark; an empty slot answers 0.
        case Q::kItemSlotFree: {
            ItemClass* item = ItemAt(BagList, slot);
            return item && !item->inUseMark && !item->unusableMark ? 1 : 0;
        }
        // The argument packs slot * 2 + mark: 11 sets the mark in slot 5 and 10 clears it there.
        // An empty slot is skipped, yet the answer is still 1.
        case Q::kSetItemMark:
            if (ItemClass* item = ItemAt(BagList, static_cast<int>(arg / 2)))
                item->inUseMark = static_cast<uint8_t>(arg & 1);
            return 1;
        case Q::kSlotGrid:
            return reinterpret_cast<intptr_t>(GridOf(slot));
        case Q::kSecondEquipPage:
            return inv.frame && inv.frame->GetPage() >= 2 ? 1 : 0;
        case Q::kMainFrame:
            return reinterpret_cast<intptr_t>(inv.frame);
        case Q::kPouchFrame:
            return reinterpret_cast<intptr_t>(inv.GetPouchFrame());
        case Q::kPetSummonRequest:
            inv.RequestPetSummon();
            return 1;
        case Q::kSlotHandOver:
            // Here the argument is the address of the caller's record, so the narrowed slot value
            // above means nothing for this query. A null address answers 0.
            return arg ? HandOverTo(inv, *reinterpret_cast<const SlotHandOver*>(arg)) : 0;
        default:
            return 0;
    }
}

void FillListLinks() {
    WebMall().emptyBagSlots = [] {
        // Without a bag list the answer is 0, which a caller cannot tell from a full bag.
        if (!BagList)
            return 0;
        int empty = 0;
        // Stops before the pouch's first slot, so empty pouch slots are left out even while the
        // extended bag is open.
        for (int i = 0; i < kBagPouchFirstSlot; ++i)
            empty += BagList->At(i) ? 0 : 1;
        return empty;
    };
    MiniMapWorld().bagHoldsItem = [](uint64_t itemId) {
        InterInventory* inv = Inventory();
        // The pouch's slots count only while the extended bag is open.
        const int last = inv && inv->HasPouch() == 2 ? kBagSlotTotal : kBagPouchFirstSlot;
        for (int i = 0; i < last; ++i)
            if (ItemClass* item = ItemAt(BagList, i); item && item->itemId == itemId)
                return true;
        return false;
    };
    // Clears the in-use mark on every stack of the item, pouch slots included whatever the pouch's
    // state. The unusable mark stays as it is.
    DrawBoxLinks().unmaskBagItems = [](uint64_t itemId) {
        for (int i = 0; i < kBagSlotTotal; ++i)
            if (ItemClass* item = ItemAt(BagList, i); item && item->itemId == itemId)
                item->inUseMark = 0;
    };
    HudBuffLinks().ownWeaponItem = []() -> uint64_t {
        ItemClass* weapon = ItemAt(EquipList, kWeaponSlot);
        return weapon ? weapon->itemId : 0;
    };
    ChatWorld().useShoutItem = [](int slot, uint64_t itemId, uint64_t serial, int count,
                                  uint32_t option) {
        ItemClass* item = ItemAt(BagList, slot);
        // The slot may have been emptied or refilled since the item was used; the id check keeps
        // another item from being changed or deleted.
        if (!item || item->itemId != itemId)
            return;
        // The count is what remains after the use: 0 removes the item, 3 keeps it with a count of
        // 3.
        if (count <= 0) {
            // The slot is emptied before the item is deleted, so the list is not left pointing at
            // freed memory.
            BagList->objects[slot] = nullptr;
            delete item;
            return;
        }
        item->serial = serial;
        item->count = count;
        item->recValue412 = option;
    };

    SlotHudLinkSet& s = SlotHudLinks();
    s.equippedBySerial = [](uint64_t serial, int* slot) -> ItemClass* {
        // A serial of 0 ends the loop before its first pass, so it matches no item, not even one
        // whose own serial is 0. The caller's slot is written only on a match.
        for (int i = 0; serial != 0 && i < kEquipSlotTotal; ++i)
            if (ItemClass* item = ItemAt(EquipList, i); item && item->serial == serial) {
                if (slot)
                    *slot = i;
                return item;
            }
        return nullptr;
    };
    s.inList123BySerial = [](uint64_t serial) {
        for (int i = 0; serial != 0 && i < kSecondEquipSlotTotal; ++i)
            if (ItemClass* item = ItemAt(SecondEquipList, i); item && item->serial == serial)
                return true;
        return false;
    };
    s.countItemsById = [](uint64_t itemId, bool bag, bool equipment) {
        int n = 0;
        // Each flag sits in its loop's condition, so a false one skips that list, and with both
        // set the two counts add up. Occupied slots are counted, not stack sizes: one stack of 50
        // adds 1.
        for (int i = 0; bag && i < kBagSlotTotal; ++i)
            if (ItemClass* item = ItemAt(BagList, i); item && item->itemId == itemId)
                ++n;
        for (int i = 0; equipment && i < kEquipSlotTotal; ++i)
            if (ItemClass* item = ItemAt(EquipList, i); item && item->itemId == itemId)
                ++n;
        return n;
    };
    // Items come in slot order with empty slots left out, so an index here is not a slot number:
    // with only slots 0 and 3 filled, the item from slot 3 is at index 1. The pointers still
    // belong to the equipment list.
    s.wornItems = [] {
        std::vector<ItemClass*> worn;
        for (int i = 0; i < kEquipSlotTotal; ++i)
            if (ItemClass* item = ItemAt(EquipList, i))
                worn.push_back(item);
        return worn;
    };
    s.itemMark = [](uint64_t itemId, int32_t firstCode) -> rozu::cTexture* {
        InterInventory* inv = Inventory();
        return inv ? inv->FindMarkTexture(itemId, firstCode, 0) : nullptr;
    };
}

Pinokio* OwnPinokio() {
    LocalPlayerLink* player = LocalPlayer();
    return player ? dynamic_cast<Pinokio*>(player->PlayerObject()) : nullptr;
}

// The weapon look's end puts the worn weapon's own model back on the own character. A file
// that does not load leaves the model it has: a bare hand would be worse than the look.
void ReloadOwnWeapon(const char* file) {
    Pinokio* me = OwnPinokio();
    D3DAddOn* addOns = AddOnManager();
    // An empty file name is treated like a missing one. The model instance must be checked here
    // because it is dereferenced below.
    if (!me || !me->m_instance || !addOns || !file || !*file)
        return;
    addOns->SwapWeapon(*me->m_instance, file);
}

void FillWeaponLinks() {
    // The weapon slot's item is the one the special monsters are checked against: only a
    // weapon of the right kind may strike them.
    PinokioFight().specialCheckItem = []() -> int64_t {
        const ItemClass* weapon = ItemAt(EquipList, kWeaponSlot);
        return weapon ? static_cast<int64_t>(weapon->itemId) : 0;
    };
    HudBuffLinks().reloadWeapon = [](const char* file) { ReloadOwnWeapon(file); };
    // The class letter of the own model; without an own character the first class letter.
    HudBuffLinks().ownModelLetter = [] {
        const Pinokio* me = OwnPinokio();
        // The question mark stands for no letter, so a class index for which ClassLetter gives one
        // also falls back to the first letter.
        const char letter = me ? ClassLetter(me->m_look.classIndex) : '?';
        return letter == '?' ? ClassLetters[0] : letter;
    };
}

}  // namespace

// Builds no window: it fills the links and registers the operations, whose build step creates the
// inventory when it is called.
void InstallInventory() {
    // The game-start result ends an item action that was under way when the world was left:
    // the grids must not stay locked into the next entry.
    ItemActionLinks().clearBusy = [] { SetItemUseLock(0); };
    FillWeaponLinks();
    ItemUseLinks().lastGuardedResult = [] { return InventoryUseStamp; };
    // A bow shoots only with something in the equipment's ammunition slot.
    PinokioFight().ammunitionItem = []() -> int64_t {
        constexpr int kAmmunitionSlot = 12;
        const ItemClass* item = EquipList ? ItemAt(EquipList, kAmmunitionSlot) : nullptr;
        return item ? static_cast<int64_t>(item->itemId) : 0;
    };
    InstallItemReg();
    InstallEnhanceWindows();
    InstallLuckyWindows();
    // The own character's set-item step reads the worn items, slot by slot.
    PinokioAround().ownEquipment = [](std::vector<uint8_t>& records) {
        // False leaves the caller's records untouched, which sets a missing list apart from a
        // character wearing nothing, for whom the result is true with zeroed records.
        if (!EquipList)
            return false;
        // The buffer is 30 records of 88 bytes, 2640 in all, with the item id 8 bytes into each:
        // slot 3's id starts at 3 * 88 + 8 = 272.
        constexpr size_t kRecord = 88, kRecords = 30, kItemAt = 8;
        // Zeroing drops whatever the caller's vector held and makes an empty slot read as item id
        // 0.
        records.assign(kRecord * kRecords, 0);
        // Both bounds are needed: one keeps to the equipment's slots, the other keeps the copy
        // inside the buffer should the slots outnumber the records.
        for (int i = 0; i < kEquipSlotTotal && static_cast<size_t>(i) < kRecords; ++i)
            if (ItemClass* item = ItemAt(EquipList, i)) {
                const uint64_t id = item->itemId;
                std::memcpy(records.data() + kRecord * static_cast<size_t>(i) + kItemAt, &id,
                            sizeof id);
            }
        return true;
    };
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions& positions) -> OBJECT* {
        return new InterInventory(positions.inventory.x, positions.inventory.y, 0, &manager);
    };
    ops.toggle = [](OBJECT* window, int) {
        if (auto* inv = dynamic_cast<InterInventory*>(window))
            inv->ToggleOpen();
    };
    ops.escape = [](OBJECT* window, int) {
        auto* inv = dynamic_cast<InterInventory*>(window);
        // The toggle would open a hidden inventory, so Escape goes on only when it is shown; false
        // reports that nothing was closed.
        if (!inv || !inv->Shown())
            return false;
        inv->ToggleOpen();
        return true;
    };
    ops.warp = [](OBJECT*, int) {
        if (BagList)
            BagList->CloseRequestConfirmBox();
    };
    ops.query = [](OBJECT* window, InterfaceQuery query, intptr_t arg) -> intptr_t {
        auto* inv = dynamic_cast<InterInventory*>(window);
        return inv ? Answer(*inv, query, arg) : 0;
    };
    // The operations are moved away here, so each of them must be set before this call.
    RegisterInterfaceWindow(S::kInterInventory, std::move(ops));
    FillListLinks();
}
