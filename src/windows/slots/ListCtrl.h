#pragma once
// The slot grid every window shows its items, martial arts, skills and shortcuts in: up to 115
// slot rectangles, each holding one slot object that the grid owns. The grid knows the object
// kind it holds, its list id (the role every item rule switches on) and the item kind each slot
// accepts; it draws its objects, lights the slot under the mouse, checks the numbers typed into
// its count, total and price boxes every frame, and keeps a pending item use and a whole request
// until the player confirms them.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

#include "ui/INTERBASE.h"
#include "windows/slots/DropPackets.h"

class InterWindow;
class EditBox;
class ButtonClass;
class InterSTATIC;
class SlotObject;
class ItemClass;
class Cursor;
struct GamePacket;

constexpr int kMaxGridSlots = 115;
constexpr int32_t kListCtrlClassId = 31;
constexpr int kSlotFlashCount = 10;
constexpr uint32_t kSlotFlashMs = 1000;
constexpr int kStoredRequestSize = 3072;
constexpr int kMarkedBagSlots = 66;
constexpr int kBagSlotCount = 66;
constexpr int kBagWindowSlots = 36;  // bag slots 0..35 are the inventory's own page
constexpr uint64_t kMoneyItemId = 2000000000;
constexpr int64_t kMoneyLimit = 20000000000LL;
constexpr int64_t kStackLimit = 9999;

constexpr uint32_t kHoverColour = 0x960000FFu;
constexpr uint32_t kRefuseColour = 0xAAFF0000u;
constexpr uint32_t kThirdHighlightColour = 0xBE000000u;
constexpr uint32_t kBoxTextColour = 0xC89EF9E4u;
constexpr uint32_t kBoxWarnColour = 0xFAFF0000u;

// The grids' roles by list id (the ones the grid's own rules name).
namespace GridList {
constexpr int kEquipment = 0;
constexpr int kBag = 1;
constexpr int kMoney = 2;
constexpr int kQuestItems = 3;
constexpr int kStorage1 = 8;
constexpr int kStorage2 = 9;
constexpr int kStorageMoney1 = 10;
constexpr int kStorageMoney2 = 11;
constexpr int kBuffs = 12;
constexpr int kQuickBar = 13;
constexpr int kSelfSlot = 19;
constexpr int kShopGoods = 40;
constexpr int kShopBuy = 41;
constexpr int kPetInventory = 60;
constexpr int kPetQuickBar = 69;
constexpr int kPetSlot = 72;
constexpr int kSaje = 73;
constexpr int kLock = 75;
constexpr int kAutoPlay = 107;
constexpr int kEquipment2 = 123;
constexpr int kLookAround = 130;
}  // namespace GridList

// Button ids of the boxes.
namespace GridButton {
constexpr int kPriceOk = 90, kPriceCancel = 91;
constexpr int kConfirmCOk = 92, kConfirmCCancel = 93;
constexpr int kConfirmAOk = 94, kConfirmACancel = 95;
constexpr int kTotalOk = 96, kTotalCancel = 97;
constexpr int kCountOk = 98, kCountCancel = 99;
constexpr int kRequestOk = 201, kRequestCancel = 202;
constexpr int kConfirmBOk = 203, kConfirmBCancel = 204;
constexpr int kUseOk = 1050, kUseCancel = 1051;
constexpr int kQuestOk = 1100, kQuestCancel = 1101;
}  // namespace GridButton

struct ListSlot {
    int32_t x = 0, y = 0;
    int32_t width = 32, height = 32;
    uint8_t inUse = 0;
    int32_t* parentX = nullptr;
    int32_t* parentY = nullptr;
    int32_t acceptedKind = 0;
    uint8_t number = 0;
};

// One flash of a slot: the list selector (8, 9, else the bag), the slot, its start.
struct SlotFlash {
    int32_t selector = 0;
    int32_t slot = 0;
    uint64_t start = 0;
    uint8_t active = 0;
};
extern SlotFlash SlotFlashTable[kSlotFlashCount];
// While 1 no item is used from any grid (the jesukbu and name-change windows hold it).
extern uint8_t ItemUseLock;
void SetItemUseLock(uint8_t on);
// The index of the slot whose object is being drawn (the macro objects read it).
extern int32_t CurrentDrawSlot;
// Set while one of the number or confirm boxes of a grid is open (the interface manager's
// input-box flag: its keys go to the box, not to the world).
extern uint8_t GridInputBoxOpen;
// The interface manager's price mode and second price flag (the NPC shop's sale price).
extern uint16_t ShopPriceMode;
extern uint16_t ShopSecondPriceFlag;

