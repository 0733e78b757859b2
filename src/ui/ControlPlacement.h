#pragma once
// What the controls' constructors and layout calls set on their base alike.
#include <cstdint>

#include "ui/INTERBASE.h"

// The rectangle, relative to the holding frame when linked.
inline void SetControlArea(INTERBASE& c, int x, int y, int w, int h) {
    c.x = x;
    c.y = y;
    c.width = w;
    c.height = h;
}

// A control's class and draw level in the object table, its owner and its rectangle.
inline void PlaceControl(INTERBASE& c, int32_t classId, int32_t layer, OBJECT* owner, int x, int y,
                         int w, int h) {
    c.classId = classId;
    c.layer = layer;
    c.owner = owner;
    SetControlArea(c, x, y, w, h);
}
