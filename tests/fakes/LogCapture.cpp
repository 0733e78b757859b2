#include "LogCapture.h"

#include <atomic>
#include <cstring>
#include <fstream>

#include "framework/Log.h"
#include "framework/LogBudget.h"

namespace fakes {

namespace {
std::atomic<unsigned> counter{0};
}

LogCapture::LogCapture() {
    previous_ = std::filesystem::current_path();
    auto base = std::filesystem::temp_directory_path();
    // create_directory fails on a name another test program already took, so try the next.
    for (;;) {
        dir_ = base / ("logcap_" + std::to_string(reinterpret_cast<uintptr_t>(this)) + "_" +
                       std::to_string(counter++));
        if (std::filesystem::create_directory(dir_))
            break;
    }
    std::filesystem::current_path(dir_);
    std::memset(LogFileNameBuffer(), 0, kLogFileNameSize);
    std::strcpy(LogFileNameBuffer(), "test.log");
    // A fresh log starts with the whole budget for lines caused by outside input.
    ResetInputLogBudget();
}

LogCapture::~LogCapture() {
    std::memset(LogFileNameBuffer(), 0, kLogFileNameSize);
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(dir_, ec);
}

std::vector<std::string> LogCapture::Lines(const std::string& fileName) const {
    std::vector<std::string> lines;
    std::ifstream in(dir_ / (fileName.empty() ? std::string(LogFileNameBuffer()) : fileName));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace fakes