// A box built of a frame and its controls; null members when the owner never built it.
struct GridNumberBox {
    uint8_t pending = 0;
    InterWindow* frame = nullptr;
    EditBox* edit = nullptr;
    InterSTATIC* totalText = nullptr;  // the total box only
    InterSTATIC* weightText = nullptr;
    InterSTATIC* capacityText = nullptr;
    ButtonClass* ok = nullptr;
    ButtonClass* cancel = nullptr;
    const char* image = nullptr;
};

struct GridConfirmBox {
    InterWindow* frame = nullptr;
    InterSTATIC* text = nullptr;
    ButtonClass* ok = nullptr;
    ButtonClass* cancel = nullptr;
    ButtonClass* close = nullptr;
};

// The item use the use-confirm box waits for.
struct PendingUse {
    uint64_t itemId = 0;
    int32_t slot = 0;
    int32_t bagKind = 0;
    uint32_t extra = 0;
};

class ListCtrl : public INTERBASE {
public:
    ListCtrl(int32_t heldKind, int32_t slotCount, OBJECT* ownerWindow);
    ~ListCtrl() override;
    ListCtrl(const ListCtrl&) = delete;
    ListCtrl& operator=(const ListCtrl&) = delete;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // Layout.
    void SetSlotRects(const int32_t* xy, int count);
    void SetSlotRectsSized(const int32_t* xy, int count, int width, int height);
    void SetSlotRectsEach(const int32_t* xy, const int32_t* sizes, int count);
    void RelayoutSlots(int count, const int32_t* xy);
    void RelayoutSlotsSized(int count, const int32_t* xy, int width, int height);
    int SetSlotItemKinds(const int32_t* kinds, int count);
    void SetClipRange(int top, int bottom) {
        clipTop = top;
        clipBottom = bottom;
    }

    // Membership.
    bool InsertSlot(SlotObject* object, int index);
    bool AddToFirstFreeSlot(SlotObject* object);
    bool AppendAfterLast(SlotObject* object);
    bool InsertFront(SlotObject* object);
    bool PushFront(SlotObject* object, SlotObject** pushedOut);
    void RemoveSlot(int index);
    // Deletes the slot's object and leaves the slot empty where it was: the others keep theirs.
    void EmptySlotInPlace(int index);
    void RemoveSlotById(int32_t id);
    void RemoveAllById(int32_t id);
    int RemoveByKind(int32_t kind, bool all);
    void Clear();

    // Lookup.
    SlotObject* FindById(int32_t id) const;
    SlotObject* FindByKind(int32_t kind) const;
    int CountItems() const;
    // The first slot that is empty or holds the id; -1 when every slot holds another object.
    int FreeOrHoldingSlot(uint64_t itemId) const;
    SlotObject* At(int index) const {
        return index >= 0 && index < slotCount ? objects[index] : nullptr;
    }
    static int EquipSlotForKind(int equipmentKind);

    void OnSlotFilled(SlotObject* object);
    static void FlashSlot(int selector, int slot);
    static void UpdateSlotFlashes();

    // Drawing and the frame's update.
    void DrawSlotObjects(int start, int end);
    void DrawSlots(int start, int end);
    void DrawSlotTooltips(int start, int end);
    void Update(intptr_t param, intptr_t extra);

    // Boxes.
    void CreateCountInputBox(int bx, int by);
    void CreateTotalInputBox();
    void CreatePriceInputBox();
    void CreateThirdConfirmBox();
    void CreateSecondConfirmBox();
    void CreateConfirmBox();
    void CreateQuestPageConfirmBox();
    void CreateUseConfirmBox();
    void CreateRequestConfirmBox();
    void OpenCountInputBox(uint32_t idLow, uint32_t idHigh, int ignored, int kind);
    void OpenTotalInputBox(uint32_t idLow, uint32_t idHigh, int ignored, int kind);
    void OpenPriceInputBox(uint32_t idLow, uint32_t idHigh, int ignored, int kind);
    void OpenThirdConfirmBox(uint32_t idLow, uint32_t idHigh, int ignored, int kind);
    void OpenConfirmBox(int, int, int, int kind);
    void OpenSecondConfirmBox(ItemClass* item, int32_t value1, int32_t value2);
    void ShowUseConfirm(int textNumber, uint8_t show);
    void OpenRequestConfirmBox(const char* text, const char* second, const void* packet,
                               int length);
    void CloseInputBoxes();
    void ClearRequestMarks();
    void CloseRequestConfirmBox();
    void OnUseConfirmButton(int buttonId);
    void Recentre();
    static void MarkBagItemsById(uint32_t idLow, uint32_t idHigh);
    static void OnPetActionClick(uint32_t idLow, uint32_t idHigh);

