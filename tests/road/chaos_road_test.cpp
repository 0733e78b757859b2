// A lying server: the main road (scripts/enter-road.input) against the development server's
// --chaos, which cuts, resizes, flips, repeats, holds back and drops a seeded share of the game
// packets it sends once the world has loaded. Whatever the lies, the client ends in order within
// its bound (no crash, no hang; in a sanitizer build no report, which fails the exit code), and
// its log stays within a bounded size. CHAOS_SEEDS (default "1 2 3") and CHAOS_SHARE (percent, default 5) choose the
// runs.
#include <gtest/gtest.h>

#include <cstdlib>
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
        // A wait whose line a lie took away gives up after about a second: a lie that takes a
        // stage away often takes the waits of the stages after it too.
        const int code = RunClient(
            port, "test",
            {"CLIENT_INPUT=" + std::string(ENTER_INPUT), "CLIENT_INPUT_WAIT_LIMIT=60",
             "CLIENT_EXIT_AFTER_FRAMES=" + std::to_string(plan.frames)});
        StopServer();
        EXPECT_EQ(code, 0) << "the client did not end in order (-2: not within its bound)";
        const std::string log = ClientLog();
        EXPECT_NE(Find(log, "Main loop ended : 0"), std::string::npos);
        EXPECT_LT(log.size(), kLogBound) << "the log grew without bound";
        EXPECT_NE(Find(ServerLog(), "] chaos "), std::string::npos) << "the server never lied";
        if (HasFailure())
            return;
    }
}

}  // namespace
