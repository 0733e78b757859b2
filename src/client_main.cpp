// The client's entry point. Start-up grows here as the shell lands; for now it opens the
// process log and ends.
#include "framework/Log.h"
#include "platform/base/Process.h"

namespace {

// Every process gets a log of its own, emptied at start; id 0 falls back to the shared name.
void OpenProcessLog() {
    const uint32_t pid = platform::base::GetCurrentProcessId();
    if (pid == 0) {
        safe_sprintf(LogFileNameBuffer(), kLogFileNameSize, "log2.txt");
    } else {
        safe_sprintf(LogFileNameBuffer(), kLogFileNameSize, "log_%d.txt", static_cast<int>(pid));
    }
    TruncateLogFile();
    const int running = platform::base::CountProcessesByName(platform::base::GetExecutableName());
    LogLine("**********Client App just started. Process # : %d   **********", running);
}

}  // namespace

int main(int, char**) {
    OpenProcessLog();
    return 0;
}
