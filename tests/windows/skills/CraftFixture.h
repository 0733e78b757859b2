/*
 * Lets a test play the server and the player for the manufacture window. The constructor replaces
 * the window's outside links with lambdas over the fixture's fields, so a test sets a field to
 * steer the window and reads another to see what it asked for. Packets are built here and handed
 * straight to the window, while its requests are picked out of `sent` by opcode. The links and
 * craft values are global, so the destructor has to put them back.
 */
#pragma once
// The skill fixture with the crafting windows in their slots: an item-table writer with material
// lists, a bag writer, writers of the recipe list and the results, the frame clock (the manual
// clock behind the application timer), the chat's item lines, and fakes for the inventory and
// the characters' crafting motions.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "SkillsFixture.h"
#include "app/AppTimer.h"
#include "ui/MessageUnit.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/skills/CraftInstall.h"
#include "windows/skills/InterManufacture.h"
#include "windows/skills/InterMedicineMaking.h"
#include "windows/slots/SlotClock.h"

namespace fakes {

// The defaulted comparison lets a test compare the whole recorded sequence with an expected one.
struct Motion {
    int character, state, kind;
    bool operator==(const Motion&) const = default;
};

class CraftFixture : public SkillsFixture {
public:
    // Index of the next free item record; Item() advances it with every call and nothing here
    // rewinds it.
    int nextItem = 0;
    bool inventoryShown = false;
    int pouch = 2;
    int actionState = 0;
    std::vector<Motion> motions;
    int effectOffs = 0;
    std::vector<std::string> chat;
    int talkCloses = 0;
    // Initialised before the constructor body runs, so it holds the links as they were before
    // sendNpcClose is replaced.
    NpcEscapeLinkSet savedEscape = NpcEscapeLinks();

    CraftFixture() {
        ResetApplicationTimerForTests();
        ResetSlotTickForTests();
        InstallCraftWindows();
        // InstallCraftWindows() has to come first, as the registrations it makes are copied here;
        // windows.Apply() follows once the chat fake is set as well.
        for (auto slot : {InterfaceWindowSlot::kInterManufacture,
                          InterfaceWindowSlot::kInterMedicineMaking})
            windows.Ops(slot) = InterfaceWindowRegistration(slot);
        windows.Ops(InterfaceWindowSlot::kInterChat).query = [this](OBJECT*, InterfaceQuery q,
                                                                     intptr_t arg) -> intptr_t {
            if (q != InterfaceQuery::kAddMessageUnit || !arg)
                return 0;
            // The query passes ownership of the unit: its text is copied into `chat` before it is
            // deleted. Other queries and a null argument return 0.
            auto* unit = reinterpret_cast<MessageUnit*>(arg);
            chat.emplace_back(unit->Text());
            delete unit;
            return 1;
        };
        windows.Apply();
        ManufactureLinkSet& l = ManufactureLinks();
        // These lambdas capture the fixture and must not outlive it, which is why the destructor
        // resets the whole link set.
        l.ownActionState = [this] { return actionState; };
        l.ownBusy = [] { return false; };
        l.pouchState = [this] { return pouch; };
        l.inventoryShown = [this] { return inventoryShown; };
        l.toggleInventory = [this] { inventoryShown = !inventoryShown; };
        l.makeMotion = [this](int c, int s, int k) { motions.push_back({c, s, k}); };
        l.ownEffectOff = [this] { ++effectOffs; };
        NpcEscapeLinks().sendNpcClose = [this] { ++talkCloses; };
        OwnCharacterInfo().grade = 2;
        OwnCraftValues() = CraftValues{};
        OwnCraftValues().kind = 1;
        OwnCraftValues().allowance = 1000;
        InteractionLock = 0;
    }
    ~CraftFixture() override {
        // The manager goes first, so the windows are torn down while the links they may call still
        // exist.
        manager.reset();
        ManufactureLinks() = ManufactureLinkSet{};
        NpcEscapeLinks() = savedEscape;
        OwnCraftValues() = CraftValues{};
        InteractionLock = 0;
    }

    // An item record: class and equipment-kind bytes, materials {id, count}, item kind, tab,
    // description.
    ItemRecord& Item(uint64_t id, const char* name, int cls = 1, int part = 3,
                     std::initializer_list<std::pair<uint64_t, int64_t>> materials = {},
                     uint32_t kind = 0, uint32_t tab = 0, const char* description = "") {
        // Takes a fresh record, so the game data tables must already be sized and have one left.
        ItemRecord& r = GameData().items[static_cast<size_t>(nextItem++)];
        r.SetU64(0, id);
        r.SetText(8, 64, name);
        r.SetU8(kItemClassAt, static_cast<uint8_t>(cls));
        r.SetU8(kItemPartAt, static_cast<uint8_t>(part));
        int k = 0;
        for (const auto& [m, n] : materials) {
            // Each material takes 16 bytes, the id and then the count: the second one's id is at
            // +16 and its count at +24.
            r.SetU64(kMaterialListAt + 16 * static_cast<size_t>(k), m);
            r.SetU64(kMaterialListAt + 16 * static_cast<size_t>(k) + 8, static_cast<uint64_t>(n));
            ++k;
        }
        r.SetU32(kItemKindAt, kind);
        r.SetU32(kMedicineTabAt, tab);
        r.SetText(kItemDescriptionAt, 256, description);
        return r;
    }
    // A bag stack in the slot.
    ItemClass* Bag(int slot, uint64_t id, int64_t count, uint64_t serial = 0) {
        // A serial of 0 asks for a default made from the slot, such as 5003 for slot 3, which
        // keeps the stacks of different slots apart.
        ItemClass* item = ItemClass::ItemClassFromId(id, serial ? serial : 5000 + slot, count,
                                                     static_cast<uint16_t>(slot));
        BagList->InsertSlot(item, slot);
        return item;
    }

