// A character's frame and state messages: the queries, the view and fade flags, the fade-out
// near the camera, the emote timeout report, death, riding, the order of the per-frame steps,
// and the zone and field requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "CharacterTestEnv.h"
#include "fakes/NetFakeSocket.h"
#include "fakes/RecordingObject.h"
#include "framework/EntityManager.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/MessageDispatcher.h"
#include "framework/ObjectMessage.h"
#include "framework/Telegram.h"
#include "model/D3DModel.h"
#include "model/ModelFiles.h"
#include "net/CLSock.h"
#include "platform/base/Clock.h"
#include "world/map/MapNumbers.h"

using namespace chartest;

namespace {

// Characters are driven here by messages, direct calls and simulated frames, and are then judged
// by their fields, the requests on the fake wire and the window calls they made. The fixture
// points the game's global connection, clock and window links at its own recorders before a test
// and unhooks them afterwards. A test makes its characters, places them, steps time through the
// frame helper and picks requests out by opcode. The small reader at the top copies a value out of
// a request's bytes, so that odd offsets need no aligned access; it does not check the length, so
// tests assert the size first.
template <typename T>
T At(const std::vector<uint8_t>& p, size_t at) {
    T v;
    std::memcpy(&v, p.data() + at, sizeof v);
    return v;
}

// The transport is declared before the socket, so it is built first and destroyed last and is
// there for the socket's whole life. The vectors and the counter record what the window links were
// asked to do, in call order.
struct StateWorld : CharacterWorld {
    fakes::ScopedFakeTransport transport;
    CLSock sock;
    // Starting well above 0 keeps a tick stamped during a test distinct from 0, the value
    // m_emoteTick holds once its timeout has been dealt with.
    platform::base::ManualClock clock{100000};
    std::vector<int> hudButtons, autoPlayButtons;
    int deathWindows = 0;

