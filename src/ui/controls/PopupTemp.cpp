/*
 * Implements two text menus that open over the other windows and send the picked row to their
 * owner as a kChoice message. In both, SetItems copies the texts and creates a hidden frame sized
 * to them, Show places that frame on the screen, and drawing and hit tests work from its position.
 * Until SetItems has made the frame, Show and OnMessage do nothing. Popup can be refilled and
 * closes when the button is released, while PopupTemp is filled once and closes on the press.
 */
#include "ui/controls/PopupTemp.h"

#include <algorithm>
#include <cstring>

#include "framework/ObjectList.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"

namespace {

// Copies count items of a block of 128-byte texts, each cut to 127 characters so that a
// caller's unterminated item never runs into the next one.
void CopyItems(char (*items)[kPopupItemSize], int count, const char* texts) {
    // The source advances by whole 128-byte slots whatever the text length, so the block must hold
    // count full slots. A null block leaves the items as the caller cleared them.
    for (int i = 0; i < count && texts; ++i) {
        const char* src = texts + i * kPopupItemSize;
        const size_t n = strnlen(src, kPopupItemSize - 1);
        std::memcpy(items[i], src, n);
        items[i][n] = 0;
    }
}

// Lengths are in bytes; the callers allow 6 pixels for each plus 16, so 10 bytes give a width of
// 76.
int LongestItem(const char (*items)[kPopupItemSize], int count) {
    size_t longest = 0;
    for (int i = 0; i < count; ++i)
        longest = std::max(longest, std::strlen(items[i]));
    return static_cast<int>(longest);
}

InterWindow* MakeFrame(int width, int height, OBJECT* owner) {
    InterWindow* f = InterWindow::InterWindowBare(1, 1, width, height, owner);
    f->ShowCloseButton(false);
    f->SetBackFill(false);
    f->SetDragBar(false);
    f->visible = 0;
    return f;
}

// Puts the frame at (x, y + 20) and moves it back onto the screen.
void PlaceFrame(InterWindow* f, int x, int y) {
    f->x = x;
    f->y = y + 20;
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    // Only the right and bottom edges are checked: on a screen 800 wide, a frame of width 100
    // asked for at 750 goes to 700. A frame larger than the screen gets a negative position.
    if (f->x + f->width > sw)
        f->x = sw - f->width;
    if (f->y + f->height > sh)
        f->y = sh - f->height;
}

// The popups are no frame's children: the draw lists reach them on their own level (pass 0),
// and an owner may hand them the main pass as well.
bool IsOwnDrawPass(intptr_t pass) {
    return pass == 0 || pass == UiDrawPass::kMain;
}

int ClampCount(int n, int most) {
    return n < 0 ? 0 : n > most ? most : n;
}

}  // namespace

// ---- Popup ----------------------------------------------------------------------------------

Popup::Popup(INTERBASE* owner) : owner_(owner) {
    this->owner = owner;
    classId = ObjectClassId::kPopup;
    layer = kOverWindowsLayer;
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, this);
}

Popup::~Popup() {
    DeleteOwnedObjects();
}

// Each call replaces the texts and enables every non-empty item again, so EnableItems has to
// follow it. itemCount sets only the height, 52 for three rows; the copy reads six slots
// regardless.
void Popup::SetItems(int itemCount, const char* texts) {
    std::memset(items_, 0, sizeof items_);
    CopyItems(items_, kPopupItems, texts);
    for (int i = 0; i < kPopupItems; ++i)
        enabled_[i] = items_[i][0] != 0;
    height = kPopupRowHeight * ClampCount(itemCount, kPopupItems) + 4;
    width = 6 * LongestItem(items_, kPopupItems) + 16;
    if (frame_) {
        frame_->width = width;
        frame_->height = height;
    } else {
        frame_ = MakeFrame(width, height, this);
    }
}

void Popup::Show(bool show, int px, int py) {
    if (!frame_)
        return;
    ShowFrame(frame_, show);
    PlaceFrame(frame_, px, py);
    x = frame_->x;
    y = frame_->y;
}

