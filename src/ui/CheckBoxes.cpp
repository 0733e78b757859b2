/*
 * Draws and runs three selection controls, all driven through OnMessage: draw messages paint them
 * on given passes, press messages change their state, and ComboBox also follows the mouse on
 * update messages. CCheckBaks and CheckBoxClass tell their owner about an accepted click by
 * message, while ComboBox sends its owner nothing and raises changed instead. The controls meet in
 * one shared flag, ComboListOpen: an open combo list sets it, and CheckBoxClass refuses presses
 * while it is set, so a click on a list row does not also check a box lying beneath it.
 */
#include "ui/CheckBoxes.h"

#include <cstdlib>
#include <cstring>

#include "app/Cursor.h"
#include "framework/Log.h"
#include "framework/ObjectMessage.h"
#include "ui/BoundedCopy.h"
#include "ui/ButtonClass.h"
#include "ui/ControlPlacement.h"
#include "ui/InterWindow.h"
#include "ui/InterfaceLinks.h"
#include "ui/ToolTipRender.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"

namespace {

// A null path gives a null texture without asking the shell, which is how a control is created
// with some of its images left out.
rozu::cTexture* Load(const char* path) {
    return path ? UiShell().LoadInterfaceTexture(path, true) : nullptr;
}

using uitext::CopyBounded;

// The cursor's list-hover flag; a process without the game's cursor keeps one of its own.
uint8_t& ListHover() {
    static uint8_t none = 0;
    Cursor* c = TheCursor();
    return c ? c->listHover : none;
}

// One flag serves all combo boxes and does not say which box set it, so a box must also test its
// own open member before acting on it.
bool g_comboOpen = false;

}  // namespace

bool& ComboListOpen() {
    return g_comboOpen;
}

// ---- CCheckBaks -----------------------------------------------------------------------------

CCheckBaks::CCheckBaks() {
    classId = kImageToggleClassId;
    layer = 19;
}

// The rectangle starts at the first corner and takes its size from the distance to the second, so
// (x1, y1) has to be the left top corner: 100, 50 and 132, 66 give a box of 32 by 16 at 100, 50.
// Call this before SetParent, because it drops the parent link and the frame again.
bool CCheckBaks::Create(int x1, int y1, int x2, int y2, OBJECT* newOwner, int32_t newId,
                        const char* uncheckedPath, const char* checkedPath,
                        const char* disabledPath) {
    owner = newOwner;
    x = x1;
    y = y1;
    width = std::abs(x2 - x1);
    height = std::abs(y2 - y1);
    classId = kImageToggleClassId;
    layer = 19;
    LinkParent(nullptr, nullptr);
    id = newId;
    tip[0] = '\0';
    uncheckedImage = Load(uncheckedPath);
    checkedImage = Load(checkedPath);
    disabledImage = Load(disabledPath);
    // One or two missing images pass without a word; having none is logged, yet the control is
    // still set up and true is returned.
    if (!uncheckedPath && !checkedPath && !disabledPath)
        ObjectDebugPrint("Button Error...Do not have image!!!");
    visible = 1;
    frame = nullptr;
    return true;
}

void CCheckBaks::SetParent(int32_t* px, int32_t* py, InterWindow* newFrame, bool isShown,
                           bool toggles, bool isEnabled) {
    LinkParent(px, py);
    frame = newFrame;
    shown = isShown;
    togglesOnClick = toggles;
    enabled = isEnabled;
}

// A null text leaves the old tip in place, while an empty one removes it, since DrawToolTip shows
// nothing when the first character is zero.
void CCheckBaks::SetToolTip(const char* text) {
    if (!text || std::strlen(text) > kImageToggleTipSize)
        return;
    CopyBounded(tip, sizeof tip, text);
}

// A box without a frame counts as standing on a visible one, so it can be used on its own.
bool CCheckBaks::FrameVisible() const {
    return !frame || frame->visible;
}