    // A failed connect ends the set-up at its assertion, before the connection and the links are
    // installed, and the test body is then skipped. TearDown still runs, so it has to cope with a
    // set-up that stopped half way.
    void SetUp() override {
        CharacterWorld::SetUp();
        platform::base::SetClockSource(&clock);
        ASSERT_TRUE(sock.Connect("127.0.0.1", 1));
        SetGameConnection(&sock);
        PinokioShared() = PinokioSharedState{};
        // These callbacks capture the fixture, so they must not outlive it; TearDown replaces the
        // whole set of links with an empty one.
        PinokioWindowLinks& w = PinokioWindows();
        w.mainHudButton = [this](int b) { hudButtons.push_back(b); };
        w.autoPlayButton = [this](int b) { autoPlayButtons.push_back(b); };
        w.showDeathWindow = [this] { ++deathWindows; };
    }
    // The connection, the clock source and the links all lead to members of this fixture, so they
    // are detached before those members are destroyed. The base's own clean-up comes last.
    void TearDown() override {
        SetGameConnection(nullptr);
        platform::base::SetClockSource(nullptr);
        PinokioShared() = PinokioSharedState{};
        PinokioWindows() = PinokioWindowLinks{};
        CharacterWorld::TearDown();
    }
    // The own id is set before the character is made, and the character is then registered as the
    // local player, so id and pointer name the same one. The test that calls this deletes the
    // character itself.
    Pinokio* MakeLocal(int32_t id) {
        SetOwnObjectId(id);
        Pinokio* p = Make(id, RecordBuilder("hero", 1, 1));
        SetLocalPlayer(p);
        return p;
    }
    Pinokio* MakeOther(int32_t id) { return Make(id, RecordBuilder("other", 1, 1)); }
    // Goes through the placing message, which takes the address of three floats, at a fixed height
    // of 15. Tests that move a character later call SetPosition directly instead.
    static void Place(Pinokio* p, float x, float z) {
        float at[3] = {x, 15, z};
        p->OnMessage(PinokioMessage::kPlace, reinterpret_cast<intptr_t>(at), 0);
    }
    // Moves both notions of time together before the update: the tick clock that the timeouts
    // compare against and the frame's delta in seconds. With the default 50 ms the clock gains 50
    // and the delta is 0.05.
    void Frame(Pinokio* p, uint32_t ms = 50) {
        clock.Advance(ms);
        GetFrameClock().deltaSeconds = ms / 1000.0f;
        p->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    }
    // Every request sent so far, header included.
    std::vector<std::vector<uint8_t>> Sent() {
        // Splits the raw stream into bodies. Each frame is four leading bytes with the body's
        // length in the second pair, then the body, then two closing bytes. A body of 7 therefore
        // takes 4 + 7 + 2 = 13 bytes, and the next frame starts 13 further on.
        std::vector<std::vector<uint8_t>> out;
        const std::vector<uint8_t>& w = transport.wire().sent;
        for (size_t at = 0; at + 4 <= w.size();) {
            uint16_t len;
            std::memcpy(&len, w.data() + at + 2, 2);
            // A frame whose body is not wholly there ends the walk, so an incomplete tail is
            // dropped rather than read past the end.
            if (at + 4 + len > w.size())
                break;
            out.emplace_back(w.begin() + static_cast<std::ptrdiff_t>(at + 4),
                             w.begin() + static_cast<std::ptrdiff_t>(at + 4 + len));
            at += 4u + len + 2u;
        }
        return out;
    }
    // The opcode sits at offset 2 of a body; shorter bodies than 6 bytes are passed over before it
    // is read. Results build up over the whole test unless the wire is cleared, so a count
    // includes earlier requests.
    std::vector<std::vector<uint8_t>> SentWithOpcode(uint16_t opcode) {
        std::vector<std::vector<uint8_t>> out;
        for (auto& p : Sent())
            if (p.size() >= 6 && At<uint16_t>(p, 2) == opcode)
                out.push_back(p);
        return out;
    }
};

TEST_F(StateWorld, QueriesAnswerFromTheCharactersFields) {
    Pinokio* p = MakeOther(9);
    struct HitCase {
        int32_t hitIndex;
        intptr_t answer;
    };
    // No hit processed yet gives 0; otherwise one less, at most 4.
    for (const HitCase c : {HitCase{0, 0}, {1, 0}, {3, 2}, {5, 4}, {7, 4}, {-3, 0}}) {
        p->m_hitIndex = c.hitIndex;
        EXPECT_EQ(p->OnMessage(PinokioMessage::kHitIndexQuery, 0, 0), c.answer) << c.hitIndex;
    }
    // 15 fills the low four bits and 240 the high four, so the pair shows that the mask comes back
    // whole, neither shifted nor cut.
    for (int32_t mask : {15, 240}) {
        p->m_regionMask = mask;
        EXPECT_EQ(p->OnMessage(PinokioMessage::kRegionMaskQuery, 0, 0), mask);
    }
    EXPECT_EQ(p->OnMessage(PinokioMessage::kIsDead, 0, 0), 0);
    p->OnMessage(PinokioMessage::kDeath, 0, 0);
    // The answer is the death state itself and not a plain yes: 0 while alive, 2 after the death
    // message.
    EXPECT_EQ(p->OnMessage(PinokioMessage::kIsDead, 0, 0), 2);
    EXPECT_EQ(p->OnMessage(PinokioMessage::kTypeQuery, 0, 0), 0);
    // Kinds the character does not know answer 1 and change nothing.
    EXPECT_EQ(p->OnMessage(4242, 0, 0), 1);
    delete p;
}

// The focus message with 0 clears m_inView at once, while a character that walks out of range in a
// frame stays in view until its fade has run down. The two ways out of view must not be confused.
TEST_F(StateWorld, ViewDeselectRestoreAndSpeedMessages) {
    Pinokio* p = MakeOther(9);
    p->OnMessage(PinokioMessage::kFadeFocus, 1, 0);
    EXPECT_EQ(p->m_inView, 1);
    EXPECT_EQ(p->m_fadeDir, 1.0f);
    p->OnMessage(PinokioMessage::kFadeFocus, 0, 0);
    EXPECT_EQ(p->m_inView, 0);
    EXPECT_EQ(p->m_fadeDir, -1.0f);

    // Kind 0 drops the selection only when it names the selected slot.
    p->m_selectedTarget = 77;
    p->OnMessage(PinokioMessage::kDropTarget, 0, 78);
    EXPECT_EQ(p->m_selectedTarget, 77);
    p->OnMessage(PinokioMessage::kDropTarget, 0, 77);
    EXPECT_EQ(p->m_selectedTarget, kNoSlot);

    // 1009 puts the character at the record's point and stands it.
    p->m_action.state = 1;
    p->m_action.active = 1;
    // The position starts at the second float: 123 is skipped and 4, 5, 6 become x, y and z. The
    // instance's world matrix has to follow in the same call, or the model would be drawn at the
    // old point.
    const float record[4] = {123, 4, 5, 6};
    p->OnMessage(PinokioMessage::kRestore, reinterpret_cast<intptr_t>(record), 0);
    EXPECT_FLOAT_EQ(p->m_position.x, 4);
    EXPECT_FLOAT_EQ(p->m_position.z, 6);
    EXPECT_FLOAT_EQ(p->m_instance->world._41, 4);
    EXPECT_EQ(p->m_action.state, 0u);
    EXPECT_EQ(p->m_action.active, 0);
    // A record with a coordinate that is not a number is refused, so x keeps the 4 from the record
    // before.
    const float bad[4] = {0, NAN, 1, 1};
    p->OnMessage(PinokioMessage::kRestore, reinterpret_cast<intptr_t>(bad), 0);
    EXPECT_FLOAT_EQ(p->m_position.x, 4);

    // The factor scales a base rate of 4800 ticks per second: 4800 * 1.5 = 7200.
    const float speed = 1.5f;
    p->OnMessage(PinokioMessage::kAnimationSpeed, reinterpret_cast<intptr_t>(&speed), 0);
    EXPECT_FLOAT_EQ(p->m_instance->ticksPerSecond, 7200.0f);
    delete p;
}

TEST_F(StateWorld, OwnCharacterFadesOutBetweenFourAndTwoUnitsFromTheCamera) {
    Pinokio* own = MakeLocal(5);
    struct Case {
        float distance, blend;
    };
    // Below 4 the blend is (distance - 2) / 4 and does not go under 0: 3.9 gives 1.9 / 4 = 0.475
    // and 3 gives 0.25. At 4 that ramp would give 0.5, but the expected value is already 1, so the
    // blend jumps there.
    for (const Case c : {Case{10, 1}, {4, 1}, {3.9f, 0.475f}, {3, 0.25f}, {2, 0}, {1, 0}}) {
        EXPECT_NEAR(own->DrawBlend(c.distance), c.blend, 1e-5f) << c.distance;
    }
    own->m_translucent = 1;
    EXPECT_FLOAT_EQ(own->DrawBlend(10), 0.5f);
    Pinokio* other = MakeOther(9);
    other->m_fadeDir = -1;
    other->m_fade = 0.3f;
    EXPECT_FLOAT_EQ(other->DrawBlend(1), 0.3f) << "others fade by their view fade only";
    // With no fade running the stored 0.3 is ignored and the character is drawn in full; m_fade
    // counts only while m_fadeDir is not 0.
    other->m_fadeDir = 0;
    EXPECT_FLOAT_EQ(other->DrawBlend(1), 1.0f);
    delete other;
    delete own;
}

// The own character stands at the origin, so another's x is its distance from it. Both limits are
// inclusive: 100 still shows the name and 250 is still in view.
TEST_F(StateWorld, ViewTestAt250NamesAt100AndTheCloseUpHidesOthers) {
    Pinokio* own = MakeLocal(5);
    Place(own, 0, 0);
    struct Case {
        float distance;
        int inView, names;
    };
    for (const Case c : {Case{50, 1, 1}, {100, 1, 1}, {150, 1, 0}, {250, 1, 0}}) {
        // A fresh character for each distance keeps the fade and view flags of one case from
        // leaking into the next.
        Pinokio* other = MakeOther(9);
        Place(other, c.distance, 0);
        Frame(other);
        EXPECT_EQ(other->m_inView, c.inView) << c.distance;
        EXPECT_EQ(other->m_nameVisible, c.names) << c.distance;
        delete other;
    }
    // Leaving the view fades out first: still in view until the fade reaches 0.
    Pinokio* far = MakeOther(9);
    Place(far, 50, 0);
    Frame(far);
    // Sets up a character that is fully visible with no fade running, so the direction of -1 seen
    // after the next frame can come only from leaving the range.
    far->m_fade = 1, far->m_fadeDir = 0;
    far->SetPosition({260, 0, 0});
    Frame(far, 100);
    EXPECT_EQ(far->m_inView, 1);
    EXPECT_EQ(far->m_fadeDir, -1.0f);
    // Six more frames of 100 ms make 0.7 s since it left, enough for the fade to go from 1 to 0
    // and for the view flag to drop.
    for (int i = 0; i < 6; ++i)
        Frame(far, 100);
    EXPECT_EQ(far->m_inView, 0);
    EXPECT_EQ(far->m_fade, 0.0f);

    // At 20 it is well inside both limits, so only the close-up can account for it being hidden
    // and nameless.
    far->SetPosition({20, 0, 0});
    SharedCamera().closeUpState = 1;
    Frame(far);
    EXPECT_EQ(far->m_inView, 0);
    EXPECT_EQ(far->m_nameVisible, 0);
    Frame(own);
    EXPECT_EQ(own->m_inView, 1) << "the close-up keeps its own character";
    delete far;
    delete own;
}

// The comparison is strict: 2,500 ms sends nothing and 2,501 ms sends one report. Clearing the
// tick is what stops the frame 3,000 ms later from sending a second.
TEST_F(StateWorld, EmoteTimeoutReportsItsTargetOnceAfter2500Ms) {
    Pinokio* own = MakeLocal(5);
    Pinokio* partner = MakeOther(0x0BCD);
    own->m_action.state = 7;
    own->m_action.active = 1;
    // The action holds the partner's slot, yet the report must carry its object id, so the
    // character has to look the slot up when it sends.
    own->m_action.target = static_cast<uint32_t>(partner->slotIndex);
    own->m_emoteTick = platform::base::GetTickCount();
    Frame(own, 2500);
    EXPECT_TRUE(SentWithOpcode(kEmoteTimeoutOpcode).empty()) << "2,500 ms is not yet past";
    Frame(own, 1);
    Frame(own, 3000);
    const auto sent = SentWithOpcode(kEmoteTimeoutOpcode);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), static_cast<size_t>(kEmoteTimeoutSize));
    // 12 is the number of bytes that follow in the request: three four-byte values at offsets 6,
    // 10 and 14.
    EXPECT_EQ(At<uint16_t>(sent[0], 4), 12);
    EXPECT_EQ(At<uint32_t>(sent[0], 6), 1u);
    EXPECT_EQ(At<uint32_t>(sent[0], 10), 0x0BCDu);
    EXPECT_EQ(At<uint32_t>(sent[0], 14), 0u);
    EXPECT_EQ(own->m_emoteTick, 0u);

    // Another character's emote never reports.
    partner->m_action.state = 7;
    partner->m_action.target = static_cast<uint32_t>(own->slotIndex);
    partner->m_emoteTick = platform::base::GetTickCount();
    Frame(partner, 3000);
    EXPECT_EQ(SentWithOpcode(kEmoteTimeoutOpcode).size(), 1u);
    // The tick is cleared for another character too, although nothing was sent for it.
    EXPECT_EQ(partner->m_emoteTick, 0u);
    delete partner;
    delete own;
}

