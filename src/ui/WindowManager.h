#pragma once
// The z-order of every frame window: draws them back to front, finds the topmost one under the
// mouse, raises and activates windows, moves hidden ones behind the shown ones, snaps a dragged
// window to its neighbours and the screen edges, offers Escape front to back and remembers
// which frame holds which control.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <span>

#include "ui/INTERBASE.h"

class InterWindow;

constexpr int kWindowTableSize = 1024;
constexpr int kSnapDistance = 3;  // a distance below this snaps
constexpr uint8_t kLayerDefault = 64;
constexpr uint8_t kLayerTopmost = 250;
constexpr uint8_t kLayerNone = 0;  // never moved by showing

class WindowManager : public INTERBASE {
public:
    WindowManager();
    ~WindowManager() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // False for null or a full table.
    bool RegisterWindow(InterWindow* window);
    bool UnregisterWindow(InterWindow* window);
    // False for null; a window that is not registered leaves the table unchanged.
    bool ShowWindow(InterWindow* window, bool activate);
    bool HideWindow(InterWindow* window);
    void SortWindow(InterWindow* window);
    void BringToFront(InterWindow* window);
    void SnapWindow();
    void DeleteAllWindows();

    bool IsTopUnderCursor(const InterWindow* window) const;
    bool IsCursorOnControl(const INTERBASE* control, const InterWindow* window) const;
    bool IsCursorInWindowRect(int x1, int y1, int x2, int y2, const InterWindow* window) const;
    bool IsCursorInFreeRect(int x1, int y1, int x2, int y2) const;
    bool IsCursorOnAnyWindow() const;
    bool IsFrontWindow(const InterWindow* window) const;
    bool IsCursorOnFrontWindow() const;
    // The first visible window, front to back, with the mouse strictly inside; null when none.
    InterWindow* WindowUnderCursor() const { return TopUnderCursor(); }
    // The window a mouse press belongs to: the topmost one under the mouse, else a shown window
    // with a shown control under it that lies outside the window's own rectangle.
    InterWindow* PressTargetUnderCursor() const;

    void LinkChild(int32_t childSlot, int32_t frameSlot, int32_t page);
    void UnlinkChild(int32_t childSlot, INTERBASE* control);

    InterWindow* WindowAt(int index) const {
        return index >= 0 && index < kWindowTableSize ? table_[index] : nullptr;
    }
    int IndexOf(const InterWindow* window) const;

private:
    struct ChildLink {
        int32_t frameSlot = 0;
        int32_t page = 0;
    };
    // The first visible window, front to back, with the mouse strictly inside; null when none.
    InterWindow* TopUnderCursor() const;
    void Raise(InterWindow* window, bool activate, bool keepLayerZero);

    std::map<int32_t, ChildLink> children_;
    InterWindow* table_[kWindowTableSize] = {};
};

// The one window manager of the process (null while there is none).
WindowManager* TheWindowManager();
// Hides each of a window's frames in turn (what a window's destructor does before it deletes
// them): null frames and a missing manager are passed over.
void HideFrames(std::initializer_list<InterWindow*> frames);
void HideFrames(std::span<InterWindow* const> frames);

// Shows or hides a frame: its visible flag, and with a window manager its place in the order
// (a shown frame raised, and made the active one unless activate is false). Null does nothing.
void ShowFrame(InterWindow* frame, bool show, bool activate = true);
