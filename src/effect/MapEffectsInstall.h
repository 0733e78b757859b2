#pragma once
// The map effects' part of the effect layer's install: the map load's effect list and the event
// scripts' effect nodes.
void InstallMapEffects();
