#pragma once
// What the windows ask of the NPCs and of the talk with them: the HUD's pick-up of the nearest
// dropped item, the global pending-action flag the item use reads and sets, whether the NPC
// dialogue is open, and the instance dungeon's reset of a door NPC's record once it goes.
#include <cstdint>

void InstallNpcWorldLinks();
// Set while an item's targeting cursor waits for its target; read together with the NPC talk's
// lock as the pending action the item use waits out.
extern uint8_t PendingActionFlag;
