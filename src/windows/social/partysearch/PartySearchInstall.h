#pragma once
// The party search board in its interface-manager slot.
void InstallPartySearch();
