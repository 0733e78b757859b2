/*
 * Puts one shared answer function behind the windows that slot grids ask about their surroundings,
 * so a test sets plain fields and the code under test reads them through the registry. Grids are
 * made into a map by list id; a grid query hands out the raw pointer while the map keeps
 * ownership. Chat focus and item mask queries record their argument for the test to read. The
 * state the grids share outside the fixture is reset on the way in and again after the grids are
 * gone.
 */
#include "windows/slots/GridFixture.h"

#include <cstring>

#include "windows/manager/InterfaceWindows.h"

namespace slottest {

GridTest::GridTest() {
    ResetSlotGridsForTests();
    // The lambda captures the fixture itself, so a field that a test changes later is what the
    // next query reads.
    const auto answer = [this](OBJECT*, InterfaceQuery q, intptr_t arg) -> intptr_t {
        switch (q) {
            case InterfaceQuery::kSlotGrid: {
                auto it = grids.find(static_cast<int>(arg));
                return it == grids.end() ? 0 : reinterpret_cast<intptr_t>(it->second.get());
            }
            case InterfaceQuery::kSecondEquipPage:
                return secondEquipPage;
            case InterfaceQuery::kChatInputFocus:
                chatFocus.push_back(arg);
                return 1;
            case InterfaceQuery::kChatMode:
                return chatMode;
            case InterfaceQuery::kServiceKeyItemSlot:
                // Shifted by one: -1, no key item, goes out as 0 and slot 0 as 1.
                return keySlot + 1;
            case InterfaceQuery::kServiceCashItem:
                return static_cast<intptr_t>(cashItem);
            case InterfaceQuery::kPremiumPanelsShown:
                return premiumShown;
            case InterfaceQuery::kServiceMode:
                return serviceMode;
            case InterfaceQuery::kSetServiceItemMask:
                itemMasks.push_back(arg);
                return 1;
            default:
                return 0;
        }
    };
    for (InterfaceWindowSlot slot :
         {InterfaceWindowSlot::kInterInventory, InterfaceWindowSlot::kInterNpc,
          InterfaceWindowSlot::kInterPetStatus, InterfaceWindowSlot::kInterPCStore,
          InterfaceWindowSlot::kInterChat, InterfaceWindowSlot::kInterMyAging,
          InterfaceWindowSlot::kInterSoulStone, InterfaceWindowSlot::kInterGibo,
          InterfaceWindowSlot::kInterMugong, InterfaceWindowSlot::kCSajeSystem,
          InterfaceWindowSlot::kInterAutoPlay, InterfaceWindowSlot::kInterPremiumCashItem,
          InterfaceWindowSlot::kInterJesukbu, InterfaceWindowSlot::kInterAttributeJesukbu})
        windows.Ops(slot).query = answer;
    windows.Apply();
    manager.reset();
    Build();
}

GridTest::~GridTest() {
    grids.clear();
    ResetSlotGridsForTests();
}

ListCtrl& GridTest::Grid(int listId, int slots, int heldKind) {
    auto grid = std::make_unique<ListCtrl>(heldKind, slots, nullptr);
    grid->listId = listId;
    ListCtrl& g = *grid;
    // A second grid with the same list id destroys the first, and references to that one end here.
    grids[listId] = std::move(grid);
    return g;
}

ListCtrl& GridTest::RowGrid(int listId, int slots, int x, int y, int heldKind) {
    ListCtrl& g = Grid(listId, slots, heldKind);
    std::vector<int32_t> xy;
    for (int i = 0; i < slots; ++i) {
        // Three slots from x = 100 stand at 100, 140 and 180.
        xy.push_back(x + 40 * i);
        xy.push_back(y);
    }
    g.SetSlotRects(xy.data(), slots);
    return g;
}

// The caller gets the only pointer; the fixture keeps none.
ItemClass* GridTest::Item(uint64_t id, int64_t count) {
    auto* item = new ItemClass();
    item->itemId = id;
    item->count = count;
    return item;
}

void GridTest::Type(const char* text) {
    std::strncpy(ime.text, text, kImeTextSize - 1);
    ime.length = ime.caret = static_cast<int32_t>(std::strlen(ime.text));
}

}  // namespace slottest
