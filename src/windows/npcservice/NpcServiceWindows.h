#pragma once
// What every NPC service window does the same way: its frame (centred, hidden, no built-in close
// button, no back fill, key handler 120), showing and hiding it, re-centring it on the size of
// the exchange box after a screen-size change, opening the inventory beside it, the own close
// request with the NPC number it stored, the propensity warning and the bag item marks.
#include <cstdint>

#include "windows/manager/HandedPackets.h"
#include "ui/WindowManager.h"

class INTERBASE;
class ListCtrl;
class InterWindow;
class OBJECT;

InterWindow* MakeServiceFrame(INTERBASE* owner, const char* image);
// A hidden frame without a picture of its own (the war windows' boards and strips): no close
// button, not closed by Escape, no back fill, no drag bar.
InterWindow* MakeHiddenBareFrame(int x, int y, int w, int h, OBJECT* owner);
// The frame shown or hidden as every window is (kept under this name for the service windows).
inline void ShowServiceFrame(InterWindow* frame, bool show) {
    ShowFrame(frame, show);
}
void CentreServiceFrame(InterWindow* frame);
// Shows the window and its frame (the window's own flag too: its grids take clicks only while
// their owner is shown), opens the inventory beside it and warns of a negative propensity.
void OpenServiceWindow(INTERBASE* window, InterWindow* frame);
// Places the frame at (x, y), titles it with the NPC's name (empty for an NPC without a record)
// and opens the window as above.
void OpenServiceWindowAtNpc(INTERBASE* window, InterWindow* frame, int npc, int x, int y);
// Hides the window and its frame, lets go of the interaction lock and closes the inventory.
void CloseServiceWindow(INTERBASE* window, InterWindow* frame);
// The closing of a window the premium offer serves: closed as above, the offer put away, its
// cash icon taken out of the grid and every bag mark cleared.
void CloseServedWindow(INTERBASE* window, InterWindow* frame, ListCtrl* cashGrid);
// Opens (true) or closes the inventory next to the window.
void OpenInventoryBeside(bool open);
// Marks the inventory's frame shown as it stands, without its toggle.
void MarkInventoryShown();
// The close request (144 sub-command 2) for the NPC, sent only while none is pending.
void SendServiceClose(int32_t npc);
// The warning of a negative propensity (texts 2158..2161).
void WarnPropensity();
// Marks or unmarks the bag item in the slot when it still has the id; a slot above 114 is
// refused with the window's log line ("<who> SetItemMask slot error :%d").
bool SetServiceItemMask(const char* who, uint64_t itemId, int slot, uint8_t mask);
// The upgrade answer (81) of a handed-on packet (see HandedPacket), null for any other.
const uint8_t* UpgradeAnswerIn(intptr_t param, intptr_t extra, intptr_t wantedExtra,
                               int* length);
// The messages a service window answers like the others: the update pass holds the interaction
// lock while `lockShown` (the window shown, where it locks), a screen-size change centres the
// frame on the exchange box. False for every other message.
bool AnswerFrameMessage(int kind, bool lockShown, InterWindow* frame);
// Where the war windows' score board stands for the screen width (800, 1024, 1280, 1600 and
// 1680 wide); false, with the place left as it is, for any other width.
bool WarBoardPlace(int screenWidth, int* x, int* y);
// Deletes the slot's object and leaves the slot empty (the grid's own removal closes the gap).
void EmptySlot(ListCtrl* grid, int slot);
