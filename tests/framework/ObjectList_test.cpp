#include "framework/ObjectList.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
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

    // Registered after the purge: the answer is a success, not the full table's refusal.
    OBJECT* fresh = new OBJECT(true);
    EXPECT_TRUE(RegisterObject(fresh));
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
        OBJECT loose(true);
        EXPECT_FALSE(RegisterObject(&loose));
        EXPECT_EQ(loose.slotIndex, kNoSlot);
    }
    EXPECT_EQ(ObjectList().fullTableReported, 1);
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{start, end, "0 : 9995", "46 : 2", "129 : 1", start, end,
                                        start, end}));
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
    SetObjectSlot(0, nullptr);
    OBJECT occupant;
    EXPECT_EQ(occupant.slotIndex, 0);
    OBJECT* takenPtr = taken.get();
    taken.reset();
    EXPECT_EQ(ObjectAt(0), &occupant);
    EXPECT_EQ(removedKeyHandlers, (std::vector<OBJECT*>{takenPtr}));
}

// The plain scans the table's indexes replace: what every finder must keep answering.
struct ScanReference {
    static int NextOfClass(int32_t cls, int from) {
        for (int i = from < 0 ? 0 : from; i < kObjectListSize; ++i)
            if (ObjectAt(i) && ObjectAt(i)->classId == cls)
                return i;
        return kObjectListSize;
    }
    static int FirstFree() {
        for (int i = 0; i < kObjectListSize; ++i)
            if (!ObjectAt(i))
                return i;
        return kObjectListSize;
    }
};

