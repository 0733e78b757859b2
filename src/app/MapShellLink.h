#pragma once
// What the main loop asks of the map manager, which lives in the world above the shell: the
// colour to clear the frame with while the map has a fog file, the terrain around the player
// after a reset, the world's values at the return to character select. The world fills it at start-up;
// empty, the frame clears with the fixed colour.
#include <functional>

#include "platform/gfx/Types.h"

struct MapShellLinkSet {
    std::function<bool(platform::gfx::D3DCOLOR* colour)> fogColour;
    // After a device reset or a screen change the terrain re-creates its meshes around the
    // local player's cell.
    std::function<void()> refreshAroundPlayer;
    // The return to character select stops the time of day (the sky, terrain and meshes read
    // its blend).
    std::function<void()> resetSceneValues;
    // The options' view distance becomes the far plane; unless keepFrustum is set the view
    // frustum takes it too.
    std::function<void(int keepFrustum)> applyViewDistance;
};
MapShellLinkSet& MapShellLinks();
