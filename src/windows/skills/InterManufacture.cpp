/*
 * Runs the crafting window: the player queues recipes or materials, each is worked through as a
 * timed step, and the server decides the outcome. StartMaking sets one item running; on each
 * update SendCreateRequest looks for a step that has finished and sends its create request. The
 * reply comes back through OnPacket to OnMaterialResult or OnCreateResult, and ContinueQueue drops
 * finished recipes and starts the next. An item's workState is 0 idle, 1 running, 2 finished,
 * while making and createSent guard the run as a whole. The queueCatalysts array runs parallel to
 * the queue's slots and must be shifted whenever they are.
 */
#include "windows/skills/InterManufacture.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "ui/ButtonClass.h"
#include "ui/ControlMessages.h"
#include "ui/INTERBASE.h"
#include "ui/InterWindow.h"
#include "ui/MessageUnit.h"
#include "ui/TextBox.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/manager/ServerMessages.h"
#include "windows/slots/SlotClock.h"
#include "ui/UiDraw.h"
#include "windows/items/BagList.h"
#include "windows/skills/CraftPackets.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "framework/LinkTables.h"

const char* const kManufactureCursorImage = "..\\datas\\interface\\data\\Manufacture_Cursor.bmp";
const char* const kManufactureCatalystImage =
    "..\\datas\\interface\\data\\Manufacture_Catalyst.bmp";
// The row is the craft kind minus one and the column is the frame page. A null marks a page the
// kind does not have, and OnNotify ignores a change to such a page.
const char* const kManufacturePages[3][4] = {
    {"..\\datas\\interface\\data\\Manufacture_Att.bmp",
     "..\\datas\\interface\\data\\Manufacture_Materials_Att.bmp",
     "..\\datas\\interface\\data\\Manufacture_Att_2.bmp", nullptr},
    {"..\\datas\\interface\\data\\Manufacture_Def.bmp",
     "..\\datas\\interface\\data\\Manufacture_Materials_Def.bmp",
     "..\\datas\\interface\\data\\Manufacture_Def_2.bmp",
     "..\\datas\\interface\\data\\Manufacture_Def_3.bmp"},
    {"..\\datas\\interface\\data\\Manufacture_Bomb.bmp",
     "..\\datas\\interface\\data\\Manufacture_Materials_Bomb.bmp", nullptr, nullptr}};

// One shared copy, created on first use. OnPacket fills it from the player's own packets whether
// or not the window is open, so the values are there when RequestToggle checks them.
CraftValues& OwnCraftValues() {
    static CraftValues values;
    return values;
}

ManufactureLinkSet& ManufactureLinks() {
    static ManufactureLinkSet links;
    return links;
}

// Kind 4 gives motion 21, for example. Anything outside 1 to 11 gives 0, so an unexpected kind
// never reads past the table.
int CraftMotionOfKind(int kind) {
    static const int kMotions[12] = {0, 24, 25, 26, 21, 22, 23, 30, 31, 32, 33, 34};
    return kind >= 1 && kind <= 11 ? kMotions[kind] : 0;
}

namespace {

namespace P = craft_packets;

constexpr int kColour = 9;
constexpr int kMouseLeft = 120;
constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
constexpr const char* kMakeImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
constexpr int kRowXy[8] = {106, 92, 106, 125, 106, 158, 106, 191};

uint16_t OwnId() {
    const auto& f = InterfaceWorld().ownId;
    return static_cast<uint16_t>(f ? f() : 0);
}

using linktables::Ask;

// With an image, the button takes the image's size; without one it is a plain 32 by 15 area.
// Positions are relative to the frame through LinkParent. An empty page list leaves adding the
// button to the frame to the caller, as the catalyst buttons do.
ButtonClass* AddButton(INTERBASE* owner, InterWindow* frame, int id, int x, int y,
                       const char* image, std::initializer_list<int> pages) {
    int w = 0, h = 0;
    if (image)
        UiShell().ImageFileSize(image, &w, &h);
    ButtonClass* b = image ? new ButtonClass(x, y, x + w, y + h, owner, id, image)
                           : ButtonClass::ButtonClassPlain(x, y, x + 32, y + 15, owner, id);
    b->frame = frame;
    b->LinkParent(&frame->x, &frame->y);
    for (int p : pages)
        frame->AddControlToPage(p, b);
    UiShell().AddKeyHandler(kMouseLeft, b);
    return b;
}

// The slots have no positions yet: LayoutLists sets them for the three main lists, and
// SetSlotRects for the two catalyst lists.
ListCtrl* AddList(INTERBASE* owner, InterWindow* frame, int id, int slots,
                  std::initializer_list<int> pages) {
    auto* grid = new ListCtrl(0, slots, owner);
    grid->listId = id;
    grid->ownerFrame = frame;
    grid->LinkParent(&frame->x, &frame->y);
    for (int p : pages)
        frame->AddControlToPage(p, grid);
    UiShell().AddKeyHandler(kMouseLeft, grid);
    return grid;
}

// Shows `count` slots of the list from `first` at the positions the function gives; the
// others are marked not shown.
template <typename F>
void Window(ListCtrl* list, int first, int count, F position) {
    for (int i = 0; i < list->slotCount; ++i) {
        // Every slot sits on the list's frame: its objects follow the frame.
        list->slots[i].parentX = list->parentX;
        list->slots[i].parentY = list->parentY;
        list->slots[i].number = static_cast<uint8_t>(i);
        // The slot's place within the visible window. With first 3 and count 4, slots 3 to 6 get k
        // 0 to 3 and are shown; slot 2 gives -1 and slot 7 gives 4, so both are hidden.
        const int k = i - first;
        if (k >= 0 && k < count) {
            position(k, &list->slots[i].x, &list->slots[i].y);
            list->slots[i].inUse = 1;
        } else {
            list->slots[i].inUse = 0;
        }
        // An object carries its own copy of the position, so it must be moved along with its slot,
        // including when that slot is hidden.
        if (SlotObject* o = list->At(i)) {
            o->x = list->slots[i].x;
            o->y = list->slots[i].y;
            o->parentX = list->parentX;
            o->parentY = list->parentY;
        }
    }
}

// Gives the lowest empty slot, or -1 when the list is full.
int FirstFree(const ListCtrl* list) {
    for (int i = 0; i < list->slotCount; ++i)
        if (!list->At(i))
            return i;
    return -1;
}

}  // namespace

