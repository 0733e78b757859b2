#pragma once
// An interface test with the application's IME: its view on a headless window, typed into with
// the window's character messages as the main window delivers them.
#include <memory>
#include <string>

#include "UiTestEnv.h"
#include "app/ImeView.h"
#include "platform/window/HeadlessWindow.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/WindowMessages.h"

struct UiImeTest : UiTest {
    UiImeTest() {
        ResetImeForTests();
        window = std::make_unique<platform::window::HeadlessWindow>(queue);
        view = std::make_unique<CImeView>();
        ime = std::make_unique<IME>(view.get(), window.get());
    }
    ~UiImeTest() override {
        ime.reset();
        view.reset();
        window.reset();
        ResetImeForTests();
    }
    void Char(int ch) {
        view->OnWindowMessage(platform::window::WM_CHAR, static_cast<uintptr_t>(ch), 1, 0);
        Deliver();
    }
    void Type(const std::string& s) {
        for (unsigned char c : s)
            Char(c);
    }
    void Enter() { Char(13); }

    platform::window::MessageQueue queue;
    std::unique_ptr<platform::window::HeadlessWindow> window;
    std::unique_ptr<CImeView> view;
    std::unique_ptr<IME> ime;
};
