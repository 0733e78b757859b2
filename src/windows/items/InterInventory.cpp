/*
 * Builds and runs the inventory window: one frame with four pages, on which the constructor places
 * the equipment, bag, money and quest item lists, their buttons and labels. The lists live in
 * file-level pointers that other code can reach, so they are null before the first construction
 * and again after their owner is destroyed. Keys, clicks, updates and server packets enter through
 * OnMessage; clicks go on to OnButton, which picks a page or opens and closes the window. Money
 * and weight are plain globals too, and a new value becomes visible once ShowMoney or ShowWeight
 * is called.
 */
#include "windows/items/InterInventory.h"

#include <cstdio>
#include <cstring>

#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketFields.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/manager/SharedOperations.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/manager/WindowPositions.h"
#include "windows/items/InterPouch.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotClock.h"
#include "windows/slots/SlotLinks.h"
#include "net/PacketDispatcher.h"
#include "framework/LinkTables.h"

// Set by the InterInventory constructor and reset by its destructor, so every user has to test
// them for null first.
ListCtrl* EquipList = nullptr;
ListCtrl* BagList = nullptr;
ListCtrl* MoneyList = nullptr;
ListCtrl* QuestItemList = nullptr;
ListCtrl* SecondEquipList = nullptr;
uint8_t QuickSlotRebuildFlag = 0;
// Changing this value alone updates neither the label nor the money item; ShowMoney copies it to
// both.
uint64_t InventoryMoney = 0;
uint16_t InventoryWeight = 0;
uint16_t InventoryWeightLimit = 0;
uint32_t InventoryUseStamp = 0;

// Flags the source item as in use. Money has no serial to compare, so its single item in slot 0 is
// marked directly. Any other item must match both id and serial, because two bag items can share
// an id; the search ends at the first match, and nothing is marked when none fits.
void MarkOfferSource(uint64_t itemId, uint64_t serial) {
    if (itemId == kMoneyItemId) {
        if (ItemClass* m = MoneyList ? dynamic_cast<ItemClass*>(MoneyList->At(0)) : nullptr)
            m->inUseMark = 1;
        return;
    }
    for (int slot = 0; BagList && slot < kBagSlotTotal; ++slot) {
        auto* item = dynamic_cast<ItemClass*>(BagList->At(slot));
        if (item && item->itemId == itemId && item->serial == serial) {
            item->inUseMark = 1;
            return;
        }
    }
}

// The index is the page number: the low bit selects quest items over normal items, and adding 2
// selects the second equipment set. Page 3 is therefore quest items with the second set. OnButton
// relies on this order.
const char* const kInventoryPages[4] = {
    "..\\datas\\interface\\DATA\\inventory_box_item_a.bmp",
    "..\\datas\\interface\\DATA\\inventory_box_quest_a.bmp",
    "..\\datas\\interface\\DATA\\inventory_box_item_b.bmp",
    "..\\datas\\interface\\DATA\\inventory_box_quest_b.bmp",
};
const char* const kInventorySizeImage = "..\\datas\\interface\\DATA\\inventory_box_item.bmp";

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr const char* kPetReadyImage = "..\\datas\\interface\\DATA\\pet_recall_ready.bmp";
constexpr const char* kPetAlreadyImage = "..\\datas\\interface\\DATA\\pet_recall_already.bmp";
constexpr int kMouseLeft = 120, kMouseRight = 121, kKeyTab = 15, kKeyPageDown = 209;
constexpr uint32_t kAlignCentre = 0x1, kAlignRight = 0x2;
constexpr int kSetPageMessage = 1071;
constexpr int kScreenSizeMessage = 1097;

// Equipment slots: position and the item kind each accepts.
constexpr int32_t kEquipXY[kEquipSlotTotal * 2] = {
    132, 152, 86, 198, 178, 198, 36, 88,  132, 198, 23,  152, 132, 106, 86,
    106, 178, 106, 86, 152, 178, 152, 36, 215, 228, 88, 240, 151, 228, 215};
