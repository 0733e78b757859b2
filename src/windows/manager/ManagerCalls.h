#pragma once
// What most windows ask of the interface manager and its links in one call: a system line of
// the chat, the own character's id and a request to the server.
#include <cstdint>

// A numbered text as a system line of the chat, in colour 9 unless told; nothing while there is
// no manager.
void SystemLine(int text, int colour = 9);
// The own character's id as the world links give it; -1 while they are not filled.
int OwnCharacterId();
// The map the own character is on as the world links give it; 0 while they are not filled.
int CurrentWorldMap();
// The request's bytes to the server through the manager's send link; dropped while it is empty.
void SendToServer(const uint8_t* bytes, int length);
