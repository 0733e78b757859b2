// The development server's look items: the hair change and the hair dye answered from the
// bag's items, and refused for a slot that holds none.
#include <gtest/gtest.h>

#include "Road.h"
#include "TestClient.h"

namespace devserver_test {
namespace {

TEST(DevServerLooks, HairChangeAndDyeFromTheBag) {
    Harness h("");
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    a.SendGame(20, CreatePayload("Walker"));
    h.Game(a);
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    a.SendGame(224, {});
    Packet bag = Next(h, a, 113);
    EXPECT_EQ(Le32(bag.bytes, 14 + 88 * 21 + 8), 1008000101u);
    EXPECT_EQ(Le32(bag.bytes, 14 + 88 * 22 + 8), 1008000015u);

    a.SendGame(5639, Wire().u16(21).u8(186).u8(186).b);
    Packet hair = Next(h, a, 5640);
    ASSERT_EQ(hair.bytes.size(), 30u);
    EXPECT_EQ(Le16(hair.bytes, 6), 1);
    EXPECT_EQ(Le16(hair.bytes, 8), 21);
    EXPECT_EQ(Le32(hair.bytes, 10), 5021u);
    EXPECT_EQ(Le32(hair.bytes, 18), 1008000101u);
    EXPECT_EQ(Le16(hair.bytes, 26), 1);
    EXPECT_EQ(hair.bytes[28], 186);
    EXPECT_EQ(hair.bytes[29], 186);

    a.SendGame(4112, Wire().u16(22).u16(0xFE00).b);
    Packet dye = Next(h, a, 4113);
    ASSERT_EQ(dye.bytes.size(), 30u);
    EXPECT_EQ(Le16(dye.bytes, 6), 1);
    EXPECT_EQ(Le32(dye.bytes, 18), 1008000015u);
    EXPECT_EQ(Le16(dye.bytes, 28), 0xFE00);

    // The dye's slot for a hair change: logged, not answered.
    a.SendGame(5639, Wire().u16(22).u8(11).u8(0).b);
    EXPECT_TRUE(h.Pump([&] { return Logged(h, "look item: not in that slot, no answer"); }));
    EXPECT_TRUE(Logged(h, "hair change: slot 21 hair 186 second 186"));
    EXPECT_TRUE(Logged(h, "hair dye: slot 22 colour fe00"));
}

// The hair change's answer comes after the premium choice box in bag slot 23; its use (4115 with the
// two picks) is answered 4116 with result 1 and the first pick's name, and the box leaves the
// bag. A second use of the emptied slot is answered with result 2.
TEST(DevServerLooks, TheChoiceBoxComesAfterTheHairChangeAndItsUseIsAnswered) {
    Harness h("");
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    a.SendGame(20, CreatePayload("Walker"));
    h.Game(a);
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    a.SendGame(224, {});
    Next(h, a, 113);
    a.SendGame(5639, Wire().u16(21).u8(186).u8(186).b);
    Packet bag = Next(h, a, 113);
    Next(h, a, 5640);
    EXPECT_EQ(Le32(bag.bytes, 14 + 88 * 23 + 8), 1008000124u);

    auto use = [] {
        return Wire().u16(3).u32(1008000124u).u32(0).u16(23).u16(1).u16(1).u16(2)
            .u32(1008000111u).u32(0).u32(1008000114u).u32(0).u16(0).b;
    };
    a.SendGame(4115, use());
    Packet answer = Next(h, a, 4116);
    ASSERT_EQ(answer.bytes.size(), 6u + 2 + 8 + 2 + 2 + 2 + 9 + 2);
    EXPECT_EQ(Le16(answer.bytes, 6), 8);
    EXPECT_EQ(Le32(answer.bytes, 8), 1008000124u);
    EXPECT_EQ(Le16(answer.bytes, 16), 23);
    EXPECT_EQ(std::string(answer.bytes.begin() + 22, answer.bytes.begin() + 31), "Ruby ring");
    EXPECT_EQ(Le16(answer.bytes, 31), 1);
    Packet emptied = Next(h, a, 113);
    EXPECT_EQ(Le32(emptied.bytes, 14 + 88 * 23 + 8), 0u);
    a.SendGame(4115, use());
    Packet again = Next(h, a, 4116);
    EXPECT_EQ(Le16(again.bytes, 31), 2);
    EXPECT_TRUE(Logged(h, "premium use: slot 23 item 1008000124 picks 1008000111 1008000114"));
}

// The premium cash item: the cash check (5920) says enough with the cash after and before and
// the price; the purchase (5922) is sold with the item's id; a check cut short is not answered.
TEST(DevServerLooks, TheCashCheckAndThePurchaseAreAnswered) {
    Harness h("");
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    a.SendGame(20, CreatePayload("Walker"));
    h.Game(a);
    a.SendGame(5920, Wire().u32(1008000161u).u32(0).b);
    Packet check = Next(h, a, 5921);
    ASSERT_EQ(check.bytes.size(), 22u);
    EXPECT_EQ(Le32(check.bytes, 6), 1u);
    EXPECT_EQ(Le32(check.bytes, 10), 4700u);
    EXPECT_EQ(Le32(check.bytes, 14), 5000u);
    EXPECT_EQ(Le32(check.bytes, 18), 300u);
    a.SendGame(5922, Wire().u32(1008000159u).u32(0).b);
    Packet sold = Next(h, a, 5923);
    ASSERT_EQ(sold.bytes.size(), 18u);
    EXPECT_EQ(Le32(sold.bytes, 6), 1u);
    EXPECT_EQ(Le32(sold.bytes, 10), 1008000159u);
    a.SendGame(5920, Wire().u32(1008000161u).b);
    h.Pump([&h] { return Logged(h, "ignored: short premium cash request"); });
    EXPECT_TRUE(Logged(h, "ignored: short premium cash request"));
    EXPECT_TRUE(Logged(h, "premium cash item sold: item 1008000159 result 1"));
}

// After the choice box's use the pet look item comes into bag slot 24 with a pet of kind 2 out
// (a pet record, 100); the pet look change (4186) is answered 4187 with the item used up and the
// new look (the name change item handed into slot 25 before it), and the other character on the
// map is told (4188). The emptied slot, and a look the pet does not have, are answered with
// result 0.
TEST(DevServerLooks, ThePetLookItemComesWithAPetAndItsChangeIsAnswered) {
    Harness h("");
    TestClient a(h.server().game_port());
    TestClient b(h.server().game_port());
    h.Watch(a);
    h.Watch(b);
    ASSERT_NE(EnterGameServer(h, b, "NOPIN"), 0);
    b.SendGame(20, CreatePayload("Bravo"));
    h.Game(b);
    b.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    const uint16_t idA = EnterGameServer(h, a, "TEST");
    ASSERT_NE(idA, 0);
    a.SendGame(20, CreatePayload("Alpha"));
    h.Game(a);
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    a.SendGame(224, {});
    Next(h, a, 113);
    a.SendGame(5639, Wire().u16(21).u8(186).u8(186).b);
    Next(h, a, 5640);
    a.SendGame(4115, Wire().u16(3).u32(1008000124u).u32(0).u16(23).u16(1).u16(1).u16(2)
                         .u32(1008000111u).u32(0).u32(1008000114u).u32(0).u16(0).b);
    Next(h, a, 4116);
    Packet pet = Next(h, a, 100);
    ASSERT_GE(pet.bytes.size(), 6u + 4 + 4 + 80);
    EXPECT_EQ(Le32(pet.bytes, 6), 1u);
    const uint32_t petId = 40000u + 2u * idA;
    EXPECT_EQ(Le32(pet.bytes, 10), petId);
    EXPECT_EQ(pet.bytes[14 + 22], 2) << "the pet's kind";
    EXPECT_EQ(Le16(pet.bytes, 14 + 24), 0) << "its first look";
    Packet bag = Next(h, a, 113);
    EXPECT_EQ(Le32(bag.bytes, 14 + 88 * 24 + 8), 1008000129u);
    while (b.NextGame()) {
    }

    a.SendGame(4186, Wire().u16(24).u16(3).b);
    Packet refused = Next(h, a, 4187);
    EXPECT_EQ(Le16(refused.bytes, 6), 0) << "a look the pet does not have";
    a.SendGame(4186, Wire().u16(24).u16(1).b);
    // The name change item comes into slot 25 before the done answer.
    Packet granted = Next(h, a, 113);
    EXPECT_EQ(Le32(granted.bytes, 14 + 88 * 25 + 8), 1008000126u);
    Packet done = Next(h, a, 4187);
    ASSERT_EQ(done.bytes.size(), 30u);
    EXPECT_EQ(Le16(done.bytes, 6), 1);
    EXPECT_EQ(Le16(done.bytes, 8), 24);
    EXPECT_EQ(Le32(done.bytes, 10), 5024u);
    EXPECT_EQ(Le32(done.bytes, 18), 1008000129u);
    EXPECT_EQ(Le16(done.bytes, 26), 0);
    EXPECT_EQ(Le16(done.bytes, 28), 1);
    Packet notice = Next(h, b, 4188);
    ASSERT_EQ(notice.bytes.size(), 12u);
    EXPECT_EQ(Le32(notice.bytes, 6), petId);
    EXPECT_EQ(Le16(notice.bytes, 10), 1);
    a.SendGame(4186, Wire().u16(24).u16(2).b);
    EXPECT_EQ(Le16(Next(h, a, 4187).bytes, 6), 0) << "the item is used up";
    EXPECT_TRUE(Logged(h, "pet look change: slot 24 look 1 -> 4187 result 1"));
    // The done name change takes the name change item from the bag.
    a.SendGame(5654, Wire().fixed("Renamed", 15).u8(0).u16(25).b);
    EXPECT_EQ(Le32(Next(h, a, 5656).bytes, 6), 1u);
    EXPECT_TRUE(Logged(h, "name change: slot 25 Alpha -> Renamed -> 5656 result 1"));
    while (a.NextGame()) {
    }
    a.SendGame(224, {});
    EXPECT_EQ(Le32(Next(h, a, 113).bytes, 14 + 88 * 25 + 8), 0u);
}

// The name change: the item's check (12403) is answered usable (12404); the window's open (144
// type 47) is answered 145 with 47; a name the server refuses gets 5656 result -1; a good one
// result 1 with the new name, which the name check (56) then finds taken; the close (48) is
// answered 145 with 48. The done change hands over the costume change item and a costume
// (bag slots 27 and 30). The costume change's extended use (225, item 1008000020 with the
// costume's id) puts the costume on: the character's record comes again with the costume as its
// body item (76) under a new equipment version (244), before the 225 answer with result 0 and
// the costume's id.
TEST(DevServerLooks, TheNameChangeAndTheCostumeChangeAreAnswered) {
    Harness h("");
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    a.SendGame(20, CreatePayload("Walker"));
    h.Game(a);
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);

