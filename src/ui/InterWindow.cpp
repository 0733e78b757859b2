/*
 * Implements a frame window: a rectangle with a background, title, close button, drag strip and
 * pages of child controls. Setup places the window and registers it with the window manager, which
 * decides which window is on top; the destructor unregisters it. OnMessage is the entry for
 * everything at run time: a press raises the window and may start a drag, held messages move it,
 * updates tie the children to its position again, and draw messages paint background, children and
 * close button in a fixed order. The owner is told about presses, moves, page changes and closing.
 * Each page's child list is kept without gaps, and the loops over it stop at the first null.
 */
#include "ui/InterWindow.h"

#include <cstdio>
#include <cstring>

#include "core/EngineContext.h"
#include "core/Texture.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "platform/base/Clock.h"
#include "ui/ButtonClass.h"
#include "ui/ControlPlacement.h"
#include "ui/FeatureRules.h"
#include "ui/TextBox.h"
#include "ui/UiDraw.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"

const char* const kCloseButtonImage = "..\\datas\\interface\\DATA\\web_btn_close.bmp";

namespace {
constexpr int kTitleFormat = UiTextFormat::kCenter | UiTextFormat::kVCenter;
}  // namespace

// Stores the owner only. The window has no place and is not registered until Setup runs, as
// InterWindowBare does next.
InterWindow::InterWindow(OBJECT* owner) {
    this->owner = owner;
}

InterWindow::InterWindow(int x, int y, const char* bitmap, OBJECT* owner, bool closeButton) {
    int h = 0;
    int w = ImageWidth(bitmap, &h);
    Setup(x, y, w, h, owner, closeButton);
    if (bitmap)
        SetPageBackground(0, bitmap);
}

InterWindow::InterWindow(int x, int y, const char* const* pagePaths, int pageCount, OBJECT* owner) {
    if (pageCount < 1)
        pageCount = 1;
    if (pageCount > kFramePageCount)
        pageCount = kFramePageCount;
    int h = 0;
    int w = ImageWidth(pagePaths ? pagePaths[0] : nullptr, &h);
    // The eleven-page frame puts its close button in its own top-right corner.
    const bool eleven = pageCount == kFramePageCount;
    // Setup must not create the usual close button for the eleven-page frame: ShowCloseButtonAt
    // keeps an existing button, so the call with the corner position would then do nothing.
    Setup(x, y, w, h, owner, !eleven);
    if (eleven)
        ShowCloseButtonAt(true, w - 20, 1);
    for (int p = 0; p < pageCount && pagePaths; ++p)
        if (pagePaths[p])
            SetPageBackground(p, pagePaths[p]);
    // Set even when there is just one path, so these frames react to page selection and draw
    // without decorations, content drawer and extras.
    multiPage_ = true;
}

InterWindow* InterWindow::InterWindowBare(int x, int y, int width, int height, OBJECT* owner) {
    InterWindow* w = new InterWindow(owner);
    w->Setup(x, y, width, height, owner, false);
    // Without back fill nothing is painted behind the children, and without hover report the
    // window does not claim the mouse in OnUpdate.
    w->backFill_ = false;
    w->hoverReport_ = false;
    return w;
}

void InterWindow::Setup(int nx, int ny, int w, int h, OBJECT* newOwner, bool closeButton) {
    PlaceControl(*this, ObjectClassId::kFrameWindow, kInterBaseLayer, newOwner, nx, ny, w, h);
    dragX_ = x;
    dragY_ = y;
    dragW_ = w;
    dragH_ = kDragBarHeight;
    visible = 1;
    dragging = 0;
    if (closeButton)
        ShowCloseButton(true);
    // Registration comes last, when position, drag strip and visibility are already set.
    if (WindowManager* wm = TheWindowManager())
        wm->RegisterWindow(this);
}

InterWindow::~InterWindow() {
    if (WindowManager* wm = TheWindowManager())
        wm->UnregisterWindow(this);
    // Both objects were created with this window as owner, so they are not deleted one by one
    // here; the pointers are dropped before DeleteOwnedObjects runs.
    closeButton_ = nullptr;
    titleBox_ = nullptr;
    DeleteOwnedObjects();
}

// ---- children -------------------------------------------------------------------------------

void InterWindow::AddControl(INTERBASE* control) {
    AddControlToPage(0, control);
}

