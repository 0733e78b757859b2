#pragma once
// The notice window's slot and the links of the notice displays, filled with their real owners.
void InstallNoticeWindow();