    a.SendGame(12403, Wire().zeros(4).u32(1008000126u).u32(0).zeros(20).b);
    Packet usable = Next(h, a, 12404);
    ASSERT_EQ(usable.bytes.size(), 38u);
    EXPECT_EQ(Le32(usable.bytes, 10), 1008000126u);
    EXPECT_EQ(Le32(usable.bytes, 14), 0u);
    EXPECT_NE(Le32(usable.bytes, 34), 0u);
    a.SendGame(144, Wire().u32(47).zeros(20).b);
    Packet open = Next(h, a, 145);
    EXPECT_EQ(Le32(open.bytes, 6), 47u);
    EXPECT_EQ(Le32(open.bytes, 10), 47u);

    a.SendGame(5654, Wire().fixed("a-b", 15).u8(0).u16(22).b);
    EXPECT_EQ(static_cast<int32_t>(Le32(Next(h, a, 5656).bytes, 6)), -1);
    a.SendGame(5654, Wire().fixed("Renamed", 15).u8(0).u16(22).b);
    const Packet bag = Next(h, a, 113);
    EXPECT_EQ(Le32(bag.bytes, 14 + 88 * 27 + 8), 1008000020u);
    const uint64_t costumeId = 1000030000005ull;
    EXPECT_EQ(Le32(bag.bytes, 14 + 88 * 30 + 8), static_cast<uint32_t>(costumeId));
    EXPECT_EQ(Le32(bag.bytes, 14 + 88 * 30 + 12), static_cast<uint32_t>(costumeId >> 32));
    Packet done = Next(h, a, 5656);
    ASSERT_EQ(done.bytes.size(), 33u);
    EXPECT_EQ(Le32(done.bytes, 6), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(done.bytes.data() + 18)), "Renamed");
    a.SendGame(56, Wire().fixed("Renamed", 15).b);
    Packet check = Next(h, a, 57);
    EXPECT_EQ(Le32(check.bytes, 6), 0u) << "the new name is the character's now";
    a.SendGame(144, Wire().u32(48).zeros(20).b);
    EXPECT_EQ(Le32(Next(h, a, 145).bytes, 6), 48u);

