#pragma once
// What the application shell's shutdown asks of the effect layer, which sits above it: to let
// go of the shared effect resources while the device still exists. The effect layer fills it in
// its install function.
#include <functional>

struct EffectShellLinkSet {
    std::function<void()> releaseEffectResources;
};

EffectShellLinkSet& EffectShellLinks();
