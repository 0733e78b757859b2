#pragma once
// The interface framework's part of the scene controller's links: the window manager it creates
// at start-up and after a return to character select. InstallUi calls it.
void InstallUiSceneLinks();
