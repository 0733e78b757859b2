// The scripted partner of --partner: Suri is shown on entry, takes a proposal (answer 3 and the
// couple record), answers a gift (7) and agrees to a break-up (10 and a zeroed record); a bond
// item used on her is confirmed (4161), accepted (4163) and gives her disciple page (4171);
// the bond's martial-arts requests are answered (4193, 4169).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Road.h"
#include "devserver/Partner.h"

using namespace devserver_test;

namespace {

void WithPartner(devserver::ServerOptions& o) {
    o.partner = true;
}

Packet Until(Harness& h, TestClient& c, uint16_t opcode) {
    for (int i = 0; i < 24; ++i) {
        Packet p = h.Game(c);
        if (p.opcode == opcode)
            return p;
    }
    ADD_FAILURE() << "no " << opcode;
    return {};
}

std::vector<uint8_t> Couple(int command, const char* first, const char* second) {
    std::vector<uint8_t> b(68, 0);
    b[0] = static_cast<uint8_t>(command);
    std::memcpy(b.data() + 8, first, std::strlen(first));
    std::memcpy(b.data() + 23, second, std::strlen(second));
    return b;
}

TEST(DevServerPartner, SuriTakesTheProposalAndTheBond) {
    Harness h("", 0, std::function<void(devserver::ServerOptions&)>(&WithPartner));
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    a.SendGame(20, CreatePayload("Hero"));
    h.Game(a);
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    Packet record;
    for (int i = 0; i < 24 && record.opcode != 100; ++i) {
        Packet p = h.Game(a);
        if (p.opcode == 100 && p.id == devserver::kPartnerId)
            record = p;
    }
    ASSERT_EQ(record.opcode, 100);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record.bytes[14])), "Suri");
    EXPECT_EQ(record.bytes[14 + 49], devserver::kPartnerSex);
    EXPECT_EQ(Le32(record.bytes, 14 + 176), 0u) << "peaceful karma";

    a.SendGame(6009, Couple(1, "Hero", "Suri"));
    Packet answer = Until(h, a, 6010);
    EXPECT_EQ(Le32(answer.bytes, 6), 3u);
    Packet couple = Until(h, a, 6012);
    ASSERT_EQ(couple.size, 128);
    EXPECT_EQ(Le32(couple.bytes, 6), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&couple.bytes[26])), "Suri");
    EXPECT_EQ(Le32(couple.bytes, 6 + 56), 4u);
    EXPECT_EQ(Le32(couple.bytes, 6 + 60), 12000u);
    a.SendGame(6009, Couple(3, "Hero", "Suri"));
    EXPECT_EQ(Le32(Until(h, a, 6010).bytes, 6), 7u);
    a.SendGame(6009, Couple(4, "Hero", "Suri"));
    EXPECT_EQ(Le32(Until(h, a, 6010).bytes, 6), 10u);
    EXPECT_EQ(Le32(Until(h, a, 6012).bytes, 6), 0u);

    std::vector<uint8_t> item(48, 0);
    item[0] = 1;
    item[1] = 5;
    item[32] = 4;
    std::memcpy(item.data() + 33, "Suri", 4);
    a.SendGame(5692, item);
    Packet confirm = Until(h, a, 4161);
    EXPECT_EQ(confirm.bytes[6], 1);
    EXPECT_EQ(confirm.bytes[7], 3);
    EXPECT_EQ(Until(h, a, 4163).bytes[7], 1);
    Packet page = Until(h, a, 4171);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&page.bytes[8])), "Suri");
    EXPECT_EQ(page.bytes[23], 1);
    EXPECT_EQ(page.bytes[25], 1);
    EXPECT_EQ(Le32(page.bytes, 26), 40u);
    EXPECT_EQ(Le32(page.bytes, 30), 100u);
    a.SendGame(4192, std::vector<uint8_t>(32, 0));
    EXPECT_EQ(Until(h, a, 4193).bytes[6], devserver::kPartnerClass);
    std::vector<uint8_t> reg(22, 0);
    reg[1] = 15;
    std::memcpy(reg.data() + 2, "Suri", 4);
    reg[17] = 1;
    reg[18] = 0x89;
    reg[19] = 0x13;
    a.SendGame(4168, reg);
    Packet changed = Until(h, a, 4169);
    EXPECT_EQ(changed.bytes[6], 1);
    EXPECT_EQ(Le32(changed.bytes, 11), 5001u);
}

}  // namespace