// Both action records start active and the queued one has a target, so the test shows that death
// ends the two of them and puts 0xFFFF, the value for no target, into the queued one.
TEST_F(StateWorld, DeathOfTheOwnCharacterBlocksInputAndAsksForTheReviveAfterTenSeconds) {
    Pinokio* own = MakeLocal(5);
    Place(own, 0, 0);
    own->m_action.active = 1;
    own->m_nextAction.active = 1;
    own->m_nextAction.target = 3;
    own->m_hoverState = 1;
    own->OnMessage(PinokioMessage::kDeath, 0, 0);
    EXPECT_EQ(own->m_deathState, 2);
    EXPECT_EQ(own->m_action.active, 0);
    EXPECT_EQ(own->m_nextAction.active, 0);
    EXPECT_EQ(own->m_nextAction.target, 0xFFFFu);
    EXPECT_EQ(own->m_hoverState, 0);
    EXPECT_EQ(own->m_motionState.movement, 11);
    EXPECT_EQ(PinokioShared().inputBlocked, 1);
    EXPECT_EQ(autoPlayButtons, std::vector<int>{50});
    EXPECT_EQ(deathWindows, 1);
    // A second death message changes nothing.
    own->OnMessage(PinokioMessage::kDeath, 0, 0);
    EXPECT_EQ(deathWindows, 1);
    // Blocked input: a click walks nowhere.
    EXPECT_EQ(own->OnKeyPressed(kLocalWalkKey), 1);
    EXPECT_EQ(own->m_action.active, 0);

    Frame(own, 10000);
    EXPECT_TRUE(hudButtons.empty()) << "10,000 ms is not yet past";
    Frame(own, 1);
    EXPECT_FALSE(hudButtons.empty());
    // Only the button number is checked here, because a single frame can press it more than once;
    // the step order test pins the count at two.
    for (int b : hudButtons)
        EXPECT_EQ(b, 99);

    // The reset after a warp lifts the input block together with the death state. Without it the
    // revived character could not be steered.
    own->ResetAfterWarp();
    EXPECT_EQ(PinokioShared().inputBlocked, 0);
    EXPECT_EQ(own->m_deathState, 0);
    delete own;
}