// Creates everything hidden; the main frame appears only when OnOpenReply gets the server's
// consent. The sliders and lists must exist before LayoutLists runs at the end, since it reads
// both.
InterManufacture::InterManufacture(IFManager* owner) : manager(owner) {
    classId = ObjectClassId::kInterface;
    SetLayer(14);
    this->owner = owner;
    int w = 0, h = 0;
    UiShell().ImageFileSize(kManufacturePages[0][0], &w, &h);
    // Places the window a fifth of the way into the free width and centred in height: a 250 wide
    // image on a 1024 wide screen starts at x 154.
    const int x = (UiShell().ScreenWidth() - w) / 5, y = (UiShell().ScreenHeight() - h) / 2;
    // The first row has no fourth image, so the second row lends one to give the frame four pages.
    // OnOpenReply puts in the set that fits the player's kind.
    const char* const pages[4] = {kManufacturePages[0][0], kManufacturePages[0][1],
                                  kManufacturePages[0][2], kManufacturePages[1][3]};
    frame = new InterWindow(x, y, pages, 4, this);
    frame->SetBackFill(false);
    // The window closes through the server: its own close button, never the frame's.
    frame->ShowCloseButton(false);
    frame->SetEscClose(false);
    frame->SetTitle(InterfaceTextTable().GetText(40), false);
    AddFrameKeyHandler(kMouseLeft, frame);
    AddButton(this, frame, 0, 226, 4, kCloseImage, {0, 1});
    AddButton(this, frame, 1, 65, 418, kMakeImage, {0, 1, 2, 3});
    AddButton(this, frame, 2, 142, 418, kCancelImage, {0, 1, 2, 3});
    // The category tabs send click ids 10 to 17, which OnMessage turns back into 0 to 7. They stay
    // hidden until OnOpenReply knows how many the player's kind has.
    for (int i = 0; i < 8; ++i) {
        tabs[i] = ButtonClass::ButtonClassPlain(73, 94 + 16 * i, 105, 109 + 16 * i, this, 10 + i);
        tabs[i]->frame = frame;
        tabs[i]->LinkParent(&frame->x, &frame->y);
        tabs[i]->pageSwitchExempt = 1;
        tabs[i]->visible = 0;
        for (int p : {0, 2, 3})
            frame->AddControlToPage(p, tabs[i]);
        UiShell().AddKeyHandler(kMouseLeft, tabs[i]);
    }
    // The page hot areas: frame button n selects page n - 1.
    frame->AddPageButton(2, 152, 46, 191, 59, nullptr, 0);
    frame->AddPageButton(3, 40, 110, 70, 124, nullptr, 0);
    frame->AddPageButton(4, 40, 126, 70, 140, nullptr, 0);
    frame->AddPageButton(1, 65, 46, 104, 59, nullptr, 1);
    frame->AddPageButton(1, 40, 94, 70, 108, nullptr, 2);
    frame->AddPageButton(2, 152, 46, 191, 59, nullptr, 2);
    frame->AddPageButton(4, 40, 126, 70, 140, nullptr, 2);
    frame->AddPageButton(1, 40, 94, 70, 108, nullptr, 3);
    frame->AddPageButton(2, 152, 46, 191, 59, nullptr, 3);
    frame->AddPageButton(3, 40, 110, 70, 124, nullptr, 3);
    recipeSlider = CreateSliderCtrl(this, frame, 0, 210, 96, 12, 123, 1, 2);
    queueSlider = CreateSliderCtrl(this, frame, 0, 210, 256, 12, 90, 1, 5);
    materialSlider = CreateSliderCtrl(this, frame, 1, 210, 107, 12, 222, 1, 5);
    // Both sliders were created on page 0; the other two recipe pages need them as well.
    for (int p : {2, 3}) {
        frame->AddControlToPage(p, recipeSlider);
        frame->AddControlToPage(p, queueSlider);
    }
    for (int k = 0; k < 4; ++k) {
        recipeNames[k] = new TextBox(142, 102 + 33 * k, 0, 58, 14, this);
        recipeNames[k]->LinkParent(&frame->x, &frame->y);
        for (int p : {0, 2, 3})
            frame->AddControlToPage(p, recipeNames[k]);
    }
    gradeText = new TextBox(69, 367, 0, 58, 14, this);
    gradeText->LinkParent(&frame->x, &frame->y);
    frame->AddControlToPage(0, gradeText);
    pointsText = new TextBox(168, 367, 0, 80, 14, this);
    pointsText->LinkParent(&frame->x, &frame->y);
    for (int p : {0, 2, 3})
        frame->AddControlToPage(p, pointsText);
    recipeList = AddList(this, frame, kRecipeListId, kRecipeSlots, {0, 2, 3});
    queueList = AddList(this, frame, kQueueListId, kQueueSlots, {0, 2, 3});
    materialList = AddList(this, frame, kMaterialsListId, kMaterialSlots, {1});
    frame->visible = 0;

    // Opens at the same place as the main frame and sends its clicks to this same object, which is
    // why its buttons have ids of their own, 19 and 20.
    catalystFrame = new InterWindow(x, y, kManufactureCatalystImage, this, false);
    catalystFrame->SetBackFill(false);
    catalystFrame->SetTitle(MainText(3922), false);
    AddFrameKeyHandler(kMouseLeft, catalystFrame);
    for (auto [id, bx] : {std::pair{19, 65}, std::pair{20, 142}}) {
        ButtonClass* b = AddButton(this, catalystFrame, id, bx, 411, id == 19 ? kMakeImage : kCancelImage, {});
        catalystFrame->AddControl(b);
    }
    for (int t = 0; t < 2; ++t) {
        catalystTexts[t] = new TextBox(35, 57 + 18 * t, 0, 182, 16, this);
        catalystTexts[t]->LinkParent(&catalystFrame->x, &catalystFrame->y);
        catalystFrame->AddControl(catalystTexts[t]);
    }
    catalystRecipeList = AddList(this, catalystFrame, kCatalystRecipeListId, 1, {});
    catalystList = AddList(this, catalystFrame, kCatalystListId, 1, {});
    static const int32_t kRecipeXy[2] = {113, 153}, kCatalystXy[2] = {113, 283};
    catalystRecipeList->SetSlotRects(kRecipeXy, 1);
    catalystList->SetSlotRects(kCatalystXy, 1);
    catalystFrame->AddControl(catalystRecipeList);
    catalystFrame->AddControl(catalystList);
    catalystFrame->visible = 0;
    LayoutLists();
}

