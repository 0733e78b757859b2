/*
 * Reports data errors and quit requests at once or, when the calling thread has a HeldCalls list,
 * adds the same call to that list instead. The quit handler and the request counter are shared by
 * the whole program and have no lock.
 */
#include "framework/DataHooks.h"

#include <string>

#include "framework/HeldCalls.h"
#include "platform/base/MessageBox.h"
#include "platform/text/CodePage.h"

namespace {
std::function<void()>& QuitHandler() {
    static std::function<void()> handler;
    return handler;
}
int g_quitRequests = 0;
}  // namespace

void ShowDataErrorBox(const char* text, const char* caption) {
    if (HeldCalls* held = HeldCallsOfThisThread()) {
        // The texts are copied, since the caller's pointers may be gone when the held call runs;
        // null becomes an empty text.
        held->Add([t = std::string(text ? text : ""), c = std::string(caption ? caption : "")] {
            ShowDataErrorBox(t.c_str(), c.c_str());
        });
        return;
    }
    platform::base::MessageBox(platform::text::Cp1258ToUtf8(text ? text : ""),
                               platform::text::Cp1258ToUtf8(caption ? caption : ""),
                               platform::base::MB_OK);
}

void PostQuitToMainThread() {
    if (HeldCalls* held = HeldCallsOfThisThread()) {
        held->Add([] { PostQuitToMainThread(); });
        return;
    }
    // Counted even when no handler is installed.
    ++g_quitRequests;
    if (QuitHandler())
        QuitHandler()();
}

void SetQuitRequestHandler(std::function<void()> handler) {
    QuitHandler() = std::move(handler);
}
bool QuitRequestHandlerInstalled() {
    return static_cast<bool>(QuitHandler());
}
int QuitRequestCount() {
    return g_quitRequests;
}
void ResetQuitRequests() {
    g_quitRequests = 0;
}
