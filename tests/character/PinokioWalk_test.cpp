// Characters standing and walking: the placement on the terrain, the move requests with their
// resend rules, the walk along a path with the walk motion, the walk target, the move order and
// the refusal of a move into a region set from the wrong side.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "CharacterTestEnv.h"
#include "PathGraphFile.h"
#include "fakes/NetFakeSocket.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "net/CLSock.h"
#include "net/NetTestUtil.h"
#include "net/PacketDispatcher.h"
#include "platform/base/Clock.h"
#include "platform/base/DebugOutput.h"
#include "world/effects/WeatherCtrl.h"
#include "world/map/MapFile.h"
#include "world/map/MapNumbers.h"
#include "world/path/CPathFinding.h"
#include "world/terrain/CTerrain.h"
#include "world/terrain/TerrainNeighbours.h"

using namespace chartest;
namespace gfx = platform::gfx;

namespace {

// One move request as the server reads it.
struct SentMove {
    // Sent() fills these from fixed byte offsets of the payload: id at 0, opcode at 2, size at 4,
    // style at 6, and the target last at 42.
    uint16_t id, opcode, size;
    uint8_t style;
    // The mask sits between x and z, where a position would have its y: the sender's region mask
    // travels as a float in place of a height.
    float dest[3], x, mask, z;
    uint32_t styleWord;
    float distance;
    uint16_t target;
};

// Copies the value out byte by byte, because the fields lie at offsets such as 10 or 22 that are
// not aligned for a float. There is no bounds check, so the caller must know that sizeof(T) bytes
// follow the offset.
template <typename T>
T At(const uint8_t* p, int at) {
    T v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}

// A path graph with one wall along x = 5 that refuses every step across it.
class WallGraph final : public TerrainPathGraph {
public:
    // The product of the two signed distances to the wall is positive only when both ends lie on
    // the same side. From 0 to 4 it gives (-5) * (-1) = 5 and passes; from 0 to 10 it gives (-5) *
    // 5 = -25 and is refused. A step that ends exactly on x = 5 gives 0 and is refused too.
    bool TestStep(const gfx::D3DXVECTOR3& from, const gfx::D3DXVECTOR3& to, int32_t*) override {
        return (from.x - 5) * (to.x - 5) > 0;
    }
    void ResetSearchMarks() override {}
    OutlineCrossing* FindFirstCrossing(const gfx::D3DXVECTOR3&, const gfx::D3DXVECTOR3&, int32_t,
                                       int) override {
        return nullptr;
    }
    bool CrossingPoint(const OutlineCrossing&, float, float, float, float, float&,
                       float&) override {
        return false;
    }
    bool IsNewLayout() const override { return true; }
    // Answers with the destination as the single path point and ignores the wall. A path therefore
    // exists even across x = 5, and the refusal has to come from TestStep while the character
    // walks.
    void FindPathNew(const gfx::D3DXVECTOR3&, const gfx::D3DXVECTOR3& to, int32_t,
                     std::vector<PathPoint>& path) override {
        PathPoint p;
        p.position = to;
        path.push_back(p);
    }
    int FindPathOld(const gfx::D3DXVECTOR3&, const gfx::D3DXVECTOR3&, int32_t,
                    std::vector<PathPoint>&) override {
        return 0;
    }
    void FindPathSegment(const gfx::D3DXVECTOR3&, const gfx::D3DXVECTOR3&, int32_t,
                         std::vector<PathPoint>&) override {}
    bool FindExitPoint(const gfx::D3DXVECTOR3&, const gfx::D3DXVECTOR3&, gfx::D3DXVECTOR3&,
                       gfx::D3DXVECTOR3&) override {
        return false;
    }
    void ComputeOutlineEdgeLengths() override {}
    void BuildCellOutlineLists() override {}
    void ComputeOutlineEdgeNormals() override {}
    int CheckPovSets() override { return 0; }
};

// Fixture with a connected socket on a fake transport, a clock moved by hand and an optional
// terrain. Members are destroyed in reverse order, so the transport is declared before the socket
// that uses it.
struct WalkWorld : CharacterWorld {
    fakes::ScopedFakeTransport transport;
    CLSock sock;
    platform::base::ManualClock clock{100000};
    std::unique_ptr<CTerrain> terrain;

