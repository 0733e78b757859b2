#include "windows/slots/SlotsInstall.h"

#include "app/Cursor.h"
#include <utility>

#include "ui/UiDraw.h"
#include "windows/slots/SlotObject.h"

void DrawHeldSlotIcon(OBJECT* object, int x, int y, int alpha) {
    const auto* slot = dynamic_cast<const SlotObject*>(object);
    if (!slot || !slot->icon)
        return;
    const int left = x + slot->hotspotX, top = y + slot->hotspotY;
    DrawTextureQuad(left, top, left + slot->width, top + slot->height, slot->icon, alpha);
}

void InstallSlotControls() {
    CursorLinks cursor;
    cursor.drawIcon = [](OBJECT* icon, int x, int y, int alpha) {
        DrawHeldSlotIcon(icon, x, y, alpha);
    };
    AddCursorLinks(std::move(cursor));
}
