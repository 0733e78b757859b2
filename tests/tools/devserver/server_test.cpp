// The login server and the game server driven in-process by small raw clients.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include "Road.h"
#include "TestClient.h"

namespace devserver_test {
namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can hold.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Ignoring case makes the negative checks stricter, since a secret logged in other letter case is
// found too. An empty text matches the first line there is, so callers must pass something.
bool LogMentions(const Harness& h, const std::string& text) {
    for (const std::string& line : h.log()) {
        if (Lower(line).find(Lower(text)) != std::string::npos)
            return true;
    }
    return false;
}

// The steps follow the order a client has to keep: account login, second password, server list,
// then the address of the chosen server. The server list is refused while the second password is
// missing.
TEST(DevServerLogin, WalksTheRoadWithASecondPassword) {
    Harness h;
    TestClient login(h.server().login_port());
    h.Watch(login);

    login.SendSession(0x8050, LoginBody("test", kTestDigest));  // account in any case
    Packet r = h.Session(login);
    ASSERT_EQ(r.opcode, 0x8001);
    // Reading starts at 4, behind the opcode and length of the login packet.
    TextReader t{r.bytes, 4};
    EXPECT_EQ(t.u16(), 0);  // result
    t.u16();
    EXPECT_EQ(t.text(), "TEST");
    std::string key = t.text();
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(t.text().size(), 32u);  // web key
    // The reader must end exactly at the last byte, so an extra or missing field fails here even
    // when the values before it look right.
    EXPECT_EQ(t.at, r.bytes.size());

    login.SendSession(0x804C, Wire().u8(2).b);
    r = h.Session(login);
    EXPECT_EQ(r.opcode, 0x804D);
    EXPECT_EQ(Le16(r.bytes, 4), 1);  // a second password exists

    login.SendSession(0x8048, Wire().text("123456").b);
    r = h.Session(login);
    EXPECT_EQ(r.opcode, 0x8049);
    EXPECT_EQ(Le16(r.bytes, 4), 1);

    login.SendSession(0x8016, {});
    r = h.Session(login);
    ASSERT_EQ(r.opcode, 0x8017);
    TextReader list{r.bytes, 4};
    EXPECT_EQ(list.u16(), 2);  // groups
    EXPECT_EQ(list.u16(), 1);  // group id
    EXPECT_EQ(list.text(), "Development");
    // Three fields are skipped to reach the server count; the comma operator keeps the reads in
    // order.
    list.u16(), list.u16(), list.u16();
    EXPECT_EQ(list.u16(), 1);  // servers
    EXPECT_EQ(list.u16(), 1);  // server id
    EXPECT_EQ(list.text(), "Channel 1");
    EXPECT_EQ(list.u16(), 0);  // load: available
    EXPECT_EQ(list.u16(), 1);  // type
    EXPECT_EQ(list.u16(), 2);  // the second group: every gauge and refusal of the list
    EXPECT_EQ(list.text(), "Second");
    list.u16(), list.u16(), list.u16();
    EXPECT_EQ(list.u16(), 5);
    // The loads have to come in this order, one for each of the five servers. The id and name are
    // read only to move on to the load.
    for (uint32_t load : {0u, 60u, 95u, 150u, 250u}) {
        list.u16();
        list.text();
        EXPECT_EQ(list.u16(), load);
        const uint32_t type = list.u16();
        EXPECT_TRUE(type == 1 || type == 3) << type;
    }
    EXPECT_EQ(list.at, r.bytes.size());
    EXPECT_EQ(Le16(r.bytes, 2), r.bytes.size() - 4);

    login.SendSession(0x800C, Wire().u32(1).u32(1).u8(227).text("AABBCCDDEEFF").b);
    r = h.Session(login);
    ASSERT_EQ(r.opcode, 0x8064);
    TextReader info{r.bytes, 4};
    EXPECT_EQ(info.text(), "127.0.0.1");
    EXPECT_EQ(info.u16(), h.server().game_port());

    // The key of the login reply logs in again (the automatic login after a server move).
    TestClient again(h.server().login_port());
    h.Watch(again);
    // This request differs from the first login: opcode 0x8000 takes the key from the earlier
    // reply in the place of the password digest.
    again.SendSession(0x8000, LoginBody("TEST", key));
    r = h.Session(again);
    EXPECT_EQ(Le16(r.bytes, 4), 0);

    // The two positive checks come first, so that the secrets missing below cannot be explained by
    // an empty log.
    EXPECT_TRUE(LogMentions(h, "password=<hidden>"));
    EXPECT_TRUE(LogMentions(h, "SERVER_LIST"));
    EXPECT_FALSE(LogMentions(h, kTestDigest));
    EXPECT_FALSE(LogMentions(h, "123456"));
    // Checked at the end, after the key has been both sent out by the server and received back in
    // a request.
    EXPECT_FALSE(LogMentions(h, key));
}

// The cases cover a wrong and an empty digest, an unknown account, an empty login and a digest in
// capitals. The account name may come in either case, but the digest must match exactly.
TEST(DevServerLogin, RefusesWrongAccountsAndPasswords) {
    struct Case {
        const char* account;
        const char* digest;
    };
    const Case cases[] = {
        {"TEST", "00000000000000000000000000000000"},
        {"TEST", ""},
        {"NOBODY", kTestDigest},
        {"", ""},
        {"TEST", "033BD94B1168D7E4F0D644C3C95E35BF"},  // the right digest, but not as sent
    };
    Harness h;
    for (const Case& c : cases) {
        TestClient login(h.server().login_port());
        h.Watch(login);
        login.SendSession(0x8050, LoginBody(c.account, c.digest));
        Packet r = h.Session(login);
        EXPECT_EQ(r.opcode, 0x8001) << c.account;
        // An unknown account and a wrong password get the same result 9, so the reply does not
        // tell which of the two was wrong.
        EXPECT_EQ(Le16(r.bytes, 4), 9) << c.account;
        // The 4-byte head and the result are all there is: no account name or key follows a
        // refusal.
        EXPECT_EQ(r.bytes.size(), 6u);
        // Nothing further is served on a refused session: requests get the generic error.
        login.SendSession(0x8016, {});
        Packet e = h.Session(login);
        EXPECT_EQ(e.opcode, 0x2500) << c.account;
        EXPECT_EQ(e.bytes.size(), 8u);
        // The client goes out of scope at the end of the pass, so the harness stops watching it
        // first.
        h.Unwatch(login);
    }
}

// The digest is right here, so what is held back depends on the second password alone.
TEST(DevServerLogin, CountsWrongSecondPasswordsAndHoldsTheServerList) {
    Harness h;
    TestClient login(h.server().login_port());
    h.Watch(login);
    login.SendSession(0x8050, LoginBody("TEST", kTestDigest));
    h.Session(login);
    // Without the second password the list is not served; the refusal is answered.
    login.SendSession(0x8016, {});
    Packet refused = h.Session(login);
    EXPECT_EQ(refused.opcode, 0x2500);
    EXPECT_EQ(Le16(refused.bytes, 4), 1);
    // Asking directly for a server address, without the list, is refused in the same way.
    login.SendSession(0x800C, Wire().u32(0).u32(0).b);
    EXPECT_EQ(h.Session(login).opcode, 0x2500);
    // Both wrong tries stay on one connection and the count goes 1, then 2. Two failures do not
    // lock the account: the right password is still taken afterwards.
    for (int i = 1; i <= 2; ++i) {
        login.SendSession(0x8048, Wire().text("654321").b);
        Packet r = h.Session(login);
        EXPECT_EQ(r.opcode, 0x8049);
        // The field is read as unsigned, so -1 arrives as 0xFFFF and needs the cast.
        EXPECT_EQ(static_cast<int16_t>(Le16(r.bytes, 4)), -1);
        EXPECT_EQ(Le16(r.bytes, 6), i);  // failure count
    }
    login.SendSession(0x8048, Wire().text("123456").b);
    EXPECT_EQ(Le16(h.Session(login).bytes, 4), 1);
    login.SendSession(0x8016, {});
    EXPECT_EQ(h.Session(login).opcode, 0x8017);
}

// The order matters: status query, identity check, then the new password. The same harness serves
// the second login, since the registered password has to be remembered between connections.
TEST(DevServerLogin, RegistersASecondPasswordForAnAccountWithout) {
    Harness h;
    {
        TestClient login(h.server().login_port());
        h.Watch(login);
        login.SendSession(0x8050, LoginBody("NOPIN", kTestDigest));
        h.Session(login);
        login.SendSession(0x804C, Wire().u8(2).b);
        EXPECT_EQ(Le16(h.Session(login).bytes, 4), 0);  // none yet
        // A new password before the identity check is refused.
        login.SendSession(0x8046, Wire().text("777777").b);
        // A result of 0 here means refused, and nothing was stored: the later registration on this
        // connection still starts from the identity check.
        EXPECT_EQ(Le16(h.Session(login).bytes, 4), 0);
        // The letter in the code makes the identity check fail with -1; six digits pass on the
        // next try, so one failure does not end the session.
        login.SendSession(0x804A, Wire().text("NOPIN").text("12a456").b);
        EXPECT_EQ(static_cast<int16_t>(Le16(h.Session(login).bytes, 4)), -1);
        login.SendSession(0x804A, Wire().text("NOPIN").text("123456").b);
        EXPECT_EQ(Le16(h.Session(login).bytes, 4), 1);
        login.SendSession(0x8046, Wire().text("777777").b);
        Packet r = h.Session(login);
        EXPECT_EQ(r.opcode, 0x8047);
        EXPECT_EQ(Le16(r.bytes, 4), 1);
        // The same query that answered 0 at the start now answers 1, on the same connection.
        login.SendSession(0x804C, Wire().u8(1).b);
        EXPECT_EQ(Le16(h.Session(login).bytes, 4), 1);
        h.Unwatch(login);
    }
    // The next login of the run asks for it.
    TestClient login(h.server().login_port());
    h.Watch(login);
    // Reaching the game port proves that the password registered above is the one asked for.
    EXPECT_EQ(LoginRoad(h, login, "NOPIN", "777777"), h.server().game_port());
    EXPECT_FALSE(LogMentions(h, "777777"));
}

// A game login is accepted only after the account has walked the login server, and each walk is
// good for one game login.
TEST(DevServerGame, GameLoginNeedsThePassedLoginServerOnce) {
    Harness h;
    TestClient stranger(h.server().game_port());
    h.Watch(stranger);
    stranger.SendGame(1, GameLoginPayload("TEST"));
    Packet r = h.Game(stranger);
    EXPECT_EQ(r.opcode, 2);
    EXPECT_NE(Le32(r.bytes, 6), 0u);

    TestClient game(h.server().game_port());
    h.Watch(game);
    uint16_t id = EnterGameServer(h, game, "TEST");
    EXPECT_NE(id, 0);
    // The grant is used up.
    TestClient second(h.server().game_port());
    h.Watch(second);
    second.SendGame(1, GameLoginPayload("TEST"));
    // The first game connection is still open at this point; the second one is refused because it
    // did not walk the login server again.
    EXPECT_NE(Le32(h.Game(second).bytes, 6), 0u);
}

// The road is walked step by step here because the test has to look into reply 2 itself.
TEST(DevServerGame, ReplyTwoCarriesTheOwnIdAndServer) {
    Harness h;
    TestClient login(h.server().login_port());
    h.Watch(login);
    ASSERT_EQ(LoginRoad(h, login, "TEST"), h.server().game_port());
    TestClient game(h.server().game_port());
    h.Watch(game);
    game.SendGame(1, GameLoginPayload("TEST"));
    Packet r = h.Game(game);
    ASSERT_EQ(r.opcode, 2);
    // The payload runs from offset 6 to 26, so the channel at 22 is its last field.
    EXPECT_EQ(r.size, 20);
    EXPECT_NE(r.id, 0);
    EXPECT_EQ(Le32(r.bytes, 6), 0u);   // accepted
    EXPECT_EQ(Le32(r.bytes, 10), 1u);  // model kind for creation
    EXPECT_EQ(Le32(r.bytes, 18), 1u);  // server id 1: straight to character select
    EXPECT_EQ(Le32(r.bytes, 22), 1u);  // channel
    // This request has no payload; the checked value at offset 10 only has to be set, whatever it
    // is.
    game.SendGame(5688, {});
    r = h.Game(game);
    EXPECT_EQ(r.opcode, 5689);
    EXPECT_NE(Le16(r.bytes, 10), 0);
    EXPECT_TRUE(LogMentions(h, "GAME_LOGIN (1)"));
}

// Name check, creation, list and deletion are run on one connection, each step relying on the
// characters the earlier ones left behind.
TEST(DevServerGame, CreatesListsAndDeletesCharacters) {
    Harness h;
    TestClient game(h.server().game_port());
    h.Watch(game);
    ASSERT_NE(EnterGameServer(h, game, "TEST"), 0);

    game.SendGame(16, {});
    Packet r = h.Game(game);
    ASSERT_EQ(r.opcode, 17);
    EXPECT_EQ(r.bytes[6], 0xFF);  // no character
    // The parts are the slot byte, blocks of 128 and 56 bytes, 2,640 bytes of item entries and
    // three tail fields, 2,841 in all. An empty list still has the full size.
    EXPECT_EQ(r.size, 1 + 128 + 56 + 2640 + 4 + 4 + 8);

    struct NameCase {
        const char* name;
        int32_t ok;
    };
    // Three letters are too few and a space is not allowed; both get 0. The reply repeats the
    // name, so it can be matched to its request.
    for (const NameCase& c : {NameCase{"Hero", 1}, NameCase{"abc", 0}, NameCase{"no space", 0}}) {
        game.SendGame(56, Wire().fixed(c.name, 15).b);
        r = h.Game(game);
        EXPECT_EQ(r.opcode, 57);
        EXPECT_EQ(static_cast<int32_t>(Le32(r.bytes, 6)), c.ok) << c.name;
        EXPECT_EQ(Fixed(r.bytes, 10, 15), c.name);
    }

    // The 3, 5 and 2 are class, colour code and kind; the list reply further down must give back
    // the same three values.
    game.SendGame(20, CreatePayload("Hero", 3, 5, 2));
    r = h.Game(game);
    ASSERT_EQ(r.opcode, 21);
    EXPECT_EQ(Le32(r.bytes, 6), 1u);
    game.SendGame(20, CreatePayload("HERO"));  // taken, whatever the case
    EXPECT_EQ(Le32(h.Game(game).bytes, 6), 0u);
    game.SendGame(20, CreatePayload("Other", 9));  // no such class
    EXPECT_EQ(Le32(h.Game(game).bytes, 6), 0u);
    // The name check agrees with the creation: it compares without regard to case, so "hero" is
    // taken once "Hero" exists.
    game.SendGame(56, Wire().fixed("hero", 15).b);
    EXPECT_EQ(Le32(h.Game(game).bytes, 6), 0u);

    game.SendGame(16, {});
    r = h.Game(game);
    ASSERT_EQ(r.opcode, 17);
    EXPECT_EQ(r.bytes[6], 0);  // slot
    // The two refused creations left nothing behind, and the name keeps the spelling it was
    // created with.
    EXPECT_EQ(Fixed(r.bytes, 7, 16), "Hero");
    EXPECT_EQ(r.bytes[7 + 44], 3);        // class
    EXPECT_EQ(Le16(r.bytes, 7 + 46), 5);  // colour code
    EXPECT_EQ(r.bytes[7 + 51], 2);        // kind
    EXPECT_TRUE(h.Quiet(game));           // one entry per character

    // Sends one deletion and returns its result from offset 6, after checking that the reply names
    // the same slot. A malformed code gives 99, a slot or name that does not fit gives 9, and 1
    // means deleted.
    auto del = [&](int32_t slot, const std::string& code, const std::string& name) {
        game.SendGame(30,
                      Wire().i32(227).i32(1).i32(slot).fixed(code, 16).i32(0).fixed(name, 16).b);
        Packet d = h.Game(game);
        EXPECT_EQ(d.opcode, 31);
        EXPECT_EQ(static_cast<int32_t>(Le32(d.bytes, 10)), slot);
        return static_cast<int32_t>(Le32(d.bytes, 6));
    };
    EXPECT_EQ(del(0, "12345", "Hero"), 99);   // five digits
    EXPECT_EQ(del(0, "12a456", "Hero"), 99);  // a letter
    EXPECT_EQ(del(1, "123456", "Hero"), 9);   // empty slot
    EXPECT_EQ(del(0, "123456", "Zero"), 9);   // another name
    // The four refusals before must have left the character alone, or this deletion would find an
    // empty slot.
    EXPECT_EQ(del(0, "123456", "Hero"), 1);
    game.SendGame(16, {});
    // With the last character gone the list is back to the single reply marked 0xFF.
    EXPECT_EQ(h.Game(game).bytes[6], 0xFF);
}

TEST(DevServerGame, FourSlotsAtMost) {
    Harness h;
    TestClient game(h.server().game_port());
    h.Watch(game);
    ASSERT_NE(EnterGameServer(h, game, "TEST"), 0);
    for (const char* name : {"Aaaa", "Bbbb", "Cccc", "Dddd"}) {
        game.SendGame(20, CreatePayload(name));
        EXPECT_EQ(Le32(h.Game(game).bytes, 6), 1u) << name;
    }
    game.SendGame(20, CreatePayload("Eeee"));
    // A full account has its own result, 3, unlike the 0 for a taken name or an unknown class.
    EXPECT_EQ(Le32(h.Game(game).bytes, 6), 3u);
    game.SendGame(16, {});
    // The characters come as separate replies in slot order, in the order they were created.
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(h.Game(game).bytes[6], slot);
}

// Two players in the world: records, chat to both, movement to the other, leaving.
TEST(DevServerWorld, EntersChatsMovesAndLeaves) {
    Harness h;
    TestClient a(h.server().game_port());
    TestClient b(h.server().game_port());
    h.Watch(a);
    h.Watch(b);
    uint16_t id_a = EnterGameServer(h, a, "TEST");
    uint16_t id_b = EnterGameServer(h, b, "NOPIN", "555555");
    ASSERT_NE(id_a, 0);
    ASSERT_NE(id_b, 0);
    ASSERT_NE(id_a, id_b);
    a.SendGame(20, CreatePayload("Alpha"));
    h.Game(a);
    b.SendGame(20, CreatePayload("Bravo", 2));
    h.Game(b);

    // The refusal leaves the connection usable: the same client enters with slot 0 right after it.
    a.SendGame(5, Wire().u8(3).zeros(3).b, 0, 1);  // empty slot
    Packet r = h.Game(a);
    EXPECT_EQ(r.opcode, 214);
    EXPECT_EQ(r.bytes[6], 0);  // refused

    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);  // 10 bytes, size field 1
    r = h.Game(a);
    ASSERT_EQ(r.opcode, 214);
    EXPECT_EQ(r.id, id_a);
    EXPECT_EQ(r.bytes[6], 1);
    EXPECT_EQ(static_cast<int32_t>(Le32(r.bytes, 11)), 101);  // map
    EXPECT_EQ(LeF32(r.bytes, 19), 20.0f);
    r = h.Game(a);
    // After the count come entries of 280 bytes, a u32 id and a 276-byte record. The first id is
    // at 10 and its record at 14.
    ASSERT_EQ(r.opcode, 100);
    EXPECT_EQ(Le32(r.bytes, 6), 1u);
    EXPECT_EQ(Le32(r.bytes, 10), id_a);
    EXPECT_EQ(Fixed(r.bytes, 14, 16), "Alpha");
    EXPECT_EQ(r.size, 4 + 4 + 276);
    EXPECT_EQ(static_cast<int32_t>(Le32(r.bytes, 14 + 64)), 101);      // map in the record
    EXPECT_EQ(static_cast<int32_t>(Le32(r.bytes, 14 + 192 + 8)), -1);  // no title
    EXPECT_EQ(Le32(r.bytes, 14 + 68), 100000001u);  // the demo weapon's item id
    EXPECT_EQ(Le32(r.bytes, 14 + 72), 0u);
    // The own records follow: the full record with the map, name, level and guild, then the
    // gauges, experience, character record and money.
    r = h.Game(a);
    ASSERT_EQ(r.opcode, 160);
    EXPECT_EQ(r.size, 4 + 4 + 2768);
    EXPECT_EQ(Le32(r.bytes, 6), 1u);
    EXPECT_EQ(Le32(r.bytes, 10), id_a);
    EXPECT_EQ(Fixed(r.bytes, 14, 15), "Alpha");
    EXPECT_EQ(Le32(r.bytes, 14 + 16), 1u);
    EXPECT_EQ(Fixed(r.bytes, 14 + 20, 15), "Devs");
    EXPECT_EQ(r.bytes[14 + 40], 12);
    EXPECT_EQ(static_cast<int32_t>(Le32(r.bytes, 14 + 64)), 101);
    // Life 750 of 1,000, energy 300 of 600, stamina 200 of 800; experience 4,000 of 10,000;
    // money 1,000; job grade 2 without the asc layout; the craft values behind the experience.
    std::map<int, Packet> records;
    // The order is part of the check, since packets are taken one by one. Each is kept by its
    // opcode so that the values can be compared after the loop.
    for (auto [opcode, size] :
         {std::pair{105, 30}, {106, 40}, {107, 666}, {108, 84}, {126, 2}}) {
        r = h.Game(a);
        EXPECT_EQ(r.opcode, opcode);
        EXPECT_EQ(r.id, id_a);
        EXPECT_EQ(r.size, size) << opcode;
        records[r.opcode] = r;
    }
    // The three current values come first and their maxima follow in the same order, so life 750
    // at 10 belongs to 1,000 at 22.
    for (auto [at, value] : {std::pair{10, 750u}, {14, 300u}, {18, 200u}, {22, 1000u},
                             {26, 600u}, {30, 800u}})
        EXPECT_EQ(Le32(records[105].bytes, at), value) << at;
    EXPECT_EQ(Le32(records[106].bytes, 6), 4000u);
    EXPECT_EQ(Le32(records[106].bytes, 14), 10000u);
    // 1,000 is 0x03E8 and the low byte comes first, which puts 0xE8 at the start of the record.
    EXPECT_EQ(records[108].bytes[6 + 0], 0xE8);  // money 1000
    EXPECT_EQ(records[126].bytes[6], 2);
    EXPECT_EQ(records[126].bytes[7], 0);
    r = h.Game(a);
    EXPECT_EQ(r.opcode, 6);
    EXPECT_EQ(Le32(r.bytes, 6), 1u);
    // Telling the server that the client is ready brings three packets in a fixed order: 32, 128
    // and 8209. They must be read here, or the later reads for this client would meet them
    // instead.
    a.SendGame(32, {});
    EXPECT_EQ(h.Game(a).opcode, 32);
    r = h.Game(a);
    EXPECT_EQ(r.opcode, 128);
    EXPECT_EQ(Le32(r.bytes, 6), 10800u);
    EXPECT_EQ(h.Game(a).opcode, 8209);  // the question the client answers at once