// Runs parallel to the coordinate pairs above, so both tables must be changed together. Slot 12
// lies at (228, 88) and takes kind 20; slot 14 lies at (228, 215) and takes kind 22. Paired slots
// share a kind, such as 1 and 2 with kind 2. SetStackSlotCount and the pet button address slots 12
// and 14 by number.
constexpr int32_t kEquipKinds[kEquipSlotTotal] = {1, 2, 2, 3, 4, 5, 6, 7, 7, 8, 8, 9, 20, 21, 22};

// Bag slots 0..35 (and the quest items): five rows 33 pixels apart.
struct BagLayout {
    int32_t xy[kBagPouchFirstSlot * 2] = {};
    // The rows hold 6 + 8 + 8 + 8 + 6 = 36 places, numbered straight on from row to row. Slot 5
    // ends the first row at x = 49 + 33 * 5 = 214, y = 291, and slot 6 starts the second at (16,
    // 324). As the layout is computed at compile time, a place too many stops the build, while one
    // too few would leave a slot at (0, 0).
    constexpr BagLayout() {
        int n = 0;
        const auto row = [&](int y, int first, int count) {
            for (int k = 0; k < count; ++k) {
                xy[2 * n] = first + 33 * k;
                xy[2 * n + 1] = y;
                ++n;
            }
        };
        row(291, 49, 6);
        row(324, 16, 8);
        row(357, 16, 8);
        row(390, 16, 8);
        row(423, 49, 6);
    }
};
constexpr BagLayout kBagLayout;

// Without a manager every question is answered with no, so the checks built on this let the action
// go ahead.
bool Asks(S slot, Q query) {
    return g_pIFManager && g_pIFManager->Query(slot, query) != 0;
}

// Bytes are dropped silently while no send function is set.
void Send(const uint8_t* bytes, int n) {
    const auto& send = ManagerMessages().send;
    if (send)
        send(bytes, n);
}

using namespace packet_fields;

// The corners are relative to the frame: the button is linked to the addresses of the frame's x
// and y, so it moves along with the frame, and the frame must outlive it. A control appears on the
// pages it is added to, and without the mouse handler it would get no clicks.
ButtonClass* PlainButton(InterInventory* owner, InterWindow* frame, int id, int x1, int y1, int x2,
                         int y2, std::initializer_list<int> pages) {
    ButtonClass* b = ButtonClass::ButtonClassPlain(x1, y1, x2, y2, owner, id);
    b->frame = frame;
    b->LinkParent(&frame->x, &frame->y);
    for (int page : pages)
        frame->AddControlToPage(page, b);
    UiShell().AddKeyHandler(kMouseLeft, b);
    return b;
}

InterSTATIC* Label(InterInventory* owner, InterWindow* frame, int x, int y, int w, int h,
                   uint32_t align, std::initializer_list<int> pages) {
    auto* label = new InterSTATIC(x, y, align, w, h, owner, false, 1);
    label->LinkParent(&frame->x, &frame->y);
    label->SetTextColorValue(kWeightColour);
    for (int page : pages)
        frame->AddControlToPage(page, label);
    return label;
}

// Slots and places are separate counts: a list may have more slots than it has positions for in
// this frame. The xy table must hold at least two numbers for each place. Right clicks are
// registered on request; the money and quest item lists go without them.
ListCtrl* MakeList(InterInventory* owner, InterWindow* frame, int slots, int listId,
                   const int32_t* xy, int places, std::initializer_list<int> pages,
                   bool rightMouse) {
    auto* grid = new ListCtrl(0, slots, owner);
    grid->LinkParent(&frame->x, &frame->y);
    grid->SetSlotRects(xy, places);
    grid->listId = listId;
    grid->ownerFrame = frame;
    for (int page : pages)
        frame->AddControlToPage(page, grid);
    UiShell().AddKeyHandler(kMouseLeft, grid);
    if (rightMouse)
        UiShell().AddKeyHandler(kMouseRight, grid);
    return grid;
}

