#include "character/CharacterInstall.h"

void InstallCharacter() {}
