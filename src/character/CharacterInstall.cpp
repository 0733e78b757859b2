#include "character/CharacterInstall.h"

#include "character/CharacterLinks.h"

void InstallCharacter() {
    InstallCharacterLinks();
}
