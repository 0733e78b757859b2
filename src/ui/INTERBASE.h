#pragma once
// The base of every window and control. This is its core: the class id and draw level every
// control starts with and the three operations that the interface adds to OBJECT's; the UI
// framework grows it with geometry, texts and drawing.
#include <cstdint>

#include "framework/OBJECT.h"

namespace NameSpace_PopupMenu {
class InterPopupMenu;
}

constexpr int32_t kInterBaseLayer = 14;  // the window draw level

class INTERBASE : public OBJECT {
public:
    INTERBASE();
    ~INTERBASE() override = default;

    // Does nothing and answers 1.
    int OnMessage(int kind, intptr_t param, intptr_t extra) override;
    // Whether this control is an item icon; only the item icon answers true.
    virtual bool IsItemSlot() { return false; }
    // The chosen entry of a context menu this control owns.
    virtual void OnMenuCommand(NameSpace_PopupMenu::InterPopupMenu* menu, int kind, int itemId,
                               const char* itemText);
    // Whether the context menu may open on the anchor cell (column, row).
    virtual bool CanOpenMenu(NameSpace_PopupMenu::InterPopupMenu* menu, int kind, int column,
                             int row);
};
