#include "windows/WindowsInstall.h"

void InstallWindows() {}
