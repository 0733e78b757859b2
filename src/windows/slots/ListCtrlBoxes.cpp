// The number and confirm boxes of a grid: built hidden by the grid or its owner, opened with a
// pending kind, closed on OK, cancel or bad typing; the use-confirm box keeps one item use and
// the request-confirm box a whole request until the player agrees.
#include <cstdio>
#include <cstring>

#include "app/ImeView.h"
#include "framework/MsgTable.h"
#include "ui/ButtonClass.h"
#include "ui/EditBox.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace {

constexpr const char* kCountImage = "..\\datas\\interface\\DATA\\input_box_count.bmp";
constexpr const char* kTotalImage = "..\\datas\\interface\\DATA\\input_box_total.bmp";
constexpr const char* kPriceImage = "..\\datas\\interface\\DATA\\input_box_price.bmp";
constexpr const char* kBrownImage = "..\\datas\\interface\\DATA\\msg_box_brown.bmp";
constexpr const char* kNoneImage = "..\\datas\\interface\\DATA\\msg_box_none.bmp";
constexpr const char* kOkImage = "..\\datas\\interface\\DATA\\npc_collate_btn.bmp";
constexpr const char* kCancelImage = "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp";
constexpr const char* kCloseImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";
// Code 120 is the left mouse press in OnClick's terms. The frames and buttons built here are all
// registered under it, while the confirm boxes A, B and C add further codes for their OK buttons.
constexpr int kKeyGroup = 120;
constexpr int kRightAligned = 2;

// The number boxes and confirm boxes A and C pass 0 when they open, and CloseInputBoxes passes 1
// to give the focus back. Without an interface manager the query is skipped.
void ChatFocus(int take) {
    if (g_pIFManager)
        g_pIFManager->Query(InterfaceWindowSlot::kInterChat, InterfaceQuery::kChatInputFocus,
                            take);
}

// Ends the composed text at its first byte and zeroes the length and caret in both units, so none
// of the four counters points past the empty string. The view is refreshed only after that, so it
// shows the cleared state.
void EmptyImeBuffer() {
    if (CImeView* ime = TheImeView()) {
        ime->text[0] = '\0';
        ime->length = ime->caret = ime->lengthChars = ime->caretChars = 0;
        if (IME* view = TheIme())
            view->UpdateView(true);
    }
}

// The frame starts hidden, both by its own flag and, when there is a window manager, through
// HideWindow. It appears only when one of the opening methods calls ShowFrame.
InterWindow* NewFrame(int x, int y, const char* image, OBJECT* owner) {
    auto* frame = new InterWindow(x, y, image, owner, false);
    frame->SetKeyRegistered(true);
    UiShell().AddKeyHandler(kKeyGroup, frame);
    frame->SetBackFill(false);
    frame->ShowCloseButton(false);
    frame->visible = 0;
    if (WindowManager* wm = TheWindowManager())
        wm->HideWindow(frame);
    return frame;
}

// The clickable size is taken from the picture, so a replaced image changes the button's rectangle
// without a change here. The owner receives the id, which is how one grid tells the buttons of its
// boxes apart.
ButtonClass* NewButton(InterWindow* frame, OBJECT* owner, int id, int bx, int by,
                       const char* image) {
    const int w = ImageWidth(image), h = ImageHeight(image);
    auto* b = new ButtonClass(bx, by, bx + w, by + h, owner, id, image);
    b->frame = frame;
    // bx and by are relative to the frame. The link goes to the frame's own x and y, so Recentre
    // has to move only the frame.
    b->LinkParent(&frame->x, &frame->y);
    frame->AddControl(b);
    UiShell().AddKeyHandler(kKeyGroup, b);
    return b;
}

InterSTATIC* NewText(InterWindow* frame, OBJECT* owner, int tx, int ty, int w, int h,
                     uint32_t format, bool wrap) {
    auto* t = new InterSTATIC(tx, ty, format, w, h, owner, wrap, 0);
    t->LinkParent(&frame->x, &frame->y);
    frame->AddControl(t);
    return t;
}

