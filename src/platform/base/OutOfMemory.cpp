/*
 * Installs a new-handler that spends a reserved memory block on reporting the failure and then
 * ends through FatalExit. The reserve pointer doubles as the marker for whether a report may still
 * be made.
 */
#include "platform/base/OutOfMemory.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/base/DebugOutput.h"
#include "platform/base/MessageBox.h"

namespace platform::base {
namespace {

constexpr size_t kReserveBytes = 256 * 1024;

std::atomic<void*> g_reserve{nullptr};
std::atomic<OutOfMemoryReporter> g_reporter{nullptr};
std::new_handler g_previous = nullptr;
bool g_installed = false;

void OutOfMemoryHandler() {
    // Taking the pointer and clearing it is one step, so a failed allocation during the report
    // finds null and skips a second report.
    void* reserve = g_reserve.exchange(nullptr);
    if (reserve) {
        std::free(reserve);
        OutputDebugStringA(kOutOfMemoryText);
        if (OutOfMemoryReporter report = g_reporter.load()) {
            report(kOutOfMemoryText);
        }
        MessageBox(kOutOfMemoryText, kOutOfMemoryCaption, MB_OK | MB_ICONERROR);
    }
    FatalExit(kOutOfMemoryExitCode);
}

}  // namespace

void InstallOutOfMemoryHandler(OutOfMemoryReporter reporter) {
    g_reporter.store(reporter);
    if (!g_reserve.load()) {
        g_reserve.store(std::malloc(kReserveBytes));
    }
    std::new_handler previous = std::set_new_handler(OutOfMemoryHandler);
    // Only the first installation saves the earlier handler. A repeated one would get
    // OutOfMemoryHandler back as the previous handler, and uninstalling would then restore it.
    if (!g_installed) {
        g_previous = previous;
        g_installed = true;
    }
}

void UninstallOutOfMemoryHandler() {
    if (!g_installed) {
        return;
    }
    std::set_new_handler(g_previous);
    g_previous = nullptr;
    g_installed = false;
    g_reporter.store(nullptr);
    std::free(g_reserve.exchange(nullptr));
}

}  // namespace platform::base