    // The base world comes up first, then the clock and connection are installed as globals. The
    // move report state is shared between characters and outlives a test, so it starts from
    // defaults here.
    void SetUp() override {
        CharacterWorld::SetUp();
        platform::base::SetClockSource(&clock);
        ASSERT_TRUE(sock.Connect("127.0.0.1", 1));
        SetGameConnection(&sock);
        SharedMoveReport() = MoveReportState{};
    }
    // Undoes SetUp in the opposite direction: the terrain goes while the base world still stands,
    // and the global connection and clock pointers are cleared because they point at members of
    // this fixture, which is about to disappear.
    void TearDown() override {
        terrain.reset();
        SetGameConnection(nullptr);
        platform::base::SetClockSource(nullptr);
        SharedMoveReport() = MoveReportState{};
        CharacterWorld::TearDown();
    }
    // A flat 16 x 16 grid at the given height (cells of the map around the origin).
    void FlatTerrain(float height) {
        terrain = std::make_unique<CTerrain>(nullptr);
        terrain->SetGridSize(16, 16);
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) {
                TerrainCell* cell = terrain->CellAt(c, r);
                // Each plane gets the normal (0, 1, 0) and the distance -height, so the plane
                // equation y - height = 0 puts the ground at the given height. With 7.5 that is y
                // = 7.5 wherever the character stands in a cell.
                for (TerrainPlane& p : cell->planes)
                    p = TerrainPlane{{0, 1, 0}, -height};
            }
    }
    // The own id is set before the character is made, so that it already counts as the local one
    // during its creation.
    Pinokio* MakeLocal(int32_t id) {
        SetOwnObjectId(id);
        return Make(id, RecordBuilder("hero", 1, 1));
    }
    // Walks the recorded bytes frame by frame and decodes the move requests. It starts from the
    // first byte on each call and consumes nothing, so the result holds everything sent since the
    // connection was made and tests compare running totals.
    std::vector<SentMove> Sent() {
        std::vector<SentMove> out;
        const std::vector<uint8_t>& w = transport.wire().sent;
        for (size_t at = 0; at + 4 <= w.size();) {
            // A frame has four bytes in front of its payload, and the payload length is the 16-bit
            // value in the second pair of them.
            const uint16_t len = At<uint16_t>(w.data(), static_cast<int>(at + 2));
            const uint8_t* p = w.data() + at + 4;
            // Frames are picked by payload length, not by opcode, so stop requests of the same
            // layout are collected as well. Frames of other lengths are stepped over.
            if (len == kMoveRequestSize) {
                SentMove m{};
                m.id = At<uint16_t>(p, 0), m.opcode = At<uint16_t>(p, 2), m.size = At<uint16_t>(p, 4);
                m.style = p[6];
                for (int i = 0; i < 3; ++i)
                    m.dest[i] = At<float>(p, 10 + 4 * i);
                m.x = At<float>(p, 22), m.mask = At<float>(p, 26), m.z = At<float>(p, 30);
                m.styleWord = At<uint32_t>(p, 34);
                m.distance = At<float>(p, 38);
                m.target = At<uint16_t>(p, 42);
                out.push_back(m);
            }
            // The step covers the four leading bytes, the payload and two trailing bytes: a
            // payload of 10 bytes moves the position on by 16. Leaving out the trailer would
            // misread the start of each following frame.
            at += 4u + len + 2u;
        }
        return out;
    }
    // Sends the placement as a message whose first argument is the address of three floats. The
    // array is a local, so it is valid just for the duration of the call. The y is read as a
    // region mask, not as a height.
    static void Place(Pinokio* p, float x, float y, float z) {
        float at[3] = {x, y, z};
        p->OnMessage(PinokioMessage::kPlace, reinterpret_cast<intptr_t>(at), 0);
    }
    // Moves the tick clock and the frame delta by the same amount, 50 ms and 0.05 s by default, so
    // code that compares ticks and code that scales by the delta see the same elapsed time.
    void Frame(Pinokio* p, uint32_t ms = 50) {
        clock.Advance(ms);
        GetFrameClock().deltaSeconds = ms / 1000.0f;
        p->OnMessage(ObjectMessageKind::kUpdate, 0, 0);
    }
};

TEST_F(WalkWorld, PlacementStandsOnTheTerrainWithTheRegionMaskOfY) {
    FlatTerrain(7.5f);
    struct Case {
        float y;
        uint8_t floorPlacement;
        int32_t mask;
    };
    // Any y but 15 or 240 is no region set: the ground set, or the character could never move.
    const Case cases[] = {{15, 0, 15}, {240, 0, 240}, {3, 0, 15}, {240.7f, 0, 240}, {240, 1, 15}};
    for (const Case& c : cases) {
        Pinokio* p = MakeLocal(5);
        // With this flag set, a y of 240 still ends on mask 15, as the last case shows; without it
        // 240 is kept.
        p->m_floorPlacement = c.floorPlacement;
        Place(p, 20, c.y, -30);
        // The fraction is dropped before the comparison: 240.7 counts as 240, while 3 matches
        // neither set and falls back to 15.
        EXPECT_EQ(p->m_regionMask, c.mask) << c.y;
        EXPECT_FLOAT_EQ(p->m_position.y, 7.5f) << c.y;
        // The translation of the drawn instance must follow the position at once; _42 is the y of
        // the translation row in a Direct3D matrix.
        EXPECT_FLOAT_EQ(p->m_instance->world._42, 7.5f);
        EXPECT_FLOAT_EQ(p->m_position.x, 20);
        EXPECT_EQ(p->m_inView, 1);
        EXPECT_EQ(p->m_action.active, 0);
        // The next case makes a character with the same id, so this one has to be gone first.
        delete p;
    }
}

