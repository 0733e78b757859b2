#pragma once
// One call per control for the feature windows that build themselves in their constructors:
// each helper allocates the control, constructs it with the given geometry (floats truncated
// toward zero, a position and a size made into corners), ties its position to the frame,
// registers it for the mouse buttons, adds it to a page (or the first n pages) of the frame and
// applies the settings every caller would otherwise repeat. The owner comes first and receives
// the control's notifications; it deletes what it owns.
#include <cstdint>
#include <initializer_list>

#include "framework/LogMgr.h"

class Board;
class BoxMessage;
class ButtonClass;
class CheckBoxClass;
class EditBox;
class GageBar;
class INTERBASE;
class OBJECT;
class InterSTATIC;
class InterTextInput;
class InterTextOutput;
class InterWindow;
class SliderCtrl;
class TextBox;
namespace NameSpace_PopupMenu {
class InterPopupMenu;
}

// A saved frame place brought back on screen before the frame is built: a frame that would reach
// the right edge stands 10 pixels left of it, one that would reach the bottom 50 pixels above it.
void KeepSavedPlaceOnScreen(int& x, int& y, int width, int height);
// After a screen-size change: a frame that now passes the right or the bottom edge is moved
// back to end at it.
void PullFrameOnScreen(InterWindow* frame, int width, int height);

// Registers a frame for an input code and marks it key-registered, so that the controls on it
// react only while it is the active window.
void AddFrameKeyHandler(int inputCode, InterWindow* frame);

// Frames.
InterWindow* CreateFrameWindow(INTERBASE* owner, float x, float y, const char* bitmap,
                               uint8_t visible, int closeButton, int backFill, int dragBar);
InterWindow* CreateFrameWindowRect(INTERBASE* owner, float x, float y, float width, float height,
                                   uint8_t visible, int closeButton, int backFill, int dragBar);

// Buttons.
ButtonClass* CreateButtonOnPage(INTERBASE* owner, InterWindow* frame, int page, float x, float y,
                                float width, float height, int id);
ButtonClass* CreateButtonImagesOnPage(INTERBASE* owner, InterWindow* frame, float x, float y,
                                      const char* base, const char* over, const char* down, int id,
                                      int unused, int page);
ButtonClass* CreateButtonImagesOnPages(INTERBASE* owner, InterWindow* frame, int pageCount, float x,
                                       float y, const char* base, const char* over,
                                       const char* down, int id);
ButtonClass* CreateButton(INTERBASE* owner, InterWindow* frame, float x, float y, float width,
                          float height, const char* image, int id, uint8_t lit);
// A button the size of its image; a missing image gives a zero-size button at (x, y) and the
// log line "%s CAN'T OPEN".
ButtonClass* CreateImageButton(INTERBASE* owner, InterWindow* frame, float x, float y,
                               const char* image, int id, uint8_t lit, int page);
ButtonClass* CreateImageButtonOnPages(INTERBASE* owner, InterWindow* frame, int pageCount, float x,
                                      float y, const char* image, int id, uint8_t lit);
// A button the size of its image on the listed pages of the frame. Unlike CreateImageButton it
// loads no texture to check the image: a missing image gives a zero-size button and no log line.
ButtonClass* CreateSizedButton(INTERBASE* owner, InterWindow* frame, int x, int y,
                               const char* image, int id, std::initializer_list<int> pages = {0});
// A shown button with these corners on one page of the frame, moving with the frame and
// registered for the left mouse button; the second is the size of its image (0 by 0 when the
// image cannot be read).
ButtonClass* AddPageButton(OBJECT* owner, InterWindow* frame, int page, int id, int x1, int y1,
                           int x2, int y2, const char* image);
ButtonClass* AddImagePageButton(OBJECT* owner, InterWindow* frame, int page, int id, int x, int y,
                                const char* image);

// The context menu of a frame: 1 anchor column and the given rows, border 1, choices reported to
// the owner. Null when it cannot be allocated.
NameSpace_PopupMenu::InterPopupMenu* CreatePopupMenu(INTERBASE* owner, InterWindow* frame, float x,
                                                     float y, float width, float height,
                                                     float itemWidth, float itemHeight,
                                                     int anchorRows, int rightClickOpens,
                                                     int openAtAnchor, float anchorOffsetX,
                                                     float anchorOffsetY);

