#include "app/MessageBoxes.h"

#include "framework/Log.h"
#include "platform/window/SystemMessageBox.h"

int ShowClientMessageBox(const platform::base::MessageBoxRequest& request) {
    // Before the box: a fatal box is followed by the exit, and a dialog may never be answered.
    LogLine("Message box : %s : %s", request.caption.c_str(), request.text.c_str());
    const int answer = platform::window::ShowSystemMessageBox(request);
    LogLine("Message box answered : %d", answer);
    return answer;
}

void InstallMessageBoxes() {
    platform::base::SetMessageBoxHandler(&ShowClientMessageBox);
}
