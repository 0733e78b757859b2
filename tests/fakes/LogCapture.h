#pragma once
// Runs a test inside a fresh temporary working directory with the process log named "test.log",
// so that log lines can be read back and nothing lands in the build folder.
#include <filesystem>
#include <string>
#include <vector>

namespace fakes {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines of the named file (the process log by default), without their line breaks.
    std::vector<std::string> Lines(const std::string& fileName = "") const;
    const std::filesystem::path& Dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::filesystem::path previous_;
};

}  // namespace fakes
