/*
 * Checks AES against known single-block vectors, then server message decryption by its return
 * values, and last the packet opcode that acts on a decrypted message. The fixture builds each
 * message with EncryptServerMessage; the tests then cut it or overwrite header bytes before
 * DecryptServerMessage reads it. Net settings and hooks are shared process state, so the fixture
 * resets them on both sides of a test. The opcode test goes through Receive and sees the outcome
 * only as strings in the recording hooks.
 */
#include "net/EncryptedMessage.h"

#include <gtest/gtest.h>

#include "NetTestUtil.h"
#include "fakes/NetFakeHooks.h"
#include "fakes/RecordingObject.h"
#include "net/Aes.h"
#include "net/NetSettings.h"
#include "net/PacketDispatcher.h"
#include "platform/base/Clock.h"

using namespace nettest;

namespace {

// Takes two digits at a time, so "69c4" gives 0x69, 0xc4. A single digit left at the end is
// dropped, since the loop needs both s[0] and s[1].
Bytes Hex(const char* s) {
    Bytes b;
    for (; s[0] && s[1]; s += 2)
        b.push_back(static_cast<uint8_t>(std::stoi(std::string(s, 2), nullptr, 16)));
    return b;
}

TEST(AesTest, Fips197Vectors) {
    struct Case {
        int keyBytes;
        const char* cipher;
    };
    // One plaintext and three key lengths; only the expected block differs between the cases.
    const Case cases[] = {{16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
                          {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
                          {32, "8ea2b7ca516745bfeafc49904b496089"}};
    const Bytes plain = Hex("00112233445566778899aabbccddeeff");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyBytes);
        Bytes key(static_cast<size_t>(c.keyBytes));
        // The key is the byte sequence 0, 1, 2 and so on up to keyBytes - 1, so it needs no
        // literal of its own.
        for (int i = 0; i < c.keyBytes; ++i)
            key[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        Aes aes;
        ASSERT_TRUE(aes.SetKey(key.data(), c.keyBytes));
        uint8_t out[16], back[16];
        aes.EncryptBlock(plain.data(), out);
        EXPECT_EQ(Bytes(out, out + 16), Hex(c.cipher));
        aes.DecryptBlock(out, back);
        EXPECT_EQ(Bytes(back, back + 16), plain);
    }
    // Any length but 16, 24 or 32 is no AES key. The 16 bytes of plain are enough to back the 15
    // claimed here.
    Aes aes;
    EXPECT_FALSE(aes.SetKey(plain.data(), 15));
}

class EncryptedTest : public ::testing::Test {
protected:
    // The reset has to come before SetNetHooks, or it would take the fake out again.
    void SetUp() override {
        ResetNetSettings();
        fakes::ResetFrameworkState();
        ResetNetHooksForTests();
        SetNetHooks(&hooks);
    }
    // The hooks object is a member of the fixture and dies after this, so the global hook must let
    // go of it first.
    void TearDown() override {
        ResetNetSettings();
        ResetNetHooksForTests();
    }
    // The 64 spare bytes cover the 40-byte name field and the padding to a full 16-byte block. A
    // failure is reported with EXPECT because ASSERT cannot be used in a function that returns a
    // value; the size is then held at 0 so a negative n does not become a huge size_t.
    Bytes Encrypt(const std::string& name, const Bytes& data) {
        Bytes out(kEncryptedHeaderSize + data.size() + 64);
        const int n = EncryptServerMessage(out.data(), static_cast<int>(out.size()), name.data(),
                                           static_cast<int>(name.size()), data.data(),
                                           static_cast<int>(data.size()));
        EXPECT_GT(n, 0);
        out.resize(static_cast<size_t>(n > 0 ? n : 0));
        return out;
    }
    // The length sits in the last two header bytes, low byte first: 1000 is stored as 0xE8, 0x03.
    static void SetPlainLength(Bytes& m, uint16_t l) {
        m[56] = static_cast<uint8_t>(l);
        m[57] = static_cast<uint8_t>(l >> 8);
    }
    fakes::NetFakeHooks hooks;
};

TEST_F(EncryptedTest, DecryptCases) {
    const Bytes data = Filled(20, 0x5A);
    Bytes good = Encrypt("player1", data);
    Bytes empty = good;
    empty[0] = 0;
    Bytes smallL = good;
    SetPlainLength(smallL, 10);
    Bytes bigL = good;
    SetPlainLength(bigL, 1000);
    // The header is 58 bytes long, so this copy ends exactly where the ciphertext would start.
    Bytes exact(good.begin(), good.begin() + 58);
    Bytes seventeen(good.begin(), good.begin() + 58 + 17);
    // Forty characters fill the whole name field and leave no room for a zero, so the reader must
    // stop at the field's end.
    Bytes unterminated = Encrypt(std::string(40, 'n'), data);
    struct Case {
        const char* name;
        Bytes message;
        int expected;
    };
    // The 40-byte name and 20 data bytes make 60, padded to 64 bytes of ciphertext. A claimed
    // length of 1000 is therefore cut to 64, and 64 - 40 = 24 is returned. Seventeen bytes count
    // as two blocks, and 32 - 40 gives -8.
    const Case cases[] = {
        {"round trip", good, 20},
        {"shorter than the header", Bytes(good.begin(), good.begin() + 57), 0},
        {"empty name", empty, -2},
        {"plain length too small for the blocks", smallL, -1},
        {"plain length beyond the blocks", bigL, 64 - 40},
        {"no ciphertext", exact, -3},
        {"40-character name without terminator", unterminated, 20},
        {"17 ciphertext bytes are two blocks", seventeen, 32 - 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(100, 0);
        EXPECT_EQ(DecryptServerMessage(out.data(), static_cast<int>(out.size()), c.message.data(),
                                       static_cast<int>(c.message.size())),
                  c.expected);
        // Only the results of 20 carry exactly the original payload; the 24 of the oversized
        // length also includes padding.
        if (c.expected == 20) {
            EXPECT_EQ(Bytes(out.begin(), out.begin() + 20), data);
        }
    }
}

// A failed decryption says so on stderr with the name, the decrypted start and the name length;
// the server's bytes are shown only as printable characters.
TEST_F(EncryptedTest, FailedDecryptionSaysSoOnStderr) {
    Bytes wrong = Encrypt("player1", Filled(20, 0x5A));
    wrong[1] = ' ';  // the key no longer matches the name inside
    Bytes out(100, 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(DecryptServerMessage(out.data(), static_cast<int>(out.size()), wrong.data(),
                                   static_cast<int>(wrong.size())),
              -3);
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::string head = "Message decrypt fail, userName=p ayer1(";
    const std::string tail = ") namelen=7\n";
    // Without this check the subtraction for the tail below could wrap around on a short line.
    ASSERT_GE(said.size(), head.size() + tail.size());
    EXPECT_EQ(said.substr(0, head.size()), head);
    EXPECT_EQ(said.substr(said.size() - tail.size()), tail);
    // The text between the brackets comes from a wrong key and cannot be predicted, so it is
    // checked only for being printable. The last character is left out because it is the newline.
    for (size_t i = 0; i + 1 < said.size(); ++i)
        EXPECT_TRUE(said[i] >= 0x20 && said[i] < 0x7F) << i;
}

TEST_F(EncryptedTest, KeyFillerIsASetting) {
    Bytes m = Encrypt("ab", Bytes{1, 2, 3, 4});
    uint8_t out[16];
    EXPECT_EQ(DecryptServerMessage(out, 16, m.data(), static_cast<int>(m.size())), 4);
    // The message m was made with the previous filler, so the same bytes now fail with -3, while
    // m2, made after the change, decrypts again.
    GetNetSettings().aesKeyFiller = 0x20;
    EXPECT_EQ(DecryptServerMessage(out, 16, m.data(), static_cast<int>(m.size())), -3);
    Bytes m2 = Encrypt("ab", Bytes{1, 2, 3, 4});
    EXPECT_NE(m2, m);
    EXPECT_EQ(DecryptServerMessage(out, 16, m2.data(), static_cast<int>(m2.size())), 4);
    // An output too small for the payload is a failure, not an overrun.
    EXPECT_EQ(DecryptServerMessage(out, 3, m2.data(), static_cast<int>(m2.size())), -1);
}

Bytes Ints(std::initializer_list<int32_t> v) {
    Bytes b;
    for (int32_t x : v)
        U32(b, static_cast<uint32_t>(x));
    return b;
}

// The first integer k is the index of the integer that holds the object id: {2, 7, 10500} picks
// 10500. The 1234 in the expected call is the time of the manual clock.
TEST_F(EncryptedTest, OpcodeMarksTheNamedNpc) {
    platform::base::ManualClock clock(1234);
    platform::base::ScopedClock use(clock);
    fakes::RecordingObject npc("npc", ObjectClassId::kNpc);
    npc.objectId = 10500;
    fakes::RecordingObject player("player", ObjectClassId::kPlayerCharacter);
    player.objectId = 42;
    auto packet = [&](const Bytes& ints, int sizeOverride = -1) {
        Bytes m = Encrypt("srv", ints);
        Bytes p = Packet(0, DispatchOpcode::kEncryptedMessage, m);
        // Bytes 4 and 5 hold the packet's size field, low byte first. Only the claim changes here;
        // the real number of bytes handed to Receive stays the same.
        if (sizeOverride >= 0) {
            p[4] = static_cast<uint8_t>(sizeOverride);
            p[5] = static_cast<uint8_t>(sizeOverride >> 8);
        }
        return p;
    };
    struct Case {
        const char* name;
        Bytes packet;
        bool marked;
    };
    // Each refused case breaks one condition: an index outside the integers, an id that is not an
    // NPC's, or a size field that does not fit the packet or the 58-byte header.
    const Case cases[] = {
        {"k = 2 names the third integer", packet(Ints({2, 7, 10500})), true},
        {"k = 0 names itself", packet(Ints({0})), false},
        {"k past the data", packet(Ints({5, 10500})), false},
        {"negative k", packet(Ints({-1, 10500})), false},
        {"object of another class", packet(Ints({1, 42})), false},
        {"size larger than the packet", packet(Ints({1, 10500}), 0x9000), false},
        {"size smaller than the header", packet(Ints({1, 10500}), 20), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hooks.calls.clear();
        Receive(c.packet.data(), static_cast<int>(c.packet.size()));
        if (c.marked) {
            EXPECT_EQ(hooks.calls, std::vector<std::string>{"MarkNpcChecked 10500 1234"});
        } else {
            EXPECT_TRUE(hooks.calls.empty());
        }
    }
}

}  // namespace
