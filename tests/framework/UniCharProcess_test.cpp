#include "framework/UniCharProcess.h"

#include <gtest/gtest.h>

namespace {

TEST(UniCharProcess, NamesAllowDigitsAsciiAndTheListedLetters) {
    struct Case {
        std::string name;  // code page 1258 bytes
        std::vector<std::string> extras;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"", {}, true},
        {"a1\xf0", {}, true},     // 0xF0 is d with stroke (U+0111)
        {"a1\xeb", {}, false},    // small e with diaeresis is not listed
        {"\xcb", {}, true},       // capital E with diaeresis is
        {"A\xcc\xde", {}, true},  // combining grave and tilde stay separate units
        {"ab cd", {}, false},
        {"ab cd", {" "}, true},
        {"x_y", {" ", "_"}, true},
        {"\xc3\xe3", {}, true},          // A and a with breve
        {"\xd5\xf5\xdd\xfd", {}, true},  // O and U with horn
        {"!", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CUniCharProcess::IsValidNameText(c.name, c.extras), c.valid) << c.name;
}

TEST(UniCharProcess, CaseChangesOnlyAscii) {
    EXPECT_EQ(CUniCharProcess::ToUpperString("ab\xe0"), "AB\xe0");
    EXPECT_EQ(CUniCharProcess::ToLowerString("AB\xc0z"), "ab\xc0z");
    std::u16string w = CUniCharProcess::MultiToWide("\xf0\xd2");
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0], 0x0111);
    EXPECT_EQ(w[1], 0x0309);
    EXPECT_EQ(CUniCharProcess::WideToMulti(w), "\xf0\xd2");
}

}  // namespace
