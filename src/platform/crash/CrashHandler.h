#pragma once
// The fatal-fault handler: segmentation faults, bus errors, illegal instructions, floating-point
// faults and aborts are caught on an alternate stack. The handler first writes our own dump
// file (signal, fault address, backtrace, the memory map) with async-signal-safe calls only, then
// calls the game's crash filter with the fault's context, then ends the process with a non-zero
// exit code, whatever the filter did. A fault inside the filter ends the process at once.
#include <cstdint>

namespace platform::crash {

struct CrashContext {
    int signal = 0;                 // SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT
    int code = 0;                   // si_code
    uintptr_t faultAddress = 0;     // si_addr: the address that faulted (0 for an abort)
    uintptr_t codeAddress = 0;      // the instruction that faulted, where the machine tells
    void* const* frames = nullptr;  // the backtrace, innermost first
    int frameCount = 0;
    const char* dumpPath = nullptr;  // the dump file written before the filter ran; null if none
};

// The game's filter; its result is ignored (the process ends after it).
using CrashFilter = void (*)(const CrashContext& context);

struct CrashSettings {
    // The folder of the dump file (the process log's folder); "" = the working directory.
    // The file is "crash_<pid>_<yyyymmdd>_<hhmmss>.dmp" (UTC time of the fault).
    const char* dumpDirectory = "";
    // The exit code is 128 + the signal number unless this is non-zero.
    int exitCode = 0;
};

// Installs the handlers for the five signals and an alternate stack for the calling thread.
// Installing again replaces the settings. False when a handler could not be installed.
bool InstallCrashHandler(const CrashSettings& settings = {});
void UninstallCrashHandler();
// The game's filter (null for none).
void SetCrashFilter(CrashFilter filter);
// Threads that want their own stack overflows caught call this once (the alternate stack is
// per thread).
bool EnableAlternateStackForThisThread();

// The folder given at installation.
const char* DumpDirectory();

}  // namespace platform::crash