bool InterWindow::AddControlToPage(int page, INTERBASE* control) {
    if (!control || page < 0 || page >= kFramePageCount)
        return false;
    INTERBASE** list = children_[page];
    // Because the list has no gaps, the first null is its end, and a control already on the page
    // is found before it. Adding a control twice therefore succeeds without a second entry.
    for (int i = 0; i < kFramePageControls; ++i) {
        if (list[i] == control)
            return true;
        if (!list[i]) {
            list[i] = control;
            if (WindowManager* wm = TheWindowManager())
                wm->LinkChild(control->slotIndex, slotIndex, page);
            return true;
        }
    }
    LogLine("window: page full");
    return false;
}

void InterWindow::RemoveControlFromPage(int page, INTERBASE* control) {
    if (!control || page < 0 || page >= kFramePageCount)
        return;
    INTERBASE** list = children_[page];
    for (int i = 0; i < kFramePageControls && list[i]; ++i) {
        if (list[i] != control)
            continue;
        // Moves the later controls down one place and clears the last. A plain null in the middle
        // would hide all controls behind it from drawing, updating and page switching. The control
        // itself is not deleted.
        for (int j = i; j < kFramePageControls - 1; ++j)
            list[j] = list[j + 1];
        list[kFramePageControls - 1] = nullptr;
        LogLine(page == 0 ? "ListInterface 삭제!!" : "ListInterface page 삭제!!");
        return;
    }
}

void InterWindow::RemoveControl(INTERBASE* control) {
    RemoveControlFromPage(0, control);
}

bool InterWindow::AddExtraObject(INTERBASE* object) {
    if (!object)
        return false;
    // Unlike the page lists there is no test for duplicates: an object added twice takes two
    // places and is drawn twice. Extras are drawn on single-page windows only.
    for (INTERBASE*& slot : extras_) {
        if (!slot) {
            slot = object;
            return true;
        }
    }
    return false;
}

INTERBASE* InterWindow::ChildAt(int page, int index) const {
    if (page < 0 || page >= kFramePageCount || index < 0 || index >= kFramePageControls)
        return nullptr;
    return children_[page][index];
}

int InterWindow::ChildCount(int page) const {
    int n = 0;
    // A page out of range counts as 0, since ChildAt returns null for it.
    while (n < kFramePageControls && ChildAt(page, n))
        ++n;
    return n;
}

// ---- buttons --------------------------------------------------------------------------------

ButtonClass* InterWindow::MakeButton(int id, int x1, int y1, int x2, int y2, const char* path) {
    // Ids start at 1 because 0 belongs to the close button in the click handling; id 1 is stored
    // in buttons_[0].
    if (id < 1 || id > kFrameButtonCount)
        return nullptr;
    ButtonClass* b = path ? new ButtonClass(x1, y1, x2, y2, this, id, path)
                          : ButtonClass::ButtonClassPlain(x1, y1, x2, y2, this, id);
    // The button gets the addresses of the window's x and y, not their values, so its coordinates
    // are relative to the window.
    b->LinkParent(&x, &y);
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, b);
    b->frame = this;
    // A second button with the same id takes over this entry, while the first one stays on the
    // pages it was added to.
    buttons_[id - 1] = b;
    return b;
}

ButtonClass* InterWindow::AddButton(int id, int x1, int y1, int x2, int y2, const char* path) {
    ButtonClass* b = MakeButton(id, x1, y1, x2, y2, path);
    // Puts the button on pages 0 to 2 whether or not the window switches pages. A full page is
    // only logged, and the button is returned all the same.
    for (int p = 0; b && p < 3; ++p)
        AddControlToPage(p, b);
    return b;
}

ButtonClass* InterWindow::AddPageButton(int id, int x1, int y1, int x2, int y2, const char* path,
                                        int page) {
    ButtonClass* b = MakeButton(id, x1, y1, x2, y2, path);
    if (!b)
        return nullptr;
    AddControlToPage(page, b);
    // SelectPage hides every child and does not show exempt buttons again, so this flag must be
    // off for the button to appear with its page.
    b->pageSwitchExempt = 0;
    return b;
}

