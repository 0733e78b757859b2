#include "app/AppInstall.h"

#include "app/ClientHooks.h"

void InstallApp() {
    InstallClientHooks();
}