TEST_F(StateWorld, DeathOfAnotherCharacterTouchesNoWindowAndTellsItsPet) {
    struct PetFake : TcBaseFsm {
        using TcBaseFsm::TcBaseFsm;
        void Update() override {}
        bool HandleMessage(const Telegram& t) override {
            messages.push_back(t.msg);
            return true;
        }
        std::vector<int32_t> messages;
    } pet(4711);
    // The pet lives on the stack and is registered by address, so it must be removed again before
    // the test returns.
    EntityManager::GetInstance().RegisterEntity(&pet);
    Pinokio* own = MakeLocal(5);
    Pinokio* other = MakeOther(9);
    Place(own, 0, 0);
    Place(other, 10, 0);
    other->m_petEntity = 4711;
    other->OnMessage(PinokioMessage::kDeath, 0, 0);
    EXPECT_EQ(other->m_deathState, 2);
    EXPECT_EQ(PinokioShared().inputBlocked, 0);
    EXPECT_TRUE(autoPlayButtons.empty());
    EXPECT_EQ(deathWindows, 0);
    // The pet has its message as soon as the death message returns, with no frame or delayed
    // dispatch in between.
    EXPECT_EQ(pet.messages, std::vector<int32_t>{7});
    Frame(other, 20000);
    EXPECT_TRUE(hudButtons.empty()) << "only the own death asks for the revive";
    EntityManager::GetInstance().RemoveEntity(&pet);
    delete other;
    delete own;
}