// Being disabled wins over being checked, so a disabled box does not show its tick. A checked box
// that has no checked image falls back to the unchecked one.
void CCheckBaks::Draw() {
    rozu::cTexture* image = uncheckedImage;
    if (!enabled)
        image = disabledImage;
    else if (checked && checkedImage)
        image = checkedImage;
    BeginInterfaceImages();
    DrawTexture(ScreenX(), ScreenY(), 0, 0, image, 255);
    EndInterfaceImages();
}

void CCheckBaks::DrawToolTip() {
    CToolTipRender* renderer = ToolTipRenderer();
    const int sx = ScreenX(), sy = ScreenY();
    if (!tip[0] || !renderer || !CursorInRect(sx, sy, width, height))
        return;
    // The width is reckoned at 7 pixels a byte instead of being measured. A tip that would reach
    // the right edge is moved left: with 20 bytes w is 140, and at sx 900 on a screen 1024 wide
    // 900 + 140 + 4 passes the edge, so tx becomes 1024 - 140 - 4 = 880.
    const int w = 7 * static_cast<int>(std::strlen(tip));
    int tx = sx;
    if (sx + w + 4 >= UiShell().ScreenWidth())
        tx = UiShell().ScreenWidth() - w - 4;
    ToolTipRow row;
    CopyBounded(row.text, sizeof row.text, tip);
    row.color = 0xFFEBEBFFu;
    renderer->SetToolTip(tx, sy - 20, w, 15, 0, &row, true);
}

intptr_t CCheckBaks::OnMessage(int kind, intptr_t param, intptr_t) {
    switch (kind) {
        case UiMessageKind::kDraw:
            if (!FrameVisible() || !visible || !shown)
                break;
            if (param == UiDrawPass::kMain)
                Draw();
            else if (param == UiDrawPass::kToolTip)
                DrawToolTip();
            break;
        case UiMessageKind::kPress: {
            if (!FrameVisible() || !inputOn || (frame && !frame->IsInputActive()) || !visible)
                break;
            // A press made while the cursor is dragging a slot belongs to the drag and must not
            // flip the box.
            if (!CursorInRect(ScreenX(), ScreenY(), width, height) ||
                UiShell().CursorDraggingSlot())
                break;
            // In board mode the owner gets kBoardCheck in place of kClick, and gets it before the
            // lock is tested, so it also hears of clicks that are then refused.
            if (boardMode) {
                if (owner)
                    SendObjectMessage(owner, UiMessageKind::kBoardCheck, id, 0);
                // A locked board refuses a new tick; a tick can always be taken off, or a full
                // board could never be changed again.
                const bool locked = boardLocked && *boardLocked && !checked;
                // With boardToggling off both ticking and unticking are refused. The lock stops
                // ticking alone: with *boardLocked true and checked true, locked comes out false
                // and the tick is taken off below.
                if (!boardToggling || locked) {
                    InterfaceManagerLinks().AddSysMessage(kBoardLockedText, kBoardLockedCode);
                    break;
                }
            } else if (owner) {
                SendObjectMessage(owner, UiMessageKind::kClick, id, 0);
            }
            // The flip comes after the owner's message, so an owner that handles the message at
            // once still reads the old checked value. With enabled or togglesOnClick off the
            // message has gone out all the same, but the state stays as it was.
            if (enabled && togglesOnClick)
                checked = !checked;
            break;
        }
        default:
            break;
    }
    return 1;
}

// ---- CheckBoxClass --------------------------------------------------------------------------

CheckBoxClass::CheckBoxClass(int nx, int ny, int w, int h, OBJECT* newOwner, int32_t newId,
                             int32_t group, int32_t newPage)
    : page(newPage), id(newId), groupId(group) {
    PlaceControl(*this, ObjectClassId::kCheckBox, 13, newOwner, nx, ny, w, h);
    visible = 1;
}

CheckBoxClass::CheckBoxClass(int nx, int ny, int w, int h, OBJECT* o, int32_t i, int32_t group,
                             const char* markPath, int32_t p)
    : CheckBoxClass(nx, ny, w, h, o, i, group, p) {
    ownMark = Load(markPath);
}

