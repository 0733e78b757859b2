// Formats of the development server: digests, the account file, cutting requests, bundles,
// readable log lines, scenario scripts and the command line.
#include "devserver/Protocol.h"

#include <gtest/gtest.h>
#include <lzf.h>

#include <string>

#include "TestClient.h"
#include "devserver/Accounts.h"
#include "devserver/Md5.h"
#include "devserver/Options.h"
#include "devserver/Scenario.h"

namespace devserver_test {
namespace {

using devserver::CutResult;

// MD5 works on 64-byte blocks and appends one marker byte and an 8-byte length. With 55 bytes of
// input this just fills one block (55 + 1 + 8 = 64), 56 bytes spill into a second, and 64 bytes
// fill one block and leave the padding to the next. The 80-digit input covers data that itself
// runs over a block.
TEST(DevServerMd5, KnownDigests) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // Lengths around the padding boundary.
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {"TEST", kTestDigest},
    };
    // The message on failure gives the input's length, which tells the long runs of one letter
    // apart.
    for (const Case& c : cases)
        EXPECT_EQ(devserver::Md5Hex(c.input), c.digest) << c.input.size();
}

// Names are matched without regard to case, but the account found keeps the spelling of the file:
// a search for "test" gives "TEST".
TEST(DevServerAccounts, LoadsAndFindsWithoutCase) {
    devserver::AccountStore store;
    std::string error;
    ASSERT_TRUE(store.LoadText(kAccounts, &error)) << error;
    EXPECT_EQ(store.size(), 2u);
    const devserver::Account* a = store.Find("test");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name, "TEST");
    EXPECT_EQ(a->second_md5, "e10adc3949ba59abbe56e057f20f883e");
    const devserver::Account* b = store.Find("NoPin");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->password_md5, kTestDigest);  // stored lower-case
    // The second password is optional; an account without one is loaded with an empty digest.
    EXPECT_TRUE(b->second_md5.empty());
    EXPECT_EQ(store.Find("nobody"), nullptr);
    EXPECT_TRUE(devserver::DigestEquals("abcdef", "abcdef"));
    // The comparison is exact, so both sides have to be in lower case already. The loader does
    // this for stored digests.
    EXPECT_FALSE(devserver::DigestEquals("ABCDEF", "abcdef"));  // digests are lower-case hex
    EXPECT_FALSE(devserver::DigestEquals("abcdef", "abcdee"));
    EXPECT_FALSE(devserver::DigestEquals("abc", "abcd"));
}

