#pragma once
// The two tables of animation numbers that the character code looks up to pick a character's
// motion. They come from no file: start-up fills them once, before any character exists.
#include <cstdint>

// Index = ((row * 2 + p) * 2 + q) * 2 + s with row = first selector * 37 + second selector.
constexpr int kMotionIndexTableSize = 2 * 37 * 16;
// Index = (k * 4 + a) * 10 + b.
constexpr int kMotionGroupTableSize = 80;

uint16_t* MotionIndexTable();
uint16_t* MotionGroupTable();

void FillMotionTables();
