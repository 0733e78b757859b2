/*
 * Runs the consignment market's main window and its popups for selling, buying, own sales and
 * settlement. Clicks arrive by control id through OnMessage and OnClick, and turn into requests
 * that go out at once or, in a burst, through a timed queue. Answers come back through OnPacket to
 * HandleAnswer, which stores the records as result, sales or settlement pages and has the matching
 * Refresh method redraw from them. The update pass drives the queue and the drop-downs, and reads
 * the typed price and count from the input view. An item chosen for sale stays marked in the bag
 * until the choice is released, so each way out of selling has to clear that mark.
 */
#include "windows/trade/market/InterAutosell.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/ImeView.h"
#include "framework/DataHooks.h"
#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/MemArchive.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "platform/base/Clock.h"
#include "platform/fs/FileSystem.h"
#include "ui/ButtonClass.h"
#include "ui/CheckBoxes.h"
#include "ui/ControlMessages.h"
#include "ui/EditBox.h"
#include "ui/INTERBASE.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/UiDraw.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "ui/controls/Board.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/BagList.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/trade/pcstore/PersonalShopPackets.h"
#include "framework/LinkTables.h"

// Raised by ShowSellPopup(true) and dropped by ShowSellPopup(false) and the destructor, so it does
// not stay up after the window is gone.
uint8_t AutosellSellPopupFlag = 0;

namespace {

constexpr int kKeyClass = 120;
constexpr int kMoneyUnitText = 186;
constexpr int kSearchHintText = 4247;
constexpr uint32_t kHintColour = 0xC8969696;
constexpr int kNamedKind = 1000;  // item record kind whose name carries the extra value
constexpr const char* kDir = "..\\datas\\interface\\DATA\\";

InterAutosell* g_instance = nullptr;
// A permit for one construction: CreateInstance sets it just before the new, and the constructor
// uses it up. Constructing the class in any other way finds it false and throws.
bool g_creationPermit = false;

std::string Img(const char* name) {
    return std::string(kDir) + name;
}

std::string Thousands(int64_t v) {
    char out[64];
    FormatThousands(v, out, sizeof out);
    return out;
}

bool Shown(const InterWindow* f) {
    return f && f->visible;
}

// Makes a hidden window centred on the screen: an 800 by 600 picture on a 1024 by 768 screen lands
// at 112, 84. With keyed false the frame itself is not registered for keys, though the buttons and
// edit boxes put on it still are.
InterWindow* Frame(const char* image, OBJECT* owner, bool keyed, int yOffset = 0) {
    int h = 0;
    int w = ImageWidth(Img(image).c_str(), &h);
    auto* f = new InterWindow((UiShell().ScreenWidth() - w) / 2,
                              (UiShell().ScreenHeight() - h) / 2 + yOffset, Img(image).c_str(),
                              owner, false);
    f->SetBackFill(false);
    // Each window is laid out by its picture's size; drawn at the texture's power-of-two sides
    // the main window's picture would reach past its controls over the HUD and the chat.
    f->SetBackgroundAtFrameSize(true);
    f->visible = 0;
    if (keyed)
        UiShell().AddKeyHandler(kKeyClass, f);
    return f;
}

// Sized by its base picture, or by the pressed one when the base is null, so a button that draws
// nothing at rest still has its full click area. At least one of the two names must be given. The
// control is linked to the addresses of the frame's x and y, not to their values, because some
// popups are moved after they are built.
ButtonClass* Button(InterWindow* f, OBJECT* owner, int id, int x, int y, const char* image,
                    const char* down = nullptr) {
    int h = 0;
    int w = ImageWidth(Img(image ? image : down).c_str(), &h);
    auto* b = new ButtonClass(x, y, x + w, y + h, owner, id,
                              image ? Img(image).c_str() : nullptr);
    if (down)
        b->SetDownImage(Img(down).c_str());
    b->frame = f;
    b->LinkParent(&f->x, &f->y);
    f->AddControlToPage(0, b);
    UiShell().AddKeyHandler(kKeyClass, b);
    return b;
}

TextBox* Label(InterWindow* f, OBJECT* owner, int x, int y, int w, int h, uint32_t format = 1) {
    auto* t = new TextBox(x, y, format, w, h, owner);
    t->LinkParent(&f->x, &f->y);
    f->AddControlToPage(0, t);
    return t;
}

EditBox* Edit(InterWindow* f, OBJECT* owner, int x, int y, int w, int h, int mode, int max) {
    auto* e = new EditBox(x, y, w, h, owner, mode);
    e->LinkParent(&f->x, &f->y);
    e->SetMaxLength(max);
    f->AddControlToPage(0, e);
    UiShell().AddKeyHandler(kKeyClass, e);
    return e;
}

// Needs n pairs of x and y in xy, so 2 * n numbers. Unlike the other helpers it adds nothing to
// the frame's page; the list is tied to its window by the parent link and ownerFrame.
ListCtrl* Icons(InterWindow* f, OBJECT* owner, int listId, const int32_t* xy, int n) {
    auto* l = new ListCtrl(0, n, owner);
    l->LinkParent(&f->x, &f->y);
    l->SetSlotRects(xy, n);
    l->listId = listId;
    l->ownerFrame = f;
    UiShell().AddKeyHandler(kKeyClass, l);
    return l;
}

// The search text, the typed count and the unit price are all read from this one view, so text
// left over from one box would be taken as the input of another. Null when there is no view.
char* ImeText() {
    CImeView* v = TheImeView();
    return v ? v->text : nullptr;
}

const ItemRecord* Record(uint64_t id) {
    return FindItemRecord(id);
}

// Falls back to the id in digits when the item has no record. For kind 1000 the icon's count is
// added, so a count of 5 gives the name followed by (5); without an icon the plain name is used.
std::string ItemName(const ItemClass* icon, uint64_t id) {
    const ItemRecord* r = Record(id);
    std::string name = r ? std::string(r->Name()) : std::to_string(id);
    if (r && icon && static_cast<int32_t>(r->U32(424)) == kNamedKind)
        name += "(" + std::to_string(icon->GetCount()) + ")";
    return name;
}

// The price is for the whole entry. From two pieces up the price of one follows, rounded down:
// 1000 for 3 pieces adds 333.
std::string PriceText(const AutosellRecord& r) {
    std::string s = Thousands(r.price) + MainText(kMoneyUnitText);
    if (r.count >= 2)
        s += " / " + Thousands(r.price / r.count);
    return s;
}

// The icon belongs to the caller until it is handed to Put. It can be null, which ItemName and Put
// both accept.
ItemClass* IconOf(const AutosellRecord& r, int extra) {
    ItemClass* icon = ItemClass::ItemClassFromId(static_cast<uint64_t>(r.itemId),
                                                 static_cast<uint64_t>(r.serial), r.count,
                                                 static_cast<uint16_t>(extra));
    if (icon)
        icon->SetOption(r.options, &r.extraInfo);
    return icon;
}

// Takes over the icon: it goes into the list, or is deleted when there is no list or no free slot.
// Callers must not touch the icon afterwards, so they build the row's texts from it first.
void Put(ListCtrl* list, ItemClass* icon) {
    if (icon && (!list || !list->AddToFirstFreeSlot(icon)))
        delete icon;
}

// Copies n records onto the heap, since the answer they come from is a local of HandleAnswer and
// is gone once that returns.
std::unique_ptr<AutosellRecord[]> Block(const AutosellRecord* from, int n) {
    auto b = std::make_unique<AutosellRecord[]>(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        b[static_cast<size_t>(i)] = from[i];
    return b;
}

}  // namespace

// Built on the first call. A hook may be unset, so callers test it before they call it.
AutosellLinkSet& AutosellLinks() {
    static AutosellLinkSet links;
    return links;
}

// Turns the two sort states (0 off, 1 or 2) and which of them was clicked last into the one number
// the search sends. With one state on, the result is 1 or 2 for level and 3 or 4 for price. With
// both on, the last click picks the column: level 1 and price 2 give 11 when level came last and 6
// when price did.
int32_t GetSortMode(int32_t level, int32_t price, bool levelLast) {
    if (price == 0)
        return level == 1 ? 1 : level == 2 ? 2 : 0;
    if (level == 0)
        return price == 1 ? 3 : 4;
    static const int32_t kBoth[2][2][2] = {{{5, 9}, {6, 11}}, {{7, 10}, {8, 12}}};
    return kBoth[level - 1][price - 1][levelLast ? 1 : 0];
}

// Shows days and hours, or hours alone below one day, and drops the rest: 100000 seconds is 1 day
// and 3 hours, and 3599 seconds is 0 hours. Anything above kMarketLongSale shows a fixed text
// instead of a time.
void FormatRemainingTime(int32_t s, char* out, size_t size) {
    if (s > kMarketLongSale) {
        std::snprintf(out, size, "%s", MainText(4269));
        return;
    }
    const int32_t days = s / 86400, hours = (s % 86400) / 3600;
    if (days > 0)
        std::snprintf(out, size, "%d%s %d%s", days, MainText(3167), hours, MainText(3170));
    else
        std::snprintf(out, size, "%d%s", hours, MainText(3170));
}

// ---- the singleton ----------------------------------------------------------------------------

InterAutosell* InterAutosell::Get() {
    CreateInstance();
    return g_instance;
}

// Returns null when the window has not been made. Unlike Get, it does not create it.
InterAutosell* InterAutosell::Existing() {
    return g_instance;
}

void InterAutosell::CreateInstance() {
    if (g_instance)
        return;
    g_creationPermit = true;
    g_instance = new InterAutosell();
    // The exit handler is registered once, even if the window is destroyed and made again.
    // DestroyAtExit copes with an instance that is already gone, as deleting null does nothing.
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(&InterAutosell::DestroyAtExit);
    }
    DebugOutputPrintf("Creation :%s", "InterAutosell");
}

