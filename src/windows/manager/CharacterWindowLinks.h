#pragma once
// The windows' side of what the characters ask of them (the death window, the heads-up
// display's buttons) and what the interface manager asks of the own character (the revive
// request, the map mode).
void InstallCharacterWindowLinks();