// The bytes received of a packet: the receiver's count when it gives one, never more than the
// header declares.
int ReceivedLength(const uint8_t* packet) {
    const int declared = 6 + (packet[4] | packet[5] << 8);
    const int received = ReceivedPacketLength();
    return received > 0 && received < declared ? received : declared;
}

}  // namespace

// The set is created on the first call, so code that runs during static initialisation can use it
// whatever the order of the source files.
InventoryWindowLinkSet& InventoryWindowLinks() {
    static InventoryWindowLinkSet links;
    return links;
}

InterInventory::InterInventory(int x, int y, int /*ignored*/, IFManager* newManager) {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    owner = newManager;
    manager = newManager;
    QuickSlotRebuildFlag = 0;
    expiredCharmShortcut = -1;

    // The frame size is taken from the page image before the frame exists, so that a saved or
    // given position past the right or bottom edge can be pulled back. With a screen 1024 wide, an
    // image 300 wide and x = 800, x becomes 1024 - 300 - 10 = 714.
    int w = 0, h = 0;
    UiShell().ImageFileSize(kInventorySizeImage, &w, &h);
    if (x + w >= UiShell().ScreenWidth())
        x = UiShell().ScreenWidth() - w - 10;
    if (y + h >= UiShell().ScreenHeight())
        y = UiShell().ScreenHeight() - h - 50;

    visible = 0;
    frame = new InterWindow(x, y, kInventoryPages, 4, this);
    registered = 1;
    AddFrameKeyHandler(kMouseLeft, frame);

    pageButtons[0] = PlainButton(this, frame, kInventoryTabItems, 71, 261, 125, 277, {0, 1, 2, 3});
    pageButtons[1] = PlainButton(this, frame, kInventoryTabQuest, 168, 261, 220, 277, {0, 1, 2, 3});
    pageButtons[2] = PlainButton(this, frame, kInventoryFirstSet, 80, 50, 130, 70, {0, 1, 2, 3});
    pageButtons[3] = PlainButton(this, frame, kInventorySecondSet, 160, 50, 220, 70, {0, 1, 2, 3});

    frame->SetBackFill(false);
    // The frame's own close button stays off; closeButton, made further down, takes its place, so
    // a click goes through ToggleOpen and Close with their checks.
    frame->ShowCloseButton(false);
    frame->visible = 0;
    frame->SetTitle(InterfaceTextTable().GetText(12), false);
    {
        int cw = 0, ch = 0;
        UiShell().ImageFileSize(kCloseImage, &cw, &ch);
        frame->SetCloseButtonRect(265, 4, 265 + cw, 4 + ch);
    }

    {
        int pw = 0, ph = 0;
        UiShell().ImageFileSize(kPetReadyImage, &pw, &ph);
        // The pet button sits beside equipment slot 14 and is added to pages 0 and 1, the two that
        // show the first set.
        petButton = ButtonClass::ButtonClassTwoImages(260, 213, 260 + pw, 213 + ph, this,
                                                      kInventoryButtonPet, kPetReadyImage,
                                                      kPetAlreadyImage);
        petButton->frame = frame;
        petButton->LinkParent(&frame->x, &frame->y);
        petButton->SetDisable(true);
        UiShell().AddKeyHandler(kMouseLeft, petButton);
        frame->AddControlToPage(0, petButton);
        frame->AddControlToPage(1, petButton);
    }
    {
        int cw = 0, ch = 0;
        UiShell().ImageFileSize(kCloseImage, &cw, &ch);
        closeButton = new ButtonClass(266, 3, 266 + cw, 3 + ch, this, kInventoryButtonClose,
                                      kCloseImage);
        closeButton->frame = frame;
        closeButton->LinkParent(&frame->x, &frame->y);
        UiShell().AddKeyHandler(kMouseLeft, closeButton);
        for (int page = 0; page < 4; ++page)
            frame->AddControlToPage(page, closeButton);
    }

    // Placed exactly over equipment slot 12, whose count SetStackSlotCount writes here.
    stackLabel = Label(this, frame, 228, 88, 32, 32, kAlignCentre, {0, 1});
    moneyLabel = Label(this, frame, 82, 463, 169, 18, kAlignRight, {0, 1, 2, 3});
    weightLabel = Label(this, frame, 82, 484, 169, 18, kAlignRight, {0, 1, 2, 3});

    EquipList = MakeList(this, frame, kEquipSlotTotal, GridList::kEquipment, kEquipXY,
                         kEquipSlotTotal, {0, 1}, true);
    EquipList->SetSlotItemKinds(kEquipKinds, kEquipSlotTotal);

    // The bag has kBagSlotTotal slots, but just those below kBagPouchFirstSlot get a position in
    // this frame. It is added to the two normal item pages, 0 and 2, and quest items use the same
    // places on 1 and 3.
    BagList = MakeList(this, frame, kBagSlotTotal, GridList::kBag, kBagLayout.xy,
                       kBagPouchFirstSlot, {0, 2}, true);
    BagList->CreateCountInputBox(600, 300);
    BagList->CreateTotalInputBox();
    BagList->CreateConfirmBox();
    BagList->CreateSecondConfirmBox();
    BagList->CreateRequestConfirmBox();

    static constexpr int32_t kMoneyXY[2] = {42, 465};
    MoneyList = MakeList(this, frame, 1, GridList::kMoney, kMoneyXY, 1, {0, 1, 2, 3}, false);
    MoneyList->CreateCountInputBox(600, 300);
    MoneyList->CreateTotalInputBox();
    // The money list needs this item in slot 0: ShowMoney updates its count and MarkOfferSource
    // sets its mark, and both do nothing when the slot is empty.
    MoneyList->InsertSlot(ItemClass::ItemClassFromId(kMoneyItemId, 0,
                                                     static_cast<int64_t>(InventoryMoney), 0),
                          0);

    QuestItemList = MakeList(this, frame, kQuestItemSlotTotal, GridList::kQuestItems,
                             kBagLayout.xy, kQuestItemSlotTotal, {1, 3}, false);
    QuestItemList->CreateQuestPageConfirmBox();
    QuestItemList->visible = 0;

    // Shares the first set's positions and kinds, so kSecondEquipSlotTotal must not exceed
    // kEquipSlotTotal. The two lists never overlap on screen, because this one is on pages 2 and 3
    // and the first on 0 and 1.
    SecondEquipList = MakeList(this, frame, kSecondEquipSlotTotal, GridList::kEquipment2,
                               kEquipXY, kSecondEquipSlotTotal, {2, 3}, true);
    SecondEquipList->SetSlotItemKinds(kEquipKinds, kSecondEquipSlotTotal);

    UiShell().AddKeyHandler(kKeyPageDown, this);
    UiShell().AddKeyHandler(kKeyTab, this);
    InventoryUseStamp = 0;  // a new inventory starts without a guarded use

    // Page 0's controls are the shown ones from the start.
    SetPage(0);
    // Created after the frame because it takes its starting position from it.
    pouch = new InterPouch(frame->x, frame->y, this);
    marks.clear();
    LoadMarks();
    ShowMoney();
}

