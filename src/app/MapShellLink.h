#pragma once
// What the main loop asks of the map manager, which lives in the world above the shell: the
// colour to clear the frame with while the map has a fog file. The world fills it at start-up;
// empty, the frame clears with the fixed colour.
#include <functional>

#include "platform/gfx/Types.h"

struct MapShellLinkSet {
    std::function<bool(platform::gfx::D3DCOLOR* colour)> fogColour;
};
MapShellLinkSet& MapShellLinks();
