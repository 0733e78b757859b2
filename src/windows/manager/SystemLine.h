#pragma once
// What most windows ask of the interface manager and the world links in one line: a system
// line of the chat and the own character's id.

// A numbered text as a system line of the chat, in colour 9 unless told; nothing while there is
// no manager.
void SystemLine(int text, int colour = 9);
// The own character's id as the world links give it; -1 while they are not filled.
int OwnCharacterId();
