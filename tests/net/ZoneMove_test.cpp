// Zone moves with a manual clock: the zone login order, the once-a-second zone-login record,
// its result and confirmation, and the warp of the own and other characters (121).
#include "net/ZoneMove.h"

#include <algorithm>
#include <cctype>

#include "CharParserTestUtil.h"
#include "fakes/GameEntryFakes.h"
#include "net/CharParserDetail.h"
#include "net/GameEntry.h"

namespace {

using cptest::Pkt;
using fakes::RecordingWorld;
using fakes::WorldObject;
using nettest::Bytes;

// Drives the parser with hand-built packets and a manual clock. Replies are read from the
// transport's recorded bytes, and effects on the game from the call texts that the fake world and
// hooks record, so a test matches strings such as "SetMapNumber 202".
class ZoneTest : public cptest::ParserTest {
protected:
    // The entry and zone state are reached through free functions and outlive a test. Without
    // these resets a pending move or a loaded map could carry over into the next one.
    void SetUp() override {
        cptest::ParserTest::SetUp();
        ResetGameEntryForTests();
        ResetZoneMoveForTests();
    }

    // The sent packets of one opcode (header first).
    std::vector<Bytes> Sent(uint16_t opcode) {
        std::vector<Bytes> out;
        const Bytes& s = transport.wire().sent;
        // Each frame is four bytes, the packet, then two bytes, with the packet length in frame
        // bytes 2 and 3. Ten bytes are the least that hold the six-byte packet header, so the
        // opcode read below stays in range.
        for (size_t at = 0; at + 10 <= s.size();) {
            const size_t len = s[at + 2] | (s[at + 3] << 8);
            if ((s[at + 6] | (s[at + 7] << 8)) == opcode)
                out.emplace_back(s.begin() + static_cast<long>(at) + 4,
                                 s.begin() + static_cast<long>(at + 4 + len));
            // Steps over the packet and the six bytes around it: a 74-byte packet takes 80 bytes
            // on the wire.
            at += len + 6;
        }
        return out;
    }
    static Bytes Order(int32_t result, const char* host = "127.0.0.9", int32_t port = 4100) {
        Pkt p(0, 210);
        p.Put<int32_t>(6, result);
        for (int i = 0; i < 4; ++i)
            p.Put<int32_t>(10 + 4 * i, 1000 + i);
        p.Put<int32_t>(26, port);
        // The host field is 16 bytes, from 30 to 45. A text of 16 characters or more fills it and
        // leaves no terminating zero, which the login record test relies on.
        p.Raw(30, Bytes(host, host + std::min<size_t>(std::strlen(host), 16)));
        p.Length(46);
        return p.Done();
    }
    static Bytes Result(uint8_t r) { return Pkt(0, 219).Put<uint8_t>(6, r).Done(); }
    // The id in the packet header says who is warped: the test's own id takes the own-character
    // path, any other id the path for other characters.
    static Bytes Warp(uint16_t id, float x, float y, float z, int32_t map, int32_t grade = 0) {
        return Pkt(id, 121)
            .Put<float>(6, x)
            .Put<float>(10, y)
            .Put<float>(14, z)
            .Put<int32_t>(18, map)
            .Put<int32_t>(22, grade)
            .Done();
    }
    // Advancing the clock sends nothing by itself; the repeat is checked when the parser gets an
    // update, so tests advance first and then call this.
    void Frame() { parser->OnMessage(ObjectMessageKind::kUpdate, 0, 0); }