void InterAutosell::DestroyAtExit() {
    delete g_instance;
    g_instance = nullptr;
}

InterAutosell::InterAutosell() : INTERBASE() {
    if (!g_creationPermit)
        throw std::logic_error("This Singleton class can be created by ONLY calling Get() function.");
    g_creationPermit = false;
    classId = ObjectClassId::kInterface;
    SetLayer(kInterBaseLayer);
    for (AutosellRecord& r : buyEntries)
        r = AutosellRecord{};
    // The order matters: LoadCategories fills the drop-downs that BuildMain creates, and
    // RefreshResults works on the main window's table, icons and buttons. With no results yet,
    // that last call just hides the row buttons.
    BuildMain();
    BuildPopups();
    LoadCategories();
    RefreshResults();
}

InterAutosell::~InterAutosell() {
    AutosellSellPopupFlag = 0;
    DeleteOwnedObjects();
    // Cleared here as well, so that after a delete from elsewhere the next Get builds a new window
    // instead of returning a dead pointer.
    if (g_instance == this)
        g_instance = nullptr;
}

// The ids given here are the ones MainClick tests, so the two must change together. Row controls
// use a base id plus the row: row 3 has check button 203 at y 276 and buy button 403 at y 283,
// with its icon at y 279.
void InterAutosell::BuildMain() {
    mainFrame = Frame("AUTOSELL_MAIN.bmp", this, true);
    mainFrame->SetTitle(MainText(4201), false);
    mainFrame->SetTitleLayout(5, 50);
    Button(mainFrame, this, 100, mainFrame->width - 19 - 19, 12, "web_btn_close.bmp");
    Button(mainFrame, this, 101, 171, 61, "AUTOSELL_BTN_SELL.bmp");
    Button(mainFrame, this, 102, 407, 61, "AUTOSELL_BTN_CALC.bmp");
    Button(mainFrame, this, 103, 289, 61, "AUTOSELL_BTN_SELLING.bmp");
    Button(mainFrame, this, 104, 583, 123, "AUTOSELL_BTN_SEARCH.bmp", "AUTOSELL_BTN_SEARCH_PUSH.bmp");
    Button(mainFrame, this, 105, 52, 61, "AUTOSELL_BTN_REFRESH.bmp");
    Button(mainFrame, this, 106, 669, 123, "AUTOSELL_BTN_BATCH.bmp", "AUTOSELL_BTN_BATCH_PUSH.bmp");
    Button(mainFrame, this, 110, 732, 533, nullptr, "AUTOSELL_BTN_PAGE_NEXT_PUSH.bmp");
    Button(mainFrame, this, 111, 642, 533, nullptr, "AUTOSELL_BTN_PAGE_PREV_PUSH.bmp");
    selectAllButton = Button(mainFrame, this, 190, 57, 147, nullptr, "AUTOSELL_MAIN_FIND_CHECK.bmp");
    selectAllButton->SetShow(false);
    levelSortButton = Button(mainFrame, this, 250, 118, 156, nullptr, "AUTOSELL_high_level.bmp");
    priceSortButton = Button(mainFrame, this, 251, 477, 156, nullptr, "AUTOSELL_high_price.bmp");
    SetSortImage(levelSortButton, 0, nullptr, nullptr);
    SetSortImage(priceSortButton, 0, nullptr, nullptr);
    int32_t iconXy[2 * kAutosellRecordsPerAnswer];
    for (int i = 0; i < kAutosellRecordsPerAnswer; ++i) {
        checkButtons[i] = Button(mainFrame, this, 200 + i, 57, 174 + 34 * i, nullptr,
                                 "AUTOSELL_MAIN_FIND_CHECK.bmp");
        buyButtons[i] = Button(mainFrame, this, 400 + i, 690, 181 + 34 * i, "AUTOSELL_BTN_BUY.bmp");
        buyButtons[i]->SetOverImage(Img("AUTOSELL_BTN_BUY_PUSH.bmp").c_str());
        checkButtons[i]->SetShow(false);
        buyButtons[i]->SetShow(false);
        iconXy[2 * i] = 84;
        iconXy[2 * i + 1] = 177 + 34 * i;
    }
    searchBox = Edit(mainFrame, this, 586, 102, 162, 14, EditMode::kText, 26);
    // The four widths add up to the table's 570 pixels, and the row height of 34 matches the step
    // of the check buttons, buy buttons and icons beside it.
    const int columns[4] = {32, 206, 119, 213};
    resultTable = CreateBoardOnPage(this, mainFrame, 0, 118, 177, 570, 380, columns, 4, 34, 1);
    resultIcons = Icons(mainFrame, this, kMarketResultListId, iconXy, kAutosellRecordsPerAnswer);
    pageText = Label(mainFrame, this, 667, 532, 60, 22);
    pageText->SetText("1");
    const int boxX[5] = {52, 229, 406, 52, 229}, boxY[5] = {98, 98, 98, 126, 126};
    for (int k = 0; k < kMarketCategoryLevels; ++k) {
        auto* box = new ComboBox(boxX[k], boxY[k], 167, 20, this, mainFrame);
        box->frame = mainFrame;
        // A drop-down starts hidden and a hidden one neither draws nor takes a click; these
        // stand on the window's only page, so they show whenever the window does.
        box->visible = 1;
        mainFrame->AddControlToPage(0, box);
        UiShell().AddKeyHandler(kKeyClass, box);
        // FillCategoryDropDowns works through these pointers, so all five must be set before the
        // category file is loaded.
        categories.boxes[k] = box;
    }
}

