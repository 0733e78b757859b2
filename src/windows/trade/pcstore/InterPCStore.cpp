/*
 * Runs the personal shop from both sides: the player's own shop, which gets a title, takes items
 * and is opened and closed, and the visit to another player's shop, where items are bought. Clicks
 * and keys arrive in OnMessage and become requests through SendStoreSetup or SendStoreAction, each
 * of which then holds back further requests of its kind until the answer arrives. DispatchPacket
 * reads the answers, and it is there, not at the click, that shops open, rows change and windows
 * close. Both sides share rows_ and marks_, so these describe one shop at a time, and the frames
 * are redrawn from them.
 */
#include "windows/trade/pcstore/InterPCStore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/ImeView.h"
#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "ui/ButtonClass.h"
#include "ui/ControlMessages.h"
#include "ui/EditBox.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/BagList.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "framework/LinkTables.h"

const char* const kShopTitleImage = "..\\datas\\interface\\DATA\\pcstore_name_box.bmp";
const char* const kShopQuantityImage = "..\\datas\\interface\\DATA\\input_box_total.bmp";
const char* const kShopOwnImages[2] = {"..\\datas\\interface\\DATA\\pcstore_ready_box_ready.bmp",
                                       "..\\datas\\interface\\DATA\\pcstore_ready_box_open.bmp"};
const char* const kShopVisitImage = "..\\datas\\interface\\DATA\\pcstore_use_box.bmp";
const char* const kShopConfirmImage = "..\\datas\\interface\\data\\msg_box_brown.bmp";
const char* const kShopBuyButtonImage = "..\\datas\\interface\\DATA\\pcstore_use_btn_buy.bmp";

// Set once the server has accepted the title, and still set while the shop is open. Code that
// tells the two stages apart therefore has to test ShopOpen first, as IsPersonalShopBusy does.
uint8_t ShopSetUp = 0;
uint8_t ShopOpen = 0;
// -1 means no shop. While the player's own shop stands it equals the own character id, and during
// a visit it is the visited shop's id; the answers to a purchase or a leave compare it with the
// own id to tell the two sides apart.
int32_t CurrentShopId = -1;
uint8_t VisitingShop = 0;
// Set after a setup request is sent and cleared first thing in OnSetupResult. While it is set,
// SendStoreSetup ignores further calls, so at most one title, item, open or close request is
// waiting.
uint8_t SetupPending = 0;
// The same guard for visit, buy and leave requests. It has its own flag because setup and action
// requests are answered by different opcodes.
uint8_t ActionPending = 0;

namespace {

constexpr int kKeyClass = 120;
constexpr int kEscapeKeyClass = 1;
constexpr int kSelectPageMessage = 1071;
constexpr int kMoneyUnitText = 186;
// Upper limit for one bag stack after a purchase; ClampQuantity subtracts what the bag already
// holds from it.
constexpr int kShopStackLimit = 9999;
constexpr uint32_t kPlainColour = 0xC89EF9E4;
constexpr uint32_t kOverMoneyColour = 0xFAFF0000;
constexpr uint32_t kNameColours[4] = {0xFFFFFFFF, 0xFF7878FF, 0xFFFCDC99, 0xFF7878FF};
constexpr const char* kOkImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";

// Each value serves three times: as the page of confirmBox, as the index into confirmText_ and as
// the distance from ShopPage::kConfirmOpen. The order here must stay the order of the three
// confirm pages in ShopPage.
enum Confirm { kConfirmOpen = 0, kConfirmClose = 1, kConfirmBuy = 2 };

using linktables::Run;

// Returns the text table's own entry as a writable buffer. PostScratch posts that entry by its id,
// so a line must be posted before the next one is written over it.
char* Scratch() {
    return MainTextTable().GetText(MsgTable::kScratchText2);
}

bool Shown(const InterWindow* frame) {
    return frame && frame->visible;
}

// Makes a single-page frame that starts hidden and listens to the keys of the shared class. The
// own shop and the confirm box have several pages, so the constructor builds them by hand with the
// same settings.
InterWindow* Frame(int x, int y, const char* image, OBJECT* owner) {
    auto* f = new InterWindow(x, y, image, owner, false);
    f->SetBackFill(false);
    f->visible = 0;
    UiShell().AddKeyHandler(kKeyClass, f);
    return f;
}

// Linking to the frame's x and y makes the given position relative to the frame, so the text moves
// along when the frame does.
TextBox* AddText(InterWindow* frame, OBJECT* owner, int page, int x, int y, int w, int h) {
    auto* t = new TextBox(x, y, 1, w, h, owner);
    t->LinkParent(&frame->x, &frame->y);
    frame->AddControlToPage(page, t);
    return t;
}

EditBox* AddEdit(InterWindow* frame, OBJECT* owner, int x, int y, int w, int h) {
    auto* e = new EditBox(x, y, w, h, owner, EditMode::kText);
    e->LinkParent(&frame->x, &frame->y);
    frame->AddControlToPage(0, e);
    UiShell().AddKeyHandler(kKeyClass, e);
    return e;
}

// Places the row slots 40 pixels apart, so row 2 sits at x 20, y 128. The list is not added to a
// page here: the caller does that, because the own shop's list belongs to two pages.
ListCtrl* AddList(InterWindow* frame, OBJECT* owner, int listId, int slots) {
    auto* grid = new ListCtrl(0, slots, owner);
    grid->LinkParent(&frame->x, &frame->y);
    int32_t xy[2 * kShopRows];
    for (int row = 0; row < kShopRows; ++row) {
        xy[2 * row] = 20;
        xy[2 * row + 1] = 48 + 40 * row;
    }
    if (slots > kShopRows) {
        // The ninth slot covers the list's whole area: a put-down anywhere on it counts.
        int32_t pos[2 * (kShopRows + 1)];
        int32_t size[2 * (kShopRows + 1)];
        for (int i = 0; i < kShopRows; ++i) {
            pos[2 * i] = xy[2 * i];
            pos[2 * i + 1] = xy[2 * i + 1];
            size[2 * i] = size[2 * i + 1] = 32;
        }
        pos[2 * kShopRows] = pos[2 * kShopRows + 1] = 0;
        size[2 * kShopRows] = 203;
        size[2 * kShopRows + 1] = 321;
        grid->SetSlotRectsEach(pos, size, slots);
    } else {
        grid->SetSlotRects(xy, slots);
    }
    grid->listId = listId;
    grid->ownerFrame = frame;
    UiShell().AddKeyHandler(kKeyClass, grid);
    return grid;
}

const ItemRecord* RecordOf(uint64_t id) {
    return FindItemRecord(id);
}

// The order of the tests decides. A missing record or a zero byte at 80 gives the plain colour
// whatever the options say; a nonzero first option then forces the last colour. Otherwise the
// count chooses: 0 is plain, 1 or 2 take the second colour, 3 or 4 the third, 5 and more the last.
uint32_t NameColour(const ItemClass& icon, const PersonalShopItem& row) {
    const ItemRecord* rec = RecordOf(row.itemId);
    if (!rec || rec->U8(80) == 0)
        return kNameColours[0];
    const int n = icon.extraOptionCount;
    const int e = row.options[0];
    if (e != 0)
        return kNameColours[3];
    if (n <= 0)
        return kNameColours[0];
    if (n <= 2)
        return kNameColours[1];
    if (n <= 4)
        return kNameColours[2];
    return kNameColours[3];
}

// A text-table entry used as a format: applied only when its conversions fit the arguments.
template <typename... Args>
void FormatEntry(char* out, size_t size, const char* format, const Args&... args) {
    // The extra TraceArg(0) keeps the array from having zero length when there are no arguments;
    // the count passed on leaves it out.
    const TraceArg list[] = {TraceArg(args)..., TraceArg(0)};
    FormatTraceText(format ? format : "", list, sizeof...(Args), out, size);
}

std::string Thousands(int64_t v) {
    char out[64];
    FormatThousands(v, out, sizeof out);
    return out;
}

// An empty string passes, and ClampQuantity depends on that: the quantity box opens empty and
// would otherwise close itself on the first update. A minus sign or a space fails.
bool AllDigits(const char* s) {
    for (; *s; ++s)
        if (*s < '0' || *s > '9')
            return false;
    return true;
}

}  // namespace

