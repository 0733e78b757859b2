#pragma once
// The grade of a title item: 0, 1 or 2 for the fourteen title codes that carry one, -1 for
// every other item id.
#include <cstdint>

constexpr uint64_t kFirstTitleItemCode = 1008000189;
constexpr int kTitleItemCodes = 14;

int32_t GetByulhoItemGrade(uint64_t itemId);
