#include "framework/DataHooks.h"

#include <string>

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
    platform::base::MessageBox(platform::text::Cp1258ToUtf8(text ? text : ""),
                               platform::text::Cp1258ToUtf8(caption ? caption : ""),
                               platform::base::MB_OK);
}

void PostQuitToMainThread() {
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
