/*
 * Turns a message box request into an answer, either by showing an SDL dialog or by writing a line
 * to stderr. ShowSystemMessageBox picks the route afresh for each box, from the flag that
 * AllowMessageBoxDialogs sets and then from the environment. The stderr path takes its answer from
 * DefaultMessageBoxAnswer, and a dialog that fails joins that same path, so the caller gets a
 * button id either way.
 */
#include "platform/window/SystemMessageBox.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/Environment.h"

namespace platform::window {
namespace {

// Atomic, so a box raised on one thread can read the flag while another sets it.
std::atomic<bool> g_dialogsAllowed{false};

// A setting that reads as empty counts as not set.
bool Set(const char* name) {
    return !base::GetEnvironmentSetting(name).empty();
}

struct Button {
    int answer;
    const char* text;
};

// The low four bits of the type select the button set. The order matters: ShowSystemMessageBox
// gives Return to the first button and Escape to the last.
std::vector<Button> ButtonsOf(unsigned type) {
    switch (type & 0xF) {
        case base::MB_OKCANCEL:
            return {{base::IDOK, "OK"}, {base::IDCANCEL, "Cancel"}};
        case base::MB_ABORTRETRYIGNORE:
            return {{base::IDABORT, "Abort"}, {base::IDRETRY, "Retry"}, {base::IDIGNORE, "Ignore"}};
        case base::MB_YESNO:
            return {{base::IDYES, "Yes"}, {base::IDNO, "No"}};
        default:
            return {{base::IDOK, "OK"}};
    }
}

// Bits 4 to 7 select the icon. Any icon other than error or warning, or none at all, shows as
// information.
uint32_t SdlFlagsOf(unsigned type) {
    switch (type & 0xF0) {
        case base::MB_ICONERROR:
            return SDL_MESSAGEBOX_ERROR;
        case base::MB_ICONWARNING:
            return SDL_MESSAGEBOX_WARNING;
        default:
            return SDL_MESSAGEBOX_INFORMATION;
    }
}

int ToStderr(const base::MessageBoxRequest& r) {
    const int answer = DefaultMessageBoxAnswer(r.type);
    std::fprintf(stderr, "message box: %s%s%s\n", r.caption.c_str(), r.caption.empty() ? "" : ": ",
                 r.text.c_str());
    std::fflush(stderr);
    return answer;
}

}  // namespace

void AllowMessageBoxDialogs(bool allowed) {
    g_dialogsAllowed = allowed;
}

MessageBoxRoute ChooseMessageBoxRoute() {
    // Tested before the environment, so CLIENT_MESSAGE_BOXES=dialog cannot bring up a dialog in a
    // program that has not allowed them.
    if (!g_dialogsAllowed)
        return MessageBoxRoute::kStderr;
    const std::string choice = base::GetEnvironmentSetting("CLIENT_MESSAGE_BOXES");
    if (choice == "log")
        return MessageBoxRoute::kStderr;
    if (choice == "dialog")
        return MessageBoxRoute::kDialog;
    if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY"))
        return MessageBoxRoute::kStderr;
    if (base::GetEnvironmentSetting("CLIENT_VIDEO") == "null")
        return MessageBoxRoute::kStderr;
    const std::string driver = base::GetEnvironmentSetting("SDL_VIDEODRIVER");
    if (driver == "offscreen" || driver == "dummy")
        return MessageBoxRoute::kStderr;
    if (base::GetEnvironmentNumber("CLIENT_EXIT_AFTER_FRAMES", 0) > 0)
        return MessageBoxRoute::kStderr;
    return MessageBoxRoute::kDialog;
}

int DefaultMessageBoxAnswer(unsigned type) {
    switch (type & 0xF) {
        case base::MB_YESNO:
            return base::IDYES;
        case base::MB_ABORTRETRYIGNORE:
            return base::IDIGNORE;
        default:
            return base::IDOK;
    }
}

int ShowSystemMessageBox(const base::MessageBoxRequest& request) {
    if (ChooseMessageBoxRoute() != MessageBoxRoute::kDialog)
        return ToStderr(request);
    const std::vector<Button> buttons = ButtonsOf(request.type);
    std::vector<SDL_MessageBoxButtonData> data;
    for (size_t i = 0; i < buttons.size(); ++i) {
        SDL_MessageBoxButtonData b{};
        b.buttonid = buttons[i].answer;
        b.text = buttons[i].text;
        // In a yes/no box Return answers Yes and Escape answers No. A lone OK button is both first
        // and last, so it gets both flags.
        if (i == 0)
            b.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (i + 1 == buttons.size())
            b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data.push_back(b);
    }
    SDL_MessageBoxData box{};
    box.flags = SdlFlagsOf(request.type);
    box.window = nullptr;  // no parent: the box must show even when the window is gone
    box.title = request.caption.c_str();
    box.message = request.text.c_str();
    box.numbuttons = static_cast<int>(data.size());
    // SDL gets plain pointers into data and request, so neither may change before the call
    // returns.
    box.buttons = data.data();
    // SDL reports -1 when the dialog closes without a button being chosen, so a negative id gets
    // the default answer just as a failed call does.
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0 || pressed < 0) {
        std::fprintf(stderr, "message box: the dialog could not be shown: %s\n", SDL_GetError());
        return ToStderr(request);
    }
    return pressed;
}

}  // namespace platform::window
