#pragma once
// The two small context menus that open at the mouse and report the chosen item to their owner
// with 1078: Popup (the messenger's, up to 6 items, choice in the upper 16 bits) and PopupTemp
// (board rows, guild and party windows; up to 7 items, the plain choice, closed by any left
// press). Both draw over every window and stand on a bare frame of their size, so the window
// manager stacks them and lets them take the mouse.
#include <cstdint>

#include "ui/INTERBASE.h"

class InterWindow;

namespace PopupMessageKind {
constexpr int kChoice = 1078;
}

constexpr int kPopupItems = 6;
constexpr int kPopupTempItems = 7;
constexpr int kPopupItemSize = 128;
constexpr int kPopupRowHeight = 16;

class Popup : public INTERBASE {
public:
    explicit Popup(INTERBASE* owner);
    ~Popup() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // texts: a block of 6 x 128 bytes, or null.
    void SetItems(int itemCount, const char* texts);
    void Show(bool show, int x, int y);
    void EnableItems(bool enabled, const int* items);  // 6 item numbers, ascending
    void Draw();
    InterWindow* Frame() const { return frame_; }
    const char* Item(int n) const { return n >= 0 && n < kPopupItems ? items_[n] : nullptr; }
    bool Enabled(int n) const { return n >= 0 && n < kPopupItems && enabled_[n]; }

    uint32_t backColor = 0xE1FFFFFFu;
    uint32_t textColor = 0xFF000000u;
    uint32_t disabledTextColor = 0xFFAAAAAAu;
    uint32_t hoverColor = 0xBE5A9EABu;

private:
    InterWindow* frame_ = nullptr;
    INTERBASE* owner_ = nullptr;
    char items_[kPopupItems][kPopupItemSize] = {};
    bool enabled_[kPopupItems] = {};
};

class PopupTemp : public INTERBASE {
public:
    explicit PopupTemp(INTERBASE* owner);
    ~PopupTemp() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // Only the first call takes effect; texts: itemCount x 128 bytes, or null.
    void SetItems(int rows, const char* texts);
    void Show(bool show, int x, int y);
    void EnableItems(bool enabled, const int* items);  // 7 item numbers, ascending
    int GetSelected() const { return selected_; }
    // Null for an empty item or a number outside 0..6.
    const char* GetItemText(int n) const;
    void Draw();
    InterWindow* Frame() const { return frame_; }
    bool IsShown() const;
    bool Enabled(int n) const { return n >= 0 && n < kPopupTempItems && enabled_[n]; }

    // Set by the owner before SetItems (clamped to 0..7 there).
    int32_t itemCount = 0;
    // Cleared by the owner to keep the popup from opening.
    bool canShow = true;
    uint32_t backColor = 0xB4000000u;
    uint32_t textColor = 0xFFFFFFFFu;
    uint32_t disabledTextColor = 0xFFAAAAAAu;
    uint32_t hoverColor = 0xBEFFFFFFu;
    uint32_t borderColor = 0x96FFFFFFu;

private:
    int Count() const;
    int32_t itemRects_[kPopupTempItems][4] = {};
    InterWindow* frame_ = nullptr;
    INTERBASE* owner_ = nullptr;
    char items_[kPopupTempItems][kPopupItemSize] = {};
    bool enabled_[kPopupTempItems] = {};
    int32_t selected_ = -1;
};
