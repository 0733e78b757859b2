// A lying server: the main road (scripts/enter-road.input) against the development server's
// --chaos, which cuts, resizes, flips, repeats, holds back and drops a seeded share of the game
// packets it sends once the world has loaded, and turns the result of the answers whose result
// the player is told of into another refusal on their turns. Whatever the lies, the client ends in
// order within its bound (no crash, no hang; in a sanitizer build no report, which fails the exit
// code), and its log stays within a bounded size. Where a changed answer carries a refusal the
// player is told of (a use of an item or a purchase refused for a reason with its own text), the
// client shows that text; every run has at least one such answer, a result lie. CHAOS_SEEDS
// (default "1 2 3") and CHAOS_SHARE (percent, default 5) choose the runs.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "RoadRun.h"

namespace {

namespace fs = std::filesystem;
using roadrun::Find;

// The log of a whole road is some hundreds of kilobytes; a client that loops over a lie and logs
// each turn runs far past this.
constexpr size_t kLogBound = 8u << 20;

std::vector<std::string> Seeds() {
    const char* text = std::getenv("CHAOS_SEEDS");
    std::istringstream words(text && *text ? text : "1 2 3");
    std::vector<std::string> seeds;
    for (std::string s; words >> s;)
        seeds.push_back(s);
    return seeds;
}

// A packet the server changed, as the client received it (at most its first logged bytes).
struct Lie {
    std::string kind;  // the lie's name in the log: cut, length, flip or result
    int opcode = 0;
    size_t size = 0;             // the whole packet's length as it went out
    std::vector<uint8_t> bytes;  // its first bytes
    bool answeredAfter = false;  // the client spoke again afterwards, so it had the packet
};

uint64_t Le(const std::vector<uint8_t>& b, size_t at, size_t n) {
    uint64_t v = 0;
    for (size_t i = n; i-- > 0;)
        v = v << 8 | b[at + i];
    return v;
}

// The server's log: each "chaos KIND of the packet above : N bytes: hex" (a cut, a length, a flip
// or a result lie) after the packet's send line "send NAME (OPCODE) ...", and the own id from the
// loading's answer.
std::vector<Lie> ReadLies(const std::string& log, int* ownId) {
    std::vector<Lie> lies;
    std::istringstream lines(log);
    int opcode = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("] recv ") != std::string::npos) {
            for (Lie& lie : lies)
                lie.answeredAfter = true;
            continue;
        }
        const size_t send = line.find("] send ");
        if (send != std::string::npos) {
            const size_t open = line.find(" (", send), id = line.find(") id=", send);
            if (open != std::string::npos && id != std::string::npos) {
                opcode = std::atoi(line.c_str() + open + 2);
                if (opcode == 32)
                    *ownId = std::atoi(line.c_str() + id + 5);
            }
            continue;
        }
        const size_t changed = line.find(" of the packet above : ");
        const size_t chaos = line.find("] chaos ");
        if (chaos == std::string::npos || changed == std::string::npos || changed < chaos + 8)
            continue;
        Lie lie;
        lie.kind = line.substr(chaos + 8, changed - chaos - 8);
        lie.opcode = opcode;
        std::istringstream words(line.substr(changed + 23));
        std::string unit;
        words >> lie.size >> unit;
        for (std::string hex; words >> hex;)
            lie.bytes.push_back(static_cast<uint8_t>(std::stoul(hex, nullptr, 16)));
        lies.push_back(std::move(lie));
    }
    return lies;
}

// The text the player is shown for a changed answer, where the answer's handling gives one
// whatever else the packet holds; 0 where it gives none or its text depends on more than the
// logged bytes.
int TextFor(const Lie& lie, int ownId) {
    const std::vector<uint8_t>& b = lie.bytes;
    const auto own = [&] { return b.size() >= 2 && static_cast<int>(Le(b, 0, 2)) == ownId; };
    if (lie.opcode == 59 && lie.size >= 30 && b.size() >= 19 && own() && b[7] <= 65) {
        // An item use refused: the result code, less its keep flag.
        static const std::map<int, int> kRefusals = {{12, 2245}, {13, 4192}, {14, 731},
                                                     {20, 3317}, {21, 4436}, {22, 40},
                                                     {77, 838}};
        const auto it = kRefusals.find(b[18] & 0x7F);
        return it == kRefusals.end() ? 0 : it->second;
    }
    if (lie.opcode == 147 && lie.size >= 138 && b.size() >= 30 && own()) {
        // A purchase (kind 1) refused: the result code; a count past the money's cap makes it
        // no answer at all.
        static const std::map<uint32_t, int> kRefusals = {{10, 924},  {11, 225}, {12, 379},
                                                          {13, 226},  {14, 227}, {18, 2136},
                                                          {19, 378},  {28, 1620}};
        if (Le(b, 6, 4) != 1 || Le(b, 22, 8) > 20000000000ull)
            return 0;
        const auto it = kRefusals.find(static_cast<uint32_t>(Le(b, 10, 4)));
        return it == kRefusals.end() ? 0 : it->second;
    }
    return 0;
}