TEST_F(StateWorld, RidingMotionsSetTheRideStateAndPlayMode) {
    struct Case {
        int motion;
        int32_t ride;
        uint32_t state;
        uint16_t movement;
        uint32_t attackKind;
    };
    // 601 and 611 go into the state and the attack kind alike, with movement 30. 0 gets off and
    // leaves state 0 with kind 8. 1 is kept as the ride motion, but state and kind read 0xFFFF and
    // movement stays 0.
    const Case cases[] = {{601, 601, 601, 30, 601},
                          {611, 611, 611, 30, 611},
                          {0, 0, 0, 0, 8},
                          {1, 1, 0xFFFF, 0, 0xFFFF}};
    for (const Case& c : cases) {
        Pinokio* p = MakeOther(9);
        p->m_rideMotion = 5;  // riding something before, except for the case that starts one
        if (c.motion != 0)
            p->m_rideMotion = 0;
        p->m_action.target = 7;
        p->OnMessage(PinokioMessage::kRide, c.motion, 0);
        EXPECT_EQ(p->m_rideMotion, c.ride) << c.motion;
        EXPECT_EQ(p->m_action.state, c.state) << c.motion;
        EXPECT_EQ(p->m_motionState.movement, c.movement) << c.motion;
        EXPECT_EQ(p->m_action.attackKind, c.attackKind) << c.motion;
        if (c.motion != 0) {
            EXPECT_EQ(p->m_action.target, 0xFFFFu) << c.motion;
        }
        delete p;
    }
    // A rider's action update does nothing while it rides.
    Pinokio* p = MakeOther(9);
    p->OnMessage(PinokioMessage::kRide, 601, 0);
    p->m_action.active = 1;
    // 0xFFFF is the value that moves other actions on at the end of a loop, so an unchanged state
    // shows that riding stops the update before it looks at the motion.
    EXPECT_EQ(p->UpdateAction(&p->m_action, 0xFFFF), 1);
    EXPECT_EQ(p->m_action.state, 601u);
    delete p;
}

TEST_F(StateWorld, UpdateRunsItsStepsInOrderAndSkipsTheOwnOnlyStepsForOthers) {
    std::vector<int> steps;
    PinokioWindows().updateTrace = [&](const Pinokio&, int step) { steps.push_back(step); };
    Pinokio* own = MakeLocal(5);
    Pinokio* other = MakeOther(9);
    Place(own, 0, 0);
    Place(other, 10, 0);
    own->m_selectedTarget = other->slotIndex;
    // Walking: the move report steps run.
    MoveOrder order{};
    order.x = 30;
    order.target = kNoSlot;
    own->OnMessage(PinokioMessage::kWalkTo, reinterpret_cast<intptr_t>(&order), 0);
    Frame(own);
    // Compared with the list for another character, the own one adds steps 1, 13 and 21.
    const std::vector<int> ownSteps = {1, 3, 7, 8, 10, 12, 13, 15, 16, 17, 19, 21, 25};
    EXPECT_EQ(steps, ownSteps);
    steps.clear();
    Frame(other);
    const std::vector<int> otherSteps = {3, 7, 8, 10, 12, 15, 16, 17, 19, 25};
    EXPECT_EQ(steps, otherSteps);
    // A dead own character: no idle step, the revive notice twice a frame after 10 s.
    own->OnMessage(PinokioMessage::kDeath, 0, 0);
    // This jump goes to the clock alone, so the frame that follows keeps its 0.05 s delta while
    // the time since death reaches 10,051 ms.
    clock.Advance(10001);
    steps.clear();
    Frame(own);
    // Step 10 is gone, and 14 and 26 are new; the two presses of button 99 checked below match
    // those two.
    const std::vector<int> deadSteps = {1, 3, 7, 8, 12, 13, 14, 15, 16, 17, 19, 21, 25, 26};
    EXPECT_EQ(steps, deadSteps);
    EXPECT_EQ(hudButtons, (std::vector<int>{99, 99}));
    delete other;
    delete own;
}

