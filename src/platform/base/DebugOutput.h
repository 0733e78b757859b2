#pragma once
// The debugger-output sink (OutputDebugStringA): the last lines are kept in a ring for tests and
// diagnostics; with CLIENT_DEBUG_STDERR=1 in the environment they also go to stderr.
#include <string>
#include <vector>

namespace platform::base {

void OutputDebugStringA(const char* text);

// The texts written since the last clear, oldest first (at most kDebugOutputKept of them).
constexpr size_t kDebugOutputKept = 1024;
std::vector<std::string> DebugOutputLines();
void ClearDebugOutput();

// A line for the standard error stream, which the debugger output does not replace.
void WriteStandardError(const char* text);

}  // namespace platform::base
