#pragma once
// The fatal-fault handler: segmentation faults, bus errors, illegal instructions, floating-point
// faults and aborts are caught on an alternate stack. Inside the signal only async-signal-safe
// calls are made, under an alarm: the handler writes our own dump file (signal, fault address,
// the time, the note the program left, the backtrace, the memory map) into the folder opened at
// installation, calls the program's filter (which must keep to the same rule), and raises the
// signal again with its default action, so the process ends by it. Everything else a crash
// report needs (files named for the user, copies of logs, boxes, uploads) is done by the next
// start from the dump file (ReadCrashDump).
//
// A fault inside the allocator, the loader or stdio cannot hang the handler: it takes none of
// their locks, and if anything still blocks (the unwinder, a filter) the alarm ends the process
// with the same signal.
#include <cstdint>
#include <string>
#include <vector>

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

// The program's filter, called inside the signal after the dump is written: async-signal-safe
// calls only (no allocation, no stdio, no locks). Its result is ignored; the process ends after.
using CrashFilter = void (*)(const CrashContext& context);

struct CrashSettings {
    // The folder of the dump file; "" = the working directory at installation. It is opened
    // when the handler is installed, so a later change of directory does not move the dumps.
    // The file is "crash_<pid>_<yyyymmdd>_<hhmmss>.dmp" (UTC time of the fault).
    const char* dumpDirectory = "";
    // How long the handler may take before the alarm ends the process anyway.
    unsigned alarmSeconds = 10;
};

// Installs the handlers for the five signals and an alternate stack for the calling thread.
// Installing again replaces the settings. False when a handler could not be installed or the
// folder cannot be opened.
bool InstallCrashHandler(const CrashSettings& settings = {});
void UninstallCrashHandler();
// The program's filter (null for none).
void SetCrashFilter(CrashFilter filter);
// A short line of the program's own (at most 255 bytes; the rest is cut) written into every
// dump as "note <text>", for the next start to find what belongs to the faulting run (its log).
void SetCrashNote(const char* text);
// Threads that want their own stack overflows caught call this once (the alternate stack is
// per thread).
bool EnableAlternateStackForThisThread();

// The folder given at installation.
const char* DumpDirectory();

// What the next start reads back from a dump file.
struct CrashDump {
    int signal = 0;
    uint64_t pid = 0;
    int64_t faultTime = 0;  // seconds since 1970 (UTC)
    uintptr_t faultAddress = 0;
    uintptr_t codeAddress = 0;
    std::string note;
    bool complete = false;  // the handler got to the end ("end" line)
};
// False when the file cannot be read or is not one of our dumps.
bool ReadCrashDump(const std::string& path, CrashDump& out);
// The dump files in a folder ("" = the working directory), oldest name first: plain names.
std::vector<std::string> ListCrashDumps(const std::string& folder);

}  // namespace platform::crash
