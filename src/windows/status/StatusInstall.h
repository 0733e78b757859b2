#pragma once
// The status, pet and quest subsystem's owners and the links it fills for the layers below.
// Called by InstallWindows after the interface manager's install.
void InstallStatusWindows();
// The status window and the status-reset window in their interface-manager slots.
void InstallStatusWindowPair();
