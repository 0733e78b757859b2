/*
 * Tracks which object the mouse is over, paints the dragged icon and pointer image, and separately
 * keeps the mode of the system cursor. World objects send their pick record to Cursor::OnMessage,
 * which has the terrain test it and keeps the nearest hit in g_nearest; a window's claim writes
 * the hovered slot directly and then holds it against world offers. Terrain, pet and drawing
 * services come in through g_links and are tested for presence before use. The mode functions
 * share g_cursorMode and g_previousCursorMode: requests are gathered first, then RefreshCursorMode
 * applies them and falls back to mode 0.
 */
#include "app/Cursor.h"

#include "app/CDirectInput.h"
#include "app/CDirectX.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "platform/gfx/Device.h"
#include "platform/window/Window.h"
#include "framework/LinkTables.h"

namespace gfx = platform::gfx;
namespace win = platform::window;

namespace {
CursorLinks g_links;
Cursor* g_cursor = nullptr;
// Distance of the best world offer so far. An offer has to be strictly nearer, so from the
// starting value of 1000 an object at 1000 or beyond cannot take the hover.
float g_nearest = kNoPickDistance;

// The hovered slot is range-checked before the list is read, so a stale or odd index gives null
// instead of an access outside the object list.
OBJECT* HoveredValid() {
    const int32_t i = HoveredObjectIndex();
    if (i == kNoSlot || i < 0 || i >= kObjectListSize)
        return nullptr;
    return ObjectAt(i);
}

// Clamping keeps texture filtering from pulling in texels of the opposite edge at the quad's
// border. The alpha test drops pixels with alpha 3 or less. Switching off puts back wrapping and
// disables test and blending, but leaves the reference, compare function and blend factors as set
// here.
void SetDrawStates(bool on) {
    CDirectX* app = DirectX();
    gfx::IDirect3DDevice9* d = app ? app->Device() : nullptr;
    if (!d)
        return;
    const gfx::DWORD address = on ? gfx::D3DTADDRESS_CLAMP : gfx::D3DTADDRESS_WRAP;
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSU, address);
    d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSV, address);
    d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, on);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, on);
    if (on) {
        d->SetRenderState(gfx::D3DRS_ALPHAREF, 3);
        d->SetRenderState(gfx::D3DRS_ALPHAFUNC, gfx::D3DCMP_GREATER);
        d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
        d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
    }
}
}  // namespace

void SetCursorLinks(CursorLinks links) {
    g_links = std::move(links);
}
// An empty member cannot remove an installed one; clearing a link takes SetCursorLinks.
void AddCursorLinks(CursorLinks part) {
    if (part.currentTerrain)
        g_links.currentTerrain = std::move(part.currentTerrain);
    if (part.petKind)
        g_links.petKind = std::move(part.petKind);
    if (part.drawIcon)
        g_links.drawIcon = std::move(part.drawIcon);
    if (part.drawImage)
        g_links.drawImage = std::move(part.drawImage);
    if (part.claimWindowHover)
        g_links.claimWindowHover = std::move(part.claimWindowHover);
    if (part.offerWorldHover)
        g_links.offerWorldHover = std::move(part.offerWorldHover);
}

// Windows claim before the world offers, because OfferWorldObject refuses the world once a window
// holds the hover. The distance is reset at the end too: if an object at 300 stayed recorded, the
// frame's own offer of 300 would fail the strictly-nearer test.
void RebuildHoverAtMouse() {
    if (OBJECT* old = HoveredValid())
        if (old->classId >= ObjectClassId::kNpc)
            old->OnMessage(kCursorMsgHoverState, 0, 0);
    SetHoveredObjectIndex(kNoSlot);
    g_nearest = kNoPickDistance;
    if (g_links.claimWindowHover)
        g_links.claimWindowHover();
    if (g_links.offerWorldHover)
        g_links.offerWorldHover();
    // The frame's own offers start from no distance again.
    g_nearest = kNoPickDistance;
}
const CursorLinks& GetCursorLinks() {
    return g_links;
}
Cursor* TheCursor() {
    return g_cursor;
}
float& NearestPickDistance() {
    return g_nearest;
}

OBJECT* GetHoveredObject() {
    return HoveredObjectIndex() == kNoSlot ? nullptr : HoveredValid();
}
// Unlike GetHoveredObject, this does not check the index against the list size; it just turns
// kNoSlot into -1.
int GetHoveredIndex() {
    return HoveredObjectIndex() == kNoSlot ? -1 : HoveredObjectIndex();
}

