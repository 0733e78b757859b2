#pragma once
// Fills the NPC object's effect hooks (npc/NpcLinks.h) with this layer's effect objects.
void InstallNpcEffects();
