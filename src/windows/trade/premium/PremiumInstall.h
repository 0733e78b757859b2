#pragma once
// Registers the premium windows (the cash-item window, the choice window and the item-use
// window) in their interface-manager slots and fills the links that reach them: the item use's
// hand-overs, the warp clean-up, the death of the own character, the HUD's premium revival and
// the enhancement windows' cash-item offer.
void InstallPremiumWindows();
// The cash-item window's part of it (CashItemInstall.cpp).
void InstallPremiumCashItem();
