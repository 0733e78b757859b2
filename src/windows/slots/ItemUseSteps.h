#pragma once
// The item-use sequence's shared helpers and the per-item dispatch (ItemUse*.cpp only).
#include <cstdint>
#include <initializer_list>

#include "windows/slots/DragDrop.h"
#include "windows/slots/DropPackets.h"

class ListCtrl;
class ItemClass;

namespace itemuse {

// A system line with its channel code.
void Line(int text, int channel = 9);
bool Shown(InterfaceWindowSlot window);
bool WindowExists(InterfaceWindowSlot window);
// A hand-over of the use to a window (0 when it is not there).
intptr_t Hand(InterfaceWindowSlot window, HandOverOp op, int list, int slot, uint64_t id,
              int64_t count);
bool OwnExists();
int TargetSlot();
int ObjectIdAt(int slot);
int ClassIdAt(int slot);
ItemClass* ItemIn(int list, int slot);
// The buff grid read from its first entry up to its first empty one.
bool BuffGridHolds(uint64_t id);
bool QuickBarHolds(std::initializer_list<uint64_t> ids);
// Any of the 66 bag slots holds the id.
bool BagHolds(uint64_t id);
void MarkBag(std::initializer_list<uint64_t> ids);
void SendUse(const UseItemPacket& p);

struct UseContext {
    ListCtrl& grid;
    ItemClass& item;
    int list;
    int slot;
    UseItemPacket& request;
};
// Stage 50: true lets the use go on to the sending stage.
bool DispatchItemUse(UseContext& use);

}  // namespace itemuse
