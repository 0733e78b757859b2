#pragma once
// The interface framework's part of the composition root: the shell services the framework
// calls (mouse, screen, key handlers, interface pictures, frame time, IME, cursor), the window
// manager the scene controller creates, and the framework's parts of the shell's links (frame
// windows' key registration, the label painter, the cursor's drawing, device objects). The entry
// point calls it after InstallApp.
void InstallUi();

class UiHooks;
// The framework's shell services as the client installs them (for the composition-root test).
UiHooks& ClientUi();