TEST_F(WalkWorld, PlacingTheOwnCharacterStartsTheSnowTheTimeMessageLeftOn) {
    struct Case {
        int32_t map;
        uint8_t weather;  // of the last time message: 1 snow, 2 clear
        bool local;
        bool snowing;
    };
    const Case cases[] = {
        {101, 1, true, true}, {101, 2, true, false}, {101, 1, false, false}, {102, 1, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.map << " " << int(c.weather) << " " << c.local);
        // The dispatcher keeps the last time message, so without this reset the weather of one
        // case would leak into the next.
        ResetDispatcherForTests();
        SetMapNumber(c.map);
        WeatherCtrl* weather = EnsureWeather();
        // Game time at packet byte 6, the weather byte at 9 over its last byte.
        nettest::Bytes time;
        nettest::U32(time, 0x00120000u);
        // The replaced byte is zero in the time value above, so the weather can be written there
        // without changing the rest of the time.
        time[3] = c.weather;
        const nettest::Bytes packet = nettest::Packet(0, DispatchOpcode::kTimeChange, time);
        Receive(packet.data(), static_cast<int>(packet.size()));
        weather->Clear();  // snowing on the map left behind, or not at all
        Pinokio* p = c.local ? MakeLocal(5) : Make(6, RecordBuilder("other", 1, 1));
        // Makes sure that 5 and not 6 is the own id here, whatever the case before left behind, so
        // the placed character is another player's.
        if (!c.local)
            SetOwnObjectId(5);
        Place(p, 20, 15, -30);
        // The weather was cleared after the message arrived, so snow seen here can only come from
        // the placement. It takes all three conditions: map 101, weather byte 1 and the own
        // character.
        EXPECT_EQ(weather->Kind(), c.snowing ? 1 : 0);
        EXPECT_EQ(weather->Rate(), c.snowing ? 1.0f : 0.0f);
        delete p;
        DeleteWeather();
    }
    // The dispatcher state and the map number outlive the fixture, so they are put back for the
    // tests that follow.
    ResetDispatcherForTests();
    SetMapNumber(0);
}

TEST_F(WalkWorld, PlacementRefusesPointsThatAreNotNumbers) {
    Pinokio* p = MakeLocal(5);
    Place(p, 1, 15, 2);
    // One coordinate that is not a number rejects the whole placement: x keeps the 1 of the
    // placement before.
    Place(p, NAN, 15, 9);
    EXPECT_FLOAT_EQ(p->m_position.x, 1);
    // A null address is accepted as a message and answered with 1, without being read as a point.
    EXPECT_EQ(p->OnMessage(PinokioMessage::kPlace, 0, 0), 1);
    delete p;
}

// Eight calls are made and four reach the wire. Refused calls return false and send nothing, so
// the order of the decoded requests follows the accepted calls alone.
TEST_F(WalkWorld, MoveRequestCarriesItsFieldsAndSuppressesRepeats) {
    Pinokio* p = MakeLocal(0x1234);
    // The y of 240 selects the region mask that the request must carry between x and z.
    Place(p, 10, 240, 20);
    p->m_moveState = 1;
    p->m_walkStyle = 1;
    EXPECT_TRUE(p->SendMove(13, 0, 24, 0));
    EXPECT_FALSE(p->SendMove(13, 0, 24, 0));  // the same point again
    EXPECT_TRUE(p->SendMove(13, 0, 24, kMoveStyleStop));
    EXPECT_TRUE(p->SendMove(13, 0, 24, kMoveStyleStop));  // stops always go
    // The limit of 10000 is inclusive, and it holds for x and z in both directions: 10000.5 and
    // -10000.5 are refused below.
    EXPECT_TRUE(p->SendMove(10000, 0, 0, 0));
    EXPECT_FALSE(p->SendMove(10000.5f, 0, 0, 0));
    EXPECT_FALSE(p->SendMove(0, 0, -10000.5f, 0));
    EXPECT_FALSE(p->SendMove(NAN, 0, 0, 0));
    const std::vector<SentMove> s = Sent();
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].id, 0x1234);
    EXPECT_EQ(s[0].opcode, kMoveRequestOpcode);
    EXPECT_EQ(s[0].size, 40);
    EXPECT_EQ(s[0].style, 0);
    EXPECT_FLOAT_EQ(s[0].dest[0], 13);
    EXPECT_FLOAT_EQ(s[0].dest[2], 24);
    EXPECT_FLOAT_EQ(s[0].x, 10);
    EXPECT_FLOAT_EQ(s[0].mask, 240);
    EXPECT_FLOAT_EQ(s[0].z, 20);
    // Two values share this word, one in the low byte and one shifted up by 8 bits. With the move
    // state and the walk style both at 1 it reads 256 + 1 = 257.
    EXPECT_EQ(s[0].styleWord, (1u << 8) | 1u);
    // The distance is measured on the ground from the position to the destination: from (10, 20)
    // to (13, 24) is 3 by 4, hence 5.
    EXPECT_FLOAT_EQ(s[0].distance, 5);
    // No target was given, which goes out as the 16-bit value with all bits set.
    EXPECT_EQ(s[0].target, 0xFFFF);
    // The stop style changes the opcode as well as the style byte; the layout of the request stays
    // the same.
    EXPECT_EQ(s[1].opcode, kStopRequestOpcode);
    EXPECT_EQ(s[1].style, kMoveStyleStop);
    EXPECT_EQ(s[2].opcode, kStopRequestOpcode);
    EXPECT_FLOAT_EQ(s[3].dest[0], 10000);
    delete p;
}

