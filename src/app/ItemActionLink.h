#pragma once
// What the server connections' hooks ask of the item windows: the game-start result ends any
// item action still marked as running. The item windows fill it at start-up; empty, nothing
// is marked.
#include <functional>

struct ItemActionLinkSet {
    std::function<void()> clearBusy;
};
ItemActionLinkSet& ItemActionLinks();