InterManufacture::~InterManufacture() {
    HideFrames({frame, catalystFrame});
    DeleteOwnedObjects();
}

bool InterManufacture::Shown() const {
    return frame && frame->visible;
}

int InterManufacture::Page() const {
    return frame ? frame->GetPage() : 0;
}

// Page 1 holds the materials; pages 0, 2 and 3 all show recipes and the queue.
bool InterManufacture::RecipePage() const {
    return Page() != 1;
}

void InterManufacture::Line(int text) const {
    if (manager)
        manager->AddSysMessage(text, kColour);
}

void InterManufacture::ChatLine(int text, const char* name, const char* second) const {
    char line[256];
    const char* format = MainText(text);
    // The text tables are data: the name goes in at the first "%s" only.
    const char* at = std::strstr(format, "%s");
    if (at)
        std::snprintf(line, sizeof line, "%.*s%s%s%s", static_cast<int>(at - format), format,
                      name ? name : "", second ? second : "", at + 2);
    else
        std::snprintf(line, sizeof line, "%s", format);
    // The chat window takes the unit over when the query returns non-zero. Otherwise, or with no
    // manager, it still belongs to this method and is deleted here.
    auto* unit = new MessageUnit(line, kColour, 0, static_cast<uint32_t>(-1));
    if (!manager || !manager->Query(InterfaceWindowSlot::kInterChat,
                                    InterfaceQuery::kAddMessageUnit,
                                    reinterpret_cast<intptr_t>(unit)))
        delete unit;
}

void InterManufacture::Send(const std::vector<uint8_t>& b) const {
    if (ManagerMessages().send)
        ManagerMessages().send(b.data(), static_cast<int>(b.size()));
}

// State 1 goes with a kind and state 2 with 0. The kinds sent from here are the craft kind for a
// recipe step, 3 plus that kind for a material step, 7 to 9 after a result, 10 when the server
// answers -11, and 11 on a cancel.
void InterManufacture::SendState(int state, int kind) const {
    Send(P::MakeStateRequest(OwnId(), static_cast<uint8_t>(state), static_cast<uint8_t>(kind)));
}

// The slot must lie within the queue, because it indexes queueCatalysts unchecked. An empty slot
// sends item id 0.
void InterManufacture::SendReady(int slot) const {
    const ItemClass* item = QueueItem(slot);
    const QueueCatalyst& c = queueCatalysts[slot];
    Send(P::CreateRequest(OwnId(), P::kCreateReady, item ? item->itemId : 0, c.itemId, c.bagSlot));
}

// Only pouch state 2 opens the whole bag; in any other state the slots from the first pouch slot
// on are out of reach, and ClearBagMark leaves them alone.
int InterManufacture::BagSlotLimit() const {
    const int pouch = Ask<int>(ManufactureLinks().pouchState, 0);
    return pouch == 2 ? kBagSlotTotal : kBagPouchFirstSlot;
}

void InterManufacture::ClearBagMark(int bagSlot) const {
    if (!BagList || bagSlot < 0 || bagSlot >= BagSlotLimit())
        return;
    if (ItemClass* item = AsItem(BagList->At(bagSlot)))
        item->inUseMark = 0;
}

// Returns null for an empty slot or one out of range, so the -1 of LastFinished can be passed
// straight in.
ItemClass* InterManufacture::QueueItem(int slot) const {
    return queueList && slot >= 0 && slot < kQueueSlots ? AsItem(queueList->At(slot)) : nullptr;
}

ItemClass* InterManufacture::MaterialItem(int slot) const {
    return materialList && slot >= 0 && slot < kMaterialSlots ? AsItem(materialList->At(slot))
                                                               : nullptr;
}

// Searches from the end, so with several finished slots the highest one is reported.
// SendCreateRequest and both result handlers use it, which keeps a reply matched to the item that
// was sent, provided the list has not changed in between.
int InterManufacture::LastFinished(ListCtrl* list) const {
    for (int i = list->slotCount - 1; i >= 0; --i)
        if (const ItemClass* item = AsItem(list->At(i)); item && item->workState == 2)
            return i;
    return -1;
}

// Every running slot of the list back to idle, each with its cancel request when asked.
void InterManufacture::StopRunning(ListCtrl* list, bool sendCancel) {
    for (int i = 0; i < list->slotCount; ++i) {
        ItemClass* item = AsItem(list->At(i));
        if (!item || item->workState != 1)
            continue;
        // Finished slots are left as they are; only running ones go back to idle. The cancel is
        // the ordinary ready request with zero ids.
        item->workState = 0;
        if (!sendCancel)
            continue;
        if (list == queueList)
            Send(P::CreateRequest(OwnId(), P::kCreateReady, 0, 0, 0));
        else
            Send(P::MaterialReadyRequest(OwnId(), 0));
    }
}

// ---- opening and closing -----------------------------------------------------------------------

void InterManufacture::RequestToggle() {
    // Closing only asks: the frame stays up until the server's reply reaches OnOpenReply.
    if (Shown()) {
        Send(P::TalkRequest(OwnId(), P::kCloseManufacture));
        return;
    }
    const ManufactureLinkSet& l = ManufactureLinks();
    const InterfaceWorldLinks& world = InterfaceWorld();
    const int map = Ask<int>(world.currentMap, 0);
    int refusal = 0;
    // The first condition that holds decides which message is shown, so the order of the tests
    // matters to the player. The number kept in refusal is the message text itself, and 0 means
    // nothing stands in the way.
    if (Ask<int>(l.ownActionState, 0) != 0)
        refusal = 878;
    else if (Ask<bool>(l.ownBusy, false))
        refusal = 2671;
    else if (OwnCharacterInfo().grade < 2)
        refusal = 1634;
    else if (OwnCraftValues().kind == 0)
        refusal = 2496;
    else if (InteractionLock)
        refusal = 40;
    else if (world.isMapSet2401 && world.isMapSet2401(map))
        refusal = 1902;
    else if (world.isMapSet21001 && world.isMapSet21001(map))
        refusal = 2245;
    else if (Ask<int>(world.mapMode, 0) != 0)
        refusal = 1244;
    else if (map == 9101 || map == 9001 || map == 9201)
        refusal = 40;
    if (refusal) {
        Line(refusal);
        LogLine("Manufacture: open refused : %d", refusal);
        return;
    }
    Send(P::TalkRequest(OwnId(), P::kOpenManufacture));
    LogLine("Manufacture: open asked");
}

