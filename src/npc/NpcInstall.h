#pragma once
// Creates this layer's owners and registers them with the interfaces of the layers below.
// Called once by the client's entry point, after the layers below have installed theirs.
void InstallNpc();
// The world questions of the pet and NPC steps: the terrain's move test and the landed path
// graph's region test, and the owner's ground word (the character's layer mask).
void InstallNpcWorldQueries();
// The part of it the application shell calls up through: the encrypted message's NPC mark.
void InstallNpcShellLink();
// What a press's hover rebuild asks of this layer (the install chains it to the cursor): every
// shown NPC, then every drop on the ground, offers itself under the mouse.
void OfferNpcsAndDropsToCursor();
// The doors' hooks: the terrain's gate message and the instance dungeon's door list.
void InstallNpcDoors();
// The doors' shadow hand-off (its own file: the shadow's header and the terrain's both name a
// cell type).
void InstallDoorShadow();