// Builds the popups hidden. Their ids are tested in OnClick by range, so a new button needs an id
// inside its popup's range there. Two buttons may share an id when they do the same, as both close
// buttons of the sales popup do with 115.
void InterAutosell::BuildPopups() {
    // My sales.
    salesPopup = Frame("AUTOSELL_SELLING.bmp", this, true);
    salesPopup->SetTitle(MainText(4205), false);
    salesPopup->SetTitleLayout(5, 45);
    Button(salesPopup, this, 115, salesPopup->width - 11 - 19, 5, "web_btn_close.bmp");
    Button(salesPopup, this, 115, 370, 486, "AUTOSELL_BTN_CLOSE.bmp");
    Button(salesPopup, this, 117, 724, 438, nullptr, "AUTOSELL_BTN_PAGE_NEXT_PUSH.bmp");
    Button(salesPopup, this, 118, 634, 438, nullptr, "AUTOSELL_BTN_PAGE_PREV_PUSH.bmp");
    int32_t xy[2 * kAutosellRecordsPerAnswer];
    for (int i = 0; i < kAutosellRecordsPerAnswer; ++i) {
        cancelButtons[i] = Button(salesPopup, this, 500 + i, 682, 86 + 34 * i,
                                  "AUTOSELL_BTN_SELLING_CANCEL.bmp",
                                  "AUTOSELL_BTN_SELLING_CANCEL_PUSH.bmp");
        cancelButtons[i]->SetShow(false);
        xy[2 * i] = 46;
        xy[2 * i + 1] = 81 + 34 * i;
    }
    salesPageText = Label(salesPopup, this, 660, 438, 60, 22);
    salesPageText->SetText("1");
    const int columns[3] = {180, 340, 78};
    salesTable = CreateBoardOnPage(this, salesPopup, 0, 81, 80, 598, 380, columns, 3, 34, 1);
    salesIcons = Icons(salesPopup, this, kMarketResultListId, xy, kAutosellRecordsPerAnswer);

    // Sell.
    sellPopup = Frame("AUTOSELL_POPUP_SELL.bmp", this, true);
    sellPopup->SetTitle(MainText(4204), false);
    sellPopup->SetTitleLayout(5, 20);
    Button(sellPopup, this, 107, sellPopup->width - 3 - 19, 4, "web_btn_close.bmp");
    Button(sellPopup, this, 108, 159, 367, "AUTOSELL_BTN_CANCEL.bmp");
    Button(sellPopup, this, 109, 93, 367, "AUTOSELL_BTN_REG.bmp");
    for (int k = 0; k < 3; ++k) {
        // The first of the three period buttons starts out pressed and the other two are disabled.
        // They stand 39 pixels apart, at x 163, 202 and 241.
        ButtonClass* b = Button(sellPopup, this, 300 + k, 163 + 39 * k, 156, nullptr,
                                "AUTOSELL_SELL_CHECK.bmp");
        if (k == 0)
            b->SwapBaseAndDownImage();
        else
            b->SetDisable(true);
    }
    priceBox = Edit(sellPopup, this, 166, 75, 98, 14, EditMode::kAmount, 16);
    totalText = Label(sellPopup, this, 166, 114, 98, 14, 2);
    totalText->SetText("0");
    feeText = Label(sellPopup, this, 166, 200, 98, 14, 2);
    feeText->SetText("0");
    Label(sellPopup, this, 166, 270, 38, 12)->SetText(MainText(4239));
    Label(sellPopup, this, 226, 270, 38, 12)->SetText(MainText(4240));
    const int32_t sellXy[2] = {66, 118};
    sellList = Icons(sellPopup, this, kMarketSellListId, sellXy, 1);

    // Settlement.
    settlePopup = Frame("AUTOSELL_POPUP_CALC.bmp", this, true);
    settlePopup->SetTitle(MainText(4202), false);
    settlePopup->SetTitleLayout(5, 20);
    Button(settlePopup, this, 122, 378, 5, "web_btn_close.bmp");
    Button(settlePopup, this, 123, 176, 358, "AUTOSELL_BTN_CLOSE.bmp");
    int ph = 0;
    int pw = ImageWidth(Img("AUTOSELL_BTN_BIG_PAGE_01.bmp").c_str(), &ph);
    // Lays six buttons in a row about the middle, with gaps of 5 pixels. In a popup 400 wide with
    // buttons 30 wide, the first starts at 200 - 90 - 15 = 95, the next at 130, and the last ends
    // at 300.
    for (int k = 0; k < 6; ++k) {
        char base[48], down[48];
        std::snprintf(base, sizeof base, "AUTOSELL_BTN_BIG_PAGE_%02d.bmp", k + 1);
        std::snprintf(down, sizeof down, "AUTOSELL_BTN_BIG_PAGE_%02d_PUSH.bmp", k + 1);
        settlePageButtons[k] = Button(settlePopup, this, 350 + k,
                                      settlePopup->width / 2 - 3 * pw - 15 + k * (pw + 5), 320,
                                      base, down);
    }
    const int lineY[5] = {79, 128, 177, 225, 273};
    const int32_t settleXy[10] = {28, 69, 28, 117, 28, 166, 28, 215, 28, 263};
    for (int i = 0; i < 5; ++i) {
        settleButtons[i] = Button(settlePopup, this, 450 + i, 334, 71 + 49 * i, nullptr,
                                  "AUTOSELL_BTN_CALC_CALC.bmp");
        settleButtons[i]->SetShow(false);
        settleLines[i] = Label(settlePopup, this, 85, lineY[i], 220, 14, 2);
    }
    settleIcons = Icons(settlePopup, this, kMarketSettleListId, settleXy, 5);

    // Count.
    countPopup = Frame("AUTOSELL_POPUP_COUNT.bmp", this, false);
    Button(countPopup, this, 112, 214, 3, "web_btn_close.bmp");
    Button(countPopup, this, 113, 64, 221, "AUTOSELL_BTN_OK.bmp");
    Button(countPopup, this, 114, 130, 221, "AUTOSELL_BTN_CANCEL.bmp");
    countBox = Edit(countPopup, this, 58, 100, 125, 20, EditMode::kText, 16);

    // Buy.
    buyPopup = Frame("AUTOSELL_POPUP_BUY.bmp", this, false);
    buyPopup->SetTitle(MainText(4203), false);
    buyPopup->SetTitleLayout(5, 20);
    Button(buyPopup, this, 124, 476, 5, "web_btn_close.bmp");
    Button(buyPopup, this, 126, 416, 360, "AUTOSELL_BTN_CANCEL.bmp");
    Button(buyPopup, this, 125, 333, 360, "AUTOSELL_BTN_OK.bmp");
    Button(buyPopup, this, 127, 150, 346, "AUTOSELL_BTN_PAGE_PREV.bmp", "AUTOSELL_BTN_PAGE_PREV_PUSH.bmp");
    Button(buyPopup, this, 128, 185, 346, "AUTOSELL_BTN_PAGE_NEXT.bmp", "AUTOSELL_BTN_PAGE_NEXT_PUSH.bmp");
    int32_t buyXy[10];
    for (int i = 0; i < 5; ++i) {
        buyXy[2 * i] = 33;
        buyXy[2 * i + 1] = 82 + 49 * i;
        buyLines[i] = Label(buyPopup, this, 86, 87 + 50 * i, 200, 25, 0);
    }
    buyIcons = Icons(buyPopup, this, kMarketBuyListId, buyXy, 5);
    buyTotalText = Label(buyPopup, this, 315, 158, 156, 17, 2);
    buyPageText = Label(buyPopup, this, 167, 350, 20, 13);

    // Cancel confirmation: always on top.
    cancelPopup = Frame("AUTOSELL_POPUP_CANCEL.bmp", this, false);
    cancelPopup->SetTopmost();
    Button(cancelPopup, this, 119, 214, 5, "web_btn_close.bmp");
    Button(cancelPopup, this, 120, 61, 161, "AUTOSELL_BTN_OK.bmp");
    Button(cancelPopup, this, 121, 127, 161, "AUTOSELL_BTN_CANCEL.bmp");

    // Notice: above everything, 25 px above the centre.
    int nw = 0, nh = 0;
    const std::string notice = "..\\datas\\interface\\window_npc\\system_m03.bmp";
    nw = ImageWidth(notice.c_str(), &nh);
    noticePopup = new InterWindow((UiShell().ScreenWidth() - nw) / 2,
                                  (UiShell().ScreenHeight() - nh) / 2 - 25, notice.c_str(), this,
                                  false);
    noticePopup->SetBackFill(false);
    noticePopup->SetBackgroundAtFrameSize(true);
    noticePopup->visible = 0;
    noticePopup->SetTopmost();
    TextBox* t = Label(noticePopup, this, 20, 60, 259, 115);
    t->SetText(MainText(kAutosellNoticeText));
    const char* over = "..\\datas\\interface\\etc\\ok_over.bmp";
    int oh = 0;
    const int ow = ImageWidth(over, &oh);
    // Made by hand because Button puts kDir before each picture name, and these pictures lie in
    // another folder. There is no base picture, so the size comes from the hover one.
    auto* ok = new ButtonClass(119, 178, 119 + ow, 178 + oh, this, 129, nullptr);
    ok->SetOverImage(over);
    ok->SetDownImage("..\\datas\\interface\\etc\\ok_click.bmp");
    ok->frame = noticePopup;
    ok->LinkParent(&noticePopup->x, &noticePopup->y);
    noticePopup->AddControlToPage(0, ok);
    UiShell().AddKeyHandler(kKeyClass, ok);
}

// ---- categories -------------------------------------------------------------------------------

void InterAutosell::LoadCategories() {
    std::vector<uint8_t> data;
    // Read only: a missing file is an error of the install, and none is made in its place.
    if (!platform::fs::Exists(kMarketCategoryFile) ||
        !platform::fs::ReadWholeFile(kMarketCategoryFile, data) || data.empty() ||
        data.size() > 0x7FFFFFFF) {
        // Covers a missing, unreadable or empty file and one too large for the int size MemArchive
        // takes. The trees stay empty, and the program is asked to quit.
        ShowDataErrorBox(kMarketCategoryFileError, "Error");
        PostQuitToMainThread();
        return;
    }
    // The archive works on the vector's own bytes, so descrambling changes data in place. It has
    // to come before the parse below, which reads the same vector.
    MemArchive ar(MemArchive::kModeRead, data.data(), static_cast<int>(data.size()));
    ar.Descramble(ar.size());
    // A file of another version brings no error box and no quit; the drop-downs are just left
    // unfilled.
    if (ParseCategoryFile(data.data(), data.size(), &categories.trees) != CategoryFileStatus::kOk)
        return;
    categories.FillCategoryDropDowns();
}

void InterAutosell::ResetCategories() {
    if (!mainFrame)
        return;
    categories.ResetCategories();
    RefreshResults();
}

// ---- sending ----------------------------------------------------------------------------------

void InterAutosell::Send(const std::vector<uint8_t>& bytes) {
    // Behind a burst still going out, a request waits its turn.
    if (!queue_.empty()) {
        queue_.push_back(bytes);
        return;
    }
    // With an empty queue the request goes out at once and nextSendMs_ is not moved. Without a
    // send hook the request is dropped.
    if (ManagerMessages().send)
        ManagerMessages().send(bytes.data(), static_cast<int>(bytes.size()));
}

// For requests that may come in a burst. The first one leaves at once if the gap has already
// passed, and the rest go out on later update passes.
void InterAutosell::Queue(std::vector<uint8_t> bytes) {
    queue_.push_back(std::move(bytes));
    RunSendQueue();
}