// Walks items and list together in one pass, so the list must rise without repeats: {1, 3, -1}
// changes items 1 and 3, while in {2, 2, 4} the second 2 is never matched and 4 is not reached.
// Items not listed keep their setting.
void Popup::EnableItems(bool on, const int* list) {
    if (!list)
        return;
    int next = 0;
    for (int i = 0; i < kPopupItems && next < kPopupItems; ++i) {
        if (list[next] == i) {
            enabled_[i] = on;
            ++next;
        }
    }
}

void Popup::Draw() {
    x = frame_->x;
    y = frame_->y;
    int last = -1;
    // Empty items keep their row, so the background has to run to the last used row, whatever the
    // number of used ones.
    for (int i = 0; i < kPopupItems; ++i)
        if (items_[i][0])
            last = i;
    if (last < 0)
        return;
    BeginInterfaceImages();
    DrawColorRect(x + 2, y - 4, x + width - 3, y + 16 + kPopupRowHeight * last, backColor);
    const int l = x + 4, w = frame_->width - 6;
    for (int i = 0; i < kPopupItems; ++i) {
        if (!items_[i][0])
            continue;
        const int t = y + kPopupRowHeight * i;
        if (CursorInRect(l, t, w, 15)) {
            ClaimMouse(this);
            DrawColorRect(x + 3, t, l + w, t + 15, hoverColor);
        }
        DrawUiText(items_[i], -1, l, t, l + w, t + 15, UiTextFormat::kLeftTop,
                   enabled_[i] ? textColor : disabledTextColor);
    }
    EndInterfaceImages();
}

intptr_t Popup::OnMessage(int kind, intptr_t param, intptr_t) {
    if (!frame_ || !owner_)
        return 1;
    WindowManager* wm = TheWindowManager();
    switch (kind) {
        case UiMessageKind::kDraw:
            if (IsOwnDrawPass(param) && owner_->visible && frame_->visible)
                Draw();
            break;
        case UiMessageKind::kPress:
            if (param != UiInputCode::kMouseLeft || !frame_->visible || !wm ||
                !wm->IsTopUnderCursor(frame_))
                break;
            if (CursorInRect(frame_->x, frame_->y, frame_->width, frame_->height)) {
                for (int i = 0; i < kPopupItems; ++i) {
                    if (items_[i][0] &&
                        CursorInRect(frame_->x + 4, frame_->y + 16 * i, frame_->width - 6, 15)) {
                        // The item number travels in the upper 16 bits, so item 2 arrives as
                        // 131072. The menu stays open until the release, and a disabled item is
                        // reported as well, since enabled_ only picks the text colour.
                        owner_->OnMessage(PopupMessageKind::kChoice, i * 65536, 0);
                        break;
                    }
                }
            } else {
                Show(false, x, y);
            }
            break;
        case UiMessageKind::kRelease:
            if (param == UiInputCode::kMouseLeft && frame_->visible)
                Show(false, x, y);
            break;
        default:
            break;
    }
    return 1;
}

// ---- PopupTemp ------------------------------------------------------------------------------

PopupTemp::PopupTemp(INTERBASE* owner) : owner_(owner) {
    this->owner = owner;
    classId = ObjectClassId::kPopup;
    layer = kOverWindowsLayer;
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, this);
}

PopupTemp::~PopupTemp() {
    DeleteOwnedObjects();
}

// itemCount is public and can change between calls, so it is clamped on each use before it serves
// as an array bound.
int PopupTemp::Count() const {
    return ClampCount(itemCount, kPopupTempItems);
}

void PopupTemp::SetItems(int rows, const char* texts) {
    // An existing frame marks the menu as filled. itemCount must be set before the first call,
    // because with 0 nothing is copied and no later call can add texts.
    if (frame_)
        return;
    itemCount = Count();
    std::memset(items_, 0, sizeof items_);
    CopyItems(items_, itemCount, texts);
    for (int i = 0; i < kPopupTempItems; ++i)
        enabled_[i] = i < itemCount && items_[i][0] != 0;
    height = kPopupRowHeight * ClampCount(rows, kPopupTempItems) + 4;
    width = 6 * LongestItem(items_, kPopupTempItems) + 16;
    frame_ = MakeFrame(width, height, this);
}

