/*
 * Builds windows' controls in one call and changes their text, colour and focus afterwards. A
 * frame comes first, since the control builders take the addresses of its x and y and put the
 * finished control in its child list or on its pages. Control kinds that come in several forms
 * share a private builder, which constructs, links and sets up the control; the public function
 * then decides where it is attached. Mouse input takes a separate path: a control is entered with
 * UiShell() as a key handler, independently of the page it is on. The remaining functions correct
 * frame positions and pass typing focus between an edit box and the chat line.
 */
#include "ui/UiHelpers.h"

#include <cstdio>
#include <new>

#include "app/ImeView.h"
#include "framework/Log.h"
#include "ui/ButtonClass.h"
#include "ui/CheckBoxes.h"
#include "ui/EditBox.h"
#include "ui/GageBar.h"
#include "ui/InterPopupMenu.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/InterfaceLinks.h"
#include "ui/TextBox.h"
#include "ui/UiServices.h"
#include "ui/controls/Board.h"
#include "ui/controls/BoxMessage.h"

namespace {

// Drops the fraction, so 10.9 gives 10 and -3.7 gives -3. The value must fit an int, as the cast
// is undefined beyond that range.
int Px(float v) {
    return static_cast<int>(v);  // toward zero
}

// Without a code the control is entered for the left button only; MakeBoard calls this a second
// time to get the right button too.
void Register(INTERBASE* control, int code = UiInputCode::kMouseLeft) {
    UiShell().AddKeyHandler(code, control);
}

// A count of 3 puts the same control on pages 0, 1 and 2; a count of 0 or less puts it on none,
// though it stays registered for input.
void AddToPages(InterWindow* frame, INTERBASE* control, int pageCount) {
    for (int p = 0; p < pageCount; ++p)
        frame->AddControlToPage(p, control);
}

// Shared last step for buttons whatever their constructor. It leaves the page or child list to the
// caller, so a button returned from here is not attached to the frame yet.
ButtonClass* FinishButton(ButtonClass* b, InterWindow* frame, bool lit) {
    // Passes the addresses of the frame's coordinates, not their values, so that the button can
    // follow later moves. The frame must therefore not be null.
    b->LinkParent(&frame->x, &frame->y);
    Register(b);
    b->highlighted = lit;
    b->frame = frame;
    return b;
}

// Takes the button's size from the image file and returns it unattached; CreateImageButton and
// CreateImageButtonOnPages differ only in the pages they add it to.
ButtonClass* ImageButton(INTERBASE* owner, InterWindow* frame, float x, float y, const char* image,
                         int id, uint8_t lit) {
    const int ix = Px(x), iy = Px(y);
    // The texture is loaded here only to find out whether the image can be used; the button itself
    // gets the name. A null name skips the load and, through the short-circuit below, the size
    // query.
    rozu::cTexture* t = image ? UiShell().LoadInterfaceTexture(image, true) : nullptr;
    int w = 0, h = 0;
    if (!t || !UiShell().ImageFileSize(image, &w, &h)) {
        LogLine("%s CAN'T OPEN", image ? image : "");
        // Clears whatever a failed size query may have written, so that both corners fall on (ix,
        // iy).
        w = h = 0;
    }
    ButtonClass* b = new ButtonClass(ix, iy, ix + w, iy + h, owner, id, image);
    return FinishButton(b, frame, lit != 0);
}

// One size serves all three pictures, so over and down images are expected to match the one
// measured.
ButtonClass* ThreeImageButton(INTERBASE* owner, InterWindow* frame, float x, float y,
                              const char* base, const char* over, const char* down, int id) {
    // The first name that is not null, in the order base, over, down, gives the size. If that file
    // cannot be read the later ones are not tried and the button has no area.
    const char* sizing = base ? base : over ? over : down;
    int w = 0, h = 0;
    if (!sizing || !UiShell().ImageFileSize(sizing, &w, &h))
        w = h = 0;
    const int ix = Px(x), iy = Px(y);
    ButtonClass* b =
        ButtonClass::ButtonClassThreeImages(ix, iy, ix + w, iy + h, owner, id, base, over, down);
    return FinishButton(b, frame, false);
}

}  // namespace

