#pragma once
// The map effects' part of the effect layer's install: the map load's effect list, the event
// scripts' effect nodes and the regions' gate markers.
void InstallMapEffects();