// Edit boxes: white text, the maximum length, empty.
EditBox* CreateEditBox(INTERBASE* owner, InterWindow* frame, float x, float y, float width,
                       float height, int maxLength, int mode);
EditBox* CreateEditBoxOnPage(INTERBASE* owner, InterWindow* frame, int page, float x, float y,
                             float width, float height, int maxLength, int mode);

// Slider at position 0, enabled, with the step; visible.
SliderCtrl* CreateSliderCtrl(INTERBASE* owner, InterWindow* frame, int page, int x, int y,
                             int width, int height, uint32_t orientation, int step);

// Texts.
InterSTATIC* CreateStatic(INTERBASE* owner, InterWindow* frame, float x, float y, float width,
                          float height, const char* text, uint32_t format, uint32_t textColor,
                          uint32_t shadowColor, uint8_t flag);
InterTextInput* CreateTextInput(INTERBASE* owner, InterWindow* frame, float x, float y, float width,
                                float height, int maxLength);
TextBox* CreateTextBox(INTERBASE* owner, InterWindow* frame, float x, float y, float width,
                       float height, const char* text, uint32_t format, int page);
TextBox* CreateTextBoxOnPages(INTERBASE* owner, InterWindow* frame, int pageCount, float x, float y,
                              float width, float height, const char* text, uint32_t format);
InterTextOutput* CreateTextOutput(INTERBASE* owner, InterWindow* frame, float x, float y,
                                  float width, float height);

// The text of a static from a format: the format is applied only when its conversions fit the
// arguments' types (a text-table entry with a stray "%s" is shown as it is, never read past
// the arguments). At most 259 characters. Nothing for a null static.
constexpr int kStaticFormatSize = 260;
void SetStaticText(InterSTATIC* label, bool split, const char* text);
template <typename... Args>
void FormatStaticText(InterSTATIC* label, bool split, const char* format, const Args&... args) {
    if (!label)
        return;
    const TraceArg list[] = {TraceArg(args)..., TraceArg(0)};
    char text[kStaticFormatSize];
    FormatTraceText(format ? format : "", list, sizeof...(Args), text, sizeof text);
    SetStaticText(label, split, text);
}
// 0 for a null static.
int SetStaticColor(InterSTATIC* label, uint32_t argb);

// Focus between a window's edit box and the chat input line. FocusEditBox sets the IME's
// chat-Enter flag to the mode (1 keeps the chat's Enter, 0 gives Enter to the box) and stops the
// chat line claiming typing; UnfocusEditBox gives the focus back to the chat line and sets both
// flags to 1.
void FocusEditBox(EditBox* box, uint8_t enterMode);
void UnfocusEditBox(EditBox* box);

// Tables: not in the frame's children (the owner draws the board and routes its messages), or
// on a page; both registered for both mouse buttons, with row separators.
Board* CreateBoard(INTERBASE* owner, InterWindow* frame, float x, float y, float width,
                   float height, const int* columnWidths, int columnCount, int rowHeight,
                   uint32_t columnFormat);
Board* CreateBoardOnPage(INTERBASE* owner, InterWindow* frame, int page, float x, float y,
                         float width, float height, const int* columnWidths, int columnCount,
                         int rowHeight, uint32_t columnFormat);

// A chat list on the frame (the box follows its frame itself), its scroll bar at the x offset,
// 14 px wide, without a step.
BoxMessage* CreateBoxMessage(INTERBASE* owner, InterWindow* frame, float x, float y, int scrollBarX,
                             int width, int lines, bool growsDown);

CheckBoxClass* CreateCheckBox(INTERBASE* owner, InterWindow* frame, float x, float y, float width,
                              float height, const char* image, int id, int groupId, bool checked);
GageBar* CreateGageBarChild(INTERBASE* owner, InterWindow* frame, float x, float y, float width,
                            float height, const char* image, uint64_t value, uint64_t maximum,
                            bool withLabel);
GageBar* CreateGageBarOnPages(INTERBASE* owner, InterWindow* frame, int pageCount, float x, float y,
                              float width, float height, const char* image, uint64_t value,
                              uint64_t maximum, bool withLabel);
