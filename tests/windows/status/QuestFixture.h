/*
 * Builds the world the quest tests run in: a seven-quest table, two known items, empty item lists
 * and an own character whose values put some of the quests within reach and others out of it. The
 * constructor swaps global links and list pointers for its own and the destructor puts the saved
 * ones back, so the order of both matters. Tests act through SetStep and Put for direct state,
 * through ToWindow and Answer for server packets and through Command for the window's controls.
 * Actions then decodes what was sent in return.
 */
#pragma once
// The interface manager with the real quest window in its slot, an in-memory quest table, an NPC
// table with quest slots, the bag and the quest-item page to hold items, and a manual clock.
#include <memory>
#include <string>
#include <vector>

#include "app/ProcControl.h"
#include "framework/GameDataTables.h"
#include "framework/QuestTable.h"
#include "npc/NpcLinks.h"
#include "windows/hud/InterMAIN.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/items/BagList.h"
#include "windows/items/InterInventory.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/status/quests/InterQuestEx.h"

namespace quest_test {

using fakes::PacketWriter;

// The quests: positions 0..6 in this order.
constexpr int32_t kGather = 10;    // level 5, three steps at NPCs 500, 501, 502, needs 3 of item 9001
constexpr int32_t kTalk = 11;      // level 0, two steps at NPC 500
constexpr int32_t kOtherSide = 12; // side 2
constexpr int32_t kHigh = 13;      // level 30, at NPC 500
constexpr int32_t kHidden = 14;    // category 5, at NPC 500
constexpr int32_t kOtherJob = 15;  // job 3
constexpr int32_t kPlainLevel = 16;  // level 8, category 2, at NPC 503
constexpr uint64_t kHerb = 9001, kBanned = 9002;

// Fills each text with its kind, index and NPC number, so a test can tell from the shown text
// which step and which entry it came from.
inline QuestStep Step(int64_t npc, uint32_t map, int32_t x, int32_t y,
                      std::vector<QuestStepEntry> needs = {}) {
    QuestStep s;
    s.id = npc;
    s.code = map;
    s.slotA = x;
    s.slotB = y;
    s.entries = std::move(needs);
    for (int k = 0; k < 5; ++k) {
        // For NPC 500 and k = 2 this gives "A2@500", and the next line gives "B7@500", as the
        // second set is numbered from 5.
        s.textsA[k] = "A" + std::to_string(k) + "@" + std::to_string(npc);
        s.textsB[k] = "B" + std::to_string(k + 5) + "@" + std::to_string(npc);
    }
    s.textC = "progress@" + std::to_string(npc);
    return s;
}

// A side or job of 0 puts no restriction on who may take the quest. The other bytes of values that
// are not set here are changed by the tests that need them.
inline QuestRecord Quest(int32_t id, const char* name, int level, std::vector<QuestStep> steps,
                         int side = 0, int job = 0, int category = 0) {
    QuestRecord q;
    q.id = static_cast<uint32_t>(id);
    q.name = name;
    q.values[0] = static_cast<uint8_t>(level);
    q.values[1] = static_cast<uint8_t>(side);
    q.values[2] = static_cast<uint8_t>(job);
    q.values[7] = static_cast<uint8_t>(category);
    q.steps = std::move(steps);
    // The semicolon is the marker that is replaced by the own character's name when the text is
    // shown.
    q.text2 = "accepted;";
    q.text3 = "declined";
    q.text4 = "accepted again";
    q.text5 = "declined again";
    return q;
}

class QuestFixture : public fakes::ManagerFixture {
public:
    // These initialisers run after the base constructor but before this constructor's body, so
    // they hold the links as they were before anything below replaces them.
    InventoryWindowLinkSet savedInventory = InventoryWindowLinks();
    HudWorldLinks savedHud = HudWorld();
    NpcInterfaceLinks savedNpc = NpcInterface();
    NpcBoxLinkSet savedBox = NpcBoxLinks();
    SceneLinkSet savedScene = SceneLinks();
    QuestOwnerLinkSet savedOwner = QuestOwnerLinks();
    ListCtrl* savedBag = BagList;
    ListCtrl* savedQuestItems = QuestItemList;
    // The fixture owns both lists; the globals BagList and QuestItemList merely point at them.
    std::unique_ptr<ListCtrl> bag, questItems;
    bool hidden = false;