void AddFrameKeyHandler(int inputCode, InterWindow* frame) {
    UiShell().AddWindowKeyHandler(inputCode, frame);
}

// Builds a frame from a bitmap name, with no size passed in. The integer switches count as on for
// any value other than 0.
InterWindow* CreateFrameWindow(INTERBASE* owner, float x, float y, const char* bitmap,
                               uint8_t visible, int closeButton, int backFill, int dragBar) {
    InterWindow* f = new InterWindow(Px(x), Px(y), bitmap, owner, true);
    AddFrameKeyHandler(UiInputCode::kMouseLeft, f);
    f->ShowCloseButton(closeButton != 0);
    f->SetBackFill(backFill != 0);
    f->visible = visible ? 1 : 0;
    f->SetDragBar(dragBar != 0);
    // The owner becomes a control of the frame as well as its owner, which CreateFrameWindowRect
    // does not do. A null owner is left out of the list.
    if (owner)
        f->AddControl(owner);
    return f;
}

// Here width and height are truncated by themselves and passed as a size, not turned into corners
// as for buttons.
InterWindow* CreateFrameWindowRect(INTERBASE* owner, float x, float y, float width, float height,
                                   uint8_t visible, int closeButton, int backFill, int dragBar) {
    InterWindow* f = InterWindow::InterWindowBare(Px(x), Px(y), Px(width), Px(height), owner);
    AddFrameKeyHandler(UiInputCode::kMouseLeft, f);
    f->ShowCloseButton(closeButton != 0);
    f->SetBackFill(backFill != 0);
    f->visible = visible ? 1 : 0;
    f->SetDragBar(dragBar != 0);
    return f;
}

ButtonClass* CreateButtonOnPage(INTERBASE* owner, InterWindow* frame, int page, float x, float y,
                                float width, float height, int id) {
    // The far corner is truncated after the addition: x 10.6 and width 20.6 give corners 10 and
    // 31, a span of 21 rather than 20.
    ButtonClass* b =
        ButtonClass::ButtonClassPlain(Px(x), Px(y), Px(x + width), Px(y + height), owner, id);
    FinishButton(b, frame, false);
    frame->AddControlToPage(page, b);
    return b;
}

// The unnamed int is ignored; it only holds its place in the argument list, so callers must still
// pass something before the page.
ButtonClass* CreateButtonImagesOnPage(INTERBASE* owner, InterWindow* frame, float x, float y,
                                      const char* base, const char* over, const char* down, int id,
                                      int, int page) {
    ButtonClass* b = ThreeImageButton(owner, frame, x, y, base, over, down, id);
    frame->AddControlToPage(page, b);
    return b;
}

ButtonClass* CreateButtonImagesOnPages(INTERBASE* owner, InterWindow* frame, int pageCount, float x,
                                       float y, const char* base, const char* over,
                                       const char* down, int id) {
    ButtonClass* b = ThreeImageButton(owner, frame, x, y, base, over, down, id);
    AddToPages(frame, b, pageCount);
    return b;
}

ButtonClass* CreateButton(INTERBASE* owner, InterWindow* frame, float x, float y, float width,
                          float height, const char* image, int id, uint8_t lit) {
    ButtonClass* b = new ButtonClass(Px(x), Px(y), Px(x + width), Px(y + height), owner, id, image);
    // Sets the size from the truncated width and height, which can be one less than the distance
    // between the corners: x 10.6 and width 20.6 give corners 21 apart but a width of 20.
    b->width = Px(width);
    b->height = Px(height);
    FinishButton(b, frame, lit != 0);
    frame->AddControl(b);
    return b;
}