ButtonClass* InterWindow::AddButtonToPages(int id, int x1, int y1, int x2, int y2, const char* path,
                                           int pageA, int pageB) {
    ButtonClass* b = MakeButton(id, x1, y1, x2, y2, path);
    if (!b)
        return nullptr;
    AddControlToPage(pageA, b);
    AddControlToPage(pageB, b);
    return b;
}

void InterWindow::SetCloseButtonRect(int x1, int y1, int x2, int y2) {
    if (closeButton_)
        closeButton_->SetRect(x1, y1, x2, y2);
}

void InterWindow::OffsetCloseButton(int dx, int dy) {
    if (!closeButton_)
        return;
    closeButton_->x += dx;
    closeButton_->y += dy;
}

ButtonClass* InterWindow::Button(int id) const {
    // Id 0 gives null here, although clicks with 0 mean the close button.
    return id >= 1 && id <= kFrameButtonCount ? buttons_[id - 1] : nullptr;
}

void InterWindow::ShowCloseButton(bool show) {
    ShowCloseButtonAt(show, kCloseButtonX, kCloseButtonY);
}

void InterWindow::ShowCloseButtonAt(bool show, int bx, int by) {
    if (!show) {
        delete closeButton_;
        closeButton_ = nullptr;
        return;
    }
    if (closeButton_)
        return;  // a frame keeps the close button it has; SetCloseButtonRect moves it
    int h = 0;
    int w = ImageWidth(kCloseButtonImage, &h);
    // The position is relative to the window, and the size comes from the picture. Id 0 is what
    // the kClick case takes as a request to close.
    closeButton_ = new ButtonClass(bx, by, bx + w, by + h, this, 0, kCloseButtonImage);
    closeButton_->LinkParent(&x, &y);
    closeButton_->visible = 1;
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, closeButton_);
    closeButton_->frame = this;
}

// ---- title, pages, decorations --------------------------------------------------------------

void InterWindow::SetTitle(const char* textIn, bool flat) {
    if (!textIn)
        return;
    if (!titleBox_) {
        // The flat choice and the current width count only when the box is created; later calls
        // change just the text.
        titleBox_ = new TextBox(0, flat ? 0 : 5, kTitleFormat, width, flat ? 35 : 40, this);
        titleBox_->LinkParent(&x, &y);
    }
    titleBox_->SetText(textIn);
}

void InterWindow::SetTitleText(const char* textIn, int titleWidth, int titleHeight) {
    if (!textIn)
        return;
    // Uses the same box as SetTitle, so the size given here is ignored once either of them has
    // created it.
    if (!titleBox_) {
        titleBox_ = new TextBox(0, 0, kTitleFormat, titleWidth, titleHeight, this);
        titleBox_->LinkParent(&x, &y);
    }
    titleBox_->SetText(textIn);
}

void InterWindow::SetTitleColor(uint32_t argb) {
    if (titleBox_)
        titleBox_->SetColor(argb);
}

void InterWindow::SetTitleLayout(int titleY, int titleHeight) {
    if (!titleBox_)
        return;
    titleBox_->SetY(titleY);
    titleBox_->SetHeight(titleHeight);
}

void InterWindow::ChangeTitle(const char* textIn) {
    // Never creates a title box: on a window without a title the call does nothing.
    if (titleBox_ && textIn)
        titleBox_->SetText(textIn);
}

const char* InterWindow::Title() const {
    return titleBox_ ? titleBox_->GetText() : "";
}

void InterWindow::SetPageBackground(int page, const char* path) {
    if (page < 0 || page >= kFramePageCount || !path)
        return;
    // Overwrites the stored pointer without releasing what was there. To replace a picture use
    // ChangePages or ChangePageBackground, which give up the old reference first.
    pageBackground_[page] = UiShell().LoadInterfaceTexture(path, true);
}

void InterWindow::ReleasePageBackground(int page) {
    if (page >= 0 && page < kFramePageCount && pageBackground_[page])
        UiShell().UnloadTexture(pageBackground_[page]);
}

void InterWindow::ReleaseBackgroundReference(int page) {
    // The page is not checked here, so callers must pass a valid one. The pointer is cleared
    // before the release, so the page does not keep a texture that may be gone.
    rozu::cTexture* old = pageBackground_[page];
    pageBackground_[page] = nullptr;
    if (!old)
        return;
    // Other windows may share the picture; the count left says so and the release goes on.
    const int left = old->Release();
    if (left > 0)
        rozu::ReportNonZeroRelease(static_cast<uint32_t>(left));
}

