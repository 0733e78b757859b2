#pragma once
// The skill windows in their interface-manager slots (martial arts, book confirmation, macros,
// ability initiation) and the links of the manager they own.
void InstallSkillWindows();