ButtonClass* CreateImageButton(INTERBASE* owner, InterWindow* frame, float x, float y,
                               const char* image, int id, uint8_t lit, int page) {
    ButtonClass* b = ImageButton(owner, frame, x, y, image, id, lit);
    frame->AddControlToPage(page, b);
    return b;
}

ButtonClass* CreateImageButtonOnPages(INTERBASE* owner, InterWindow* frame, int pageCount, float x,
                                      float y, const char* image, int id, uint8_t lit) {
    ButtonClass* b = ImageButton(owner, frame, x, y, image, id, lit);
    AddToPages(frame, b, pageCount);
    return b;
}

// Changes the caller's x and y in place, each axis on its own, and leaves an axis alone when the
// frame ends before that edge.
void KeepSavedPlaceOnScreen(int& x, int& y, int width, int height) {
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    // Touching the edge already counts: on a screen 800 wide, a frame 200 wide at x 600 moves to
    // 590 and ends at 790, while at x 599 it stays.
    if (x + width >= sw)
        x = sw - width - 10;
    if (y + height >= sh)
        y = sh - height - 50;
}

// Works on a live frame, so controls linked to its coordinates go with it. Unlike
// KeepSavedPlaceOnScreen it leaves no margin.
void PullFrameOnScreen(InterWindow* frame, int width, int height) {
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    // A frame ending exactly at the edge is left where it is: with a screen 800 wide and a width
    // of 200, x 600 stays and x 700 becomes 600.
    if (frame->x + width > sw)
        frame->x = sw - width;
    if (frame->y + height > sh)
        frame->y = sh - height;
}

// Does its own linking and registering instead of using FinishButton, so the highlighted flag
// keeps the value the constructor gave it. An empty page list leaves the button registered but on
// no page.
ButtonClass* CreateSizedButton(INTERBASE* owner, InterWindow* frame, int x, int y,
                               const char* image, int id, std::initializer_list<int> pages) {
    // The result of the size query is not tested; these zeros are what give a button without area
    // when the query writes nothing.
    int w = 0, h = 0;
    UiShell().ImageFileSize(image, &w, &h);
    auto* b = new ButtonClass(x, y, x + w, y + h, owner, id, image);
    b->frame = frame;
    b->LinkParent(&frame->x, &frame->y);
    for (int p : pages)
        frame->AddControlToPage(p, b);
    Register(b);
    return b;
}

// Takes corners, not a position and a size: x2 and y2 are absolute within the frame, as
// AddImagePageButton works them out from x + w and y + h.
ButtonClass* AddPageButton(OBJECT* owner, InterWindow* frame, int page, int id, int x1, int y1,
                           int x2, int y2, const char* image) {
    auto* b = new ButtonClass(x1, y1, x2, y2, owner, id, image);
    b->frame = frame;
    b->LinkParent(&frame->x, &frame->y);
    frame->AddControlToPage(page, b);
    Register(b);
    b->SetShow(true);
    return b;
}

ButtonClass* AddImagePageButton(OBJECT* owner, InterWindow* frame, int page, int id, int x, int y,
                                const char* image) {
    int h = 0;
    // The width is the return value and the height comes back through the pointer, so this call
    // has to finish before h is used below.
    const int w = ImageWidth(image, &h);
    return AddPageButton(owner, frame, page, id, x, y, x + w, y + h, image);
}