// The box keeps the address of the texture pointer, not the texture, and reads it at each draw.
// The mark may therefore be loaded or exchanged after the box is made, but the pointer variable
// has to outlive the box.
CheckBoxClass* CheckBoxClass::CheckBoxClassShared(int nx, int ny, int w, int h, OBJECT* o,
                                                  int32_t i, int32_t group,
                                                  rozu::cTexture** shared, int32_t p) {
    auto* box = new CheckBoxClass(nx, ny, w, h, o, i, group, p);
    box->sharedMark = shared;
    return box;
}

// Takes the first free of the 10 slots and returns false when none is left. The link works one
// way: for two boxes to clear each other, each must be added to the other. The pointers are plain,
// so a linked box must not be destroyed before this one is last pressed.
bool CheckBoxClass::AddLinked(CheckBoxClass* box) {
    for (CheckBoxClass*& slot : linked) {
        if (!slot) {
            slot = box;
            return true;
        }
    }
    return false;
}

// A box without a frame belongs to no page and passes this test at all times.
bool CheckBoxClass::OnFramePage() const {
    return !frame || (frame->visible && frame->GetPage() == page);
}

intptr_t CheckBoxClass::OnMessage(int kind, intptr_t param, intptr_t extra) {
    // A hidden box takes no message at all, so kUncheckGroup and kCheck do not reach it either and
    // its checked value stays as it was.
    if (!visible)
        return 0;
    switch (kind) {
        case UiMessageKind::kDraw:
            // Drawn on the main pass only: a mark drawn on every pass darkens under the mouse.
            if (param != UiDrawPass::kMain || !OnFramePage() || !checked ||
                ChatWindowLinks().LayoutMode() == 1)
                break;
            BeginInterfaceImages();
            // Both marks are drawn when both are set, the box's own one over the shared one.
            if (sharedMark && *sharedMark)
                DrawTexture(ScreenX(), ScreenY(), 0, 0, *sharedMark, 255);
            if (ownMark)
                DrawTexture(ScreenX(), ScreenY(), 0, 0, ownMark, 255);
            EndInterfaceImages();
            break;
        case UiMessageKind::kPress:
            if (!enabled || (frame && (!frame->IsInputActive() || !frame->IsInputEnabled())))
                break;
            if (!OnFramePage() || !CursorInRect(ScreenX(), ScreenY(), width, height) ||
                ComboListOpen())
                break;
            // A press can only set the check, so a second click on a checked box leaves it
            // checked. The linked boxes are cleared before the owner is told, so the owner finds
            // the group already settled. SetCheck sends no message, which is why boxes linked to
            // each other do not loop.
            checked = 1;
            for (CheckBoxClass* other : linked)
                if (other)
                    other->SetCheck(false);
            if (owner)
                SendObjectMessage(owner, UiMessageKind::kClick, id, 0);
            break;
        case UiMessageKind::kUncheckGroup:
            // The box whose id is in extra is left as it is, not checked. With param 3 and extra
            // 12, box 13 of group 3 is cleared and box 12 keeps its state.
            if (param == groupId && extra != id)
                checked = 0;
            break;
        case UiMessageKind::kCheck:
            checked = 1;
            break;
        default:
            break;
    }
    return 1;
}

// ---- ComboBox -------------------------------------------------------------------------------

void ComboItem::Reset() {
    std::memset(text, 0, sizeof text);
    shown = choosable = true;
}

ComboBox::ComboBox(int nx, int ny, int w, int row, OBJECT* newOwner, InterWindow* input)
    : rowHeight(row), currentHeight(row), inputFrame(input) {
    // The box starts hidden, and OnMessage ignores everything until visible is set.
    PlaceControl(*this, ObjectClassId::kComboBox, kInterBaseLayer, newOwner, nx, ny, w, row);
    visible = 0;
    ComboListOpen() = false;
}

