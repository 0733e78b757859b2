#include "app/Cursor.h"

#include "app/CDirectInput.h"
#include "app/CDirectX.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "platform/gfx/Device.h"

namespace gfx = platform::gfx;

namespace {
CursorLinks g_links;
Cursor* g_cursor = nullptr;
float g_nearest = kNoPickDistance;

OBJECT* HoveredValid() {
    const int32_t i = HoveredObjectIndex();
    if (i == kNoSlot || i < 0 || i >= kObjectListSize)
        return nullptr;
    return ObjectAt(i);
}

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
Cursor* TheCursor() {
    return g_cursor;
}
float& NearestPickDistance() {
    return g_nearest;
}

OBJECT* GetHoveredObject() {
    return HoveredObjectIndex() == kNoSlot ? nullptr : HoveredValid();
}
int GetHoveredIndex() {
    return HoveredObjectIndex() == kNoSlot ? -1 : HoveredObjectIndex();
}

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
            if (!imageHidden || dragging)
                Draw();
            if (OBJECT* h = GetHoveredObject())
                h->OnMessage(kCursorMsgWorldOffer, 0, 0);
            return 1;
        case 3:
            if (param == kKeyMouseLeft && dragging && HoveredObjectIndex() == kNoSlot)
                if (OBJECT* me = FindObjectById(OwnObjectId()))
                    me->OnMessage(kCursorMsgDrop, 0, 0);
            return 1;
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