TEST_F(StateWorld, ZoneRequestsCarryTheirKindPositionAndMap) {
    struct Case {
        int32_t map;
        bool (Pinokio::*send)();
        int32_t kind;
    };
    // SendWarpRequest picks its kind by the map, 99 on 101 but 106 on 8001, while the other three
    // each have a fixed kind.
    const Case cases[] = {{101, &Pinokio::SendWarpRequest, 99},
                          {8001, &Pinokio::SendWarpRequest, 106},
                          {101, &Pinokio::SendWarpRequest100, 100},
                          {8001, &Pinokio::SendWarpRequest102, 102},
                          {101, &Pinokio::SendWarpRequest105, 105}};
    Pinokio* own = MakeLocal(5);
    own->SetPosition({11.5f, 2.25f, -40});
    size_t expected = 0;
    for (const Case& c : cases) {
        SetMapNumber(c.map);
        own->m_awaitingWarp = 0;
        // Any value but 0 would do here; it lets the check at the end tell a cleared word from one
        // left alone.
        PinokioShared().attackStateWord = 3;
        EXPECT_TRUE((own->*c.send)());
        EXPECT_EQ(own->m_awaitingWarp, 1);
        const auto sent = SentWithOpcode(kZoneRequestOpcode);
        // The wire is not cleared between cases, so the count must grow by exactly one each time
        // and the newest request is the last.
        ASSERT_EQ(sent.size(), ++expected);
        const std::vector<uint8_t>& p = sent.back();
        ASSERT_EQ(p.size(), static_cast<size_t>(kZoneRequestSize));
        EXPECT_EQ(At<uint16_t>(p, 0), 0);
        // 24 bytes follow: the kind, three floats of position, the map and a closing 0, at four
        // bytes each.
        EXPECT_EQ(At<uint16_t>(p, 4), 24);
        EXPECT_EQ(At<int32_t>(p, 6), c.kind) << c.map;
        EXPECT_FLOAT_EQ(At<float>(p, 10), 11.5f);
        EXPECT_FLOAT_EQ(At<float>(p, 14), 2.25f);
        EXPECT_FLOAT_EQ(At<float>(p, 18), -40);
        EXPECT_EQ(At<int32_t>(p, 22), c.map);
        EXPECT_EQ(At<int32_t>(p, 26), 0);
        // Only the revive request clears the attack state.
        EXPECT_EQ(PinokioShared().attackStateWord, c.kind == 99 || c.kind == 106 ? 0 : 3);
    }
    // A blocked send must return false before it marks the character as waiting, or it would wait
    // for an answer to a request that never left.
    own->m_sendBlock = 1;
    own->m_awaitingWarp = 0;
    EXPECT_FALSE(own->SendWarpRequest());
    EXPECT_FALSE(own->SendWarpRequest100());
    EXPECT_EQ(own->m_awaitingWarp, 0);
    EXPECT_EQ(SentWithOpcode(kZoneRequestOpcode).size(), expected);
    delete own;
}

TEST_F(StateWorld, FieldRequestGoesOnceWithItsValue) {
    Pinokio* own = MakeLocal(5);
    struct Case {
        int argument;
        uint16_t sent;
    };
    // 1 and 2 go out as they are, 3 is sent as 2, and the remaining arguments, negative ones
    // included, become 0.
    for (const Case c : {Case{7, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 0}, {-1, 0}}) {
        PinokioShared().fieldRequestSent = 0;
        // The wire is emptied for each case, so a count of one covers both calls and proves that
        // the second sent nothing.
        transport.wire().sent.clear();
        EXPECT_TRUE(own->SendFieldRequest(c.argument));
        EXPECT_FALSE(own->SendFieldRequest(c.argument)) << "sent once until the flag is reset";
        const auto sent = SentWithOpcode(kFieldRequestOpcode);
        ASSERT_EQ(sent.size(), 1u) << c.argument;
        ASSERT_EQ(sent[0].size(), static_cast<size_t>(kFieldRequestSize));
        EXPECT_EQ(At<uint16_t>(sent[0], 4), 2);
        EXPECT_EQ(At<uint16_t>(sent[0], 6), c.sent) << c.argument;
    }
    delete own;
}