// Collects the arguments in a settings structure for the menu's constructor. The menu is neither
// registered for input nor added to the frame here; the caller gets only the pointer.
NameSpace_PopupMenu::InterPopupMenu* CreatePopupMenu(INTERBASE* owner, InterWindow* frame, float x,
                                                     float y, float width, float height,
                                                     float itemWidth, float itemHeight,
                                                     int anchorRows, int rightClickOpens,
                                                     int openAtAnchor, float anchorOffsetX,
                                                     float anchorOffsetY) {
    NameSpace_PopupMenu::PopupMenuSettings s;
    s.x = Px(x);
    s.y = Px(y);
    s.width = Px(width);
    s.height = Px(height);
    // A null frame is accepted here, unlike in the other builders: the menu then gets null
    // coordinate pointers instead of the addresses of a frame's x and y.
    s.frameX = frame ? &frame->x : nullptr;
    s.frameY = frame ? &frame->y : nullptr;
    s.frame = frame;
    s.owner = owner;
    s.itemWidth = Px(itemWidth);
    s.itemHeight = Px(itemHeight);
    s.anchorColumns = 1;
    s.anchorRows = anchorRows;
    s.columnGap = s.rowGap = 0;
    s.openAtAnchor = static_cast<uint8_t>(openAtAnchor != 0);
    s.anchorOffsetX = Px(anchorOffsetX);
    s.anchorOffsetY = Px(anchorOffsetY);
    s.rightClickOpens = static_cast<uint8_t>(rightClickOpens != 0);
    s.border = 1;
    s.flags = NameSpace_PopupMenu::kReportChoices;
    // The nothrow form returns null when memory runs out, so callers must test the result; the
    // other builders use plain new, which throws.
    return new (std::nothrow) NameSpace_PopupMenu::InterPopupMenu(s);
}

namespace {

// Leaves the box registered for the left button but unattached; CreateEditBox and
// CreateEditBoxOnPage each choose where it goes.
EditBox* MakeEditBox(INTERBASE* owner, InterWindow* frame, float x, float y, float width,
                     float height, int maxLength, int mode) {
    auto* box = new EditBox(Px(x), Px(y), Px(width), Px(height), owner, mode);
    box->LinkParent(&frame->x, &frame->y);
    Register(box);
    box->SetTextColor(false);
    box->SetMaxLength(maxLength);
    box->ClearText();
    return box;
}

// Does not register the box for the mouse, in contrast to MakeEditBox.
TextBox* MakeTextBox(INTERBASE* owner, InterWindow* frame, float x, float y, float width,
                     float height, const char* text, uint32_t format) {
    auto* box = new TextBox(Px(x), Px(y), format, Px(width), Px(height), owner);
    box->LinkParent(&frame->x, &frame->y);
    box->SetText(text);
    return box;
}

}  // namespace

EditBox* CreateEditBox(INTERBASE* owner, InterWindow* frame, float x, float y, float width,
                       float height, int maxLength, int mode) {
    EditBox* box = MakeEditBox(owner, frame, x, y, width, height, maxLength, mode);
    frame->AddControl(box);
    return box;
}

EditBox* CreateEditBoxOnPage(INTERBASE* owner, InterWindow* frame, int page, float x, float y,
                             float width, float height, int maxLength, int mode) {
    EditBox* box = MakeEditBox(owner, frame, x, y, width, height, maxLength, mode);
    frame->AddControlToPage(page, box);
    return box;
}

// Takes whole pixels, so nothing is truncated. The slider receives the frame in its constructor
// and is linked to the frame's coordinates as well.
SliderCtrl* CreateSliderCtrl(INTERBASE* owner, InterWindow* frame, int page, int x, int y,
                             int width, int height, uint32_t orientation, int step) {
    auto* slider = new SliderCtrl(x, y, width, height, orientation, owner, frame);
    slider->LinkParent(&frame->x, &frame->y);
    Register(slider);
    slider->SetPos(0);
    slider->Enable(true);
    slider->SetStep(step);
    slider->visible = 1;
    frame->AddControlToPage(page, slider);
    return slider;
}

// The label is not registered for the mouse. It goes into the frame's general child list, not onto
// a numbered page.
InterSTATIC* CreateStatic(INTERBASE* owner, InterWindow* frame, float x, float y, float width,
                          float height, const char* text, uint32_t format, uint32_t textColor,
                          uint32_t shadowColor, uint8_t flag) {
    auto* label = new InterSTATIC(Px(x), Px(y), format, Px(width), Px(height), owner, false, flag);
    label->LinkParent(&frame->x, &frame->y);
    label->SetText(text, true);
    label->SetTextColorValue(textColor);
    label->SetShadowColorValue(shadowColor);
    frame->AddControl(label);
    return label;
}

