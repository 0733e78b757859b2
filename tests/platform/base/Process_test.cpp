/*
 * Checks the process helpers against what Linux itself reports: the id against /proc/self, the
 * path against the file system and the priority against getpriority. The tests depend on the
 * binary's file name starting with test_platform_base. Counts of this program are compared with
 * each other rather than with a fixed number, because other copies of it may be running.
 */
#include "platform/base/Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace pb = platform::base;

TEST(Process, IdAndExecutable) {
    EXPECT_EQ(std::filesystem::read_symlink("/proc/self").string(),
              std::to_string(pb::GetCurrentProcessId()));
    const std::string exe = pb::GetExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe.front(), '/');
    EXPECT_TRUE(std::filesystem::is_regular_file(exe));
    EXPECT_EQ(pb::GetExecutableName(), std::filesystem::path(exe).filename().string());
    EXPECT_EQ(pb::GetExecutableName().rfind("test_platform_base", 0), 0u);
}

TEST(Process, CountFindsThisProgramWithoutRegardToCase) {
    const std::string name = pb::GetExecutableName();
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const int count = pb::CountProcessesByName(name);
    EXPECT_GE(count, 1);
    EXPECT_EQ(pb::CountProcessesByName(upper), count);
    EXPECT_EQ(pb::CountProcessesByName(name + ".EXE"), count);  // the Windows name of it
    EXPECT_EQ(pb::CountProcessesByName(name + ".dll"), 0);
    EXPECT_EQ(pb::CountProcessesByName(name.substr(0, name.size() - 1)), 0);  // whole names
    EXPECT_EQ(pb::CountProcessesByName("no-such-program.exe"), 0);
    EXPECT_EQ(pb::CountProcessesByName(""), 0);
}

TEST(Process, LoweredPriorityIsTheCallingThreadsOnly) {
    // On Linux, getpriority with a thread id gives that thread's nice value, where a larger number
    // means a lower priority; hence the check below for at least 10.
    const int before = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    int lowered = before;
    std::thread worker([&] {
        pb::LowerCurrentThreadPriority();
        lowered = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    });
    // The join must come before lowered is read, since the worker writes it without a lock.
    worker.join();
    EXPECT_GE(lowered, 10);  // or the lower priority it already had
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), before);
}