// x when the picture fits to the right of it, else centred.
int FitOrCentre(int x, const char* image) {
    const int w = ImageWidth(image), sw = UiShell().ScreenWidth();
    // The comparison is strict, so a picture that would end exactly at the screen edge is centred
    // too. With a picture 232 wide and x 600, a 1024 screen keeps 600 because 832 fits, while an
    // 800 screen gives (800 - 232) / 2 = 284.
    return x + w < sw ? x : (sw - w) / 2;
}

}  // namespace

// ---- construction -----------------------------------------------------------------------------

void ListCtrl::BuildNumberBox(GridNumberBox& box, int bx, int by, bool total, bool price) {
    // The price flag wins over the total flag, and with both false the count box is built. The
    // image is kept in the box because Recentre needs its width later.
    box.image = price ? kPriceImage : total ? kTotalImage : kCountImage;
    box.frame = NewFrame(FitOrCentre(bx, box.image), by, box.image, this);
    if (price) {
        box.frame->SetDragBar(false);
        box.edit = new EditBox(63, 100, 100, 16, this, EditMode::kText);
    } else {
        box.edit = new EditBox(58, 78, 116, 13, this, EditMode::kText);
    }
    box.edit->LinkParent(&box.frame->x, &box.frame->y);
    box.frame->AddControl(box.edit);
    if (price) {
        box.ok = NewButton(box.frame, this, GridButton::kPriceOk, 65, 221, kOkImage);
        box.cancel = NewButton(box.frame, this, GridButton::kPriceCancel, 131, 221, kCancelImage);
        // The price box ends here, so its three text members stay null. That is why opening and
        // closing test each text before clearing it.
        return;
    }
    // The total box has one more text line at 131, which pushes the weight and capacity line down
    // to 184 and the buttons from 221 to 280.
    const int textY = total ? 184 : 131;
    if (total) {
        box.totalText = NewText(box.frame, this, 58, 131, 116, 13, 0, false);
        box.totalText->SetText("0", false);
    }
    box.weightText = NewText(box.frame, this, 58, textY, 52, 13, kRightAligned, false);
    box.capacityText = NewText(box.frame, this, 116, textY, 58, 13, 0, false);
    const int buttonY = total ? 280 : 221;
    box.ok = NewButton(box.frame, this, total ? GridButton::kTotalOk : GridButton::kCountOk, 64,
                       buttonY, kOkImage);
    box.cancel = NewButton(box.frame, this,
                           total ? GridButton::kTotalCancel : GridButton::kCountCancel, 130,
                           buttonY, kCancelImage);
}

// A box is built once. A later call keeps the existing box and ignores the new position.
void ListCtrl::CreateCountInputBox(int bx, int by) {
    if (!countBox.frame)
        BuildNumberBox(countBox, bx, by, false, false);
}
void ListCtrl::CreateTotalInputBox() {
    if (!totalBox.frame)
        BuildNumberBox(totalBox, 600, 300, true, false);
}
void ListCtrl::CreatePriceInputBox() {
    if (!priceBox.frame)
        BuildNumberBox(priceBox, 600, 300, false, true);
}

// Shared builder of the confirm boxes. The close button gets the same id as cancel, so both give
// the same answer; without the close flag that member stays null.
void ListCtrl::BuildConfirm(GridConfirmBox& box, int text2, int okId, int cancelId, bool close,
                            const char* image, bool centreVertically, int closeX, int cancelX) {
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    const int bx = (sw - ImageWidth(image)) / 2;
    const int by = centreVertically ? (sh - ImageHeight(image)) / 2 : 95;
    box.frame = NewFrame(bx, by, image, this);
    box.frame->SetDragBar(false);
    box.text = NewText(box.frame, this, 5, centreVertically ? 55 : 50, 287, 114,
                       UiTextFormat::kCenter, true);
    // A text number of 0 leaves the box blank, and the text is set afterwards: at once for the
    // quest box, on opening for the use and request boxes.
    if (text2 > 0) {
        char line[1100];
        std::snprintf(line, sizeof line, "%s\n%s\n", MainText(349), MainText(text2));
        box.text->SetText(line, false);
    }
    box.ok = NewButton(box.frame, this, okId, 94, 167, kOkImage);
    box.cancel = NewButton(box.frame, this, cancelId, cancelX, 167, kCancelImage);
    if (close)
        box.close = NewButton(box.frame, this, cancelId, closeX, 3, kCloseImage);
}