// The signed difference keeps the comparison right when the 32-bit tick count wraps: with the next
// send due at 0xFFFFFFF0 and now at 10, the difference is 26, so the request is due. Because now
// is read once and each send sets the next time a gap later, a call sends one request at most as
// long as the gap is above zero.
void InterAutosell::RunSendQueue() {
    const uint32_t now = platform::base::GetTickCount();
    while (!queue_.empty() && static_cast<int32_t>(now - nextSendMs_) >= 0) {
        std::vector<uint8_t> b = std::move(queue_.front());
        queue_.pop_front();
        if (ManagerMessages().send)
            ManagerMessages().send(b.data(), static_cast<int>(b.size()));
        nextSendMs_ = now + kMarketBurstGapMs;
    }
}

// ---- opening and closing ----------------------------------------------------------------------

bool InterAutosell::IsPopupShown() const {
    return Shown(mainFrame);
}

// Opens the market or, when it is shown, closes it. On opening, the categories and page numbers go
// back to their start before the first search, because RequestSearch sends categories.value as it
// finds it.
void InterAutosell::Toggle() {
    if (!mainFrame)
        return;
    if (!Shown(mainFrame)) {
        mainFrame->visible = 1;
        if (CImeView* v = TheImeView())
            v->ClearComposition();
        if (IME* ime = TheIme())
            ime->UpdateView(false);
        FocusEditBox(searchBox, 0);
        ResetCategories();
        ClearSlots();
        ShowFrame(mainFrame, true);
        RequestSearch(0);
        sortMode = 0;
        LogLine("market shown");
        return;
    }
    Close();
}

void InterAutosell::Close() {
    // Hidden before the popups, because their closing code hands the focus back to the search box
    // while the main window is still shown.
    ShowFrame(mainFrame, false);
    WindowBusyFlag = 0;
    if (const auto& f = AutosellLinks().showInventory)
        f(false, 0, 0);
    ShowSettlementPopup(false);
    ShowBuyPopup(false);
    // The check is needed because ShowCountPopup(false) brings the sell popup up again. For the
    // same reason the count popup is closed before the sell popup, whose own closing then releases
    // the chosen item.
    if (Shown(countPopup))
        ShowCountPopup(false);
    ShowCancelPopup(false);
    ShowMySalesPopup(false);
    if (Shown(sellPopup))
        ShowSellPopup(false);
    UnfocusEditBox(searchBox);
    resultTable->Clear();
    resultIcons->Clear();
    buyIcons->Clear();
    settleIcons->Clear();
    pageText->SetText("1");
    searchBox->ClearText();
    if (CImeView* v = TheImeView())
        v->ClearComposition();
    sortMode = levelSort = priceSort = 0;
    SetSortImage(levelSortButton, 0, nullptr, nullptr);
    SetSortImage(priceSortButton, 0, nullptr, nullptr);
    selectAll = 0;
    selectAllButton->SetShow(false);
    UncheckRows(true);
    LogLine("market closed");
}

// A check is drawn by swapping a button's two pictures, so the swap is made just for rows that are
// checked; swapping an unchecked one would make it look checked. Picture and flag must always
// change together. With hide the row's buttons disappear too.
void InterAutosell::UncheckRows(bool hide) {
    for (int i = 0; i < kAutosellRecordsPerAnswer; ++i) {
        if (rowChecked[i])
            checkButtons[i]->SwapBaseAndDownImage();
        rowChecked[i] = 0;
        if (hide) {
            checkButtons[i]->SetShow(false);
            buyButtons[i]->SetShow(false);
        }
    }
    if (selectAll)
        selectAllButton->SwapBaseAndDownImage();
    selectAll = 0;
}

// State 1 shows the high picture and state 2 the low one. Any other state takes the base picture
// away, so the button draws nothing at rest but can still be clicked.
void InterAutosell::SetSortImage(ButtonClass* b, int32_t state, const char* high, const char* low) {
    if (!b)
        return;
    const char* image = state == 1 ? high : state == 2 ? low : nullptr;
    if (image)
        b->SetBaseImage(Img(image).c_str());
    else
        b->baseImage = nullptr;
}

// ---- search and results -----------------------------------------------------------------------

void InterAutosell::RequestSearch(int32_t page) {
    const char* text = ImeText();
    DebugOutputPrintf("RequestSearch:%d", page);
    for (int k = 0; k < kMarketCategoryLevels; ++k)
        DebugOutputPrintf("CategoryIndex%d:%d", k + 1, categories.value[k]);
    DebugOutputPrintf("Search:%s", text ? text : "");
    // The request carries each category as 16 bits, so the values are narrowed here.
    uint16_t values[kMarketCategoryLevels];
    for (int k = 0; k < kMarketCategoryLevels; ++k)
        values[k] = static_cast<uint16_t>(categories.value[k]);
    Send(AutosellSearchRequest(static_cast<uint32_t>(sortMode), values, static_cast<uint32_t>(page),
                               text));
    // Keeps what was really sent, so that PageStep can ask for another page of the same categories
    // after a drop-down has been changed.
    for (int k = 0; k < kMarketCategoryLevels; ++k)
        lastSearch[k] = categories.value[k];
}

// Forgets the results and returns to page 0, but leaves the table as it is: the old rows stay on
// screen until the next answer or refresh. Until then a click on a buy button finds no results and
// does nothing.
void InterAutosell::ClearSlots() {
    pageIndex = pageCount = 0;
    UncheckRows(false);
    results.reset();
    sellTotal = 0;
}

void InterAutosell::RefreshResults() {
    resultTable->Clear();
    resultIcons->Clear();
    // Also the state after the constructor. The row buttons are enabled again as well as hidden,
    // so a row disabled as the player's own does not stay so for the next list.
    if (!results) {
        for (int i = 0; i < kAutosellRecordsPerAnswer; ++i) {
            checkButtons[i]->SetShow(false);
            buyButtons[i]->SetShow(false);
            checkButtons[i]->SetDisable(false);
            buyButtons[i]->SetDisable(false);
        }
        return;
    }
    int count = 0;
    // The list ends at the first empty record. With three filled places count is 3, and rows 0 to
    // 2 are drawn.
    while (count < kAutosellRecordsPerAnswer && !results[static_cast<size_t>(count)].Empty())
        ++count;
    selectAllButton->SetShow(true);
    if (selectAll)
        selectAllButton->SwapBaseAndDownImage();
    selectAll = 0;
    const CharacterInfo& me = OwnCharacterInfo();
    for (int i = 0; i < kAutosellRecordsPerAnswer; ++i) {
        checkButtons[i]->SetDisable(false);
        buyButtons[i]->SetDisable(false);
        if (rowChecked[i])
            checkButtons[i]->SwapBaseAndDownImage();
        rowChecked[i] = 0;
        const AutosellRecord& r = results[static_cast<size_t>(i)];
        // The test for an empty own name matters: empty places have an empty seller, so without it
        // they would match a character whose name is not set yet. A row disabled here is also
        // passed over by the select-all button.
        if (me.name[0] && std::strncmp(r.seller, me.name, sizeof r.seller) == 0) {
            // The player's own entries cannot be bought by the player.
            checkButtons[i]->SetDisable(true);
            buyButtons[i]->SetDisable(true);
            continue;
        }
        checkButtons[i]->SetShow(i < count);
        buyButtons[i]->SetShow(i < count);
    }
    for (int i = 0; i < count; ++i) {
        const AutosellRecord& r = results[static_cast<size_t>(i)];
        // Made before the row, since the level and the name are read from it. It is handed to Put
        // last because Put may delete it.
        ItemClass* icon = IconOf(r, count);
        auto* row = new BoardUnit(false);
        row->columnCount = 4;
        const std::string level = std::to_string(icon ? icon->requiredLevel : 0);
        row->SetText(0, level.c_str(), kBoardTextSize - 1);
        row->SetText(1, ItemName(icon, static_cast<uint64_t>(r.itemId)).c_str(), kBoardTextSize - 1);
        row->SetText(2, r.seller, kBoardTextSize - 1);
        row->SetText(3, PriceText(r).c_str(), kBoardTextSize - 1);
        row->columnColors[3] = ShopPriceColour(r.price);
        // The table takes the row when AddUnit succeeds. When it fails, the row is still owned
        // here and must be deleted.
        if (!resultTable->AddUnit(row))
            delete row;
        Put(resultIcons, icon);
    }
    char page[32];
    // pageIndex counts from 0, so the first of five pages reads 1 / 5.
    std::snprintf(page, sizeof page, "%d / %d", pageIndex + 1, pageCount);
    pageText->SetText(page);
}

// A failed search empties the list and the page numbers; a good one replaces the ten records. The
// answer does not name its page, so pageIndex remains what ClearSlots or PageStep set when the
// request was made.
void InterAutosell::OnSearchAnswer(const AutosellAnswer& a) {
    if (!a.Succeeded()) {
        results.reset();
        pageCount = pageIndex = 0;
        resultTable->Clear();
        resultIcons->Clear();
        UncheckRows(true);
        selectAllButton->SetShow(false);
        pageText->SetText("1");
        return;
    }
    // Set before RefreshResults, which prints it.
    pageCount = a.pageCount;
    results = Block(a.records, kAutosellRecordsPerAnswer);
    RefreshResults();
    int rows = 0;
    while (rows < kAutosellRecordsPerAnswer && !a.records[rows].Empty())
        ++rows;
    LogLine("market results : page %d of %d, %d rows", pageIndex + 1, pageCount, rows);
}

