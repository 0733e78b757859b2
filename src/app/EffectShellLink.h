#pragma once
// What the application shell asks of the effect layer, which sits above it: at shutdown, to let
// go of the shared effect resources while the device still exists; on the return from the world
// to an earlier screen, once the world's objects are gone, to give back what the world's effect
// manager held of them. The effect layer fills it in its install function.
#include <functional>

struct EffectShellLinkSet {
    std::function<void()> releaseEffectResources;
    std::function<void()> returnWorldEffectResources;
};

EffectShellLinkSet& EffectShellLinks();