TEST_F(WalkWorld, ResendsAreSpacedAndForceModeResendsEveryHundredUnits) {
    Pinokio* p = MakeLocal(3);
    Place(p, 0, 15, 0);
    // A resend takes its destination from here, not from an argument, so it has to be set before
    // ResendMove can have anything to repeat.
    p->m_lastServerDest = {500, 0, 0};
    MoveReportState& r = SharedMoveReport();
    r.pendingResend = 1;
    r.resendTick = clock.TickMs();
    p->ResendMove();  // not 300 ms yet
    EXPECT_EQ(Sent().size(), 0u);
    // The wait counts from resendTick: 0 ms has passed at the first call and 301 ms at the second,
    // which is past the 300 ms spacing.
    clock.Advance(301);
    p->ResendMove();
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].style, kMoveStyleResend);
    // A sent resend clears the request, so later calls stay quiet until something asks for it
    // again or force mode applies.
    EXPECT_EQ(r.pendingResend, 0);
    // Force mode: each 100 units walked sends the destination again (repeats included).
    p->m_forceSend = 1;
    p->ResendMove();  // remembers the start
    // 60 units from the remembered start at 0 is too little, and 101 units is enough. The distance
    // counts from the remembered point, not from the last call.
    p->SetPosition({60, 0, 0});
    p->ResendMove();
    EXPECT_EQ(Sent().size(), 1u);
    p->SetPosition({101, 0, 0});
    p->ResendMove();
    EXPECT_EQ(Sent().size(), 2u);
    // At the destination nothing is resent.
    p->SetPosition({500, 0, 0});
    // The request is pending and a full second has passed, so the one thing that holds the resend
    // back is that the character already stands at the destination.
    r.pendingResend = 1;
    clock.Advance(1000);
    p->ResendMove();
    EXPECT_EQ(Sent().size(), 2u);
    delete p;
}

// The same pop is run on the local and on another character, since what it writes into the action
// and the shared report depends on which of them it is.
TEST_F(WalkWorld, PopWaypointByCharacterKind) {
    Pinokio* local = MakeLocal(3);
    Pinokio* other = Make(4, RecordBuilder("other", 1, 1));
    ActionRecord a;
    gfx::D3DXVECTOR3 out;
    EXPECT_FALSE(local->PopWaypoint(out, a, 1));  // empty path
    for (Pinokio* p : {local, other}) {
        p->m_path = {{1, 0, 2}, {3, 0, 4}};
        a = ActionRecord{};
        a.state = 1;
        // A start value that neither branch produces, so the 0 or 2 checked below must have been
        // written by the pop.
        a.step = 7;
        SharedMoveReport().pendingResend = 0;
        ASSERT_TRUE(p->PopWaypoint(out, a, 1));
        EXPECT_FLOAT_EQ(out.x, 1);
        // The front point is handed out and removed; the second one stays for the next pop.
        EXPECT_EQ(p->m_path.size(), 1u);
        const bool isLocal = p == local;
        EXPECT_EQ(a.step, isLocal ? 0u : 2u);
        // Only the local character asks for a resend after a waypoint, because it is the one that
        // reports its moves to the server.
        EXPECT_EQ(SharedMoveReport().pendingResend, isLocal ? 1 : 0);
        if (isLocal) {
            // The step tick is set one second behind the clock, not to the current tick.
            EXPECT_EQ(a.stepTick, static_cast<int32_t>(clock.TickMs() - 1000));
        }
    }
    delete other;
    delete local;
}