void InterWindow::MoveTo(int nx, int ny, int w, int h) {
    SetControlArea(*this, nx, ny, w, h);
    // Resets the drag strip to the full width and the standard height, so a strip set with
    // SetDragArea has to be set again after a move or a background change.
    dragX_ = x;
    dragY_ = y;
    dragW_ = w;
    dragH_ = kDragBarHeight;
}

void InterWindow::ChangePages(int nx, int ny, const char* const* paths, int count) {
    for (int p = 0; p < count; ++p) {
        // Each page up to count loses its old picture, and a null path leaves it without one. The
        // window then takes its size from the first path only.
        ReleaseBackgroundReference(p);
        if (paths[p])
            pageBackground_[p] = UiShell().LoadInterfaceTexture(paths[p], true);
    }
    int h = 0;
    int w = ImageWidth(paths[0], &h);
    MoveTo(nx, ny, w, h);
}

void InterWindow::ChangeBackground(int nx, int ny, const char* path) {
    const char* paths[] = {path};
    ChangePages(nx, ny, paths, 1);
}

void InterWindow::ChangeBackgroundTwoPages(int nx, int ny, const char* p0, const char* p1) {
    const char* paths[] = {p0, p1};
    ChangePages(nx, ny, paths, 2);
}

void InterWindow::ChangeBackgroundThreePages(int nx, int ny, const char* p0, const char* p1,
                                             const char* p2) {
    const char* paths[] = {p0, p1, p2};
    ChangePages(nx, ny, paths, 3);
}

void InterWindow::ChangeBackgroundFourPages(int nx, int ny, const char* p0, const char* p1,
                                            const char* p2, const char* p3) {
    const char* paths[] = {p0, p1, p2, p3};
    ChangePages(nx, ny, paths, 4);
}

void InterWindow::ChangePageBackground(int page, int nx, int ny, const char* path) {
    if (page < 0 || page >= kFramePageCount)
        return;
    ReleaseBackgroundReference(page);
    if (path)
        pageBackground_[page] = UiShell().LoadInterfaceTexture(path, true);
    // The whole window takes the size of this picture, even when the page is not the one being
    // shown.
    int h = 0;
    int w = ImageWidth(path, &h);
    MoveTo(nx, ny, w, h);
}

void InterWindow::SetPageTexture(int page, rozu::cTexture* texture) {
    // Takes the pointer as given: no reference is added, and the previous texture is not released.
    if (page >= 0 && page < kFramePageCount)
        pageBackground_[page] = texture;
}

rozu::cTexture* InterWindow::PageBackground(int page) const {
    return page >= 0 && page < kFramePageCount ? pageBackground_[page] : nullptr;
}

void InterWindow::SetPageOwnerDraw(int page, bool on) {
    if (page >= 0 && page < kFramePageCount)
        pageOwnerDraw_[page] = on;
}

void InterWindow::SetBackFillRect(int xOffset, int yOffset, int w, int h) {
    // The offsets are relative to the window. An x offset of 0 means no inset: Draw then fills the
    // whole window and ignores the other three values.
    insetX_ = xOffset;
    insetY_ = yOffset;
    insetW_ = w;
    insetH_ = h;
}

void InterWindow::SetDecoration(int slot, uint32_t frame, int x1, int y1, int x2, int y2,
                                const char* p0, const char* p1, const char* p2, const char* p3,
                                const char* p4, const char* p5) {
    if (slot < 0 || slot >= kFrameDecorationCount)
        return;
    Decoration& d = decorations_[slot];
    const char* paths[kFrameDecorationFrames] = {p0, p1, p2, p3, p4, p5};
    // A null path keeps the texture that frame already has, so a second call can replace single
    // pictures.
    for (int i = 0; i < kFrameDecorationFrames; ++i)
        if (paths[i])
            d.textures[i] = UiShell().LoadInterfaceTexture(paths[i], true);
    d.enabled = true;
    d.frame = frame;
    d.x1 = x1;
    d.y1 = y1;
    d.x2 = x2;
    d.y2 = y2;
}

