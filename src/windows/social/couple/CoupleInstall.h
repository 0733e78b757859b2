#pragma once
// The couple windows' registration and the links that read the own couple record.
void InstallCoupleWindows();