// The flag is cleared first, so it is valid on each return path. It becomes 1 just for interface
// classes; an empty hover or a pet of the no-hover kind gives null with the flag at 0. Without a
// petKind link, pets count as hoverable.
OBJECT* GetHoveredCharacter(int* windowHovered) {
    if (windowHovered)
        *windowHovered = 0;
    OBJECT* o = GetHoveredObject();
    if (!o)
        return nullptr;
    switch (o->classId) {
        case ObjectClassId::kNpc:
        case ObjectClassId::kDoor:
        case ObjectClassId::kPlayerCharacter:
        case ObjectClassId::kGroundItem:
            return o;
        case ObjectClassId::kPet:
            if (!g_links.petKind || g_links.petKind(o) != kPetKindNoHover)
                return o;
            return nullptr;
        default:
            if (windowHovered && o->classId >= ObjectClassId::kInterface &&
                o->classId <= ObjectClassId::kWindowManager)
                *windowHovered = 1;
            return nullptr;
    }
}

// Each new cursor clears the hover, but just the first becomes TheCursor. When that one is
// destroyed, another living cursor does not take its place; the next one constructed does.
Cursor::Cursor() : OBJECT(ObjectClassId::kCursor, false) {
    layer = kCursorLayer;
    SetHoveredObjectIndex(kNoSlot);
    g_nearest = kNoPickDistance;
    if (!g_cursor)
        g_cursor = this;
}

Cursor::~Cursor() {
    if (g_cursor == this)
        g_cursor = nullptr;
}

// Returns 0 when the offer loses, 1 when a window holds the hover, otherwise the terrain's answer.
// Offers at 400, 250 and 300 go like this: 400 wins, 250 replaces it, 300 is refused. The old
// object is told it lost the hover before the new one is told it gained it.
int Cursor::OfferWorldObject(CursorPickRecord* record, int slot) {
    OBJECT* terrain = g_links.currentTerrain ? g_links.currentTerrain() : nullptr;
    if (!terrain || !record)
        return 0;
    const int answer =
        terrain->OnMessage(kCursorMsgTerrainPick, reinterpret_cast<intptr_t>(record), 0);
    if (answer == 0)
        return 0;
    if (!(record->distance < g_nearest))
        return 0;
    if (OBJECT* current = HoveredValid()) {
        current->OnMessage(kCursorMsgHoverState, 0, 0);
        // A window or control under the mouse keeps the hover against every world object.
        if (current->classId < ObjectClassId::kNpc)
            return 1;
    }
    SetHoveredObjectIndex(slot);
    if (OBJECT* offered = ObjectAt(slot))
        offered->OnMessage(kCursorMsgHoverState, 1, 0);
    g_nearest = record->distance;
    return answer;
}

intptr_t Cursor::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case kCursorMsgDragEnd:
            dragging = 0;
            draggedObject = nullptr;
            dragSource = -1;
            return 1;
        case kCursorMsgClearDragSource:
            dragSource = -1;
            return 1;
        case 2:
            // imageHidden starts at 1, so by default nothing is drawn unless something is being
            // dragged.
            if (!imageHidden || dragging)
                Draw();
            if (OBJECT* h = GetHoveredObject())
                h->OnMessage(kCursorMsgWorldOffer, 0, 0);
            return 1;
        case 3:
            // The drop goes to the player's character just when nothing is hovered; over a window
            // or object the release is left to others.
            if (param == kKeyMouseLeft && dragging && HoveredObjectIndex() == kNoSlot)
                if (OBJECT* me = FindObjectById(OwnObjectId()))
                    me->OnMessage(kCursorMsgDrop, 0, 0);
            return 1;
        // Shares its number with kCursorMsgHoverState; sent to the cursor it asks whether the
        // mouse lies in a box. Both edges count: x 100 with width 32 accepts 100 to 132. The
        // 16-bit halves are read as unsigned, so a negative coordinate does not survive the
        // packing.
        case kCursorMsgHitTest: {
            const int x = int(param >> 16 & 0xFFFF), y = int(param & 0xFFFF);
            const int w = int(extra >> 16 & 0xFFFF), h = int(extra & 0xFFFF);
            const InputPoint m = MousePosition();
            return m.x >= x && m.x <= x + w && m.y >= y && m.y <= y + h ? 1 : 0;
        }
        case kCursorMsgChat:
            if (param == 22)
                chatFlag = 0;
            return 1;
        case kCursorMsgWorldOffer:
            return OfferWorldObject(reinterpret_cast<CursorPickRecord*>(param), int(extra));
        // Replaces the hovered slot without sending hover-state messages and without touching the
        // nearest distance.
        case kCursorMsgHoverClaim:
            if (HoveredObjectIndex() != slotIndex)
                SetHoveredObjectIndex(int32_t(param));
            return 1;
        default:
            return OBJECT::OnMessage(kind, param, extra);
    }
}

