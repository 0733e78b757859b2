#pragma once
// The interface manager's part of the world entry's and the zone moves' interface link: the
// windows that close on a warp and the mini map of the new map. Installed by InstallWindows;
// the HUD's and the feature windows' members wait for their windows. The parser's system lines
// go to the manager's chat.
void InstallGameEntryInterface();
