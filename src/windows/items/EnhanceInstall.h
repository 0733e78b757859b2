#pragma once
// Registers the enhancement windows (the charm windows, the pet charm box, the aging window and
// the NPC box's attribute window) and fills the item report's hand-over to the option charm.
void InstallEnhanceWindows();