TEST_F(WalkWorld, AttackerSpotsClaimReleaseAndRunOut) {
    Pinokio* p = MakeLocal(3);
    Place(p, 0, 15, 0);
    Pinokio* attacker = Make(4, RecordBuilder("a", 1, 1));
    Place(attacker, 50, 15, 0);  // due east
    // The spot nearest the attacker: the direction most against own - attacker = (-1, 0).
    const gfx::D3DXVECTOR3 s = p->ClaimAttackerSpot(attacker->slotIndex, 0);
    // The spot lies 10 units from the character on the attacker's side: the attacker stands at x =
    // 50, so the spot is at (10, 0).
    EXPECT_NEAR(s.x, 10, 1e-4);
    EXPECT_NEAR(s.z, 0, 1e-4);
    EXPECT_EQ(p->m_attackerSlots[0], attacker->slotIndex);
    // A second argument of 1 gives the slot back, which leaves -1 as the mark of a free one.
    p->ClaimAttackerSpot(attacker->slotIndex, 1);
    EXPECT_EQ(p->m_attackerSlots[0], -1);
    for (int16_t& slot : p->m_attackerSlots)
        slot = 77;
    // With the slots filled by another index there is nothing left to hand out, and the answer is
    // 1000 on each axis instead of a point near the character. Callers have to tell this value
    // from a real spot.
    const gfx::D3DXVECTOR3 full = p->ClaimAttackerSpot(attacker->slotIndex, 1);
    EXPECT_FLOAT_EQ(full.x, 1000);
    EXPECT_FLOAT_EQ(full.y, 1000);
    EXPECT_FLOAT_EQ(full.z, 1000);
    delete attacker;
    delete p;
}

TEST_F(WalkWorld, PoseBlendTurnsInAnEighthOfASecond) {
    Pinokio* p = MakeLocal(3);
    p->SetPoseMatrix({0, 0, 0}, {10, 0, 0}, p->m_instance->modelMatrix);
    EXPECT_EQ(p->m_poseBlendActive, 1);
    // Two steps of 1/16 s make up the eighth of a second. The third is room for rounding, and the
    // bound keeps a blend that never ends from hanging the test.
    for (int i = 0; i < 3 && p->m_poseBlendActive; ++i)
        p->UpdatePoseBlend(1.0f / 16);
    EXPECT_EQ(p->m_poseBlendActive, 0);
    // Facing +x: the third row is from - to, the model looks along its negative z.
    EXPECT_NEAR(p->m_instance->modelMatrix._31, -1, 1e-4);
    EXPECT_NEAR(p->m_instance->modelMatrix._33, 0, 1e-4);
    delete p;
}

TEST_F(WalkWorld, FaceWalkTargetAtTheOwnPositionIdles) {
    Pinokio* p = MakeLocal(3);
    Place(p, 4, 15, 4);
    // The character is put in the middle of a walk, so the return to idle below is a real change
    // of state.
    p->m_action.active = 1;
    p->m_action.state = 1;
    const float here[3] = {4, 0, 4}, there[3] = {9, 0, 4};
    // There is no direction to face towards the own position, so the message answers 0 and ends
    // the action. A point 5 units away answers 1, is remembered as the destination and starts the
    // turn.
    EXPECT_EQ(p->OnMessage(PinokioMessage::kFaceWalkTarget, reinterpret_cast<intptr_t>(here), 0), 0);
    EXPECT_EQ(p->m_action.active, 0);
    EXPECT_EQ(p->m_action.state, 0u);
    EXPECT_EQ(p->OnMessage(PinokioMessage::kFaceWalkTarget, reinterpret_cast<intptr_t>(there), 0), 1);
    EXPECT_FLOAT_EQ(p->m_lastServerDest.x, 9);
    EXPECT_EQ(p->m_poseBlendActive, 1);
    delete p;
}

TEST_F(WalkWorld, MoveOrderAtTheOwnPositionStartsAPendingKnockDown) {
    Pinokio* p = Make(4, RecordBuilder("other", 1, 1));
    Place(p, 4, 15, 4);
    struct Case {
        int knock;
        uint32_t state;
    };
    for (const Case& c : {Case{2, 13}, Case{1, 10}}) {
        // Cleared for each case, so that the state seen afterwards comes from the order and not
        // from the case before.
        p->m_action = ActionRecord{};
        p->m_pendingKnock = c.knock;
        // The order names the point the character already stands on. Instead of a walk it releases
        // the waiting knock: kind 2 leads to state 13 and kind 1 to state 10, and the pending mark
        // is used up.
        MoveOrder m{4, 0, 4, kNoSlot, 1, 1};
        p->OnMessage(PinokioMessage::kWalkTo, reinterpret_cast<intptr_t>(&m), 1);
        EXPECT_EQ(p->m_action.state, c.state);
        EXPECT_EQ(p->m_action.active, 1);
        EXPECT_EQ(p->m_pendingKnock, 0);
        EXPECT_TRUE(p->m_path.empty());
    }
    delete p;
}