InterInventory::~InterInventory() {
    HideFrames({pouch ? pouch->frame : nullptr, frame});
    pouch = nullptr;
    // This has to come before the owned objects are deleted, since it reads each list's owner. The
    // owner test leaves the pointers alone when another inventory has already put its own lists
    // there.
    for (ListCtrl** list : {&EquipList, &BagList, &MoneyList, &QuestItemList, &SecondEquipList})
        if (*list && (*list)->owner == this)
            *list = nullptr;
    DeleteOwnedObjects();
}

bool InterInventory::Shown() const {
    return frame && frame->visible;
}

int InterInventory::HasPouch() const {
    return pouch ? pouch->GetState() : 0;
}

void InterInventory::PouchFollowsBag() {
    if (pouch)
        pouch->FollowInventory(1, -1, -1);
}

void InterInventory::ShowPouch() {
    if (pouch)
        pouch->Show(1);
}

InterWindow* InterInventory::GetPouchFrame() const {
    return pouch ? pouch->frame : nullptr;
}

void InterInventory::ToggleOpen() {
    if (!frame)
        return;
    if (frame->visible)
        Close();
    else
        Open();
}

// Rewrites the long text and reloads the icon of the PC-room and premium items in the bag. Other
// items are skipped and keep what they have, and empty slots are passed over.
void InterInventory::RefreshPcRoomIcons() {
    if (!BagList)
        return;
    for (int i = 0; i < kBagSlotTotal; ++i) {
        ItemClass* item = AsItem(BagList->At(i));
        if (!item)
            continue;
        // The period value carries bit 7 while the item is a PC-room item; the tooltip shows it
        // without that bit, with the two record values the item shows beside it.
        if (item->optionStyle >= 128 && (item->optionStyle & 0x80) != 0) {
            // With an option value of 133 (128 + 5) the text receives 5. The argument order, name,
            // period, attack2, attack1, must fit the placeholders of text 3318.
            const TraceArg args[] = {TraceArg(item->name), TraceArg(item->optionStyle - 128),
                                     TraceArg(item->attack2), TraceArg(item->attack1)};
            const char* format = MainTextTable().GetText(3318);
            FormatTraceText(format ? format : "", args, 4, item->longText, sizeof item->longText);
        } else if (IsPremiumIconItem(item->itemId)) {
            BuildPremiumItemText(item->itemId, item->longText,
                                 static_cast<int>(sizeof item->longText));
        } else {
            continue;
        }
        char path[kMarkPathSize];
        std::snprintf(path, sizeof path, "..\\datas\\interface\\ITEM\\%llu_PC.d2s",
                      static_cast<unsigned long long>(item->itemId));
        item->LoadIcon(path);
    }
}