// The table is a local static, built on the first call, so code that fills it during start-up does
// not depend on the order in which source files are initialised.
PCStoreLinkSet& PCStoreLinks() {
    static PCStoreLinkSet links;
    return links;
}

// Besides answering, it posts the line that tells the player why, so call it when an action is
// really being refused and not as a silent query. A visit or purchase still waiting for its answer
// counts as busy too.
bool IsPersonalShopBusy() {
    int text = 0;
    if (ShopOpen)
        text = 787;
    else if (ShopSetUp)
        text = 788;
    else if (CurrentShopId != -1 || ActionPending)
        text = 789;
    if (text)
        SystemLine(text);
    return text != 0;
}

// Builds every frame once, hidden, and later calls only show, hide and refill them. The state
// globals outlive the object, so they are reset here. The numbers given to the buttons are the ids
// that the click case of OnMessage switches on.
InterPCStore::InterPCStore(int x, int y, OBJECT* manager) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(kInterBaseLayer);
    owner = manager;
    manager_ = manager;
    ShopSetUp = ShopOpen = VisitingShop = SetupPending = ActionPending = 0;
    CurrentShopId = -1;
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    int w = 0, h = 0;

    w = ImageWidth(kShopTitleImage, &h);
    const int titleY = (sh - h) / 2;
    titleEntry = Frame((sw - w) / 2, titleY, kShopTitleImage, this);
    titleEdit = AddEdit(titleEntry, this, 26, 135, 210, 20);
    titleEdit->SetMaxLength(kShopTitleSize);
    CreateSizedButton(this, titleEntry, 73, 221, kOkImage, 91);
    CreateSizedButton(this, titleEntry, 138, 221, kCancelImage, 92);
    CreateSizedButton(this, titleEntry, 235, 4, kCloseImage, 92);

    w = ImageWidth(kShopQuantityImage, &h);
    // The box stands at x 600 when it fits there and is centred otherwise. A box 240 wide stays at
    // 600 on a screen 1024 wide, but on one 800 wide 800 < 840 holds and it goes to (800 - 240) /
    // 2 = 280.
    buyQuantity = Frame(sw < 600 + w ? (sw - w) / 2 : 600, titleY, kShopQuantityImage, this);
    quantityEdit = AddEdit(buyQuantity, this, 57, 77, 120, 14);
    totalText = AddText(buyQuantity, this, 0, 57, 129, 120, 15);
    totalText->SetText("0");
    loadText = AddText(buyQuantity, this, 0, 58, 184, 52, 13);
    freeLoadText = AddText(buyQuantity, this, 0, 116, 184, 58, 13);
    CreateSizedButton(this, buyQuantity, 64, 280, kOkImage, 93);
    CreateSizedButton(this, buyQuantity, 130, 280, kCancelImage, 94);

    // The own shop and the visit window stand where the window-position record says, above
    // the main bar.
    const int barH = ImageHeight("..\\datas\\interface\\DATA\\main_interface_1024.bmp");
    w = ImageWidth(kShopOwnImages[0], &h);
    // If the window would reach into the main bar it is pushed up until it ends at the bar's top.
    // With a screen height of 768, a bar of 100, a window of 450 and y at 300, the bottom would be
    // 750 against 668, so y becomes 218.
    const int shopY = y + h > sh - barH ? sh - barH - h : y;
    ownShop = new InterWindow(x, shopY, kShopOwnImages, 2, this);
    ownShop->SetBackFill(false);
    ownShop->ShowCloseButton(false);
    ownShop->visible = 0;
    UiShell().AddKeyHandler(kKeyClass, ownShop);
    visitShop = Frame(x, shopY, kShopVisitImage, this);
    for (int side = 0; side < 2; ++side) {
        InterWindow* f = side == 0 ? ownShop : visitShop;
        for (int row = 0; row < kShopRows; ++row) {
            TextBox** t = rowText_[side][row];
            t[0] = AddText(f, this, 0, 78, 47 + 40 * row, 122, 17);
            t[1] = AddText(f, this, 0, 97, 66 + 40 * row, 110, 18);
            t[2] = AddText(f, this, 0, 220, 48 + 40 * row, 40, 17);
            if (side == 0)  // the open page shows the same rows
                for (int c = 0; c < 3; ++c)
                    f->AddControlToPage(1, t[c]);
        }
    }
    CreateSizedButton(this, ownShop, 84, 416, kOkImage, 96);
    CreateSizedButton(this, ownShop, 161, 416, kCancelImage, 95);
    CreateSizedButton(this, ownShop, 266, 4, kCloseImage, 95);
    // Page 1 is the open shop. Its OK button has the same place and image as the one on page 0 but
    // another id: 96 asks the server to open the shop, 97 brings up the question about closing it.
    CreateSizedButton(this, ownShop, 84, 416, kOkImage, 97, {1});
    CreateSizedButton(this, ownShop, 161, 416, kCancelImage, 95, {1});
    salesText = AddText(ownShop, this, 1, 131, 365, 90, 16);
    ownList = AddList(ownShop, this, kShopOwnListId, kShopRows + 1);
    // The same list goes on both pages, so the icons stay when the opened shop switches from page
    // 0 to page 1.
    ownShop->AddControlToPage(0, ownList);
    ownShop->AddControlToPage(1, ownList);
    ownList->CreateCountInputBox(600, 300);
    ownList->CreateTotalInputBox();
    // The ids run from 80 in row order and OnMessage subtracts 80 to get the row back. The buttons
    // stay hidden until FillRows has put an item in their row, and Buy refuses a row whose button
    // is hidden.
    for (int row = 0; row < kShopRows; ++row) {
        buyButtons_[row] =
            CreateSizedButton(this, visitShop, 224, 65 + 40 * row, kShopBuyButtonImage, 80 + row);
        buyButtons_[row]->SetShow(false);
    }
    CreateSizedButton(this, visitShop, 84, 416, kOkImage, 99);
    CreateSizedButton(this, visitShop, 266, 4, kCloseImage, 98);
    visitList = AddList(visitShop, this, kShopVisitListId, kShopRows);
    visitShop->AddControlToPage(0, visitList);
    visitList->CreateTotalInputBox();

    w = ImageWidth(kShopConfirmImage, &h);
    const char* confirmPages[3] = {kShopConfirmImage, kShopConfirmImage, kShopConfirmImage};
    // Three pages with the same image, one for each question, each with its own text. The buttons
    // can share ids 100 and 101 across the pages because confirmPage_ tells which question is
    // being answered.
    confirmBox = new InterWindow((sw - w) / 2, 116, confirmPages, 3, this);
    confirmBox->SetBackFill(false);
    confirmBox->ShowCloseButton(false);
    confirmBox->visible = 0;
    UiShell().AddKeyHandler(kKeyClass, confirmBox);
    for (int page = 0; page < 3; ++page) {
        confirmText_[page] = new InterSTATIC(5, 50, 5, 287, 114, this, true, 1);
        confirmText_[page]->LinkParent(&confirmBox->x, &confirmBox->y);
        confirmBox->AddControlToPage(page, confirmText_[page]);
        CreateSizedButton(this, confirmBox, 94, 167, kOkImage, 100, {page});
        CreateSizedButton(this, confirmBox, 157, 167, kCancelImage, 101, {page});
        CreateSizedButton(this, confirmBox, 278, 3, kCloseImage, 101, {page});
    }

    UiShell().AddKeyHandler(kEscapeKeyClass, this);
    // The slot grids take clicks only while their owner counts as shown; the frames say when
    // the window is.
    visible = 1;
}

