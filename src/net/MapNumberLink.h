#pragma once
// What the server connections ask of the world about the map the player is on. The world owns
// the current map number and installs itself at start-up.
#include <cstdint>

class MapNumberLink {
public:
    virtual int32_t CurrentMapNumber() = 0;

protected:
    ~MapNumberLink() = default;
};

// The installed owner; null before the world is installed.
MapNumberLink* MapNumbers();
void SetMapNumberLink(MapNumberLink* link);
// The owner's answer, 0 (no map) before the world is installed.
int32_t NetCurrentMapNumber();
