#pragma once
#include <cstdint>
#include <functional>

// What the draw box asks of the windows around it.
struct DrawBoxLinkSet {
    // The mark of every bag item with the id is lifted (the use that started the draw set it).
    std::function<void(uint64_t itemId)> unmaskBagItems;
};
DrawBoxLinkSet& DrawBoxLinks();