InterPCStore::~InterPCStore() {
    HideFrames({titleEntry, buyQuantity, ownShop, visitShop, confirmBox});
    DeleteOwnedObjects();
}

void InterPCStore::Post(int text) {
    SystemLine(text);
}

void InterPCStore::PostScratch() {
    SystemLine(static_cast<int>(MsgTable::kScratchText2));
}

void InterPCStore::SendBytes(const std::vector<uint8_t>& b) {
    if (ManagerMessages().send)
        ManagerMessages().send(b.data(), static_cast<int>(b.size()));
}

// Columns are 0 for the name, 1 for the price and 2 for the count. Every window value other than
// kOwnShop reads the visit side, and a row or column out of range gives null.
TextBox* InterPCStore::RowText(ShopPage window, int row, int column) const {
    if (row < 0 || row >= kShopRows || column < 0 || column > 2)
        return nullptr;
    return rowText_[window == ShopPage::kOwnShop ? 0 : 1][row][column];
}

bool InterPCStore::BuyButtonShown(int row) const {
    return row >= 0 && row < kShopRows && buyButtons_[row]->IsShown();
}

const char* InterPCStore::ConfirmText(int page) const {
    return page >= 0 && page < 3 ? confirmText_[page]->GetText() : "";
}

// The result points into typed_, which both edit boxes share, so it holds until the next call.
// Longer text is cut to fit the buffer.
const char* InterPCStore::TypedText(EditBox* box) const {
    // While a box has the focus its typing lives in the IME's buffer; the box holds it only after
    // Enter or once the focus leaves. A click on OK, or the clamp each frame, reads it there.
    const CImeView* view = box->IsFocused() ? TheImeView() : nullptr;
    const char* from = view ? view->text : box->GetString();
    std::snprintf(typed_, sizeof typed_, "%.*s", static_cast<int>(sizeof typed_ - 1), from);
    return typed_;
}

const char* InterPCStore::QuantityText() const {
    return TypedText(quantityEdit);
}

void InterPCStore::SetQuantityText(const char* text) {
    // The typing goes on in the IME while the box has the focus: both hold the rewrite.
    if (quantityEdit->IsFocused())
        quantityEdit->SetInputText(text);
    quantityEdit->SetText(text);
}

const char* InterPCStore::OwnTitle() const {
    return ownTitle_;
}

// The three questions share one frame, so its visibility alone is not enough and the current page
// has to match as well.
bool InterPCStore::PageShown(ShopPage page) const {
    switch (page) {
        case ShopPage::kTitleEntry:
            return Shown(titleEntry);
        case ShopPage::kBuyQuantity:
            return Shown(buyQuantity);
        case ShopPage::kOwnShop:
        case ShopPage::kOwnShopToggle:
            return Shown(ownShop);
        case ShopPage::kVisitShop:
            return Shown(visitShop);
        case ShopPage::kConfirmOpen:
            return Shown(confirmBox) && confirmPage_ == kConfirmOpen;
        case ShopPage::kConfirmClose:
            return Shown(confirmBox) && confirmPage_ == kConfirmClose;
        case ShopPage::kConfirmBuy:
            return Shown(confirmBox) && confirmPage_ == kConfirmBuy;
    }
    return false;
}

// ---- pages -------------------------------------------------------------------------------------

