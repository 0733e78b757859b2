#include "windows/slots/SlotsInstall.h"

#include "app/Cursor.h"
#include <utility>
#include <vector>

#include "ui/UiDraw.h"
#include "ui/InterWindow.h"
#include "ui/UiServices.h"
#include "windows/interface/InterMAIN.h"
#include "windows/interface/InterfaceWindows.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotObject.h"

namespace {

// A grid the HUD asks for: linked to its frame, its slots laid out, flagged and registered
// for the mouse as the HUD's other controls are.
INTERBASE* MakeHudGrid(OBJECT* hud, const HudGridLayout& layout) {
    auto* grid = new ListCtrl(layout.heldKind, layout.slotCount, hud);
    if (layout.frame)
        grid->LinkParent(&layout.frame->x, &layout.frame->y);
    std::vector<int32_t> xy;
    for (int i = 0; i < layout.placeCount && i < layout.slotCount; ++i) {
        xy.push_back(layout.places[i].x);
        xy.push_back(layout.places[i].y);
    }
    grid->SetSlotRectsSized(xy.data(), static_cast<int>(xy.size() / 2), layout.width, layout.height);
    grid->listId = layout.listId;
    grid->ownerFrame = layout.frame;
    grid->characterTag = layout.characterTag;
    if (!layout.flags)
        grid->pickUp = grid->hover = 0;
    if (layout.frame)
        layout.frame->AddControl(grid);
    UiShell().AddKeyHandler(120, grid);
    if (layout.rightMouse)
        UiShell().AddKeyHandler(121, grid);
    return grid;
}

void RelayoutHudGrid(INTERBASE* base, const SlotPos* places, int count) {
    auto* grid = dynamic_cast<ListCtrl*>(base);
    if (!grid)
        return;
    std::vector<int32_t> xy;
    for (int i = 0; i < count && i < grid->slotCount; ++i) {
        xy.push_back(places[i].x);
        xy.push_back(places[i].y);
    }
    grid->RelayoutSlots(static_cast<int>(xy.size() / 2), xy.data());
}

// The warp closes the request boxes of the bag and the quick bar and clears the marks they
// set; the HUD's last warp step comes after the inventory's.
constexpr int kHudLastWarpStep = 14;
void CloseGridBoxesOnWarp() {
    for (ListCtrl* grid : {FindGrid(GridList::kBag), dynamic_cast<ListCtrl*>(QuickSlotList)})
        if (grid)
            grid->CloseRequestConfirmBox();
}

}  // namespace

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
    HudSlotGrids().makeGrid = MakeHudGrid;
    HudSlotGrids().relayout = RelayoutHudGrid;
    InterfaceWindowOps hud = InterfaceWindowRegistration(InterfaceWindowSlot::kInterMAIN);
    hud.warp = [earlier = hud.warp](OBJECT* window, int step) {
        if (earlier)
            earlier(window, step);
        if (step == kHudLastWarpStep)
            CloseGridBoxesOnWarp();
    };
    // The look-around tooltips ask the HUD whom its look-around list shows.
    hud.query = [earlier = hud.query](OBJECT* window, InterfaceQuery query,
                                      intptr_t arg) -> intptr_t {
        if (query == InterfaceQuery::kLookAroundPlayer) {
            const auto* main = dynamic_cast<const InterMAIN*>(window);
            return main ? static_cast<intptr_t>(main->m_wLookAroundOwner) + 1 : 0;
        }
        return earlier ? earlier(window, query, arg) : 0;
    };
    RegisterInterfaceWindow(InterfaceWindowSlot::kInterMAIN, std::move(hud));
}
