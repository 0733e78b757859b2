// --chaos: the lying server's mutations of the game packets it sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "devserver/Chaos.h"
#include "devserver/Options.h"

namespace devserver_test {
namespace {

using devserver::Bytes;
using devserver::Chaos;
using devserver::ChaosKind;

// A game packet: id 7, the opcode, the body's size and the body.
Bytes Packet(uint16_t opcode, size_t body) {
    Bytes p = {7, 0, uint8_t(opcode), uint8_t(opcode >> 8), uint8_t(body), uint8_t(body >> 8)};
    // Neighbouring body bytes differ (1, 14, 27, ...), so moved or altered content shows in a
    // comparison. The value wraps at a byte: i = 20 gives 261, stored as 5.
    for (size_t i = 0; i < body; ++i)
        p.push_back(uint8_t(i * 13 + 1));
    return p;
}

// The outcome of one Pass call: the kind it reported and the packets to send in its place, in
// order. The list may be empty, or may also carry a packet kept back by the call before.
struct Passed {
    ChaosKind kind;
    std::vector<Bytes> out;
};

// One Chaos and one held slot serve the whole run, since a reordered packet waits in held until
// the next call and the draws go on from packet to packet. Each packet has its own opcode, 100 +
// i, so a late one can be told from its successor.
std::vector<Passed> PassAll(uint64_t seed, int share, int packets) {
    Chaos chaos(seed, share);
    std::optional<Bytes> held;
    std::vector<Passed> all;
    for (int i = 0; i < packets; ++i) {
        Passed p;
        p.out = chaos.Pass(Packet(uint16_t(100 + i), 20), &held, &p.kind);
        all.push_back(std::move(p));
    }
    return all;
}

TEST(DevServerChaos, EachKindChangesThePacketAsItSays) {
    const std::vector<Passed> all = PassAll(1, 100, 400);
    std::map<ChaosKind, int> seen;
    for (size_t i = 0; i < all.size(); ++i) {
        const Passed& p = all[i];
        const Bytes sent = Packet(uint16_t(100 + i), 20);
        // Only a reorder fills the held slot, and the very next call empties it, so looking one
        // packet back is enough.
        const bool heldBefore = i > 0 && all[i - 1].kind == ChaosKind::kReorder;
        // What a reorder before kept back comes last, unchanged.
        std::vector<Bytes> own = p.out;
        // The late packet is taken off before the switch, so each case judges just what became of
        // packet i. This holds for two reorders in a row too: the second call puts out packet i -
        // 1 alone, and own ends up empty.
        if (heldBefore) {
            ASSERT_FALSE(own.empty());
            EXPECT_EQ(own.back(), Packet(uint16_t(100 + i - 1), 20));
            own.pop_back();
        }
        ++seen[p.kind];
        SCOPED_TRACE(devserver::ChaosKindName(p.kind));
        switch (p.kind) {
            case ChaosKind::kNone:
                FAIL() << "every packet lies at share 100";
                break;
            case ChaosKind::kCut:
                ASSERT_EQ(own.size(), 1u);
                // A cut leaves a strict prefix: fewer bytes, none of them altered.
                EXPECT_LT(own[0].size(), sent.size());
                EXPECT_TRUE(std::equal(own[0].begin(), own[0].end(), sent.begin()));
                break;
            case ChaosKind::kLength:
                ASSERT_EQ(own.size(), 1u);
                ASSERT_EQ(own[0].size(), sent.size());
                // Bytes 4 and 5 hold the body's size. Everything before and after them must stay,
                // and so must the real length.
                EXPECT_TRUE(std::equal(sent.begin(), sent.begin() + 4, own[0].begin()));
                EXPECT_TRUE(std::equal(sent.begin() + 6, sent.end(), own[0].begin() + 6));
                break;
            case ChaosKind::kFlip:
                ASSERT_EQ(own.size(), 1u);
                ASSERT_EQ(own[0].size(), sent.size());
                EXPECT_TRUE(std::equal(sent.begin(), sent.begin() + 6, own[0].begin()))
                    << "the head stays";
                EXPECT_NE(own[0], sent);
                break;
            case ChaosKind::kRepeat:
                EXPECT_EQ(own, (std::vector<Bytes>{sent, sent}));
                break;
            case ChaosKind::kReorder:
                EXPECT_TRUE(own.empty()) << "kept back for the next";
                break;
            case ChaosKind::kDrop:
                EXPECT_TRUE(own.empty());
                break;
            // Opcode 147 does occur here, at i = 47, but with 26 bytes it is too short for a
            // trade's answer of 138; opcode 59 lies below the range 100 to 499.
            case ChaosKind::kResult:
                FAIL() << "no packet of this traffic has a result field";
                break;
            case ChaosKind::kShort:
                FAIL() << "no packet of this traffic is a monster's attack";
                break;
            case ChaosKind::kFloat:
                // The shift binds tighter than the or, so this is the little-endian opcode. 116
                // comes once, at i = 16, which is why kFloat has no place in the count after the
                // loop.
                EXPECT_EQ(sent[2] | sent[3] << 8, 116) << "only the move of this traffic";
                ASSERT_EQ(own.size(), 1u);
                EXPECT_EQ(own[0].size(), sent.size());
                break;
        }
    }
    // Were the 400 lies spread evenly over these six kinds, each would come about 66 times; 20
    // leaves wide room for the seed's luck.
    for (ChaosKind k : {ChaosKind::kCut, ChaosKind::kLength, ChaosKind::kFlip, ChaosKind::kRepeat,
                        ChaosKind::kReorder, ChaosKind::kDrop})
        EXPECT_GT(seen[k], 20) << devserver::ChaosKindName(k);
}

TEST(DevServerChaos, TheSeedAloneDecidesAndTheShareBoundsTheLies) {
    // Reduces a run to its kinds, so two runs can be compared by the decisions taken without
    // regard to the bytes.
    auto kinds = [](const std::vector<Passed>& all) {
        std::vector<ChaosKind> k;
        for (const Passed& p : all)
            k.push_back(p.kind);
        return k;
    };
    EXPECT_EQ(kinds(PassAll(5, 10, 2000)), kinds(PassAll(5, 10, 2000)));
    EXPECT_NE(kinds(PassAll(5, 10, 2000)), kinds(PassAll(6, 10, 2000)));
    int lies = 0;
    for (const Passed& p : PassAll(5, 10, 2000))
        lies += p.kind != ChaosKind::kNone;
    // Ten percent of 2000 packets is 200 lies; the bounds allow 80 either way. The seed is fixed,
    // so the count changes only when the drawing itself does.
    EXPECT_GT(lies, 120);
    EXPECT_LT(lies, 280);
    for (const Passed& p : PassAll(5, 0, 200)) {
        EXPECT_EQ(p.kind, ChaosKind::kNone);
        EXPECT_EQ(p.out.size(), 1u);
    }
}

// An item use's answer (59, 30 bytes): bag 1, slot 29, the item, the result byte (beside the keep
// flag 0x80), the count left and a value.
Bytes ItemUse(uint8_t result, size_t size = 30) {
    // The size counts the six head bytes, so the default gives a body of 24. The result byte sits
    // at packet offset 18, which a caller's shorter size must still cover.
    Bytes p = Packet(59, size - 6);
    p[6] = 1;
    p[7] = 29;
    p[18] = result;
    return p;
}

// A trade's answer (147, 138 bytes): the kind (1: a purchase) and the 32-bit result.
Bytes Trade(uint32_t kind, uint32_t result, size_t size = 138) {
    Bytes p = Packet(147, size - 6);
    // Both fields are written little-endian, the kind at offsets 6 to 9 and the result at 10 to
    // 13. The multiplication comes before the shift, so i = 1 takes bits 8 to 15.
    for (int i = 0; i < 4; ++i) {
        p[6 + i] = uint8_t(kind >> 8 * i);
        p[10 + i] = uint8_t(result >> 8 * i);
    }
    return p;
}

// Reads width bytes at packet offset at as a little-endian number, from the highest byte down: 11,
// 0, 0, 0 gives 11. Nothing checks the range, so at + width must lie within the packet, and width
// may be at most 4.
uint32_t Field(const Bytes& p, size_t at, size_t width) {
    uint32_t v = 0;
    for (size_t i = width; i-- > 0;)
        v = v << 8 | p[at + i];
    return v;
}

TEST(DevServerChaos, TheResultLieTurnsAnAnswerIntoAnotherRefusal) {
    // The refusals the client shows a text for: the item use's result byte (less its keep flag)
    // and a purchase's result.
    const std::vector<uint32_t> useRefusals = {12, 13, 14, 20, 21, 22, 77};
    const std::vector<uint32_t> buyRefusals = {10, 11, 12, 13, 14, 18, 19, 28};
    struct Case {
        const char* name;
        Bytes packet;
        size_t at, width;
        uint32_t kept;  // bits beside the result that stay
        const std::vector<uint32_t>* refusals;
    };
    const std::vector<Case> cases = {
        {"item use done", ItemUse(1), 18, 1, 0x80, &useRefusals},
        {"item use done, kept", ItemUse(0x81), 18, 1, 0x80, &useRefusals},
        {"item use refused already", ItemUse(13), 18, 1, 0x80, &useRefusals},
        {"item use, longer", ItemUse(1, 40), 18, 1, 0x80, &useRefusals},
        {"purchase done", Trade(1, 1), 10, 4, 0, &buyRefusals},
        {"purchase refused already", Trade(1, 11), 10, 4, 0, &buyRefusals},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t old = Field(c.packet, c.at, c.width);
        std::map<uint32_t, int> chosen;  // how often each value came
        // A fresh Chaos for each seed makes the packet the first answer it meets, which must lie
        // about its result even at a share of 5. With at most eight refusals to choose from, 200
        // seeds leave practically no chance of missing one.
        for (uint64_t seed = 1; seed <= 200; ++seed) {
            Chaos chaos(seed, 5);
            std::optional<Bytes> held;
            ChaosKind kind = ChaosKind::kNone;
            const std::vector<Bytes> out = chaos.Pass(c.packet, &held, &kind);
            ASSERT_EQ(kind, ChaosKind::kResult) << "the first answer with a result field";
            ASSERT_EQ(out.size(), 1u);
            ASSERT_EQ(out[0].size(), c.packet.size());
            const uint32_t now = Field(out[0], c.at, c.width);
            // The keep flag must survive the lie: an old byte of 0x81 splits into the flag 0x80
            // and the result 1, and only the 1 may change.
            EXPECT_EQ(now & c.kept, old & c.kept);
            EXPECT_NE(now & ~c.kept, old & ~c.kept) << "another result";
            ++chosen[now & ~c.kept];
            Bytes rest = out[0];
            // Putting the old result bytes back must restore the whole packet, which proves that
            // no other byte was touched.
            std::copy(c.packet.begin() + long(c.at), c.packet.begin() + long(c.at + c.width),
                      rest.begin() + long(c.at));
            EXPECT_EQ(rest, c.packet) << "only the result changes";
        }
        // The seed chooses among every other refusal, and only among them.
        std::set<uint32_t> expected(c.refusals->begin(), c.refusals->end()), seen;
        // An answer that is a refusal already cannot turn into itself: for an old result of 13,
        // six of the seven item use refusals remain. For a result of 1 this erases nothing.
        expected.erase(old & ~c.kept);
        for (const auto& [r, times] : chosen)
            seen.insert(r);
        EXPECT_EQ(seen, expected);
    }

    // Look-alikes the client reads no refusal from never get the result lie, even at share 100.
    const std::vector<std::pair<const char*, Bytes>> others = {
        {"item use too short", ItemUse(1, 29)},
        {"sale", Trade(2, 2)},
        {"purchase too short", Trade(1, 1, 137)},
        {"another opcode", Packet(58, 24)},
        {"a head only", Packet(59, 0)},
    };
    for (const auto& [name, packet] : others) {
        SCOPED_TRACE(name);
        // Each seed starts anew, so a look-alike counted as an answer would be the first one and
        // get the result lie at once. Other kinds of lie are allowed here.
        for (uint64_t seed = 1; seed <= 50; ++seed) {
            Chaos chaos(seed, 100);
            std::optional<Bytes> held;
            ChaosKind kind = ChaosKind::kNone;
            chaos.Pass(packet, &held, &kind);
            EXPECT_NE(kind, ChaosKind::kResult);
        }
    }
}

TEST(DevServerChaos, TheFirstAndEverySecondAnswerWithAResultFieldLieAboutIt) {
    // Traffic of answers with a result field among others; the answers lie about their result on
    // their turns whatever the share above 0, and take their chance of the other lies between.
    std::vector<Bytes> traffic;
    // Of the 300 packets 200 are answers, item uses and purchases by turns, and every third packet
    // is neither.
    for (int i = 0; i < 300; ++i)
        traffic.push_back(i % 3 == 0 ? ItemUse(1) : i % 3 == 1 ? Trade(1, 1) : Packet(101, 40));
    auto run = [&](uint64_t seed, int share) {
        Chaos chaos(seed, share);
        std::optional<Bytes> held;
        std::vector<Passed> all;
        for (const Bytes& p : traffic) {
            Passed passed;
            passed.out = chaos.Pass(p, &held, &passed.kind);
            all.push_back(std::move(passed));
        }
        return all;
    };
    for (int share : {1, 5, 100}) {
        SCOPED_TRACE(share);
        const std::vector<Passed> all = run(3, share);
        int answers = 0, otherLies = 0;
        for (size_t i = 0; i < traffic.size(); ++i) {
            const bool answer = i % 3 != 2;
            if (answer) {
                // Item uses and purchases share one count, and the packets between do not advance
                // it. So i = 0 is answer 0 and lies about its result, i = 1 is answer 1 and does
                // not, i = 2 is skipped, and i = 3 is answer 2 and lies again.
                EXPECT_EQ(all[i].kind == ChaosKind::kResult, answers % 2 == 0) << i;
                otherLies += answers % 2 == 1 && all[i].kind != ChaosKind::kNone;
                ++answers;
            } else {
                EXPECT_NE(all[i].kind, ChaosKind::kResult) << i;
            }
        }
        if (share == 100) {
            // 200 answers make 100 result lies and 100 others at this share.
            EXPECT_EQ(otherLies, answers / 2) << "between their turns they lie as any packet";
        }
    }
    for (const Passed& p : run(3, 0))
        EXPECT_EQ(p.kind, ChaosKind::kNone) << "share 0 tells no lie";
    // The same seed and the same traffic give the same lies, the result's values among them.
    auto outs = [](const std::vector<Passed>& all) {
        std::vector<std::vector<Bytes>> o;
        for (const Passed& p : all)
            o.push_back(p.out);
        return o;
    };
    EXPECT_EQ(outs(run(4, 5)), outs(run(4, 5)));
    EXPECT_NE(outs(run(4, 5)), outs(run(5, 5)));
}

// The floats of a monster's attack (x, y, z) and move (x, z, height), by their packet offsets.
std::vector<size_t> FloatsOf(uint16_t opcode) {
    // Offsets count from the start of the packet, head included. Every opcode but 8709 gets the
    // move's offsets, so call this only for 8709 and 116.
    return opcode == 8709 ? std::vector<size_t>{20, 24, 28} : std::vector<size_t>{12, 16, 20};
}

TEST(DevServerChaos, TheMonstersAttacksAndMovesLieAboutTheirLengthsAndFloatsOnTheirTurns) {
    // Bodies of honest floats (zeros), so that a float lie is the one float off the world.
    std::vector<Bytes> traffic;
    for (int i = 0; i < 300; ++i) {
        // A body of 28 makes packets of 34 bytes, enough for the attack's last float, which ends
        // at byte 32.
        Bytes p = Packet(i % 3 == 0 ? 8709 : i % 3 == 1 ? 116 : 101, 28);
        std::fill(p.begin() + 6, p.end(), 0);
        traffic.push_back(p);
    }
    std::map<ChaosKind, int> attackLies;
    for (int share : {1, 100}) {
        for (uint64_t seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE("share " + std::to_string(share) + " seed " + std::to_string(seed));
            Chaos chaos(seed, share);
            std::optional<Bytes> held;
            // Starts again with each Chaos, whose own count of turns begins anew with it.
            int aimed = 0;
            for (size_t i = 0; i < traffic.size(); ++i) {
                const Bytes& sent = traffic[i];
                const uint16_t opcode = uint16_t(sent[2] | sent[3] << 8);
                ChaosKind kind = ChaosKind::kNone;
                const std::vector<Bytes> out = chaos.Pass(sent, &held, &kind);
                if (opcode == 101) {
                    EXPECT_NE(kind, ChaosKind::kShort);
                    EXPECT_NE(kind, ChaosKind::kFloat);
                    continue;
                }
                // Attacks and moves share one count. It must advance before the skip below, or
                // every packet after the first would seem off its turn.
                const bool turn = aimed++ % 2 == 0;
                // Off its turn a packet may get any lie or none, a reorder included, so nothing is
                // asserted about it.
                if (!turn)
                    continue;
                ASSERT_FALSE(out.empty()) << i;
                // The packet's own lie comes first; one kept back by a reorder before may follow
                // it, so the number of packets is not checked.
                const Bytes& lie = out.front();
                if (opcode == 8709)
                    ++attackLies[kind];
                if (kind == ChaosKind::kShort) {
                    EXPECT_EQ(opcode, 8709) << "only an attack comes short";
                    // A short attack keeps at least its head and stays under kNpcAttackLeast; as a
                    // plain prefix it still names the full body size.
                    EXPECT_GE(lie.size(), 6u);
                    EXPECT_LT(lie.size(), devserver::kNpcAttackLeast);
                    EXPECT_TRUE(std::equal(lie.begin(), lie.end(), sent.begin()));
                    continue;
                }
                ASSERT_EQ(kind, ChaosKind::kFloat) << i;
                ASSERT_EQ(lie.size(), sent.size());
                int broken = 0;
                for (size_t at : FloatsOf(opcode)) {
                    float v;
                    std::memcpy(&v, lie.data() + at, 4);
                    // The comparison is negated so that NaN counts as broken too: every comparison
                    // with NaN is false, and a plain v > 10000 would let it pass.
                    broken += !(std::fabs(v) <= 10000.0f);
                }
                EXPECT_EQ(broken, 1) << "one float far past every map, or no number";
                int changed = 0;
                for (size_t b = 0; b < sent.size(); ++b)
                    changed += lie[b] != sent[b];
                // At most four, not exactly four, because a byte of the new float may be zero like
                // the old one: an infinity, 0x7F800000, would change just two.
                EXPECT_LE(changed, 4) << "nothing else changes";
            }
        }
    }
    // Over the eight runs the attacks must show both lies, so that neither branch above goes
    // untested.
    EXPECT_GT(attackLies[ChaosKind::kShort], 10);
    EXPECT_GT(attackLies[ChaosKind::kFloat], 10);
}

TEST(DevServerChaos, TheOptionsTakeASeedAndAPercent) {
    devserver::CommandLine cl;
    std::string error;
    ASSERT_TRUE(devserver::ParseArguments({"--chaos", "42", "--chaos-share", "12"}, &cl, &error))
        << error;
    // One argument both turns the lies on and gives the seed.
    EXPECT_TRUE(cl.server.chaos);
    EXPECT_EQ(cl.server.chaos_seed, 42u);
    EXPECT_EQ(cl.server.chaos_share, 12);
    for (const char* bad : {"-1", "x", ""}) {
        // Each bad seed gets its own CommandLine, so nothing from an earlier parse can affect the
        // result.
        devserver::CommandLine c2;
        EXPECT_FALSE(devserver::ParseArguments({"--chaos", bad}, &c2, &error)) << bad;
    }
    devserver::CommandLine c3;
    EXPECT_FALSE(devserver::ParseArguments({"--chaos-share", "101"}, &c3, &error));
}

}  // namespace
}  // namespace devserver_test