void InterPCStore::ShowPage(ShopPage page, bool show, const PersonalShopItem* item) {
    // Hiding a page that is not shown changes nothing in the title, quantity and confirm cases.
    // This matters for WindowBusyFlag, which several pages share: an unneeded hide must not
    // release a flag that another window holds.
    switch (page) {
        case ShopPage::kTitleEntry:
            if (show) {
                if (Shown(ownShop))
                    return;
                // The level is checked on the client and no request is sent; the refusal borrows
                // the text that belongs to result 13 of a title answer.
                if (OwnCharacterInfo().level < kShopMinimumLevel) {
                    Post(ShopResultText(kShopSetupResultOpcode, 1, 13));
                    return;
                }
                UiShell().CancelComposition();
                if (g_pIFManager)
                    g_pIFManager->CloseAllWindows();
                ShowFrame(titleEntry, true);
                WindowBusyFlag = 1;
                titleEdit->SetFocus();
            } else if (Shown(titleEntry)) {
                // Closing gives the focus back to the chat after the box has let go of it, and
                // clears the box so that the next opening starts without the old title.
                ShowFrame(titleEntry, false);
                titleEdit->KillFocus();
                titleEdit->ClearText();
                WindowBusyFlag = 0;
                Run(PCStoreLinks().chatFocus);
            }
            return;
        case ShopPage::kBuyQuantity:
            if (show) {
                ShowFrame(buyQuantity, true);
                quantityEdit->SetText("");
                quantityEdit->SetFocus();
            } else if (Shown(buyQuantity)) {
                quantityEdit->KillFocus();
                quantityEdit->ClearText();
                ShowFrame(buyQuantity, false);
            }
            return;
        case ShopPage::kOwnShop:
            ShowOwnShop(show);
            return;
        // Shows or hides just the frame. Rows, sales total, bag marks and the busy flag stay as
        // they are, unlike kOwnShop, which resets them.
        case ShopPage::kOwnShopToggle:
            ShowFrame(ownShop, show);
            return;
        case ShopPage::kVisitShop:
            ShowVisit(show);
            return;
        case ShopPage::kConfirmOpen:
        case ShopPage::kConfirmClose:
        case ShopPage::kConfirmBuy: {
            const int p = static_cast<int>(page) - static_cast<int>(ShopPage::kConfirmOpen);
            if (!show) {
                // A hide aimed at one question leaves another question standing. The flag is
                // released just for the open question, because the other two appear over a shop
                // window that still holds it. Hiding the buy question also empties current_, so
                // whatever needs the item must use it before.
                if (confirmPage_ == p && Shown(confirmBox)) {
                    ShowFrame(confirmBox, false);
                    if (p == kConfirmOpen)
                        WindowBusyFlag = 0;
                    if (p == kConfirmBuy)
                        current_ = PersonalShopItem{};
                }
                return;
            }
            char text[512];
            if (p == kConfirmOpen) {
                std::snprintf(text, sizeof text, "%s?\n%s\n%s\n", MainText(976), MainText(977),
                              MainText(978));
                WindowBusyFlag = 1;
            } else if (p == kConfirmClose) {
                std::snprintf(text, sizeof text, "%s\n", MainText(741));
            } else {
                // An item passed in counts only while current_ is empty. Buy and QuantityOk have
                // filled it by then, and the count the player typed must not be replaced by the
                // full count of the row.
                if (current_.Empty() && item)
                    current_ = *item;
                const ItemRecord* rec = RecordOf(current_.itemId);
                const std::string name = rec ? std::string(rec->Name()) : std::string();
                char cost[256];
                // The text-table entry is the format of the count and the amount.
                FormatEntry(cost, sizeof cost, MainText(1782), static_cast<int>(current_.count),
                            Thousands(static_cast<int64_t>(current_.count) * current_.price));
                std::snprintf(text, sizeof text, "%s\n%s\n%s\n", name.c_str(), cost, MainText(979));
            }
            // Text and confirmPage_ are set before the frame appears, since the buttons and
            // PageShown go by confirmPage_ alone and not by the page the frame shows.
            confirmText_[p]->SetText(text, false);
            confirmPage_ = p;
            confirmBox->OnMessage(kSelectPageMessage, p, 0);
            ShowFrame(confirmBox, true);
            return;
        }
    }
}

// marks_ runs parallel to rows_, so both are cleared together; a mark left behind would show on
// the next item put in that row.
void InterPCStore::EmptyRows() {
    for (PersonalShopItem& r : rows_)
        r = PersonalShopItem{};
    std::memset(marks_, 0, sizeof marks_);
}

// Opening draws an empty window and leaves it to the item answers to fill it. Closing is what
// empties rows_, so the next shop, own or visited, does not start with old items.
void InterPCStore::ShowOwnShop(bool show) {
    if (show) {
        ClearRows(ShopPage::kOwnShop);
        salesTotal_ = 0;
        ShowFrame(ownShop, true);
        WindowBusyFlag = 1;
        Run(PCStoreLinks().showInventory, true);
        return;
    }
    ClearRows(ShopPage::kOwnShop);
    ShowFrame(ownShop, false);
    WindowBusyFlag = 0;
    salesTotal_ = 0;
    // The in-use mark is taken off every item in the bag, not just those still in rows_, because
    // items sold out of the rows can no longer be looked up there.
    if (BagList)
        for (int slot = 0; slot < kBagSlotTotal; ++slot)
            if (ItemClass* item = AsItem(BagList->At(slot)))
                item->inUseMark = 0;
    EmptyRows();
}

void InterPCStore::ShowVisit(bool show) {
    if (show) {
        ShowFrame(visitShop, true);
        WindowBusyFlag = 1;
        VisitingShop = 1;
        Run(PCStoreLinks().hideOptions);
        Run(PCStoreLinks().showInventory, true);
        return;
    }
    // A close without a visit does nothing. Without this test it would clear the busy flag of
    // another window and close an inventory the player opened himself.
    if (!Shown(visitShop) && !VisitingShop)
        return;
    ClearRows(ShopPage::kVisitShop);
    ShowFrame(visitShop, false);
    WindowBusyFlag = 0;
    VisitingShop = 0;
    EmptyRows();
    // The quantity box belongs to the visit and may still be open when the shop ends, so it goes
    // along.
    ShowPage(ShopPage::kBuyQuantity, false);
    Run(PCStoreLinks().showInventory, false);
}

// ---- requests ----------------------------------------------------------------------------------

void InterPCStore::SendStoreSetup(int action, int length, const char* text,
                                  const PersonalShopItem* item) {
    // Actions are 1 title, 2 item, 3 open and 4 close. A case that refuses returns at once and
    // leaves SetupPending clear, so the player can try again; a case that sent something breaks
    // out to the line that sets it.
    if (SetupPending)
        return;
    switch (action) {
        case 1: {
            char filtered[128] = {};
            const auto& filter = PCStoreLinks().filterWords;
            if (filter && text) {
                filter(text, filtered, sizeof filtered);
                if (std::strcmp(filtered, text) != 0) {
                    Post(951);
                    ShowPage(ShopPage::kTitleEntry, false);
                    return;
                }
            }
            SendBytes(ShopTitleRequest(text, length));
            break;
        }
        case 2:
            // Items can be added only before opening. ShopOpen changes with the server's answer,
            // so this test goes by what the server has confirmed.
            if (ShopOpen) {
                Post(754);
                return;
            }
            if (!item)
                return;
            SendBytes(ShopItemRequest(*item));
            break;
        case 3:
            if (ShopOpen) {
                Post(755);
                return;
            }
            SendBytes(ShopOpenCloseRequest(ShopSetupAction::kOpen));
            break;
        case 4:
            SendBytes(ShopOpenCloseRequest(ShopSetupAction::kClose));
            break;
        default:
            return;
    }
    SetupPending = 1;
}

