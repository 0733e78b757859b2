/*
 * Runs the parcel window: it keeps a table of parcels received from the server, lists them by tab,
 * shows one in a detail box and composes a new one from a bag item. Clicks and keys arrive through
 * OnMessage; sending, receiving, returning and refreshing first pass through StartWait, and Frame
 * runs the pending action once the deadline has passed. Requests leave through Send, and the
 * answers come back through OnServerPacket to the result handlers, which fill the table or close
 * the boxes. The selected bag item, its count and its price are shared by the input boxes, the
 * checks and SendParcel.
 */
#include "windows/items/InterSendPackage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "framework/GameDataTables.h"
#include "framework/Log.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "platform/base/Clock.h"
#include "ui/BoundedCopy.h"
#include "ui/ButtonClass.h"
#include "ui/ControlMessages.h"
#include "ui/EditBox.h"
#include "ui/INTERBASE.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/InterfaceTexture.h"
#include "ui/TextBox.h"
#include "ui/UiDraw.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "ui/controls/Board.h"
#include "windows/manager/HudLinks.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/BagList.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "framework/LinkTables.h"

namespace {

constexpr const char* kData = "..\\datas\\interface\\DATA\\";
std::string Pic(const char* name) {
    return std::string(kData) + name;
}

}  // namespace

const char* const kParcelMainImage = "..\\datas\\interface\\DATA\\mail_receive_package.bmp";
// The order matters: OnBoxNotice uses its notice number as the index here and in its own table of
// tips. The last picture also gives the notice box its size, both in the constructor and after a
// screen size change.
const char* const kParcelNoticeImages[3] = {
    "..\\datas\\interface\\DATA\\mail_resv_package_gmuserbox.bmp",
    "..\\datas\\interface\\DATA\\mail_resv_package_gmcharbox.bmp",
    "..\\datas\\interface\\DATA\\mail_resv_package_box.bmp"};

// These three are set by the constructor and belong to the window; the destructor sets them back
// to null. Code that uses them needs a live InterSendPackage.
ListCtrl* ParcelSendList = nullptr;
ListCtrl* ParcelReceiveList = nullptr;
ListCtrl* ParcelReturnList = nullptr;

namespace {

constexpr int kKeyClass = 120;
constexpr int kMoneyUnitText = 186;
constexpr const char* kMainHudImage = "..\\datas\\interface\\DATA\\main_interface_1024.bmp";
constexpr uint32_t kLengthOverColour = 0xFFC80000u;

// The items whose tooltip number is their second option code modulo 1000.
constexpr uint64_t kNumberedItems[] = {1100004,    1008000240, 1008000241, 1008000242, 1008000244,
                                       1008000247, 1008000250, 1008000251, 1008000304, 1008000305,
                                       1008000306, 1008000307, 1008000309, 1008000325, 1008000326,
                                       1008000331, 1008000332, 1008000333, 1008000334};

using linktables::Ask;
using linktables::Run;

// The buffer is the text table's own entry kScratchText2, so a text written here can be posted by
// number through PostScratch. The next writer overwrites it, so fill it just before posting.
char* Scratch() {
    return MainTextTable().GetText(MsgTable::kScratchText2);
}

bool Shown(const InterWindow* frame) {
    return frame && frame->visible;
}

// Gives null for a slot out of range, for an empty slot, for an object that is not an ItemClass
// and while there is no bag list. Callers can therefore pass selectedSlot at its idle value of -1.
ItemClass* BagItem(int slot) {
    return BagList && slot >= 0 && slot < kBagSlotTotal
               ? dynamic_cast<ItemClass*>(BagList->At(slot))
               : nullptr;
}

// The money text of an edit box without its thousands separators; -1 for an empty text.
int64_t Amount(const char* text) {
    // Anything that is not a digit is skipped, so "1,234" gives 1234 and "0" gives 0, while ""
    // gives -1. That difference lets the confirm methods accept a price of zero and still refuse
    // an empty field.
    int64_t v = 0;
    bool any = false;
    for (const char* c = text; *c; ++c)
        if (*c >= '0' && *c <= '9') {
            any = true;
            // Once the value has reached 10^15 further digits are dropped, so a long text cannot
            // overflow. The result stays below 10^16, still large enough for the limit checks to
            // see it as too high.
            if (v < 1000000000000000LL)
                v = v * 10 + (*c - '0');
        }
    return any ? v : -1;
}

std::string Thousands(int64_t v) {
    char out[64];
    FormatThousands(v, out, sizeof out);
    return out;
}

// The five bytes are year, month, day, hour and minute, so {24, 3, 7, 9, 5} becomes "24/03/07
// 09:05".
void DateText(const uint8_t (&d)[5], char* out, size_t size) {
    std::snprintf(out, size, "%02d/%02d/%02d %02d:%02d", d[0], d[1], d[2], d[3], d[4]);
}

// The parcel's date as server-clock seconds (the year is taken within this century, UTC).
int64_t DateSeconds(const uint8_t (&d)[5]) {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so the bytes 24 and 3 become 124 and 2, March
    // 2024. A month or day of zero is raised to the first one, which keeps an empty date from
    // sliding into the year before.
    t.tm_year = 100 + d[0];
    t.tm_mon = std::max(0, d[1] - 1);
    t.tm_mday = std::max<int>(1, d[2]);
    t.tm_hour = d[3];
    t.tm_min = d[4];
    return static_cast<int64_t>(timegm(&t));
}

// A text-table entry used as a format: applied only when its conversions fit the arguments.
template <typename... Args>
void Format(char* out, size_t size, const char* format, const Args&... args) {
    // The extra zero at the end keeps the array from being empty when there are no arguments. It
    // is not counted in sizeof...(Args), so a format cannot use it.
    const TraceArg list[] = {TraceArg(args)..., TraceArg(0)};
    FormatTraceText(format ? format : "", list, sizeof...(Args), out, size);
}

// Tells whether an item is sent by count, which in ApplyInputLimits decides between the rules of
// the total box and those of the price box. Record kind 8 and a nonzero byte 121 rule it out
// first; after that kind 3 counts even with a stack of one, while other items need a stack above
// one and an id from 1000000100 up. An unknown id is treated as kind 0.
bool Counted(uint64_t id, int64_t stack) {
    const ItemRecord* rec = FindItemRecord(id);
    const uint32_t kind = rec ? rec->U32(424) : 0;
    if (kind == 8 || (rec && rec->U8(121) != 0))
        return false;
    return (stack > 1 && id >= 1000000100ULL) || kind == 3;
}

}  // namespace

// The static is built on the first call, so code that runs during start-up can fill in links
// without depending on the order in which source files are initialised.
ParcelWindowLinkSet& ParcelWindowLinks() {
    static ParcelWindowLinkSet links;
    return links;
}