void InterAutosell::PageStep(int delta) {
    DebugOutputPrintf("PAGE:%d", pageIndex);
    // With three pages the index runs from 0 to 2, so a step forward from 2 or back from 0 does
    // nothing. With no pages, 0 >= -1 stops the forward step as well.
    if (delta > 0 ? pageIndex >= pageCount - 1 : pageIndex <= 0)
        return;
    // Puts the categories of the last search sent back into the request values, so that a page
    // turn stays within that search. The drop-downs' own selections are not changed here.
    for (int k = 0; k < kMarketCategoryLevels; ++k)
        categories.value[k] = lastSearch[k];
    pageIndex += delta;
    RequestSearch(pageIndex);
}

// Drawn over the empty search box, from x 586 to 748 and 14 pixels high like the box itself. It
// disappears as soon as the input has any text to display.
void InterAutosell::DrawSearchHint() {
    if (!Shown(mainFrame) || ImeDisplayText()[0] != 0)
        return;
    const char* hint = MainText(kSearchHintText);
    DrawUiText(hint, -1, mainFrame->x + 586, mainFrame->y + 103, mainFrame->x + 748,
               mainFrame->y + 117, 0, kHintColour);
}

// ---- buying -----------------------------------------------------------------------------------

void InterAutosell::ShowBuyPopup(bool show) {
    if (!show) {
        ShowFrame(buyPopup, false);
        if (Shown(mainFrame))
            FocusEditBox(searchBox, 0);
        return;
    }
    // Goes back to the first page before RefreshBuyPopup, which uses buyPage to choose the five
    // entries it draws.
    buyPage = 0;
    ShowFrame(buyPopup, true);
    RefreshBuyPopup();
    searchBox->KillFocus();
    buyPageText->SetText("1");
}

// Rebuilds the list to buy from the current results, so the choice lives in singleBuyId or the row
// checks and not in this popup. A singleBuyId other than 0 wins over the checks. Turning the
// popup's page runs the same code again.
void InterAutosell::RefreshBuyPopup() {
    // The old entries must be wiped first: RequestBuy sends one request for each entry with a
    // serial, so one left over from an earlier choice would be bought too.
    for (AutosellRecord& r : buyEntries)
        r = AutosellRecord{};
    buyEntryCount = 0;
    buyIcons->Clear();
    for (TextBox* t : buyLines)
        t->SetText("");
    buyTotal = 0;
    buyTotalText->SetText("0");
    if (!results)
        return;
    if (singleBuyId != 0) {
        for (int i = 0; i < kAutosellRecordsPerAnswer; ++i)
            if (results[static_cast<size_t>(i)].saleId == singleBuyId) {
                buyEntries[0] = results[static_cast<size_t>(i)];
                buyEntryCount = 1;
                buyTotal = buyEntries[0].price;
                break;
            }
    } else {
        for (int i = 0; i < kAutosellRecordsPerAnswer; ++i)
            if (rowChecked[i] && !results[static_cast<size_t>(i)].Empty()) {
                buyEntries[buyEntryCount++] = results[static_cast<size_t>(i)];
                // The total covers all the chosen entries, not just the five on the page shown,
                // and is what OnClick compares with the player's money.
                buyTotal += results[static_cast<size_t>(i)].price;
            }
    }
    for (int line = 0; line < 5; ++line) {
        const int e = buyPage * 5 + line;
        if (e >= buyEntryCount)
            break;
        const AutosellRecord& r = buyEntries[e];
        ItemClass* icon = IconOf(r, buyEntryCount);
        const std::string text =
            ItemName(icon, static_cast<uint64_t>(r.itemId)) + " / " + Thousands(r.price);
        buyLines[line]->SetText(text.c_str());
        Put(buyIcons, icon);
    }
    buyTotalText->SetText(Thousands(buyTotal).c_str());
}

void InterAutosell::RequestBuy() {
    // Each entry is a purchase of its own, so three entries make three queued requests with the
    // gap between them. A serial of 0 marks an unused place.
    for (const AutosellRecord& r : buyEntries)
        if (r.serial != 0)
            Queue(AutosellItemRequest(AutosellAction::kBuy, r));
}

// Runs for a refused buy as well as a good one, and takes the window back to an unfiltered first
// page. ResetCategories leaves the drop-downs' entries alone, so they have to be filled again
// afterwards. While other buys still wait in the queue, the new search lines up behind them.
void InterAutosell::OnBuyAnswer() {
    ShowBuyPopup(false);
    categories.ResetCategories();
    RefreshResults();
    categories.FillCategoryDropDowns();
    ClearSlots();
    RequestSearch(0);
}

// ---- registration -----------------------------------------------------------------------------

ItemClass* InterAutosell::BagItem() const {
    // Slots run from 0 to 114, and -1 means nothing is chosen. The item is looked up again on each
    // call and no pointer is kept, so the slot may hold something else by now; compare its id with
    // sellItemId before changing its mark.
    if (sellSlot < 0 || sellSlot > 114 || !BagList)
        return nullptr;
    return dynamic_cast<ItemClass*>(BagList->At(sellSlot));
}

// Gives the position of the first set flag, counted from 1, or 0 when none is set.
uint16_t InterAutosell::GetPeriodOption() const {
    for (int k = 0; k < 3; ++k)
        if (periodFlags[k])
            return static_cast<uint16_t>(k + 1);
    return 0;
}

void InterAutosell::ShowSellPopup(bool show) {
    if (show) {
        ShowFrame(sellPopup, true);
        priceBox->ClearText();
        sellList->Clear();
        searchBox->KillFocus();
        AutosellSellPopupFlag = 1;
        // The popup takes the main window's place, and the inventory is then put at its right
        // edge: at x 100 with a width of 300, the inventory starts at x 400. The position must
        // therefore be set before the hook is called.
        sellPopup->x = mainFrame->x;
        sellPopup->y = mainFrame->y;
        if (const auto& f = AutosellLinks().showInventory)
            f(true, sellPopup->x + sellPopup->width, sellPopup->y);
        LogLine("market sell popup shown");
        return;
    }
    ShowFrame(sellPopup, false);
    priceBox->KillFocus();
    priceBox->ClearText();
    if (Shown(mainFrame))
        FocusEditBox(searchBox, 0);
    totalText->SetText("");
    feeText->SetText("");
    AutosellSellPopupFlag = 0;
    if (const auto& f = AutosellLinks().showInventory)
        f(false, 0, 0);
    // Closing without registering must free the bag item, or it would stay marked as in use.
    ReleaseChosen();
}

// Undoes the choice of an item. The mark is cleared only if the slot still holds an item of the
// chosen id, so a different item that has since taken the slot is left alone.
void InterAutosell::ReleaseChosen() {
    if (sellItemId != 0) {
        if (ItemClass* item = BagItem(); item && item->itemId == sellItemId)
            item->inUseMark = 0;
        sellList->Clear();
    }
    sellSlot = -1;
    sellItemId = 0;
    sellCount = 0;
}

void InterAutosell::RegisterFromInventory(int32_t slot, uint64_t itemId) {
    // One item is sold at a time: while the sell slot is filled, another choice is ignored.
    if (sellList->At(0))
        return;
    if (slot < 0 || slot > 114) {
        LogLine("RegisterFromInventory slot error :%d", slot);
        return;
    }
    auto* item = BagList ? dynamic_cast<ItemClass*>(BagList->At(slot)) : nullptr;
    if (!item)
        return;
    if (item->variantB) {
        SystemLine(4226);
        return;
    }
    // Slot and id are stored before anything else happens, because CheckCount and MakeSellItem
    // find the item through BagItem and sellSlot.
    sellSlot = slot;
    sellItemId = itemId;
    item->inUseMark = 1;
    // A stack first asks how many to sell, and the sell slot is filled when that popup is
    // confirmed. A single piece goes straight into the slot and sets sellCount to 1.
    if (item->count > 1) {
        ShowCountPopup(true);
        return;
    }
    FocusEditBox(priceBox, 0);
    MakeSellItem(1);
    sellCount = static_cast<int32_t>(item->count);
}

// Puts a copy of the bag item into the sell slot; the bag keeps the original. The extra info and
// options are copied as well, because RequestRegister reads them from this copy.
void InterAutosell::MakeSellItem(int32_t count) {
    ItemClass* item = BagItem();
    if (!item)
        return;
    ItemClass* copy = ItemClass::ItemClassFromId(sellItemId, item->serial, count, 0);
    if (!copy)
        return;
    copy->extraInfo = item->extraInfo;
    for (int i = 0; i < kItemOptionSlots; ++i)
        copy->options[i] = item->options[i];
    copy->variantA = item->variantA;
    copy->variantB = item->variantB;
    // The list owns the copy once it is inserted; otherwise it has to be deleted here.
    if (!sellList->InsertSlot(copy, 0))
        delete copy;
    LogLine("market sell slot : item %" PRIu64 " count %d", sellItemId, count);
}