// The icons are refreshed before the checks, so this happens even when another window then keeps
// the inventory closed.
void InterInventory::Open() {
    if (PremiumServiceFlag)
        RefreshPcRoomIcons();
    // Windows whose own steps run over the inventory's place keep it closed.
    if (Asks(S::kInterAutoPlay, Q::kSettingsPageShown) ||
        Asks(S::kInterByulho, Q::kSubFrameShown) || Asks(S::kInterHairdressing, Q::kShown) ||
        Asks(S::kInterChangeLooksPet, Q::kShown))
        return;
    // The lists act only while their owner shows.
    frame->visible = visible = 1;
    if (WindowManager* wm = TheWindowManager())
        wm->ShowWindow(frame, true);
    ShowPouch();
    // One repairable item in the first equipment set is enough, so the search stops there and a
    // single query is sent. The query names no item: everything after its header is zero.
    bool repairable = false;
    for (int i = 0; EquipList && i < kEquipSlotTotal && !repairable; ++i)
        if (auto* item = dynamic_cast<ItemClass*>(EquipList->At(i)))
            repairable = item->IsRepairable();
    if (repairable) {
        uint8_t query[kDurabilityQuerySize] = {};
        PutRequestHeader(query, static_cast<uint16_t>(OwnCharacterId()), kDurabilityQueryOpcode,
                         static_cast<uint16_t>(kDurabilityQuerySize - 6));
        Send(query, kDurabilityQuerySize);
    }
    LogLine("inventory opened");
}

