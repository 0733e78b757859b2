// --chaos: the lying server's mutations of the game packets it sends.
#include <gtest/gtest.h>

#include <map>
#include <optional>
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
    for (size_t i = 0; i < body; ++i)
        p.push_back(uint8_t(i * 13 + 1));
    return p;
}

struct Passed {
    ChaosKind kind;
    std::vector<Bytes> out;
};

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
        const bool heldBefore = i > 0 && all[i - 1].kind == ChaosKind::kReorder;
        // What a reorder before kept back comes last, unchanged.
        std::vector<Bytes> own = p.out;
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
                EXPECT_LT(own[0].size(), sent.size());
                EXPECT_TRUE(std::equal(own[0].begin(), own[0].end(), sent.begin()));
                break;
            case ChaosKind::kLength:
                ASSERT_EQ(own.size(), 1u);
                ASSERT_EQ(own[0].size(), sent.size());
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
        }
    }
    for (ChaosKind k : {ChaosKind::kCut, ChaosKind::kLength, ChaosKind::kFlip, ChaosKind::kRepeat,
                        ChaosKind::kReorder, ChaosKind::kDrop})
        EXPECT_GT(seen[k], 20) << devserver::ChaosKindName(k);
}

TEST(DevServerChaos, TheSeedAloneDecidesAndTheShareBoundsTheLies) {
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
    EXPECT_GT(lies, 120);
    EXPECT_LT(lies, 280);
    for (const Passed& p : PassAll(5, 0, 200)) {
        EXPECT_EQ(p.kind, ChaosKind::kNone);
        EXPECT_EQ(p.out.size(), 1u);
    }
}

TEST(DevServerChaos, TheOptionsTakeASeedAndAPercent) {
    devserver::CommandLine cl;
    std::string error;
    ASSERT_TRUE(devserver::ParseArguments({"--chaos", "42", "--chaos-share", "12"}, &cl, &error))
        << error;
    EXPECT_TRUE(cl.server.chaos);
    EXPECT_EQ(cl.server.chaos_seed, 42u);
    EXPECT_EQ(cl.server.chaos_share, 12);
    for (const char* bad : {"-1", "x", ""}) {
        devserver::CommandLine c2;
        EXPECT_FALSE(devserver::ParseArguments({"--chaos", bad}, &c2, &error)) << bad;
    }
    devserver::CommandLine c3;
    EXPECT_FALSE(devserver::ParseArguments({"--chaos-share", "101"}, &c3, &error));
}

}  // namespace
}  // namespace devserver_test