TEST_F(StateWorld, KnockDownInitiationRestAndWarMotionSequences) {
    Pinokio* p = MakeOther(9);
    Place(p, 0, 0);
    // Only the action record starts afresh; the knock counters, motion state and last motion carry
    // over from one sequence to the next. The second argument of UpdateAction is the motion's
    // progress: 0 for a running one, 0xFFFF for a loop and 0xFFFE for the end of a held one.
    auto start = [&](uint32_t state, uint32_t step) {
        p->m_action = ActionRecord{};
        p->m_action.state = state;
        p->m_action.step = step;
        p->m_action.active = 1;
    };
    // Knock-downs: step 0 ends the record (the motion plays on); step 1 stands up on the loop.
    for (uint32_t state : {10u, 13u}) {
        start(state, 0);
        EXPECT_EQ(p->UpdateAction(&p->m_action, 0), 0) << state;
        EXPECT_EQ(p->m_action.active, 0);
        start(state, 1);
        p->m_pendingKnock = 2;
        p->UpdateAction(&p->m_action, 0);
        EXPECT_EQ(p->m_action.state, state);
        p->UpdateAction(&p->m_action, 0xFFFF);
        EXPECT_EQ(p->m_action.state, 0u);
        EXPECT_EQ(p->m_pendingKnock, 0);
    }
    // The knock counter at 1 stands an ended knock-down up after 2 s.
    start(13, 0);
    // This ends the record but leaves its state at 13, which is the lying character the knock
    // counter has to raise. The wait is strict: 2,000 ms is not enough and 2,001 ms is.
    p->UpdateAction(&p->m_action, 0);
    p->m_knockState = 1;
    p->m_knockTick = platform::base::GetTickCount();
    Frame(p, 2000);
    EXPECT_EQ(p->m_action.state, 13u);
    Frame(p, 1);
    EXPECT_EQ(p->m_action.state, 0u);
    EXPECT_EQ(p->m_knockState, 0);

    // Initiations: on the loop the motion-state becomes 16 or 17.
    struct Init {
        uint32_t state;
        uint16_t movement;
    };
    for (const Init c : {Init{11, 16}, Init{12, 17}}) {
        start(c.state, 0);
        p->UpdateAction(&p->m_action, 0);
        EXPECT_EQ(p->m_action.step, 0u);
        p->UpdateAction(&p->m_action, 0xFFFF);
        EXPECT_EQ(p->m_action.step, 1u) << c.state;
        EXPECT_EQ(p->m_motionState.movement, c.movement);
        EXPECT_EQ(p->m_action.active, 1);
    }

    // Rest: sit down, then the seated motion on the loop.
    start(6, 0);
    p->UpdateAction(&p->m_action, 0);
    EXPECT_EQ(p->m_action.step, 1u);
    EXPECT_EQ(p->m_motionState.movement, 14);
    p->UpdateAction(&p->m_action, 0);
    EXPECT_EQ(p->m_action.step, 1u);
    p->UpdateAction(&p->m_action, 0xFFFF);
    EXPECT_EQ(p->m_action.step, 2u);

    // War motion: 829 held, then 830, then (once the war window lets go) 831, then idle.
    p->PlayWarMotion();
    EXPECT_EQ(p->m_action.state, 14u);
    // The first war step ignores 0xFFFF and moves on at 0xFFFE, while the second moves on at
    // 0xFFFF once the hold is released. Swapping the two signals would cut a motion short or leave
    // it stuck.
    p->UpdateAction(&p->m_action, 0xFFFF);
    EXPECT_EQ(p->m_action.step, 0u) << "829 has not reached its end";
    p->UpdateAction(&p->m_action, 0xFFFE);
    EXPECT_EQ(p->m_action.step, 1u);
    EXPECT_EQ(p->m_lastMotion, 830);
    p->m_warMotionHold = 1;
    p->UpdateAction(&p->m_action, 0xFFFF);
    EXPECT_EQ(p->m_action.step, 1u) << "held by the war window";
    p->m_warMotionHold = 0;
    p->UpdateAction(&p->m_action, 0xFFFF);
    EXPECT_EQ(p->m_action.step, 2u);
    EXPECT_EQ(p->m_lastMotion, 831);
    p->UpdateAction(&p->m_action, 0xFFFE);
    EXPECT_EQ(p->m_action.state, 0u);
    EXPECT_EQ(p->m_action.step, 1u);
    // Idle is an active record too, so an active flag of 1 does not mean that the character is
    // still in the war motion.
    EXPECT_EQ(p->m_action.active, 1);
    delete p;
}

TEST_F(StateWorld, DashGoesAlongTheFacingForKindsThreeAndFourOnly) {
    struct Case {
        int kind;
        float distance;
        bool dashes;
    };
    // Kind 5 is refused at a distance that works for kind 3, and kind 3 is refused at 1.5, so the
    // kind and the distance are each tested alone.
    for (const Case c : {Case{3, 10, true}, {4, 30, true}, {5, 10, false}, {3, 1.5f, false}}) {
        Pinokio* p = MakeOther(9);
        Place(p, 5, 5);
        p->m_moveState = 1;
        // Facing +z from (5, 5) leaves x at 5 and adds the distance to z, so a dash of 10 ends at
        // 15 and one of 30 at 35.
        p->SetPoseMatrix({5, 0, 5}, {5, 0, 15}, p->m_instance->modelMatrix);  // facing +z
        // A waypoint left over from an earlier walk must be dropped, or it could draw the
        // character away from the dash.
        p->m_path = {{1, 0, 1}};
        p->DashAlongFacing(c.kind, c.distance);
        EXPECT_EQ(p->m_action.active, c.dashes ? 1 : 0) << c.kind << " " << c.distance;
        if (c.dashes) {
            EXPECT_EQ(p->m_action.state, 1u);
            EXPECT_EQ(p->m_action.target, 0xFFFFu);
            EXPECT_FLOAT_EQ(p->m_action.x, 5);
            EXPECT_FLOAT_EQ(p->m_action.z, 5 + c.distance);
            EXPECT_EQ(p->m_moveState, c.kind);
            EXPECT_EQ(p->m_savedMoveState, 1);
            EXPECT_TRUE(p->m_path.empty());
        }
        delete p;
    }
}