// Another player's walk on the server's order: straight to the point, the walk motion while it
// goes, exactly on the point at the end, standing there.
TEST_F(WalkWorld, AnotherCharacterWalksToTheOrderAndStandsThere) {
    FlatTerrain(2.0f);
    Pinokio* p = Make(4, RecordBuilder("other", 1, 1));
    Place(p, 0, 15, 0);
    // The point is 50 units away (30 by 40), far enough for the walk to take several frames.
    MoveOrder m{30, 0, 40, kNoSlot, 1, 1};
    p->OnMessage(PinokioMessage::kWalkTo, reinterpret_cast<intptr_t>(&m), 1);
    ASSERT_EQ(p->m_action.state, 1u);
    Frame(p);
    EXPECT_EQ(p->m_actionState, 1);
    EXPECT_NE(p->m_motionState.movement, 0);
    float lastDistance = 1e9f;
    for (int i = 0; i < 200 && p->m_action.active; ++i) {
        Frame(p);
        const float d = std::hypot(30 - p->m_position.x, 40 - p->m_position.z);
        // The distance may never grow, which catches a step that overshoots the point and comes
        // back. The large start value lets the first comparison pass.
        EXPECT_LE(d, lastDistance);
        lastDistance = d;
    }
    EXPECT_EQ(p->m_action.active, 0);
    // The walk ends on the ordered point itself, not merely within one step of it.
    EXPECT_FLOAT_EQ(p->m_position.x, 30);
    EXPECT_FLOAT_EQ(p->m_position.z, 40);
    EXPECT_FLOAT_EQ(p->m_position.y, 2.0f);
    EXPECT_EQ(p->m_arrivedA, 1);
    EXPECT_EQ(p->m_arrivedB, 1);
    EXPECT_EQ(p->m_motionState.movement, 0);
    EXPECT_TRUE(Sent().empty());  // only the local character reports
    delete p;
}

// The step goes at the character's walking speed (the riding speed while it rides): twice the
// speed covers twice the way in the same frames; a speed that is no positive number walks at
// the plain speed.
TEST_F(WalkWorld, TheStepGoesAtTheWalkingSpeed) {
    FlatTerrain(2.0f);
    float covered[4] = {};
    const float speeds[4] = {1.0f, 2.0f, 0.0f, -1.0f};
    for (int k = 0; k < 4; ++k) {
        Pinokio* p = Make(4, RecordBuilder("other", 1, 1));
        Place(p, 0, 15, 0);
        p->m_walkingSpeed = speeds[k];
        // The point is far enough that 20 frames, one second in all, do not reach it. If a walk
        // arrived, the distance covered would no longer measure the speed.
        MoveOrder m{0, 0, 400, kNoSlot, 1, 1};
        p->OnMessage(PinokioMessage::kWalkTo, reinterpret_cast<intptr_t>(&m), 1);
        for (int i = 0; i < 20; ++i)
            Frame(p);
        covered[k] = p->m_position.z;
        delete p;
    }
    // Without this check four characters that never moved would satisfy the comparisons below with
    // zeros.
    ASSERT_GT(covered[0], 0.0f);
    // The tolerance is 5 percent of the plain distance, so the ratio need not be exact; the
    // fallback speeds below must match the plain walk itself.
    EXPECT_NEAR(covered[1], 2.0f * covered[0], 0.05f * covered[0]);
    EXPECT_FLOAT_EQ(covered[2], covered[0]);
    EXPECT_FLOAT_EQ(covered[3], covered[0]);
}

// The local player's walk: the destination goes to the server once the walk starts, the step
// lands on the point and the stop report follows.
TEST_F(WalkWorld, LocalWalkReportsTheMoveAndTheArrival) {
    FlatTerrain(0.0f);
    Pinokio* p = MakeLocal(9);
    Place(p, 0, 15, 0);
    MoveOrder m{0, 5, -25, kNoSlot, 1, 1};  // the server's y is not the ground's
    p->OnMessage(PinokioMessage::kWalkTo, reinterpret_cast<intptr_t>(&m), 1);
    ASSERT_EQ(p->m_action.active, 1);
    for (int i = 0; i < 200 && p->m_action.active; ++i)
        Frame(p);
    EXPECT_EQ(p->m_action.active, 0);
    EXPECT_FLOAT_EQ(p->m_position.z, -25);
    const std::vector<SentMove> s = Sent();
    // Exactly two requests: the frames between the start and the arrival must not add repeats of
    // the same destination.
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].opcode, kMoveRequestOpcode);
    EXPECT_FLOAT_EQ(s[0].dest[2], -25);
    // The first request carries the position where the walk began, while the last carries the
    // point reached, so its own distance is 0.
    EXPECT_FLOAT_EQ(s[0].z, 0);
    EXPECT_FLOAT_EQ(s[1].dest[2], -25);  // the arrival: where it now stands
    EXPECT_FLOAT_EQ(s[1].z, -25);
    EXPECT_FLOAT_EQ(s[1].distance, 0);
    delete p;
}

