#pragma once
// Registers the manufacture and medicine-making windows in their interface-manager slots and
// fills the links the windows and the characters ask of each other.
void InstallCraftWindows();