// Passes the frame to the constructor and makes no mouse registration of its own, unlike the edit
// box builders.
InterTextInput* CreateTextInput(INTERBASE* owner, InterWindow* frame, float x, float y, float width,
                                float height, int maxLength) {
    auto* input = new InterTextInput(Px(x), Px(y), Px(width), Px(height), frame, owner);
    input->LinkParent(&frame->x, &frame->y);
    input->SetMaxLength(maxLength);
    frame->AddControl(input);
    return input;
}

TextBox* CreateTextBox(INTERBASE* owner, InterWindow* frame, float x, float y, float width,
                       float height, const char* text, uint32_t format, int page) {
    TextBox* box = MakeTextBox(owner, frame, x, y, width, height, text, format);
    frame->AddControlToPage(page, box);
    return box;
}

TextBox* CreateTextBoxOnPages(INTERBASE* owner, InterWindow* frame, int pageCount, float x, float y,
                              float width, float height, const char* text, uint32_t format) {
    TextBox* box = MakeTextBox(owner, frame, x, y, width, height, text, format);
    AddToPages(frame, box, pageCount);
    return box;
}

InterTextOutput* CreateTextOutput(INTERBASE* owner, InterWindow* frame, float x, float y,
                                  float width, float height) {
    auto* output =
        new InterTextOutput(Px(x), Px(y), Px(width), Px(height), 0, frame, owner, 0, true, true, 0);
    output->LinkParent(&frame->x, &frame->y);
    frame->AddControl(output);
    return output;
}

// FormatStaticText ends here with its finished text, so this must not interpret percent signs a
// second time.
void SetStaticText(InterSTATIC* label, bool split, const char* text) {
    if (!label)
        return;
    char bounded[kStaticFormatSize];
    // Copying through "%s" keeps percent signs in the text literal. Longer text is cut at 259
    // bytes plus the terminator, and null becomes an empty text.
    std::snprintf(bounded, sizeof bounded, "%s", text ? text : "");
    label->SetText(bounded, split);
}

// Returns 1 once the colour is set, so a caller can tell a missing label from a changed one.
int SetStaticColor(InterSTATIC* label, uint32_t argb) {
    if (!label)
        return 0;
    label->SetTextColorValue(argb);
    return 1;
}

// A null box returns before anything changes, so the chat line keeps both its focus and its flag.
void FocusEditBox(EditBox* box, uint8_t enterMode) {
    if (!box)
        return;
    box->SetFocus();
    // Without an IME only this flag is skipped; the chat line is still told to stop claiming
    // typing.
    if (IME* ime = TheIme())
        ime->chatEnter = enterMode;
    ChatWindowLinks().SetChatInputFlag(0);
}

// Undoes FocusEditBox. The box gives up its focus before the chat line takes it, and a null box
// leaves the chat line untouched too.
void UnfocusEditBox(EditBox* box) {
    if (!box)
        return;
    box->KillFocus();
    ChatWindowLinks().FocusInput();
    if (IME* ime = TheIme())
        ime->chatEnter = 1;
    ChatWindowLinks().SetChatInputFlag(1);
}