// Builds the frames and their controls once; later code only shows, hides and refills them. The
// number given to a button comes back as the parameter of a click message and is the case in
// OnButton, so the two places must be changed together.
InterSendPackage::InterSendPackage(OBJECT* manager) : INTERBASE() {
    classId = ObjectClassId::kInterface;
    SetLayer(kInterBaseLayer);
    owner = manager;
    manager_ = manager;
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    int mh = 0;
    int mw = ImageWidth(kParcelMainImage, &mh);
    // The framed boxes open at the position that centres the main picture, whatever their own
    // size. ShowBox moves the send box afterwards, and Frame places the two input boxes beside it.
    const int cx = (sw - mw) / 2, cy = (sh - mh) / 2;
    auto frame = [&](const std::string& image, int closeButton, int dragBar, int title) {
        InterWindow* f = CreateFrameWindow(this, static_cast<float>(cx), static_cast<float>(cy),
                                           image.c_str(), 0, closeButton, 0, dragBar);
        if (title)
            f->SetTitle(InterfaceTextTable().GetText(static_cast<uint32_t>(title)), false);
        UiShell().AddKeyHandler(kKeyClass, f);
        return f;
    };
    auto button = [&](InterWindow* f, const char* image, int id, int x, int y) {
        ButtonClass* b = CreateImageButton(this, f, static_cast<float>(x), static_cast<float>(y),
                                           Pic(image).c_str(), id, 0, 0);
        UiShell().AddKeyHandler(kKeyClass, b);
        return b;
    };
    auto label = [&](InterWindow* f, int x, int y, int w, int h, uint32_t format) {
        return CreateTextBox(this, f, static_cast<float>(x), static_cast<float>(y),
                             static_cast<float>(w), static_cast<float>(h), "", format, 0);
    };
    // The grid is used for a single icon: PlaceIcon clears it and inserts at slot 0.
    auto slot = [&](InterWindow* f, int listId, int x, int y) {
        const int32_t xy[2] = {x, y};
        return CreateGrid(this, f, listId, 0, 1, xy);
    };

    mainFrame = frame(kParcelMainImage, 1, 1, 62);
    static const int kColumns[3] = {20, 94, 91};
    board = CreateBoard(this, mainFrame, 19, 175, 205, 219, kColumns, 3, 22, 1);
    status_ = CreateTextOutput(this, mainFrame, 86, 52, 150, 68);
    button(mainFrame, "mail_package_read_btn_write.bmp", 100, 64, 418);
    // The three tab buttons have consecutive numbers because OnButton gets the tab as id - 114.
    // They stand 69 pixels apart, the same step DrawMarks uses for the tab marker.
    button(mainFrame, "mail_btn_close.bmp", 105, 147, 418);
    tabs_[0] = button(mainFrame, "mail_list.bmp", 114, 37, 133);
    tabs_[1] = button(mainFrame, "mail_return.bmp", 115, 106, 133);
    tabs_[2] = button(mainFrame, "mail_payment.bmp", 116, 175, 133);
    button(mainFrame, "mail_btn_refresh.bmp", 118, 18, 396);
    tabMarker_ = UiShell().LoadInterfaceTexture(Pic("mail_select.bmp").c_str(), true);
    // Matches currentTab as ShowBox(1, true) sets it: the first tab is the one lit.
    tabs_[0]->highlighted = true;

    priceBox = frame(Pic("mail_input_box_price.bmp"), 0, 1, 0);
    priceMoney = CreateEditBox(this, priceBox, 58, 98, 100, 17, 16, 0);
    button(priceBox, "npc_collate_btn.bmp", 101, 64, 221);
    button(priceBox, "npc_enchant_btn_cancel.bmp", 102, 130, 221);
    CreateButtonOnPage(this, priceBox, 0, 219, 2, 11, 13, 50);

    totalBox = frame(Pic("mail_input_box_total.bmp"), 0, 1, 0);
    totalMoney = CreateEditBox(this, totalBox, 56, 130, 122, 17, 16, 0);
    totalCount = CreateEditBox(this, totalBox, 56, 76, 122, 17, 16, 0);
    button(totalBox, "npc_collate_btn.bmp", 103, 64, 221);
    button(totalBox, "npc_enchant_btn_cancel.bmp", 104, 130, 221);
    CreateButtonOnPage(this, totalBox, 0, 219, 2, 11, 13, 50);

    receiveBox = frame(Pic("mail_receive_package_pop.bmp"), 1, 1, 63);
    // The first index of labels_ is the box, 0 for the receive box and 1 for the return box.
    // ShowParcel fills them by position, so the order of the second index matters too.
    labels_[0][0] = label(receiveBox, 86, 81, 140, 15, 1);
    labels_[0][1] = label(receiveBox, 86, 223, 140, 15, 1);
    receiveText_ = CreateTextOutput(this, receiveBox, 30, 100, 200, 112);
    labels_[0][2] = label(receiveBox, 88, 385, 140, 15, 2);
    labels_[0][3] = label(receiveBox, 88, 275, 140, 15, 1);
    button(receiveBox, "mail_package_receive_btn.bmp", 108, 55, 359);
    button(receiveBox, "mail_package_send_back_btn.bmp", 109, 132, 359);
    button(receiveBox, "mail_btn_close.bmp", 110, 106, 418);
    ParcelReceiveList = slot(receiveBox, kParcelReceiveListId, 113, 314);

    returnBox = frame(Pic("mail_reply_package.bmp"), 1, 1, 65);
    labels_[1][0] = label(returnBox, 86, 81, 140, 15, 1);
    labels_[1][1] = label(returnBox, 86, 223, 140, 15, 1);
    returnText_ = CreateTextOutput(this, returnBox, 30, 100, 200, 112);
    labels_[1][2] = label(returnBox, 88, 277, 100, 15, 1);
    labels_[1][3] = label(returnBox, 88, 387, 140, 15, 1);
    labels_[1][4] = label(returnBox, 195, 277, 32, 15, 1);
    button(returnBox, "mail_item_receive_btn.bmp", 111, 93, 359);
    button(returnBox, "mail_btn_close.bmp", 112, 106, 418);
    ParcelReturnList = slot(returnBox, kParcelReturnListId, 113, 314);

    sendBox = frame(Pic("mail_send_package.bmp"), 1, 1, 64);
    recipient = CreateEditBox(this, sendBox, 42, 90, 173, 20, 14, 0);
    // The field is created with 50 more than the permitted length. A text can thus run over the
    // limit, where Frame colours the counter and CheckSend refuses it, instead of the typing just
    // stopping.
    message = CreateTextInput(this, sendBox, 30, 150, 200, 102, kParcelMessageLimit + 50);
    lengthLabel_ = label(sendBox, 30, 259, 35, 15, 2);
    lengthLabel_->SetText("0");
    moneyLabel_ = label(sendBox, 85, 373, 140, 20, 2);
    moneyLabel_->SetText("0");
    button(sendBox, "Marriage_invitation_Send.bmp", 106, 63, 418);
    button(sendBox, "npc_enchant_btn_cancel.bmp", 107, 145, 418);
    CreateButtonOnPage(this, sendBox, 0, 219, 2, 11, 13, 50);
    ParcelSendList = slot(sendBox, kParcelSendListId, 113, 328);

    int nh = 0;
    const int nw = ImageWidth(kParcelNoticeImages[2], &nh);
    const int hudH = ImageHeight(kMainHudImage);
    // The notice stands above the HUD picture near the right edge. It is a bare window with one
    // button over its whole area, and its picture is drawn by DrawMarks so that it can blink.
    noticeBox = InterWindow::InterWindowBare(sw - nw - 96, sh - hudH - nh - 16, nw, nh, this);
    noticeBox->visible = 0;
    UiShell().AddKeyHandler(kKeyClass, noticeBox);
    noticeButton_ = CreateButtonOnPage(this, noticeBox, 0, 0, 0, static_cast<float>(nw),
                                       static_cast<float>(nh), 113);
    noticeButton_->SplitToolTip(MainText(3405), true);
    noticeTip_ = MainText(3405);
    noticePicture = UiShell().LoadInterfaceTexture(kParcelNoticeImages[2], true);

    waitBox = frame(Pic("msg_box_none1.bmp"), 0, 0, 0);
    waitText_ = CreateStatic(this, waitBox, 5, 55, 287, 114, "", 5, 0xFFFFFFFFu, 0xFF000000u, 0);
    questionBox = frame(Pic("msg_box_none.bmp"), 0, 1, 0);
    button(questionBox, "npc_collate_btn.bmp", 119, 94, 167);
    // The cancel button and the close cross share number 120, so both leave the question by the
    // same path in OnButton.
    button(questionBox, "npc_enchant_btn_cancel.bmp", 120, 160, 167);
    button(questionBox, "web_btn_close.bmp", 120, 279, 3);
    questionText_ =
        CreateStatic(this, questionBox, 5, 55, 287, 114, "", 5, 0xFFFFFFFFu, 0xFF000000u, 1);
    UiShell().AddKeyHandler(kKeyClass, this);
    // The slot grids take clicks only while their owner counts as shown; the frames say when
    // the window is.
    visible = 1;
}