void InterManufacture::OnOpenReply(const uint8_t* p, int length) {
    const auto r = P::ReadTalkReply(p, length);
    if (!r)
        return;
    if (r->type == P::kOpenManufacture) {
        // The server agrees by repeating the request type as the result; any other value is a
        // refusal.
        if (r->result != P::kOpenManufacture) {
            Line(40);
            return;
        }
        recipeList->Clear();
        queueList->Clear();
        materialList->Clear();
        frame->visible = 1;
        const int kind = OwnCraftValues().kind;
        // Swaps the backgrounds for those of the player's kind: three pages for kind 1, four for
        // kind 2, two for kind 3. Any other kind keeps the current images.
        if (kind >= 1 && kind <= 3) {
            const char* const* pages = kManufacturePages[kind - 1];
            if (kind == 2)
                frame->ChangeBackgroundFourPages(frame->x, frame->y, pages[0], pages[1],
                                                 pages[2], pages[3]);
            else if (kind == 1)
                frame->ChangeBackgroundThreePages(frame->x, frame->y, pages[0], pages[1],
                                                  pages[2]);
            else
                frame->ChangeBackgroundTwoPages(frame->x, frame->y, pages[0], pages[1]);
        }
        frame->OnMessage(UiMessageKind::kSelectPage, 0, 0);
        // Kind 3 has a single category, the others start with seven. This must come before
        // SelectCategory, which refuses a hidden tab.
        for (int i = 0; i < 8; ++i)
            tabs[i]->visible = kind == 3 ? (i == 0) : (i < 7);
        SelectCategory(0);
        FillRecipeList();
        MarkMakeable();
        recipeSlider->SetPos(0);
        materialSlider->SetPos(0);
        // Must run after the list is filled and before the names are shown: ShowRecipeNames reads
        // the inUse flags that are set here.
        LayoutLists();
        ShowRecipeNames();
        ShowGradeText();
        making = createSent = 0;
        // Held while the window is open and released in Reset. RequestToggle refuses to open while
        // it is set.
        InteractionLock = 1;
        ShowFrame(frame, true);
        // The window object is shown with its frame: its slot lists take clicks only then.
        visible = 1;
        pending = PendingCatalyst{};
        for (QueueCatalyst& c : queueCatalysts)
            c = QueueCatalyst{};
        LogLine("Manufacture: shown, kind %d", kind);
        return;
    }
    if (r->type == P::kCloseManufacture && r->result == P::kCloseManufacture) {
        if (Ask<bool>(ManufactureLinks().inventoryShown, false) && ManufactureLinks().toggleInventory)
            ManufactureLinks().toggleInventory();
        ShowFrame(frame, false);
        ShowFrame(catalystFrame, false);
        visible = 0;
        Reset();
        LogLine("Manufacture: closed");
    }
}

// Puts the window back to its empty state after a close. The order counts: running steps are
// cancelled and bag marks removed while the lists still say which items they concern, and only
// then are the lists cleared.
void InterManufacture::Reset() {
    for (int i = 0; i < kQueueSlots; ++i)
        if (const ItemClass* item = QueueItem(i); item && item->workState == 1)
            Send(P::CreateRequest(OwnId(), P::kCreateReady, 0, 0, 0));
    for (int i = 0; i < kMaterialSlots; ++i)
        if (const ItemClass* item = MaterialItem(i); item && item->workState == 1)
            Send(P::MaterialReadyRequest(OwnId(), 0));
    if (BagList)
        for (int s = 0; s < kBagSlotTotal && s < BagList->slotCount; ++s) {
            ItemClass* bag = AsItem(BagList->At(s));
            if (!bag)
                continue;
            // The bag item behind a material entry is found by its serial number, since the
            // entry's slot says nothing about the bag slot.
            for (int i = 0; i < kMaterialSlots; ++i)
                if (const ItemClass* m = MaterialItem(i); m && m->serial == bag->serial)
                    bag->inUseMark = 0;
        }
    ReleaseQueueCatalysts();
    recipeList->Clear();
    queueList->Clear();
    materialList->Clear();
    catalystRecipeList->Clear();
    catalystList->Clear();
    pending = PendingCatalyst{};
    making = createSent = 0;
    InteractionLock = 0;
    SendState(2, 0);
}

// A record with item id 0 means no catalyst. Clearing each record after its mark makes a second
// call harmless, which matters because CloseOrCancel and Reset can both run for one close.
void InterManufacture::ReleaseQueueCatalysts() {
    for (QueueCatalyst& c : queueCatalysts) {
        if (c.itemId)
            ClearBagMark(c.bagSlot);
        c = QueueCatalyst{};
    }
}

void InterManufacture::CloseOrCancel() {
    ReleaseQueueCatalysts();
    // The same buttons do two jobs. With nothing being made they ask the server to close the
    // window; during a run they stop it, switch the effect off and leave the window open.
    if (!making) {
        RequestToggle();
        return;
    }
    StopRunning(queueList, true);
    StopRunning(materialList, true);
    making = createSent = 0;
    if (ManufactureLinks().ownEffectOff)
        ManufactureLinks().ownEffectOff();
    SendState(1, 11);
    Line(203);
}

// ---- categories, pages, layout -----------------------------------------------------------------

bool InterManufacture::SelectCategory(int index) {
    // Refuses a hidden tab, an index out of range and, for kind 3, everything but the first
    // category. On refusal the category and the marker stay as they were.
    if (index < 0 || index > 7 || !tabs[index]->visible)
        return false;
    if (OwnCraftValues().kind == 3 && index != 0)
        return false;
    category = index;
    markerX = 66;
    // Tabs are 16 pixels apart, so category 3 puts the marker at y 141, relative to the frame.
    markerY = 93 + 16 * index;
    return true;
}

void InterManufacture::RefreshAfterTabChange() {
    FillRecipeList();
    MarkMakeable();
    recipeSlider->SetPos(0);
    LayoutLists();
    ShowRecipeNames();
}