    QuestFixture() {
        ResetGameData();
        GameData().SizeTables();
        GameData().items[0].SetU64(0, kHerb);
        std::memcpy(GameData().items[0].bytes + ItemRecord::kNameOffset, "Herb", 4);
        GameData().items[1].SetU64(0, kBanned);
        bag = std::make_unique<ListCtrl>(0, kBagSlotTotal, nullptr);
        questItems = std::make_unique<ListCtrl>(0, kQuestItemSlotTotal, nullptr);
        // The globals have to point at the new lists before the window and the manager are built.
        BagList = bag.get();
        QuestItemList = questItems.get();
        auto& list = QuestList();
        list.clear();
        list.push_back(Quest(kGather, "Gather herbs for the old master", 5,
                             {Step(500, 101, 100, 200, {{static_cast<int64_t>(kHerb), 3, 101, 50, 60}}),
                              Step(501, 101, 120, 220, {{static_cast<int64_t>(kBanned), 0, 102, 600, 70}}),
                              Step(502, 103, 10, 20)}));
        list.push_back(Quest(kTalk, "Talk", 0, {Step(500, 101, 1, 1), Step(500, 101, 2, 2)}));
        list.push_back(Quest(kOtherSide, "Side", 0, {Step(500, 101, 1, 1)}, 2));
        list.push_back(Quest(kHigh, "High", 30, {Step(500, 101, 1, 1)}));
        list.push_back(Quest(kHidden, "Hidden", 0, {Step(500, 101, 1, 1)}, 0, 0, kQuestHiddenCategory));
        list.push_back(Quest(kOtherJob, "Job", 0, {Step(500, 101, 1, 1)}, 0, 3));
        list.push_back(Quest(kPlainLevel, "Eight", 8, {Step(503, 101, 1, 1), Step(503, 101, 1, 1)}, 0, 0, 2));
        // Progress is reached by table position, so it is cleared once the table has its final
        // order.
        ClearQuestProgress();
        // Has to come before Build, and before the hidden-quest link is replaced, since the
        // install sets that link itself.
        InstallQuestWindow();
        // The list rules under test read the flag the test sets (the install reads the
        // characters' own, which the composition test follows).
        QuestOwnerLinks().hiddenQuests = [this] { return hidden; };
        Build();
        // The manager's construction starts the own record afresh.
        CharacterInfo& own = OwnCharacterInfo();
        // Level 10 lies above kGather (5) and kPlainLevel (8) and below kHigh (30). Side 1 and job
        // 1 shut out kOtherSide and kOtherJob.
        own.level = 10;
        own.side = 1;
        own.job = 1;
        own.grade = 2;
        std::strcpy(own.name, "Mai");
    }
    ~QuestFixture() override {
        // The manager and its windows go first, while the quest table, the lists and the links
        // they were built on still exist.
        manager.reset();
        QuestList().clear();
        ClearQuestProgress();
        // The globals are turned back before the lists are freed, so they do not point at freed
        // memory in between.
        BagList = savedBag;
        QuestItemList = savedQuestItems;
        bag.reset();
        questItems.reset();
        InventoryWindowLinks() = savedInventory;
        HudWorld() = savedHud;
        NpcInterface() = savedNpc;
        NpcBoxLinks() = savedBox;
        SceneLinks() = savedScene;
        // Also drops the hidden-quest lambda, which captured this fixture.
        QuestOwnerLinks() = savedOwner;
        ResetGameData();
    }

    InterQuestEx& Window() {
        return *manager->WindowAs<InterQuestEx>(InterfaceWindowSlot::kInterQuestEx);
    }
    static int At(int32_t id) { return FindQuestPosition(id); }
    // The id must be in the table: there is no check for the position of an unknown one.
    static void SetStep(int32_t id, uint32_t step) { ProgressAt(At(id))->step = step; }

    // Replaces whatever the slot holds. The old item is deleted and the slot set to null before
    // the insert; the list keeps the new item, so the returned pointer is for looking at and not
    // for deleting.
    ItemClass* Put(ListCtrl& list, int slot, uint64_t id, int64_t count) {
        delete list.objects[slot];
        list.objects[slot] = nullptr;
        ItemClass* item = ItemClass::ItemClassFromId(id, 1, count, static_cast<uint16_t>(slot));
        list.InsertSlot(item, slot);
        return item;
    }

    // A packet as Receive hands it to the window (extra 0), with its length in force.
    void ToWindow(PacketWriter& w) {
        // The scope has to live across the call below, because the handler reads the packet's
        // length from it.
        const ReceivedPacketScope scope(static_cast<int>(w.Bytes().size()));
        Window().OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 0);
    }
    // A 12-byte packet with three 16-bit values at offsets 6, 8 and 10; negative codes pass
    // through the unsigned casts with their bits unchanged.
    void Answer(int16_t quest, int16_t code, int16_t step) {
        PacketWriter w(0, kQuestAnswerOpcode, 12);
        w.U16(6, static_cast<uint16_t>(quest)).U16(8, static_cast<uint16_t>(code));
        w.U16(10, static_cast<uint16_t>(step));
        ToWindow(w);
    }
    void Command(int id) { Window().OnMessage(1012, id, 0); }

    // The requests 131 sent: (quest, action, step).
    struct Action {
        int quest, action, step;
        bool operator==(const Action&) const = default;
    };
    // Picks the quest actions out of everything sent, by size and by the opcode in bytes 2 and 3.
    // The values are joined low byte first and unsigned, so bytes 0A 00 give 10 and a sent -1
    // would read as 65535.
    std::vector<Action> Actions() const {
        std::vector<Action> out;
        for (const auto& p : sent)
            if (p.size() == kQuestActionSize && (p[2] | p[3] << 8) == kQuestActionOpcode)
                out.push_back({p[6] | p[7] << 8, p[8] | p[9] << 8, p[10] | p[11] << 8});
        return out;
    }
};

}  // namespace quest_test
