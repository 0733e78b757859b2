#pragma once
// Modal boxes and fatal exits go through one hook: the windowed client shows a real box, tests
// and headless runs record the request and answer with a chosen button.
#include <functional>
#include <string>
#include <vector>

namespace platform::base {

// Button sets and icons (the values the game passes) and the answers.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_TASKMODAL = 0x2000;
constexpr unsigned MB_TOPMOST = 0x40000;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct MessageBoxRequest {
    std::string text;     // UTF-8
    std::string caption;  // UTF-8
    unsigned type = MB_OK;
};

using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// Shows the box through the installed handler and returns its answer. Without a handler the
// request is recorded and answered IDOK (IDYES for a yes/no box, IDIGNORE for
// abort/retry/ignore).
int MessageBox(const std::string& text, const std::string& caption, unsigned type = MB_OK);
void SetMessageBoxHandler(MessageBoxHandler handler);
// How many boxes were asked for in this process (handled or recorded): a fatal path tells by it
// whether the code that failed has already shown its own box.
unsigned MessageBoxCount();

// The requests that reached the default handler since the last clear.
std::vector<MessageBoxRequest> RecordedMessageBoxes();
void ClearRecordedMessageBoxes();

// Ends the process with the code, through the installed hook (tests record it instead).
using FatalExitHandler = std::function<void(int code)>;
[[noreturn]] void FatalExit(int code);
void SetFatalExitHandler(FatalExitHandler handler);

}  // namespace platform::base
