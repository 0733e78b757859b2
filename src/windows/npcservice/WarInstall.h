#pragma once
// The war overlay in the interface manager's slot 62, and the links through which it reaches the
// characters, NPCs, the macro window and the map.
void InstallWarWindows();

class WarCutInScene;
// The kill cut-in's fighters on the model manager.
WarCutInScene& WarCutInModels();
// Lets the fighters' instances and the attack effects go before the model manager or the device.
void ReleaseWarCutInFighters();