    // Takes the fixture's world, which belongs to the base class and is therefore constructed
    // before this member and destroyed after it.
    fakes::RecordingEntry entry{world};
};

TEST_F(ZoneTest, TheZoneLoginGoesOutAfterASecondThenEverySecondUntilTheResult) {
    world.MakeOwnCharacter(4, 0, 0);
    Deliver(Order(1));
    EXPECT_EQ(transport.wire().connectedHost, "127.0.0.9");
    EXPECT_EQ(transport.wire().connectedPort, 4100);
    EXPECT_EQ(ZoneState().warpPending, 1);
    // The wait must be longer than a second: at exactly 1000 ms nothing goes out, at 1001 the
    // first login does.
    clock.Advance(1000);
    Frame();  // an ordinary update (no scan) repeats it too
    EXPECT_EQ(Sent(218).size(), 0u);
    clock.Advance(1);
    Frame();
    EXPECT_EQ(Sent(218).size(), 1u);
    clock.Advance(600);
    Frame();
    EXPECT_EQ(Sent(218).size(), 1u);
    // 600 + 401 makes 1001 ms since the last login, so the interval is counted from the previous
    // send and the update at 600 ms did not restart it.
    clock.Advance(401);
    Frame();
    EXPECT_EQ(Sent(218).size(), 2u);

    // A refusal keeps it going; a success confirms with 211 and ends it.
    Deliver(Result(0));
    clock.Advance(1001);
    Frame();
    EXPECT_EQ(Sent(218).size(), 3u);
    EXPECT_TRUE(Sent(211).empty());
    entry.musicPlayer = true;
    Deliver(Result(1));
    ASSERT_EQ(Sent(211).size(), 1u);
    EXPECT_EQ(ZoneState().warpPending, 0);
    EXPECT_EQ(ZoneState().loginDone, 1);
    EXPECT_TRUE(world.Has("ClearWarpRequest"));
    // The charm windows' destinations belong to the zone that was left.
    EXPECT_TRUE(world.Has("ClearCharmFlags"));
    EXPECT_TRUE(world.Has("MusicClearPlaylist"));
    EXPECT_TRUE(world.Has("MusicClick 5 0"));
    // Five seconds would be enough for another login if the success had left the repeat running.
    clock.Advance(5000);
    Frame();
    EXPECT_EQ(Sent(218).size(), 3u);
}

TEST_F(ZoneTest, TheZoneLoginRecordCarriesTheOrderAndTheClientsValues) {
    entry.account = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // 25 characters, 19 are sent
    world.MakeOwnCharacter(4, 0, 0);
    Deliver(Order(1, "192.168.100.2009"));  // 16 bytes of host on the wire, none a zero
    clock.Advance(1001);
    Frame();
    const auto sent = Sent(218);
    ASSERT_EQ(sent.size(), 1u);
    const Bytes& p = sent[0];
    ASSERT_EQ(p.size(), 74u);
    EXPECT_EQ(p[4] | (p[5] << 8), 68);
    // Record layout after the six-byte header: account in 0 to 19 with its zero, four order values
    // from 20, a 16-bit value at 36, host in 38 to 53 with its zero, twelve adapter characters
    // from 54, and two zero bytes, 68 in all.
    const uint8_t* r = p.data() + 6;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r)), "ABCDEFGHIJKLMNOPQRS");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(charparser::S32(r, 20 + 4 * i), 1000 + i);
    EXPECT_EQ(charparser::U16(r, 36), 227);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 38)), "192.168.100.200");
    EXPECT_EQ(r[53], 0);
    // Twelve upper-case hex digits, or nothing without an adapter.
    const std::string mac(reinterpret_cast<const char*>(r + 54), 12);
    const bool none = std::all_of(mac.begin(), mac.end(), [](char c) { return c == 0; });
    const bool hex = std::all_of(mac.begin(), mac.end(), [](char c) {
        // isdigit is undefined for negative values, which a plain char may hold, hence the cast.
        return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F');
    });
    EXPECT_TRUE(none || hex) << mac;
    EXPECT_EQ(r[66], 0);
    EXPECT_EQ(r[67], 0);
    // The connection took the same cut host.
    EXPECT_EQ(transport.wire().connectedHost, "192.168.100.200");
}

TEST_F(ZoneTest, AFailedOrderShowsItsTextAndLeavesTheConnection) {
    struct Case {
        int32_t result;
        int destination;
        const char* text;  // null: none
    };
    world.MakeOwnCharacter(4, 0, 0);
    const int connects = transport.wire().connects;
    // Results 3 and 4 each have their own text, while 6 picks one by the destination map: 1201
    // gives 1177 and 5 gives 1178. Results 2 and 5 stop the loading screen without a message.
    for (const Case& c : {Case{3, 0, "SysMessage 703 9"}, Case{4, 0, "SysMessage 1176 9"},
                          Case{6, 1201, "SysMessage 1177 9"}, Case{6, 5, "SysMessage 1178 9"},
                          Case{2, 0, nullptr}, Case{5, 0, nullptr}}) {
        world.Clear();
        entry.destinationMap = c.destination;
        Deliver(Order(c.result));
        EXPECT_TRUE(world.Has("StopLoadingScreen"));
        EXPECT_EQ(world.CountPrefix("SysMessage"), c.text ? 1 : 0) << c.result;
        if (c.text) {
            EXPECT_TRUE(world.Has(c.text)) << c.result;
        }
        EXPECT_EQ(ZoneState().warpPending, 0);
    }
    EXPECT_EQ(transport.wire().connects, connects);
}

TEST_F(ZoneTest, AnOrderWithAnImpossiblePortKeepsTheConnection) {
    world.MakeOwnCharacter(4, 0, 0);
    const int connects = transport.wire().connects, closes = transport.wire().closes;
    // These lie just outside the usable range of 1 to 65535. The close count is compared as well,
    // so the port has to be checked before the old connection is given up.
    for (int32_t port : {0, -1, 65536})
        Deliver(Order(1, "127.0.0.9", port));
    EXPECT_EQ(transport.wire().connects, connects);
    EXPECT_EQ(transport.wire().closes, closes);
    EXPECT_EQ(ZoneState().warpPending, 0);
}