InterSendPackage::~InterSendPackage() {
    // The globals are dropped only when they belong to this window, so deleting an old window does
    // not cut off the lists of a newer one. It has to come before DeleteOwnedObjects, because the
    // owner is read through the list itself.
    if (ParcelSendList && ParcelSendList->owner == this)
        ParcelSendList = ParcelReceiveList = ParcelReturnList = nullptr;
    HideFrames({mainFrame, priceBox, totalBox, receiveBox, returnBox, sendBox, noticeBox, waitBox,
                questionBox});
    DeleteOwnedObjects();
}

// ---- the table ------------------------------------------------------------------------------

int InterSendPackage::FindParcelIndex(uint32_t id) const {
    // An id of 0 marks a free row. Without this test a search for 0 would return the first free
    // row as though it were a parcel.
    if (id == 0)
        return kParcelNoIndex;
    for (int i = 0; i < kParcelTableSize; ++i)
        if (table[i].id == id)
            return i;
    return kParcelNoIndex;
}

int InterSendPackage::FirstFreeParcelIndex() const {
    for (int i = 0; i < kParcelTableSize; ++i)
        if (table[i].id == 0)
            return i;
    return kParcelNoIndex;
}

// The test against the table size covers the failed search, so it relies on kParcelNoIndex not
// being a valid row and not being negative. The pointer leads into the table: ClearTable empties
// the record behind it, so look it up again rather than keep it.
ParcelRecord* InterSendPackage::FindParcel(uint32_t id) {
    const int i = FindParcelIndex(id);
    return i < kParcelTableSize ? &table[i] : nullptr;
}

// A known id overwrites its own row, so a parcel sent twice stays one entry. A new id takes the
// lowest free row, and with a full table or an id of 0 the record is dropped.
void InterSendPackage::StoreParcel(const ParcelWireRecord& w) {
    int i = FindParcelIndex(w.id);
    if (i == kParcelNoIndex)
        i = FirstFreeParcelIndex();
    if (i == kParcelNoIndex || w.id == 0)
        return;
    ParcelRecord& r = table[i];
    // Resetting the row first keeps nothing of the parcel that was there before, such as the tail
    // of a longer message.
    r = ParcelRecord{};
    r.id = w.id;
    r.kind = w.kind;
    std::memcpy(r.date, w.date, 5);
    uitext::CopyBounded(r.sender, sizeof r.sender, w.sender);
    uitext::CopyBounded(r.message, sizeof r.message, w.message);
    r.item = w.item;
    r.money = w.money;
}

void InterSendPackage::ClearTable() {
    for (ParcelRecord& r : table)
        r = ParcelRecord{};
    // Nothing is awaited of a cleared table: a new list request may leave.
    listIncomplete = 0;
}

// Turns a board row, counted from 0, into a parcel id. It walks the table with the same filter and
// order as FillBoard, which is what makes the row numbers agree. With kinds 3, 4, 5, 4 in the
// table and tab 1 open, row 1 is the fourth record. A row past the end gives 0, which FindParcel
// then rejects.
uint32_t InterSendPackage::NthParcelOfTab(int n) const {
    int seen = 0;
    for (const ParcelRecord& r : table)
        if (r.id != 0 && r.kind == currentTab + 3) {
            if (seen == n)
                return r.id;
            ++seen;
        }
    return 0;
}

// The colour follows the kind, 3 to 5 picking entries 0 to 2, with white for other kinds. A date
// between now and kParcelRedSeconds from now replaces it with the warning colour; a date already
// past keeps the colour of its kind.
uint32_t InterSendPackage::RowColour(const ParcelRecord& r, uint32_t serverTime) {
    uint32_t colour = r.kind >= 3 && r.kind <= 5 ? kParcelColours[r.kind - 3] : 0xFFFFFFFFu;
    const int64_t date = DateSeconds(r.date);
    // The server time is widened to 64 bits before the addition, which would otherwise wrap near
    // the top of the 32-bit range.
    if (date >= serverTime && date <= int64_t{serverTime} + kParcelRedSeconds)
        colour = kParcelSoonColour;
    return colour;
}

// Rebuilds the board from the table, with no request to the server. Tabs 0, 1 and 2 show the kinds
// 3, 4 and 5, and the rows are numbered from 1 within the tab.
void InterSendPackage::FillBoard(int tab) {
    board->Clear();
    board->ResetScroll();
    const uint32_t now = CurrentServerTime();
    int number = 0;
    for (const ParcelRecord& r : table) {
        if (r.id == 0 || r.kind != tab + 3)
            continue;
        auto* row = new BoardUnit(false);
        char text[32];
        std::snprintf(text, sizeof text, "%d", ++number);
        row->SetText(0, text, 31);
        row->SetText(1, r.sender, 12);
        DateText(r.date, text, sizeof text);
        row->SetText(2, text, 31);
        row->columnCount = 3;
        row->SetJoinedTip(true);
        row->textColor = RowColour(r, now);
        // The row colour is copied to the columns as well, so the whole line has the same one.
        for (uint32_t& c : row->columnColors)
            c = row->textColor;
        // The board owns a row it has accepted; a refused one is still ours and has to be deleted
        // here.
        if (!board->AddUnit(row))
            delete row;
    }
}

void InterSendPackage::SwitchTab(int tab) {
    // A click on the open tab is ignored, which also keeps the board's scroll position.
    if (tab < 0 || tab > 2 || tab == currentTab)
        return;
    for (int i = 0; i < 3; ++i)
        tabs_[i]->highlighted = i == tab;
    currentTab = tab;
    FillBoard(tab);
}

// ---- boxes ----------------------------------------------------------------------------------

bool InterSendPackage::BoxShown(int kind) const {
    switch (kind) {
        case 1:
            return Shown(mainFrame);
        case 2:
            return Shown(receiveBox);
        case 3:
            return Shown(returnBox);
        case 4:
            return Shown(sendBox);
        case 5:
            return Shown(noticeBox);
        case 6:
            return Shown(waitBox);
        case 7:
            return Shown(questionBox);
        default:
            return false;
    }
}

// Kind 0 is the price box, anything else the total box. The selection, count and price are left
// alone, because the confirm methods call this after TakeSelection and SendParcel still needs
// them.
void InterSendPackage::CancelInputBox(int kind) {
    InterWindow* box = kind == 0 ? priceBox : totalBox;
    ShowFrame(box, false);
    EditBox* boxes[2] = {kind == 0 ? priceMoney : totalMoney, kind == 0 ? nullptr : totalCount};
    for (EditBox* e : boxes)
        if (e) {
            e->KillFocus();
            e->ClearText();
        }
    (kind == 0 ? priceBoxOpen : totalBoxOpen) = 0;
}

