#pragma once
// Fills the links through which the characters, the debuff strip, the timed-effect box, the web
// mall, the slot objects and the player character's queued skills reach the HUD's buff lists.
void InstallHudBuffLinks();