// The officiant: the hall query gives three halls, an application closes the window and starts
// the ceremony with Suri, the walks step it on, the own agreement brings the ring, the walk out
// and the end, and the ring text is answered.
TEST(DevServerPartner, TheOfficiantRunsTheCeremonyWithSuri) {
    Harness h("", 0, std::function<void(devserver::ServerOptions&)>(&WithPartner));
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    a.SendGame(20, CreatePayload("Hero"));
    h.Game(a);
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    const auto next = [&] {
        Packet p = Until(h, a, 6010);
        return std::make_pair(Le32(p.bytes, 6), Le32(p.bytes, 6 + 40));
    };
    a.SendGame(6009, Couple(12, "Hero", "Suri"));
    for (uint32_t hall = 0; hall < 3; ++hall)
        EXPECT_EQ(next(), std::make_pair(38u, hall));
    a.SendGame(6009, Couple(14, "Hero", "Suri"));
    EXPECT_EQ(next().first, 39u);
    Packet start = Until(h, a, 6010);
    EXPECT_EQ(Le32(start.bytes, 6), 74u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&start.bytes[6 + 23])), "Suri");
    std::vector<uint8_t> walk = Couple(18, "Hero", "Suri");
    walk[52] = 1;
    a.SendGame(6009, walk);
    EXPECT_EQ(next(), std::make_pair(75u, 2u));
    walk[52] = 2;
    a.SendGame(6009, walk);
    EXPECT_EQ(next().first, 76u);
    EXPECT_EQ(next(), std::make_pair(77u, 1u));
    std::vector<uint8_t> agree = Couple(20, "Hero", "Suri");
    agree[52] = 1;
    agree[56] = 1;
    a.SendGame(6009, agree);
    for (uint32_t code : {79u, 80u, 81u, 82u})
        EXPECT_EQ(next().first, code);
    a.SendGame(6009, Couple(21, "Hero", "Suri"));
    EXPECT_EQ(next().first, 84u);
}

// An invitation is answered with 54 and reaches the invitee's client as notification 16 with
// the hall, the card and the text (here the own character is the invitee); a guest's request
// for the hall of an invitation starts no ceremony.
TEST(DevServerPartner, AnInvitationReachesTheInviteeAndAGuestStartsNoCeremony) {
    Harness h("", 0, std::function<void(devserver::ServerOptions&)>(&WithPartner));
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    a.SendGame(20, CreatePayload("Hero"));
    h.Game(a);
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    std::vector<uint8_t> invite = Couple(16, "Hero", "Hero");
    invite[52] = 1;  // hall
    invite[56] = 2;  // card
    const char text[] = "Come to the hall";
    invite.insert(invite.end(), text, text + sizeof text - 1);
    invite.resize(169, 0);
    a.SendGame(6009, invite);
    Packet sent = Until(h, a, 6010);
    EXPECT_EQ(Le32(sent.bytes, 6), 54u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sent.bytes[6 + 23])), "Hero");
    Packet note = Until(h, a, 6009);
    ASSERT_EQ(note.bytes.size(), 6u + 169u);
    EXPECT_EQ(Le32(note.bytes, 6), 16u);
    EXPECT_EQ(Le32(note.bytes, 6 + 52), 1u);
    EXPECT_EQ(Le32(note.bytes, 6 + 56), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&note.bytes[6 + 68])), text);
    std::vector<uint8_t> guest = Couple(14, "Hero", "Suri");
    guest[52] = 1;
    guest[56] = 3;
    a.SendGame(6009, guest);
    a.SendGame(6009, Couple(12, "Hero", "Suri"));
    EXPECT_EQ(Le32(Until(h, a, 6010).bytes, 6), 38u) << "no 39 or 74 for a guest";
}