// May leave the window open, so a caller can't assume it is hidden afterwards. Once hidden, the
// pouch goes with it, and the number boxes are closed unless one of the two windows below is using
// them.
void InterInventory::Close() {
    // The market registers its sales from the bag: the bag stays open while it shows.
    if (MarketShown())
        return;
    if (WindowManager* wm = TheWindowManager())
        wm->HideWindow(frame);
    frame->visible = visible = 0;
    if (pouch)
        pouch->Show(0);
    // These windows work through the inventory's number boxes while they are open.
    if (Asks(S::kInterSendPackage, Q::kSubFrameShown) ||
        Asks(S::kInterAutoPlay, Q::kSettingsPageShown))
        return;
    if (BagList)
        BagList->CloseInputBoxes();
    if (MoneyList)
        MoneyList->CloseInputBoxes();
}

void InterInventory::SetPage(int page) {
    if (frame)
        frame->OnMessage(kSetPageMessage, page, 0);
}

void InterInventory::OnButton(int id) {
    const int page = frame ? frame->GetPage() : 0;
    switch (id) {
        case kInventoryButtonPet: {
            if (Asks(S::kInterQuestEx, Q::kShown))
                return;
            // Slot 14 holds the pet item. An empty slot or a cooldown that has not yet ended on
            // the slot clock makes the click do nothing.
            auto* pet = EquipList ? dynamic_cast<ItemClass*>(EquipList->At(14)) : nullptr;
            if (!pet || pet->coolEnd > SlotTickMs())
                return;
            RequestPetSummon();
            return;
        }
        case kInventoryButtonClose:
            ToggleOpen();
            return;
        case kInventoryTabItems:
            // The item and quest tabs keep the current equipment set, and the set buttons below
            // keep the current tab. From page 3, the item tab leads to 2 and the first set button
            // to 1.
            SetPage(page == 2 || page == 3 ? 2 : 0);
            return;
        case kInventoryTabQuest:
            SetPage(page == 2 || page == 3 ? 3 : 1);
            return;
        case kInventoryFirstSet:
            SetPage(page % 2 == 1 ? 1 : 0);
            return;
        case kInventorySecondSet:
            // The second set opens at PC-room level 1 or 2; otherwise the page stays and the
            // button's tooltip gives the reason.
            if (manager && (manager->m_wPcRoomLevel == 1 || manager->m_wPcRoomLevel == 2)) {
                SetPage(page % 2 == 1 ? 3 : 2);
                return;
            }
            pageButtons[3]->SetToolTipLine(MainTextTable().GetText(kNoSecondSetText), 0);
            return;
        default:
            // Ids this window doesn't handle are passed on to the manager as clicks.
            if (manager)
                manager->OnMessage(UiMessageKind::kClick, id, 0);
            return;
    }
}

void InterInventory::SendRequest5724() {
    uint8_t request[6] = {};
    PutRequestHeader(request, static_cast<uint16_t>(OwnCharacterId()), kBagRefreshOpcode, 0);
    Send(request, 6);
}

// The pouch belongs to page 0 and is hidden on the others, including page 2, which also shows the
// bag. While the inventory is hidden nothing happens, so a page change can't bring up the pouch
// alone.
void InterInventory::OnNotify(int page) {
    if (!frame || !frame->visible || !pouch)
        return;
    pouch->Show(page == 0 ? 1 : 0);
}

