/*
 * Exercises the queue of position entries by itself, then the move report that Process sends
 * through a connected CLSock. Fake hooks supply the player's position and move style, and the fake
 * transport keeps the sent bytes for a field-by-field check. Connection, own id and hooks are set
 * through free functions, so they must be in place before Process runs.
 */
#include "net/PosUnit.h"

#include <gtest/gtest.h>

#include <cstring>

#include "NetTestUtil.h"
#include "fakes/NetFakeHooks.h"
#include "fakes/NetFakeSocket.h"
#include "fakes/RecordingObject.h"
#include "framework/GameGlobals.h"
#include "net/CLSock.h"

using namespace nettest;

namespace {

// Copies the bytes because a float inside a packet need not be aligned.
float F32At(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

TEST(PosUnitTest, QueueOfTenKeepsOrderAndRefusesTheEleventh) {
    PosUnit u;
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(u.Push(static_cast<float>(i), 0, 0, kNoSlot));
    EXPECT_FALSE(u.Push(99, 0, 0, kNoSlot));
    PosEntry e;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(u.Pop(e));
        EXPECT_EQ(e.x, static_cast<float>(i));
    }
    EXPECT_FALSE(u.Pop(e));
    EXPECT_TRUE(u.Push(1, 2, 3, kNoSlot));  // drained is not full
}

TEST(PosUnitTest, ReportLayoutAndOneSendUntilAllowedAgain) {
    fakes::ResetFrameworkState();
    ResetNetHooksForTests();
    fakes::NetFakeHooks hooks;
    hooks.playerPos[0] = 1;
    hooks.playerPos[1] = 6;
    hooks.playerPos[2] = 1;
    hooks.moveStyle[0] = 2;
    hooks.moveStyle[1] = 3;
    fakes::ScopedFakeTransport transport;
    CLSock sock;
    ASSERT_TRUE(sock.Connect("127.0.0.1", 1));
    SetGameConnection(&sock);
    SetOwnObjectId(321);
    fakes::RecordingObject target("target");
    target.objectId = 777;

    PosUnit u;
    u.Push(4, 9, 5, target.slotIndex);
    u.Push(8, 0, 8, kNoSlot);
    u.Process();
    const Bytes& w = transport.wire().sent;
    ASSERT_EQ(w.size(), 46u + 6);
    // Four bytes precede the 46-byte packet and two follow it. The 40 at offset 4 is the length
    // without the six-byte header.
    const uint8_t* r = w.data() + 4;
    EXPECT_EQ(r[0] | (r[1] << 8), 321);
    EXPECT_EQ(r[2] | (r[3] << 8), 7);
    EXPECT_EQ(r[4] | (r[5] << 8), 40);
    EXPECT_EQ(r[6], 2);
    EXPECT_EQ(F32At(r + 10), 4.0f);
    EXPECT_EQ(F32At(r + 14), 9.0f);
    EXPECT_EQ(F32At(r + 18), 5.0f);
    // The player's own position follows the destination, each field in its place.
    EXPECT_EQ(F32At(r + 22), 1.0f);
    EXPECT_EQ(F32At(r + 26), 6.0f);
    EXPECT_EQ(F32At(r + 30), 1.0f);
    // moveStyle[0] is the high byte: 2 and 3 give 0x0203.
    EXPECT_EQ(r[34] | (r[35] << 8), 0x0203);
    EXPECT_FLOAT_EQ(F32At(r + 38), 5.0f);  // (3, 4) apart in X and Z
    EXPECT_EQ(r[42] | (r[43] << 8), 777);
    // Sending is no longer allowed: the next Process drains without sending.
    u.Process();
    EXPECT_EQ(w.size(), 52u);
    EXPECT_EQ(u.Count(), 0);
    // The connection is a local, so it is unset before it goes out of scope.
    SetGameConnection(nullptr);
    ResetNetHooksForTests();
}

}  // namespace