void InterPCStore::SendStoreAction(int action, int32_t shopId, const PersonalShopItem* item) {
    if (ActionPending)
        return;
    // -1 stands for the shop being visited; the leave requests are sent that way.
    if (shopId == -1)
        shopId = CurrentShopId;
    if (action == 2) {
        if (!item)
            return;
        // Count times price in 64 bits; a product past the range counts as unaffordable.
        int64_t cost = 0;
        if (__builtin_mul_overflow(static_cast<int64_t>(item->count), item->price, &cost) ||
            cost > OwnCharacterInfo().money) {
            // Refused before sending, with the text of result 22 of a buy answer. ActionPending
            // has not been set, so the player can choose a smaller amount at once.
            Post(ShopResultText(kShopActionResultOpcode, 2, 22));
            return;
        }
    }
    // Keeps other numbers from reaching the cast to ShopAction below.
    if (action < 1 || action > 3)
        return;
    SendBytes(ShopActionRequest(static_cast<ShopAction>(action), shopId, item));
    ActionPending = 1;
}

// ---- answers -----------------------------------------------------------------------------------

void InterPCStore::ShowShopResult(uint16_t opcode, int action, int result) {
    // A zero from ShopResultText means there is nothing to say. The answer handlers call this
    // before they look at success, so a successful result may have a line too.
    if (const int text = ShopResultText(opcode, action, result))
        Post(text);
}

void InterPCStore::DispatchPacket(const uint8_t* p, int length) {
    if (!p || length < 6)
        return;
    // The opcode is stored low byte first: bytes 0x34 0x12 at offsets 2 and 3 give 0x1234. The
    // minimum of 6 covers the whole header.
    const uint16_t opcode = static_cast<uint16_t>(p[2] | p[3] << 8);
    const size_t n = static_cast<size_t>(length);
    if (opcode == kShopSetupResultOpcode) {
        ShopSetupResult r;
        if (ShopSetupResult::Read(p, n, &r))
            OnSetupResult(r);
    } else if (opcode == kShopActionResultOpcode) {
        ShopActionResult r;
        if (ShopActionResult::Read(p, n, OwnCharacterId(), &r)) {
            OnActionResult(r);
        } else if (n >= 8 && p[6] == static_cast<uint8_t>(ShopAction::kVisit)) {
            // A visit answer too short to read still ends the wait the click started.
            ActionPending = 0;
            if (!VisitingShop)
                WindowBusyFlag = 0;
        }
    } else if (opcode == kShopItemMarksOpcode) {
        OnMarks(ReadShopItemMarks(p, n));
    }
}

// Id and serial must both match, since several stacks can share an id, and the search stops at the
// first match. The name points into a static string that the next call asking for a name
// overwrites. If nothing matches, or there is no bag list, *name keeps the value the caller gave
// it.
void InterPCStore::MarkBagItem(uint64_t itemId, uint64_t serial, bool on, const char** name) {
    if (!BagList)
        return;
    for (int slot = 0; slot < kBagSlotTotal; ++slot) {
        ItemClass* item = AsItem(BagList->At(slot));
        if (item && item->itemId == itemId && item->serial == serial) {
            item->inUseMark = on ? 1 : 0;
            if (name) {
                const ItemRecord* rec = RecordOf(itemId);
                static std::string kept;
                kept = rec ? std::string(rec->Name()) : std::string();
                *name = kept.c_str();
            }
            return;
        }
    }
}

void InterPCStore::OnSetupResult(const ShopSetupResult& r) {
    // Cleared before the result is examined, so that a refusal also lets the next request through.
    SetupPending = 0;
    ShowShopResult(kShopSetupResultOpcode, r.action, r.result);
    LogLine("shop setup answer : action %d result %d", r.action, r.result);
    if (!r.Succeeded()) {
        ShowPage(ShopPage::kTitleEntry, false);
        // A refusal may also report that the shop is gone. Then everything is undone as after a
        // normal close: flags, title, window with its rows and bag marks, and finally the shop id.
        if (r.shopEnded) {
            ShopSetUp = ShopOpen = 0;
            Post(753);
            ownTitle_[0] = 0;
            ShowOwnShop(false);
            CurrentShopId = -1;
        }
        return;
    }
    switch (static_cast<ShopSetupAction>(r.action)) {
        case ShopSetupAction::kTitle:
            // The other windows are closed before the own shop is shown, so the shop comes up
            // after that sweep. Page 0 is chosen each time because the frame may still be on page
            // 1 from an earlier open shop.
            if (g_pIFManager)
                g_pIFManager->CloseAllWindows();
            ShowPage(ShopPage::kTitleEntry, false);
            std::memcpy(ownTitle_, r.title, sizeof ownTitle_);
            ownShop->SetTitle(ownTitle_, false);
            ownShop->OnMessage(kSelectPageMessage, 0, 0);
            ShowOwnShop(true);
            CurrentShopId = OwnCharacterId();
            ShopSetUp = 1;
            std::snprintf(Scratch(), 512, "%s %s", ownTitle_, MainText(742));
            PostScratch();
            return;
        case ShopSetupAction::kItem: {
            // The row is added when the server confirms the item, not when the player drops it.
            // FillRows already marks the bag items; the extra MarkBagItem call fetches the name
            // for the message, which stays empty if the item is not found in the bag.
            AddItem(r.item);
            CompactRows();
            FillRows(ShopPage::kOwnShop);
            Run(PCStoreLinks().itemSound, r.item.itemId);
            const char* name = nullptr;
            MarkBagItem(r.item.itemId, r.item.serial, true, &name);
            std::snprintf(Scratch(), 512, "%s %d%s", name ? name : "", r.item.count, MainText(743));
            PostScratch();
            return;
        }
        case ShopSetupAction::kOpen:
            Post(744);
            // Reset before FillRows, which writes the sales total into the text shown on page 1.
            salesTotal_ = 0;
            ShopOpen = 1;
            ownShop->OnMessage(kSelectPageMessage, 1, 0);
            FillRows(ShopPage::kOwnShop);
            return;
        case ShopSetupAction::kClose:
            ShopSetUp = ShopOpen = 0;
            Post(745);
            ownTitle_[0] = 0;
            ShowOwnShop(false);
            CurrentShopId = -1;
            return;
    }
}

