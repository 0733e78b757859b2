#pragma once
#include <cstdint>

// The party windows in the interface manager's slots, the HUD's own party panel and the party
// state's readers in the layers below.
void InstallPartyWindows();
// The object the cursor picked last, as the party's target invitation reads it: false when the
// mouse is over a window or over no character.
bool PickedPartyTarget(int* classId, int32_t* characterId);
