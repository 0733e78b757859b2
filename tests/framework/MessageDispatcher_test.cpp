/*
 * Drives the telegram dispatcher with a hand-moved clock and fake entities that record what they
 * receive. DispatchMessage either delivers at once, for a delay of zero or less, or queues the
 * telegram under its due time, unless a near-identical one is already pending.
 * DispatchDelayedMessages later hands over the queued telegrams whose due time has passed, finding
 * the receiver by id through EntityManager. Dispatcher, registry and dispatcher clock outlive a
 * single case, so the fixture resets them around each one.
 */
#include "framework/MessageDispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fakes/RecordingObject.h"
#include "framework/EntityManager.h"
#include "platform/base/Clock.h"

namespace {

namespace pb = platform::base;
using fakes::FakeEntity;

class DispatcherTest : public ::testing::Test {
protected:
    // The reset comes first because a leftover entry under ids 1 to 3 would win over the entities
    // registered here.
    void SetUp() override {
        fakes::ResetFrameworkState();
        for (FakeEntity* e : {&a, &b, &c})
            EntityManager::GetInstance().RegisterEntity(e);
        GetDispatcherClockStart();  // the clock starts at 5 s of machine time
    }
    // The registry holds pointers to a, b and c, so it has to be cleared before these members are
    // destroyed.
    void TearDown() override { fakes::ResetFrameworkState(); }

    // Moves the clock before dispatching, so the turn sees the new time.
    void Turn(uint32_t ms) {
        clock.Advance(ms);
        MessageDispatcher::GetInstance().DispatchDelayedMessages();
    }
    // The messages the entities received, by due time.
    static std::vector<int32_t> Order(const std::vector<FakeEntity*>& entities) {
        std::vector<std::pair<float, int32_t>> all;
        for (FakeEntity* e : entities) {
            for (const Telegram& t : e->received)
                all.emplace_back(t.dispatchTime, t.msg);
        }
        // Pairs compare by due time and then by message number, so messages due at the same moment
        // come out in order of their numbers.
        std::stable_sort(all.begin(), all.end());
        std::vector<int32_t> msgs;
        for (auto& p : all)
            msgs.push_back(p.second);
        return msgs;
    }