void InterPCStore::OnActionResult(const ShopActionResult& r) {
    // Cleared first for every answer, so a failed visit or purchase does not block the next one.
    ActionPending = 0;
    ShowShopResult(kShopActionResultOpcode, r.action, r.result);
    LogLine("shop action answer : action %d result %d shop %d", r.action, r.result, r.shopId);
    const int own = OwnCharacterId();
    if (!r.Succeeded()) {
        if (r.shopEnded) {
            ShowVisit(false);
            CurrentShopId = -1;
        }
        // A refused visit lets go of the screen the click took, so other shops can be clicked
        // and the pet bar's keys work again.
        if (r.action == static_cast<uint8_t>(ShopAction::kVisit) && !VisitingShop)
            WindowBusyFlag = 0;
        return;
    }
    // Taken from the answer before the switch, because the buy and leave cases compare it with the
    // own id to decide whether this player is the owner or the visitor.
    CurrentShopId = r.shopId;
    switch (static_cast<ShopAction>(r.action)) {
        case ShopAction::kVisit: {
            // The owner gets this answer when somebody enters his shop. It produces a line, with
            // the visitor's name if that can be found, and must not touch rows_, which holds his
            // own items.
            if (r.shopId == own) {
                const auto& nameOf = PCStoreLinks().playerName;
                const char* name = r.visitorId >= 0 && nameOf ? nameOf(r.visitorId) : nullptr;
                if (name) {
                    std::snprintf(Scratch(), 512, "%s%s", name, MainText(747));
                    PostScratch();
                } else {
                    Post(746);
                }
                return;
            }
            std::snprintf(Scratch(), 512, "%s %s", r.title, MainText(748));
            PostScratch();
            // The rows are emptied before the list is read in, since AddItem only fills empty rows
            // and would otherwise append to what was there.
            EmptyRows();
            for (int i = 0; i < r.itemCount; ++i)
                AddItem(r.items[i]);
            CompactRows();
            visitShop->SetTitle(r.title, false);
            ShowVisit(true);
            FillRows(ShopPage::kVisitShop);
            return;
        }
        case ShopAction::kBuy: {
            // Owner and visitor both get this answer and both look the item up by id and serial,
            // because rows move up as others sell out and an index would not stay valid.
            int row = -1;
            for (int i = 0; i < kShopRows && row < 0; ++i)
                if (!rows_[i].Empty() && rows_[i].itemId == r.bought.itemId &&
                    rows_[i].serial == r.bought.serial)
                    row = i;
            if (row < 0) {
                Post(749);
                return;
            }
            const int16_t quantity = r.bought.count;
            // With 10 in the row and 4 bought, 6 remain and the row takes the serial the server
            // gives for the rest, so that the next purchase can be matched. When all 10 go, the
            // row and its mark are emptied and CompactRows closes the gap.
            if (rows_[row].count - quantity <= 0) {
                rows_[row] = PersonalShopItem{};
                marks_[row] = 0;
            } else {
                rows_[row].count = static_cast<int16_t>(rows_[row].count - quantity);
                rows_[row].serial = r.remainingSerial;
            }
            const ItemRecord* rec = RecordOf(r.bought.itemId);
            if (!rec) {
                Post(749);
                return;
            }
            const std::string name(rec->Name());
            const bool sale = CurrentShopId == own;
            // A product that does not fit in 64 bits is shown as 0 and adds nothing to the sales
            // total.
            int64_t amount = 0;
            if (__builtin_mul_overflow(static_cast<int64_t>(quantity), r.bought.price, &amount))
                amount = 0;
            // Item and amount are two lines through one buffer, so each is posted before the next
            // is written. The text numbers differ for selling and buying.
            std::snprintf(Scratch(), 512, "%s %d%s", name.c_str(), quantity,
                          MainText(sale ? 830 : 832));
            PostScratch();
            std::snprintf(Scratch(), 512, "%lld%s", static_cast<long long>(amount),
                          MainText(sale ? 831 : 833));
            PostScratch();
            LogLine("shop %s : item %llu count %d", sale ? "sold" : "bought",
                    static_cast<unsigned long long>(r.bought.itemId), quantity);
            if (sale)
                salesTotal_ += amount;
            CompactRows();
            FillRows(sale ? ShopPage::kOwnShop : ShopPage::kVisitShop);
            Run(PCStoreLinks().itemSound, r.bought.itemId);
            return;
        }
        case ShopAction::kLeave:
            // For the owner this means that a visitor left, and the shop goes on with just a line.
            // For the visitor it ends the visit; his window closes here and not at the click.
            if (CurrentShopId == own) {
                Post(752);
                return;
            }
            Post(753);
            ShowVisit(false);
            CurrentShopId = -1;
            return;
    }
}

// Marks are matched by id and serial and are only ever set here; they go away when the row is
// emptied, moved or filled anew. Only the visit window is redrawn, as FillRows does not put marks
// on the owner's icons.
void InterPCStore::OnMarks(const std::vector<ShopItemMark>& marks) {
    for (const ShopItemMark& m : marks)
        for (int row = 0; row < kShopRows; ++row)
            if (!rows_[row].Empty() && static_cast<int64_t>(rows_[row].itemId) == m.itemId &&
                rows_[row].serial == m.serial)
                marks_[row] = 1;
    if (!marks.empty() && Shown(visitShop))
        FillRows(ShopPage::kVisitShop);
}

// ---- rows --------------------------------------------------------------------------------------

void InterPCStore::CompactRows() {
    // One pass closes one gap: A, empty, C, D becomes A, C, D, empty. A purchase empties at most
    // one row and this runs after it, so a single pass is enough. The mark moves with its row.
    for (int row = 1; row < kShopRows; ++row)
        if (!rows_[row].Empty() && rows_[row - 1].Empty()) {
            rows_[row - 1] = rows_[row];
            marks_[row - 1] = marks_[row];
            rows_[row] = PersonalShopItem{};
            marks_[row] = 0;
        }
}

// Takes the first empty row. When all rows are full, the record is dropped without a message.
void InterPCStore::AddItem(const PersonalShopItem& record) {
    CompactRows();
    for (int row = 0; row < kShopRows; ++row)
        if (rows_[row].Empty()) {
            rows_[row] = record;
            marks_[row] = 0;
            return;
        }
}

// Clears what the window shows, not rows_ or marks_, so FillRows can call it and draw again from
// the data. The name colour is reset because NameColour may have changed it for the previous item.
void InterPCStore::ClearRows(ShopPage window) {
    const bool own = window == ShopPage::kOwnShop;
    ListCtrl* list = own ? ownList : visitList;
    for (int row = 0; row < kShopRows; ++row) {
        for (TextBox* t : rowText_[own ? 0 : 1][row])
            t->SetText("");
        rowText_[own ? 0 : 1][row][0]->SetColor(kNameColours[0]);
        if (!own)
            buyButtons_[row]->SetShow(false);
    }
    if (list)
        list->Clear();
}