void InterWindow::SetDecorationImage(int slot, int x1, int y1, int x2, int y2, const char* path) {
    if (slot < 0 || slot >= kFrameDecorationCount)
        return;
    Decoration& d = decorations_[slot];
    if (path)
        d.textures[0] = UiShell().LoadInterfaceTexture(path, true);
    d.enabled = true;
    d.frame = 0;
    d.x1 = x1;
    d.y1 = y1;
    d.x2 = x2;
    d.y2 = y2;
}

void InterWindow::DrawDecorations() {
    for (const Decoration& d : decorations_) {
        // Frame comes unchecked from SetDecoration, so a number past the last picture is caught
        // here and the decoration is skipped.
        if (!d.enabled || d.frame >= kFrameDecorationFrames || !d.textures[d.frame])
            continue;
        DrawTexture(x + d.x1, y + d.y1, 0, 0, d.textures[d.frame], 255);
    }
}

// ---- showing and position -------------------------------------------------------------------

void InterWindow::Show(bool show) {
    WindowManager* wm = TheWindowManager();
    if (show) {
        visible = 1;
        if (wm)
            wm->ShowWindow(this, true);
        // Runs at each showing, because the screen or window size may have changed while the
        // window was hidden.
        FitToScreen();
    } else {
        visible = 0;
        if (wm)
            wm->HideWindow(this);
    }
}

void InterWindow::Toggle() {
    Show(!visible);
}

void InterWindow::WriteLinked() {
    // Copies only the numbers into the partner and does not go on from there; the partner's own
    // OnUpdate brings its drag strip along.
    if (linkedX_)
        *linkedX_ = x;
    if (linkedY_)
        *linkedY_ = y;
}

void InterWindow::FitToScreen() {
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    if (x < 1)
        x = 0;
    if (y < 1)
        y = 0;
    // A window over the right edge is centred, not pushed back: 300 wide at x 800 on a 1024 screen
    // goes to (1024 - 300) / 2 = 362. The bottom edge works the same way.
    if (x + width >= sw)
        x = (sw - width) / 2;
    if (y + height >= sh)
        y = (sh - height) / 2;
    if (WindowManager* wm = TheWindowManager())
        wm->SnapWindow();
    // Comes after SnapWindow, so that the linked window and the drag strip take the final
    // position.
    WriteLinked();
    dragX_ = x;
    dragY_ = y;
    // Taking the mouse position anew keeps a later drag step from adding the distance travelled
    // before the window was placed.
    lastMouseX_ = UiShell().MouseX();
    lastMouseY_ = UiShell().MouseY();
}

void InterWindow::ClampToScreen() {
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    if (x < 1)
        x = 0;
    if (y < 1)
        y = 0;
    // During a drag the window stops at the edge: 300 wide at x 800 on a 1024 screen goes to 724,
    // where FitToScreen would centre it. At the bottom kMainBarReserve pixels stay free.
    if (x + width >= sw)
        x = sw - width;
    if (y + height >= sh - kMainBarReserve)
        y = sh - height - kMainBarReserve;
    // Needed for windows taller than the free height, for which the line above gives a negative y;
    // the top edge with the drag strip wins.
    if (y < 0)
        y = 0;
}

bool InterWindow::SetBounds(int nx, int ny, int w, int h, int mode) {
    const int sw = UiShell().ScreenWidth(), sh = UiShell().ScreenHeight();
    if (x < 0 || x > sw || y < 0 || y > sh)
        return false;
    // Mode 1 sets the position, 2 the size and 3 both; 0 changes nothing and still returns true.
    if (mode == 1 || mode == 3) {
        x = nx;
        y = ny;
    }
    if (mode == 2 || mode == 3) {
        width = w;
        height = h;
    }
    if (mode != 0) {
        dragX_ = x;
        dragY_ = y;
    }
    return true;
}

void InterWindow::SetDragArea(bool enable, int, int w, int h) {
    // Only the size can be chosen. The strip starts at the window's corner, which OnUpdate writes
    // back each time, and the unnamed argument is ignored.
    dragW_ = enable ? w : 0;
    dragH_ = enable ? h : 0;
}

void InterWindow::LinkWindows(InterWindow* a, InterWindow* b) {
    if (!a || !b)
        return;
    // Each window holds raw pointers into the other, so both must exist as long as either can
    // move. Linking a window again replaces its earlier partner.
    a->linkedX_ = &b->x;
    a->linkedY_ = &b->y;
    b->linkedX_ = &a->x;
    b->linkedY_ = &a->y;
}