void Cursor::Draw() {
    SetDrawStates(true);
    const InputPoint m = MousePosition();
    // The icon is drawn before the pointer image so that the pointer lies on top. List members
    // paint themselves; other objects go through the drawIcon link.
    if (dragging && draggedObject) {
        if (draggedObject->classId == ObjectClassId::kListMember)
            draggedObject->OnMessage(kCursorMsgIconDraw, 1, 0);
        else if (g_links.drawIcon)
            g_links.drawIcon(draggedObject, m.x - 2, m.y - 2, 200);
    }
    if (!imageHidden && g_links.drawImage)
        g_links.drawImage(pointerImage, m.x, m.y, 32, 32);
    SetDrawStates(false);
}

namespace {

int g_cursorMode = 0;
int g_previousCursorMode = 0;
bool g_cursorResetAsked = false;
bool g_cursorTableLoaded = false;
uintptr_t g_cursorTable[kCursorModeCount] = {};
CursorResourceLoader g_cursorLoader;

bool Locked(int mode) {
    return mode >= 6 && mode <= 8;
}

// A 32 x 32 arrow, white with a black edge, its hot spot at the tip.
uintptr_t GeneratedArrow(int /*resource*/) {
    win::Window* w = win::MainWindow();
    if (!w)
        return 0;
    constexpr int kSize = 32;
    uint8_t rgba[kSize * kSize * 4] = {};
    // Row y is filled from 0 to y * 2 / 3. Row 9 spans 0 to 6: pixels 0 and 6 touch the outside
    // and turn black, 1 to 5 turn white. Row 19 is all black because row 20 is outside.
    auto inside = [](int x, int y) { return y < 20 && x <= y * 2 / 3 && x >= 0; };
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            if (!inside(x, y))
                continue;
            const bool edge =
                !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            uint8_t* p = rgba + (y * kSize + x) * 4;
            const uint8_t c = edge ? 0 : 255;
            p[0] = p[1] = p[2] = c;
            p[3] = 255;
        }
    }
    return w->CreateCursor(rgba, kSize, kSize, 0, 0);
}

// Runs once, so a resource loader must be installed before the first load, and the default arrow
// needs the main window to exist by then.
void LoadCursorTable() {
    if (g_cursorTableLoaded)
        return;
    for (int i = 0; i < kCursorModeCount; ++i) {
        const int resource = kCursorModeResources[i];
        if (resource == 0)
            continue;
        g_cursorTable[i] = g_cursorLoader ? g_cursorLoader(resource) : GeneratedArrow(resource);
    }
    g_cursorTableLoaded = true;
}

void ReloadCursor() {
    win::ShowCursor(false);
    LoadCursorTable();
    win::SetCursor(CursorModeHandle(g_cursorMode));
    win::ShowCursor(true);
}

}  // namespace

// The old mode moves to the previous one on each call, which is what RefreshCursorMode compares
// with. While a locked mode is in force the request is dropped and the locked mode returned.
int SetCursorMode(int mode) {
    if (!Locked(g_cursorMode)) {
        g_previousCursorMode = g_cursorMode;
        g_cursorMode = mode;
    }
    return g_cursorMode;
}

void ResetCursor() {
    g_cursorResetAsked = true;
}

void ClearCursorMode() {
    if (!Locked(g_cursorMode)) {
        g_previousCursorMode = g_cursorMode;
        g_cursorMode = 0;
    }
}

bool IsCursorModeLocked() {
    return Locked(g_cursorMode);
}

int CurrentCursorMode() {
    return g_cursorMode;
}

// Trace: a request for mode 3 gives mode 3, previous 0, so cursor 3 is set and the pair becomes 0
// and 3. With no new request the next step sees the difference, sets the arrow and leaves 0 and 0,
// after which nothing is set.
void RefreshCursorMode() {
    if (g_cursorResetAsked) {
        // Writing the mode directly bypasses the lock, which is how modes 6 to 8 are left.
        g_cursorMode = g_previousCursorMode = 0;
        g_cursorResetAsked = false;
        ReloadCursor();
    } else if (g_cursorMode != g_previousCursorMode) {
        ReloadCursor();
    }
    ClearCursorMode();
}

uintptr_t CursorModeHandle(int mode) {
    if (mode < 0 || mode >= kCursorModeCount)
        return 0;
    return g_cursorTable[mode];
}

void SetArrowCursor() {
    LoadCursorTable();
    win::SetCursor(CursorModeHandle(0));
}

void SetCursorResourceLoader(CursorResourceLoader loader) {
    g_cursorLoader = std::move(loader);
}

void ResetCursorModeForTests() {
    g_cursorMode = g_previousCursorMode = 0;
    g_cursorResetAsked = false;
    g_cursorTableLoaded = false;
    for (uintptr_t& h : g_cursorTable)
        h = 0;
    g_cursorLoader = nullptr;
}

CLIENT_LINK_TABLE(CursorLinks, GetCursorLinks(), currentTerrain, petKind, drawIcon, drawImage,
                  claimWindowHover, offerWorldHover);
