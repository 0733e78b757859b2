#pragma once
// The process and its neighbours: its id, the path of its executable, and how many running
// processes were started from an executable of a given name (the client counts its running
// copies at start-up and keeps other copies' logs while one runs).
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::base {

uint32_t GetCurrentProcessId();

// The full Linux path of the running executable; empty when it cannot be read.
std::string GetExecutablePath();
// The file name part of GetExecutablePath().
std::string GetExecutableName();

// The running processes whose executable file name equals `name` without regard to case,
// this process included. A name ending in ".exe" also matches the executable without that
// ending ("Client.exe" counts the running "client" programs). Processes of other users whose
// executable cannot be read are judged by the first word of their command line.
int CountProcessesByName(std::string_view name);

// Milliseconds since the process started (the system's record of its start, so the loading of
// the program and its libraries counts too), to the system clock's tick of 10 ms; -1 when the
// system does not say.
int64_t MillisecondsSinceProcessStart();

// Lowers the calling thread's scheduling priority (only that thread's), so that it runs in the
// time the process's normal threads leave idle: the workers that only read ahead use it.
void LowerCurrentThreadPriority();

// The calling thread's last system error (the C library's error number), and setting it back.
int LastSystemError();
void SetLastSystemError(int error);

}  // namespace platform::base