// The numbers are the same as in BoxShown. Hiding does more than close a frame: it also empties
// the state behind the box, so a box should be closed through here and not by ShowFrame alone.
void InterSendPackage::ShowBox(int kind, bool show) {
    ParcelWindowLinkSet& l = ParcelWindowLinks();
    switch (kind) {
        case 1:
            if (show) {
                ShowFrame(mainFrame, true);
                LogLine("parcel window shown");
                for (int i = 0; i < 3; ++i)
                    tabs_[i]->highlighted = i == 0;
                currentTab = 0;
                // The list is asked for at once here, without the wait that the refresh button
                // goes through. currentTab is set first because the answer fills the board for
                // that tab.
                RequestList();
                return;
            }
            CloseMain(true);
            return;
        case 2:
            ShowFrame(receiveBox, show);
            if (!show) {
                ParcelReceiveList->Clear();
                // With no current parcel a receive request still waiting for its deadline finds no
                // record, so CheckReceive stops it.
                currentParcel = 0;
            }
            return;
        case 3:
            ShowFrame(returnBox, show);
            if (show) {
                // Remembers whether the box was opened from the payment tab. OnReceiveResult picks
                // its success text by this after the answer arrives, so hiding the box does not
                // reset it.
                paymentTab = currentTab == 2 ? 1 : 0;
            } else {
                ParcelReturnList->Clear();
                currentParcel = 0;
            }
            return;
        case 4: {
            if (show) {
                ShowFrame(sendBox, true);
                message->Clear(true);
                message->SetFocus(false);
                // The chat line gives up the keyboard before the recipient takes it; the hiding
                // branch gives it back.
                Run(l.chatInputFocus, false);
                recipient->SetFocus();
                if (!Ask(l.inventoryOpen, true))
                    Run(l.showInventory, true);
                sendBoxOpen = 1;
                Run(l.closeMailWrite);
                Run(l.hideAutoPlaySettings);
                // The right edge of the box lies on the middle of the screen and the inventory
                // starts there. On a screen 1024 wide, a box 260 wide stands at x 252 and the
                // inventory at 512.
                sendBox->x = UiShell().ScreenWidth() / 2 - sendBox->width;
                sendBox->y = (UiShell().ScreenHeight() - sendBox->height) / 2;
                Run(l.placeInventory, sendBox->x + sendBox->width, sendBox->y);
                return;
            }
            // There is no test whether the box was open, so callers that only want it gone, such
            // as ShowParcel and CloseMain, also hand the focus back to the chat, close an open
            // inventory and lose the selection.
            ShowFrame(sendBox, false);
            recipient->KillFocus();
            recipient->ClearText();
            message->Clear(true);
            Run(l.chatInputFocus, true);
            if (Ask(l.inventoryOpen, false))
                Run(l.showInventory, false);
            if (Shown(priceBox) || priceBoxOpen)
                CancelInputBox(0);
            if (Shown(totalBox) || totalBoxOpen)
                CancelInputBox(1);
            // Must run before selectedId is set to 0 below, because the marks are found by that
            // id. In the other order the bag items would stay marked as in use.
            ClearBagMarks();
            ParcelSendList->Clear();
            count = 0;
            money = 0;
            moneyLabel_->SetText("0");
            selectedId = 0;
            sendBoxOpen = 0;
            selectedSlot = -1;
            return;
        }
        case 5:
            ShowFrame(noticeBox, show);
            return;
        case 6:
            ShowFrame(waitBox, show);
            return;
        case 7:
            ShowFrame(questionBox, show);
            return;
        default:
            return;
    }
}

// Closes the main frame together with its detail and send boxes. Clearing the table also lifts the
// lock on list requests, so the next opening can ask again even if the last list never came in
// full.
void InterSendPackage::CloseMain(bool endTalk) {
    ParcelWindowLinkSet& l = ParcelWindowLinks();
    ShowFrame(mainFrame, false);
    ClearTable();
    ShowBox(2, false);
    ShowBox(4, false);
    ShowBox(3, false);
    if (endTalk && Ask(l.npcTalkOpen, false))
        Run(l.endNpcTalk);
}

// Moves the keyboard focus to the field under the cursor. While an input box is open the fields of
// the send box behind it do not react, so the typed number cannot land in them.
void InterSendPackage::OnLeftPress() {
    const auto over = [](const INTERBASE* c) {
        return c && CursorInRect(c->ScreenX(), c->ScreenY(), c->width, c->height);
    };
    if (BoxShown(4) && !Shown(priceBox) && !Shown(totalBox)) {
        if (over(recipient)) {
            message->SetFocus(false);
            recipient->SetFocus();
        } else if (over(message)) {
            recipient->KillFocus();
            message->SetFocus(true);
        }
    }
    if (Shown(totalBox) && !Shown(priceBox)) {
        if (over(totalMoney)) {
            totalCount->KillFocus();
            totalMoney->SetFocus();
        } else if (over(totalCount)) {
            totalMoney->KillFocus();
            totalCount->SetFocus();
        }
    }
}

// Closes one box per call and returns false when there was none, so a caller can tell whether its
// key was used up. The send box goes first; closing the main window takes the two detail boxes
// with it, so they get their own turn only when the main window is hidden.
bool InterSendPackage::CloseTopBox() {
    for (int kind : {4, 1, 2, 3})
        if (BoxShown(kind)) {
            ShowBox(kind, false);
            return true;
        }
    return false;
}

// ---- details --------------------------------------------------------------------------------

void InterSendPackage::PlaceIcon(ListCtrl* list, uint64_t itemId, uint64_t serial, int64_t n,
                                 const ParcelItemBlock* block, const ItemClass* from) {
    // The old icon goes first, so an id for which no item can be made leaves the slot empty
    // instead of showing the previous parcel.
    list->Clear();
    ItemClass* icon = ItemClass::ItemClassFromId(itemId, serial, n, 0);
    if (!icon)
        return;
    int32_t codes[kItemOptionSlots] = {};
    ItemExtraInfo limit;
    // Options, time limit and expiry come from the parcel's block if there is one, else from the
    // bag item being sent. With neither, the icon has zero options and no expiry.
    if (block) {
        for (int i = 0; i < kItemOptionSlots; ++i)
            codes[i] = block->Option(i);
        limit = ItemExtraInfo::FromBytes(block->TimeLimit(), kItemExtraInfoSize);
    } else if (from) {
        from->GetOptionValues(codes);
        limit = *from->GetTimeLimit();
    }
    icon->SetOption(codes, &limit);
    icon->SetExpireTime(block ? block->Expiry() : from ? from->GetExpireTime() : 0);
    // A second code of 12345 gives these items the number 345.
    if (std::find(std::begin(kNumberedItems), std::end(kNumberedItems), itemId) !=
        std::end(kNumberedItems))
        icon->variantA = codes[1] % 1000;
    // On success the list holds the icon; a refused one must be deleted here.
    if (!list->InsertSlot(icon, 0))
        delete icon;
}

