/*
 * Gives the look windows one shared table of links plus small helpers over it, the interface
 * manager and the item lists. The table starts with empty links, so Own and CurrentMap test theirs
 * first and fall back to null or 0. ListOf and SlotsOf take the same list id, and their results
 * belong together as the arguments of MarkAll.
 */
#include "windows/items/LooksLinks.h"

#include "framework/MsgTable.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/BagList.h"
#include "windows/manager/ManagerCalls.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "framework/LinkTables.h"

LooksWorldLinks& LooksWorld() {
    static LooksWorldLinks links;
    return links;
}

namespace looks {

void Line(int text) {
    SystemLine(text, kNoticeColour);
}

bool Shown(int slot, bool sub) {
    return g_pIFManager &&
           g_pIFManager->Query(static_cast<InterfaceWindowSlot>(slot),
                               sub ? InterfaceQuery::kSubFrameShown : InterfaceQuery::kShown) != 0;
}

LookCharacter* Own() {
    return LooksWorld().own ? LooksWorld().own() : nullptr;
}

int OwnId() {
    return OwnCharacterId();
}

// Id 0 is a valid character, so only a negative id means none: own id 0 gives 40000 and own id 12
// gives 40024.
int OwnPetId() {
    const int own = OwnId();
    return own < 0 ? -1 : 40000 + 2 * own;
}

std::string Path(const char* folder, const char* file) {
    return std::string(folder) + file;
}

int CurrentMap() {
    return InterfaceWorld().currentMap ? InterfaceWorld().currentMap() : 0;
}

bool ClosedMap(int map) {
    return map == 9001 || map == 9101 || map == 9201;
}

int SlotsOf(int listId) {
    return listId == GridList::kPetInventory ? kPetInventorySlotTotal : kBagSlotTotal;
}

ListCtrl* ListOf(int listId) {
    return listId == GridList::kPetInventory ? FindGrid(GridList::kPetInventory) : BagList;
}

// At is called for every index below slots, so slots must be the count of this very list, as
// SlotsOf gives it.
void MarkAll(ListCtrl* list, int slots, uint64_t itemId, uint8_t mark) {
    if (!list)
        return;
    for (int i = 0; i < slots; ++i)
        if (auto* item = dynamic_cast<ItemClass*>(list->At(i)); item && item->itemId == itemId)
            item->inUseMark = mark;
}

void ApplyCountLeft(ListCtrl* list, int slot, uint64_t itemId, uint64_t serial, int count) {
    auto* item = list ? dynamic_cast<ItemClass*>(list->At(slot)) : nullptr;
    // Id and serial must both match, so an answer that comes after the slot's content changed
    // leaves the new item alone.
    if (!item || item->itemId != itemId || item->serial != serial)
        return;
    item->count = count;
    item->inUseMark = 0;
    // The item is freed here and its slot nulled at once, so the list keeps no dangling pointer;
    // item must not be read after this.
    if (count <= 0) {
        delete list->objects[slot];
        list->objects[slot] = nullptr;
    }
}
void Send(const uint8_t* bytes, int size) {
    if (const auto& send = ManagerMessages().send)
        send(bytes, size);
}

}  // namespace looks

CLIENT_LINK_TABLE(LooksWorldLinks, LooksWorld(), own, player, readEntry, writeEntry, camera,
                  renameOwn, ownPet, rebuildPet, petCamera, cameraReturn, petRecordLook,
                  costumeHidesHair);
