#pragma once
// The party windows in the interface manager's slots, the HUD's own party panel and the party
// state's readers in the layers below.
void InstallPartyWindows();