void InterWindow::SetLayer(uint8_t newLayer) {
    // The layer has to be set before the manager sorts the window by it.
    windowLayer = newLayer;
    if (WindowManager* wm = TheWindowManager())
        wm->SortWindow(this);
}

void InterWindow::SetTopmost() {
    SetLayer(kLayerTopmost);
}

void InterWindow::ClearLayer() {
    SetLayer(kLayerNone);
}

bool InterWindow::IsTopmost() const {
    return windowLayer == kLayerTopmost;
}

bool InterWindow::MouseInDragArea() const {
    return CursorInRect(dragX_, dragY_, dragW_, dragH_);
}

// ---- messages -------------------------------------------------------------------------------

intptr_t InterWindow::OnMessage(int kind, intptr_t param, intptr_t extra) {
    using namespace UiMessageKind;
    WindowManager* wm = TheWindowManager();
    switch (kind) {
        case kDraw:
            if (param == UiDrawPass::kMain && visible) {
                if (FeatureRules().CeremonyHides(this))
                    return 1;
                // Suppressing the window's own drawing does not silence the owner, which still
                // gets its messages and can paint the window itself.
                if (!ownDrawSuppressed_)
                    Draw();
                if (owner) {
                    owner->OnMessage(kFrameDrawn, 1, extra);
                    owner->OnControl(this);
                }
            }
            return 1;
        case kPress:
            return OnPress(static_cast<int>(param), extra);
        case kRelease:
            // The cursor position does not matter here, so a drag also ends when the button is
            // released outside the window.
            if (param == UiInputCode::kMouseLeft && visible && dragging)
                dragging = 0;
            return 1;
        case kHeld:
            if (param == UiInputCode::kMouseLeft && !locked_ && visible && dragging) {
                const int mx = UiShell().MouseX(), my = UiShell().MouseY();
                // Moves by the mouse's way since the last step: from (400, 300) to (412, 295) adds
                // 12 to x and takes 5 from y.
                x += mx - lastMouseX_;
                y += my - lastMouseY_;
                ClampToScreen();
                if (wm)
                    wm->SnapWindow();
                WriteLinked();
                dragX_ = x;
                dragY_ = y;
                // Stores the real mouse position even when the window was held at an edge, so it
                // follows at once when the mouse turns back.
                lastMouseX_ = mx;
                lastMouseY_ = my;
                if (owner)
                    owner->OnMessage(kHeld, UiInputCode::kMouseLeft, extra);
            }
            return 1;
        case kUpdate:
            OnUpdate();
            return 1;
        case kClick:
            if (param == 0) {
                // HideWindow stands last because it acts: it must not run unless the window is
                // visible and on top. If it refuses, the window stays open and the owner hears
                // nothing.
                if (closeButton_ && visible && wm && wm->IsTopUnderCursor(this) &&
                    wm->HideWindow(this)) {
                    visible = 0;
                    dragging = 0;
                    if (owner)
                        owner->OnMessage(kFrameClosed, slotIndex, 0);
                }
            } else if (param >= 1 && param <= 8 && multiPage_) {
                // Buttons 1 to 8 act as page tabs of a multi-page window: button 3 selects page 2.
                OnMessage(kSelectPage, param - 1, 0);
            }
            return 1;
        case kIsVisible:
            return static_cast<int>(visible);
        case kSelectPage:
            if (multiPage_ && param >= 0 && param < kFramePageCount)
                SelectPage(static_cast<int>(param));
            return 1;
        default:
            return 1;
    }
}

int InterWindow::OnPress(int code, intptr_t extra) {
    int ceremony = 0;
    // The order of these tests matters: ceremony rules come first and may answer for the window,
    // then disabled input, then the premium block, and only then Escape and the mouse.
    if (FeatureRules().CeremonyInput(this, code, &ceremony))
        return ceremony;
    if (!inputEnabled_)
        return code == UiInputCode::kEscape ? 0 : 1;
    if (FeatureRules().PremiumBlocks())
        return 1;
    if (code == UiInputCode::kEscape)
        return OnEscape();
    if (code != UiInputCode::kMouseLeft && code != UiInputCode::kMouseRight)
        return 1;
    if (!visible || dragging)
        return 1;
    WindowManager* wm = TheWindowManager();
    // Windows can overlap, so only the topmost one under the cursor reacts. Without a window
    // manager no press is accepted.
    if (!CursorInRect(x, y, width, height) || !wm || !wm->IsTopUnderCursor(this))
        return 1;
    wm->ShowWindow(this, true);
    if (owner)
        owner->OnMessage(UiMessageKind::kPress, code, extra);
    if (MouseInDragArea()) {
        lastMouseX_ = UiShell().MouseX();
        lastMouseY_ = UiShell().MouseY();
        // Both mouse buttons raise the window and reach the owner, but only the left one starts a
        // drag.
        if (code == UiInputCode::kMouseLeft)
            dragging = 1;
    }
    return 1;
}

