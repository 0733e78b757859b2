#pragma once
// The interface framework's part of the client's start-up: the window manager that the scene
// controller creates, and the shell's key-handler registry and frame time behind the framework's
// own calls.
void InstallUiSceneLinks();
