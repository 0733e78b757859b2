#pragma once
// The frame every feature window stands on: pages with backgrounds and child controls, its own
// buttons, a close button, a title, decorations, a back fill, a drag area and a layer. It routes
// the draw passes to its children, turns presses into raising, activation and dragging, closes
// on its close button or Escape, switches pages and tells its owner what happened.
#include <cstdint>

#include "ui/INTERBASE.h"

class ButtonClass;
class TextBox;
namespace rozu {
class cTexture;
}

constexpr int kFramePageCount = 11;
constexpr int kFramePageControls = 256;
constexpr int kFrameButtonCount = 11;  // ids 1..11
constexpr int kFrameDecorationCount = 11;
constexpr int kFrameDecorationFrames = 6;
constexpr int kFrameExtraObjects = 100;
constexpr int kFrameTitleSize = 256;
constexpr int kDragBarHeight = 40;
constexpr int kMainBarReserve = 53;  // the bottom pixels kept free for the main bar
constexpr uint32_t kBackFillColor = 0xBE000000u;
constexpr int kCloseButtonX = 226, kCloseButtonY = 4;
extern const char* const kCloseButtonImage;

class InterWindow : public INTERBASE {
public:
    // A single-page frame sized from its bitmap.
    InterWindow(int x, int y, const char* bitmap, OBJECT* owner, bool closeButton);
    // A multi-page frame (2 to 11 pages) sized from page 0; always with a close button.
    InterWindow(int x, int y, const char* const* pagePaths, int pageCount, OBJECT* owner);
    // A frame of the given size without bitmap, close button, back fill or hover report.
    static InterWindow* InterWindowBare(int x, int y, int width, int height, OBJECT* owner);
    ~InterWindow() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Draw();

    // Children.
    void AddControl(INTERBASE* control);
    // False when the page is outside 0..10, the control is null or the page is full.
    bool AddControlToPage(int page, INTERBASE* control);
    void RemoveControl(INTERBASE* control);
    void RemoveControlFromPage(int page, INTERBASE* control);
    bool AddExtraObject(INTERBASE* object);
    void SetContentDrawer(INTERBASE* object) {
        if (object)
            contentDrawer_ = object;
    }
    INTERBASE* ChildAt(int page, int index) const;
    int ChildCount(int page) const;

    // Buttons of the frame (ids 1..11; 0 is the close button).
    ButtonClass* AddButton(int id, int x1, int y1, int x2, int y2, const char* path);
    ButtonClass* AddPageButton(int id, int x1, int y1, int x2, int y2, const char* path, int page);
    ButtonClass* AddButtonToPages(int id, int x1, int y1, int x2, int y2, const char* path,
                                  int pageA, int pageB);
    ButtonClass* Button(int id) const;
    void SetCloseButtonRect(int x1, int y1, int x2, int y2);
    void OffsetCloseButton(int dx, int dy);
    void ShowCloseButton(bool show);
    void ShowCloseButtonAt(bool show, int x, int y);
    ButtonClass* CloseButton() const { return closeButton_; }
    void SetEscClose(bool on) { escClose_ = on; }
    bool EscCloses() const { return escClose_; }

    // Title: a label centred over the top of the frame, made on first use (as wide as the
    // frame, 40 high at y 5, or 35 high at y 0 when flat), owned by the frame.
    void SetTitle(const char* text, bool flat);
    // The same with a title at (0, 0) of the given size.
    void SetTitleText(const char* text, int titleWidth, int titleHeight);
    void SetTitleColor(uint32_t argb);
    void SetTitleLayout(int titleY, int titleHeight);
    void ChangeTitle(const char* text);
    const char* Title() const;
    TextBox* TitleBox() const { return titleBox_; }

    // Pages and backgrounds.
    void SetPageBackground(int page, const char* path);
    // Gives up the page's picture data (the pooled texture reloads on its next use); the handle
    // stays.
    void ReleasePageBackground(int page);
    // A new page-0 picture: the old one is released, the window takes the new picture's size,
    // moves to (x, y) and its drag area follows. The page forms do the same for pages 0..n-1
    // with the size from page 0; ChangePageBackground for one page with that page's size.
    void ChangeBackground(int x, int y, const char* path);
    void ChangeBackgroundTwoPages(int x, int y, const char* path0, const char* path1);
    void ChangeBackgroundThreePages(int x, int y, const char* path0, const char* path1,
                                    const char* path2);
    void ChangeBackgroundFourPages(int x, int y, const char* path0, const char* path1,
                                   const char* path2, const char* path3);
    void ChangePageBackground(int page, int x, int y, const char* path);
    void SetPageTexture(int page, rozu::cTexture* texture);
    rozu::cTexture* PageBackground(int page) const;
    int GetPage() const { return currentPage_; }
    bool IsMultiPage() const { return multiPage_; }
    void SetPageOwnerDraw(int page, bool on);
    void SetBackgroundLast(bool on) { backgroundLast_ = on; }
    // The page background is drawn over the frame's own width and height instead of at its
    // texture's size. The loader stretches a picture whose sides are not powers of two to the
    // next ones, while the frame and everything on it are laid out by the picture's size; a
    // window whose layout cannot take a power-of-two picture draws it back at that size.
    void SetBackgroundAtFrameSize(bool on) { backgroundAtFrameSize_ = on; }
    void SetBackFill(bool on) { backFill_ = on; }
    void SetBackFillColor(uint32_t argb) { backFillColor_ = argb; }
    void SetBackFillRect(int xOffset, int yOffset, int w, int h);
    void EnableDraw(bool on) { drawEnabled_ = on; }
    bool DrawEnabled() const { return drawEnabled_; }
    void SetOwnDrawSuppressed(bool on) { ownDrawSuppressed_ = on; }
    void SetHoverReport(bool on) { hoverReport_ = on; }