// The box is chosen by the kind stored in the record, not by the tab passed in. An id no longer in
// the table changes nothing, not even a box that is open.
void InterSendPackage::ShowParcel(uint32_t id, int tab) {
    (void)tab;
    ParcelRecord* r = FindParcel(id);
    if (!r)
        return;
    // Closing the send box drops any parcel being composed, including its selection and marks.
    ShowBox(4, false);
    char moneyText[96];
    std::snprintf(moneyText, sizeof moneyText, "%s%s", Thousands(r->money).c_str(),
                  MainText(kMoneyUnitText));
    char date[32];
    DateText(r->date, date, sizeof date);
    char line[512];
    if (r->kind == ParcelKind::kToReceive) {
        ShowBox(2, true);
        if (BoxShown(2)) {
            receiveText_->SetText(r->message);
            labels_[0][0]->SetText(r->sender);
            labels_[0][2]->SetText(moneyText);
            // The question box is prepared here although it opens only when the receive button is
            // pressed, because the price text is at hand now.
            FormatStaticText(questionText_, true, MainText(3413), moneyText);
            labels_[0][1]->SetText(date);
            char keep[256];
            Format(keep, sizeof keep, MainText(3403), "5");
            labels_[0][3]->SetText(keep);
            PlaceIcon(ParcelReceiveList, r->item.ItemId(), r->item.Serial(), r->item.Count(),
                      &r->item, nullptr);
        }
    } else if (r->kind == ParcelKind::kSentBack || r->kind == ParcelKind::kPayment) {
        ShowBox(3, true);
        if (BoxShown(3)) {
            if (r->kind == ParcelKind::kSentBack) {
                returnText_->SetText(r->message);
            } else {
                char a[200], b[200];
                Format(a, sizeof a, MainText(3402), r->sender);
                Format(b, sizeof b, MainText(3414), moneyText);
                std::snprintf(line, sizeof line, "%s\n\n%s\n", a, b);
                returnText_->SetText(line);
            }
            labels_[1][0]->SetText(r->sender);
            labels_[1][1]->SetText(date);
            char keep[256];
            Format(keep, sizeof keep, MainText(3403), "10");
            labels_[1][3]->SetText(keep);
            const bool payment = r->kind == ParcelKind::kPayment;
            // A payment shows the money item as its icon, while the name and count below still
            // describe the item that was sold.
            PlaceIcon(ParcelReturnList, payment ? kMoneyItemId : r->item.ItemId(), r->item.Serial(),
                      r->item.Count(), &r->item, nullptr);
            const ItemRecord* rec = FindItemRecord(r->item.ItemId());
            labels_[1][2]->SetText(rec ? std::string(rec->Name()).c_str() : "");
            std::snprintf(line, sizeof line, "%d", r->item.Count());
            labels_[1][4]->SetText(line);
        }
    }
    // From here on the receive and return requests act on this parcel. It goes back to 0 when a
    // detail box is hidden.
    currentParcel = r->id;
}

// ---- the send box's input boxes ---------------------------------------------------------------

void InterSendPackage::OpenPriceBox(uint64_t itemId, int bagSlot) {
    // This box asks only for a price and the count becomes 1, whereas OpenTotalBox asks for both.
    // Only one of them may be open, since they share the selection, so the other is cancelled
    // first.
    recipient->KillFocus();
    message->SetFocus(false);
    if (Shown(totalBox) || totalBoxOpen)
        CancelInputBox(1);
    ShowFrame(priceBox, true);
    priceBoxOpen = 1;
    selectedId = itemId;
    selectedSlot = bagSlot;
    Run(ParcelWindowLinks().chatInputFocus, false);
    priceMoney->ClearText();
    priceMoney->SetFocus();
}

void InterSendPackage::OpenTotalBox(uint64_t itemId, int bagSlot) {
    recipient->KillFocus();
    message->SetFocus(false);
    if (Shown(priceBox) || priceBoxOpen)
        CancelInputBox(0);
    ShowFrame(totalBox, true);
    totalBoxOpen = 1;
    selectedId = itemId;
    selectedSlot = bagSlot;
    Run(ParcelWindowLinks().chatInputFocus, false);
    totalCount->ClearText();
    totalCount->SetFocus();
}

// Takes over the confirmed numbers and shows them in the send box. The icon copies its details
// from the bag item, which stays in its slot and is only marked as in use. Nothing goes to the
// server until SendParcel.
void InterSendPackage::TakeSelection(int64_t n, int64_t sum) {
    money = sum;
    count = static_cast<int>(n);
    char text[96];
    std::snprintf(text, sizeof text, "%s%s", Thousands(money).c_str(), MainText(kMoneyUnitText));
    moneyLabel_->SetText(text);
    if (selectedId != 0) {
        ItemClass* bag = BagItem(selectedSlot);
        PlaceIcon(ParcelSendList, selectedId, bag ? bag->serial : 0, count, nullptr, bag);
        MarkBagItem(selectedId, selectedSlot, 1);
    }
}

void InterSendPackage::ConfirmPriceBox() {
    const int64_t sum = Amount(priceMoney->GetString());
    // Only an empty field is refused, and the box stays open for another try; a typed 0 passes as
    // a free parcel.
    if (sum < 0) {
        Post(766);
        return;
    }
    TakeSelection(1, sum);
    CancelInputBox(0);
    ShowFrame(sendBox, true);
    recipient->SetFocus();
}

void InterSendPackage::ConfirmTotalBox() {
    const int64_t sum = Amount(totalMoney->GetString());
    if (sum < 0) {
        Post(766);
        // Pressing Enter after typing just a count moves on to the price field. With 5 in the
        // count and no price, the message is posted and the focus changes, but nothing is taken
        // over.
        if (totalCount->IsFocused())
            totalMoney->SetFocus();
        return;
    }
    int64_t n = Amount(totalCount->GetString());
    // An empty or zero count becomes 1 instead of being refused.
    if (n < 1) {
        n = 1;
        totalCount->SetText("1");
    }
    TakeSelection(n, sum);
    CancelInputBox(1);
    ShowFrame(sendBox, true);
    recipient->SetFocus();
}

// Runs on each Frame call, so a number is corrected while it is being typed, before the confirm
// button can use it. It needs a selection with a valid slot and does nothing otherwise.
void InterSendPackage::ApplyInputLimits() {
    if (selectedId == 0 || selectedSlot < 0 || selectedSlot >= kBagSlotTotal)
        return;
    ItemClass* bag = BagItem(selectedSlot);
    const bool counted = selectedId != kMoneyItemId && Counted(selectedId, bag ? bag->count : 1);
    auto capMoney = [this](EditBox* box, int64_t above) {
        if (Amount(box->GetString()) > above) {
            box->SetText(Thousands(kParcelMoneyInputLimit).c_str());
            Post(3394);
        }
    };
    if (!counted) {
        if (Shown(priceBox) && priceBoxOpen)
            capMoney(priceMoney, kParcelMoneyInputLimit);
        return;
    }
    if (!Shown(totalBox) || !totalBoxOpen)
        return;
    if (totalMoney->IsFocused()) {
        capMoney(totalMoney, kParcelMoneyLimit);
        return;
    }
    if (!totalCount->IsFocused())
        return;
    const int64_t n = Amount(totalCount->GetString());
    if (n > kParcelCountInputLimit) {
        totalCount->SetText("100");
        Post(3393);
        // The return leaves the comparison with the stack to a later call, which then sees the
        // corrected text.
        return;
    }
    // The id is compared again because the slot may hold something else by now. With 30 in the
    // stack, a typed 45 becomes 30, without a message.
    if (bag && bag->itemId == selectedId && n > bag->count) {
        char text[32];
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(bag->count));
        totalCount->SetText(text);
    }
}

// ---- requests -------------------------------------------------------------------------------

void InterSendPackage::Send(const uint8_t* p, int n) {
    // While no send function is installed the request is dropped silently.
    if (ManagerMessages().send)
        ManagerMessages().send(p, n);
}

void InterSendPackage::Post(int text) {
    if (g_pIFManager)
        g_pIFManager->AddSysMessage(text, 9);
}

void InterSendPackage::PostScratch() {
    Post(static_cast<int>(MsgTable::kScratchText2));
}

