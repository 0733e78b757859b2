#pragma once
// The skill windows in their interface-manager slots (martial arts, book confirmation, macros,
// ability initiation) and the links of the manager they own.
#include <cstdint>

void InstallSkillWindows();

// What the skills answer the characters, the slot bar, the couple and master windows and the
// HUD: the repeat option, the activated skill, the active couple techniques, the learned flags,
// the transformed form and the special items' use decision. InstallSkillWindows calls it.
void InstallSkillLinks();
// The martial art the own character's running action uses (0 when none or a plain attack).
int32_t OwnActivatedSkill();
// The look byte of a character of the character table (0 for an unknown id).
int CharacterBodyType(int32_t id);
