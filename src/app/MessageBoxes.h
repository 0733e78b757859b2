#pragma once
// The client's system message boxes: every box is written to the log, then shown on the platform
// layer's dialog where a person can answer it, or on stderr where nobody can (see
// platform/window/SystemMessageBox.h for how the route is chosen).
#include "platform/base/MessageBox.h"

int ShowClientMessageBox(const platform::base::MessageBoxRequest& request);

// Installs ShowClientMessageBox as the process's message-box handler.
void InstallMessageBoxes();
