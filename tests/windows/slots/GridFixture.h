#pragma once
// The slot grids' surroundings: the slot tests' manager and clock, grids that the inventory,
// NPC and pet windows answer for through the registry, the cursor answering the hit test
// against the shell's mouse, the IME buffer, the requests the grids send, and a slot object
// that records the draw passes it is sent.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Cursor.h"
#include "app/ImeView.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/QuickClass.h"
#include "windows/slots/SlotFixture.h"

namespace slottest {

class DrawnSlot : public SlotObject {
public:
    explicit DrawnSlot(int32_t kind = SlotKind::kQuick, uint64_t id = 0)
        : SlotObject(27, kind, 0) {
        itemId = id;
    }
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        if (kind == 2)
            passes.push_back(static_cast<int>(param));
        return 1;
    }
    int Count(int pass) const {
        int n = 0;
        for (int p : passes)
            n += p == pass;
        return n;
    }
    std::vector<int> passes;
};

class GridTest : public SlotTest {
public:
    GridTest();
    ~GridTest() override;

    // A grid the window of its list answers for; owned by the test.
    ListCtrl& Grid(int listId, int slots, int heldKind = 0);
    // A grid with the slots laid out in a row from (x, y), 40 pixels apart.
    ListCtrl& RowGrid(int listId, int slots, int x = 100, int y = 100, int heldKind = 0);
    static ItemClass* Item(uint64_t id, int64_t count = 1);
    // Types into the shared edit buffer as the IME would.
    void Type(const char* text);
    std::string Typed() const { return ime.text; }
    std::vector<int> Lines() const { return LineTexts(); }
    // The requests sent, and the chat window's focus orders (1 take, 0 give up).
    std::vector<intptr_t> chatFocus;
    int chatMode = 0;
    bool secondEquipPage = false;
    // The service windows' key item slot (-1 none), cash item and premium panels.
    int keySlot = -1;
    uint64_t cashItem = 0;
    bool premiumShown = false;
    int serviceMode = 0;
    std::vector<intptr_t> itemMasks;  // the source slots service windows were told to mark

    fakes::FakeCursor pointer{shell};
    CImeView ime;
    std::map<int, std::unique_ptr<ListCtrl>> grids;
};

}  // namespace slottest
