// The play-time countdown: its announcements and the close at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/LogCapture.h"
#include "platform/base/Clock.h"
#include "ui/PlayTimeLimitTimer.h"

namespace {

// Replaces the timer's global links with recorders: shown texts become one string each with their
// key or colour, and closes are counted. The previous links are kept and put back afterwards.
struct PlayTimeTest : ::testing::Test {
    PlayTimeTest() {
        PlayTimeLimitLinks& l = PlayTimeLinks();
        saved = l;
        // The flag is read at each call, so a test can take the interface away after construction.
        l.interfaceExists = [this] { return interface; };
        l.noticeLine = [this](const char* t, int16_t key, uint32_t ms) {
            shown.push_back("notice " + std::string(t) + " " + std::to_string(key) + " " +
                            std::to_string(ms));
        };
        l.chatLine = [this](const char* t, int colour) {
            shown.push_back("chat " + std::string(t) + " " + std::to_string(colour));
        };
        l.closeGame = [this] { ++closes; };
    }
    ~PlayTimeTest() override { PlayTimeLinks() = saved; }
    // Steps of 250 ms for the given milliseconds.
    void Run(PlayTimeLimitTimer& t, uint32_t ms) {
        // Updating in small steps lets announcements come due one by one; a single large jump
        // would test something else.
        for (uint32_t done = 0; done < ms; done += 250) {
            clock.Advance(250);
            t.Update();
        }
    }

    fakes::LogCapture log;
    // 67296 ms are left before the 32-bit counter wraps, so the twelve-minute run crosses zero and
    // elapsed time must be computed modulo 2^32.
    platform::base::ManualClock clock{4294900000u};  // the tick counter wraps during the run
    platform::base::ScopedClock scoped{clock};
    PlayTimeLimitLinks saved;
    bool interface = true;
    std::vector<std::string> shown;
    int closes = 0;
};

TEST_F(PlayTimeTest, WithoutAnnouncementsItNeverStarts) {
    PlayTimeLimitTimer t(1000, kPlayTimeCloseKind);
    t.Start();
    EXPECT_FALSE(t.Active());
    // Five times the duration passes, and a timer that was never started still closes nothing.
    Run(t, 5000);
    EXPECT_EQ(closes, 0);
}

TEST_F(PlayTimeTest, AnAnnouncementShowsOnceAndKindFourClosesOnce) {
    PlayTimeLimitTimer t(11 * 60000, kPlayTimeCloseKind);
    // The last argument picks the place: 1 is the notice line, 0 the chat, and 5 shows nothing.
    // Two announcements may share one time and appear in the order they were added.
    t.AddNotice(PlayTimeNotice(0, 10, 0, "ten minutes", 1));
    t.AddNotice(PlayTimeNotice(0, 10, 0, "again in chat", 0));
    t.AddNotice(PlayTimeNotice(0, 0, 30, "never", 5));
    t.Start();
    // Runs a minute past the end, which would expose a second close.
    Run(t, 12 * 60000);
    EXPECT_EQ(shown, (std::vector<std::string>{"notice ten minutes 8 10000",
                                               "chat again in chat 12"}));
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(t.Count(), 0);
    const std::vector<std::string> lines = log.Lines();
    auto has = [&lines](const std::string& text) {
        // The match must reach the end of the line, so a log prefix is allowed but the text
        // without the final "1" isn't satisfied by the line that has it.
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos && l.size() - l.find(text) == text.size())
                return true;
        return false;
    };
    EXPECT_TRUE(has("\xEC\x84\xA0\xED\x83\x9D\xEC\xA0\x81 \xEC\x85\xA7\xEB\x8B\xA4\xEC\x9A\xB4\xEC\xA0\x9C \xEC\xA2\x85\xEB\xA3\x8C"));
    EXPECT_TRUE(has("\xEC\x84\xA0\xED\x83\x9D\xEC\xA0\x81 \xEC\x85\xA7\xEB\x8B\xA4\xEC\x9A\xB4\xEC\xA0\x9C \xEC\xA2\x85\xEB\xA3\x8C" "1"))
        << "kind 4 logs its close";
}

// The time is up in the very millisecond that start + duration is reached.
TEST_F(PlayTimeTest, TheEndComesWhenTheDurationIsReachedExactly) {
    PlayTimeLimitTimer t(1000, kPlayTimeCloseKind);
    // An announcement is needed for the timer to start at all; five hours never come up within one
    // second.
    t.AddNotice(PlayTimeNotice(5, 0, 0, "never shown", 1));
    t.Start();
    clock.Advance(999);
    t.Update();
    EXPECT_EQ(closes, 0);
    clock.Advance(1);
    t.Update();
    EXPECT_EQ(closes, 1);
}

TEST_F(PlayTimeTest, AnotherKindOnlyClearsAndNothingShowsWithoutTheInterface) {
    interface = false;
    PlayTimeLimitTimer t(2000, 1);
    // This one falls due inside the two seconds, so only the absent interface keeps it from
    // showing.
    t.AddNotice(PlayTimeNotice(0, 0, 1, "one second", 1));
    t.Start();
    Run(t, 3000);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(t.Count(), 0);
}

}  // namespace
