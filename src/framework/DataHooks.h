#pragma once
// How the start-up data loaders report a fatal data problem: a message box without an owner
// window (through the platform's box hook) and a quit request to the main thread, which the
// application installs once its window exists. Loading continues after either.
#include <functional>

// Shows a box with the text and caption (both bytes of the client's code page or ASCII).
void ShowDataErrorBox(const char* text, const char* caption);

// Posts the quit message to the main thread through the installed handler; counted for tests.
void PostQuitToMainThread();
void SetQuitRequestHandler(std::function<void()> handler);
bool QuitRequestHandlerInstalled();
int QuitRequestCount();
void ResetQuitRequests();
