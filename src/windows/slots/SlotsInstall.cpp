#include "windows/slots/SlotsInstall.h"

#include "app/Cursor.h"
#include <utility>

#include "character/Camera.h"
#include "character/Pinokio.h"
#include "framework/ObjectList.h"
#include "net/CharParser.h"
#include "net/PacketFields.h"
#include "platform/base/Clock.h"
#include "windows/manager/HudLinks.h"
#include "windows/slots/ItemUse.h"
#include <vector>

#include "ui/UiDraw.h"
#include "ui/InterWindow.h"
#include "ui/UiServices.h"
#include "windows/manager/HudActionLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/items/InterInventory.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ItemOptions.h"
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

Pinokio* Me() {
    LocalPlayerLink* player = LocalPlayer();
    return player ? dynamic_cast<Pinokio*>(player->PlayerObject()) : nullptr;
}

// The item use's view of the own character, its target and the other players' records.
void FillItemUseLinks() {
    ItemUseLinkSet& u = ItemUseLinks();
    u.ownExists = [] { return Me() != nullptr; };
    u.targetSlot = [] {
        Pinokio* me = Me();
        return me && me->m_selectedTarget >= 0 ? static_cast<int>(me->m_selectedTarget)
                                               : kNoTargetSlot;
    };
    u.petSlot = [] {
        Pinokio* me = Me();
        return me && me->m_petSlot >= 0 ? static_cast<int>(me->m_petSlot) : kNoTargetSlot;
    };
    u.objectIdAt = [](int slot) {
        OBJECT* o = slot >= 0 && slot < 10000 ? ObjectAt(slot) : nullptr;
        return o ? static_cast<int>(o->objectId) : -1;
    };
    u.classIdAt = [](int slot) {
        OBJECT* o = slot >= 0 && slot < 10000 ? ObjectAt(slot) : nullptr;
        return o ? static_cast<int>(o->classId) : 0;
    };
    u.stateValue = [] {
        Pinokio* me = Me();
        return me ? static_cast<int>(me->m_stateValue) : 0;
    };
    u.markState = [] {
        Pinokio* me = Me();
        return me ? me->GetMarkStateA() : 0;
    };
    u.tick = [] { return platform::base::GetTickCount(); };
    // The camera's view state: non-zero from its close-up until it has come back (the
    // teleport charms wait for it).
    u.cameraViewState = [] { return static_cast<int>(SharedCamera().closeUpState); };
    u.playerRecord = [](int id, int* side, int* level) {
        // Only a character id inside the records table has a record to read.
        if (id < 0 || id >= kPlayerRecordCount)
            return false;
        const PlayerRecordEntry& e = TheCharParser().PlayerRecordTable()[id];
        if (!e.present)
            return false;
        // The level is byte 39 (byte 41 is the job, 1 for most: no bond item would reach it).
        *side = static_cast<int8_t>(e.record[38]);
        *level = e.record[39];
        return true;
    };
    u.selectTarget = [](int id) {
        if (Pinokio* me = Me())
            me->OnMessage(PinokioMessage::kSelectById, id, 0);
        if (g_pIFManager)
            if (OBJECT* party = g_pIFManager->Window(InterfaceWindowSlot::kInterParty))
                party->OnMessage(1079, id, 0);
    };
}

// The look-around window's list: one item of the answer's record per slot. The record holds
// the option codes at 12 (a ticket's block instead), the time limit at 32 and the expiry at 72.
constexpr int kLookAroundCodesAt = 12, kLookAroundLimitAt = 32, kLookAroundExpiryAt = 72;

void PutLookAroundItem(int slot, const LookAroundRecord& record) {
    auto* list = dynamic_cast<ListCtrl*>(LookAroundList);
    if (!list || slot < 0 || slot >= list->slotCount || record.itemId == 0)
        return;
    ItemClass* item =
        ItemClass::ItemClassFromId(record.itemId, 0, 1, static_cast<uint16_t>(slot));
    const uint8_t* codesAt = record.bytes + kLookAroundCodesAt;
    if (item->itemId == kLotteryTicketItemId) {
        if (const auto& ticket = InventoryWindowLinks().setTicketData)
            ticket(*item, codesAt);
    } else {
        int32_t codes[kItemOptionSlots];
        for (int k = 0; k < kItemOptionSlots; ++k)
            codes[k] = packet_fields::S32(codesAt, 4 * k);
        const ItemExtraInfo limit =
            ItemExtraInfo::FromBytes(record.bytes + kLookAroundLimitAt, kItemExtraInfoSize);
        item->SetOption(codes, &limit);
    }
    item->SetExpireTime(packet_fields::S32(record.bytes, kLookAroundExpiryAt));
    if (record.uses >= 0)
        item->lookValue = record.uses;
    // A second answer for the same slot replaces the item shown there.
    delete list->objects[slot];
    list->objects[slot] = nullptr;
    list->InsertSlot(item, slot);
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
    FillItemUseLinks();
    CursorLinks cursor;
    cursor.drawIcon = [](OBJECT* icon, int x, int y, int alpha) {
        DrawHeldSlotIcon(icon, x, y, alpha);
    };
    AddCursorLinks(std::move(cursor));
    // The end of an NPC talk lets go of whatever the hand still carries.
    NpcBoxLinks().cursorHoldsItem = [] {
        const Cursor* hand = TheCursor();
        return hand && hand->IsDragging() != 0;
    };
    NpcBoxLinks().dropCursorItem = [] {
        if (Cursor* hand = TheCursor())
            hand->OnMessage(kCursorMsgDragEnd, 0, 0);
    };
    HudActions().putLookAroundItem = PutLookAroundItem;
    HudActions().clearLookAround = [] {
        if (auto* list = dynamic_cast<ListCtrl*>(LookAroundList))
            list->Clear();
    };
    HudSlotGrids().makeGrid = MakeHudGrid;
    HudSlotGrids().relayout = RelayoutHudGrid;
    InterfaceWindowOps hud = InterfaceWindowRegistration(InterfaceWindowSlot::kInterMAIN);
    hud.warp = [earlier = hud.warp](OBJECT* window, int step) {
        if (earlier)
            earlier(window, step);
        if (step == kHudLastWarpStep)
            CloseGridBoxesOnWarp();
    };
    RegisterInterfaceWindow(InterfaceWindowSlot::kInterMAIN, std::move(hud));
}
