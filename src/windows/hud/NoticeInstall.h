#pragma once
// The notice window's and the countdown clock's slots and the links of the notice displays, filled with their real owners.
#include "windows/manager/InterfaceWindows.h"

void InstallNoticeWindow();
// The notice window's operations: it is built, and answers the coded notices and the panel the
// windows below the HUD ask of it.
InterfaceWindowOps NoticeWindowOps();