// Redraws the whole window from rows_ with newly made icons, so it must be called after each
// change to the rows. List slot, text row and buy button share the row's index. If no icon can be
// made, the row stays blank although rows_ still holds the item.
void InterPCStore::FillRows(ShopPage window) {
    ClearRows(window);
    const bool own = window == ShopPage::kOwnShop;
    ListCtrl* list = own ? ownList : visitList;
    for (int row = 0; row < kShopRows; ++row) {
        const PersonalShopItem& r = rows_[row];
        if (r.Empty())
            continue;
        ItemClass* icon =
            ItemClass::ItemClassFromId(r.itemId, r.serial, r.count, static_cast<uint16_t>(row));
        if (!icon)
            continue;
        // For this one item id the record carries an amount and its kind, which go into the icon's
        // price fields. Other items get their options and time limit instead.
        if (r.itemId == kShopAmountItemId) {
            icon->shopPrice = static_cast<uint64_t>(r.Amount());
            icon->priceKind = r.AmountKind();
        } else {
            const ItemExtraInfo limit = ItemExtraInfo::FromBytes(r.timeLimit, sizeof r.timeLimit);
            icon->SetOption(r.options, &limit);
        }
        icon->SetExpireTime(r.expiry);
        if (!own)
            icon->extraMark = marks_[row];
        // An icon the list did not take still belongs to this method and is deleted; after a
        // successful insert it must not be.
        if (!list->InsertSlot(icon, row)) {
            delete icon;
            continue;
        }
        TextBox* const* texts = rowText_[own ? 0 : 1][row];
        const ItemRecord* rec = RecordOf(r.itemId);
        const char* name = nullptr;
        std::string kept;
        if (own) {
            // In the own shop the name comes from the bag, and the mark is renewed on each redraw.
            // An item not found there keeps its price and count but shows no name.
            MarkBagItem(r.itemId, r.serial, true, &name);
        } else if (rec) {
            kept = std::string(rec->Name());
            name = kept.c_str();
        }
        if (!own && !rec)
            continue;  // the icon stays, without texts or a buy button
        if (name) {
            char text[128];
            // When this field is 1000, the icon's second number is put after the name in brackets,
            // so a value of 250 gives the name followed by (250).
            if (icon->recShort96 == 1000)
                std::snprintf(text, sizeof text, "%s(%d)", name, icon->GetRecShort94());
            else
                std::snprintf(text, sizeof text, "%s", name);
            texts[0]->SetText(text);
            texts[0]->SetColor(NameColour(*icon, r));
        }
        texts[1]->SetText(Thousands(r.price).c_str());
        texts[1]->SetColor(ShopPriceColour(r.price));
        char count[16];
        std::snprintf(count, sizeof count, "%d", r.count);
        texts[2]->SetText(count);
        if (!own)
            buyButtons_[row]->SetShow(true);
    }
    if (own)
        salesText->SetText(Thousands(salesTotal_).c_str());
}

// ---- buying ------------------------------------------------------------------------------------

void InterPCStore::Buy(int row) {
    // A click counts only while the visit frame takes input, and the row must be filled in all
    // three places: the button, the icon list and rows_.
    if (!Shown(visitShop) || !visitShop->IsInputActive() || row < 0 || row >= kShopRows)
        return;
    if (!buyButtons_[row]->IsShown() || !visitList->At(row) || rows_[row].Empty())
        return;
    // The item is copied, so current_ keeps its price and serial even if rows_ changes while the
    // player is typing. The slot is set to the row's index for the request.
    current_ = rows_[row];
    current_.slot = static_cast<int16_t>(row);
    const ItemRecord* rec = RecordOf(current_.itemId);
    // A single piece needs no quantity, nor does an item whose record has a nonzero byte at 121;
    // both go straight to the question with the row's full count.
    if (current_.count == 1 || (rec && rec->U8(121) != 0))
        ShowPage(ShopPage::kConfirmBuy, true);
    else
        ShowPage(ShopPage::kBuyQuantity, true);
}

void InterPCStore::SetQuantity(int64_t q) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(q));
    SetQuantityText(text);
}

// Runs on every update while the quantity page is shown and rewrites the box whenever the number
// exceeds a limit. It also refreshes the total and the weight, so the player sees both while
// typing.
void InterPCStore::ClampQuantity() {
    const char* typed = QuantityText();
    if (!AllDigits(typed)) {
        ShowPage(ShopPage::kBuyQuantity, false);
        return;
    }
    if (!BagList)
        return;
    int64_t q = std::strtoll(typed, nullptr, 10);
    // A typed 0 is wiped so that the next digit starts a new number. An empty box also reads as 0,
    // and the totals below then show 0.
    if (q == 0 && typed[0])
        SetQuantityText("");
    const ItemRecord* rec = RecordOf(current_.itemId);
    const int64_t weight = rec ? rec->U16(82) : 0;
    const uint32_t kind = rec ? rec->U32(424) : 0;
    // Which record kinds are handled depends on the id: below 1000000100 only kind 3, from there
    // on all but kind 8. For the rest the method stops here, with neither limits nor totals.
    const bool counted = current_.itemId < 1000000100ULL ? kind == 3 : kind != 8;
    if (!counted)
        return;
    const CharacterInfo& me = OwnCharacterInfo();
    const int64_t money = me.money;
    // Both weights are read as unsigned 16-bit numbers, so a value above 32767 does not turn
    // negative, and the difference is taken in 64 bits.
    const int64_t freeLoad = static_cast<int64_t>(static_cast<uint16_t>(me.weightLimit)) -
                             static_cast<int64_t>(static_cast<uint16_t>(me.weight));
    const int64_t price = current_.price;
    // The lambda lets a limit stop the checks while the totals below are still drawn. After a cut
    // for stack, weight or money the remaining checks wait for the next update, which reads the
    // rewritten number again.
    [&] {
        if (q > current_.count) {
            SetQuantity(current_.count);
            q = current_.count;
        }
        for (int slot = 0; slot < kBagSlotTotal; ++slot) {
            const ItemClass* held = AsItem(BagList->At(slot));
            if (held && held->itemId == current_.itemId) {
                // With 9990 already in the bag and 20 typed, 10010 exceeds 9999 and the box
                // becomes 9. Only the first stack with this id is looked at.
                if (held->count + q > kShopStackLimit) {
                    q = kShopStackLimit - held->count;
                    SetQuantity(q);
                    Post(379);
                    return;
                }
                break;
            }
        }
        // With 500 free and a weight of 30 each, 20 pieces weigh 600, so the number is cut to 500
        // / 30 = 16. The test for zero weight avoids a division by zero.
        if (q * weight > freeLoad) {
            q = weight == 0 ? freeLoad : freeLoad / weight;
            SetQuantity(q);
            return;
        }
        // With 10000 in money and a price of 300, 40 pieces would cost 12000, so the number
        // becomes 33.
        if (q * price > money) {
            q = price == 0 ? money : money / price;
            SetQuantity(q);
        }
    }();
    char total[96];
    std::snprintf(total, sizeof total, "%s%s", Thousands(q * price).c_str(),
                  MainText(kMoneyUnitText));
    totalText->SetText(total);
    // The total can still exceed the money here when the stack or weight limit ended the checks
    // first; it then shows in the warning colour until a later update cuts the number.
    totalText->SetColor(q * price > money ? kOverMoneyColour : kPlainColour);
    char load[32];
    std::snprintf(load, sizeof load, "%lld", static_cast<long long>(q * weight));
    loadText->SetText(load);
    loadText->SetColor(kPlainColour);
    std::snprintf(load, sizeof load, "/ %lld", static_cast<long long>(freeLoad));
    freeLoadText->SetText(load);
    freeLoadText->SetColor(kPlainColour);
}