void PopupTemp::Show(bool show, int px, int py) {
    if (!frame_)
        return;
    frame_->visible = show && canShow ? 1 : 0;
    PlaceFrame(frame_, px, py);
    x = frame_->x;
    y = frame_->y;
}

void PopupTemp::EnableItems(bool on, const int* list) {
    if (!list)
        return;
    int next = 0;
    for (int i = 0; i < kPopupTempItems && next < kPopupTempItems; ++i) {
        if (list[next] == i) {
            enabled_[i] = on;
            ++next;
        }
    }
}

bool PopupTemp::IsShown() const {
    return frame_ && frame_->visible;
}

const char* PopupTemp::GetItemText(int n) const {
    if (n < 0 || n >= kPopupTempItems || !items_[n][0])
        return nullptr;
    return items_[n];
}

void PopupTemp::Draw() {
    x = frame_->x;
    y = frame_->y;
    const int count = Count();
    int last = -1;
    for (int i = 0; i < count; ++i)
        if (items_[i][0])
            last = i;
    if (last < 0)
        return;
    BeginInterfaceImages();
    const int L = x + 2, T = y - 4, R = x + width - 3, B = T + 21 + kPopupRowHeight * last;
    DrawColorRect(L, T, R, B, backColor);
    DrawColorRect(L + 1, T + 1, R, T + 2, borderColor);
    DrawColorRect(L + 1, B - 2, R, B - 1, borderColor);
    DrawColorRect(L + 1, T + 1, L + 2, B - 1, borderColor);
    DrawColorRect(R - 1, T + 1, R, B - 1, borderColor);
    const int l = x + 4, w = width - 6;
    for (int i = 0; i < count; ++i) {
        if (!items_[i][0])
            continue;
        const int t = y + kPopupRowHeight * i;
        DrawUiText(items_[i], -1, l, t, l + w, t + 16, UiTextFormat::kLeftTop,
                   enabled_[i] ? textColor : disabledTextColor);
        // Here the highlight lies over the text and tints it. selected_ keeps the last hovered row
        // after the cursor leaves, until a press outside the items sets it to -1.
        if (CursorInRect(l, t, w, 16)) {
            DrawColorRect(x + 3, t, l + w, t + 16, hoverColor);
            selected_ = i;
        }
    }
    EndInterfaceImages();
}

intptr_t PopupTemp::OnMessage(int kind, intptr_t param, intptr_t) {
    if (!frame_ || !owner_ || !owner_->visible || !frame_->visible)
        return 1;
    if (kind == UiMessageKind::kDraw && IsOwnDrawPass(param)) {
        Draw();
    } else if (kind == UiMessageKind::kPress && param == UiInputCode::kMouseLeft) {
        const int count = Count();
        const int mx = UiShell().MouseX(), my = UiShell().MouseY();
        const int fx = frame_->x, fy = frame_->y;
        int choice = -1;
        for (int i = 0; i < count; ++i) {
            if (!items_[i][0])
                continue;
            int32_t* r = itemRects_[i];
            r[0] = fx;
            r[1] = fy + kPopupRowHeight * i;
            r[2] = fx + width;
            r[3] = r[1] + kPopupRowHeight;
            // Edges are excluded: with fy at 100, row 1 takes my from 117 to 131, and 116 belongs
            // to no row.
            if (choice < 0 && r[0] < mx && mx < r[2] && r[1] < my && my < r[3])
                choice = i;
        }
        if (choice < 0) {
            // A press that hits no item still reaches the owner, as the item count, one past the
            // last valid number.
            choice = count;
            selected_ = -1;
        }
        // Hidden before the owner is told, so that an owner calling Show from its handler leaves
        // the menu open.
        frame_->visible = 0;
        owner_->OnMessage(PopupMessageKind::kChoice, choice, 0);
    }
    return 1;
}
