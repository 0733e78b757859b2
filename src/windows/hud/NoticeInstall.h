#pragma once
// The notice window's and the countdown clock's slots and the links of the notice displays, filled with their real owners.
void InstallNoticeWindow();
