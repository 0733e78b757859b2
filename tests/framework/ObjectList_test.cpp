#include "framework/ObjectList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/LogCapture.h"
#include "fakes/RecordingObject.h"
#include "framework/OBJECT.h"

namespace {

using fakes::RecordingObject;

class ObjectListTest : public ::testing::Test {
protected:
    void SetUp() override { fakes::ResetFrameworkState(); }
    void TearDown() override {
        // Delete whatever a test left registered, then forget the table.
        for (int i = 0; i < kObjectListSize; ++i)
            delete ObjectAt(i);
        fakes::ResetFrameworkState();
    }

    // Fills every free slot with plain objects of the given class; returns how many were made.
    static int FillTable(int32_t cls) {
        int made = 0;
        for (int i = 0; i < kObjectListSize; ++i) {
            if (ObjectAt(i) == nullptr) {
                auto* o = new OBJECT(false);
                o->classId = cls;
                ++made;
            }
        }
        return made;
    }

    fakes::LogCapture log;
};

TEST_F(ObjectListTest, ConstructionRegistersInTheLowestFreeSlot) {
    auto a = std::make_unique<OBJECT>();
    auto b = std::make_unique<OBJECT>();
    auto c = std::make_unique<OBJECT>();
    EXPECT_EQ(a->slotIndex, 0);
    EXPECT_EQ(b->slotIndex, 1);
    EXPECT_EQ(c->slotIndex, 2);
    EXPECT_EQ(a->classId, 0);
    EXPECT_EQ(a->layer, 0);
    EXPECT_EQ(a->objectId, -1);
    EXPECT_EQ(a->owner, nullptr);
    EXPECT_EQ(LiveObjectCount(), 3);

    b.reset();
    EXPECT_EQ(ObjectAt(1), nullptr);
    EXPECT_EQ(LiveObjectCount(), 2);
    OBJECT d;  // takes the freed slot, the lowest one
    EXPECT_EQ(d.slotIndex, 1);
    EXPECT_EQ(ObjectAt(1), &d);
}

TEST_F(ObjectListTest, UnregisteredObjectLeavesTheTableAlone) {
    OBJECT registered;
    {
        OBJECT loose(7, true);
        EXPECT_EQ(loose.slotIndex, kNoSlot);
        EXPECT_EQ(loose.classId, 7);
        EXPECT_EQ(LiveObjectCount(), 2);
    }
    EXPECT_EQ(LiveObjectCount(), 1);
    EXPECT_EQ(ObjectAt(0), &registered);
}

TEST_F(ObjectListTest, FullTablePurgesOnlyClassIds120To128) {
    // Purgeable objects in slots 5 and 9000, neighbours 119 and 129 that must stay.
    FillTable(0);
    struct Placed {
        int slot;
        int32_t cls;
    };
    const Placed placed[] = {{5, 120}, {6, 119}, {9000, 128}, {9001, 129}, {7, 124}};
    for (const auto& p : placed)
        ObjectAt(p.slot)->classId = p.cls;

    OBJECT* fresh = new OBJECT();
    EXPECT_EQ(fresh->slotIndex, 5);
    EXPECT_EQ(ObjectAt(6)->classId, 119);
    EXPECT_EQ(ObjectAt(7), nullptr);
    EXPECT_EQ(ObjectAt(9000), nullptr);
    EXPECT_EQ(ObjectAt(9001)->classId, 129);
    EXPECT_EQ(LiveObjectCount(), kObjectListSize - 3 + 1);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "ObjectList is FULL!!! EFX_CLS_ID_START **********************",
                               "OBJECT Idx : 00005\t\tClassID : 120",
                               "OBJECT Idx : 00007\t\tClassID : 124",
                               "OBJECT Idx : 09000\t\tClassID : 128",
                               "ObjectList is FULL!!! EFX_CLS_ID_END **********************",
                           }));
}

TEST_F(ObjectListTest, FullTableWithoutEffectsReportsClassesOnce) {
    FillTable(0);
    ObjectAt(10)->classId = 46;
    ObjectAt(11)->classId = 46;
    ObjectAt(12)->classId = 129;
    ObjectAt(13)->classId = 130;  // beyond the counted ids
    ObjectAt(14)->classId = -1;

    const std::string start = "ObjectList is FULL!!! EFX_CLS_ID_START **********************";
    const std::string end = "ObjectList is FULL!!! EFX_CLS_ID_END **********************";
    {
        OBJECT first;
        EXPECT_EQ(first.slotIndex, kNoSlot);
        OBJECT second;
        EXPECT_EQ(second.slotIndex, kNoSlot);
    }
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{start, end, "0 : 9995", "46 : 2", "129 : 1", start, end}));
    EXPECT_EQ(LiveObjectCount(), kObjectListSize);
}