void InterManufacture::OnNotify(int page) {
    const int kind = OwnCraftValues().kind;
    // Kind 1 has no page 3 and kind 3 has neither page 2 nor 3. Returning here leaves the run and
    // the lists untouched.
    if ((kind == 1 && page == 3) || (kind == 3 && (page == 2 || page == 3)))
        return;
    if (page == 1) {
        // A page change ends the run on the page being left. No cancel request goes out for the
        // steps; the state message at the end of this method is what the server gets.
        StopRunning(queueList, false);
        // Opens the inventory for the materials page if it is closed. The fallback is true, so
        // without a link to ask, nothing is toggled.
        if (!Ask<bool>(ManufactureLinks().inventoryShown, true) && ManufactureLinks().toggleInventory)
            ManufactureLinks().toggleInventory();
        materialSlider->SetPos(0);
        LayoutLists();
    } else {
        StopRunning(materialList, false);
        if (page == 0) {
            category = 0;
            markerY = 93;
            tabs[7]->visible = 0;
        }
        FillRecipeList();
        recipeSlider->SetPos(0);
        LayoutLists();
        ShowRecipeNames();
        MarkMakeable();
    }
    SendState(2, 0);
    making = createSent = 0;
}

void InterManufacture::LayoutLists() {
    // Two slider units move the list by one recipe: position 6 shows recipes 3 to 6.
    const int p = recipeSlider->GetPos() / 2;
    Window(recipeList, p, 4, [](int k, int32_t* x, int32_t* y) {
        *x = kRowXy[2 * k];
        *y = kRowXy[2 * k + 1];
    });
    // Divides and multiplies by five so that the first slot shown always begins a row. Position 12
    // gives 10, showing slots 10 to 24 as three rows of five.
    const int q = (queueSlider->GetPos() / 5) * 5;
    Window(queueList, q, 15, [](int k, int32_t* x, int32_t* y) {
        *x = 40 + 33 * (k % 5);
        *y = 252 + 33 * (k / 5);
    });
    // Five slider units move the list by one row, and a row here has four slots: position 10 gives
    // slot 8, and the seven rows shown reach slot 35.
    const int m = (materialSlider->GetPos() / 5) * 4;
    Window(materialList, m, 28, [](int k, int32_t* x, int32_t* y) {
        *x = 73 + 33 * (k % 4);
        *y = 103 + 33 * (k / 4);
    });
}

// Relies on the inUse flags from LayoutLists, so it must be called after it. The shown slots fill
// the four lines from the top; an empty slot gets a blank line, as do lines left over.
void InterManufacture::ShowRecipeNames() {
    int k = 0;
    for (int i = 0; i < kRecipeSlots && k < 4; ++i) {
        if (!recipeList->slots[i].inUse)
            continue;
        const ItemClass* icon = AsItem(recipeList->At(i));
        const ItemRecord* r = icon ? FindItemRecord(icon->itemId) : nullptr;
        recipeNames[k++]->SetText(r ? std::string(r->Name()).c_str() : "");
    }
    while (k < 4)
        recipeNames[k++]->SetText("");
}

void InterManufacture::ShowGradeText() {
    const CraftValues& v = OwnCraftValues();
    if (v.kind == 0) {
        gradeText->SetText(MainText(301));
    } else {
        // Four consecutive texts per side and kind, one for each grade from 1 to 4. Side 2, kind
        // 3, grade 4 gives 2577 + 3 = 2580.
        static const int kBase[2][3] = {{2557, 2565, 2573}, {2561, 2569, 2577}};
        static const int kHigh[2][3] = {{3907, 3909, 3911}, {3908, 3910, 3912}};
        const int side = OwnCharacterInfo().side;
        if ((side == 1 || side == 2) && v.kind <= 3) {
            if (v.grade >= 1 && v.grade <= 4) {
                gradeText->SetText(MainText(kBase[side - 1][v.kind - 1] + v.grade - 1));
            } else if (v.grade >= 5 && v.grade <= 8) {
                char text[21];
                // Grades 5 to 8 share one text with a number in it, counted again from 1: grade 6
                // shows 2.
                FormatTextNumber(text, sizeof text, MainText(kHigh[side - 1][v.kind - 1]),
                                 v.grade - 4);
                gradeText->SetText(text);
            }
        }
    }
    char points[16];
    std::snprintf(points, sizeof points, "%d", static_cast<int>(v.points));
    pointsText->SetText(points);
}

// ---- the queue -----------------------------------------------------------------------------------

namespace {

// Carries the rates on the icon itself, so a catalyst can raise them there without touching the
// recipe. The fourth value is the requirement that StartMaking compares with the allowance. The
// new icon belongs to the caller until it is inserted in a list.
ItemClass* RecipeIcon(const ManufactureRecipe& r, int rate1, int rate2, int rate3, OBJECT* owner) {
    ItemClass* icon = ItemClass::ItemClassFromId(r.record.Id(), 0, 1, 0);
    icon->recipeValueA = rate1;
    icon->recipeValueB = rate2;
    icon->recipeValueC = rate3;
    icon->recipeValueD = r.requirement;
    icon->ownerWindow = owner;
    // A queued recipe is fully shaded until its step runs.
    icon->workReverse = 1;
    return icon;
}

}  // namespace

void InterManufacture::QueueRecipe(uint64_t itemId) {
    // The queue is fixed during a run; otherwise the slots and records a pending reply refers to
    // could shift.
    if (making)
        return;
    ManufactureRecipe r;
    if (!FindRecipe(itemId, &r))
        return;
    // A recipe that can take a catalyst is not queued yet. It waits in the catalyst window until
    // OnCatalystResult or CancelCatalyst puts it in the queue.
    if (HasCatalystFor(itemId)) {
        OpenCatalyst(r);
        return;
    }
    const int free = FirstFree(queueList);
    if (free < 0)
        return;
    queueList->InsertSlot(RecipeIcon(r, r.rate1, r.rate2, r.rate3, this), free);
    // Clears whatever record the slot had before, so this recipe is not sent with an earlier one's
    // catalyst.
    queueCatalysts[free] = QueueCatalyst{};
    MarkMakeable();
    LayoutLists();
    LogLine("Manufacture: queued %llu in slot %d", static_cast<unsigned long long>(itemId), free);
}

