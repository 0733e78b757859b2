/*
 * Tests the plan of screenshots read from a setting of frame=file entries separated by commas,
 * spaces or tabs. Entries that cannot be read are returned one per line and do not stop the rest
 * from being used.
 */
#include "app/FrameShots.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameShots, ReadsEntriesAndSkipsWhatItCannotRead) {
    struct Case {
        const char* setting;
        std::vector<std::pair<long, std::string>> shots;
        const char* skipped;
    };
    const Case cases[] = {
        {"", {}, ""},
        {"100=login.png", {{100, "login.png"}}, ""},
        {" 100=/a/login.png,\t600=sel.png  900=w.png ,",
         {{100, "/a/login.png"}, {600, "sel.png"}, {900, "w.png"}},
         ""},
        // No frame, no file, a signed or non-number frame, frame 0, a number too long.
        {"=a.png,5=,x=a.png,-3=a.png,+3=a.png,0=a.png,12345678901=a.png,7=ok.png",
         {{7, "ok.png"}},
         "=a.png\n5=\nx=a.png\n-3=a.png\n+3=a.png\n0=a.png\n12345678901=a.png\n"},
        // Only the first '=' separates: the rest belongs to the file name.
        {"3=a=b.png", {{3, "a=b.png"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        FrameShots plan;
        std::string skipped;
        plan.Parse(c.setting, &skipped);
        ASSERT_EQ(plan.Shots().size(), c.shots.size());
        for (size_t i = 0; i < c.shots.size(); ++i) {
            EXPECT_EQ(plan.Shots()[i].frame, c.shots[i].first);
            EXPECT_EQ(plan.Shots()[i].path, c.shots[i].second);
        }
        EXPECT_EQ(skipped, c.skipped);
    }
}

// Due keeps the order of the setting when entries share a frame, and LastFrame is the highest
// frame, 9 here, not that of the last entry. A second Parse replaces the plan; an empty plan has
// last frame 0, which no shot can have because frame 0 is refused.
TEST(FrameShots, NamesEveryFileDueAtAFrameInOrder) {
    FrameShots plan;
    plan.Parse("5=a.png,9=b.png,5=c.png");
    EXPECT_EQ(plan.Due(5), (std::vector<std::string>{"a.png", "c.png"}));
    EXPECT_EQ(plan.Due(9), (std::vector<std::string>{"b.png"}));
    EXPECT_TRUE(plan.Due(6).empty());
    EXPECT_EQ(plan.LastFrame(), 9);
    plan.Parse("");
    EXPECT_EQ(plan.LastFrame(), 0);
}

}  // namespace