    // Declared before the scope that refers to it: members are built in this order and destroyed
    // in reverse.
    pb::ManualClock clock{5000};
    pb::ScopedClock use{clock};
    FakeEntity a{1};
    FakeEntity b{2};
    FakeEntity c{3};
    MessageDispatcher& dispatcher = MessageDispatcher::GetInstance();
};

TEST_F(DispatcherTest, TelegramOrderIsAStrictWeakOrdering) {
    // The later rows each change one field of the first: an address, the message or the due time,
    // once by 0.1 s and once by a full second.
    const Telegram ts[] = {
        {1, 2, 5, 1.0f, nullptr}, {1, 3, 5, 1.0f, nullptr}, {2, 2, 5, 1.0f, nullptr},
        {1, 2, 6, 1.0f, nullptr}, {1, 2, 5, 1.1f, nullptr}, {1, 2, 5, 2.0f, nullptr},
    };
    // An ordered container needs this to be irreflexive, asymmetric and transitive, so all pairs
    // and triples are tried.
    TelegramOrder less;
    for (const auto& x : ts) {
        EXPECT_FALSE(less(x, x));
        for (const auto& y : ts) {
            if (less(x, y)) {
                EXPECT_FALSE(less(y, x));
            }
            for (const auto& z : ts) {
                if (less(x, y) && less(y, z)) {
                    EXPECT_TRUE(less(x, z));
                }
                // Incomparability is transitive: here only identical telegrams are incomparable.
                if (!less(x, y) && !less(y, x) && !less(y, z) && !less(z, y)) {
                    EXPECT_TRUE(!less(x, z) && !less(z, x));
                }
            }
        }
    }
    // Equality is the duplicate rule: same addresses and message, due closer than 0.25 s.
    EXPECT_TRUE((ts[0] == ts[4]));
    EXPECT_FALSE((ts[0] == ts[5]));
    // Strictly closer than 0.25 s: exactly 0.25 apart is another telegram.
    EXPECT_FALSE((ts[0] == Telegram{1, 2, 5, 1.25f, nullptr}));
    // 1.0 and 1.25 are exact in binary, so the check above sits on the limit without rounding;
    // this one is just inside it.
    EXPECT_TRUE((ts[0] == Telegram{1, 2, 5, 1.2499f, nullptr}));
    EXPECT_FALSE((ts[0] == ts[1]));
}

TEST_F(DispatcherTest, DuplicatesAreOnlyEqualAddressesAndMessage) {
    struct Send {
        uint32_t atMs;  // machine time of the send, after the start at 5000
        // Due time is the send time plus this. Sends at 0 and 300 ms with delay 1.0 are due at 1.0
        // and 1.3 s, 0.3 s apart, and both stay; at 200 ms the gap is 0.2 s and the second is
        // dropped.
        float delay;
        int32_t sender, receiver, msg;
        // Also the expected return value: a dropped duplicate answers false.
        bool kept;
    };
    struct Case {
        const char* name;
        std::vector<Send> sends;
    };
    const Case cases[] = {
        {"0.3 s later stays", {{0, 1.0f, 1, 2, 9, true}, {300, 1.0f, 1, 2, 9, true}}},
        {"0.2 s later is dropped", {{0, 1.0f, 1, 2, 9, true}, {200, 1.0f, 1, 2, 9, false}}},
        {"0.2 s earlier is dropped", {{200, 1.0f, 1, 2, 9, true}, {200, 0.8f, 1, 2, 9, false}}},
        {"same due time, other receiver", {{0, 1.0f, 1, 2, 9, true}, {0, 1.0f, 1, 3, 9, true}}},
        {"same due time, other sender", {{0, 1.0f, 1, 2, 9, true}, {0, 1.0f, 3, 2, 9, true}}},
        {"same due time, other message", {{0, 1.0f, 1, 2, 9, true}, {0, 1.0f, 1, 2, 8, true}}},
        {"identical", {{0, 1.0f, 1, 2, 9, true}, {0, 1.0f, 1, 2, 9, false}}},
        {"a third beside two others",
         {{0, 1.0f, 1, 2, 9, true}, {0, 1.0f, 1, 3, 9, true}, {100, 1.0f, 1, 3, 9, false}}},
    };
    for (const auto& c : cases) {
        // The queue and the clock start are both cleared, and the start is taken again at 5000, so
        // due times in each case count from zero.
        dispatcher.Reset();
        ResetDispatcherClock();
        clock.Set(5000);
        GetDispatcherClockStart();
        for (const auto& s : c.sends) {
            clock.Set(5000 + s.atMs);
            EXPECT_EQ(dispatcher.DispatchMessage(s.delay, s.sender, s.receiver, s.msg, nullptr),
                      s.kept)
                << c.name;
        }
        // No turn is run here, so what was accepted must all still be pending.
        size_t kept = std::count_if(c.sends.begin(), c.sends.end(), [](auto& s) { return s.kept; });
        EXPECT_EQ(dispatcher.PendingCount(), kept) << c.name;
    }
}

TEST_F(DispatcherTest, EqualDueTimesAreBothDeliveredAndEarliestFirst) {
    int token = 0;
    dispatcher.DispatchMessage(0.5f, 1, 2, 20, &token);
    dispatcher.DispatchMessage(0.5f, 1, 3, 21, nullptr);  // same due time, other receiver
    dispatcher.DispatchMessage(0.2f, 2, 3, 10, nullptr);
    dispatcher.DispatchMessage(0.9f, 3, 1, 30, nullptr);
    // At 0.6 s the telegrams due at 0.2 and 0.5 s go out and the one due at 0.9 s waits for the
    // turn at 1.0 s.
    Turn(600);
    EXPECT_EQ(Order({&a, &b, &c}), (std::vector<int32_t>{10, 20, 21}));
    ASSERT_EQ(b.received.size(), 1u);
    EXPECT_EQ(b.received[0].sender, 1);
    EXPECT_EQ(b.received[0].extraInfo, &token);
    // The recorded time is the due time, not the time of the turn that delivered it.
    EXPECT_FLOAT_EQ(b.received[0].dispatchTime, 0.5f);
    Turn(400);
    EXPECT_EQ(a.received.size(), 1u);
    EXPECT_EQ(dispatcher.PendingCount(), 0u);
}

TEST_F(DispatcherTest, DueExactlyNowWaitsForTheNextTurn) {
    dispatcher.DispatchMessage(0.5f, 1, 2, 7, nullptr);
    Turn(500);  // due time == now: not yet
    EXPECT_TRUE(b.received.empty());
    Turn(1);
    EXPECT_EQ(b.received.size(), 1u);
}

TEST_F(DispatcherTest, DelayZeroIsHandledAtOnce) {
    FakeEntity refuses{4, false};
    EntityManager::GetInstance().RegisterEntity(&refuses);
    EXPECT_TRUE(dispatcher.DispatchMessage(0.0f, 1, 2, 7, nullptr));
    ASSERT_EQ(b.received.size(), 1u);
    // An immediate telegram carries time 0, not the current clock.
    EXPECT_EQ(b.received[0].dispatchTime, 0.0f);
    // A negative delay is handled like zero, and the result is what the receiver's handler
    // returned.
    EXPECT_FALSE(dispatcher.DispatchMessage(-1.0f, 1, 4, 7, nullptr));  // the handler's answer
    EXPECT_EQ(refuses.received.size(), 1u);
    EXPECT_EQ(dispatcher.PendingCount(), 0u);
    // This entity is a local, so its entry must go before it leaves scope.
    EntityManager::GetInstance().RemoveEntity(&refuses);
}

TEST_F(DispatcherTest, UnknownOrVanishedEntities) {
    // The sender must be registered too: entity 2 exists but receives nothing.
    EXPECT_FALSE(dispatcher.DispatchMessage(0.0f, 99, 2, 7, nullptr));  // unknown sender
    EXPECT_FALSE(dispatcher.DispatchMessage(0.5f, 1, 99, 7, nullptr));  // unknown receiver
    EXPECT_TRUE(b.received.empty());
    EXPECT_EQ(dispatcher.PendingCount(), 0u);

    dispatcher.DispatchMessage(0.5f, 1, 2, 7, nullptr);
    // The telegram was accepted while its receiver existed. The receiver is looked up again at
    // delivery, so it may vanish in between.
    EntityManager::GetInstance().RemoveEntity(&b);
    Turn(600);  // discarded at its due time
    EXPECT_TRUE(b.received.empty());
    EXPECT_EQ(dispatcher.PendingCount(), 0u);
}

TEST_F(DispatcherTest, HandlerMayQueueADueTelegramAndCannotDuplicateItsOwn) {
    // The handler calls back into the dispatcher in the middle of a turn. Its re-send at 0.15 s is
    // due at 0.25 s, only 0.15 s from the original due at 0.1 s, which leaves the queue after the
    // handler returns.
    b.onMessage = [&](FakeEntity&, const Telegram& t) {
        if (t.msg == 1) {
            dispatcher.DispatchMessage(0.001f, 2, 3, 2, nullptr);  // due after this turn's time
            // Its own copy is still pending while it runs: a re-send is a duplicate.
            EXPECT_FALSE(dispatcher.DispatchMessage(0.1f, 1, 2, 1, nullptr));
        }
    };
    dispatcher.DispatchMessage(0.1f, 1, 2, 1, nullptr);
    clock.Advance(150);
    dispatcher.DispatchDelayedMessages();
    EXPECT_EQ(b.received.size(), 1u);
    EXPECT_TRUE(c.received.empty());  // due at 0.151 s, the turn's time is 0.150 s
    // Now 0.155 s, past the 0.151 s at which the queued telegram is due.
    Turn(5);
    EXPECT_EQ(c.received.size(), 1u);
}

TEST_F(DispatcherTest, EntityRegistryKeepsTheFirstOfAnId) {
    EntityManager& m = EntityManager::GetInstance();
    FakeEntity twin{2};
    // Id 2 already belongs to b, so this registration changes nothing.
    m.RegisterEntity(&twin);
    EXPECT_EQ(m.GetEntityFromId(2), &b);
    m.RemoveEntity(&twin);  // removes the entry, whichever entity it holds
    EXPECT_EQ(m.GetEntityFromId(2), nullptr);
    EXPECT_EQ(m.GetEntityFromId(1), &a);
    // The removal above took b out, so it can change its id and be registered under the new one.
    b.SetEntityId(12);
    m.RegisterEntity(&b);
    EXPECT_EQ(m.GetEntityFromId(12), &b);
}

TEST_F(DispatcherTest, ClockCountsSecondsFromItsFirstUse) {
    // SetUp fixed the start at 5000 ms. Later calls return the same start while the dispatcher
    // time runs on from zero.
    EXPECT_FLOAT_EQ(GetDispatcherClockStart(), 5.0f);
    EXPECT_FLOAT_EQ(GetDispatcherTime(), 0.0f);
    clock.Advance(1250);
    EXPECT_FLOAT_EQ(GetDispatcherTime(), 1.25f);
    EXPECT_FLOAT_EQ(GetDispatcherClockStart(), 5.0f);
}

}  // namespace