void InterSendPackage::Trace(const char* label, const char* text) {
    LogLine("parcel %s : %s", label, text);
}

void InterSendPackage::RequestList() {
    // A list still arriving blocks a second request, which would otherwise clear the rows already
    // stored. OnListResult or ClearTable lifts the lock.
    if (listIncomplete)
        return;
    const auto b = ParcelListRequestBytes();
    Send(b.data(), static_cast<int>(b.size()));
    ClearTable();
    board->Clear();
    board->ResetScroll();
}

// Checks what was entered and posts one message for the first problem found, so the order of the
// tests decides which one the player sees. A send box that has been closed during the wait fails
// without a message.
bool InterSendPackage::CheckSend() {
    if (!BoxShown(4))
        return false;
    if (sendSwitch == 0) {
        Post(3396);
        return false;
    }
    if (selectedId == 0 || selectedSlot == -1) {
        Post(3407);
        return false;
    }
    if (recipient->IsFocused())
        recipient->KillFocus();
    else if (message->IsFocused())
        message->SetFocus(false);
    // The length is counted in bytes, the same way as the counter under the text in Frame, so a
    // character of two bytes counts as two. Exactly kParcelMessageLimit bytes are still accepted.
    if (std::strlen(message->GetText()) > static_cast<size_t>(kParcelMessageLimit)) {
        Post(622);
        return false;
    }
    const char* name = recipient->GetString();
    if (strnlen(name, 199) == 0) {
        Post(3398);
        return false;
    }
    if (std::strcmp(name, OwnCharacterInfo().name) == 0) {
        Post(1233);
        return false;
    }
    if (OwnCharacterInfo().money < ParcelFee) {
        Post(3397);
        return false;
    }
    if (money < 0) {
        Post(3400);
        return false;
    }
    return true;
}

void InterSendPackage::SendParcel() {
    if (selectedId == 0 || selectedSlot == -1)
        return;
    ParcelItemBlock block;
    ItemClass* bag = BagItem(selectedSlot);
    // The bag may have changed during the wait, so the block is filled only while the slot still
    // holds the selected item.
    if (bag && bag->itemId == selectedId) {
        // The sizes of these two buffers must match what GetOptionValues and ToBytes write.
        int32_t options[5] = {};
        bag->GetOptionValues(options);
        uint8_t limit[36] = {};
        bag->GetTimeLimit()->ToBytes(limit);
        block.Set(bag->serial, bag->itemId, static_cast<uint16_t>(count), options, limit);
    }
    const auto b = ParcelSendRequestBytes(OwnCharacterInfo().name, recipient->GetString(),
                                          message->GetText(), block, money);
    Send(b.data(), static_cast<int>(b.size()));
    Trace("SEND-REQ", recipient->GetString());
}

bool InterSendPackage::CheckReceive(int tab) {
    ParcelRecord* r = FindParcel(currentParcel);
    if (!r)
        return false;
    // Kept for OnReceiveResult, which names the item once the answer arrives and the parcel may be
    // gone from the table.
    if (const ItemRecord* rec = FindItemRecord(r->item.ItemId()))
        itemRecord = rec;
    const CharacterInfo& me = OwnCharacterInfo();
    if (tab == 2) {
        // A payment only adds money, so the one thing to check is that the purse stays within its
        // limit. Reaching the limit exactly is allowed.
        if (me.money + r->money > kParcelMoneyLimit) {
            Post(3401);
            return false;
        }
        return true;
    }
    if (tab != 0)
        return true;
    // The pouch slots count as room only in state 2, the extended bag open. In the other states
    // the search stops before the first pouch slot.
    const int slots =
        Ask(ParcelWindowLinks().hasPouch, 0) == 2 ? kBagSlotTotal : kBagPouchFirstSlot;
    int empty = 0;
    for (int i = 0; i < slots; ++i)
        if (!BagItem(i))
            ++empty;
    // A free slot is required even when the item could join a stack already in the bag.
    if (empty == 0) {
        Post(1325);
        return false;
    }
    if (me.money < r->money) {
        Post(3400);
        return false;
    }
    const ItemRecord* rec = FindItemRecord(r->item.ItemId());
    const int weight = rec ? static_cast<int16_t>(rec->U16(82)) : 0;
    // An item of weight 20 with a count of 5 adds 100, so a character carrying 950 of 1000 is
    // refused at 1050, while 900 would just fit. An unknown item weighs nothing here.
    if (weight * r->item.Count() + me.weight > me.weightLimit) {
        Post(238);
        return false;
    }
    // Adds up the same item over the whole bag, pouch slots included whatever the pouch state.
    // With 9990 owned, a parcel of 9 passes and one of 10 is refused.
    int64_t stacked = r->item.Count();
    for (int i = 0; i < kBagSlotTotal; ++i)
        if (ItemClass* item = BagItem(i))
            if (item->itemId == r->item.ItemId())
                stacked += item->count;
    if (stacked > 9999) {
        Post(2420);
        return false;
    }
    return true;
}

// Used both for a parcel to receive and for one taken from the return box; the kind in the request
// tells them apart. Nothing changes locally until the answer comes.
void InterSendPackage::RequestReceive() {
    ParcelRecord* r = FindParcel(currentParcel);
    if (!r) {
        Post(40);
        return;
    }
    const auto b = ParcelReceiveRequestBytes(r->id, r->kind);
    Send(b.data(), static_cast<int>(b.size()));
    char text[32];
    std::snprintf(text, sizeof text, "%u", r->id);
    Trace("RECEIVE-REQ", text);
}

void InterSendPackage::RequestReturn() {
    const auto b = ParcelReturnRequestBytes(currentParcel);
    Send(b.data(), static_cast<int>(b.size()));
    char text[32];
    std::snprintf(text, sizeof text, "%u", currentParcel);
    Trace("RETURN-REQ", text);
}

// Starts the delay before an action and shows the waiting text. The action is a button number, and
// one not listed here starts nothing. The checks are made after the delay, by RunPendingAction, so
// they see the state of that moment.
void InterSendPackage::StartWait(int action) {
    int text = 0;
    switch (action) {
        case 106:
            text = 3428;
            break;
        case 109:
            text = 3429;
            break;
        case 108:
        case 111:
            text = 3430;
            break;
        case 118:
            text = 3431;
            break;
        default:
            return;
    }
    waitDeadline = platform::base::GetTickCount() + kParcelWaitMs;
    // A deadline of 0 means that nothing is pending, so a sum that happens to be 0 is moved on by
    // one. Otherwise the action would never run.
    if (waitDeadline == 0)
        waitDeadline = 1;
    pendingAction = action;
    FormatStaticText(waitText_, false, "%s", MainText(text));
    ShowBox(6, true);
}

void InterSendPackage::RunPendingAction() {
    switch (pendingAction) {
        case 106:
            // Only a passed check closes the send box: a refused one keeps the typed message,
            // the item and the money for another try.
            if (CheckSend()) {
                SendParcel();
                ShowBox(4, false);
                ShowBox(1, false);
            }
            break;
        case 108:
        case 111:
            if (CheckReceive(currentTab))
                RequestReceive();
            break;
        case 109:
            RequestReturn();
            break;
        case 118:
            RequestList();
            break;
        default:
            break;
    }
    // Releases the buttons again, whether the action was carried out or refused by its check.
    waitDeadline = 0;
    pendingAction = 0;
    FormatStaticText(waitText_, false, "");
}

// ---- answers --------------------------------------------------------------------------------