namespace {

void RatesText(TextBox* first, TextBox* second, int rate1, int rate2, int rate3) {
    char a[MsgTable::kTextSize], b[MsgTable::kTextSize];
    // Text 3914 takes two numbers, 3915 one; the texts are data, so the numbers go in only
    // where the text's conversions take them (a text that does not fit is shown as it is).
    const TraceArg rates[] = {TraceArg(rate1), TraceArg(rate2)};
    FormatTraceText(MainText(3914), rates, 2, a, sizeof a);
    const TraceArg bonus[] = {TraceArg(rate3)};
    FormatTraceText(MainText(3915), bonus, 1, b, sizeof b);
    first->SetText(a);
    second->SetText(b);
}

}  // namespace

void InterManufacture::OpenCatalyst(const ManufactureRecipe& r) {
    ShowFrame(catalystFrame, true);
    catalystRecipeList->Clear();
    catalystList->Clear();
    catalystRecipeList->InsertSlot(RecipeIcon(r, r.rate1, r.rate2, r.rate3, this), 0);
    pending = PendingCatalyst{r.record.Id(), 0, 0};
    RatesText(catalystTexts[0], catalystTexts[1], r.rate1, r.rate2, r.rate3);
}

// Accepts one catalyst per recipe: with no recipe waiting, or with the slot already filled, the
// drop is ignored. Nothing is sent from here; the choice is kept in pending until the player
// confirms.
void InterManufacture::DropCatalyst(uint64_t itemId, int bagSlot) {
    ItemClass* recipe = AsItem(catalystRecipeList->At(0));
    if (!recipe || catalystList->At(0))
        return;
    ManufactureRecipe r;
    if (!FindRecipe(recipe->itemId, &r))
        return;
    const CatalystEntry* entry = nullptr;
    for (const CatalystEntry& c : catalysts)
        if (c.itemId == itemId) {
            entry = &c;
            break;
        }
    // The catalyst must be a known one and belong to the same group as the recipe; otherwise a
    // message is shown and nothing changes.
    if (!entry || entry->group != static_cast<uint16_t>(r.group)) {
        Line(3917);
        return;
    }
    ItemClass* icon = ItemClass::ItemClassFromId(itemId, 0, 1, 0);
    icon->ownerWindow = this;
    catalystList->InsertSlot(icon, 0);
    if (BagList && bagSlot >= 0 && bagSlot < BagList->slotCount)
        if (ItemClass* bag = AsItem(BagList->At(bagSlot)))
            bag->inUseMark = 1;
    pending.catalyst = itemId;
    pending.bagSlot = static_cast<uint16_t>(bagSlot);
    Line(3916);
    // Only the first rate is capped at 100. With rates 95 and 10 and a first bonus of 8, the icon
    // ends up with 100 and 18.
    recipe->recipeValueA = std::min(100, recipe->recipeValueA + entry->bonus1);
    recipe->recipeValueB += entry->bonus1;
    recipe->recipeValueC += entry->bonus2;
    RatesText(catalystTexts[0], catalystTexts[1], recipe->recipeValueA, recipe->recipeValueB,
              recipe->recipeValueC);
}

// Leaves the window open and pending untouched, as OnCatalystResult needs both. The catalyst id is
// 0 when the player confirms without having dropped one.
void InterManufacture::SendCatalystRequest() {
    Send(P::CatalystRequest(OwnId(), pending.recipe, pending.catalyst, pending.bagSlot));
}

void InterManufacture::OnCatalystResult(int32_t result) {
    if (result == 1) {
        ManufactureRecipe r;
        const ItemClass* boosted = AsItem(catalystRecipeList->At(0));
        const int free = FirstFree(queueList);
        if (boosted && free >= 0 && FindRecipe(pending.recipe, &r)) {
            // The raised rates exist only on the icon in the catalyst window, so the copy must be
            // made before that list is cleared below.
            queueList->InsertSlot(RecipeIcon(r, boosted->recipeValueA, boosted->recipeValueB,
                                             boosted->recipeValueC, this),
                                  free);
            // Kept so that the ready and create requests for this slot can name the catalyst and
            // its bag slot.
            queueCatalysts[free] = QueueCatalyst{pending.catalyst, pending.bagSlot};
        }
        pending = PendingCatalyst{};
        MarkMakeable();
        LayoutLists();
        Line(3918);
    } else {
        pending = PendingCatalyst{};
    }
    ShowFrame(catalystFrame, false);
    catalystRecipeList->Clear();
    catalystList->Clear();
}

// Cancelling gives up the catalyst, not the recipe: the recipe still joins the queue, with its
// plain rates, and the bag item is unmarked.
void InterManufacture::CancelCatalyst() {
    const int free = FirstFree(queueList);
    ManufactureRecipe r;
    if (free >= 0 && pending.recipe && FindRecipe(pending.recipe, &r)) {
        queueList->InsertSlot(RecipeIcon(r, r.rate1, r.rate2, r.rate3, this), free);
        if (pending.catalyst)
            ClearBagMark(pending.bagSlot);
        pending = PendingCatalyst{};
        queueCatalysts[free] = QueueCatalyst{};
        MarkMakeable();
        LayoutLists();
    }
    ShowFrame(catalystFrame, false);
    catalystRecipeList->Clear();
    catalystList->Clear();
}

void InterManufacture::RemoveFromQueue(int slot) {
    if (making || !QueueItem(slot))
        return;
    // The removed recipe's catalyst goes back to the bag: no record would release it later.
    if (queueCatalysts[slot].itemId)
        ClearBagMark(queueCatalysts[slot].bagSlot);
    queueList->RemoveSlot(slot);
    // The catalyst records move up with their slots.
    for (int i = slot; i + 1 < kQueueSlots; ++i)
        queueCatalysts[i] = queueCatalysts[i + 1];
    // After the shift the last record is a copy of the one before it, so it must be emptied.
    queueCatalysts[kQueueSlots - 1] = QueueCatalyst{};
    MarkMakeable();
    LayoutLists();
}

// ---- making ------------------------------------------------------------------------------------

