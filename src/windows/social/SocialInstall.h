#pragma once
// The guild window's registration in the interface manager and its links to the characters.
void InstallSocialWindows();
