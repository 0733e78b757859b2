/*
 * Sets up the state an item use reads and gathers what comes of it. The constructor fills the own
 * character, wraps the window queries and points the use links at fixture fields, so a case
 * arranges its world by setting those fields. Put places items, then Use or Run clears the
 * recordings, performs the action and returns the lines and requests it caused. Hand-overs stay in
 * the fixture, where HandedOver searches them. The destructor restores the own character and
 * clears the global list pointers.
 */
#include "windows/slots/UseFixture.h"

#include "framework/ObjectMessage.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/hud/InterMAIN.h"

namespace slottest {

// Low byte first. The top byte is widened to unsigned before the shift, since a value of 0x80 or
// more shifted by 24 would not fit an int. The caller must make sure that four bytes exist at the
// offset.
uint32_t U32At(const std::vector<uint8_t>& b, size_t off) {
    return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | static_cast<uint32_t>(b[off + 3]) << 24;
}
uint64_t U64At(const std::vector<uint8_t>& b, size_t off) {
    return U32At(b, off) | static_cast<uint64_t>(U32At(b, off + 4)) << 32;
}
// The opcode is in bytes 2 and 3, low byte first, so 0x34 0x12 reads as 0x1234. A shorter packet
// gives -1, which two bytes can never form.
int OpcodeOf(const std::vector<uint8_t>& b) {
    return b.size() >= 4 ? b[2] | b[3] << 8 : -1;
}

int UseOutcome::Sent(int opcode) const {
    int n = 0;
    for (const auto& p : sent)
        n += OpcodeOf(p) == opcode;
    return n;
}

std::vector<uint8_t> UseOutcome::First(int opcode) const {
    for (const auto& p : sent)
        if (OpcodeOf(p) == opcode)
            return p;
    return {};
}

UseTest::UseTest() {
    // Must be copied before the fields below change, as the destructor puts this copy back.
    savedOwn = OwnCharacterInfo();
    CharacterInfo& own = OwnCharacterInfo();
    own.level = 50;
    own.grade = 1;
    own.job = 1;
    own.side = 1;
    for (int s = 1; s < kInterfaceSlotCount; ++s) {
        const auto slot = static_cast<InterfaceWindowSlot>(s);
        // The earlier handler is captured by value, because the assignment below replaces it;
        // queries this fixture does not answer still go to it.
        auto earlier = windows.Ops(slot).query;
        windows.Ops(slot).query = [this, slot, earlier](OBJECT* w, InterfaceQuery q,
                                                        intptr_t arg) -> intptr_t {
            if (q == InterfaceQuery::kShown)
                return shownWindows.count(slot) ? 1 : 0;
            if (q != InterfaceQuery::kSlotHandOver)
                return earlier ? earlier(w, q, arg) : 0;
            const auto& h = *reinterpret_cast<const SlotHandOver*>(arg);
            // Answered before the recording, so asking whether a panel is shown leaves no entry in
            // handOvers.
            if (h.op == HandOverOp::kPanelShown)
                return shownPanels.count(h.list) ? 1 : 0;
            // The hand-over is copied, as the argument is only a pointer to the sender's object.
            // An operation with no entry in answers returns 0.
            handOvers.push_back({slot, h});
            auto it = answers.find(h.op);
            return it == answers.end() ? 0 : it->second;
        };
    }
    windows.Apply();
    bag = &RowGrid(GridList::kBag, 66, 100, 100);
    equipment = &Grid(GridList::kEquipment, 15);
    equipment2 = &Grid(GridList::kEquipment2, 14);
    pet = &Grid(GridList::kPetInventory, 16);
    quick = std::make_unique<ListCtrl>(4, 30, nullptr);
    quick->listId = GridList::kQuickBar;
    buffs = std::make_unique<ListCtrl>(4, 50, nullptr);
    buffs->listId = GridList::kBuffs;
    QuickSlotList = quick.get();
    BuffList = buffs.get();
    ItemUseLinkSet& u = ItemUseLinks();
    u.ownExists = [] { return true; };
    // These links read the fixture's fields at each call, so a case may change targetSlot, petOut
    // or objects after construction. A slot missing from objects gives object id -1 and class id
    // 0.
    u.targetSlot = [this] { return targetSlot; };
    u.petSlot = [this] { return petOut ? 12 : kNoTargetSlot; };
    u.objectIdAt = [this](int s) {
        auto it = objects.find(s);
        return it == objects.end() ? -1 : it->second.first;
    };
    u.classIdAt = [this](int s) {
        auto it = objects.find(s);
        return it == objects.end() ? 0 : it->second.second;
    };
    u.traceFlag = [this] { return trace; };
    u.statusCounter = [this] { return statusCounter; };
    u.lastGuardedResult = [this] { return lastGuarded; };
    u.tick = [this] { return static_cast<uint32_t>(clock.TickMs()); };
    SlotHudLinks().useQuickSlot = [this](int s) { quickUses.push_back(s); };
    SlotHudLinks().askHudUse = [this](int mode, int s, int list, const char*, int text, int) {
        hudAsks.emplace_back(mode, s, list, text);
    };
}

UseTest::~UseTest() {
    // The destructor's body runs before the members are destroyed, so the globals let go of quick
    // and buffs while both still exist.
    QuickSlotList = nullptr;
    BuffList = nullptr;
    OwnCharacterInfo() = savedOwn;
    SlotHudLinks().useQuickSlot = nullptr;
    SlotHudLinks().askHudUse = nullptr;
    PremiumServiceFlag = 0;
    ClearObjectMessageQueue();
}

ItemClass& UseTest::Put(ListCtrl& grid, int slot, uint64_t id, int64_t count, int part) {
    // A record the case wrote beforehand is kept; a new one is added only when the id has none.
    if (!FindItemRecord(id))
        tables.Item(id);
    ItemClass* item = Item(id, count);
    item->partCode = part;
    delete grid.objects[slot];
    // Cleared after the delete so that InsertSlot finds an empty slot and not a dangling pointer.
    grid.objects[slot] = nullptr;
    grid.InsertSlot(item, slot);
    return *item;
}

UseOutcome UseTest::Run(const std::function<void()>& action) {
    // Emptied first, so the outcome and a later HandedOver cover this action alone and not its
    // preparation.
    lines.clear();
    sent.clear();
    handOvers.clear();
    action();
    UseOutcome o;
    for (const fakes::ChatLine& l : lines) {
        o.texts.push_back(l.text);
        o.channels.push_back(l.colour);
    }
    o.sent = sent;
    return o;
}

UseOutcome UseTest::Use(int list, int slot, int held) {
    ListCtrl* grid = list == GridList::kQuickBar ? quick.get() : FindGrid(list);
    // A list without a grid is used through the bag, but UseItem still receives the list number
    // asked for.
    if (!grid)
        grid = bag;
    return Run([&] { grid->UseItem(held, list, slot); });
}

// Finds the earliest hand-over of the operation; the window is written only on a match.
bool UseTest::HandedOver(HandOverOp op, InterfaceWindowSlot* window) const {
    for (const auto& [slot, h] : handOvers)
        if (h.op == op) {
            if (window)
                *window = slot;
            return true;
        }
    return false;
}

}  // namespace slottest