// How often the client's log says it showed the text as a system line.
int Shown(const std::string& log, int text) {
    const std::string line = "system line : " + std::to_string(text);
    int n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
        const size_t end = at + line.size();
        n += end == log.size() || !std::isdigit(static_cast<unsigned char>(log[end]));
    }
    return n;
}

TEST(ChaosLies, TheRefusalsThePlayerIsToldOfAreReadFromTheChangedBytes) {
    // A use answer flipped to result 13 | keep flag, one cut short of its result, a purchase
    // flipped to "not enough money" (11), one whose kind was flipped, one with a count past the
    // cap, one for another character, a use answer and a purchase whose result lie made them
    // refusals (12 | keep flag, 28), and the answers nobody received (a flip and a result lie).
    const std::string log =
        "[game#2] send LOADING_FINISHED (32) id=7 bytes=6\n"
        "[game#2] send UNKNOWN (59) id=7 bytes=30\n"
        "[game#2] chaos flip of the packet above : 30 bytes: 07 00 3b 00 18 00 01 1d 00 00 "
        "01 00 00 00 00 00 00 00 8d 00 00 00 01 00 00 00 00 00 00 00\n"
        "[game#2] send UNKNOWN (59) id=7 bytes=30\n"
        "[game#2] chaos cut of the packet above : 12 bytes: 07 00 3b 00 18 00 01 1d 00 00 01 00\n"
        "[game#2] send UNKNOWN (147) id=7 bytes=138\n"
        "[game#2] chaos flip of the packet above : 138 bytes: 07 00 93 00 84 00 01 00 00 00 "
        "0b 00 00 00 d3 07 00 00 00 00 00 00 01 00 00 00 00 00 00 00\n"
        "[game#2] send UNKNOWN (147) id=7 bytes=138\n"
        "[game#2] chaos flip of the packet above : 138 bytes: 07 00 93 00 84 00 05 00 00 00 "
        "0b 00 00 00 d3 07 00 00 00 00 00 00 01 00 00 00 00 00 00 00\n"
        "[game#2] send UNKNOWN (147) id=7 bytes=138\n"
        "[game#2] chaos flip of the packet above : 138 bytes: 07 00 93 00 84 00 01 00 00 00 "
        "0b 00 00 00 d3 07 00 00 00 00 00 00 00 00 00 00 00 ff 00 00\n"
        "[game#2] send UNKNOWN (147) id=8 bytes=138\n"
        "[game#2] chaos flip of the packet above : 138 bytes: 08 00 93 00 84 00 01 00 00 00 "
        "0b 00 00 00 d3 07 00 00 00 00 00 00 01 00 00 00 00 00 00 00\n"
        "[game#2] send UNKNOWN (59) id=7 bytes=30\n"
        "[game#2] auto-play item notice: 1111\n"
        "[game#2] chaos result of the packet above : 30 bytes: 07 00 3b 00 18 00 01 1d 00 00 "
        "a5 ed 19 00 00 00 00 00 8c 00 00 00 01 00 00 00 57 04 00 00\n"
        "[game#2] send UNKNOWN (147) id=7 bytes=138\n"
        "[game#2] chaos result of the packet above : 138 bytes: 07 00 93 00 84 00 01 00 00 00 "
        "1c 00 00 00 d3 07 00 00 00 00 00 00 01 00 00 00 00 00 00 00\n"
        "[game#2] recv MOVE (101) id=7 size=20 bytes=26\n"
        "[game#2] send UNKNOWN (59) id=7 bytes=30\n"
        "[game#2] chaos flip of the packet above : 30 bytes: 07 00 3b 00 18 00 01 1d 00 00 "
        "01 00 00 00 00 00 00 00 0c 00 00 00 01 00 00 00 00 00 00 00\n"
        "[game#2] send UNKNOWN (147) id=7 bytes=138\n"
        "[game#2] chaos result of the packet above : 138 bytes: 07 00 93 00 84 00 01 00 00 00 "
        "0d 00 00 00 d3 07 00 00 00 00 00 00 01 00 00 00 00 00 00 00\n";
    int own = 0;
    const std::vector<Lie> lies = ReadLies(log, &own);
    EXPECT_EQ(own, 7);
    ASSERT_EQ(lies.size(), 10u);
    std::vector<std::string> kinds;
    std::vector<int> texts;
    for (const Lie& lie : lies) {
        kinds.push_back(lie.kind);
        texts.push_back(lie.answeredAfter ? TextFor(lie, own) : -1);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"flip", "cut", "flip", "flip", "flip", "flip",
                                               "result", "result", "flip", "result"}));
    EXPECT_EQ(texts, (std::vector<int>{4192, 0, 225, 0, 0, 0, 2245, 1620, -1, -1}));
}

