#include "character/CharacterInstall.h"

#include "app/Startup.h"
#include "character/CharacterLinks.h"
#include "framework/ByulhoDataMgt.h"

void InstallCharacter() {
    InstallCharacterLinks();
    // The title table is read on first use, from the install root start-up finds.
    ByulhoDataMgt::SetInstallRootSource([] { return std::string(InstallRoot()); });
}
