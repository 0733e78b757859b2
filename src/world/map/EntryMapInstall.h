#pragma once
// Fills the world entry's map link (the map-entry reply and the warps) with the map manager and
// the world's map number.
void InstallEntryMap();
