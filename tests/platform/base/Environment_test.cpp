/*
 * Checks the three readers of one environment variable, as text, as a number and as a flag, while
 * it is unset, empty, well formed or malformed; a number or flag that cannot be read from the text
 * must come back as the fallback the caller passed.
 */
#include "platform/base/Environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pb = platform::base;

TEST(Environment, SettingsWithFallbacks) {
    const char* kName = "CLIENT_TEST_SETTING";
    ::unsetenv(kName);
    EXPECT_EQ(pb::GetEnvironmentSetting(kName, "gl"), "gl");
    EXPECT_EQ(pb::GetEnvironmentNumber(kName, 64), 64);
    EXPECT_TRUE(pb::GetEnvironmentFlag(kName, true));

    ::setenv(kName, "", 1);
    EXPECT_EQ(pb::GetEnvironmentSetting(kName, "gl"), "");  // set but empty
    EXPECT_EQ(pb::GetEnvironmentNumber(kName, 64), 64);

    struct Case {
        const char* value;
        long number;  // fallback 64
        int flag;     // -1: the fallback
    };
    const Case cases[] = {
        {"null", 64, -1}, {"128", 128, -1}, {"-5", -5, -1}, {"12x", 64, -1}, {"1", 1, 1},
        {"0", 0, 0},      {"TRUE", 64, 1},  {"off", 64, 0}, {"Yes", 64, 1},
    };
    for (const auto& c : cases) {
        ::setenv(kName, c.value, 1);
        EXPECT_EQ(pb::GetEnvironmentSetting(kName, "gl"), c.value);
        EXPECT_EQ(pb::GetEnvironmentNumber(kName, 64), c.number) << c.value;
        if (c.flag < 0) {
            EXPECT_TRUE(pb::GetEnvironmentFlag(kName, true)) << c.value;
            EXPECT_FALSE(pb::GetEnvironmentFlag(kName, false)) << c.value;
        } else {
            // The fallback is the opposite of the expected flag, so a result that only echoed it
            // would fail: "off" expects 0 and is read with fallback true.
            EXPECT_EQ(pb::GetEnvironmentFlag(kName, c.flag == 0), c.flag == 1) << c.value;
        }
    }
    ::unsetenv(kName);
}
