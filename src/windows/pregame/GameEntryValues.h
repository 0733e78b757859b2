#pragma once
// The login road's values that entering the world and the zone login read: the login id, the
// chosen channel's type and the server and channel ids. Installed by InstallWindows.
void InstallGameEntryValues();
