#pragma once
// The HUD's pick-up of the own character: the nearest dropped item within 100, whatever
// auto-play's pick-up filters say; the character walks there and picks it up (auto-play's own
// pick-up with its filters is Pinokio::PickUpNearest).
#include <cstdint>

class Pinokio;

// Nothing while input is blocked. The drop's slot, kNoSlot when none lies within reach.
uint32_t LootNearestItem(Pinokio& me);

// The slot of the nearest dropped item within reach of the character (kNoSlot when none); with
// autoPlayFilters, only one auto-play's pick-up filters and home radius let through.
uint32_t NearestGroundItem(const Pinokio& me, float reach, bool autoPlayFilters);
