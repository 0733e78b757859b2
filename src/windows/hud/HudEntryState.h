#pragma once
// What the fights, the world entry and the map changes leave with the main HUD beside its
// windows: the in-combat flag, the own character's base look value and the main bar's dungeon
// control set. The HUD's window comes and goes with the interface manager; these outlive it.
#include <cstdint>

class OBJECT;

// The main bar's control sets: none, the first dungeon set (maps 5201, 5401, 5601) or the
// second (the timed maps and 25202 to 25210).
enum class MainBarSet { kNone = 0, kFirstDungeon = 1, kSecondDungeon = 2 };

struct HudEntryState {
    // Set when the own character attacks (an attack or skill result names it the actor).
    uint8_t inCombat = 0;
    // The base look value of the entry record and the character object it was stored for.
    const OBJECT* baseLookOwner = nullptr;
    int32_t baseLookValue = 0;
    MainBarSet mainBarSet = MainBarSet::kNone;
};
HudEntryState& TheHudEntryState();

// The base look value of the local player: 0 when the local player is another object than the
// one its entry record named (a later entry starts without the old character's value).
int32_t OwnBaseLookValue();
// Swaps the main bar's dungeon control set; a value outside the three swaps both sets out.
void SetMainBarSet(int set);
// Fills the links the escape window, the item use and the dungeon overlay read of these and of
// the own character's entry flag (InstallHudActions).
void FillHudEntryLinks();