void ListCtrl::CreateThirdConfirmBox() {
    if (boxA.frame)
        return;
    BuildConfirm(boxA, 350, GridButton::kConfirmAOk, GridButton::kConfirmACancel, true,
                 kBrownImage, false, 278, 157);
    // The OK button also listens to two codes besides the mouse press, so this box can be
    // confirmed without a click.
    UiShell().AddKeyHandler(28, boxA.ok);
    UiShell().AddKeyHandler(156, boxA.ok);
}

void ListCtrl::CreateSecondConfirmBox() {
    if (boxB.frame)
        return;
    BuildConfirm(boxB, 2654, GridButton::kConfirmBOk, GridButton::kConfirmBCancel, true,
                 kBrownImage, false, 278, 157);
    UiShell().AddKeyHandler(28, boxB.ok);
    UiShell().AddKeyHandler(156, boxB.ok);
}

void ListCtrl::CreateConfirmBox() {
    if (boxC.frame)
        return;
    BuildConfirm(boxC, 348, GridButton::kConfirmCOk, GridButton::kConfirmCCancel, true,
                 kBrownImage, false, 278, 157);
    UiShell().AddKeyHandler(28, boxC.ok);
    UiShell().AddKeyHandler(156, boxC.ok);
}

void ListCtrl::CreateQuestPageConfirmBox() {
    if (questBox.frame)
        return;
    BuildConfirm(questBox, 0, GridButton::kQuestOk, GridButton::kQuestCancel, false, kBrownImage,
                 false, 0, 157);
    // Shifts the OK button one pixel left of the shared layout, from 94 to 93, and keeps its size.
    questBox.ok->SetRect(93, 167, 93 + questBox.ok->width, 167 + questBox.ok->height);
    char line[600];
    std::snprintf(line, sizeof line, "%s\n", MainText(3336));
    questBox.text->SetText(line, false);
}

void ListCtrl::CreateUseConfirmBox() {
    if (useBox.frame)
        return;
    BuildConfirm(useBox, 0, GridButton::kUseOk, GridButton::kUseCancel, true, kNoneImage, true,
                 279, 160);
    pendingUse = {};
}

void ListCtrl::CreateRequestConfirmBox() {
    if (requestBox.frame)
        return;
    BuildConfirm(requestBox, 0, GridButton::kRequestOk, GridButton::kRequestCancel, true,
                 kBrownImage, false, 278, 157);
    // The buffer is allocated together with the frame, and OpenRequestConfirmBox uses both
    // directly, so the owner must call this before any request is opened.
    storedRequest = std::make_unique<uint8_t[]>(kStoredRequestSize);
    std::memset(storedRequest.get(), 0, kStoredRequestSize);
    storedRequestLength = 0;
}

// ---- opening ----------------------------------------------------------------------------------

void ListCtrl::OpenNumberBox(GridNumberBox& box, uint64_t id, int kind, bool keepFocusFlag) {
    // Kind 0 means that nothing is pending, so it cannot open a box. The kind is stored in one
    // byte and must therefore lie in 1 to 255.
    if (!box.frame || kind == 0)
        return;
    box.pending = 1;
    pendingKind = static_cast<uint8_t>(kind);
    ShowFrame(box.frame, true);
    boxContext = id;
    GridInputBoxOpen = 1;
    ChatFocus(0);
    box.edit->ClearText();
    box.edit->SetFocus();
    for (InterSTATIC* t : {box.totalText, box.weightText, box.capacityText})
        if (t)
            t->SetText("", false);
    // Only the count box passes false, so its edit box has the focus flag cleared after SetFocus;
    // the total and price boxes leave it alone.
    if (!keepFocusFlag)
        box.edit->SetFocusFlag(false);
    // Remembers the interface frame of the opening, which lets an input of that same frame be told
    // from a later one.
    openingFrame = InterfaceFrameCounter;
}

void ListCtrl::OpenCountInputBox(uint32_t low, uint32_t high, int, int kind) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 2 give 4294967298.
    OpenNumberBox(countBox, (static_cast<uint64_t>(high) << 32) | low, kind, false);
}

