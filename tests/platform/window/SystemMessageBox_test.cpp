/*
 * Checks whether a system message box becomes a dialog or a line on stderr, and what the stderr
 * route prints and answers. The choice depends on environment variables and on a permission flag
 * the program sets. Both outlast a single case, so the environment is restored by a scoped object
 * and the flag is set back to false by hand.
 */
#include "platform/window/SystemMessageBox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace pb = platform::base;
namespace win = platform::window;

// Sets the named variables for the test's duration and puts the old values back.
class ScopedEnvironment {
public:
    void Set(const char* name, const char* value) {
        // Only the first change of a name saves its value. A case clears DISPLAY and then sets it,
        // and saving again would record the cleared state as the old one.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            // An empty optional marks a variable that was not set, which is different from one set
            // to an empty string.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// Cleared before each case, so the environment the tests are started from does not decide the
// route.
const char* const kNames[] = {"CLIENT_MESSAGE_BOXES", "DISPLAY",
                              "WAYLAND_DISPLAY",      "CLIENT_VIDEO",
                              "SDL_VIDEODRIVER",      "CLIENT_EXIT_AFTER_FRAMES"};

TEST(SystemMessageBox, ADialogOnlyWhereSomeoneCanAnswerIt) {
    struct Case {
        const char* name;
        bool allowed;
        std::vector<std::pair<const char*, const char*>> env;
        win::MessageBoxRoute route;
    };
    using R = win::MessageBoxRoute;
    // The table fixes which rule wins. Without permission even an explicit "dialog" goes to
    // stderr; with it, "dialog" beats both a missing display and a frame limit. Otherwise a
    // display is needed, and a null video, a display-less driver or a frame count other than 0
    // rules the dialog out.
    const Case cases[] = {
        {"a display", true, {{"DISPLAY", ":0"}}, R::kDialog},
        {"a wayland display", true, {{"WAYLAND_DISPLAY", "wayland-0"}}, R::kDialog},
        {"not allowed by the program", false, {{"DISPLAY", ":0"}}, R::kStderr},
        {"no display", true, {}, R::kStderr},
        {"the null video", true, {{"DISPLAY", ":0"}, {"CLIENT_VIDEO", "null"}}, R::kStderr},
        {"off-screen driver",
         true,
         {{"DISPLAY", ":0"}, {"SDL_VIDEODRIVER", "offscreen"}},
         R::kStderr},
        {"dummy driver", true, {{"DISPLAY", ":0"}, {"SDL_VIDEODRIVER", "dummy"}}, R::kStderr},
        {"a run that ends itself",
         true,
         {{"DISPLAY", ":0"}, {"CLIENT_EXIT_AFTER_FRAMES", "300"}},
         R::kStderr},
        {"an exit count of 0 is none",
         true,
         {{"DISPLAY", ":0"}, {"CLIENT_EXIT_AFTER_FRAMES", "0"}},
         R::kDialog},
        {"log asked for", true, {{"DISPLAY", ":0"}, {"CLIENT_MESSAGE_BOXES", "log"}}, R::kStderr},
        {"dialog asked for",
         true,
         {{"CLIENT_MESSAGE_BOXES", "dialog"}, {"CLIENT_EXIT_AFTER_FRAMES", "300"}},
         R::kDialog},
        {"dialog asked for, not allowed", false, {{"CLIENT_MESSAGE_BOXES", "dialog"}}, R::kStderr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment env;
        for (const char* n : kNames)
            env.Set(n, nullptr);
        for (const auto& [n, v] : c.env)
            env.Set(n, v);
        win::AllowMessageBoxDialogs(c.allowed);
        EXPECT_EQ(win::ChooseMessageBoxRoute(), c.route);
        win::AllowMessageBoxDialogs(false);
    }
}

TEST(SystemMessageBox, WithoutADialogTheBoxGoesToStderrWithItsDefaultAnswer) {
    ScopedEnvironment env;
    // Forces the stderr route although dialogs are allowed next, so the test does not stop at a
    // real dialog on a machine with a display.
    env.Set("CLIENT_MESSAGE_BOXES", "log");
    win::AllowMessageBoxDialogs(true);
    struct Case {
        unsigned type;
        int answer;
    } cases[] = {
        {pb::MB_OK | pb::MB_ICONERROR, pb::IDOK},
        {pb::MB_OKCANCEL, pb::IDOK},
        {pb::MB_YESNO | pb::MB_ICONQUESTION, pb::IDYES},
        {pb::MB_ABORTRETRYIGNORE | pb::MB_ICONERROR, pb::IDIGNORE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        testing::internal::CaptureStderr();
        const int answer =
            win::ShowSystemMessageBox({"MAP LOADING FAILED. (Open ERROR)", "Map", c.type});
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.answer);
        // The title comes before the text, and the line is the same for all four types: neither
        // buttons nor icon are printed.
        EXPECT_EQ(err, "message box: Map: MAP LOADING FAILED. (Open ERROR)\n");
    }
    win::AllowMessageBoxDialogs(false);
}

}  // namespace