void InterAutosell::ShowCountPopup(bool show) {
    if (show) {
        ShowFrame(countPopup, true);
        countBox->ClearText();
        // Clears what was typed before, since CheckCount reads the same view on the next update
        // pass and would take an old price for the count.
        if (CImeView* v = TheImeView())
            v->ClearComposition();
        FocusEditBox(countBox, 0);
        priceBox->KillFocus();
        priceBox->ClearText();
        return;
    }
    countPopup->visible = 0;
    // Going back always shows the sell popup again, so a caller that wants both gone must close
    // the sell popup after this one.
    ShowFrame(sellPopup, true);
    countBox->KillFocus();
    countBox->ClearText();
    priceBox->ClearText();
    if (CImeView* v = TheImeView())
        v->ClearComposition();
    // The price gets the focus only when an item is in the slot, so MakeSellItem has to run before
    // this call.
    if (sellList->At(0))
        FocusEditBox(priceBox, 0);
}

// Runs on each update pass while the count popup is shown and turns the typed text into sellCount.
// Text that is not all digits closes both this popup and the sell popup, which also releases the
// item.
void InterAutosell::CheckCount() {
    const char* text = ImeText();
    if (!text)
        return;
    if (!IsAllDigits(text)) {
        ShowCountPopup(false);
        ShowSellPopup(false);
        return;
    }
    // A number too long for 64 bits comes back as the largest value, so it falls into the branch
    // below that cuts it to the stack.
    const int64_t v = std::strtoll(text, nullptr, 10);
    // A count of 0 is wiped from the box and not stored.
    if (v == 0) {
        if (text[0] && TheIme())
            TheIme()->SetText("");
        countBox->ClearText();
        return;
    }
    ItemClass* item = BagItem();
    if (!item)
        return;
    // Typing 50 for a stack of 12 changes the text to 12 and sells 12.
    if (v > item->count) {
        char n[24];
        std::snprintf(n, sizeof n, "%d", item->GetCount());
        if (TheIme())
            TheIme()->SetText(n);
        sellCount = item->GetCount();
    } else {
        sellCount = static_cast<int32_t>(v);
    }
}

// Runs on each update pass while an item is in the sell slot, so the total and the fee follow the
// typing. The price typed is for one piece; sellTotal is what RequestRegister checks and sends.
void InterAutosell::UpdatePriceCalculator() {
    CImeView* view = TheImeView();
    if (!view)
        return;
    const int64_t unit = ParseThousands(view->text);
    // A price of 1,500 for 20 pieces makes a total of 30,000.
    const int64_t total = sellCount > 1 ? unit * sellCount : unit;
    sellTotal = total;
    if (total > kMarketHighestTotal) {
        // The limit is on the total, so the highest unit price is the limit divided by the count.
        // Rounding down keeps the new total from passing the limit again.
        const int64_t highest = sellCount > 1 ? kMarketHighestTotal / sellCount : kMarketHighestTotal;
        char number[32];
        std::snprintf(number, sizeof number, "%" PRId64, highest);
        char out[kImeTextSize];
        ReformatThousandsInput(number, out, sizeof out, *view);
        std::snprintf(view->text, sizeof view->text, "%s", out);
        // The text was written straight into the view, so its length and caret must be set to
        // match.
        view->length = view->caret = static_cast<int32_t>(std::strlen(view->text));
        if (IME* ime = TheIme())
            ime->UpdateView(false);
        SystemLine(4245);
        // Price box, fee and total are left as they were; the next pass works them out from the
        // shortened text.
        return;
    }
    if (view->length < 3)
        view->StripNonDigits();
    priceBox->SetText(view->text);
    // The fee shown is a thousandth of the total, rounded down, so 25,999 gives 25 where the
    // lowest total allows it, and 0 is shown below that total. It is for display; the request
    // carries the total alone.
    feeText->SetText(Thousands(total >= kMarketLowestTotal ? total / 1000 : 0).c_str());
    totalText->SetText(Thousands(total).c_str());
}

void InterAutosell::RequestRegister() {
    auto* item = dynamic_cast<ItemClass*>(sellList->At(0));
    if (!item)
        return;
    if (sellTotal < kMarketLowestTotal) {
        SystemLine(4244);
        return;
    }
    // sellTotal can still be above the limit between the pass that cut the price and the next one.
    // Nothing is sent in that time.
    if (sellTotal > kMarketHighestTotal)
        return;
    if (sellCount < 1) {
        // Nothing to sell: a registration of none is refused here, not at the server.
        LogLine("market register refused : count %d", sellCount);
        return;
    }
    int32_t options[kItemOptionSlots];
    // Options and time limit come from the copy in the sell slot, while sellSlot tells the server
    // which bag slot is meant.
    item->GetOptionValues(options);
    Send(AutosellRegisterRequest(static_cast<uint32_t>(sellSlot), GetPeriodOption(), sellTotal,
                                 static_cast<uint16_t>(sellCount), static_cast<int64_t>(item->itemId),
                                 options, *item->GetTimeLimit()));
    LogLine("market register : item %" PRIu64 " count %d total %" PRId64, item->itemId, sellCount,
            sellTotal);
}

// Empties the sell popup but leaves it open, so another item can be chosen. The popup's cancel
// button uses it, and so does each answer to a registration, whether it succeeded or not.
void InterAutosell::ClearSellSlot() {
    priceBox->KillFocus();
    priceBox->ClearText();
    totalText->SetText("");
    feeText->SetText("");
    if (sellItemId != 0 && sellSlot >= 0 && sellSlot <= 114 && BagList)
        ReleaseChosen();
}

// ---- my sales ---------------------------------------------------------------------------------

void InterAutosell::ShowMySalesPopup(bool show) {
    if (show) {
        ShowFrame(salesPopup, true);
        // The popup opens before its list has come; OnMySalesAnswer fills it.
        RequestMySales();
        searchBox->KillFocus();
        return;
    }
    if (Shown(salesPopup))
        ShowFrame(salesPopup, false);
    ClearMySales();
    if (Shown(mainFrame))
        FocusEditBox(searchBox, 0);
}

// Has to run before the list is asked for again, because OnMySalesAnswer adds a page to those
// already held. Without it the old pages would stay in front of the new ones.
void InterAutosell::ClearMySales() {
    salesPages.clear();
    salesPage = 0;
    salesTable->Clear();
    salesIcons->Clear();
    for (ButtonClass* b : cancelButtons)
        b->SetShow(false);
    salesPageText->SetText("1");
}

// Null for a page or row out of range and for an empty place. The pointer leads into salesPages,
// so it is good only until the pages are cleared.
const AutosellRecord* InterAutosell::SalesRecord(int row) const {
    if (salesPage < 0 || static_cast<size_t>(salesPage) >= salesPages.size() || row < 0 ||
        row >= kAutosellRecordsPerAnswer)
        return nullptr;
    const AutosellRecord& r = salesPages[static_cast<size_t>(salesPage)][static_cast<size_t>(row)];
    return r.serial != 0 ? &r : nullptr;
}

