#pragma once
// The out-of-memory handler. When operator new cannot get memory the handler first gives back a
// reserve block kept for this moment (so the report itself can allocate), then writes the text to
// the debugger output and to the installed reporter (the process log), shows an error box through
// the message-box hook and ends the process through FatalExit. A second failure while reporting
// ends the process at once.
namespace platform::base {

constexpr const char* kOutOfMemoryText = "Not enough memory.. new_error_handler";
constexpr const char* kOutOfMemoryCaption = "Error";
constexpr int kOutOfMemoryExitCode = 3;

// Receives the report text; it must not throw.
using OutOfMemoryReporter = void (*)(const char* text);

// Installs the handler as the new-handler (again after a report, with a fresh reserve).
void InstallOutOfMemoryHandler(OutOfMemoryReporter reporter = nullptr);
// Puts back the new-handler that was there before the installation.
void UninstallOutOfMemoryHandler();

}  // namespace platform::base
