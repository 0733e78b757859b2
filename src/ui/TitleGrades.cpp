/*
 * Looks an item id up by its offset from the first title code: 1008000191 has offset 2, grade 1.
 */
#include "ui/TitleGrades.h"

int32_t GetByulhoItemGrade(uint64_t itemId) {
    static constexpr int8_t kGrades[kTitleItemCodes] = {0, -1, 1, 2, -1, -1, -1, -1, -1, -1, -1,
                                                        0, 1,  2};
    if (itemId < kFirstTitleItemCode || itemId >= kFirstTitleItemCode + kTitleItemCodes)
        return -1;
    return kGrades[itemId - kFirstTitleItemCode];
}
