#pragma once
// The windows' side of the pets: the exit and options windows pause the own pet and give it its
// command back, a party row shows whether a member has a pet out, a dead pet's gauge goes.
void InstallPetInterface();