    b.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    EXPECT_EQ(h.Game(b).opcode, 214);
    r = h.Game(b);
    ASSERT_EQ(r.opcode, 100);
    ASSERT_EQ(Le32(r.bytes, 6), 2u);  // own record first, then the one already there
    EXPECT_EQ(Fixed(r.bytes, 14, 16), "Bravo");
    // One 276-byte record further on: the second entry's id is at 290 and its record at 294.
    EXPECT_EQ(Le32(r.bytes, 14 + 276), id_a);
    EXPECT_EQ(Fixed(r.bytes, 18 + 276, 16), "Alpha");
    // Takes the packets between 100 and 6 off the stream, so that the next read meets 6.
    ExpectOwnRecords(h, b);
    EXPECT_EQ(h.Game(b).opcode, 6);
    r = h.Game(a);  // the newcomer appears to the first player
    ASSERT_EQ(r.opcode, 100);
    // The player already there gets only the newcomer, not the whole list again.
    EXPECT_EQ(Le32(r.bytes, 10), id_b);

    // A plain line is cut after its text; a whole-size request may leave the length byte 0.
    struct ChatCase {
        Bytes payload;
        const char* text;
    };
    // The request has the layout of the reply: a type byte, 21 bytes for the name, the length at
    // 28 and the text from 29. With length 0 the text runs to its terminator, so "whole line" goes
    // out with length 10; with length 2, "cut" becomes "cu".
    const ChatCase chats[] = {
        {Wire().u8(0).zeros(21).u8(5).fixed("hello", 5).b, "hello"},
        {Wire().u8(0).zeros(21).u8(0).fixed("whole line", 128).zeros(13).b, "whole line"},
        {Wire().u8(0).zeros(21).u8(2).fixed("cut", 3).b, "cu"},
    };
    for (const ChatCase& chat : chats) {
        // The size field says 164 for all three, though the first payload has only 28 bytes. Such
        // a short frame must be accepted.
        a.SendGame(8, chat.payload, 0, 164);
        // The sender gets its own line back too, so both clients have to read it or it would stay
        // in the way of later checks.
        for (TestClient* c : {&a, &b}) {
            r = h.Game(*c);
            ASSERT_EQ(r.opcode, 102);
            EXPECT_EQ(r.id, id_a);
            EXPECT_EQ(r.size, 164);
            // The request left the name empty; the server fills it in from the sender's character.
            EXPECT_EQ(Fixed(r.bytes, 7, 21), "Alpha");
            EXPECT_EQ(r.bytes[28], std::string(chat.text).size());
            EXPECT_EQ(Fixed(r.bytes, 29, 128), chat.text);
        }
    }