void ListCtrl::OpenTotalInputBox(uint32_t low, uint32_t high, int, int kind) {
    // Repeats the test of OpenNumberBox so that the input mode is not switched when no box opens.
    if (!totalBox.frame || kind == 0)
        return;
    OpenNumberBox(totalBox, (static_cast<uint64_t>(high) << 32) | low, kind, true);
    if (IME* ime = TheIme())
        ime->mode = kImeModeNumber;
}

void ListCtrl::OpenPriceInputBox(uint32_t low, uint32_t high, int, int kind) {
    if (!priceBox.frame || kind == 0)
        return;
    OpenNumberBox(priceBox, (static_cast<uint64_t>(high) << 32) | low, kind, true);
    if (IME* ime = TheIme())
        ime->mode = kImeModeText;
}

void ListCtrl::OpenThirdConfirmBox(uint32_t low, uint32_t high, int, int kind) {
    if (!boxA.frame)
        return;
    // Both halves of the id must match. The id only chooses the first line of the text, which is
    // rewritten on each opening so that an earlier item's wording does not remain.
    const bool special = low == 1000000306u && high == 0;
    char line[1100];
    std::snprintf(line, sizeof line, "%s\n%s\n", MainText(special ? 4117 : 349), MainText(350));
    boxA.text->SetText(line, false);
    pendingKind = static_cast<uint8_t>(kind);
    ShowFrame(boxA.frame, true);
    GridInputBoxOpen = 1;
    ChatFocus(0);
    EmptyImeBuffer();
    openingFrame = InterfaceFrameCounter;
}

void ListCtrl::OpenConfirmBox(int, int, int, int kind) {
    if (!boxC.frame)
        return;
    pendingKind = static_cast<uint8_t>(kind);
    ShowFrame(boxC.frame, true);
    GridInputBoxOpen = 1;
    ChatFocus(0);
    EmptyImeBuffer();
    openingFrame = InterfaceFrameCounter;
}

// Takes ownership of the item once the box opens. If the box was not built or is already showing,
// the method returns without taking it, and the item remains the caller's.
void ListCtrl::OpenSecondConfirmBox(ItemClass* item, int32_t value1, int32_t value2) {
    if (!boxB.frame || boxB.frame->visible)
        return;
    ShowFrame(boxB.frame, true);
    // The same pointer may be handed in again; deleting it then would leave keptItem pointing at
    // freed memory.
    if (keptItem != item)
        delete keptItem;
    keptItem = item;
    keptValue1 = value1;
    keptValue2 = value2;
    pendingKind = 18;
    GridInputBoxOpen = 1;
}

void ListCtrl::ShowUseConfirm(int textNumber, uint8_t show) {
    if (!useBox.frame)
        return;  // the owner never built the box: nothing to show
    // Text number 0 or show 0 hides the box and empties its text, which is how OnUseConfirmButton
    // closes it with (0, 0).
    if (textNumber && show) {
        ShowFrame(useBox.frame, true);
        useBox.frame->visible = show;
        useBox.text->SetText(MainText(textNumber), false);
    } else {
        ShowFrame(useBox.frame, false);
        useBox.text->SetText("", false);
    }
}

void ListCtrl::OpenRequestConfirmBox(const char* text, const char* second, const void* packet,
                                     int length) {
    // A request already on screen keeps its text and bytes and the new one is dropped, so the
    // player's answer belongs to the question shown.
    if (requestBox.frame->visible)
        return;
    char line[1100];
    if (second)
        std::snprintf(line, sizeof line, "%s\n%s\n", text ? text : "", second);
    else
        std::snprintf(line, sizeof line, "%s\n", text ? text : "");
    requestBox.text->SetText(line, false);
    // The stored copy never takes more than its buffer holds.
    const int n = !packet || length < 0 ? 0 : length > kStoredRequestSize ? kStoredRequestSize
                                                                         : length;
    // Clearing the whole buffer first keeps the tail of a longer earlier request from surviving
    // behind a shorter one.
    std::memset(storedRequest.get(), 0, kStoredRequestSize);
    if (n)
        std::memcpy(storedRequest.get(), packet, static_cast<size_t>(n));
    storedRequestLength = n;
    ShowFrame(requestBox.frame, true);
    // -1 ends the list of marked slots. The array starts as zeros and 0 is a real slot, so the
    // reset is needed, and slots must be marked after this call, not before.
    for (int32_t& m : markedSlots)
        m = -1;
}

