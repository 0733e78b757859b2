#pragma once
// One call per control for the feature windows that build themselves in their constructors:
// each helper allocates the control, constructs it with the given geometry (floats truncated
// toward zero, a position and a size made into corners), ties its position to the frame,
// registers it for the mouse buttons, adds it to a page (or the first n pages) of the frame and
// applies the settings every caller would otherwise repeat. The owner comes first and receives
// the control's notifications; it deletes what it owns.
#include <cstdint>

class ButtonClass;
class INTERBASE;
class InterWindow;
namespace NameSpace_PopupMenu {
class InterPopupMenu;
}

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
ButtonClass* CreateButtonImagesOnPages(INTERBASE* owner, InterWindow* frame, int pageCount,
                                       float x, float y, const char* base, const char* over,
                                       const char* down, int id);
ButtonClass* CreateButton(INTERBASE* owner, InterWindow* frame, float x, float y, float width,
                          float height, const char* image, int id, uint8_t lit);
// A button the size of its image; a missing image gives a zero-size button at (x, y) and the
// log line "%s CAN'T OPEN".
ButtonClass* CreateImageButton(INTERBASE* owner, InterWindow* frame, float x, float y,
                               const char* image, int id, uint8_t lit, int page);
ButtonClass* CreateImageButtonOnPages(INTERBASE* owner, InterWindow* frame, int pageCount,
                                      float x, float y, const char* image, int id, uint8_t lit);

// The context menu of a frame: 1 anchor column and the given rows, border 1, choices reported to
// the owner. Null when it cannot be allocated.
NameSpace_PopupMenu::InterPopupMenu* CreatePopupMenu(INTERBASE* owner, InterWindow* frame,
                                                     float x, float y, float width, float height,
                                                     float itemWidth, float itemHeight,
                                                     int anchorRows, int rightClickOpens,
                                                     int openAtAnchor, float anchorOffsetX,
                                                     float anchorOffsetY);