void InterManufacture::StartMaking() {
    if (making)
        return;
    const double now = SlotAppSeconds();
    const int kind = OwnCraftValues().kind;
    if (!RecipePage()) {
        // Only the first unfinished material is started. One step runs at a time, and
        // OnMaterialResult starts the next.
        for (int i = 0; i < kMaterialSlots; ++i) {
            ItemClass* item = MaterialItem(i);
            if (!item || item->workState == 2)
                continue;
            item->workState = 1;
            item->workStart = static_cast<float>(now);
            item->workEnd = static_cast<float>(now + kMaterialStepSeconds);
            item->workReverse = 0;
            Send(P::MaterialReadyRequest(OwnId(), item->itemId));
            // Material steps use kinds 4 to 6: craft kind 2 sends 5, while its recipe step sends
            // 2.
            SendState(1, 3 + kind);
            making = 1;
            return;
        }
        return;
    }
    for (int i = 0; i < kQueueSlots; ++i) {
        ItemClass* item = QueueItem(i);
        if (!item || item->workState == 2)
            continue;
        // A negative requirement is raised to 0 before the cast; cast directly, -1 would become
        // 4294967295 and no allowance would be enough.
        if (OwnCraftValues().allowance < static_cast<uint32_t>(std::max(0, item->recipeValueD))) {
            Line(3920);
            return;
        }
        const CharacterInfo& own = OwnCharacterInfo();
        // Being exactly at the limit is still allowed. This test and the one above cover the step
        // started here; for a step that ContinueQueue starts, the server's results -6 and -19
        // bring up the same two messages.
        if (own.weight > own.weightLimit) {
            Line(3923);
            return;
        }
        item->workState = 1;
        item->workStart = static_cast<float>(now);
        item->workEnd = static_cast<float>(now + kRecipeStepSeconds);
        item->workReverse = 1;
        SendReady(i);
        SendState(1, kind);
        making = 1;
        LogLine("Manufacture: step started : %llu", static_cast<unsigned long long>(item->itemId));
        return;
    }
}

// Called on every update while the window is shown, so it polls for the end of a step. It waits as
// long as a slot is still running, then sends one request for the finished one.
void InterManufacture::SendCreateRequest() {
    if (!making || createSent)
        return;
    ListCtrl* list = RecipePage() ? queueList : materialList;
    for (int i = 0; i < list->slotCount; ++i)
        if (const ItemClass* item = AsItem(list->At(i)); item && item->workState == 1)
            return;
    const int last = LastFinished(list);
    if (last < 0)
        return;
    const ItemClass* item = AsItem(list->At(last));
    if (list == materialList) {
        // The material is named by serial, id and slot index, whereas a recipe is named by id
        // together with its catalyst.
        Send(P::MaterialCreateRequest(OwnId(), item->serial, item->itemId,
                                      static_cast<uint8_t>(item->SlotIndex())));
    } else {
        const QueueCatalyst& c = queueCatalysts[last];
        Send(P::CreateRequest(OwnId(), P::kCreate, item->itemId, c.itemId, c.bagSlot));
    }
    // Without this the same request would go out again on each update until the reply arrived.
    createSent = 1;
}

// Result 1 is success: the finished material is announced, its bag marks are cleared, and the run
// either ends or moves to the next material. Any other value stops the run.
void InterManufacture::OnMaterialResult(int32_t result) {
    const int last = LastFinished(materialList);
    if (result == 1) {
        if (ItemClass* done = MaterialItem(last)) {
            const ItemRecord* r = FindItemRecord(done->itemId);
            ChatLine(2513, r ? std::string(r->Name()).c_str() : "", "");
            if (BagList)
                for (int s = 0; s < BagList->slotCount; ++s)
                    if (ItemClass* bag = AsItem(BagList->At(s));
                        bag && bag->itemId == done->itemId &&
                        bag->options[0].amount == done->options[0].amount &&
                        bag->options[1].amount == done->options[1].amount)
                        bag->inUseMark = 0;
        }
        bool unfinished = false, running = false;
        for (int i = 0; i < kMaterialSlots; ++i)
            if (const ItemClass* item = MaterialItem(i)) {
                unfinished |= item->workState != 2;
                running |= item->workState == 1;
            }
        // Every remaining material is finished, so the run is over; the entry in slot 0 is removed
        // and no new step starts.
        if (!unfinished) {
            SendState(2, 0);
            making = 0;
            materialList->RemoveSlot(0);
            return;
        }
        if (running)
            return;
        // Steps are taken from the front, so the finished material is the one in slot 0. It has to
        // go before the search below, which then picks the next idle one.
        materialList->RemoveSlot(0);
        for (int i = 0; i < kMaterialSlots; ++i) {
            ItemClass* item = MaterialItem(i);
            if (!item || item->workState != 0)
                continue;
            const double now = SlotAppSeconds();
            item->workState = 1;
            item->workStart = static_cast<float>(now);
            item->workEnd = static_cast<float>(now + kMaterialStepSeconds);
            item->workReverse = 0;
            Send(P::MaterialReadyRequest(OwnId(), item->itemId));
            // Allows SendCreateRequest to send again when the step just started has finished.
            createSent = 0;
            break;
        }
        LayoutLists();
        return;
    }
    making = createSent = 0;
    switch (result) {
        case -7: Line(2599); break;
        case -6: Line(219); break;
        case -2: Line(227); break;
        case -1: Line(2485); break;
        default: break;
    }
    // Back to idle so that the make button can try the item again; StartMaking passes over
    // finished ones.
    if (ItemClass* item = MaterialItem(last))
        item->workState = 0;
    SendState(1, 7);
}

// On success the recipe stays in the queue as finished and both run flags stay set; ContinueQueue
// is what removes it and goes on. Negative results end the run, apart from -11.
void InterManufacture::OnCreateResult(int32_t result) {
    const int last = LastFinished(queueList);
    LogLine("Manufacture: create result %d", result);
    if (result >= 0) {
        // A result with no finished slot changes nothing.
        ItemClass* done = QueueItem(last);
        if (!done)
            return;
        const ItemRecord* r = FindItemRecord(done->itemId);
        ChatLine(2512, r ? std::string(r->Name()).c_str() : "", "");
        // Results 0, 1 and 2 send kinds 7, 8 and 9. A higher result is announced in chat but sends
        // no state.
        if (result <= 2)
            SendState(1, 7 + result);
        return;
    }
    // Clearing making first decides what CloseOrCancel does in the cases below: it finds no run to
    // stop, so it releases the catalysts and asks the server to close the window.
    making = createSent = 0;
    switch (result) {
        case -19: Line(3920); CloseOrCancel(); return;
        case -11:
            // This result does not stop the run. Both flags go back on, so no second create
            // request is sent before ContinueQueue clears createSent.
            making = createSent = 1;
            SendState(1, 10);
            return;
        case -10: case -5: case -3: CloseOrCancel(); return;
        case -7: Line(2599); CloseOrCancel(); return;
        case -6: Line(3923); CloseOrCancel(); return;
        case -4: case -1: Line(2484); CloseOrCancel(); return;
        case -2: Line(227); CloseOrCancel(); return;
        default:
            // For an unlisted code the window stays open and the recipe goes back to idle, ready
            // for another try.
            if (ItemClass* item = QueueItem(last))
                item->workState = 0;
            SendState(2, 0);
            return;
    }
}