int InterWindow::OnEscape() {
    if (!visible || dragging)
        return 0;
    const int before = FeatureRules().EscapeBeforeClose();
    // A result of 0 or more settles the key press, and the window stays as it is; a negative one
    // lets closing go on.
    if (before >= 0)
        return before;
    UiShell().CancelComposition();
    // Escape needs a close button as well as escClose_. ShowTimedNotice takes away both, so a
    // notice cannot be closed this way.
    if (closeButton_ && escClose_) {
        FeatureRules().ClosingAdjustments(this);
        visible = 0;
        if (WindowManager* wm = TheWindowManager())
            wm->HideWindow(this);
        if (owner)
            owner->OnMessage(UiMessageKind::kFrameClosed, slotIndex, 0);
        return 1;
    }
    return FeatureRules().EscapeAfterClose();
}

void InterWindow::SelectPage(int page) {
    currentPage_ = page;
    // All pages are hidden before the new one is shown, because a button can sit on several pages;
    // hiding and showing page by page could switch a shared button off again.
    for (int p = 0; p < kFramePageCount; ++p)
        for (int i = 0; i < kFramePageControls && children_[p][i]; ++i)
            children_[p][i]->visible = 0;
    for (int i = 0; i < kFramePageControls && children_[page][i]; ++i) {
        INTERBASE* c = children_[page][i];
        const bool exempt = c->classId == ObjectClassId::kButton && c->pageSwitchExempt;
        if (!exempt)
            c->visible = 1;
    }
    if (owner)
        owner->OnNotify(page);
}

void InterWindow::OnUpdate() {
    // Stops a window hidden in the middle of a drag from still being dragged when it is shown
    // again.
    if (!visible)
        dragging = 0;
    const int pages = multiPage_ ? kFramePageCount : 1;
    // Links the children afresh at each update, which also covers controls added without a link of
    // their own.
    for (int p = 0; p < pages; ++p)
        for (int i = 0; i < kFramePageControls && children_[p][i]; ++i)
            children_[p][i]->LinkParent(&x, &y);
    dragX_ = x;
    dragY_ = y;
    StepNotice();
    if (visible && hoverReport_ && CursorInRect(x, y, width, height))
        ClaimMouse(this);
}

// ---- drawing --------------------------------------------------------------------------------

void InterWindow::DrawBackgroundAndTitle(int page) {
    // The owner paints the page only if a texture is set for it too; with a null texture the
    // normal drawing is used.
    if (multiPage_ && pageOwnerDraw_[page] && pageBackground_[page]) {
        if (owner)
            owner->OnMessage(UiMessageKind::kDraw, UiDrawPass::kPageBackground, 0);
    } else if (backgroundAtFrameSize_) {
        DrawTextureScaled(x, y, width, height, pageBackground_[page], 255);
    } else {
        DrawTexture(x, y, 0, 0, pageBackground_[page], 255);
    }
    if (titleBox_)
        titleBox_->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
}

void InterWindow::DrawChildren(int page, bool top) {
    for (int i = 0; i < kFramePageControls && children_[page][i]; ++i) {
        INTERBASE* c = children_[page][i];
        // A slot index outside the object list marks a child that cannot be drawn; it is logged
        // and skipped, and the rest still appear.
        if (c->slotIndex < 0 || c->slotIndex >= kObjectListSize) {
            LogLine("window: %d ", c->slotIndex);
            continue;
        }
        // The extra passes before and after a child run only in the topmost window under the
        // cursor, so covered windows show no tooltips.
        if (top)
            c->OnMessage(UiMessageKind::kDraw, UiDrawPass::kPre, 0);
        c->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
        if (top)
            c->OnMessage(UiMessageKind::kDraw, UiDrawPass::kToolTip, 0);
    }
}

