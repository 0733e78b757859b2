/*
 * Shared behaviour of the NPC service windows: building frames, opening and closing them together
 * with the inventory, and asking the server to end a talk. Opening runs from
 * OpenServiceWindowAtNpc through OpenServiceWindow to the inventory and the propensity warning;
 * closing undoes the visible flags and releases the global InteractionLock. That lock is taken in
 * AnswerFrameMessage's update pass, not on opening. The inventory and the manager are looked up
 * afresh on each use, and their absence is tolerated.
 */
#include "windows/npcservice/NpcServiceWindows.h"

#include <cstdio>

#include "framework/Log.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/BagList.h"
#include "windows/items/EnhanceCommon.h"
#include "windows/items/InterInventory.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"


InterWindow* MakeServiceFrame(INTERBASE* owner, const char* image) {
    return MakeCentredFrame(owner, image);
}

InterWindow* MakeHiddenBareFrame(int x, int y, int w, int h, OBJECT* owner) {
    InterWindow* f = InterWindow::InterWindowBare(x, y, w, h, owner);
    f->ShowCloseButton(false);
    f->SetEscClose(false);
    f->SetBackFill(false);
    f->SetDragBar(false);
    f->visible = 0;
    return f;
}

void OpenServiceWindow(INTERBASE* window, InterWindow* frame) {
    window->visible = 1;
    ShowServiceFrame(frame, true);
    OpenInventoryBeside(true);
    WarnPropensity();
}

void OpenServiceWindowAtNpc(INTERBASE* window, InterWindow* frame, int npc, int x, int y) {
    frame->x = x;
    frame->y = y;
    NpcTalkRecord rec;
    frame->SetTitle(FindNpcTalkRecord(npc, &rec) ? rec.title : "", false);
    OpenServiceWindow(window, frame);
}

// The window is hidden before the lock is released, so an update pass that locks only while the
// window is shown does not take it again.
void CloseServiceWindow(INTERBASE* window, InterWindow* frame) {
    window->visible = 0;
    ShowServiceFrame(frame, false);
    InteractionLock = 0;
    OpenInventoryBeside(false);
}

// The offer link may be unset and is then skipped, but cashGrid is used unchecked: a window
// without a cash slot must go through CloseServiceWindow instead.
void CloseServedWindow(INTERBASE* window, InterWindow* frame, ListCtrl* cashGrid) {
    CloseServiceWindow(window, frame);
    if (const auto& f = enhance::PremiumLinks().setOfferActive)
        f(false);
    cashGrid->Clear();
    enhance::UnmaskBag();
}

void CentreServiceFrame(InterWindow* frame) {
    CentreFrameOn(frame, kNpcCentreImage);
}

namespace {

// Null when the manager is missing, the slot holds something else or the inventory has no frame
// yet, so callers can use the frame without a further test.
InterInventory* Inventory() {
    auto* inv = g_pIFManager ? dynamic_cast<InterInventory*>(
                                   g_pIFManager->Window(InterfaceWindowSlot::kInterInventory))
                             : nullptr;
    return inv && inv->frame ? inv : nullptr;
}

}  // namespace

void MarkInventoryShown() {
    if (InterInventory* inv = Inventory())
        inv->frame->visible = 1;
}

// The result doesn't depend on the inventory's current state: asked to open while already shown,
// the flag goes from 1 to 0 and the toggle brings it back to 1.
void OpenInventoryBeside(bool open) {
    InterInventory* inv = Inventory();
    if (!inv)
        return;
    // The toggle turns the frame's state over: mark it first as the other state.
    inv->frame->visible = open ? 0 : 1;
    inv->ToggleOpen();
}

// The pending flag is shared through the manager, so one request blocks those of all service
// windows until it is lowered elsewhere; this function only raises it.
void SendServiceClose(int32_t npc) {
    if (!g_pIFManager || g_pIFManager->m_bNpcTalkPending)
        return;
    uint8_t packet[npc_requests::kTalkSize];
    npc_requests::BuildTalk(packet, 2, static_cast<uint32_t>(npc), 0, 0);
    if (const auto& send = ManagerMessages().send)
        send(packet, npc_requests::kTalkSize);
    g_pIFManager->m_bNpcTalkPending = 1;
    LogLine("npc close request %d", npc);
}

void WarnPropensity() {
    const int32_t v = OwnCharacterInfo().propensity;
    if (v >= 0 || !g_pIFManager)
        return;
    // The bounds are inclusive and tested from the mildest down: -500 gives 2158, -501 gives 2159
    // and -30000 gives 2161. Below -30000 the text is 0 and nothing is shown.
    const int text = v >= -500 ? 2158 : v >= -5000 ? 2159 : v >= -10000 ? 2160
                   : v >= -30000 ? 2161 : 0;
    if (text)
        g_pIFManager->AddSysMessage(text, 9);
}

bool SetServiceItemMask(const char* who, uint64_t itemId, int slot, uint8_t mask) {
    char line[96];
    // The doubled percent sign survives this pass as %d, leaving a place for the slot number: "X"
    // becomes "X SetItemMask slot error :%d". The buffer lives only for this call.
    std::snprintf(line, sizeof line, "%s SetItemMask slot error :%%d", who);
    return enhance::MarkBagItem(line, itemId, slot, mask);
}

const uint8_t* UpgradeAnswerIn(intptr_t param, intptr_t extra, intptr_t wantedExtra,
                               int* length) {
    return HandedPacket(param, extra, wantedExtra, length, enhance::kUpgradeResultOpcode);
}

// The update message counts as answered even when lockShown is false; the lock is then left as it
// was, not cleared.
bool AnswerFrameMessage(int kind, bool lockShown, InterWindow* frame) {
    if (kind == UiMessageKind::kUpdate) {
        if (lockShown)
            InteractionLock = 1;
        return true;
    }
    if (kind == ObjectMessageKind::kScreenSizeChanged) {
        CentreServiceFrame(frame);
        return true;
    }
    return false;
}

bool WarBoardPlace(int screenWidth, int* x, int* y) {
    switch (screenWidth) {
        case 800: *x = 60, *y = 130; return true;
        case 1024: *x = 172, *y = 214; return true;
        case 1280: *x = 300, *y = 342; return true;
        case 1600: *x = 460, *y = 430; return true;
        case 1680: *x = 500, *y = 355; return true;
        default: return false;
    }
}

// An index out of range or an already empty slot does nothing, so repeated calls are harmless. The
// pointer is nulled after the delete so that the grid keeps no dangling object.
void EmptySlot(ListCtrl* grid, int slot) {
    if (!grid || slot < 0 || slot >= grid->slotCount || !grid->objects[slot])
        return;
    delete grid->objects[slot];
    grid->objects[slot] = nullptr;
}