    // Registering the held item into a service window's grid (this grid is the target).
    // Arguments: target list, an ignored value, the mouse button, the held item's bag slot and
    // its id.
    using Registration = void (ListCtrl::*)(int, int, int, int, uint32_t, uint32_t);
    void RegisterEnchantItem(int list, int, int button, int slot, uint32_t lo, uint32_t hi);
    void RegisterEnchantItemAlt(int list, int, int button, int slot, uint32_t lo, uint32_t hi);
    void RegisterAgingItem(int list, int, int button, int slot, uint32_t lo, uint32_t hi);
    void RegisterMyAgingItem(int list, int, int button, int slot, uint32_t lo, uint32_t hi);
    void RegisterPetEnchantItem(int list, int, int button, int slot, uint32_t lo, uint32_t hi);
    void RegisterPetYongmuldanItem(int list, int, int button, int slot, uint32_t lo, uint32_t hi);
    void RegisterSoulStoneItem(int list, int, int button, int slot, uint32_t lo, uint32_t hi);
    void AddListItemSeal(int list, int, int button, int slot, uint32_t lo, uint32_t hi);
    void RegisterMixtureItem(int list, int, int button, int slot, uint32_t lo, uint32_t hi);
    void RegisterAccUpgradeItem(int list, int, int button, int slot, uint32_t lo, uint32_t hi);
    void RegisterAccDisassembleItem(int list, int, int button, int slot, uint32_t lo,
                                    uint32_t hi);
    void RegisterRepairItem(int list, int, int button, int slot, uint32_t lo, uint32_t hi);
    void RegisterCollateItem(int list, int, int button, int slot, uint32_t lo, uint32_t hi);
    void RegisterJesukbuItem(int list, int, int button, int slot, uint32_t lo, uint32_t hi);
    void RegisterAttributeItem(int list, int, int button, int slot, uint32_t lo, uint32_t hi);
    void RegisterAttributeJesukbuItem(int list, int, int button, int slot, uint32_t lo,
                                      uint32_t hi);
    void RegisterWearSynthesisItem(int list, int, int button, int slot, uint32_t lo,
                                   uint32_t hi);
    void RegisterManufactureUnionItem(int list, int, int button, int slot, uint32_t lo,
                                      uint32_t hi);
    void RegisterMixtureStone(int list, int, int button, int slot, uint32_t lo, uint32_t hi);
    void RegisterCostumeUpgradeItem(int list, int, int button, int slot, uint32_t lo,
                                    uint32_t hi);
    void RegisterCostumeDisassembleItem(int list, int, int button, int slot, uint32_t lo,
                                        uint32_t hi);
    void RegisterCostumeTransferItem(int list, int, int button, int slot, uint32_t lo,
                                     uint32_t hi);
    // The registration of a target list (null for a list no rule takes).
    static Registration RegistrationFor(int list, bool enchantCashItem);

    // Putting the held object down on a slot of this grid (its held kind, its list id), on its
    // slot 0, and into whichever service window is open (for the bag, list 1: true when the
    // click needs nothing more). The result of the first two is ignored by every caller.
    uint8_t Drop(int32_t heldKind, uint32_t targetList, int32_t targetSlot);
    uint8_t DropAtFirstSlot(int32_t heldKind, uint32_t targetList);
    bool PlaceHeldInOpenService(int32_t list);

    // Using what a slot holds (held kind of the source grid, its list id, the slot).
    void UseItem(int32_t heldKind, int32_t list, int32_t slot);
    // A mouse press (120 left, 121 right) on the grid.
    void OnClick(int32_t button, intptr_t unused);
    // The boxes' answers: a key of their edit boxes (13 confirms) and their buttons.
    void OnInputKey(intptr_t unused, int32_t key);
    void OnInputButton(int32_t button, intptr_t unused);
    // The pending kind's confirmation (Enter or an OK button).
    void ConfirmPending(int32_t button);
    // The requests the put-downs prepare for this grid's boxes.
    DropPendingRequests dropPending;