TEST_F(StateWorld, ChaseFollowsAMovingItemPicksItUpAndThePetFollows) {
    fakes::FakeEntity pet(4711);
    EntityManager::GetInstance().RegisterEntity(&pet);
    // The dispatcher is shared by the whole program, so it is emptied first; otherwise the pending
    // count of one below could include another test's message.
    MessageDispatcher::GetInstance().Reset();
    float itemAt[3] = {20, 0, 0};
    fakes::RecordingObject item("item", ObjectClassId::kGroundItem);
    // The position array is captured by reference, so writing to it later moves the item for the
    // next query.
    item.onMessage = [&](fakes::RecordingObject&, int kind, intptr_t param, intptr_t) {
        if (kind == ObjectMessageKind::kPositionQuery && param)
            std::memcpy(reinterpret_cast<float*>(param), itemAt, sizeof itemAt);
        return 1;
    };
    Pinokio* own = MakeLocal(5);
    Place(own, 0, 0);
    own->m_petEntity = 4711;
    own->m_action.target = static_cast<uint32_t>(item.slotIndex);
    own->MoveTowardObject(own->m_action, &item);
    EXPECT_FLOAT_EQ(own->m_action.range, 3);
    EXPECT_FLOAT_EQ(own->m_action.x, 17) << "3 units short of the item, on the own side";
    EXPECT_FLOAT_EQ(own->m_petDestination.x, 17);
    ASSERT_EQ(MessageDispatcher::GetInstance().PendingCount(), 1u);
    EXPECT_EQ(MessageDispatcher::GetInstance().Pending().begin()->msg, 30);
    // The pet's message is delayed; 600 ms is enough for it to fall due, and it arrives only when
    // the dispatcher is told to deliver.
    clock.Advance(600);
    MessageDispatcher::GetInstance().DispatchDelayedMessages();
    ASSERT_EQ(pet.received.size(), 1u);
    EXPECT_EQ(pet.received[0].msg, 30);

    // MoveTowardObject was called directly and filled in just the goal, so the record is switched
    // to walking by hand before frames can carry it out.
    own->m_action.state = 1;
    own->m_action.active = 1;
    own->m_action.step = 0;
    Frame(own);
    Frame(own);
    // The item moves away: the next look (after 100 ms) takes the new approach point.
    itemAt[2] = 30;
    Frame(own, 150);
    // The side from which the character approaches depends on how far it has walked, so the test
    // checks the goal's distance of 3 from the item at (20, 30) and not a fixed point.
    const float d = std::hypot(own->m_action.x - 20, own->m_action.z - 30);
    EXPECT_NEAR(d, 3, 1e-3) << own->m_action.x << " " << own->m_action.z;
    // The limit of 400 frames, 20 s at 50 ms each, turns a chase that never arrives into a failed
    // check and not an endless loop.
    for (int i = 0; i < 400 && own->m_action.active; ++i)
        Frame(own);
    EXPECT_EQ(own->m_action.active, 0);
    EXPECT_NEAR(std::hypot(own->m_position.x - 20, own->m_position.z - 30), 3, 1e-2);
    const auto picks = SentWithOpcode(36);
    ASSERT_EQ(picks.size(), 1u);
    ASSERT_EQ(picks[0].size(), 7u);
    EXPECT_EQ(picks[0][6], 100);
    // The server answers the interact with the pick-up motion (emote 100): the drop is still the
    // ended record's target and is asked for its pick-up (1025) once the motion has a hit point.
    EXPECT_EQ(own->m_action.target, static_cast<uint32_t>(item.slotIndex));
    own->StartEmote(7, 100, 0);
    own->UpdateEmote(own->m_action, 0);
    // The first emote update ran with no mark in the motion. Writing a mark count of 1 gives it a
    // hit point, and the two updates that follow must ask the item just once between them.
    own->m_instance->header[modelfiles::kAniMarkCountOffset] = 1;
    item.received.clear();
    own->UpdateEmote(own->m_action, 0);
    own->UpdateEmote(own->m_action, 0);
    EXPECT_EQ(std::count_if(item.received.begin(), item.received.end(),
                            [](const fakes::MessageRecord& m) { return m.kind == 1025; }),
              1);
    EntityManager::GetInstance().RemoveEntity(&pet);
    MessageDispatcher::GetInstance().Reset();
    delete own;
}

}  // namespace