using Chaos = roadrun::Run;

TEST_F(Chaos, TheMainRoadAgainstALyingServerEndsInOrder) {
    const roadrun::ScriptPlan plan = roadrun::ReadScriptPlan(ENTER_INPUT);
    ASSERT_GT(plan.frames, 0);
    const char* shareText = std::getenv("CHAOS_SHARE");
    const std::string share = shareText && *shareText ? shareText : "5";
    for (const std::string& seed : Seeds()) {
        SCOPED_TRACE("seed " + seed);
        std::error_code ec;
        fs::remove(install / "client" / "log2.txt", ec);
        fs::remove(install / "devserver.log", ec);
        const int port = StartServer({"--walker", "--walker-step-ms", "600000", "--pet", "1",
                                      "--chaos", seed, "--chaos-share", share});
        ASSERT_GT(port, 0);
        // A wait whose line a lie took away gives up after a few seconds: a lie that takes a
        // stage away often takes the waits of the stages after it too. The bound is well above
        // the road's longest honest wait (the camera's turn to the sun, some 64 frames on the
        // frame clock on any machine): a shorter one gave that wait up, and the road's shop
        // stage was then never reached, with no lie told.
        const int code = RunClient(
            port, "test",
            {"CLIENT_INPUT=" + std::string(ENTER_INPUT), "CLIENT_INPUT_WAIT_LIMIT=150",
             "CLIENT_EXIT_AFTER_FRAMES=" + std::to_string(plan.frames)});
        StopServer();
        EXPECT_EQ(code, 0) << "the client did not end in order (-2: not within its bound)";
        const std::string log = ClientLog();
        EXPECT_NE(Find(log, "Main loop ended : 0"), std::string::npos);
        EXPECT_LT(log.size(), kLogBound) << "the log grew without bound";
        const std::string slog = ServerLog();
        EXPECT_NE(Find(slog, "] chaos "), std::string::npos) << "the server never lied";
        // Each refusal a changed answer carries is shown to the player (the client's log of the
        // system lines it showed). A random lie seldom carries one; a result lie always does,
        // and every run has one: the road's first item-use answer (the auto-play notice) is one.
        int own = 0;
        std::map<int, int> told;
        int resultLies = 0;
        for (const Lie& lie : ReadLies(slog, &own)) {
            if (!lie.answeredAfter)
                continue;
            const int text = TextFor(lie, own);
            if (lie.kind == "result") {
                ++resultLies;
                EXPECT_NE(text, 0) << "a result lie that names no refusal (opcode " << lie.opcode
                                   << ")";
            }
            if (text)
                ++told[text];
        }
        std::printf("seed %s: %d result lies the client received\n", seed.c_str(), resultLies);
        EXPECT_GE(resultLies, 1) << "no result lie reached the client";
        for (const auto& [text, times] : told) {
            std::printf("seed %s: a lie tells the player text %d (%d times)\n", seed.c_str(), text,
                        times);
            EXPECT_GE(Shown(log, text), times)
                << "text " << text << " not shown";
        }
        if (HasFailure())
            return;
    }
}

}  // namespace