void InterWindow::Draw() {
    if (!drawEnabled_)
        return;
    // Every path from here must reach the matching call with false below, so an early return
    // belongs above this line.
    UiDraw().WindowStates(true);
    if (backFill_) {
        // For a window at (100, 50) with inset 10, 30, 200, 100 the fill runs from (110, 80) to
        // (310, 181); both branches add one row at the bottom.
        if (insetX_ != 0)
            DrawColorRect(x + insetX_, y + insetY_, x + insetX_ + insetW_,
                          y + insetY_ + insetH_ + 1, backFillColor_);
        else
            DrawColorRect(x, y, x + width, y + height + 1, backFillColor_);
    }
    WindowManager* wm = TheWindowManager();
    const bool top = wm && wm->IsTopUnderCursor(this);
    const int page = multiPage_ ? currentPage_ : 0;
    if (!backgroundLast_)
        DrawBackgroundAndTitle(page);
    if (!multiPage_) {
        DrawDecorations();
        if (contentDrawer_)
            contentDrawer_->OnMessage(UiMessageKind::kDrawContent, 1, 0);
        for (INTERBASE* e : extras_)
            if (e)
                e->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    }
    DrawChildren(page, top);
    if (closeButton_)
        closeButton_->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    // With this flag background and title are painted over the children and the close button
    // instead of beneath them.
    if (backgroundLast_)
        DrawBackgroundAndTitle(page);
    UiDraw().WindowStates(false);
    if (owner)
        owner->Refresh();
}

// ---- timed notice ---------------------------------------------------------------------------

void InterWindow::ShowTimedNotice(int nx, int ny, const char* path) {
    // State 1 is a running notice, and StepNotice sets 2 once it has faded out. A null path starts
    // the notice too, with the present picture and place.
    noticeState_ = 1;
    noticeSecondsLeft_ = 5;
    noticeAlpha_ = 30;
    noticeTick_ = platform::base::GetTickCount();
    ShowCloseButton(false);
    escClose_ = false;
    backFill_ = false;
    visible = 1;
    if (!path)
        return;
    if (pageBackground_[0])
        UiShell().UnloadTexture(pageBackground_[0]);
    pageBackground_[0] = UiShell().LoadInterfaceTexture(path, true);
    int h = 0;
    int w = ImageWidth(path, &h);
    MoveTo(nx, ny, w, h);
}

void InterWindow::StepNotice() {
    if (noticeState_ == 0)
        return;
    // A full fade takes about a second: a frame of 0.02 s gives 5.1, cut to 5, so alpha climbs
    // from 30 to 255 in 45 frames.
    const float step = UiShell().FrameSeconds() * 255.0f;
    if (noticeSecondsLeft_ > 0 && noticeAlpha_ < 255) {
        const int a = noticeAlpha_ + static_cast<int>(step);
        noticeAlpha_ = static_cast<int16_t>(a > 255 ? 255 : a);
    } else if (noticeSecondsLeft_ <= 0 && noticeAlpha_ > 0) {
        const int a = noticeAlpha_ - static_cast<int>(step);
        noticeAlpha_ = static_cast<int16_t>(a < 0 ? 0 : a);
        if (noticeAlpha_ <= 0) {
            noticeAlpha_ = 0;
            noticeState_ = 2;
        }
    }
    if (noticeSecondsLeft_ > 0) {
        const uint32_t now = platform::base::GetTickCount();
        // The unsigned difference stays right when the tick counter wraps. The fade-out starts
        // when the fifth such second has been counted down.
        if (now - noticeTick_ > 1000) {
            --noticeSecondsLeft_;
            noticeTick_ = now;
        }
    }
}

void InterWindow::StepFade(int* alpha) {
    if (!alpha)
        return;
    // Fades out by 10 a call until 0, then turns round and climbs to 255: 25, 15, 5, 0, 10, 20.
    // The flag is not cleared here, so alpha then stays at 255.
    if (pulse_) {
        *alpha = *alpha + 10 > 255 ? 255 : *alpha + 10;
    } else {
        *alpha -= 10;
        if (*alpha <= 0) {
            *alpha = 0;
            pulse_ = 1;
        }
    }
}