    // Decorations: up to six frame pictures per slot, the current frame drawn at (x1, y1).
    void SetDecoration(int slot, uint32_t frame, int x1, int y1, int x2, int y2,
                       const char* path0 = nullptr, const char* path1 = nullptr,
                       const char* path2 = nullptr, const char* path3 = nullptr,
                       const char* path4 = nullptr, const char* path5 = nullptr);
    void SetDecorationImage(int slot, int x1, int y1, int x2, int y2, const char* path);
    void DrawDecorations();

    // Showing, position and dragging.
    void Show(bool show);
    void Toggle();
    void FitToScreen();
    void ClampToScreen();
    bool SetBounds(int x, int y, int width, int height, int mode);
    void SetDragBar(bool on) { dragH_ = on ? kDragBarHeight : 0; }
    int DragBarHeight() const { return dragH_; }
    void SetDragArea(bool enable, int mode, int width, int height);
    static void LinkWindows(InterWindow* a, InterWindow* b);
    void SetLocked(bool on) { locked_ = on; }
    bool IsLocked() const { return locked_; }
    void SetLayer(uint8_t layer);
    void SetTopmost();
    void ClearLayer();
    uint8_t GetLayer() const { return windowLayer; }
    bool IsTopmost() const;
    bool HasNoLayer() const { return windowLayer == 0; }
    void SetInputEnable(bool on) { inputEnabled_ = on; }
    bool IsInputEnabled() const { return inputEnabled_; }
    void SetKeyRegistered(bool on) { keyRegistered_ = on; }
    bool IsKeyRegistered() const { return keyRegistered_; }
    // Controls on the frame react to keys only while this holds.
    bool IsInputActive() const { return !keyRegistered_ || active; }

    // Timed notice: fades in, stays 5 seconds, fades out; then IsNoticeDone.
    void ShowTimedNotice(int x, int y, const char* path);
    bool IsNoticeDone() const { return noticeState_ == 2; }
    int NoticeAlpha() const { return noticeAlpha_; }
    void StepFade(int* alpha);
    void SetPulseFlag(uint8_t on) { pulse_ = on; }
    uint8_t GetPulseFlag() const { return pulse_; }

    // Read and written by the window manager.
    uint8_t active = 0;
    int32_t tableIndex = -1;
    uint8_t windowLayer = 64;

private:
    InterWindow(OBJECT* owner);  // bare set-up for the named constructors
    void Setup(int x, int y, int width, int height, OBJECT* owner, bool closeButton);
    int OnPress(int code, intptr_t extra);
    int OnEscape();
    void OnUpdate();
    void SelectPage(int page);
    ButtonClass* MakeButton(int id, int x1, int y1, int x2, int y2, const char* path);
    void StepNotice();
    void DrawChildren(int page, bool topUnderMouse);
    void DrawBackgroundAndTitle(int page);
    void WriteLinked();
    void ChangePages(int x, int y, const char* const* paths, int count);
    void ReleaseBackgroundReference(int page);
    void MoveTo(int x, int y, int w, int h);
    bool MouseInDragArea() const;

    int32_t currentPage_ = 0;
    bool ownDrawSuppressed_ = false;
    bool backgroundLast_ = false;
    bool backgroundAtFrameSize_ = false;
    bool pageOwnerDraw_[kFramePageCount] = {};
    TextBox* titleBox_ = nullptr;
    uint32_t noticeState_ = 0;
    int16_t noticeAlpha_ = 0;
    int32_t noticeSecondsLeft_ = 0;
    uint32_t noticeTick_ = 0;
    uint8_t pulse_ = 0;
    rozu::cTexture* pageBackground_[kFramePageCount] = {};
    ButtonClass* closeButton_ = nullptr;
    bool hoverReport_ = true;
    bool multiPage_ = false;
    bool escClose_ = true;
    bool drawEnabled_ = true;
    ButtonClass* buttons_[kFrameButtonCount] = {};
    int32_t lastMouseX_ = 0, lastMouseY_ = 0;
    int32_t dragX_ = 0, dragY_ = 0, dragW_ = 0, dragH_ = 0;
    int32_t* linkedX_ = nullptr;
    int32_t* linkedY_ = nullptr;
    INTERBASE* children_[kFramePageCount][kFramePageControls] = {};
    INTERBASE* contentDrawer_ = nullptr;
    INTERBASE* extras_[kFrameExtraObjects] = {};
    bool backFill_ = true;
    uint32_t backFillColor_ = kBackFillColor;
    int32_t insetX_ = 0, insetY_ = 0, insetW_ = 0, insetH_ = 0;
    bool inputEnabled_ = true;
    bool keyRegistered_ = false;
    bool locked_ = false;
    struct Decoration {
        bool enabled = false;
        uint32_t frame = 0;
        int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        rozu::cTexture* textures[kFrameDecorationFrames] = {};
    } decorations_[kFrameDecorationCount];
};
