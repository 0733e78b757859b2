/*
 * Holds the single shared records of the own character, the reset target and the pet, each made on
 * first use.
 */
#include "windows/manager/CharacterInfo.h"

uint8_t AnnounceChangesFlag = 0;

CharacterInfo& OwnCharacterInfo() {
    static CharacterInfo info;
    return info;
}

CharacterInfo& ResetTargetInfo() {
    static CharacterInfo info;
    return info;
}

PetInfo& OwnPetInfo() {
    static PetInfo info;
    return info;
}

// Records are overwritten in place, so references already handed out stay valid.
void ClearCharacterRecords() {
    OwnCharacterInfo() = CharacterInfo{};
    ResetTargetInfo() = CharacterInfo{};
    OwnPetInfo() = PetInfo{};
    AnnounceChangesFlag = 0;
}