// The zone server is named by a dotted IPv4 address, as at login: a name (which would be looked
// up on the frame thread) or any other text ends the move as a refused order does, and the
// connection stays as it was.
TEST_F(ZoneTest, AnOrderWhoseHostIsNoAddressEndsTheMoveAndKeepsTheConnection) {
    world.MakeOwnCharacter(4, 0, 0);
    const int connects = transport.wire().connects, closes = transport.wire().closes;
    // Some of these, such as "127.1" and "0x7f.0.0.1", are accepted by lenient address parsers, so
    // the check must insist on four plain decimal parts from 0 to 255 with nothing after them.
    for (const char* host : {"zone1.example.net", "localhost", "", "127.0.0.1.", "0x7f.0.0.1",
                             "127.1", "999.0.0.1", "127.0.0.1\n\x01"}) {
        SCOPED_TRACE(host);
        world.Clear();
        Deliver(Order(1, host));
        EXPECT_TRUE(world.Has("StopLoadingScreen"));
        EXPECT_TRUE(world.Has("SysMessage 703 9"));
        EXPECT_EQ(ZoneState().warpPending, 0);
    }
    EXPECT_EQ(transport.wire().connects, connects);
    EXPECT_EQ(transport.wire().closes, closes);
    // Well past the one-second wait, so a login timer left running by a refused order would show
    // here.
    clock.Advance(5000);
    Frame();
    EXPECT_TRUE(Sent(218).empty());
    // The refused text reaches the log printable, on one line.
    int refused = 0;
    const std::vector<std::string> lines = log.Lines();
    for (const std::string& line : lines) {
        if (line.find("host refused") == std::string::npos)
            continue;
        ++refused;
        EXPECT_EQ(line.find('\x01'), std::string::npos) << line;
    }
    EXPECT_EQ(refused, 8);
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "CMD_ZONE_LOGIN_REQ : host refused \"127.0.0.1??\""),
        lines.end());
}

// A zone server that cannot be reached leaves no connection: the disconnect dialog says so
// instead of zone logins going out into nothing.
TEST_F(ZoneTest, AZoneServerThatRefusesTheConnectionOpensTheDisconnectDialog) {
    world.MakeOwnCharacter(4, 0, 0);
    transport.wire().connectResult = false;
    Deliver(Order(1));
    EXPECT_TRUE(hooks.Has("InterExit 1"));
    EXPECT_EQ(ZoneState().warpPending, 0);
    clock.Advance(5000);
    Frame();
    EXPECT_TRUE(Sent(218).empty());
}

TEST_F(ZoneTest, AnAbsentOthersWarpOnlyResetsTheReadyNotice) {
    world.MakeOwnCharacter(4, 0, 0);
    parser->readyNoticeState = 2;
    Deliver(Warp(9, 10, 20, 30, 101));
    // No character or record with id 9 exists, yet the notice state still drops from 2 to 0.
    EXPECT_EQ(parser->readyNoticeState, 0);
    EXPECT_TRUE(world.calls.empty());
}

TEST_F(ZoneTest, AnOwnWarpResetsTheWorldOnlyForAnotherMapAndNotTwice) {
    world.MakeOwnCharacter(4, 0, 0);
    EntryState().ownMap = 101;
    // This NPC's entry is the witness for a reset: it stays present as long as the world is kept
    // and is gone after a reset.
    Deliver(cptest::NpcList(103, {cptest::Npc{}}));
    Deliver(Warp(4, 10, 20, 30, 101));
    EXPECT_TRUE(parser->NpcEntry(10005)->present) << "same map: no reset";

    // The flag is good for one warp: it suppresses the reset for map 202 and is cleared, so the
    // next warp, to 303, does reset.
    EntryState().worldResetDone = 1;  // the own warp request has reset the world already
    Deliver(Warp(4, 10, 20, 30, 202));
    EXPECT_TRUE(parser->NpcEntry(10005)->present) << "no second reset";
    EXPECT_EQ(EntryState().worldResetDone, 0);

    Deliver(Warp(4, 10, 20, 30, 303));
    EXPECT_FALSE(parser->NpcEntry(10005)->present);
    EXPECT_EQ(EntryState().ownMap, 303);
}