// Random tables, changed every way the program changes them (construction, deletion, taking a
// slot out and putting it back, class and id changes, deletion in the middle of a walk), and
// after each change every finder compared with the plain scan. Few distinct ids and classes, so
// duplicates are the rule; class 0 and id -1 crowd enough to use the bitmap form of the index.
TEST_F(ObjectListTest, IndexesAnswerAsThePlainScanOnRandomTables) {
    struct Case {
        unsigned seed;
        int steps;
        int crowd;  // objects made before the random steps start
    };
    const Case cases[] = {{1, 3000, 0}, {2, 3000, 300}, {3, 1500, kObjectListSize - 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        std::mt19937 rng(c.seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        auto randomClass = [&]() -> int32_t {
            const int32_t odd[] = {-7, 300, 100000, 14, 14, 0, 0, 0};
            return pick(3) == 0 ? odd[pick(8)] : pick(12);
        };
        auto randomId = [&]() -> int32_t { return pick(4) == 0 ? -1 : pick(30); };
        auto randomLive = [&]() -> OBJECT* {
            for (int tries = 0; tries < 64; ++tries)
                if (OBJECT* o = ObjectAt(pick(kObjectListSize)))
                    return o;
            return ObjectAt(NextOccupiedSlot(0));
        };
        std::vector<std::pair<OBJECT*, int>> detached;  // taken out of their slots

        auto check = [&](int step) {
            SCOPED_TRACE("step " + std::to_string(step));
            // One pass of the plain scan gives every first match and every class's slots.
            std::map<int32_t, int> firstOfId;
            std::map<std::pair<int32_t, int32_t>, int> firstOfIdAndClass;
            std::map<int32_t, std::vector<int>> slotsOfClass;
            std::vector<int> occupied;
            for (int i = 0; i < kObjectListSize; ++i) {
                if (OBJECT* o = ObjectAt(i)) {
                    firstOfId.emplace(o->objectId, i);
                    firstOfIdAndClass.emplace(
                        std::make_pair(int32_t{o->objectId}, int32_t{o->classId}), i);
                    slotsOfClass[o->classId].push_back(i);
                    occupied.push_back(i);
                }
            }
            for (int32_t id = -2; id < 31; ++id) {
                auto first = firstOfId.find(id);
                OBJECT* expect = first == firstOfId.end() ? nullptr : ObjectAt(first->second);
                int got = 0;
                ASSERT_EQ(FindObjectById(id), expect) << "id " << id;
                ASSERT_EQ(FindObjectByIdWithSlot(id, &got), expect);
                ASSERT_EQ(got, expect ? first->second + 1 : kObjectListSize);
                for (int32_t cls : {0, 3, 14, 300, -7}) {
                    auto both = firstOfIdAndClass.find({id, cls});
                    ASSERT_EQ(FindObjectByIdAndClass(id, cls),
                              both == firstOfIdAndClass.end() ? nullptr : ObjectAt(both->second))
                        << "id " << id << " class " << cls;
                }
            }
            for (int32_t cls : {-7, 0, 1, 5, 11, 14, 300, 100000, 99}) {
                std::vector<int> walked;
                ObjectClassIterator it;
                for (OBJECT* o = FindFirstObjectOfClass(cls, it); o; o = FindNextObjectOfClass(it))
                    walked.push_back(o->slotIndex);
                ASSERT_EQ(walked, slotsOfClass[cls]) << "class " << cls;
                std::vector<OBJECT*> visited, scanned;
                ForEachObjectOfClass(cls, [&](OBJECT* o) { visited.push_back(o); });
                for (int slot : slotsOfClass[cls])
                    scanned.push_back(ObjectAt(slot));
                ASSERT_EQ(visited, scanned) << "class " << cls;
            }
            std::vector<int> walked;
            for (int i = NextOccupiedSlot(0); i < kObjectListSize; i = NextOccupiedSlot(i + 1))
                walked.push_back(i);
            ASSERT_EQ(walked, occupied);
        };

        for (int i = 0; i < c.crowd; ++i)
            new OBJECT(randomClass(), false);
        for (int step = 0; step < c.steps; ++step) {
            switch (pick(9)) {
                case 0:
                case 1: {  // a new object takes the lowest free slot
                    const int want = ScanReference::FirstFree();
                    auto* o = new OBJECT(randomClass(), false);
                    ASSERT_EQ(o->slotIndex, want < kObjectListSize ? want : kNoSlot);
                    if (o->slotIndex == kNoSlot)
                        delete o;
                    else
                        o->objectId = randomId();
                    break;
                }
                case 2:
                    delete randomLive();
                    break;
                case 3:
                    if (OBJECT* o = randomLive())
                        o->classId = randomClass();
                    break;
                case 4:
                    if (OBJECT* o = randomLive())
                        o->objectId = randomId();
                    break;
                case 5:
                    if (OBJECT* o = randomLive()) {
                        detached.emplace_back(o, o->slotIndex);
                        SetObjectSlot(o->slotIndex, nullptr);
                    }
                    break;
                case 6:
                    if (!detached.empty()) {
                        const size_t at =
                            static_cast<size_t>(pick(static_cast<int>(detached.size())));
                        auto [o, slot] = detached[at];
                        detached.erase(detached.begin() + static_cast<std::ptrdiff_t>(at));
                        if (ObjectAt(slot) == nullptr)
                            SetObjectSlot(slot, o);
                        else
                            delete o;  // its slot was taken meanwhile: it clears nothing
                    }
                    break;
                case 7: {  // deleting and making objects inside a walk (either form), and
                           // a nested walk of the same class
                    if (pick(4) != 0)
                        break;
                    const int32_t cls = pick(2) ? 14 : 3;
                    int live = 0;  // objects of the class now, by the scan, then kept
                    for (int i = 0; i < kObjectListSize; ++i)
                        live += ObjectAt(i) && ObjectAt(i)->classId == cls;
                    int from = 0;
                    // Checks one step of the outer walk against the scan, then changes the
                    // table as a handler may.
                    auto visit = [&](OBJECT* o) {
                        const int slot = ScanReference::NextOfClass(cls, from);
                        ASSERT_EQ(o, ObjectAt(slot));
                        from = slot + 1;
                        ObjectClassIterator inner;
                        int innerCount = 0;
                        for (OBJECT* n = FindFirstObjectOfClass(cls, inner); n;
                             n = FindNextObjectOfClass(inner))
                            ++innerCount;
                        int nested = 0;
                        ForEachObjectOfClass(cls, [&](OBJECT*) { ++nested; });
                        ASSERT_EQ(innerCount, live);
                        ASSERT_EQ(nested, live);
                        if (pick(3) == 0) {
                            delete o;
                            --live;
                        } else if (pick(4) == 0) {
                            o->classId = cls + 1;
                            --live;
                        } else if (pick(6) == 0) {
                            auto* made = new OBJECT(cls, false);  // before or after the walk
                            if (made->slotIndex == kNoSlot)
                                delete made;
                            else
                                ++live;
                        }
                    };
                    if (pick(2) == 0) {
                        ObjectClassIterator outer;
                        for (OBJECT* o = FindFirstObjectOfClass(cls, outer); o;
                             o = FindNextObjectOfClass(outer)) {
                            visit(o);
                            if (HasFatalFailure())
                                return;
                        }
                    } else {
                        ForEachObjectOfClass(cls, [&](OBJECT* o) {
                            if (!HasFatalFailure())
                                visit(o);
                        });
                    }
                    // The walk ended where the scan finds no more.
                    ASSERT_EQ(ScanReference::NextOfClass(cls, from), kObjectListSize);
                    break;
                }
                default:
                    if (pick(8) == 0)
                        check(step);
                    break;
            }
            if (HasFatalFailure())
                return;
        }
        check(c.steps);
        for (auto& [o, slot] : detached)
            delete o;
        for (int i = 0; i < kObjectListSize; ++i)
            delete ObjectAt(i);
        EXPECT_EQ(NextOccupiedSlot(0), kObjectListSize);
        ResetObjectListForTests();
    }
}

// The occupied-slot walk of the update and draw passes against a walk that re-reads the table
// after every step: between steps the table is changed as handlers change it (objects made in
// free slots before and after the walk's place, the next object or the current one deleted,
// slots emptied and refilled, class changes that do not move anything), or left alone so that
// the walk's kept word is used. Sparse tables keep the index's small form, crowded ones its
// bitmap.
TEST_F(ObjectListTest, OccupiedWalkFollowsChangesMadeDuringIt) {
    auto nextOccupied = [](int from) {
        for (int i = from; i < kObjectListSize; ++i)
            if (ObjectAt(i))
                return i;
        return kObjectListSize;
    };
    struct Case {
        unsigned seed;
        int objects;  // made before the walk, then a share of them deleted
        int changeOneIn;
    };
    const Case cases[] = {{11, 40, 3}, {12, 3000, 4}, {13, kObjectListSize, 50}, {14, 500, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        std::mt19937 rng(c.seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        for (int i = 0; i < c.objects; ++i)
            new OBJECT(false);
        for (int i = 0; i < kObjectListSize; ++i)
            if (ObjectAt(i) && pick(3) == 0)
                delete ObjectAt(i);
        std::vector<OBJECT*> detached;
        int steps = 0;
        for (OccupiedSlotWalk walk(ObjectList()); !walk.Done(); walk.Next()) {
            const int at = walk.Slot();
            ASSERT_NE(ObjectAt(at), nullptr);
            if (pick(c.changeOneIn) == 0) {
                switch (pick(6)) {
                    case 0:
                        delete ObjectAt(at);  // the handler's own object goes
                        break;
                    case 1:
                        if (at + 1 < kObjectListSize)
                            delete ObjectAt(nextOccupied(at + 1) < kObjectListSize
                                                ? nextOccupied(at + 1)
                                                : at);
                        break;
                    case 2:
                        new OBJECT(false);  // the lowest free slot, before or after the walk
                        break;
                    case 3: {
                        const int later = nextOccupied(at + 1);
                        if (later < kObjectListSize) {
                            detached.push_back(ObjectAt(later));
                            SetObjectSlot(later, nullptr);
                        }
                        break;
                    }
                    case 4:
                        if (!detached.empty() && ObjectAt(detached.back()->slotIndex) == nullptr) {
                            SetObjectSlot(detached.back()->slotIndex, detached.back());
                            detached.pop_back();
                        }
                        break;
                    default:
                        ObjectAt(at)->classId = pick(5);
                        break;
                }
            }
            const int want = nextOccupied(at + 1);
            OccupiedSlotWalk copy = walk;
            copy.Next();
            ASSERT_EQ(copy.Slot(), want) << "after slot " << at;
            ++steps;
        }
        EXPECT_GT(steps, 0);
        for (OBJECT* o : detached)
            delete o;
        for (int i = 0; i < kObjectListSize; ++i)
            delete ObjectAt(i);
        ResetObjectListForTests();
    }
}

}  // namespace

// The id index on its own, full to the table's size: long probe runs that wrap round the end of
// the array, keys erased from the middle of a run (the backward shift must keep every later key
// reachable), re-insertion of erased keys, and negative ids.
TEST(ObjectIdIndexTest, AnswersAsAMapThroughInsertsAndErasesAtFullLoad) {
    std::mt19937 rng(7);
    ObjectIdIndex index;
    std::map<int32_t, int32_t> expect;
    std::vector<int32_t> keys;
    for (int i = 0; i < kObjectListSize; ++i)
        keys.push_back(static_cast<int32_t>(rng()) | (i & 1 ? INT32_MIN : 0));
    for (int round = 0; round < 4; ++round) {
        for (int32_t key : keys) {
            if (expect.size() < static_cast<size_t>(kObjectListSize) && rng() % 3 != 0) {
                const int32_t slot = static_cast<int32_t>(rng() % kObjectListSize);
                index.Put(key, slot, nullptr);
                expect[key] = slot;
            } else {
                index.Erase(key);
                expect.erase(key);
            }
        }
        ASSERT_EQ(index.Count(), static_cast<int>(expect.size()));
        for (int32_t key : keys) {
            const ObjectIdIndex::Entry* e = index.Find(key);
            auto it = expect.find(key);
            ASSERT_EQ(e != nullptr, it != expect.end()) << "round " << round << " key " << key;
            if (e != nullptr) {
                ASSERT_EQ(e->slot, it->second);
            }
        }
    }
}

// Keys whose home is one of the index's last places (the index's own multiplicative hash, top 14
// bits): their run wraps round to the first places, which a find reads on past the end.
TEST(ObjectIdIndexTest, ARunFromTheLastPlacesWrapsRoundToTheFirst) {
    std::vector<int32_t> keys;
    for (uint32_t k = 1; keys.size() < 40; ++k)
        if (((k * 0x9E3779B1u) >> 18) >= 16380)
            keys.push_back(static_cast<int32_t>(k));
    ObjectIdIndex index;
    for (size_t i = 0; i < keys.size(); ++i)
        index.Put(keys[i], static_cast<int32_t>(i), nullptr);
    for (size_t i = 0; i < keys.size(); i += 2)
        index.Erase(keys[i]);
    for (size_t i = 0; i < keys.size(); ++i) {
        const ObjectIdIndex::Entry* e = index.Find(keys[i]);
        if (i % 2 == 0) {
            EXPECT_EQ(e, nullptr) << keys[i];
        } else {
            ASSERT_NE(e, nullptr) << keys[i];
            EXPECT_EQ(e->slot, static_cast<int32_t>(i));
        }
    }
}