void InterPCStore::QuantityOk() {
    if (CurrentShopId == -1) {
        ShowPage(ShopPage::kBuyQuantity, false);
        return;
    }
    // The number is read before the page is hidden, because hiding clears the box.
    const long q = std::strtol(QuantityText(), nullptr, 10);
    ShowPage(ShopPage::kBuyQuantity, false);
    // An empty box or 0 just closes the page. The count is cut to the 16-bit range before the
    // cast, so 40000 becomes 32767 and not a negative number.
    if (q > 0) {
        current_.count = static_cast<int16_t>(q > INT16_MAX ? INT16_MAX : q);
        ShowPage(ShopPage::kConfirmBuy, true);
    }
}

// A title of the wrong length posts its line and leaves the page open, so the player can correct
// it. After a good one the page stays until the answer closes it, unless the word filter objects.
// The length is counted in bytes.
void InterPCStore::TitleOk(const char* text) {
    const int n = static_cast<int>(strnlen(text, kEditTextSize));
    if (n < kShopTitleMin || n > kShopTitleSize) {
        Post(ShopResultText(kShopSetupResultOpcode, 1, 12));
        return;
    }
    // The name check's answer is not acted on: any title of the right length goes to the filter.
    (void)IsValidName(text);
    SendStoreSetup(1, n, text);
}

void InterPCStore::ConfirmOk() {
    switch (confirmPage_) {
        case kConfirmOpen:
            // The order matters: hiding the question clears WindowBusyFlag, and opening the title
            // page sets it again. The other way round, the title page would stand without the
            // flag.
            ShowPage(ShopPage::kConfirmOpen, false);
            ShowPage(ShopPage::kTitleEntry, true);
            return;
        case kConfirmClose:
            SendStoreSetup(4);
            ShowPage(ShopPage::kConfirmClose, false);
            return;
        case kConfirmBuy:
            // Sent before the page is hidden, since hiding the buy question empties current_,
            // which the request is built from.
            if (current_.itemId && current_.count != 0)
                SendStoreAction(2, CurrentShopId, &current_);
            ShowPage(ShopPage::kConfirmBuy, false);
            return;
        default:
            return;
    }
}

// True means the shop takes the key. The title, quantity and own shop frames just hold it back
// here; for a visit it sends the leave request, and the window closes with the answer.
bool InterPCStore::EscapeStep() {
    if (Shown(titleEntry) || Shown(buyQuantity) || Shown(ownShop))
        return true;
    if (Shown(visitShop) && visitShop->IsInputActive()) {
        SendStoreAction(3, -1);
        return true;
    }
    return false;
}

intptr_t InterPCStore::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kPress:
            // One press closes one page, tried in the order title, quantity, question. The shop
            // windows themselves are not closed here.
            if (param != 1)
                return 1;
            if (Shown(titleEntry))
                ShowPage(ShopPage::kTitleEntry, false);
            else if (Shown(buyQuantity))
                ShowPage(ShopPage::kBuyQuantity, false);
            else if (Shown(confirmBox))
                ShowPage(static_cast<ShopPage>(static_cast<int>(ShopPage::kConfirmOpen) +
                                               confirmPage_),
                         false);
            return 1;
        case UiMessageKind::kUpdate:
            if (Shown(buyQuantity))
                ClampQuantity();
            return 1;
        case UiMessageKind::kEditKey:
            // 13 is Enter. It does what the OK button of the page does, tried in the same order as
            // the key press above.
            if (param != 13)
                return 1;
            if (Shown(titleEntry))
                TitleOk(TypedText(titleEdit));
            else if (Shown(buyQuantity))
                QuantityOk();
            else if (Shown(confirmBox))
                ConfirmOk();
            return 1;
        case ObjectMessageKind::kServerPacket:
            if (extra == 1 && param) {
                const auto* p = reinterpret_cast<const uint8_t*>(param);
                // The header's length at bytes 4 and 5, low byte first, leaves out the 6 header
                // bytes: 0x10 0x00 means 22 in all. If fewer bytes arrived, say 20, that number is
                // passed on, so the readers do not run past the received data.
                const int declared = 6 + (p[4] | p[5] << 8);
                const int received = ReceivedPacketLength();
                DispatchPacket(p, received > 0 && received < declared ? received : declared);
            }
            return 1;
        case UiMessageKind::kClick:
            switch (param) {
                case 80: case 81: case 82: case 83: case 84: case 85: case 86: case 87:
                    Buy(static_cast<int>(param) - 80);
                    break;
                case 91:
                    TitleOk(TypedText(titleEdit));
                    break;
                case 92:
                    ShowPage(ShopPage::kTitleEntry, false);
                    break;
                case 93:
                    QuantityOk();
                    break;
                case 94:
                    ShowPage(ShopPage::kBuyQuantity, false);
                    break;
                case 95:
                    // Cancel and close act only on the set-up page and end the shop without a
                    // question. Once the shop is open, the way to close it is button 97, which
                    // asks first.
                    if (ownShop->GetPage() == 0)
                        SendStoreSetup(4);
                    break;
                case 96: {
                    bool any = false;
                    for (const PersonalShopItem& r : rows_)
                        any = any || !r.Empty();
                    if (!any)
                        Post(740);
                    else
                        SendStoreSetup(3);
                    break;
                }
                case 97:
                    if (ShopOpen)
                        ShowPage(ShopPage::kConfirmClose, true);
                    break;
                case 98:
                case 99:
                    // Both buttons only ask to leave. The window stays up until the leave answer,
                    // and ActionPending drops repeated clicks meanwhile.
                    if (Shown(visitShop) && visitShop->IsInputActive())
                        SendStoreAction(3, -1);
                    break;
                case 100:
                    ConfirmOk();
                    break;
                case 101:
                    // Turns the current question back into its ShopPage value, so one id cancels
                    // all three.
                    ShowPage(static_cast<ShopPage>(static_cast<int>(ShopPage::kConfirmOpen) +
                                                   confirmPage_),
                             false);
                    break;
                default:
                    break;
            }
            return 1;
        case ObjectMessageKind::kScreenSizeChanged: {
            int h = 0;
            int w = ImageWidth(kShopTitleImage, &h);
            confirmBox->x = (UiShell().ScreenWidth() - w) / 2;
            confirmBox->y = 95;
            return 1;
        }
        default:
            return INTERBASE::OnMessage(kind, param, extra);
    }
}

CLIENT_LINK_TABLE(PCStoreLinkSet, PCStoreLinks(), filterWords, showInventory, itemSound,
                  playerName, hideOptions, chatFocus);
