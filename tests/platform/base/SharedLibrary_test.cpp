// Libraries loaded by soname when first needed: what is bound when the library or one of its
// functions is missing.
#include "platform/base/SharedLibrary.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>

namespace pb = platform::base;

namespace {

TEST(SharedLibrary, PresentFunctionsAreTheLibrarysOwnAndMissingOnesDoNothing) {
    void* libc = pb::OpenSharedLibrary("libc.so.6");
    ASSERT_NE(libc, nullptr);
    size_t (*length)(const char*) = nullptr;
    EXPECT_TRUE(pb::BindFunction(libc, "strlen", length));
    EXPECT_EQ(length("abcd"), 4u);
    int (*print)(char*, size_t, const char*, ...) = nullptr;
    EXPECT_TRUE(pb::BindFunction(libc, "snprintf", print));
    char text[16] = {};
    EXPECT_EQ(print(text, sizeof text, "%d-%s", 7, "x"), 3);
    EXPECT_STREQ(text, "7-x");

    // A name the library lacks, and every name of a library that is not there, get the
    // stand-in: callable, returning zero (or nothing), never a null pointer.
    void* none = pb::OpenSharedLibrary("libnot-a-library-anywhere.so.9");
    EXPECT_EQ(none, nullptr);
    for (void* library : {libc, none}) {
        size_t (*missing)(const char*) = nullptr;
        EXPECT_FALSE(pb::BindFunction(library, "no_such_function_here", missing));
        ASSERT_NE(missing, nullptr);
        EXPECT_EQ(missing("abcd"), 0u);
        void (*nothing)(int) = nullptr;
        EXPECT_FALSE(pb::BindFunction(library, "no_such_function_here", nothing));
        nothing(1);
        int (*variadic)(char*, size_t, const char*, ...) = nullptr;
        EXPECT_FALSE(pb::BindFunction(library, "no_such_function_here", variadic));
        char untouched[4] = {'k', 0, 0, 0};
        EXPECT_EQ(variadic(untouched, sizeof untouched, "%d", 5), 0);
        EXPECT_EQ(untouched[0], 'k');
    }
}

}  // namespace
