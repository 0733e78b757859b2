#pragma once
// Fills the NPC object's interface hooks (npc/NpcLinks.h).
void InstallNpcInterface();