void ComboBox::AddString(const char* text, bool isShown, bool choosable) {
    // Once 20 items are in, further texts are dropped without notice; GetCount shows whether one
    // was added.
    if (count >= kComboItems)
        return;
    ComboItem& item = items[count++];
    CopyBounded(item.text, sizeof item.text, text);
    item.shown = isShown;
    item.choosable = choosable;
}

void ComboBox::SetItemEnable(int n, bool choosable) {
    if (n >= 0 && n < count)
        items[n].choosable = choosable;
}

void ComboBox::SetItemText(int n, const char* text) {
    if (n >= 0 && n < count)
        CopyBounded(items[n].text, sizeof items[n].text, text);
}

// Moves the later items down by one and blanks the slot that falls free. The selected index is not
// changed here; Draw pulls it back when it lies past the new end.
void ComboBox::DeleteString(int n) {
    if (n < 0 || n >= count)
        return;
    for (int i = n; i + 1 < count; ++i)
        items[i] = items[i + 1];
    items[--count].Reset();
}

// An index out of range leaves the selection alone. changed is not raised, as it stands for a row
// picked by a click in OnPress.
void ComboBox::SetCurSel(int n) {
    if (n >= 0 && n < count)
        selected = n;
}

void ComboBox::ResetContent() {
    for (ComboItem& item : items)
        item.Reset();
    count = 0;
    selected = 0;
}

// Greys the current choice so that a click on it is refused in OnPress and the list stays open.
void ComboBox::EnableAllButSelected() {
    for (int i = 0; i < count; ++i)
        items[i].choosable = true;
    if (selected >= 0 && selected < count)
        items[selected].choosable = false;
}

void ComboBox::SelectString(const char* text) {
    if (!text)
        return;
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(items[i].text, text) == 0) {
            selected = i;
            return;
        }
    }
}

int ComboBox::BoxX() const {
    return x + (frame ? frame->x : 0);
}

int ComboBox::BoxY() const {
    return y + (frame ? frame->y : 0);
}

int ComboBox::RowUnderMouse() const {
    const int my = UiShell().MouseY(), mx = UiShell().MouseX();
    const int bx = BoxX(), by = BoxY();
    if (mx < bx || mx > bx + width || rowHeight <= 0)
        return -1;
    // Row 0 starts one row below the box, whose first band is the header. Both edges count, and
    // the upper row wins a shared one: with the box at y 100 and rows of 20, y 140 is still row 0
    // and 141 is row 1. The header gives -1.
    for (int i = 0; i < count; ++i) {
        const int top = by + (i + 1) * rowHeight;
        if (my >= top && my <= top + rowHeight)
            return i;
    }
    return -1;
}

// Leaves the shared flags alone; a caller whose list was open has to clear ComboListOpen and
// ListHover itself.
void ComboBox::Close() {
    open = false;
    currentHeight = rowHeight;
}

void ComboBox::Draw() {
    if (count == 0)
        return;
    // Drawing also repairs a selection left past the end by a deletion: with 3 items left, 4
    // becomes 2.
    if (selected >= count)
        selected = count - 1;
    if (selected < 0 || !items[selected].text[0])
        return;
    const int bx = BoxX(), by = BoxY(), h = rowHeight;
    int tw = 0;
    // The height measured here for the selected text is used to centre the list rows too: a text
    // 12 high in a row of 20 starts 4 below the row's top.
    MeasureUiText(items[selected].text, -1, &tw, &textHeight);
    const int header = by + (h - textHeight) / 2;
    DrawUiText(items[selected].text, -1, bx, header, bx + width, by + h, format, textColor);
    if (!open)
        return;
    // Rows are counted from 1 because the header takes row 0. Blank and hidden items do not
    // advance the count, so the drawn list has no gaps.
    int row = 1;
    for (int i = 0; i < count; ++i) {
        const ComboItem& item = items[i];
        if (!item.text[0] || !item.shown)
            continue;
        const int top = by + row * h, textTop = top + (h - textHeight) / 2;
        if (row - 1 == selected) {
            DrawColorRect(bx, top, bx + width, top + h, highlightColor);
            DrawUiText(item.text, -1, bx, textTop, bx + width, top + h, format, darkColor);
            // These four strips form a dark outline one pixel thick, set one pixel inside the
            // highlighted row.
            DrawColorRect(bx + 1, top + 1, bx + width - 1, top + 2, darkColor);
            DrawColorRect(bx + 1, top + h - 2, bx + width - 1, top + h - 1, darkColor);
            DrawColorRect(bx + 1, top + 1, bx + 2, top + h - 1, darkColor);
            DrawColorRect(bx + width - 2, top + 1, bx + width - 1, top + h - 1, darkColor);
        } else {
            DrawColorRect(bx, top, bx + width, top + h, darkColor);
            DrawUiText(item.text, -1, bx, textTop, bx + width, top + h, format,
                       item.choosable ? textColor : offColor);
        }
        ++row;
    }
}

