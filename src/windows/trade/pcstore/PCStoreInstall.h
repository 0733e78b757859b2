#pragma once
// The personal shop's slot in the interface manager and the busy test of the windows that
// refuse during a deal.
void InstallPersonalShop();