TEST_F(WalkWorld, WalkFollowsEveryPathNode) {
    FlatTerrain(0.0f);
    Pinokio* p = Make(4, RecordBuilder("other", 1, 1));
    Place(p, 0, 15, 0);
    MoveOrder m{10, 0, 0, kNoSlot, 1, 1};
    p->OnMessage(PinokioMessage::kWalkTo, reinterpret_cast<intptr_t>(&m), 1);
    // The nodes are added after the order, so the walk first goes to the ordered point (10, 0),
    // then to (10, 10) and ends at (0, 10).
    p->m_path = {{10, 0, 10}, {0, 0, 10}};
    std::vector<gfx::D3DXVECTOR3> corners;
    for (int i = 0; i < 400 && p->m_action.active; ++i) {
        // Folds the current target into one number so that a change is easy to see: (10, 0) gives
        // 10, (10, 10) gives 10010 and (0, 10) gives 10000.
        const float was = p->m_action.x + p->m_action.z * 1000;
        Frame(p);
        // The target changes in the frame in which a node is reached, so the position taken here
        // is that corner. The last node has no successor, which is why three legs give two
        // corners.
        if (p->m_action.x + p->m_action.z * 1000 != was)
            corners.push_back(p->m_position);
    }
    EXPECT_EQ(p->m_action.active, 0);
    ASSERT_EQ(corners.size(), 2u);
    EXPECT_FLOAT_EQ(corners[0].x, 10);
    EXPECT_FLOAT_EQ(corners[0].z, 0);
    EXPECT_FLOAT_EQ(corners[1].z, 10);
    EXPECT_FLOAT_EQ(p->m_position.x, 0);
    EXPECT_FLOAT_EQ(p->m_position.z, 10);
    delete p;
}

// A wall stops the local player where it stands (the action ends); another character is put
// where the server says it goes.
TEST_F(WalkWorld, BlockedStepStopsTheLocalPlayerAndMovesAnotherToItsDestination) {
    FlatTerrain(0.0f);
    // The terrain owns the graph, and both rounds of the loop walk against the same wall.
    terrain->SetPathGraph(std::make_unique<WallGraph>());
    for (bool local : {true, false}) {
        Pinokio* p = local ? MakeLocal(9) : Make(4, RecordBuilder("other", 1, 1));
        if (!local)
            SetOwnObjectId(1);
        Place(p, 0, 15, 0);
        MoveOrder m{10, 0, 0, kNoSlot, 1, 1};
        p->OnMessage(PinokioMessage::kWalkTo, reinterpret_cast<intptr_t>(&m), 1);
        for (int i = 0; i < 100 && p->m_action.active; ++i)
            Frame(p);
        EXPECT_EQ(p->m_action.active, 0) << local;
        if (local) {
            EXPECT_LT(p->m_position.x, 5);
            // The remembered destination is pulled back to where the character stopped, so it no
            // longer points beyond the wall.
            EXPECT_FLOAT_EQ(p->m_lastServerDest.x, p->m_position.x);
            EXPECT_EQ(p->m_motionState.movement, 0);
        } else {
            // The other character ends at 10, on the far side of the wall at 5: the server's
            // destination wins over the local step test.
            EXPECT_FLOAT_EQ(p->m_position.x, 10);
        }
        delete p;
    }
}

TEST_F(WalkWorld, WalkToTheOwnPositionArrivesAtOnce) {
    Pinokio* p = MakeLocal(9);
    Place(p, 3, 15, 3);
    // The walk is set up by hand with its target on the own position, so the arrival is tested
    // without an order or a path.
    p->m_action.x = 3, p->m_action.z = 3;
    p->m_action.state = 1, p->m_action.active = 1, p->m_action.step = 0;
    p->m_moveReportDue = 1;
    // Even with no time passed the update notices that there is no way left, answers 0 and ends
    // the action.
    EXPECT_EQ(p->UpdateAction(&p->m_action, 0), 0);
    EXPECT_EQ(p->m_action.active, 0);
    delete p;
}

