// The development server's teleport charms: the saved places once the client is ready, saving
// and deleting a place, and travelling with the bag's return charm.
#include <gtest/gtest.h>

#include <string>

#include "Road.h"
#include "TestClient.h"

namespace devserver_test {
namespace {

uint16_t EnterReady(Harness& h, TestClient& a) {
    const uint16_t id = EnterGameServer(h, a, "TEST");
    if (id == 0)
        return 0;
    a.SendGame(20, CreatePayload("Walker"));
    h.Game(a);
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    a.SendGame(224, {});
    return id;
}

std::string Name(const Bytes& b, size_t at) {
    std::string s(reinterpret_cast<const char*>(b.data() + at), 15);
    return s.substr(0, s.find('\0'));
}

TEST(DevServerCharms, SavedPlacesSavingDeletingAndTravelling) {
    Harness h("");
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterReady(h, a), 0);
    Packet bag = Next(h, a, 113);
    const size_t charm = 14 + 88 * 14;
    EXPECT_EQ(Le32(bag.bytes, charm + 8), 1007000002u);
    EXPECT_EQ(bag.bytes[charm + 16], 5);
    Packet places = Next(h, a, 4107);
    ASSERT_EQ(places.bytes.size(), 8u + 2 * 33);
    EXPECT_EQ(Le16(places.bytes, 6), 2);
    EXPECT_EQ(Le16(places.bytes, 8), 10);
    EXPECT_EQ(Name(places.bytes, 10), "Spawn");
    EXPECT_EQ(Le16(places.bytes, 8 + 33), 11);
    EXPECT_EQ(Name(places.bytes, 8 + 33 + 2), "Pond");

    a.SendGame(4108, Wire().fixed("Home", 15).u16(12).b);
    Packet saved = Next(h, a, 4109);
    EXPECT_EQ(Le16(saved.bytes, 6), 1);
    EXPECT_EQ(Le16(saved.bytes, 8), 12);
    EXPECT_EQ(Name(saved.bytes, 10), "Home");
    a.SendGame(4108, Wire().fixed("Nine", 15).u16(9).b);
    EXPECT_EQ(Le16(Next(h, a, 4109).bytes, 6), 2);

    a.SendGame(4110, Wire().fixed("Spawn", 15).u16(10).b);
    Packet deleted = Next(h, a, 4111);
    EXPECT_EQ(Le16(deleted.bytes, 6), 1);
    EXPECT_EQ(Le16(deleted.bytes, 8), 10);

    a.SendGame(4101, Wire().u16(14).u16(11).u16(0).b);
    Packet used = Next(h, a, 4104);
    ASSERT_EQ(used.bytes.size(), 34u);
    EXPECT_EQ(Le16(used.bytes, 6), 1);
    EXPECT_EQ(Le16(used.bytes, 8), 14);
    EXPECT_EQ(Le32(used.bytes, 18), 1007000002u);
    EXPECT_EQ(Le16(used.bytes, 26), 4);
    EXPECT_TRUE(Logged(h, "charm teleport: slot 14 destination 11 premium 0"));
    EXPECT_TRUE(Logged(h, "place saved: place 12 name Home"));
}

// A used charm moves the character (121, the own id) to the spot of the chosen place: "Pond"
// lies 120, 90 off the start point, a place saved there later lies there too; an emptied place
// uses the charm but moves nothing, and the warp and death destinations go to the start point.
TEST(DevServerCharms, TravellingMovesTheCharacterToThePlacesSpot) {
    Harness h("");
    TestClient a(h.server().game_port());
    h.Watch(a);
    const uint16_t id = EnterReady(h, a);
    ASSERT_NE(id, 0);
    Next(h, a, 4107);
    const auto travel = [&](int destination) {
        a.SendGame(4101, Wire().u16(14).u16(static_cast<uint16_t>(destination)).u16(0).b);
        EXPECT_EQ(Le16(Next(h, a, 4104).bytes, 6), 1);
        Packet warp = h.Game(a);
        EXPECT_EQ(warp.opcode, 121) << "destination " << destination;
        EXPECT_EQ(warp.id, id);
        return warp;
    };
    Packet spawn = travel(10);
    ASSERT_EQ(spawn.bytes.size(), 26u);
    const float x0 = LeF32(spawn.bytes, 6), z0 = LeF32(spawn.bytes, 14);
    const uint32_t map = Le32(spawn.bytes, 18);
    Packet pond = travel(11);
    EXPECT_FLOAT_EQ(LeF32(pond.bytes, 6), x0 + 120);
    EXPECT_FLOAT_EQ(LeF32(pond.bytes, 14), z0 + 90);
    EXPECT_EQ(Le32(pond.bytes, 18), map);
    EXPECT_TRUE(Logged(h, "charm travel: place 11 Pond"));

    // Saved while standing at the pond, the new place lies there.
    a.SendGame(4108, Wire().fixed("Here", 15).u16(20).b);
    EXPECT_EQ(Le16(Next(h, a, 4109).bytes, 6), 1);
    Packet warp = travel(1);
    EXPECT_FLOAT_EQ(LeF32(warp.bytes, 6), x0);
    Packet here = travel(20);
    EXPECT_FLOAT_EQ(LeF32(here.bytes, 6), x0 + 120);
    EXPECT_FLOAT_EQ(LeF32(here.bytes, 14), z0 + 90);

    a.SendGame(4110, Wire().fixed("Spawn", 15).u16(10).b);
    Next(h, a, 4111);
    a.SendGame(4101, Wire().u16(14).u16(10).u16(0).b);
    Next(h, a, 4104);
    a.SendGame(4108, Wire().fixed("Again", 15).u16(13).b);
    EXPECT_EQ(h.Game(a).opcode, 4109) << "no move to an emptied place";
    EXPECT_TRUE(Logged(h, "charm travel: place 10 is empty, no move"));
}

}  // namespace
}  // namespace devserver_test