    Wire move;
    move.u8(0)
        .zeros(3)
        .f32(10)
        .f32(20)
        .f32(-30)
        .f32(1)
        .f32(20)
        .f32(2)
        .u32(257)
        .f32(33)
        .u16(0xFFFF)
        .u16(0);
    b.SendGame(7, move.b, id_b);
    r = h.Game(a);
    ASSERT_EQ(r.opcode, 101);
    EXPECT_EQ(r.id, id_b);
    // The client sent 0 here, so this byte is set by the server, while the position is passed on
    // as it came.
    EXPECT_EQ(r.bytes[6], 2);  // walk
    EXPECT_EQ(LeF32(r.bytes, 10), 10.0f);
    EXPECT_EQ(LeF32(r.bytes, 18), -30.0f);
    EXPECT_EQ(LeF32(r.bytes, 22), 1.0f);
    EXPECT_EQ(Le32(r.bytes, 34), 257u);
    // Only required to be positive; the 33 in the request need not come back.
    EXPECT_GT(LeF32(r.bytes, 38), 0.0f);
    EXPECT_EQ(Le16(r.bytes, 42), 0xFFFF);
    EXPECT_TRUE(h.Quiet(b));  // not echoed to the mover
    // A destination outside the world is not passed on.
    Wire far;
    // The x of 20,000 is what puts this destination outside; the other player must hear nothing of
    // it.
    far.u8(0).zeros(3).f32(20000).f32(0).f32(0).f32(0).f32(0).f32(0).u32(0).f32(1).u16(0xFFFF).u16(
        0);
    b.SendGame(7, far.b, id_b);
    EXPECT_TRUE(h.Quiet(a));
    // The mover's first step cost it life (600 of 1,000) and brought experience (4,500), once.
    std::map<int, int> seen;
    // Other packets may lie in between, so up to eight are read. The loop ends at the first 106,
    // which means the 105 has to come before it.
    for (int i = 0; i < 8 && !seen.count(106); ++i) {
        r = h.Game(b);
        ++seen[r.opcode];
        if (r.opcode == 105) {
            // Players enter with life 750 and experience 4,000, so the step takes 150 life and
            // adds 500 experience.
            EXPECT_EQ(Le32(r.bytes, 10), 600u);
        } else if (r.opcode == 106) {
            EXPECT_EQ(Le32(r.bytes, 6), 4500u);
        }
    }
    EXPECT_EQ(seen[105], 1);
    EXPECT_EQ(seen[106], 1);