TEST_F(ZoneTest, TheWarpPlacesTheCharacterAndReportsTheMove) {
    struct Case {
        int32_t map;
        float y;
        const char* place;
        const char* report;
    };
    WorldObject* own = world.MakeOwnCharacter(4, 0, 0);
    (void)own;
    // The height is raised to at least 15 (14 becomes 15, 40 stays), but maps 1301 and 9101 place
    // at 33 whatever the packet says. The reported height does not follow the placed one: it is 1,
    // or -84 on map 25900.
    for (const Case& c : {Case{101, 14, "own place 10 15 30", "own SendMove 10 1 30"},
                          Case{101, 40, "own place 10 40 30", "own SendMove 10 1 30"},
                          Case{1301, 40, "own place 10 33 30", "own SendMove 10 1 30"},
                          Case{9101, 2, "own place 10 33 30", "own SendMove 10 1 30"},
                          Case{25900, 40, "own place 10 40 30", "own SendMove 10 -84 30"},
                          Case{801, 40, "own place 10 40 30", "own SendMove 10 1 30"}}) {
        world.Clear();
        // Set again for each case because a warp clears it; otherwise the change of map would
        // reset the world.
        EntryState().worldResetDone = 1;
        Deliver(Warp(4, 10, c.y, 30, c.map));
        EXPECT_TRUE(world.Has(c.place)) << c.map << " " << c.y;
        EXPECT_TRUE(world.Has(c.report)) << c.map;
        EXPECT_TRUE(world.Has("own WarpMarker -2"));
        // A warp within the map keeps the target the player chose.
        EXPECT_FALSE(world.Has("own ResetAfterWarp"));
        EXPECT_TRUE(world.Has("SetMapNumber " + std::to_string(c.map)));
        EXPECT_TRUE(world.Has("TakePendingMove"));
        const bool hold = c.map == 1301 || c.map == 9101;
        EXPECT_EQ(world.Has("own HoldHeight 1"), hold) << c.map;
    }
}

TEST_F(ZoneTest, AnotherCharactersWarpMovesItsRecordAndItsStripFlag) {
    world.MakeOwnCharacter(1, 0, 0);
    Deliver(Pkt(0, 100)
                .Put<int32_t>(6, 1)
                .Put<int32_t>(10, 5)
                .Raw(14, cptest::PlayerRecord(cptest::Player{}))
                .Done());
    // The record must exist first, since a warp for an absent character changes no record.
    ASSERT_TRUE(parser->PlayerEntry(5)->present);
    struct Case {
        float x, z;
        bool strip;
    };
    // The strip is x from -80 to 80 and z from 160 to 320 on either side of zero, edges included.
    // So (80, 320) is inside, while (81, 200), (0, 159) and (0, -321) are outside.
    for (const Case& c :
         {Case{0, 160, true}, Case{80, 320, true}, Case{-80, -160, true}, Case{0, -320, true},
          Case{81, 200, false}, Case{0, 159, false}, Case{0, 0, false}, Case{0, -321, false}}) {
        Deliver(Warp(5, c.x, 20, c.z, 801));
        const uint8_t* r = parser->PlayerEntry(5)->record;
        EXPECT_EQ(charparser::F32(r, 52), c.x);
        EXPECT_EQ(charparser::F32(r, 140), c.z);
        // Bit 0x4 of the word at 128 must also be cleared on leaving: the fifth case follows four
        // inside the strip and expects it off.
        EXPECT_EQ((charparser::U32(r, 128) & 0x4) != 0, c.strip) << c.x << " " << c.z;
        EXPECT_EQ(IsInArenaStrip(c.x, c.z), c.strip);
    }
}

TEST_F(ZoneTest, OnlyTheOwnWarpChangesTheLoadedMap) {
    world.MakeOwnCharacter(1, 0, 0);
    Deliver(Pkt(0, 100)
                .Put<int32_t>(6, 1)
                .Put<int32_t>(10, 5)
                .Raw(14, cptest::PlayerRecord(cptest::Player{}))
                .Done());
    auto* other = new WorldObject(world, ObjectClassId::kPlayerCharacter, "other");
    other->objectId = 5;
    // Drops the calls recorded during setup, so the count of SetMapNumber below covers just the
    // other character's warp.
    world.Clear();
    Deliver(Warp(5, 10, 20, 30, 202));
    EXPECT_TRUE(world.Has("other place 10 20 30"));
    EXPECT_EQ(world.CountPrefix("SetMapNumber"), 0);
    Deliver(Warp(1, 10, 20, 30, 202));
    EXPECT_TRUE(world.Has("SetMapNumber 202"));
}

TEST_F(ZoneTest, AWarpOutsideTheWorldIsIgnored) {
    world.MakeOwnCharacter(4, 0, 0);
    Deliver(Warp(4, 10001, 20, 0, 101));
    // Comparisons with NaN are false, so a test that merely rejects values above a limit would let
    // this one through.
    Deliver(Warp(4, 0, 20, NAN, 101));
    EXPECT_EQ(world.CountPrefix("own place"), 0);
}

}  // namespace
