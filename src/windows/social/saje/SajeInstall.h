#pragma once
// The master-and-disciple window's registration and the item use, the slot code and the
// martial-arts window reaching it.
void InstallSajeWindow();
