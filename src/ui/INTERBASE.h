#pragma once
// The base of every window and control: a screen rectangle, the link to the position of the
// frame that holds the control, the visible and dragging flags and three text buffers, plus the
// operations the whole interface dispatches through.
#include <cstdint>

#include "framework/OBJECT.h"

namespace NameSpace_PopupMenu {
class InterPopupMenu;
}

constexpr int32_t kInterBaseLayer = 14;    // the window draw level
constexpr int32_t kOverWindowsLayer = 20;  // draws over every window

// The message kinds the interface framework sends and handles.
namespace UiMessageKind {
constexpr int kDraw = 2;
constexpr int kPress = 3;
constexpr int kRelease = 6;
constexpr int kHeld = 7;
constexpr int kUpdate = 8;
constexpr int kCursorHitTest = 1011;  // param x * 65536 + y, extra width * 65536 + height
constexpr int kClick = 1012;          // param control id
constexpr int kHeldPress = 1026;      // param control id
constexpr int kClaimMouse = 1033;     // param object slot
constexpr int kDoublePress = 1049;
constexpr int kIsVisible = 1068;
constexpr int kSelectPage = 1071;
constexpr int kDrawContent = 1098;
constexpr int kFrameDrawn = 1128;
constexpr int kFrameClosed = 1132;  // param the frame's object slot
}  // namespace UiMessageKind

// Draw passes (param of kDraw).
namespace UiDrawPass {
constexpr int kMain = 1;
constexpr int kPre = 2;
constexpr int kToolTip = 3;
constexpr int kPageBackground = 4;
}  // namespace UiDrawPass

constexpr int kInterBaseNameSize = 64;
constexpr int kInterBaseTextSize = 64;
constexpr int kInterBaseLongTextSize = 512;

class INTERBASE : public OBJECT {
public:
    INTERBASE();
    // As INTERBASE() with class 26, level 14, a 32 x 32 rectangle at the origin and the slot
    // value.
    explicit INTERBASE(int32_t slotValue);
    static INTERBASE* INTERBASEWithParam(int32_t value) { return new INTERBASE(value); }
    // Unlinks the control from the frame that holds it, so no frame keeps a dangling child.
    ~INTERBASE() override;

    // Does nothing and answers 1.
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    // Whether this control is an item icon; only the item icon answers true.
    virtual bool IsItemSlot() { return false; }
    // The chosen entry of a context menu this control owns.
    virtual void OnMenuCommand(NameSpace_PopupMenu::InterPopupMenu* menu, int kind, int itemId,
                               const char* itemText);
    // Whether the context menu may open on the anchor cell (column, row).
    virtual bool CanOpenMenu(NameSpace_PopupMenu::InterPopupMenu* menu, int kind, int column,
                             int row);

    // Deletes every object of the table whose owner is this control.
    void DeleteOwnedObjects();
    // Claims the mouse (1033 to the cursor) when it lies in the own rectangle, edges included.
    void NotifyHover();
    bool NotifyHoverInRect(int x1, int y1, int x2, int y2);
    void SetSlotState(uint16_t value) { stateValue = value; }

    // The position on the screen: own x, y plus the holding frame's when linked.
    int ScreenX() const { return parentX && parentY ? x + *parentX : x; }
    int ScreenY() const { return parentX && parentY ? y + *parentY : y; }
    void LinkParent(int32_t* px, int32_t* py) {
        parentX = px;
        parentY = py;
    }

    int32_t x = 0, y = 0;
    int32_t height = 0, width = 0;
    int32_t* parentX = nullptr;
    int32_t* parentY = nullptr;
    uint32_t visible = 0;
    uint32_t dragging = 0;
    uint32_t pageSwitchExempt = 0;
    char name[kInterBaseNameSize] = {};
    char text[kInterBaseTextSize] = {};
    char longText[kInterBaseLongTextSize] = {};
    uint16_t slotValue = 0;
    uint16_t stateValue = 0;
    uint32_t freeWords[3] = {};
};

// The cursor's hit test (1011) over a rectangle given by its corner and size: true when the
// mouse lies in it, edges included. False when there is no cursor.
bool CursorInRect(int x, int y, int width, int height);
// Makes the object the cursor's hovered object (1033).
void ClaimMouse(const OBJECT* object);
