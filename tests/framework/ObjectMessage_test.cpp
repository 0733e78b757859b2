/*
 * Checks how messages reach objects: at once inside the send call, or through a ring that the
 * update pass empties after updating the objects. Recording objects note what they receive in
 * their own list and in a shared journal, which the tests compare with the expected order. A
 * message queued while the ring is being delivered waits for the next pass, so some tests run two.
 * Later tests cover broadcasts, commands decoded from bytes, the movie link and the clearing of a
 * packet body.
 */
#include "framework/ObjectMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "fakes/RecordingObject.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "platform/base/DebugOutput.h"

namespace {

using fakes::Journal;
using fakes::MessageRecord;

int Count(const std::vector<MessageRecord>& journal, const MessageRecord& r) {
    int n = 0;
    for (const MessageRecord& m : journal)
        n += m == r;
    return n;
}

using fakes::RecordingObject;

class ObjectMessageTest : public ::testing::Test {
protected:
    void SetUp() override { fakes::ResetFrameworkState(); }
    void TearDown() override {
        // Objects local to a test are destroyed before this runs and have left their slots, so the
        // loop meets just those made with new. Deleting an empty slot's null pointer does nothing.
        for (int i = 0; i < kObjectListSize; ++i)
            delete ObjectAt(i);
        fakes::ResetFrameworkState();
    }
};

TEST_F(ObjectMessageTest, ImmediateAgainstQueuedKinds) {
    struct Case {
        int kind;
        bool immediate;
    };
    // The immediate kinds do not form one range: 1046 and 1049 are immediate, while 1047 and 1048
    // between them are queued.
    const Case cases[] = {
        {0, true},     {1, true},     {2, true},     {3, true},     {6, true},     {7, true},
        {8, true},     {1017, true},  {1041, true},  {1043, true},  {1046, true},  {1049, true},
        {1050, true},  {1072, true},  {1073, true},  {1097, true},  {1116, true},  {1117, true},
        {1124, true},  {1135, true},  {4, false},    {5, false},    {9, false},    {-1, false},
        {1040, false}, {1047, false}, {1048, false}, {1002, false}, {1006, false}, {1136, false},
    };
    for (const auto& c : cases) {
        RecordingObject box("box", ObjectClassId::kEditBox);
        box.layer = kNoLayer;  // so the pass does not add its own update
        // The answer 7 differs from the 1 expected of the send, which shows that the sender learns
        // that the message was accepted and not what the handler returned.
        box.onMessage = [](RecordingObject&, int, intptr_t, intptr_t) { return 7; };
        EXPECT_EQ(SendObjectMessage(&box, c.kind, 11, 22), 1) << c.kind;
        EXPECT_EQ(box.received.size(), c.immediate ? 1u : 0u) << c.kind;
        RunUpdatePass();
        // One record is right for both groups: a queued message has now arrived, and an immediate
        // one is not delivered a second time by the pass.
        ASSERT_EQ(box.received.size(), 1u) << c.kind;
        EXPECT_EQ(box.received[0], (MessageRecord{"box", c.kind, 11, 22})) << c.kind;
    }
}

TEST_F(ObjectMessageTest, QueuedKindArrivesAfterEveryUpdate) {
    RecordingObject box("box", ObjectClassId::kEditBox);
    RecordingObject other("other");
    SendObjectMessage(&box, ObjectMessageKind::kCharTyped, 'a', 0);
    RunUpdatePass();
    EXPECT_EQ(Journal(), (std::vector<MessageRecord>{
                             {"box", 8, 0, 0}, {"other", 8, 0, 0}, {"box", 4, 'a', 0}}));
}

// What input sets going is counted until it has been handled, along the chain of messages its
// handlers queue in turn (a Tab: the text input tells the edit box, which tells its window);
// messages queued apart from input do not count.
TEST_F(ObjectMessageTest, InputEffectsAreCountedAlongTheirChain) {
    RecordingObject window("window"), box("box", ObjectClassId::kEditBox), other("other");
    box.onMessage = [&](RecordingObject&, int kind, intptr_t, intptr_t) {
        if (kind == ObjectMessageKind::kCharTyped)
            SendObjectMessage(&window, 1005, 9, 0);  // the box passes the Tab on
        return 1;
    };
    SendObjectMessage(&other, 1005, 0, 0);  // not input
    EXPECT_EQ(PendingInputEffects(), 0);
    {
        InputEffectScope cause;
        SendObjectMessage(&box, ObjectMessageKind::kCharTyped, 9, 0);
        SendObjectMessage(&box, ObjectMessageKind::kUpdate, 0, 0);  // immediate: never queued
    }
    EXPECT_EQ(PendingInputEffects(), 1);
    SendObjectMessage(&other, 1005, 1, 0);  // after the scope: not input
    // The handled character takes one off the count and the message its handler queues for the
    // window adds one, so the count stays at 1 until the second pass delivers that message.
    RunUpdatePass();
    EXPECT_EQ(PendingInputEffects(), 1) << "the window's message is still to come";
    RunUpdatePass();
    EXPECT_EQ(PendingInputEffects(), 0);
    EXPECT_EQ(Count(Journal(), {"window", 1005, 9, 0}), 1);
    // A message for an object that is gone still counts as handled.
    {
        InputEffectScope cause;
        // The object dies at the end of this block with its message still in the ring, so the next
        // pass has to lower the count without a receiver; otherwise the count would stay at 1.
        auto gone = std::make_unique<RecordingObject>("gone");
        SendObjectMessage(gone.get(), 1005, 0, 0);
    }
    EXPECT_EQ(PendingInputEffects(), 1);
    RunUpdatePass();
    EXPECT_EQ(PendingInputEffects(), 0);
}

// The pass keeps the order it called while the table does not change, yet calls what a walk of
// the table would call: after changes between passes and changes made by the handlers it calls.
TEST_F(ObjectMessageTest, KeptUpdateOrderFollowsEveryChange) {
    RecordingObject a("a"), b("b");
    auto* c = new RecordingObject("c");  // the table's teardown deletes what is left
    RecordingObject* d = nullptr;
    std::function<void()> once;  // run by a's next update
    a.onMessage = [&](RecordingObject&, int kind, intptr_t, intptr_t) {
        if (kind == ObjectMessageKind::kUpdate && once) {
            // The step moves into a local and once is emptied before the call, so each planned
            // change happens in a single update and the running function is not destroyed under
            // itself.
            const std::function<void()> step = std::move(once);
            once = nullptr;
            step();
        }
        return 0;
    };
    struct Step {
        const char* what;
        std::function<void()> before;
        std::vector<std::string> updated;
    };
    // The steps build on each other, so their order matters: c is gone after the sixth, and d
    // exists from the fifth on. Since d lands in a slot behind a, the pass that creates it also
    // updates it. b comes back with layer 3 yet keeps its place, because the order follows the
    // slots.
    const Step steps[] = {
        {"first pass", [] {}, {"a", "b", "c"}},
        {"nothing changed", [] {}, {"a", "b", "c"}},
        {"a layer left out", [&] { b.layer = kNoLayer; }, {"a", "c"}},
        {"and back", [&] { b.layer = 3; }, {"a", "b", "c"}},
        {"a handler registers an object",
         [&] { once = [&] { d = new RecordingObject("d"); }; },
         {"a", "b", "c", "d"}},
        {"a handler deletes a later object", [&] { once = [&] { delete c; }; }, {"a", "b", "d"}},
        {"a handler leaves a later layer out", [&] { once = [&] { d->layer = kNoLayer; }; },
         {"a", "b"}},
        {"kept again", [] {}, {"a", "b"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.before();
        Journal().clear();
        RunUpdatePass();
        std::vector<std::string> updated;
        for (const MessageRecord& m : Journal())
            if (m.kind == ObjectMessageKind::kUpdate)
                updated.push_back(m.name);
        EXPECT_EQ(updated, step.updated);
    }
}

// The send answers 1 in all four cases, even when an IME object's handler is not reached. Extra
// 255 deletes an edit box once its handler has run; extra 0 runs the handler and leaves the object
// alive.
TEST_F(ObjectMessageTest, DestroyKindSparesTheImeObjects) {
    struct Case {
        int32_t cls;
        intptr_t extra;
        bool handled;
        bool deleted;
    };
    const Case cases[] = {
        {ObjectClassId::kIme, 255, false, false},
        {ObjectClassId::kImeView, 255, false, false},
        {ObjectClassId::kEditBox, 255, true, true},
        {ObjectClassId::kEditBox, 0, true, false},
    };
    for (const auto& c : cases) {
        bool destroyed = false;
        auto* o = new RecordingObject("o", c.cls);
        o->destroyedFlag = &destroyed;
        bool handled = false;
        o->onMessage = [&](RecordingObject&, int, intptr_t, intptr_t) {
            handled = true;
            return 0;
        };
        EXPECT_EQ(SendObjectMessage(o, ObjectMessageKind::kDumpOrDestroy, 0, c.extra), 1);
        EXPECT_EQ(handled, c.handled) << c.cls;
        EXPECT_EQ(destroyed, c.deleted) << c.cls;
        // After the send the pointer may be dangling, so the flag, which outlives the object,
        // decides whether the test still has to delete it.
        if (!destroyed)
            delete o;
        EXPECT_EQ(ObjectAt(0), nullptr);
    }
}

TEST_F(ObjectMessageTest, RingHolds2048AndRefusesThe2049th) {
    RecordingObject target("t");
    for (int i = 0; i < kObjectMessageQueueSize; ++i) {
        ASSERT_EQ(PostObjectMessage(&target, 1006, i, 0), 1) << i;
    }
    // With 2048 entries waiting, neither way of posting overwrites an old entry: both answer 0,
    // and the pass below still delivers 0 to 2047 in order.
    EXPECT_EQ(PostObjectMessage(&target, 1006, 9999, 0), 0);
    EXPECT_EQ(SendObjectMessage(&target, 1006, 9999, 0), 0);
    EXPECT_EQ(PostObjectMessage(nullptr, 1006, 0, 0), 0);
    EXPECT_EQ(ObjectMessages().count, kObjectMessageQueueSize);

    target.layer = kNoLayer;
    RunUpdatePass();
    ASSERT_EQ(target.received.size(), static_cast<size_t>(kObjectMessageQueueSize));
    for (int i = 0; i < kObjectMessageQueueSize; ++i)
        EXPECT_EQ(target.received[i].param, i);
    EXPECT_EQ(ObjectMessages().count, 0);
    // The ring goes on past its end.
    EXPECT_EQ(PostObjectMessage(&target, 1006, 1, 0), 1);
    EXPECT_EQ(PopObjectMessage()->param, 1);
    EXPECT_EQ(PopObjectMessage(), nullptr);
}

TEST_F(ObjectMessageTest, PayloadIsCopiedAtPostTime) {
    RecordingObject target("t");
    std::vector<unsigned char> seen;
    target.onMessage = [&](RecordingObject&, int kind, intptr_t, intptr_t extra) {
        if (kind == ObjectMessageKind::kPayload) {
            const auto* p = reinterpret_cast<const unsigned char*>(extra);
            seen.assign(p, p + kObjectMessagePayloadSize);
        }
        return 0;
    };
    {
        unsigned char buffer[kObjectMessagePayloadSize];
        for (size_t i = 0; i < sizeof buffer; ++i)
            buffer[i] = static_cast<unsigned char>(i * 7);
        ASSERT_EQ(SendObjectMessage(&target, ObjectMessageKind::kPayload, 5,
                                    reinterpret_cast<intptr_t>(buffer)),
                  1);
        // The overwrite and the end of the block leave the sender's address useless, so the
        // pattern can arrive only if the bytes were copied during the send.
        std::memset(buffer, 0xEE, sizeof buffer);  // the sender reuses its buffer at once
    }
    RunUpdatePass();
    ASSERT_EQ(seen.size(), kObjectMessagePayloadSize);
    for (size_t i = 0; i < seen.size(); ++i) {
        ASSERT_EQ(seen[i], static_cast<unsigned char>(i * 7)) << i;
    }
    // Re-posting an entry's own payload keeps it; a null payload arrives as zeros.
    ObjectMessageEntry& first = ObjectMessages().entries[0];
    EXPECT_EQ(target.received.back().extra, reinterpret_cast<intptr_t>(first.payload));
    PostObjectMessage(&target, ObjectMessageKind::kPayload, 0, 0);
    RunUpdatePass();
    ASSERT_EQ(seen.size(), kObjectMessagePayloadSize);
    // seen already had the right size from the first delivery, so the zeros are what prove that
    // the second one arrived and left none of the old bytes.
    for (unsigned char b : seen)
        ASSERT_EQ(b, 0);
}

// A short order posted with its size is copied up to its end only (the tool's address checker
// would catch a read past the 72 bytes) and arrives zero-filled after it, even in an entry that
// held a full packet before.
TEST_F(ObjectMessageTest, UpdatePassOrder) {
    RecordingObject a("a");
    RecordingObject hidden("hidden");
    hidden.layer = kNoLayer;
    fakes::FakeCamera camera;
    RecordingObject c("c");
    c.layer = 5;
    RecordingObject own("own", ObjectClassId::kPlayerCharacter);
    fakes::FakeLocalPlayer player(&own);
    SetLocalPlayer(&player);
    SetHoveredObjectIndex(3);

    PostObjectMessage(&hidden, 1006, 1, 0);
    // Queued during the updates: delivered in this pass. Queued while the queue is delivered:
    // waits for the next pass.
    a.onMessage = [&](RecordingObject&, int kind, intptr_t, intptr_t) {
        if (kind == 8)
            PostObjectMessage(&a, 1006, 3, 0);
        return 0;
    };
    hidden.onMessage = [&](RecordingObject&, int, intptr_t, intptr_t) {
        PostObjectMessage(&c, 1006, 2, 0);
        return 0;
    };
    // hidden has no layer and gets no update, yet its queued message is delivered. The camera is
    // updated twice: with 0 in its slot's turn, and with 1 after all the other updates because a
    // local player is set. Then the ring gives hidden its 1 and a its 3, while the 2 that hidden
    // posts for c during delivery stays behind.
    RunUpdatePass();
    EXPECT_EQ(HoveredObjectIndex(), kNoSlot);
    EXPECT_EQ(Journal(), (std::vector<MessageRecord>{{"a", 8, 0, 0},
                                                     {"camera", 8, 0, 0},
                                                     {"c", 8, 0, 0},
                                                     {"own", 8, 0, 0},
                                                     {"camera", 8, 1, 0},
                                                     {"hidden", 1006, 1, 0},
                                                     {"a", 1006, 3, 0}}));

    Journal().clear();
    // With its handler gone a posts nothing more, so the one queued message in this pass is c's 2,
    // left over from the previous pass.
    a.onMessage = nullptr;
    SetLocalPlayer(nullptr);  // without a local player the camera gets no follow step
    RunUpdatePass();
    EXPECT_EQ(Journal(), (std::vector<MessageRecord>{{"a", 8, 0, 0},
                                                     {"camera", 8, 0, 0},
                                                     {"c", 8, 0, 0},
                                                     {"own", 8, 0, 0},
                                                     {"c", 1006, 2, 0}}));
}

TEST_F(ObjectMessageTest, UpdatePassSeesObjectsMadeAndDeletedDuringIt) {
    auto first = std::make_unique<RecordingObject>("first");
    auto* doomed = new RecordingObject("doomed");  // slot 1
    std::unique_ptr<RecordingObject> late;
    RecordingObject* lateLow = nullptr;
    first->onMessage = [&](RecordingObject&, int kind, intptr_t, intptr_t) {
        if (kind != 8 || late)
            return 0;
        delete doomed;                                     // not reached yet: skipped
        late = std::make_unique<RecordingObject>("late");  // takes slot 1 again
        lateLow = late.get();
        return 0;
    };
    // The walk stands at slot 0 while slot 1 changes hands, so late is reached in the same pass
    // and doomed is never called.
    RunUpdatePass();
    ASSERT_NE(lateLow, nullptr);
    EXPECT_EQ(lateLow->slotIndex, 1);
    EXPECT_EQ(Journal(), (std::vector<MessageRecord>{{"first", 8, 0, 0}, {"late", 8, 0, 0}}));
}

// A queued message belongs to the object and not to its slot. Both objects get the same slot
// number, but the message with 1 is dropped and next receives just its own 2.
TEST_F(ObjectMessageTest, MessageForADestroyedObjectNeverReachesTheNextOccupant) {
    auto* gone = new RecordingObject("gone");
    const int slot = gone->slotIndex;
    PostObjectMessage(gone, 1006, 1, 0);
    delete gone;
    RecordingObject next("next");
    next.layer = kNoLayer;
    ASSERT_EQ(next.slotIndex, slot);
    PostObjectMessage(&next, 1006, 2, 0);
    RunUpdatePass();
    EXPECT_EQ(next.received, (std::vector<MessageRecord>{{"next", 1006, 2, 0}}));

    // An object taken out of its slot and put back is still the same receiver.
    PostObjectMessage(&next, 1006, 3, 0);
    SetObjectSlot(slot, nullptr);
    SetObjectSlot(slot, &next);
    RunUpdatePass();
    EXPECT_EQ(next.received.back(), (MessageRecord{"next", 1006, 3, 0}));
}

TEST_F(ObjectMessageTest, BroadcastsWalkTheTableInSlotOrder) {
    RecordingObject a("a", 46);
    RecordingObject b("b", 49);
    RecordingObject c("c", 46);
    SendMessageToClass(46, 1006, 1, 0);  // queued kind: through the ring
    BroadcastObjectMessage(2, 0, 0);     // immediate kind: at once
    EXPECT_EQ(Journal(),
              (std::vector<MessageRecord>{{"a", 2, 0, 0}, {"b", 2, 0, 0}, {"c", 2, 0, 0}}));
    EXPECT_EQ(ObjectMessages().count, 2);
}

TEST_F(ObjectMessageTest, DestroyBroadcastKeepsOnlyTheImeObjects) {
    platform::base::ClearDebugOutput();
    // The objects that the broadcast deletes are made with new; the two that it spares are locals,
    // which would be destroyed twice if it deleted them.
    new RecordingObject("npc", 46);
    RecordingObject ime("ime", ObjectClassId::kIme);
    new RecordingObject("window", 24);
    RecordingObject view("view", ObjectClassId::kImeView);
    BroadcastObjectMessage(ObjectMessageKind::kDumpOrDestroy, 0, kDestroyExtra);
    EXPECT_EQ(ObjectAt(0), nullptr);
    EXPECT_EQ(ObjectAt(1), &ime);
    EXPECT_EQ(ObjectAt(2), nullptr);
    EXPECT_EQ(ObjectAt(3), &view);
    EXPECT_TRUE(ime.received.empty());
    EXPECT_EQ(platform::base::DebugOutputLines(), (std::vector<std::string>{"end"}));
}

TEST_F(ObjectMessageTest, RouteObjectCommandPassesOnlyKeyKinds) {
    RecordingObject npc("npc", 46);
    npc.objectId = 10005;
    SetOwnObjectId(42);
    RecordingObject own("own", 49);
    own.objectId = 42;
    // Builds 16 bytes: id, kind, param and a zero, each as four bytes with the lowest first. The
    // param -3 becomes FD FF FF FF, and the record compared below shows that its sign survives.
    auto command = [](int32_t id, int32_t kind, int32_t param) {
        std::vector<unsigned char> b;
        for (int32_t v : {id, kind, param, 0}) {
            for (int i = 0; i < 4; ++i)
                b.push_back(static_cast<unsigned char>(v >> (8 * i)));
        }
        return b;
    };
    struct Case {
        int32_t id;
        int32_t kind;
        size_t length;
        size_t npcMessages;
        size_t ownMessages;
    };
    // Kinds 6 and 7 reach npc at once. Kind 8 is dropped, a command for the own id 42 is dropped
    // even with a key kind, and 15 bytes are one short of a full command.
    const Case cases[] = {
        {10005, 6, 16, 1, 0}, {10005, 7, 16, 1, 0}, {10005, 8, 16, 0, 0},
        {42, 6, 16, 0, 0},    {10005, 6, 15, 0, 0},
    };
    for (const auto& c : cases) {
        npc.received.clear();
        own.received.clear();
        auto b = command(c.id, c.kind, -3);
        RouteObjectCommand(b.data(), c.length);
        ASSERT_EQ(npc.received.size(), c.npcMessages) << c.id << " " << c.kind;
        EXPECT_EQ(own.received.size(), c.ownMessages);
        if (c.npcMessages) {
            EXPECT_EQ(npc.received[0], (MessageRecord{"npc", c.kind, -3, 255}));
        }
    }
}

TEST_F(ObjectMessageTest, QuestPlayAnswersTheMovieAndItsState) {
    EXPECT_EQ(GetQuestPlay(), nullptr);
    EXPECT_EQ(QuestPlayState(), 0);
    struct Movie : QuestMovieLink {
        OBJECT object{false};
        bool playing = false;
        OBJECT* MovieObject() override { return &object; }
        bool MoviePlaying() override { return playing; }
    };
    static Movie* current = nullptr;
    Movie movie;
    current = &movie;
    SetQuestMovieProvider([]() -> QuestMovieLink* { return current; });
    EXPECT_EQ(GetQuestPlay(), &movie.object);
    EXPECT_EQ(QuestPlayState(), 0);
    movie.playing = true;
    EXPECT_EQ(QuestPlayState(), 1);
    // The provider and the static pointer outlive this test but movie does not, so both are
    // cleared before it goes out of scope.
    SetQuestMovieProvider(nullptr);
    current = nullptr;
}

TEST_F(ObjectMessageTest, ClearRequestPacketBodyZeroesHeaderAndPayloadOnly) {
    // A request packet inside a larger record: the bytes around it stay.
    std::vector<unsigned char> record(8 + kObjectMessagePayloadSize + 8, 0xAB);
    // The call gets the address 8 bytes in and has to clear exactly kObjectMessagePayloadSize
    // bytes from there. The filler 0xAB is not zero, so a missed byte and a write outside both
    // show up.
    ClearRequestPacketBody(record.data() + 8);
    for (size_t i = 0; i < record.size(); ++i) {
        const bool inside = i >= 8 && i < 8 + kObjectMessagePayloadSize;
        ASSERT_EQ(record[i], inside ? 0 : 0xAB) << i;
    }
}

}  // namespace
