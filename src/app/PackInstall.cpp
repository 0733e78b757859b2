#include "app/PackInstall.h"

#include "app/Startup.h"
#include "framework/TQPackManager.h"

void InstallPackManager() {
    // Start-up finds the install root; the manager asks for it only when the main pack loads.
    TQPackManager::Get().SetInstallRootSource([] { return std::string(InstallRoot()); });
}