    h.Unwatch(b);
    b.Close();
    r = h.Game(a);
    // Packet 99 carries a count and then the ids of those who left.
    ASSERT_EQ(r.opcode, 99);
    EXPECT_EQ(Le32(r.bytes, 6), 1u);
    EXPECT_EQ(Le16(r.bytes, 10), id_b);
}

// A client that sends nonsense is dropped; the server goes on serving the others.
TEST(DevServerRobustness, BadClientsAreDroppedAndOthersServed) {
    struct Case {
        const char* name;
        bool login;
        Bytes bytes;
        bool hang_up;  // the client hangs up after sending
    };
    // A frame without payload has 12 bytes; cutting it to 5 leaves the marker, the length and one
    // byte of the body, so the server is still waiting when the client goes.
    Bytes half = TestClient::Frame(0, 16, {});
    half.resize(5);
    Bytes login_half = Wire().u16(0x8050).u16(40).text("TEST").b;
    // A complete and correct login. The client hangs up at once, so the server may find nobody
    // there when it answers.
    Bytes login_request =
        Wire().u16(0x8050).u16(static_cast<uint32_t>(LoginBody("TEST", kTestDigest).size())).b;
    Bytes body = LoginBody("TEST", kTestDigest);
    login_request.insert(login_request.end(), body.begin(), body.end());
    // The lengths are wrong in both directions: far too large, or 0 where a body has at least 6
    // bytes. The cut text announces 50 characters in a body of 4 bytes, which is only found when
    // the body is read.
    const Case cases[] = {
        {"garbage", false, {'G', 'E', 'T', ' ', '/'}, false},
        {"absurd length", false, {0xAA, 0x55, 0xFF, 0xFF, 0, 0}, false},
        {"length zero", false, {0xAA, 0x55, 0x00, 0x00}, false},
        {"wrong end marker", false, {0xAA, 0x55, 6, 0, 0, 0, 16, 0, 0, 0, 0x00, 0x00}, false},
        {"half frame, then gone", false, half, true},
        {"login: absurd length", true, Wire().u16(0x8050).u16(0xFFFF).b, false},
        {"login: half a request, then gone", true, login_half, true},
        {"login: request with a cut text", true, Wire().u16(0x8050).u16(4).u16(50).u16(0).b, false},
        {"login: disconnect mid-login", true, login_request, true},
    };
    // One server goes through all the cases, so harm done by one client would show up in the cases
    // after it.
    Harness h;
    for (const Case& c : cases) {
        TestClient bad(c.login ? h.server().login_port() : h.server().game_port());
        h.Watch(bad);
        // Without this wait the later check for 0 connections could pass before the server had
        // even accepted the client.
        h.Pump([&] { return h.server().connection_count() == 1; });
        bad.SendRaw(c.bytes);
        // There are two ways out: either the client leaves by itself, or the server has to close
        // the connection, which the client sees as the end of the stream.
        if (c.hang_up) {
            h.Unwatch(bad);
            bad.Close();
        } else {
            EXPECT_TRUE(h.Pump([&] { return bad.eof(); })) << c.name << ": not dropped";
            h.Unwatch(bad);
        }
        EXPECT_TRUE(h.Pump([&] { return h.server().connection_count() == 0; })) << c.name;

        {
            // The next client walks the whole road through both servers, so a fault left in either
            // of them is noticed.
            TestClient good(h.server().game_port());
            h.Watch(good);
            EXPECT_NE(EnterGameServer(h, good, "TEST"), 0) << c.name << ": next client not served";
            h.Unwatch(good);
        }
        // The count has to be back at 0 because the next pass waits for exactly 1.
        EXPECT_TRUE(h.Pump([&] { return h.server().connection_count() == 0; })) << c.name;
    }
}

}  // namespace
}  // namespace devserver_test