intptr_t InterInventory::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kPress:
            if (param == kKeyTab) {
                if (Asks(S::kInterPremiumCashItem, Q::kPremiumPanelsShown))
                    return 1;
                // The parcel window works through the inventory while it is open; until it
                // exists the key opens the inventory all the same.
                if (!Asks(S::kInterMail, Q::kShown) && !Asks(S::kInterSendPackage, Q::kShown))
                    ToggleOpen();
            } else if (param == kMouseLeft && pouch) {
                pouch->Raise(false);
            }
            return 1;
        case UiMessageKind::kRelease:
            if (param == kKeyPageDown && registered) {
                const float now = static_cast<float>(platform::base::timeGetTime());
                // A negative value means no refresh has been sent yet. Dating the last one back
                // 1100 ms lets the first key release through as long as kBagRefreshGapMs is below
                // 1100; after that, releases within the gap are ignored.
                if (lastRefreshMs < 0)
                    lastRefreshMs = now - 1100.0f;
                if (now - lastRefreshMs > static_cast<float>(kBagRefreshGapMs)) {
                    lastRefreshMs = now;
                    SendRequest5724();
                }
            }
            return 1;
        case UiMessageKind::kHeld:
            if (param == kMouseLeft && pouch)
                pouch->FollowInventory(1, -1, -1);
            if (frame)
                frame->ClampToScreen();
            return 1;
        case UiMessageKind::kUpdate:
            if (frame) {
                // Copied on every update, so the stored position and open state follow the window
                // without a separate save step on moving or closing.
                WindowPosEntry& e = TheWindowPositions().inventory;
                e.x = frame->x;
                e.y = frame->y;
                e.open = frame->visible ? 1 : 0;
            }
            CheckTimeLimitNotices();
            return 1;
        case ObjectMessageKind::kServerPacket:
            // Packets are handled when extra is 1 and the pointer is set; others are ignored,
            // though the message still returns 1.
            if (extra == 1 && param) {
                const auto* packet = reinterpret_cast<const uint8_t*>(param);
                OnServerPacket(packet, ReceivedLength(packet));
            }
            return 1;
        case UiMessageKind::kClick:
            OnButton(static_cast<int>(param));
            return 1;
        case kScreenSizeMessage:
            if (frame)
                frame->ClampToScreen();
            return 1;
        default:
            return 1;
    }
}

// A positive count goes to the label and to the item in slot 12, if there is one. Zero or less
// means the stack is used up: the item is deleted and the label emptied.
void InterInventory::SetStackSlotCount(int count) {
    if (!EquipList)
        return;
    if (count > 0) {
        FormatStaticText(stackLabel, false, "%d", count);
        if (auto* item = dynamic_cast<ItemClass*>(EquipList->At(12)))
            item->count = count;
        return;
    }
    if (SlotObject* old = EquipList->At(12)) {
        // The slot is cleared before the delete so that the list never points to a freed item.
        EquipList->objects[12] = nullptr;
        delete old;
    }
    SetStaticText(stackLabel, false, "");
}

void InterInventory::ShowMoney() {
    char digits[64];
    FormatThousands(static_cast<int64_t>(InventoryMoney), digits, sizeof digits);
    char text[kStaticFormatSize];
    std::snprintf(text, sizeof text, "%s%s", digits, MainTextTable().GetText(kMoneyUnitText));
    SetStaticText(moneyLabel, false, text);
    if (MoneyList)
        if (auto* money = dynamic_cast<ItemClass*>(MoneyList->At(0)))
            money->count = static_cast<int64_t>(InventoryMoney);
}

// A weight of 150 with a limit of 600 shows "150 / 600 (25.0%)", or just "25.0%" with shareOnly. A
// limit of 0 gives a share of 0 instead of a division by zero.
void InterInventory::ShowWeight(bool shareOnly) {
    const double share =
        InventoryWeightLimit ? InventoryWeight * 100.0 / InventoryWeightLimit : 0.0;
    if (shareOnly)
        FormatStaticText(weightLabel, false, "%.1f%%", share);
    else
        FormatStaticText(weightLabel, false, "%d / %d (%.1f%%)", int{InventoryWeight},
                         int{InventoryWeightLimit}, share);
    // A weight equal to the limit keeps the normal colour; the warning colour starts one above it.
    SetStaticColor(weightLabel,
                   InventoryWeightLimit < InventoryWeight ? kWeightOverColour : kWeightColour);
}

CLIENT_LINK_TABLE(InventoryWindowLinkSet, InventoryWindowLinks(), loadPetSlotFile, refreshPetSlots,
                  pushItemProgress, setTicketData, durabilityWarning, charmUsedUp);
