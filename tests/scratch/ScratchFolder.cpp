// Every test program works in a folder of its own that it removes when it ends: the code under
// test writes beside itself (the log's fallback file, an options file saved by name), and a run
// of the tests must leave the build tree as it found it, and two programs running at once must
// not write one file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace {

// A death test's child is this program started again, in the folder its parent works in: it
// stays there, and only the parent removes it.
bool IsDeathTestChild() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string line{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return line.find("--gtest_internal_run_death_test") != std::string::npos;
}

class ScratchFolder {
public:
    ScratchFolder() {
        if (IsDeathTestChild())
            return;
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        std::string pattern = (ec ? std::filesystem::path("/tmp") : base) / "client-test-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("client tests: no scratch folder");
            return;
        }
        if (::chdir(pattern.c_str()) != 0) {
            std::perror("client tests: cannot enter the scratch folder");
            std::filesystem::remove_all(pattern, ec);
            return;
        }
        folder_ = pattern;
        owner_ = ::getpid();
    }
    // A forked child that ends through exit() leaves the folder to the process that made it.
    ~ScratchFolder() {
        if (folder_.empty() || ::getpid() != owner_)
            return;
        std::error_code ec;
        std::filesystem::current_path(folder_.parent_path(), ec);
        std::filesystem::remove_all(folder_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

private:
    std::filesystem::path folder_;
    pid_t owner_ = 0;
};

// Made before main and gone after it: every static the tests make is made in the folder.
ScratchFolder g_scratch;

}  // namespace