// A move whose destination lies inside a region set, from outside it or from its edge band, is
// refused and logged; every other way in, out or along is allowed without a word.
TEST_F(WalkWorld, PovSideRefusesEnteringASetFromOutsideOrFromItsEdge) {
    FlatTerrain(0.0f);
    const std::vector<std::array<float, 2>> square = {{-30, -30}, {30, -30}, {30, 30}, {-30, 30}};
    datatool::PovSetDesc set = datatool::ClosedOutline(square);
    auto graph = std::make_unique<CPathFinding>(terrain.get());
    int x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    // The cell range runs from the corner at z = 30 to the one at z = -30, because the row number
    // grows as z falls. Swapping the two corners would leave the loops below empty.
    ASSERT_TRUE(graph->WorldToCell(gfx::D3DXVECTOR3(-30, 0, 30), x0, z0));
    ASSERT_TRUE(graph->WorldToCell(gfx::D3DXVECTOR3(30, 0, -30), x1, z1));
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x)
            set.cells.push_back({x, z});
    datatool::PathGraphDesc desc;
    // The graph must have the same 16 by 16 layout as the grid FlatTerrain makes.
    desc.rows = desc.columns = 16;
    desc.sets = {set};
    const std::vector<uint8_t> bytes = datatool::PathGraphFile(desc);
    MapFileReader reader(bytes.data(), bytes.size());
    ASSERT_TRUE(graph->LoadGraph(reader));
    // The unique pointer is empty after the move below, so the plain one is kept for the checks.
    // The terrain owns the graph, and this pointer ends with it when the graph is detached at the
    // end of the test.
    CPathFinding* landed = graph.get();
    terrain->AttachPathGraph(std::move(graph));
    ASSERT_EQ(terrain->LandedPathGraph(), landed);

    // The side of the square is at x = 30. Half a unit beyond it still counts as the edge band,
    // while 3 units beyond it is outside.
    const gfx::D3DXVECTOR3 inside(0, 0, 0), edge(30.5f, 0, 0), outside(33, 0, -4);
    // The three answers the test of a point gives.
    ASSERT_EQ(landed->TestPovSet(inside, kGroundLayer), 1);
    ASSERT_EQ(landed->TestPovSet(edge, kGroundLayer), 2);
    ASSERT_EQ(landed->TestPovSet(outside, kGroundLayer), 0);

    struct Case {
        const char* name;
        gfx::D3DXVECTOR3 from, to;
        // The debug text ends in 2 for a start in the edge band and in 1 for a start outside. The
        // log line has no such digit but gives both points with six decimals.
        const char* debugText;  // null: allowed
        const char* logLine;
    };
    const Case cases[] = {
        {"edge to inside", edge, inside, "PATH ERROR ISSIDE POVSET2",
         "PATH ERROR ISSIDE POVSET : X:30.500000 Z:0.000000 desX:0.000000 desZ:0.000000"},
        {"outside to inside", outside, inside, "PATH ERROR ISSIDE POVSET1",
         "PATH ERROR ISSIDE POVSET : X:33.000000 Z:-4.000000 desX:0.000000 desZ:0.000000"},
        {"inside to inside", inside, {10, 0, 5}, nullptr, nullptr},
        {"inside to edge", inside, edge, nullptr, nullptr},
        {"inside to outside", inside, outside, nullptr, nullptr},
        {"edge to edge", edge, {-30.5f, 0, 0}, nullptr, nullptr},
        {"edge to outside", edge, outside, nullptr, nullptr},
        {"outside to edge", outside, edge, nullptr, nullptr},
        {"outside to outside", outside, {-33, 0, 4}, nullptr, nullptr},
    };
    Pinokio* p = MakeLocal(9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Place(p, c.from.x, 15, c.from.z);
        // The region sets are asked for by layer, so the character has to be on the ground layer
        // for this set to matter; the y of 15 in the placement puts it there.
        ASSERT_EQ(p->m_regionMask, kGroundLayer);
        // The log only grows, so the lines already there are counted before the call and cut off
        // afterwards. The debug output can simply be cleared.
        const size_t logged = folder.LogLines().size();
        platform::base::ClearDebugOutput();
        // The answer is true for an allowed move, which the table marks by a null text.
        EXPECT_EQ(p->CheckPovSide(c.to), c.debugText == nullptr);
        const std::vector<std::string> debug = platform::base::DebugOutputLines();
        std::vector<std::string> log = folder.LogLines();
        log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(logged));
        if (c.debugText) {
            EXPECT_EQ(debug, std::vector<std::string>{c.debugText});
            EXPECT_EQ(log, std::vector<std::string>{c.logLine});
        } else {
            EXPECT_TRUE(debug.empty());
            EXPECT_TRUE(log.empty());
        }
    }
    // Without a landed graph nothing is refused.
    terrain->AttachPathGraph(nullptr);
    // The same way from outside to inside that was refused above now passes, because there is no
    // set left to test against.
    Place(p, outside.x, 15, outside.z);
    EXPECT_TRUE(p->CheckPovSide(inside));
    delete p;
}

}  // namespace