    for (uint32_t version : {1u, 2u}) {
        a.SendGame(225, Wire().u16(3).u32(1008000020u).u32(0).u16(27).u16(1).u16(30).u16(1)
                            .u32(static_cast<uint32_t>(costumeId))
                            .u32(static_cast<uint32_t>(costumeId >> 32)).u16(0xFFFF).b);
        const Packet record = Next(h, a, 100);
        ASSERT_GE(record.bytes.size(), 14u + 276u);
        EXPECT_EQ(Le32(record.bytes, 6), 1u);
        EXPECT_EQ(Le32(record.bytes, 14 + 76), static_cast<uint32_t>(costumeId));
        EXPECT_EQ(Le32(record.bytes, 14 + 80), static_cast<uint32_t>(costumeId >> 32));
        EXPECT_EQ(Le32(record.bytes, 14 + 244), version) << "a new version each change";
        Packet costume = Next(h, a, 225);
        EXPECT_EQ(Le32(costume.bytes, 8), 1008000020u);
        EXPECT_EQ(Le16(costume.bytes, 16), 27);
        EXPECT_EQ(Le16(costume.bytes, 18), 1);
        EXPECT_EQ(Le32(costume.bytes, 20), static_cast<uint32_t>(costumeId));
        EXPECT_EQ(Le32(costume.bytes, 24), static_cast<uint32_t>(costumeId >> 32));
        EXPECT_EQ(Le16(costume.bytes, 28), 0);
    }
}

}  // namespace
}  // namespace devserver_test