// Removes the finished recipes at the head of the queue, then starts the first idle one. If a step
// is already running it returns without starting another.
void InterManufacture::ContinueQueue() {
    int first = -1;
    for (int i = 0; i < kQueueSlots; ++i) {
        ItemClass* item = QueueItem(i);
        if (!item)
            continue;
        if (item->workState == 2) {
            queueList->RemoveSlot(i);
            // The slots below moved up: their catalyst records go with them.
            for (int k = i; k + 1 < kQueueSlots; ++k)
                queueCatalysts[k] = queueCatalysts[k + 1];
            queueCatalysts[kQueueSlots - 1] = QueueCatalyst{};
            // The next recipe has moved into this slot, so the same index must be looked at again;
            // without this step it would be skipped.
            --i;
            continue;
        }
        first = i;
        break;
    }
    // No unfinished recipe is left, so the run ends and the server is told with state 2.
    if (first < 0) {
        SendState(2, 0);
        making = 0;
        LayoutLists();
        LogLine("Manufacture: queue done");
        return;
    }
    for (int i = first; i < kQueueSlots; ++i)
        if (const ItemClass* item = QueueItem(i); item && item->workState == 1)
            return;
    for (int i = first; i < kQueueSlots; ++i) {
        ItemClass* item = QueueItem(i);
        if (!item || item->workState != 0)
            continue;
        const double now = SlotAppSeconds();
        item->workState = 1;
        item->workStart = static_cast<float>(now);
        item->workEnd = static_cast<float>(now + kRecipeStepSeconds);
        item->workReverse = 1;
        SendReady(i);
        SendState(1, OwnCraftValues().kind);
        break;
    }
    createSent = 0;
    MarkMakeable();
    LayoutLists();
}

// The notice names a character and is passed on without comparing it with the own id, so it also
// serves other characters' motions.
void InterManufacture::OnMakeMotion(const uint8_t* p, int length) {
    const auto n = P::ReadMakeStateNotify(p, length);
    if (n && ManufactureLinks().makeMotion)
        ManufactureLinks().makeMotion(n->characterId, n->state, n->kind);
}

// ---- messages ------------------------------------------------------------------------------------

void InterManufacture::OnPacket(const uint8_t* p, int length) {
    // Shorter packets are dropped before the opcode and the header id are read.
    if (!p || length < 6)
        return;
    switch (P::Opcode(p)) {
        case P::kOwnExperience:
            if (P::HeaderId(p) != OwnId())
                return;
            // The shared values change only when the packet could be read. Experience and record
            // packets for another character were already turned away by the id test.
            if (const auto v = P::ReadCraftValues(p, length)) {
                CraftValues& own = OwnCraftValues();
                own.kind = v->kind;
                own.grade = v->grade;
                own.points = v->points;
            }
            ShowGradeText();
            return;
        case P::kOwnRecord:
            if (P::HeaderId(p) != OwnId())
                return;
            if (const auto a = P::ReadAllowance(p, length))
                OwnCraftValues().allowance = *a;
            return;
        case P::kTalkReply: OnOpenReply(p, length); return;
        case P::kMaterialResult:
            if (const auto r = P::ReadResult(p, length))
                OnMaterialResult(*r);
            return;
        case P::kRecipeList: OnRecipeList(p, length); return;
        case P::kRecipeListMore: OnRecipeListMore(p, length); return;
        case P::kCreateResult:
            if (const auto r = P::ReadResult(p, length))
                OnCreateResult(*r);
            return;
        case P::kMakeStateNotify: OnMakeMotion(p, length); return;
        case P::kCatalystResult:
            if (const auto r = P::ReadResult(p, length))
                OnCatalystResult(*r);
            return;
        default: return;
    }
}

intptr_t InterManufacture::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kUpdate:
            if (Shown())
                SendCreateRequest();
            break;
        case ObjectMessageKind::kServerPacket:
            // The dispatcher's own delivery; nothing forwards to this window.
            if (extra == 0 && param)
                OnPacket(reinterpret_cast<const uint8_t*>(param), ReceivedPacketLength());
            break;
        case UiMessageKind::kClick:
            switch (param) {
                // Close and cancel are handled alike; whether a run is in progress decides the
                // effect, not which button was pressed.
                case 0:
                case 2: CloseOrCancel(); break;
                case 1:
                    if (Ask<int>(ManufactureLinks().ownActionState, 0) == 7)
                        Line(40);
                    else
                        StartMaking();
                    break;
                case 19: SendCatalystRequest(); break;
                case 20: CancelCatalyst(); break;
                default:
                    // Refreshes even when SelectCategory refused the tab, in which case the list
                    // is filled again for the category that was already chosen.
                    if (param >= 10 && param <= 17) {
                        SelectCategory(static_cast<int>(param - 10));
                        RefreshAfterTabChange();
                    }
                    break;
            }
            break;
        case ObjectMessageKind::kScreenSizeChanged:
            frame->ClampToScreen();
            catalystFrame->ClampToScreen();
            break;
        case UiMessageKind::kSliderMovedV:
            // Sent for a slider move. The lists must be laid out first, because the names follow
            // the slots that end up shown.
            LayoutLists();
            ShowRecipeNames();
            break;
        case UiMessageKind::kFrameDrawn:
            DrawMarker();
            break;
        default:
            break;
    }
    return 1;
}

// The marker is drawn on page 0 only. Its stored position is relative to the frame, so the frame's
// corner is added here and the marker moves with the window.
void InterManufacture::DrawMarker() {
    if (!Shown() || Page() != 0)
        return;
    if (rozu::cTexture* marker = UiShell().LoadInterfaceTexture(kManufactureCursorImage, true))
        DrawTexture(frame->x + markerX, frame->y + markerY, frame->x + markerX + 8,
                    frame->y + markerY + 16, marker, 255);
}

CLIENT_LINK_TABLE(ManufactureLinkSet, ManufactureLinks(), ownActionState, ownBusy, pouchState,
                  inventoryShown, toggleInventory, makeMotion, ownEffectOff);