TEST(DevServerAccounts, RejectsBadLinesWithTheirNumber) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"A 1234\n", "line 1: password"},
        {"\n# x\nA 033bd94b1168d7e4f0d644c3c95e35bf zz\n", "line 3: second password"},
        {"A 033bd94b1168d7e4f0d644c3c95e35bf 033bd94b1168d7e4f0d644c3c95e35bf x\n",
         "line 1: too many"},
        {"a 033bd94b1168d7e4f0d644c3c95e35bf\nA 033bd94b1168d7e4f0d644c3c95e35bf\n",
         "line 2: account listed twice"},
    };
    for (const Case& c : cases) {
        // A new store for each case, so that an account from an earlier text can't count as a
        // duplicate.
        devserver::AccountStore store;
        std::string error;
        EXPECT_FALSE(store.LoadText(c.text, &error)) << c.text;
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix and leaves the rest of the message free.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

// The cutter must tell an incomplete frame, which may still become valid with more bytes, from one
// that can't. The first gives kNeedMore and the caller waits; the second gives kBad at once.
TEST(DevServerFraming, CutsGameFrames) {
    // An empty frame is 12 bytes: a 2-byte start marker, a 2-byte length, the 6-byte packet header
    // and a 2-byte end marker.
    Bytes frame = TestClient::Frame(0, 16, {});
    Bytes two = frame;
    Bytes second = TestClient::Frame(7, 8, Wire().u8(1).u8(2).b);
    // The second frame has to stay in the buffer: the cut of these 26 bytes still consumes only
    // the first 12.
    two.insert(two.end(), second.begin(), second.end());
    Bytes bad_end = frame;
    bad_end.back() = 0;
    struct Case {
        const char* name;
        Bytes bytes;
        CutResult result;
        size_t consumed;
    };
    // The length counts the packet with its 6-byte header, so 5 is the largest value that is too
    // short. A length of 0xFFFF is refused from the first four bytes, without waiting for 65535
    // more. Half a marker is not an error yet, since the other half may come with the next read.
    const Case cases[] = {
        {"one frame", frame, CutResult::kPacket, 12},
        {"two frames cut one at a time", two, CutResult::kPacket, 12},
        {"empty", {}, CutResult::kNeedMore, 0},
        {"half a marker", {0xAA}, CutResult::kNeedMore, 0},
        {"header only", Bytes(frame.begin(), frame.begin() + 4), CutResult::kNeedMore, 0},
        {"no end marker yet", Bytes(frame.begin(), frame.end() - 1), CutResult::kNeedMore, 0},
        {"garbage", {'h', 'e', 'l', 'l', 'o'}, CutResult::kBad, 0},
        {"second marker byte wrong", {0xAA, 0x00, 0x06, 0x00}, CutResult::kBad, 0},
        {"length zero", {0xAA, 0x55, 0x00, 0x00}, CutResult::kBad, 0},
        {"shorter than a header", {0xAA, 0x55, 0x05, 0x00}, CutResult::kBad, 0},
        {"absurd length", {0xAA, 0x55, 0xFF, 0xFF}, CutResult::kBad, 0},
        {"wrong end marker", bad_end, CutResult::kBad, 0},
    };
    for (const Case& c : cases) {
        Bytes packet;
        size_t consumed = 0;
        std::string why;
        CutResult r =
            devserver::CutGameFrame(c.bytes.data(), c.bytes.size(),
                                    devserver::game::kMaxRequestPacket, &packet, &consumed, &why);
        EXPECT_EQ(r, c.result) << c.name;
        if (r == CutResult::kPacket) {
            EXPECT_EQ(consumed, c.consumed) << c.name;
            // The packet is handed over without markers and length, so its opcode is at 2, after
            // the id.
            EXPECT_EQ(Le16(packet, 2), 16) << c.name;
        }
        if (r == CutResult::kBad) {
            EXPECT_FALSE(why.empty()) << c.name;
        }
    }
}

// Session messages have no markers: a 2-byte opcode, a 2-byte body length and the body. The first
// message here takes 4 bytes and the second 5.
TEST(DevServerFraming, CutsSessionMessagesByLength) {
    Bytes two = Wire().u16(0x8016).u16(0).u16(0x804C).u16(1).u8(2).b;
    Bytes packet;
    size_t consumed = 0;
    std::string why;
    ASSERT_EQ(devserver::CutSessionPacket(two.data(), two.size(), 2042, &packet, &consumed, &why),
              CutResult::kPacket);
    EXPECT_EQ(consumed, 4u);
    // The caller moves on by the consumed count, here 4, to reach the next message.
    ASSERT_EQ(
        devserver::CutSessionPacket(two.data() + 4, two.size() - 4, 2042, &packet, &consumed, &why),
        CutResult::kPacket);
    EXPECT_EQ(packet, Bytes(two.begin() + 4, two.end()));
    // The header is complete and announces one byte of body, which is not in the 4 bytes given.
    EXPECT_EQ(devserver::CutSessionPacket(two.data() + 4, 4, 2042, &packet, &consumed, &why),
              CutResult::kNeedMore);
    // A length over the limit of 2042 fails on the header alone, before any of the body has come.
    Bytes huge = Wire().u16(0x8050).u16(0xFFFF).b;
    EXPECT_EQ(devserver::CutSessionPacket(huge.data(), huge.size(), 2042, &packet, &consumed, &why),
              CutResult::kBad);
}

// A bundle is a 10-byte header and one compressed run of packets. The header holds the count, the
// opcode 192, the size, and the lengths after and before compression.
TEST(DevServerFraming, BundleInflatesToItsPackets) {
    std::vector<Bytes> packets = {
        Wire().u16(5).u16(17).u16(3).u8(1).u8(2).u8(3).b,
        Wire().u16(5).u16(6).u16(4).i32(1).b,
        Wire().u16(0).u16(32).u16(0).b,
    };
    Bytes bundle = devserver::MakeBundle(packets);
    ASSERT_GE(bundle.size(), 10u);
    EXPECT_EQ(Le16(bundle, 0), 3);    // count
    EXPECT_EQ(Le16(bundle, 2), 192);  // opcode
    size_t c_len = Le16(bundle, 6), o_len = Le16(bundle, 8);
    // The size field covers what follows the 6-byte packet header: the two length fields, 4 bytes,
    // and the compressed data.
    EXPECT_EQ(Le16(bundle, 4), 4 + c_len);
    EXPECT_EQ(bundle.size(), 10 + c_len);
    // The three packets are 9, 10 and 6 bytes long, so 25 bytes should come out. lzf_decompress
    // returns the number of bytes written, or 0 on failure, so comparing with the length in the
    // header covers both.
    Bytes plain(o_len);
    ASSERT_EQ(lzf_decompress(bundle.data() + 10, static_cast<unsigned>(c_len), plain.data(),
                             static_cast<unsigned>(o_len)),
              o_len);
    Bytes expected;
    for (const Bytes& p : packets)
        expected.insert(expected.end(), p.begin(), p.end());
    EXPECT_EQ(plain, expected);
    // Without packets there is no bundle at all, not even a header.
    EXPECT_TRUE(devserver::MakeBundle({}).empty());
}

// Each line is checked from both sides: the message is still recognisable, and the secret in it is
// absent. A check for absence alone would also pass on an empty line.
TEST(DevServerLogLines, NameFieldsAndHideSecrets) {
    Bytes login = Wire().u16(0x8050).u16(0).text("TEST").text(kTestDigest).zeros(16).b;
    std::string line = devserver::DescribeSessionPacket(login);
    EXPECT_NE(line.find("LOGIN"), std::string::npos) << line;
    EXPECT_NE(line.find("account=\"TEST\""), std::string::npos) << line;
    EXPECT_NE(line.find("password=<hidden>"), std::string::npos) << line;
    // The digest counts as a secret as well, since it is what the client sends in place of the
    // password.
    EXPECT_EQ(line.find(kTestDigest), std::string::npos) << line;

    Bytes check = Wire().u16(0x8048).u16(0).text("123456").b;
    EXPECT_EQ(devserver::DescribeSessionPacket(check).find("123456"), std::string::npos);

    // The body is 12 + 16 + 4 + 16 = 48 bytes, as the size field says. The password stands in the
    // 16 bytes after the three numbers.
    Bytes del = Wire()
                    .u16(0)
                    .u16(30)
                    .u16(48)
                    .i32(227)
                    .i32(1)
                    .i32(0)
                    .fixed("654321", 16)
                    .i32(0)
                    .fixed("Hero", 16)
                    .b;
    line = devserver::DescribeGamePacket(del);
    EXPECT_NE(line.find("DELETE_CHARACTER"), std::string::npos) << line;
    EXPECT_EQ(line.find("654321"), std::string::npos) << line;

    // A plain chat line comes cut after its text.
    Bytes chat = Wire().u16(0).u16(8).u16(164).u8(0).zeros(21).u8(2).fixed("hi", 2).b;
    line = devserver::DescribeGamePacket(chat);
    EXPECT_NE(line.find("text=\"hi\""), std::string::npos) << line;
    EXPECT_EQ(line.find("short"), std::string::npos) << line;
}

// A line with a trigger opens a block and the action lines below it belong to that block until the
// next trigger. The script uses each form once, so the checks after it go by position.
TEST(DevServerScenario, ParsesBlocksAndActions) {
    devserver::Scenario s;
    std::string error;
    ASSERT_TRUE(
        s.ParseText("# test\n"
                    "after-connect\n"
                    "  send-raw AA55 0000\n"
                    "on 0x10 once\n"
                    "  coalesce\n  reply\n  send 17 id=own size=3 u8:255 str4:ab i32:-1\n"
                    "  split-at 10\n  wait 50\n  flush\n  drop\n"
                    "on login 0x8050\n"
                    "  send 0x8001 u16:23 text:Closed\n"
                    "on 5\n  zone-move\n  zone-move 127.0.0.1 4000\n",
                    &error))
        << error;
    ASSERT_EQ(s.blocks.size(), 4u);
    EXPECT_EQ(s.blocks[0].trigger, devserver::TriggerKind::kConnect);
    // Spaces between hex groups only separate them; the bytes are joined into one run.
    EXPECT_EQ(s.blocks[0].actions[0].bytes, (Bytes{0xAA, 0x55, 0, 0}));
    // Opcodes may be written in hex or decimal: 0x10 is 16, and a later block uses a plain 5.
    EXPECT_EQ(s.blocks[1].opcode, 16);
    EXPECT_TRUE(s.blocks[1].once);
    ASSERT_EQ(s.blocks[1].actions.size(), 7u);
    const devserver::ScenarioAction& send = s.blocks[1].actions[2];
    EXPECT_TRUE(send.id_is_own);
    // The size is kept as written, 3, although the body built below has 9 bytes. A script can thus
    // send a size that does not match its body.
    EXPECT_EQ(send.size_field, 3);
    // The number in str4 is a fixed width, so "ab" is filled up with two zero bytes. The -1
    // becomes four bytes of 0xFF.
    EXPECT_EQ(send.bytes, (Bytes{255, 'a', 'b', 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    // The word "login" before the opcode selects a different trigger kind from a bare number.
    EXPECT_EQ(s.blocks[2].trigger, devserver::TriggerKind::kLoginOpcode);
    EXPECT_EQ(s.blocks[2].actions[0].bytes, Wire().u16(23).text("Closed").b);
    // With a host and a port the port lands in the action's number; the same action without
    // arguments is valid too.
    EXPECT_EQ(s.blocks[3].actions[1].number, 4000u);
}

// Every text fails for a single reason, so a rule that is dropped from the parser shows up as one
// failing case. The message has to start with the line, but its wording is free.
TEST(DevServerScenario, ReportsTheLineOfAnError) {
    const char* cases[] = {
        "reply\n",                         // action before a block
        "on 16\n  send 17 u8:300\n",       // value out of range
        "on 16\n  wait\n",                 // missing number
        "on banana\n",                     // bad trigger
        "on 16\n  send-raw XYZ\n",         // bad hex
        "on 16\n  zone-move 127.0.0.1\n",  // host without port
        "on 16\n  frobnicate\n",           // unknown action
        "on 16\n  send 17 q32:1\n",        // unknown field type
    };
    for (const char* text : cases) {
        devserver::Scenario s;
        std::string error;
        EXPECT_FALSE(s.ParseText(text, &error)) << text;
        EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
    }
}

// Port 0 is an accepted value and differs from the default of -1 for the zone port, so the two
// must not be treated alike.
TEST(DevServerOptions, ParsesPortsAndRejectsBadValues) {
    devserver::CommandLine cl;
    std::string error;
    ASSERT_TRUE(devserver::ParseArguments(
        {"--login-port", "0", "--game-port", "7000", "--zone-port", "0", "--scenario", "s.txt"},
        &cl, &error))
        << error;
    EXPECT_EQ(cl.server.login_port, 0);
    EXPECT_EQ(cl.server.game_port, 7000);
    EXPECT_EQ(cl.server.zone_port, 0);
    EXPECT_EQ(cl.scenario, "s.txt");
    devserver::CommandLine defaults;
    EXPECT_EQ(defaults.server.zone_port, -1);  // no second game server unless asked
    // In order: a port above 65535, a value that is not a number, an option without its value, and
    // an unknown option.
    const std::vector<std::vector<std::string>> bad = {
        {"--login-port", "70000"}, {"--game-port", "x"}, {"--login-port"}, {"--bogus", "1"}};
    for (const auto& args : bad) {
        // A fresh result for each list keeps values of an earlier one out.
        devserver::CommandLine c;
        EXPECT_FALSE(devserver::ParseArguments(args, &c, &error)) << args[0];
    }
}

}  // namespace
}  // namespace devserver_test
