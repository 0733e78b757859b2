#include "windows/WindowsInstall.h"

#include "windows/interface/InterfaceInstall.h"

void InstallWindows() {
    InstallInterfaceManager();
}
