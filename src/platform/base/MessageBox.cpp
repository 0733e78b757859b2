/*
 * Sends message boxes and fatal exits through replaceable handlers. Without a box handler,
 * requests are stored and answered at once. The mutex guards both handlers and the stored
 * requests, while the box count is a separate atomic.
 */
#include "platform/base/MessageBox.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace platform::base {
namespace {

std::mutex g_mutex;
MessageBoxHandler g_handler;
FatalExitHandler g_exitHandler;
std::atomic<unsigned> g_boxes{0};
std::vector<MessageBoxRequest>& Recorded() {
    static std::vector<MessageBoxRequest> recorded;
    return recorded;
}

}  // namespace

int MessageBox(const std::string& text, const std::string& caption, unsigned type) {
    ++g_boxes;
    MessageBoxRequest req{text, caption, type};
    MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        handler = g_handler;
        if (!handler) {
            Recorded().push_back(req);
            // The low four bits hold the button set; icon and modality bits are masked off.
            // MB_YESNO with MB_ICONQUESTION is 0x24, which gives 4 and so IDYES.
            switch (type & 0xF) {
                case MB_YESNO:
                    return IDYES;
                case MB_ABORTRETRYIGNORE:
                    return IDIGNORE;
                default:
                    return IDOK;
            }
        }
    }
    // Called on a copy after the lock is released, so a handler may itself show a box or replace
    // the handler without deadlocking.
    return handler(req);
}

unsigned MessageBoxCount() {
    return g_boxes.load();
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_handler = std::move(handler);
}

std::vector<MessageBoxRequest> RecordedMessageBoxes() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Recorded();
}

void ClearRecordedMessageBoxes() {
    std::lock_guard<std::mutex> lock(g_mutex);
    Recorded().clear();
}

void FatalExit(int code) {
    FatalExitHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        handler = g_exitHandler;
    }
    if (handler) {
        handler(code);  // a test's handler throws or longjmps out; if it returns we still end
    }
    // _Exit runs no static destructors or atexit functions, so anything that must be saved has to
    // be saved before this point.
    std::_Exit(code);
}

void SetFatalExitHandler(FatalExitHandler handler) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_exitHandler = std::move(handler);
}

}  // namespace platform::base