// ---- closing ----------------------------------------------------------------------------------

void ListCtrl::CloseInputBoxes() {
    // Closes the number boxes and confirm boxes A, B and C whichever is open, and copes with boxes
    // that were never built. The use, request and quest boxes are left alone.
    for (GridNumberBox* box : {&countBox, &totalBox, &priceBox}) {
        box->pending = 0;
        if (!box->frame)
            continue;
        ShowFrame(box->frame, false);
        box->edit->KillFocus();
        box->edit->ClearText();
        for (InterSTATIC* t : {box->totalText, box->weightText, box->capacityText})
            if (t)
                t->SetText("", false);
    }
    for (GridConfirmBox* box : {&boxA, &boxB, &boxC})
        if (box->frame)
            ShowFrame(box->frame, false);
    // The pending kind is lost here and the kept item is freed below, so a confirmation must read
    // the kind, and take the item and null keptItem, before it closes the boxes.
    pendingKind = 0;
    GridInputBoxOpen = 0;
    ChatFocus(1);
    // The second confirm box's copy lives only while that box asks: a box closed without
    // placing it leaves nobody to place or free it.
    delete keptItem;
    keptItem = nullptr;
}

void ListCtrl::ClearRequestMarks() {
    ShowFrame(requestBox.frame, false);
    ListCtrl* bag = FindGrid(GridList::kBag);
    for (int32_t slot : markedSlots) {
        // Marks fill the array from the front, so the first -1 ends the walk: 4, 9, -1 clears bag
        // slots 4 and 9.
        if (slot == -1)
            break;
        // The bag may be absent and a slot may since have become empty or hold something other
        // than an item; each case gives null and is passed over.
        if (auto* item = bag ? dynamic_cast<ItemClass*>(bag->At(slot)) : nullptr)
            item->inUseMark = 0;
    }
}

void ListCtrl::CloseRequestConfirmBox() {
    if (requestBox.frame && requestBox.frame->visible) {
        ShowFrame(requestBox.frame, false);
        ClearRequestMarks();
    }
}

void ListCtrl::OnUseConfirmButton(int buttonId) {
    if (buttonId == GridButton::kUseOk) {
        ShowUseConfirm(0, 0);
        uint8_t p[34] = {};
        p[2] = 58;
        p[4] = 28;
        p[6] = static_cast<uint8_t>(pendingUse.bagKind);
        p[7] = static_cast<uint8_t>(pendingUse.slot);
        // The id goes out lowest byte first into bytes 10 to 17: 2000000000 becomes 00 94 35 77 in
        // hexadecimal, then four zeros. The extra value follows the same order in bytes 22 to 25,
        // and bytes not written stay zero.
        for (int i = 0; i < 8; ++i)
            p[10 + i] = static_cast<uint8_t>(pendingUse.itemId >> (8 * i));
        for (int i = 0; i < 4; ++i)
            p[22 + i] = static_cast<uint8_t>(pendingUse.extra >> (8 * i));
        SendGridRequest(p, sizeof p);
    } else if (buttonId == GridButton::kUseCancel) {
        ShowUseConfirm(0, 0);
    }
    // Any button drops the kept use, so a later OK cannot send it again. This must stay after the
    // send, which reads it.
    pendingUse = {};
}

void ListCtrl::Recentre() {
    const int sw = UiShell().ScreenWidth();
    for (GridNumberBox* box : {&countBox, &totalBox, &priceBox}) {
        if (!box->frame)
            continue;
        const int w = ImageWidth(box->image);
        // The same edge rule as FitOrCentre. The centred value lasts only on a screen 800 wide,
        // because at other widths the next step sets x to 600.
        if (box->frame->x + w >= sw)
            box->frame->x = (sw - w) / 2;
        if (sw != 800)
            box->frame->x = 600;
    }
    for (GridConfirmBox* box : {&boxA, &boxC})
        if (box->frame) {
            // The same position BuildConfirm gave these boxes, computed again for the current
            // screen width; their text and buttons follow through the parent links.
            box->frame->x = (sw - ImageWidth(kBrownImage)) / 2;
            box->frame->y = 95;
        }
}
