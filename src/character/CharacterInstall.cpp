#include "character/CharacterInstall.h"

#include "character/CharacterLinks.h"
#include "character/OwnCharacter.h"

void InstallCharacter() {
    InstallCharacterLinks();
    InstallOwnCharacterLink();
}
