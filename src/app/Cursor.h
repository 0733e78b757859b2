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

// What a world object offers: its box in world space and the mouse point, which the terrain's
// ray test reads (the record it takes with message 1021), and the object's view depth, which
// decides between objects under the mouse.
struct CursorPickRecord {
    float boxMin[3] = {0, 0, 0};
    float boxMax[3] = {0, 0, 0};
    int32_t screenX = 0;
    int32_t screenY = 0;
    float distance = 0;
    int32_t rest[16] = {};
};
static_assert(sizeof(CursorPickRecord) == 100, "the terrain reads 25 words");

// What the cursor needs of the layers above it; defaults: no terrain, nothing drawn.
struct CursorLinks {
    std::function<OBJECT*()> currentTerrain;      // owner: world (terrain)
    std::function<int32_t(OBJECT* pet)> petKind;  // owner: pets
    // owner: slot controls
    std::function<void(OBJECT* icon, int x, int y, int alpha)> drawIcon;  // centred quad
    std::function<void(uintptr_t texture, int x, int y, int w, int h)> drawImage;
    // The hover for the mouse's position now, between the frames' own claims and offers: the
    // interface's topmost window under the mouse claims it, and the world's objects offer
    // themselves as they do in their update.
    std::function<void()> claimWindowHover;
    std::function<void()> offerWorldHover;
};
void SetCursorLinks(CursorLinks links);  // every member at once (tests)
// One owner's part (the world's terrain, the pets' kind, the interface's drawing): its non-empty
// members replace the installed ones, the others stay.
void AddCursorLinks(CursorLinks part);
const CursorLinks& GetCursorLinks();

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

// The system cursor's mode. A window or action asks for a mode every frame it wants it
// (SetCursorMode); the main loop's cursor step puts the matching cursor up when the mode changed
// and falls back to mode 0 afterwards. Modes 6, 7 and 8 are locked: they stay until ResetCursor.
constexpr int kCursorModeCount = 9;
// The cursor resources of the nine modes (index 2 stays empty).
constexpr int kCursorModeResources[kCursorModeCount] = {108, 153, 0, 142, 143, 144, 158, 171, 157};
int SetCursorMode(int mode);  // the mode in force afterwards
void ResetCursor();           // the next cursor step sets mode 0 and reloads the cursors
void ClearCursorMode();       // mode 0 unless locked; the previous mode keeps the old one
bool IsCursorModeLocked();
int CurrentCursorMode();
// The main loop's cursor step: reloads and sets the cursor when a reset was asked for or the
// mode changed, then clears the mode unless it is locked.
void RefreshCursorMode();
// The table's handle for a mode (0 before the first load or for the empty entry).
uintptr_t CursorModeHandle(int mode);
// The arrow (mode 0) cursor, loaded on first use, set and shown.
void SetArrowCursor();
// Makes the system cursor image of a resource; by default a generated arrow for every
// resource (the game's cursor files are Windows resources that do not ship). Tests count calls.
using CursorResourceLoader = std::function<uintptr_t(int resource)>;
void SetCursorResourceLoader(CursorResourceLoader loader);  // empty: the generated arrow
void ResetCursorModeForTests();
float& NearestPickDistance();
OBJECT* GetHoveredObject();
int GetHoveredIndex();
OBJECT* GetHoveredCharacter(int* windowHovered);
// Builds the hover afresh for the mouse's current position. The frame builds it in its update
// pass, for the position of that frame; a press that comes with a move of the mouse (a quick
// click elsewhere, a scripted click) is handled before that pass, so the key dispatch calls
// this first: the press then lies on the window or the object under its own position.
void RebuildHoverAtMouse();