void InterSendPackage::OnListResult(const ParcelListResult& r) {
    if (r.result == 0) {
        // A value of 0 here makes CheckSend refuse to send, so nothing can be sent on the strength
        // of a list that never came.
        sendSwitch = r.counters[2];
        char text[128];
        std::snprintf(text, sizeof text, "\n%s%d\n%s%d\n%s%d\n", MainText(3408), r.counters[0],
                      MainText(3412), r.counters[1], MainText(3409), r.counters[2]);
        status_text_ = text;
        status_->SetText(text);
        int stored = 0;
        // A record that is already in the table counts as stored too, since StoreParcel overwrites
        // its row even when the table is full.
        for (const ParcelWireRecord& w : r.records)
            if (FindParcelIndex(w.id) != kParcelNoIndex ||
                FirstFreeParcelIndex() != kParcelNoIndex) {
                StoreParcel(w);
                ++stored;
            }
        // A total above the table can never be reached: it counts as a full table. A result
        // that brings no new record cannot complete the list either, so it does not keep the
        // lock.
        const int total = std::min<int>(r.total, kParcelTableSize);
        // Rows are filled from the lowest free one and are cleared only all together, so the first
        // free index equals the number of stored parcels. If 45 are announced and 20 have come, 20
        // < 45 keeps the list open; once 45 are stored the lock goes and the board is filled.
        const int free = FirstFreeParcelIndex();
        if (stored == 0)
            listIncomplete = 0;
        else if (free != kParcelNoIndex)
            listIncomplete = free < total ? 1 : 0;
        else
            listIncomplete = 0;
        if (!listIncomplete)
            FillBoard(currentTab);
        LogLine("parcel list : %d records, %d rows", stored, board->Count());
    } else if (r.result == 9) {
        Post(615);
    } else if (r.result == 10) {
        ShowBox(5, true);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%d", r.result);
    Trace("ONOFF-RESULT", text);
}

void InterSendPackage::OnSendResult(int code) {
    // The answer code is the index, and 0 in the table means that the code has no text. The range
    // test below must follow the length of the table.
    static const int kTexts[] = {0, 1131, 3397, 3415, 3398, 128, 0, 0, 0, 615};
    if (code == 0) {
        // The fee text is written to the scratch entry before the message is posted, so that it is
        // in place when the message is built.
        std::snprintf(Scratch(), 512, "%lld%s", static_cast<long long>(ParcelFee), MainText(229));
        Post(3395);
    } else if (code > 0 && code < 10 && kTexts[code]) {
        Post(kTexts[code]);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%d", code);
    Trace("SEND-RESULT", text);
}

void InterSendPackage::OnReceiveResult(int code) {
    static const int kTexts[] = {0, 1131, 1132, 238, 2420, 3525, 3524, 128, 0, 615};
    if (code == 0) {
        const std::string name = itemRecord ? std::string(itemRecord->Name()) : std::string();
        // The text depends on whether the return box was opened from the payment tab. The flag is
        // used once and then reset, so the next receipt starts from the ordinary text.
        Format(Scratch(), 512, MainText(paymentTab ? 3410 : 2246), name.c_str());
        PostScratch();
        paymentTab = 0;
    } else if (code > 0 && code < 10 && kTexts[code]) {
        Post(kTexts[code]);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%d", code);
    Trace("RECEIVE-RESULT", text);
    // Code 9 leaves the boxes open so that the player can try again. Any other answer, a refusal
    // included, closes the window and clears the table, and the next opening fetches a new list.
    if (code != 9) {
        ShowBox(2, false);
        ShowBox(1, false);
    }
}

void InterSendPackage::OnReturnResult(int code) {
    switch (code) {
        case 0:
            Post(3411);
            break;
        case 1:
            Post(128);
            break;
        case 2:
            Post(3524);
            break;
        case 9:
            Post(615);
            break;
        default:
            break;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%d", code);
    Trace("RETURN-RESULT", text);
    if (code != 9) {
        ShowBox(2, false);
        ShowBox(1, false);
    }
}

void InterSendPackage::OnBoxNotice(uint16_t gmUser, uint16_t gmChar, uint16_t box) {
    // The first nonzero counter wins, so the values 0, 3, 5 show notice 1 and the third counter is
    // ignored. If all three are 0, a notice already on screen stays as it is.
    int which = gmUser ? 0 : gmChar ? 1 : box ? 2 : -1;
    if (which < 0)
        return;
    static const int kTips[3] = {4464, 4463, 3405};
    noticePicture = UiShell().LoadInterfaceTexture(kParcelNoticeImages[which], true);
    noticeTip_ = MainText(kTips[which]);
    noticeButton_->SplitToolTip(MainText(kTips[which]), true);
    ShowBox(5, true);
    LogLine("parcel notice shown : %d", which);
}

// Packets start with 6 bytes of header and the opcode is at bytes 2 and 3, low byte first: 0x34
// 0x12 reads as 0x1234. Each handler is called only when its fields are within the length, so a
// short packet is ignored.
void InterSendPackage::OnServerPacket(const uint8_t* p, int length) {
    if (!p || length < 6)
        return;
    const uint16_t opcode = static_cast<uint16_t>(p[2] | p[3] << 8);
    switch (opcode) {
        case parcel_opcode::kListResult: {
            ParcelListResult r;
            if (ParcelListResult::Read(p, length, &r))
                OnListResult(r);
            return;
        }
        case parcel_opcode::kSendResult:
            if (length >= 7)
                OnSendResult(p[6]);
            return;
        case parcel_opcode::kReceiveResult:
            if (length >= 7)
                OnReceiveResult(p[6]);
            return;
        case parcel_opcode::kReturnResult:
            if (length >= 7)
                OnReturnResult(p[6]);
            return;
        case parcel_opcode::kBoxNotice:
            if (length >= 12)
                OnBoxNotice(static_cast<uint16_t>(p[6] | p[7] << 8),
                            static_cast<uint16_t>(p[8] | p[9] << 8),
                            static_cast<uint16_t>(p[10] | p[11] << 8));
            return;
        default:
            return;
    }
}

// ---- marks, buttons and the frame -------------------------------------------------------------

void InterSendPackage::MarkBagItem(uint64_t id, int slot, uint8_t flag) {
    // Only a slot number that is too high is logged; a negative one or one past the bag falls
    // through to BagItem, which returns null.
    if (slot > 114) {
        LogLine("SendPackage SetItemCount slot error :%d", slot);
        return;
    }
    if (ItemClass* item = BagItem(slot))
        if (item->itemId == id)
            item->inUseMark = flag;
}

// Clears the mark from the bag items with the selected id, not just from the selected slot, so it
// still works after the item has been moved. It needs selectedId to be set.
void InterSendPackage::ClearBagMarks() {
    for (int i = 0; i < kBagSlotTotal; ++i)
        if (ItemClass* item = BagItem(i))
            if (item->itemId == selectedId)
                item->inUseMark = 0;
}

void InterSendPackage::OnButton(int id) {
    // While an action is waiting no button works, so the parcel, tab or entry it was started for
    // cannot be changed by a button before it runs.
    if (waitDeadline != 0) {
        Post(40);
        return;
    }
    const bool inputOpen = Shown(priceBox) || Shown(totalBox);
    switch (id) {
        case 100:
            ShowBox(2, false);
            ShowBox(3, false);
            ShowBox(4, true);
            return;
        case 101:
            ConfirmPriceBox();
            return;
        case 102:
        case 104:
            CancelInputBox(id == 102 ? 0 : 1);
            ShowFrame(sendBox, true);
            recipient->SetFocus();
            return;
        case 103:
            ConfirmTotalBox();
            return;
        case 105:
            ShowBox(1, false);
            return;
        case 106:
            // The send and cancel buttons do nothing until the open price or total box has been
            // confirmed or cancelled.
            if (!inputOpen)
                StartWait(106);
            return;
        case 107:
            if (!inputOpen)
                ShowBox(4, false);
            return;
        case 108:
            // Receiving needs a second step: this shows the price question, and its button 119
            // starts the wait as action 108.
            ShowBox(7, true);
            return;
        case 109:
        case 111:
            StartWait(id);
            return;
        case 110:
            ShowBox(2, false);
            return;
        case 112:
            ShowBox(3, false);
            return;
        case 113:
            ShowBox(5, false);
            return;
        case 114:
        case 115:
        case 116:
            SwitchTab(id - 114);
            return;
        case 118:
            if (BoxShown(1))
                StartWait(118);
            return;
        case 119:
            StartWait(108);
            ShowBox(7, false);
            return;
        case 120:
            ShowBox(7, false);
            ShowBox(4, false);
            return;
        default:
            return;
    }
}

void InterSendPackage::Frame() {
    // The waiting box is hidden before the action runs, so messages and box changes of the action
    // come after it. RunPendingAction clears the deadline, which makes this happen once per wait.
    if (waitDeadline != 0 && platform::base::GetTickCount() >= waitDeadline) {
        ShowBox(6, false);
        RunPendingAction();
    }
    if (BoxShown(4)) {
        char text[16];
        const int length = static_cast<int>(std::strlen(message->GetText()));
        std::snprintf(text, sizeof text, "%d", length);
        lengthLabel_->SetText(text);
        lengthLabel_->SetColor(length > kParcelMessageLimit ? kLengthOverColour : 0xFFFFFFFFu);
        for (InterWindow* box : {priceBox, totalBox})
            if (Shown(box)) {
                box->y = sendBox->y;
                // The input box follows the send box and stands on the side with more room. On a
                // screen 1024 wide, a send box at x 600 puts a box 200 wide at 400; at x 252 it
                // goes to the right edge instead.
                box->x = sendBox->x > UiShell().ScreenWidth() / 2 ? sendBox->x - box->width
                                                                  : sendBox->x + sendBox->width;
            }
    }
    if (BoxShown(5))
        blink = (platform::base::GetTickCount() / 100) % 9 < 5 ? 1 : 0;
    ApplyInputLimits();
}

void InterSendPackage::DrawMarks() {
    if (BoxShown(5) && blink && noticePicture)
        DrawTexture(noticeBox->x, noticeBox->y, noticeBox->x + 32, noticeBox->y + 32, noticePicture,
                    255);
    if (BoxShown(1) && tabMarker_)
        DrawTexture(mainFrame->x + 69 * currentTab + 14, mainFrame->y + 133,
                    mainFrame->x + 69 * currentTab + 58, mainFrame->y + 146, tabMarker_, 255);
}

std::string InterSendPackage::StatusText() const {
    return status_text_;
}
const char* InterSendPackage::MoneyLabel() const {
    return moneyLabel_->GetText();
}
const char* InterSendPackage::DetailMessage() const {
    // The receive box is asked first, and with neither detail box shown the result is an empty
    // text, not null.
    return BoxShown(2) ? receiveText_->GetText() : BoxShown(3) ? returnText_->GetText() : "";
}
const char* InterSendPackage::QuestionText() const {
    return questionText_->GetText();
}
const char* InterSendPackage::WaitText() const {
    return waitText_->GetText();
}
const char* InterSendPackage::NoticeTooltip() const {
    // The pointer is good only until OnBoxNotice assigns a new tip.
    return noticeTip_.c_str();
}

intptr_t InterSendPackage::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kDraw:
            if (param == 1) {
                // The board is drawn before the marks, so the tab marker and the notice picture
                // lie on top of it.
                if (BoxShown(1) && board)
                    board->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
                DrawMarks();
            }
            return 1;
        case UiMessageKind::kPress:
            if (param == UiInputCode::kMouseLeft)
                OnLeftPress();
            return 1;
        case UiMessageKind::kUpdate:
            Frame();
            return 1;
        case UiMessageKind::kEditKey:
            // Keys matter only while the send box is open, and the input box in front gets them
            // first. Code 13 is Enter and 9 is Tab.
            if (!BoxShown(4))
                return 1;
            if (Shown(totalBox)) {
                if (param == 13) {
                    if (waitDeadline)
                        Post(40);
                    else
                        ConfirmTotalBox();
                } else if (param == 9) {
                    (totalCount->IsFocused() ? totalMoney : totalCount)->SetFocus();
                }
            } else if (Shown(priceBox)) {
                if (param == 13) {
                    if (waitDeadline)
                        Post(40);
                    else
                        ConfirmPriceBox();
                }
            } else if (param == 9 || (param == 13 && recipient->IsFocused())) {
                // Tab switches between recipient and message. Enter only leads from the recipient
                // to the message; inside the message nothing is done with it here, so it does not
                // move the focus.
                if (recipient->IsFocused()) {
                    recipient->KillFocus();
                    message->SetFocus(true);
                } else if (param == 9) {
                    message->SetFocus(false);
                    recipient->SetFocus();
                }
            }
            return 1;
        case ObjectMessageKind::kServerPacket:
            if (extra == 1 && param) {
                const auto* p = reinterpret_cast<const uint8_t*>(param);
                const int declared = 6 + (p[4] | p[5] << 8);
                const int received = ReceivedPacketLength();
                // The smaller of the two lengths is passed on, so the handlers do not read past
                // what arrived. A declared 106 with 50 received gives 50; if the received length
                // is not known, the declared one is used.
                OnServerPacket(p, received > 0 && received < declared ? received : declared);
            }
            return 1;
        case UiMessageKind::kClick:
            OnButton(static_cast<int>(param));
            return 1;
        case 1077:
            // Opening another parcel during the wait would change currentParcel under the pending
            // action, so it is refused like a button.
            if (waitDeadline) {
                Post(40);
                return 1;
            }
            if (BoxShown(1))
                ShowParcel(NthParcelOfTab(static_cast<int>(param)), currentTab);
            return 1;
        case ObjectMessageKind::kScreenSizeChanged: {
            int nh = 0;
            const int nw = ImageWidth(kParcelNoticeImages[2], &nh);
            const int hh = ImageHeight(kMainHudImage);
            // Only the notice box depends on the screen edges and is placed again here; the other
            // frames keep their position.
            noticeBox->x = UiShell().ScreenWidth() - nw - 56;
            noticeBox->y = UiShell().ScreenHeight() - hh - nh - 16;
            return 1;
        }
        case UiMessageKind::kFrameClosed: {
            // The closed frame is passed on to ShowBox so that its lists, selection and marks are
            // cleaned up as well, just as with the close buttons. This path does not look at the
            // wait, which is why the pending actions check their state again.
            const auto* f = reinterpret_cast<const InterWindow*>(param);
            if (f == mainFrame)
                ShowBox(1, false);
            else if (f == sendBox)
                ShowBox(4, false);
            else if (f == receiveBox)
                ShowBox(2, false);
            else if (f == returnBox)
                ShowBox(3, false);
            return 1;
        }
        default:
            return INTERBASE::OnMessage(kind, param, extra);
    }
}

CLIENT_LINK_TABLE(ParcelWindowLinkSet, ParcelWindowLinks(), npcTalkOpen, endNpcTalk, showInventory,
                  inventoryOpen, hasPouch, placeInventory, chatInputFocus, closeMailWrite,
                  hideAutoPlaySettings);