TEST_F(ObjectListTest, LastFreeSlotIsFound) {
    FillTable(0);
    delete ObjectAt(9999);
    OBJECT* last = new OBJECT();
    EXPECT_EQ(last->slotIndex, 9999);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ObjectListTest, FindersWithDuplicateIds) {
    OBJECT noId;               // slot 0, id -1
    OBJECT npc(46, false);     // slot 1
    OBJECT player(49, false);  // slot 2
    OBJECT pet(47, false);     // slot 3
    npc.objectId = 500;
    player.objectId = 500;
    pet.objectId = 501;

    struct Case {
        int32_t id;
        int32_t cls;  // -1: FindObjectById
        OBJECT* expect;
    };
    const Case cases[] = {
        {-1, -1, &noId},    {500, -1, &npc}, {500, 46, &npc},    {500, 49, &player},
        {500, 47, nullptr}, {501, 47, &pet}, {777, -1, nullptr}, {-1, 49, nullptr},
    };
    for (const auto& c : cases) {
        OBJECT* got = c.cls == -1 ? FindObjectById(c.id) : FindObjectByIdAndClass(c.id, c.cls);
        EXPECT_EQ(got, c.expect) << "id " << c.id << " class " << c.cls;
    }
    int slot = -1;
    EXPECT_EQ(FindObjectByIdWithSlot(500, &slot), &npc);
    EXPECT_EQ(slot, 2);
}

TEST_F(ObjectListTest, NestedClassIterationLeavesTheOuterWalkAlone) {
    std::vector<std::unique_ptr<OBJECT>> objects;
    const int32_t classes[] = {14, 46, 14, 46, 14};
    for (int32_t cls : classes)
        objects.push_back(std::make_unique<OBJECT>(cls, false));

    std::vector<int> outerSlots;
    std::vector<int> innerSlots;
    ObjectClassIterator outer;
    for (OBJECT* o = FindFirstObjectOfClass(14, outer); o; o = FindNextObjectOfClass(outer)) {
        outerSlots.push_back(o->slotIndex);
        ObjectClassIterator inner;
        for (OBJECT* i = FindFirstObjectOfClass(46, inner); i; i = FindNextObjectOfClass(inner)) {
            innerSlots.push_back(i->slotIndex);
        }
        // The same class nested: a full walk of its own, the outer one unmoved.
        ObjectClassIterator same;
        int count = 0;
        for (OBJECT* s = FindFirstObjectOfClass(14, same); s; s = FindNextObjectOfClass(same)) {
            ++count;
        }
        EXPECT_EQ(count, 3);
    }
    EXPECT_EQ(outerSlots, (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(innerSlots, (std::vector<int>{1, 3, 1, 3, 1, 3}));

    ObjectClassIterator fresh;  // never started: nothing
    EXPECT_EQ(FindNextObjectOfClass(fresh), nullptr);
    EXPECT_EQ(FindNextObjectOfClass(outer), nullptr);  // exhausted stays exhausted
    EXPECT_EQ(FindFirstObjectOfClass(46), objects[1].get());
    EXPECT_EQ(FindFirstObjectOfClass(99), nullptr);
}

TEST_F(ObjectListTest, DeleteByIdAndClassDetachesEffectAndTarget) {
    struct Case {
        int typeAnswer;
        bool withManager;
        bool targeted;
        std::vector<int32_t> removedEffects;
    };
    const Case cases[] = {
        {3, true, true, {1}},
        {3, false, true, {}},
        {0, true, false, {}},
    };
    for (const auto& c : cases) {
        fakes::FakeEffectManager effects;
        RecordingObject own("own", 49);
        fakes::FakeLocalPlayer player(&own);
        SetLocalPlayer(&player);
        if (c.withManager)
            SetEffectManager(&effects);

        bool destroyed = false;
        auto* npc = new RecordingObject("npc", 46);
        npc->objectId = 10001;
        npc->typeAnswer = c.typeAnswer;
        npc->destroyedFlag = &destroyed;
        player.targetSlot = c.targeted ? npc->slotIndex : 77;

        EXPECT_EQ(DeleteObjectByIdAndClass(10001, 49), 0);  // wrong class: nothing
        EXPECT_FALSE(destroyed);
        EXPECT_EQ(DeleteObjectByIdAndClass(10001, 46), 1);
        EXPECT_TRUE(destroyed);
        EXPECT_EQ(ObjectAt(1), nullptr);
        EXPECT_EQ(effects.removedSlots, c.removedEffects);
        EXPECT_EQ(player.targetSlot, c.targeted ? kNoSlot : 77);
        EXPECT_EQ(DeleteObjectByIdAndClass(10001, 46), 0);
        ResetGameGlobalsForTests();
    }
}

std::vector<OBJECT*> removedKeyHandlers;
void RecordKeyHandlerRemoval(OBJECT* o) {
    removedKeyHandlers.push_back(o);
}

TEST_F(ObjectListTest, DestructorDropsKeyHandlersAndOnlyItsOwnSlot) {
    removedKeyHandlers.clear();
    SetKeyHandlerRemoval(&RecordKeyHandlerRemoval);
    auto taken = std::make_unique<OBJECT>();
    EXPECT_EQ(taken->slotIndex, 0);
    // The scene takes the object out of its slot; another object moves in meanwhile.
    ObjectList().slots[0] = nullptr;
    OBJECT occupant;
    EXPECT_EQ(occupant.slotIndex, 0);
    OBJECT* takenPtr = taken.get();
    taken.reset();
    EXPECT_EQ(ObjectAt(0), &occupant);
    EXPECT_EQ(removedKeyHandlers, (std::vector<OBJECT*>{takenPtr}));
}

}  // namespace
