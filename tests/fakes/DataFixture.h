#pragma once
// A fresh working folder for the data readers: the process log is captured, every data global
// (tables, text tables, trace texts, script data, boxes, quit requests) starts empty and is
// emptied again afterwards, and files are written with the data tool's writers.
#include <string>
#include <vector>

#include "LogCapture.h"
#include "framework/DataWriters.h"

namespace fakes {

class DataFixture {
public:
    DataFixture();
    ~DataFixture();

    void Write(const std::string& path, const datawriters::Bytes& bytes) const;
    // The first n bytes of b (all of it when n is larger).
    static datawriters::Bytes Cut(const datawriters::Bytes& b, size_t n);
    // The texts of the message boxes shown since the fixture began.
    std::vector<std::string> BoxTexts() const;
    bool LogContains(const std::string& part) const;
    const LogCapture& log() const { return log_; }

private:
    LogCapture log_;
};

void ResetDataGlobals();

}  // namespace fakes