namespace {

// Attaches the board to no list: CreateBoard returns it like that, and CreateBoardOnPage adds it
// to one page. The widths array must hold an entry for each of the count columns.
Board* MakeBoard(INTERBASE* owner, InterWindow* frame, float x, float y, float width, float height,
                 const int* widths, int count, int rowHeight, uint32_t format) {
    auto* board = new Board(Px(x), Px(y), Px(width), Px(height), owner, false);
    board->LinkParent(&frame->x, &frame->y);
    Register(board, UiInputCode::kMouseLeft);
    Register(board, UiInputCode::kMouseRight);
    board->SetColumns(frame, count, widths, rowHeight);
    // Stops at kBoardColumns even if count is larger, so the writes stay within that many columns;
    // all of them get the same format.
    for (int c = 0; c < count && c < kBoardColumns; ++c)
        board->columnFormats[c] = format;
    board->separatorAbove = true;
    return board;
}

GageBar* MakeGage(INTERBASE* owner, InterWindow* frame, float x, float y, float width, float height,
                  const char* image, uint64_t value, uint64_t maximum, bool withLabel) {
    auto* gage = new GageBar(Px(x), Px(y), Px(width), Px(height), withLabel, image, owner, false);
    gage->LinkParent(&frame->x, &frame->y);
    // The gauge takes signed numbers, so value and maximum must not exceed the largest int64_t;
    // anything above would arrive negative.
    gage->SetValue(static_cast<int64_t>(value), static_cast<int64_t>(maximum));
    return gage;
}

}  // namespace

Board* CreateBoard(INTERBASE* owner, InterWindow* frame, float x, float y, float width,
                   float height, const int* columnWidths, int columnCount, int rowHeight,
                   uint32_t columnFormat) {
    return MakeBoard(owner, frame, x, y, width, height, columnWidths, columnCount, rowHeight,
                     columnFormat);
}

Board* CreateBoardOnPage(INTERBASE* owner, InterWindow* frame, int page, float x, float y,
                         float width, float height, const int* columnWidths, int columnCount,
                         int rowHeight, uint32_t columnFormat) {
    Board* board = MakeBoard(owner, frame, x, y, width, height, columnWidths, columnCount,
                             rowHeight, columnFormat);
    frame->AddControlToPage(page, board);
    return board;
}

// The box gets its frame through attachedFrame rather than LinkParent. Width and scrollBarX are
// already whole pixels; only x and y are truncated.
BoxMessage* CreateBoxMessage(INTERBASE* owner, InterWindow* frame, float x, float y, int scrollBarX,
                             int width, int lines, bool growsDown) {
    auto* box = new BoxMessage(Px(x), Px(y), width, lines, growsDown, owner);
    Register(box);
    box->attachedFrame = frame;
    // The box may have no slider, hence the test. Only the x offset and the width are replaced; y
    // and height are passed back as the slider already has them.
    if (SliderCtrl* slider = box->Slider()) {
        slider->SetRect(scrollBarX, slider->y, 14, slider->height);
        slider->SetStep(0);
    }
    frame->AddControl(box);
    // The slider is added to the frame as a control of its own, after the box.
    if (box->Slider())
        frame->AddControl(box->Slider());
    return box;
}

// The constructor takes a position and a size here, not two corners as for buttons. The check
// state is set after the box has been registered and before the frame receives it.
CheckBoxClass* CreateCheckBox(INTERBASE* owner, InterWindow* frame, float x, float y, float width,
                              float height, const char* image, int id, int groupId, bool checked) {
    auto* box =
        new CheckBoxClass(Px(x), Px(y), Px(width), Px(height), owner, id, groupId, image, 0);
    box->LinkParent(&frame->x, &frame->y);
    Register(box);
    box->SetCheck(checked);
    box->frame = frame;
    frame->AddControl(box);
    return box;
}

GageBar* CreateGageBarChild(INTERBASE* owner, InterWindow* frame, float x, float y, float width,
                            float height, const char* image, uint64_t value, uint64_t maximum,
                            bool withLabel) {
    GageBar* gage = MakeGage(owner, frame, x, y, width, height, image, value, maximum, withLabel);
    frame->AddControl(gage);
    return gage;
}

// The same gauge object is shared by the first pageCount pages, so one SetValue on the returned
// pointer serves them all.
GageBar* CreateGageBarOnPages(INTERBASE* owner, InterWindow* frame, int pageCount, float x, float y,
                              float width, float height, const char* image, uint64_t value,
                              uint64_t maximum, bool withLabel) {
    GageBar* gage = MakeGage(owner, frame, x, y, width, height, image, value, maximum, withLabel);
    AddToPages(frame, gage, pageCount);
    return gage;
}
