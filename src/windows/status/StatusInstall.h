#pragma once
// The status, pet and quest subsystem's owners and the links it fills for the layers below.
// Called by InstallWindows after the interface manager's install.
void InstallStatusWindows();