    InterManufacture& W() {
        return *manager->WindowAs<InterManufacture>(InterfaceWindowSlot::kInterManufacture);
    }
    InterMedicineMaking& Medicine() {
        return *manager->WindowAs<InterMedicineMaking>(InterfaceWindowSlot::kInterMedicineMaking);
    }
    // The dispatcher's delivery to the manufacture window (extra 0).
    void Deliver(PacketWriter& w) {
        // The message carries only a pointer to the data; the scope supplies the packet's length
        // and must last until OnMessage returns.
        const ReceivedPacketScope scope(static_cast<int>(w.Bytes().size()));
        W().OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 0);
    }
    // Takes the bytes by value, so they stay alive throughout the call even when a temporary is
    // passed.
    void Deliver(std::vector<uint8_t> b) {
        const ReceivedPacketScope scope(static_cast<int>(b.size()));
        W().OnMessage(1006, reinterpret_cast<intptr_t>(b.data()), 0);
    }
    void OpenAnswer(uint32_t type, uint32_t result) {
        PacketWriter w(static_cast<uint16_t>(ownId), 145, 34);
        w.U32(6, type).U32(10, result);
        Deliver(w);
    }
    // Plays both halves of the opening: the player's request, then the server's answer with 110 as
    // type and result.
    void Open() {
        W().RequestToggle();
        OpenAnswer(110, 110);
    }
    // The defaults let a test name just the id and override only the fields it is about.
    struct Recipe {
        uint64_t id;
        int16_t rate1 = 5000, rate2 = 1000, rate3 = 200, group = 0, requirement = 0;
    };
    struct Catalyst {
        uint64_t id;
        uint16_t group;
        int16_t bonus1, bonus2;
    };
    static std::vector<uint8_t> RecipeList(uint16_t opcode, std::vector<Recipe> recipes,
                                           std::vector<Catalyst> catalysts = {}) {
        const int n = static_cast<int>(recipes.size()), m = static_cast<int>(catalysts.size());
        // The recipe count is at 6 and the 20-byte recipes start at 8; then come the catalyst
        // count and 16-byte catalysts. Two recipes and one catalyst make 8 + 40 + 2 + 16 = 66
        // bytes, with the catalyst count at 48. That count is written even when it is 0.
        PacketWriter w(7, opcode, 8 + 20 * n + 2 + 16 * m);
        w.U16(6, static_cast<uint16_t>(n));
        for (int i = 0; i < n; ++i) {
            const int at = 8 + 20 * i;
            const Recipe& r = recipes[static_cast<size_t>(i)];
            w.S64(at, static_cast<int64_t>(r.id)).U16(at + 8, static_cast<uint16_t>(r.rate1));
            w.U16(at + 10, static_cast<uint16_t>(r.rate2)).U16(at + 12, static_cast<uint16_t>(r.rate3));
            w.U16(at + 14, static_cast<uint16_t>(r.group));
            w.U16(at + 16, static_cast<uint16_t>(r.requirement));
        }
        const int c = 8 + 20 * n;
        w.U16(c, static_cast<uint16_t>(m));
        for (int i = 0; i < m; ++i) {
            const int at = c + 2 + 16 * i;
            const Catalyst& k = catalysts[static_cast<size_t>(i)];
            w.S64(at, static_cast<int64_t>(k.id)).U16(at + 8, k.group);
            w.U16(at + 10, static_cast<uint16_t>(k.bonus1)).U16(at + 12, static_cast<uint16_t>(k.bonus2));
        }
        return w.Bytes();
    }
    void Result(uint16_t opcode, int32_t result) {
        PacketWriter w(7, opcode, 10);
        // The cast keeps the bit pattern, so a result of -1 travels as 0xFFFFFFFF.
        w.U32(6, static_cast<uint32_t>(result));
        Deliver(w);
    }
    // The frame tick moves on and every slot object updates once.
    void Tick(uint32_t ms) {
        // The clock moves before the updates, and the slot objects update before the window, which
        // therefore sees their new state. However large `ms` is, there is just one update:
        // Tick(10000) is one long frame, not many short ones.
        clock.Advance(ms);
        for (ListCtrl* l : {W().queueList, W().materialList})
            for (int i = 0; i < l->slotCount; ++i)
                if (SlotObject* o = l->At(i))
                    o->OnMessage(UiMessageKind::kUpdate, 0, 0);
        W().OnMessage(UiMessageKind::kUpdate, 0, 0);
    }
    // The requests of one opcode, in order.
    std::vector<std::vector<uint8_t>> Sent(uint16_t opcode) const {
        std::vector<std::vector<uint8_t>> out;
        // The opcode is the 16-bit value at byte 2 of a request.
        for (const auto& s : sent)
            if (U16At(s, 2) == opcode)
                out.push_back(s);
        return out;
    }
    // The (state, kind) pairs of the make-state requests.
    std::vector<std::pair<int, int>> States() const {
        std::vector<std::pair<int, int>> out;
        for (const auto& s : Sent(5952))
            out.emplace_back(s[6], s[7]);
        return out;
    }
    static uint64_t U64At(const std::vector<uint8_t>& b, size_t at) {
        // The high half is widened before the shift, because shifting a 32-bit value by 32 is
        // undefined.
        return U32At(b, at) | static_cast<uint64_t>(U32At(b, at + 4)) << 32;
    }
    ItemClass* QueueAt(int slot) { return AsItem(W().queueList->At(slot)); }
};

}  // namespace fakes