    // The data model.
    GridConfirmBox questBox;
    InterWindow* ownerFrame = nullptr;
    INTERBASE* scrollBar = nullptr;
    SlotObject* objects[kMaxGridSlots] = {};
    ListSlot slots[kMaxGridSlots];
    int32_t listId = 0;
    uint64_t unitPrice = 0;
    int32_t characterTag = -1;
    uint8_t pickUp = 1;
    uint8_t hover = 1;
    int32_t maximumCount = -1;
    uint8_t pendingKind = 0;
    GridNumberBox countBox, totalBox, priceBox;
    GridConfirmBox boxA, boxB, boxC, useBox, requestBox;
    ItemClass* keptItem = nullptr;  // box B's, owned
    int32_t keptValue1 = 0, keptValue2 = 0;
    PendingUse pendingUse;
    uint32_t openingFrame = 0;
    std::unique_ptr<uint8_t[]> storedRequest;
    int32_t storedRequestLength = 0;
    int32_t markedSlots[kMarkedBagSlots] = {};
    int32_t heldKind = 0;
    int32_t slotCount = 0;
    uint32_t colours[3] = {kHoverColour, kRefuseColour, kThirdHighlightColour};
    int32_t clipTop = 0, clipBottom = 0;
    uint64_t boxContext = 0;
    // The pending move's source list (the drop rules fill it; 60 = from the pet inventory) and
    // the storage page a withdrawal comes from (8 or 9).
    int32_t pendingSourceList = 0;
    int32_t pendingPage = GridList::kStorage1;
    uint8_t tooltipPass = 1;

private:
    // The clicks (SlotClick.cpp); true when the release into empty space ended the click.
    bool ReleaseIntoSpace(Cursor& hand, SlotObject& held);
    void ReleaseShortcut(Cursor& hand, SlotObject& held);
    void TakeOutOfCombination(int slot);
    void Discard(Cursor& hand, ItemClass& item, int source, int sourceSlot);
    DiscardItemPacket DiscardBodyOf(const ItemClass& item, int source, int sourceSlot) const;
    void LeftPick(Cursor& hand, int slot);
    void CtrlRoute(Cursor& hand, int slot);
    void LeftPut(Cursor& hand, SlotObject& held, int slot);
    void RightUse(int slot);
    void Place(SlotObject* object, int index, bool markInUse);
    void TakeSlotRect(SlotObject* object, int index);
    bool SlotOnScreen(int top, int bottom) const;
    bool SlotVisible(int index) const;
    void UpdatePriceBox();
    void UpdateCountBox();
    void UpdateTotalBox();
    // The typed number of the box; false when the box was cancelled or is empty this frame.
    bool ReadBoxValue(GridNumberBox& box, int64_t* value);
    void CancelBox(GridNumberBox& box);
    void ClampTo(int64_t v, int text, int64_t* value);
    void ShowBoxValue(GridNumberBox& box, int64_t value);
    void OpenNumberBox(GridNumberBox& box, uint64_t id, int kind, bool keepFocusFlag);
    void BuildNumberBox(GridNumberBox& box, int bx, int by, bool total, bool price);
    void BuildConfirm(GridConfirmBox& box, int text2, int okId, int cancelId, bool close,
                      const char* image, bool centreVertically, int closeX, int cancelX);
};

// The screen position of a slot's object: its own plus its holder's when linked.
int GridScreenX(const INTERBASE& object);
int GridScreenY(const INTERBASE& object);

// The grid of a list id, found through the window that owns it (the HUD's own lists directly);
// null when that window is not built or not registered.
ListCtrl* FindGrid(int listId);
// A grid of the held kind on the listed pages of a frame: its slots at the points of xy (x, y
// pairs), the list id, the frame as its owner frame, and the left mouse button registered.
ListCtrl* CreateGrid(OBJECT* owner, InterWindow* frame, int listId, int heldKind, int slots,
                     const int32_t* xy, std::initializer_list<int> pages = {0});
// The item in a slot of a grid; null without the grid, outside its slots or for a non-item.
ItemClass* ItemAt(const ListCtrl* grid, int slot);
// The interface-manager slot of the window that owns the grids of a list id.
enum class InterfaceWindowSlot : int;
InterfaceWindowSlot GridOwnerSlot(int listId);
// A 64-bit number from typed digits: saturates at 2^63 - 1 instead of overflowing; stops at
// the first byte that is not a digit.
int64_t ParseTypedNumber(const char* text);

// What the grids send and ask of the world: the game connection (the interface manager's send
// link by default) and the own pet.
struct SlotGridLinkSet {
    // The own character's pet object, null without one.
    std::function<OBJECT*()> ownPet;
    // The companion the own character keeps, null without one.
    std::function<OBJECT*()> companion;
};
SlotGridLinkSet& SlotGridLinks();
// Puts the held item down on a service window's grid: the target's registration runs on the
// grid of the list; a list whose window is not there does nothing and is logged once.
void RegisterIntoServiceGrid(int list, int ignored, int button, int slot, uint32_t lo,
                             uint32_t hi);
// Sends a request through the interface manager's game connection link.
void SendGridRequest(const uint8_t* bytes, int n);
// The flash table, the lock and the shared flags back to their start values (tests).
void ResetSlotGridsForTests();