void InterAutosell::RefreshMySales() {
    if (salesPages.empty())
        return;
    const int pages = static_cast<int>(salesPages.size());
    // OnClick steps salesPage without a check and relies on this. With two pages, a step on from
    // page 1 gives 2, which is set back to 1; the screen still shows that page, so nothing is
    // redrawn.
    if (salesPage >= pages) {
        salesPage = pages - 1;
        return;
    }
    if (salesPage < 0) {
        salesPage = 0;
        return;
    }
    salesTable->Clear();
    salesIcons->Clear();
    const AutosellRecord* page = salesPages[static_cast<size_t>(salesPage)].get();
    // Counts the filled places and then uses the first count rows, which relies on filled records
    // coming before empty ones.
    int count = 0;
    for (int i = 0; i < kAutosellRecordsPerAnswer; ++i)
        if (page[i].serial != 0)
            ++count;
    for (int i = 0; i < kAutosellRecordsPerAnswer; ++i)
        cancelButtons[i]->SetShow(i < count);
    for (int i = 0; i < count; ++i) {
        const AutosellRecord& r = page[i];
        ItemClass* icon = IconOf(r, count);
        auto* row = new BoardUnit(false);
        row->columnCount = 3;
        row->SetText(0, ItemName(icon, static_cast<uint64_t>(r.itemId)).c_str(), kBoardTextSize - 1);
        row->SetText(1, PriceText(r).c_str(), kBoardTextSize - 1);
        row->columnColors[1] = ShopPriceColour(r.price);
        char left[96];
        FormatRemainingTime(r.remainingSeconds, left, sizeof left);
        row->SetText(2, left, kBoardTextSize - 1);
        if (!salesTable->AddUnit(row))
            delete row;
        Put(salesIcons, icon);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%d / %d", salesPage + 1, pages);
    salesPageText->SetText(text);
}

void InterAutosell::ShowCancelPopup(bool show) {
    ShowFrame(cancelPopup, show);
}

void InterAutosell::RequestMySales() {
    Send(AutosellListRequest(AutosellAction::kMySales));
}

// Looks for the entry on the current page again, since the confirmation came in between. If it is
// no longer there, nothing is sent. A pending id of 0 is ruled out because empty places carry 0 as
// well.
void InterAutosell::RequestCancel() {
    if (salesPage < 0 || static_cast<size_t>(salesPage) >= salesPages.size())
        return;
    const AutosellRecord* page = salesPages[static_cast<size_t>(salesPage)].get();
    for (int i = 0; i < kAutosellRecordsPerAnswer; ++i)
        if (page[i].saleId == pendingCancel && pendingCancel != 0) {
            Send(AutosellItemRequest(AutosellAction::kCancel, page[i]));
            return;
        }
}

void InterAutosell::OnMySalesAnswer(const AutosellAnswer& a) {
    if (!a.Succeeded()) {
        ClearMySales();
        return;
    }
    // One answer is one page of ten, so a list that arrives in several answers grows page by page.
    salesPages.push_back(Block(a.records, kAutosellRecordsPerAnswer));
    RefreshMySales();
}

// ---- settlement -------------------------------------------------------------------------------

void InterAutosell::ShowSettlementPopup(bool show) {
    if (show) {
        // Draws the pages held at this moment. After a click on button 102 there are none, and the
        // call returns at once; OnSettlementAnswer draws the list when it arrives.
        RefreshSettlement();
        ShowFrame(settlePopup, true);
        searchBox->KillFocus();
        settlePopup->x = mainFrame->x;
        settlePopup->y = mainFrame->y;
        if (const auto& f = AutosellLinks().showInventory)
            f(true, settlePopup->x + settlePopup->width, settlePopup->y);
        return;
    }
    // A call for a popup that is not shown must not go on, as it would hide the inventory and move
    // the focus for nothing.
    if (!Shown(settlePopup))
        return;
    ShowFrame(settlePopup, false);
    if (Shown(mainFrame))
        FocusEditBox(searchBox, 0);
    if (const auto& f = AutosellLinks().showInventory)
        f(false, 0, 0);
}

// Pages hold five records here, so rows run from 0 to 4. Null for an empty place or when no such
// page is loaded.
const AutosellRecord* InterAutosell::SettleRecord(int row) const {
    if (settlePage < 0 || static_cast<size_t>(settlePage) >= settlePages.size() || row < 0 ||
        row >= 5)
        return nullptr;
    const AutosellRecord& r = settlePages[static_cast<size_t>(settlePage)][static_cast<size_t>(row)];
    return r.serial != 0 ? &r : nullptr;
}

void InterAutosell::RefreshSettlement() {
    if (settlePage < 0 || static_cast<size_t>(settlePage) >= settlePages.size())
        return;
    for (int k = 0; k < 6; ++k) {
        const uint8_t pressed = k == settlePage ? 1 : 0;
        // Swapping toggles the picture, so settlePressed_ remembers how each button is drawn and
        // just the changed ones are swapped. Going from page 0 to page 1 swaps buttons 0 and 1.
        if (settlePressed_[k] != pressed) {
            settlePageButtons[k]->SwapBaseAndDownImage();
            settlePressed_[k] = pressed;
        }
    }
    settleIcons->Clear();
    const AutosellRecord* page = settlePages[static_cast<size_t>(settlePage)].get();
    int count = 0;
    for (int i = 0; i < 5; ++i)
        if (page[i].serial != 0)
            ++count;
    for (int i = 0; i < 5; ++i) {
        if (i < count) {
            Put(settleIcons, IconOf(page[i], i));
            settleLines[i]->SetText(Thousands(page[i].price).c_str());
            settleButtons[i]->SetShow(true);
        } else {
            settleButtons[i]->SetShow(false);
            settleLines[i]->SetText("");
        }
    }
}

void InterAutosell::RequestSettlementList() {
    Send(AutosellListRequest(AutosellAction::kSettlementList));
}

// Finds the clicked entry on the current page by its sale id and sends it whole, since the request
// also carries the item, count and options.
void InterAutosell::RequestSettle() {
    if (settlePage < 0 || static_cast<size_t>(settlePage) >= settlePages.size())
        return;
    const AutosellRecord* page = settlePages[static_cast<size_t>(settlePage)].get();
    for (int i = 0; i < 5; ++i)
        if (page[i].saleId == pendingSettle && pendingSettle != 0) {
            Send(AutosellItemRequest(AutosellAction::kSettle, page[i]));
            return;
        }
}

void InterAutosell::OnSettlementAnswer(const AutosellAnswer& a) {
    settlePages.clear();
    if (!a.Succeeded()) {
        // Cleared by hand because RefreshSettlement returns at once when there are no pages and
        // would leave the old list standing.
        settleIcons->Clear();
        for (TextBox* t : settleLines)
            t->SetText("");
        settlePage = 0;
        RefreshSettlement();
        return;
    }
    // The ten records are split into two pages of five. The second is added only if one of records
    // 5 to 9 is filled, so a list of four entries has one page and a list of seven has two.
    settlePages.push_back(Block(a.records, 5));
    bool second = false;
    for (int i = 5; i < 10; ++i)
        second = second || a.records[i].serial != 0;
    if (second)
        settlePages.push_back(Block(a.records + 5, 5));
    settlePage = 0;
    RefreshSettlement();
}

// ---- answers ----------------------------------------------------------------------------------

void InterAutosell::OnPacket(const uint8_t* packet, int length) {
    // The opcode lies in bytes 2 and 3, low byte first: 46 01 is 326. A packet shorter than the
    // 6-byte header is ignored.
    if (!packet || length < 6)
        return;
    const uint16_t opcode = static_cast<uint16_t>(packet[2] | (packet[3] << 8));
    if (opcode == kAutosellAnswerOpcode)
        HandleAnswer(packet, length);
}

// Does the action's own work first and shows the result's line last. Success has no line in
// AutosellResultFor, so the texts for a good registration, buy and settlement are shown in the
// switch.
void InterAutosell::HandleAnswer(const uint8_t* packet, int length) {
    AutosellAnswer a;
    if (!ReadAutosellAnswer(packet, static_cast<size_t>(length < 0 ? 0 : length), &a))
        return;
    LogLine("market answer : action %u result %d", a.action, a.result);
    using A = AutosellAction;
    switch (static_cast<A>(a.action)) {
        case A::kRegister:
            // The slot is emptied after a refusal too, so the player has to choose the item again.
            ClearSellSlot();
            if (a.Succeeded())
                SystemLine(4135);
            break;
        case A::kBuy:
            OnBuyAnswer();
            if (a.Succeeded())
                SystemLine(4132);
            break;
        case A::kSearch:
            OnSearchAnswer(a);
            break;
        case A::kMySales:
            OnMySalesAnswer(a);
            break;
        case A::kSettle:
            if (a.Succeeded()) {
                SystemLine(4222);
                // The list again after the gap, behind whatever is still going out.
                nextSendMs_ = platform::base::GetTickCount() + kMarketBurstGapMs;
                Queue(AutosellListRequest(A::kSettlementList));
            }
            break;
        case A::kCancel:
            if (a.Succeeded()) {
                // The pages go before the list is asked for again, because the answer adds to
                // them.
                ClearMySales();
                // Moved forward before Queue, which would otherwise send at once if the last gap
                // had already passed. The request then waits for an update pass after the gap.
                nextSendMs_ = platform::base::GetTickCount() + kMarketBurstGapMs;
                Queue(AutosellListRequest(A::kMySales));
            }
            break;
        case A::kSettlementList:
            OnSettlementAnswer(a);
            break;
        default:
            break;
    }
    const AutosellResultLine line = AutosellResultFor(a.action, a.result);
    if (line.noticePopup)
        noticePopup->visible = 1;
    else if (line.text)
        SystemLine(line.text);
}

// ---- messages ---------------------------------------------------------------------------------

void InterAutosell::CloseOutside() {
    WindowManager* wm = TheWindowManager();
    // A shown popup counts as outside when it is not the top window under the cursor. Without a
    // window manager nothing counts as outside, so no popup closes. The buy popup is not tested,
    // so a press elsewhere leaves it open.
    auto outside = [wm](InterWindow* f) { return Shown(f) && wm && !wm->IsTopUnderCursor(f); };
    if (outside(sellPopup))
        ShowSellPopup(false);
    if (outside(countPopup))
        ShowCountPopup(false);
    if (outside(settlePopup))
        ShowSettlementPopup(false);
    if (outside(salesPopup)) {
        ShowMySalesPopup(false);
        ShowCancelPopup(false);
    }
}

intptr_t InterAutosell::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case ObjectMessageKind::kDraw:
            if (param == 1)
                DrawSearchHint();
            break;
        case UiMessageKind::kPress:
            CloseOutside();
            break;
        case ObjectMessageKind::kUpdate:
            // Stands outside the check for shown windows, so a burst begun before the market was
            // closed still goes out in full.
            RunSendQueue();
            if (Shown(mainFrame) || Shown(sellPopup)) {
                WindowBusyFlag = 1;
                // Runs before BlockWhileOpen, so a new choice has refilled the deeper drop-downs
                // by the time the blocking is worked out.
                categories.FollowSelections();
                categories.BlockWhileOpen();
                if (Shown(sellPopup) && sellList->At(0))
                    UpdatePriceCalculator();
                if (Shown(countPopup))
                    CheckCount();
            }
            break;
        case UiMessageKind::kEditKey:
            // 13 is the Enter key. While the count popup is shown it is passed on with 113, the id
            // of that popup's OK button, and does not start a search.
            if (param == 13) {
                if (Shown(countPopup)) {
                    OnMessage(1012, 113, 0);
                } else if (searchBox->IsFocused()) {
                    ClearSlots();
                    RequestSearch(0);
                }
            }
            break;
        case ObjectMessageKind::kServerPacket:
            // The dispatcher's own copy (extra 0): the market has no slot in the manager.
            if (extra == 0)
                OnPacket(reinterpret_cast<const uint8_t*>(param), ReceivedPacketLength());
            break;
        case UiMessageKind::kClick:
            OnClick(static_cast<int>(param));
            break;
        default:
            break;
    }
    return 1;
}

