#pragma once
// The grids an item use and a click read (bag, equipment, second equipment, pet inventory,
// quick bar, buff list), the own character's links set by the case, the hand-overs the windows
// received and the requests, lines and channels that came of it.
#include <functional>
#include <map>
#include <set>

#include "windows/slots/DragDrop.h"
#include "windows/slots/GridFixture.h"
#include "windows/slots/ItemUse.h"

namespace slottest {

struct UseOutcome {
    std::vector<int> texts;
    std::vector<int> channels;
    std::vector<std::vector<uint8_t>> sent;
    int Sent(int opcode) const;
    // The first request of the opcode (empty when none).
    std::vector<uint8_t> First(int opcode) const;
};

uint32_t U32At(const std::vector<uint8_t>& b, size_t off);
uint64_t U64At(const std::vector<uint8_t>& b, size_t off);
int OpcodeOf(const std::vector<uint8_t>& b);

class UseTest : public GridTest {
public:
    UseTest();
    ~UseTest() override;

    // An item of the id (with a record) in a grid's slot.
    ItemClass& Put(ListCtrl& grid, int slot, uint64_t id, int64_t count = 1, int part = 0);
    UseOutcome Use(int list, int slot, int held = 0);
    UseOutcome Run(const std::function<void()>& action);
    bool HandedOver(HandOverOp op, InterfaceWindowSlot* window = nullptr) const;

    ListCtrl* bag = nullptr;
    ListCtrl* equipment = nullptr;
    ListCtrl* equipment2 = nullptr;
    ListCtrl* pet = nullptr;
    std::unique_ptr<ListCtrl> quick, buffs;
    std::vector<std::pair<InterfaceWindowSlot, SlotHandOver>> handOvers;
    std::map<HandOverOp, intptr_t> answers;
    std::set<InterfaceWindowSlot> shownWindows;
    std::set<int> shownPanels;
    // The own character's world.
    int targetSlot = kNoTargetSlot;
    std::map<int, std::pair<int, int>> objects;  // slot -> (object id, class id)
    bool petOut = false;
    bool trace = false;
    int statusCounter = 1;
    uint32_t lastGuarded = 0;
    std::vector<int> quickUses;
    std::vector<std::tuple<int, int, int, int>> hudAsks;  // mode, slot, list, text
    CharacterInfo savedOwn;
};

}  // namespace slottest
