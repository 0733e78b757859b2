/*
 * Gives windows and controls their shared defaults, clean-up and mouse tests. A control unlinks
 * itself from the window manager when destroyed, and can delete the objects it owns by walking the
 * global object table. Mouse claims and rectangle tests go as messages to the cursor object, so
 * without a cursor they do nothing or answer false.
 */
#include "ui/INTERBASE.h"

#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"

INTERBASE::INTERBASE() : OBJECT(false) {
    classId = ObjectClassId::kInterBase;
    layer = kInterBaseLayer;
}

INTERBASE::INTERBASE(int32_t value) : INTERBASE() {
    classId = ObjectClassId::kInterBase;
    layer = kInterBaseLayer;
    width = height = 32;
    slotValue = static_cast<uint16_t>(value);
}

INTERBASE::~INTERBASE() {
    WindowManager* manager = TheWindowManager();
    if (manager && manager != this)
        manager->UnlinkChild(slotIndex, this);
}

intptr_t INTERBASE::OnMessage(int, intptr_t, intptr_t) {
    return 1;
}

void INTERBASE::OnMenuCommand(NameSpace_PopupMenu::InterPopupMenu*, int, int, const char*) {}

bool INTERBASE::CanOpenMenu(NameSpace_PopupMenu::InterPopupMenu*, int, int, int) {
    return true;
}

void INTERBASE::DeleteOwnedObjects() {
    for (int i = NextOccupiedSlot(0); i < kObjectListSize; i = NextOccupiedSlot(i + 1)) {
        OBJECT* object = ObjectAt(i);
        // The first test keeps a control that is its own owner from deleting itself during the
        // sweep.
        if (object != this && object->owner == this) {
            delete object;  // its destructor clears its own slot; this one may be another
            SetObjectSlot(i, nullptr);
        }
    }
}

bool CursorInRect(int x, int y, int width, int height) {
    OBJECT* cursor = UiCursorObject();
    if (!cursor)
        return false;
    // Two values share one parameter: x 10 and y 20 become 655380. The mask keeps a negative y
    // from borrowing from the x half.
    const intptr_t param = static_cast<intptr_t>(x) * 65536 + (y & 0xFFFF);
    const intptr_t extra = static_cast<intptr_t>(width) * 65536 + height;
    return cursor->OnMessage(UiMessageKind::kCursorHitTest, param, extra) != 0;
}

void ClaimMouse(const OBJECT* object) {
    OBJECT* cursor = UiCursorObject();
    if (cursor && object)
        cursor->OnMessage(UiMessageKind::kClaimMouse, object->slotIndex, 0);
}

void INTERBASE::NotifyHover() {
    NotifyHoverInRect(x, y, x + width, y + height);
}

bool INTERBASE::NotifyHoverInRect(int x1, int y1, int x2, int y2) {
    const int mx = UiShell().MouseX(), my = UiShell().MouseY();
    if (mx < x1 || mx > x2 || my < y1 || my > y2)
        return false;
    ClaimMouse(this);
    return true;
}