// Returns true when the id belongs to the main window, which ends OnClick. With false the id goes
// on to the popups' branches.
bool InterAutosell::MainClick(int id) {
    switch (id) {
        case 100:
            Toggle();
            if (const auto& f = AutosellLinks().npcClose)
                f();
            return true;
        case 101:
            ShowSellPopup(true);
            return true;
        case 102:
            // Dropping the old pages first makes SettleRecord return null until the new list
            // arrives, so an entry from the old list cannot be settled by a click in between.
            settlePages.clear();
            RequestSettlementList();
            ShowSettlementPopup(true);
            return true;
        case 103:
            ShowMySalesPopup(true);
            return true;
        case 104:
            ClearSlots();
            RequestSearch(0);
            return true;
        case 105:
            // Takes everything the search depends on back to its start: categories, page, typed
            // text and sort. This has to be done before RequestSearch, which sends the values as
            // they stand.
            categories.ResetCategories();
            RefreshResults();
            categories.FillCategoryDropDowns();
            ClearSlots();
            searchBox->ClearText();
            if (CImeView* v = TheImeView())
                v->ClearComposition();
            sortMode = levelSort = priceSort = 0;
            SetSortImage(levelSortButton, 0, nullptr, nullptr);
            SetSortImage(priceSortButton, 0, nullptr, nullptr);
            RequestSearch(0);
            return true;
        case 106: {
            bool any = false;
            for (uint8_t c : rowChecked)
                any = any || c;
            if (!any)
                return true;
            // 0 makes RefreshBuyPopup collect the checked rows instead of the single entry of an
            // earlier buy click.
            singleBuyId = 0;
            ShowBuyPopup(true);
            return true;
        }
        case 110:
            PageStep(1);
            return true;
        case 111:
            PageStep(-1);
            return true;
        case 190:
            selectAllButton->SwapBaseAndDownImage();
            selectAll = selectAll ? 0 : 1;
            // Swaps just the enabled rows whose flag differs. If rows 2 and 5 are already checked
            // when all are switched on, those two are left as they are. Empty rows get a flag too,
            // but RefreshBuyPopup skips them.
            for (int i = 0; i < kAutosellRecordsPerAnswer; ++i)
                if (!checkButtons[i]->IsDisabled() && rowChecked[i] != selectAll) {
                    checkButtons[i]->SwapBaseAndDownImage();
                    rowChecked[i] = selectAll;
                }
            return true;
        case 250:
            // Goes round 0, 1, 2 and back to 0. No search is sent here; the new sort mode goes out
            // with the next one. Passing true marks level as clicked last, so with level 1 and
            // price 1 the mode is 9, where a click on price gives 5.
            levelSort = (levelSort + 1) % 3;
            SetSortImage(levelSortButton, levelSort, "AUTOSELL_high_level.bmp",
                         "AUTOSELL_low_level.bmp");
            sortMode = GetSortMode(levelSort, priceSort, true);
            DebugOutputPrintf("FIND:%d", sortMode);
            return true;
        case 251:
            priceSort = (priceSort + 1) % 3;
            SetSortImage(priceSortButton, priceSort, "AUTOSELL_high_price.bmp",
                         "AUTOSELL_low_price.bmp");
            sortMode = GetSortMode(levelSort, priceSort, false);
            DebugOutputPrintf("FIND:%d", sortMode);
            return true;
        default:
            break;
    }
    if (id >= 200 && id <= 209) {
        checkButtons[id - 200]->SwapBaseAndDownImage();
        rowChecked[id - 200] = rowChecked[id - 200] ? 0 : 1;
        return true;
    }
    if (id >= 400 && id <= 409) {
        if (!results)
            return true;
        const AutosellRecord& r = results[static_cast<size_t>(id - 400)];
        if (r.serial != 0)
            singleBuyId = r.saleId;
        ShowBuyPopup(true);
        return true;
    }
    return false;
}

// The main window gets the id first, if it takes input, and the popups follow. A popup's branch
// needs the popup to be shown and the id to be in its range, and it returns afterwards, so the
// ranges must not overlap.
void InterAutosell::OnClick(int id) {
    if (!Shown(mainFrame) && !Shown(sellPopup) && !Shown(countPopup) && !Shown(cancelPopup) &&
        !Shown(settlePopup))
        return;
    if (id == 129)
        noticePopup->visible = 0;
    if (Shown(mainFrame) && mainFrame->IsInputActive() && MainClick(id))
        return;
    if (Shown(sellPopup) && sellPopup->IsInputActive() && id >= 107 && id <= 109) {
        if (id == 107)
            ShowSellPopup(false);
        else if (id == 108)
            ClearSellSlot();
        else
            RequestRegister();
        return;
    }
    if (Shown(countPopup) && id >= 112 && id <= 114) {
        if (id == 113) {
            if (sellCount < 1) {
                // An empty count or 0 chooses nothing to sell.
                return;
            }
            // Fills the slot before the popup closes, because ShowCountPopup(false) gives the
            // price box the focus only when it finds an item there.
            MakeSellItem(sellCount);
            ShowCountPopup(false);
        } else {
            // Giving up the count releases the bag item as ReleaseChosen does. The sell list needs
            // no clearing, since a stack is not put there before its count is confirmed.
            if (ItemClass* item = BagItem(); item && item->itemId == sellItemId)
                item->inUseMark = 0;
            sellSlot = -1;
            sellItemId = 0;
            sellCount = 0;
            ShowCountPopup(false);
        }
        return;
    }
    if (Shown(cancelPopup) && id >= 119 && id <= 121) {
        // Only the OK button sends the cancellation, but all three buttons close the popup.
        if (id == 120)
            RequestCancel();
        ShowCancelPopup(false);
        return;
    }
    if (Shown(buyPopup) && id >= 124 && id <= 128) {
        if (id == 124 || id == 126) {
            ShowBuyPopup(false);
        } else if (id == 125) {
            // Compares the money with the sum of all chosen entries, on both pages, before any
            // request is queued.
            if (OwnCharacterInfo().money >= buyTotal)
                RequestBuy();
            else
                SystemLine(4224);
        } else if (id == 127 && buyPage == 1) {
            buyPage = 0;
            RefreshBuyPopup();
            buyPageText->SetText("1");
        } else if (id == 128 && buyPage == 0) {
            // Ten entries in fives make two pages at most, so the page is either 0 or 1. It is set
            // before the refresh, which picks its lines by it.
            buyPage = 1;
            RefreshBuyPopup();
            buyPageText->SetText("2");
        }
        return;
    }
    if (Shown(settlePopup) && (id == 122 || id == 123 || (id >= 350 && id <= 355) ||
                               (id >= 450 && id <= 454))) {
        if (id == 122 || id == 123) {
            ShowSettlementPopup(false);
        } else if (id >= 350 && id <= 355) {
            // Buttons 350 to 355 stand for pages 0 to 5. One whose page is not loaded, or is
            // already shown, does nothing.
            if (id - 350 != settlePage && static_cast<size_t>(id - 350) < settlePages.size()) {
                settlePage = id - 350;
                RefreshSettlement();
            }
        } else if (const AutosellRecord* r = SettleRecord(id - 450)) {
            pendingSettle = r->saleId;
            RequestSettle();
        }
        return;
    }
    if (Shown(salesPopup) && (id == 115 || id == 117 || id == 118 || (id >= 500 && id <= 509))) {
        if (id == 115) {
            ShowMySalesPopup(false);
        } else if (id == 117 || id == 118) {
            // The step may leave the range for a moment; RefreshMySales brings it back.
            salesPage += id == 117 ? 1 : -1;
            RefreshMySales();
        } else if (const AutosellRecord* r = SalesRecord(id - 500)) {
            // Just remembers the entry. The request is sent when the confirmation's OK button,
            // 120, is clicked.
            pendingCancel = r->saleId;
            ShowCancelPopup(true);
        }
    }
}

CLIENT_LINK_TABLE(AutosellLinkSet, AutosellLinks(), showInventory, npcClose);