void ComboBox::OnPress(int code) {
    if (inputFrame && !inputFrame->IsInputActive())
        return;
    // locked stops the mouse only. The hit area is currentHeight, which covers the header alone
    // while closed and the list as well while open.
    if (code == UiInputCode::kMouseLeft) {
        if (locked || !CursorInRect(BoxX(), BoxY(), width, currentHeight))
            return;
        pressed = true;
        const int band = RowUnderMouse();
        if (band >= 0) {
            int skipped = 0;
            for (int i = 0; i <= band && i < count; ++i)
                skipped += !items[i].text[0] || !items[i].shown;
            hovered = band + skipped;
        } else {
            hovered = -1;
        }
        // A press on the header or on a greyed row of an open list changes nothing and leaves it
        // open.
        if (open) {
            // A row past the last item chooses nothing.
            if (hovered >= 0 && hovered < count && items[hovered].choosable) {
                selected = hovered;
                Close();
                ComboListOpen() = false;
                ListHover() = 0;
                changed = 1;
            }
        } else {
            open = true;
            // The hit area grows to the header plus one row per item: 5 items at 20 give 120.
            // Without this the rows would lie outside the box and OnUpdate would close the list at
            // once.
            currentHeight = (count + 1) * rowHeight;
            ComboListOpen() = true;
        }
        return;
    }
    // The arrows move the open list's selection; an empty list has none to move.
    if (!ComboListOpen() || !open || count == 0)
        return;
    // The selection wraps at both ends: with 5 items, 200 goes from 0 to 4 and 208 from 4 to 0.
    // The list stays open and changed is not raised.
    if (code == 200)
        selected = selected <= 0 ? count - 1 : selected - 1;
    else if (code == 208)
        selected = selected >= count - 1 ? 0 : selected + 1;
}

void ComboBox::OnUpdate() {
    // The shared flags belong to the box whose list is open: a closed box never clears what
    // another box's open list set.
    const bool inside = CursorInRect(BoxX(), BoxY(), width, currentHeight);
    // Leaving the header and list area closes the list without choosing anything.
    if (!inside) {
        if (open) {
            ComboListOpen() = false;
            ListHover() = 0;
        }
        Close();
    } else if (ComboListOpen() && open) {
        ListHover() = 1;
        hovered = RowUnderMouse();
    }
    // Uses height, which stays at one row, so the hover notice covers the header and not the open
    // list.
    NotifyHoverInRect(BoxX(), BoxY(), BoxX() + width, BoxY() + height);
}

intptr_t ComboBox::OnMessage(int kind, intptr_t param, intptr_t) {
    if (!visible)
        return 0;
    switch (kind) {
        case UiMessageKind::kDraw:
            if (param == UiDrawPass::kMain)
                Draw();
            break;
        case UiMessageKind::kPress:
            OnPress(static_cast<int>(param));
            break;
        case UiMessageKind::kRelease:
            if (!open && pressed)
                pressed = false;
            break;
        case UiMessageKind::kUpdate:
            OnUpdate();
            break;
        default:
            break;
    }
    return 1;
}
