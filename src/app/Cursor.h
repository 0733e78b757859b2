#pragma once
// The in-game mouse pointer object: decides each frame which object the mouse is over (a window
// or control claims it; otherwise the nearest world object offered), draws the icon being
// dragged and its own pointer image, and turns a left click on empty ground while dragging into
// a drop request to the player's character.
#include <cstdint>
#include <functional>

#include "framework/OBJECT.h"

constexpr int kCursorLayer = 23;
constexpr float kNoPickDistance = 1000.0f;
constexpr int32_t kPetKindNoHover = 2008;

// Message kinds of the cursor's protocol.
constexpr int kCursorMsgDragEnd = 0;
constexpr int kCursorMsgHoverState = 1011;  // to the hovered object: 1 gained, 0 lost
constexpr int kCursorMsgHitTest = 1011;     // to the cursor: x << 16 | y, w << 16 | h
constexpr int kCursorMsgTerrainPick = 1021;
constexpr int kCursorMsgWorldOffer = 1022;
constexpr int kCursorMsgDrop = 1024;
constexpr int kCursorMsgHoverClaim = 1033;
constexpr int kCursorMsgClearDragSource = 1034;
constexpr int kCursorMsgChat = 1016;
constexpr int kCursorMsgIconDraw = 1080;

// What a world object offers: where the mouse ray met it.
struct CursorPickRecord {
    float distance = 0;
};

// What the cursor needs of the layers above it; defaults: no terrain, nothing drawn.
struct CursorLinks {
    std::function<OBJECT*()> currentTerrain;
    std::function<int32_t(OBJECT* pet)> petKind;
    std::function<void(OBJECT* icon, int x, int y, int alpha)> drawIcon;  // centred quad
    std::function<void(uintptr_t texture, int x, int y, int w, int h)> drawImage;
};
void SetCursorLinks(CursorLinks links);

class Cursor : public OBJECT {
public:
    Cursor();
    ~Cursor() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void Draw();
    int IsDragging() const { return dragging; }

    OBJECT* draggedObject = nullptr;
    uint8_t dragging = 0;
    int32_t dragSource = -1;
    uint8_t chatFlag = 0;
    int32_t imageHidden = 1;
    uintptr_t pointerImage = 0;
    // Set by an open combo list while the mouse is over it; the combo boxes read and clear it.
    uint8_t listHover = 0;

private:
    int OfferWorldObject(CursorPickRecord* record, int slot);
};

Cursor* TheCursor();  // the first one made
float& NearestPickDistance();
OBJECT* GetHoveredObject();
int GetHoveredIndex();
OBJECT* GetHoveredCharacter(int* windowHovered);
