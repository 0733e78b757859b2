/*
 * Picks decimal digits out of item ids, by division or from zero-padded text, and zeroes one digit
 * of some part ids.
 */
#include "model/ItemIds.h"

#include <cstdio>
#include <cstring>

// Positions count from 1 at the left; one outside the text or on a minus sign gives 0.
int ItemIdDigits::At(int pos) const {
    const int len = static_cast<int>(std::strlen(text));
    if (pos < 1 || pos > len || text[pos - 1] < '0' || text[pos - 1] > '9')
        return 0;
    return text[pos - 1] - '0';
}

ItemIdDigits ItemIdText(int64_t id) {
    ItemIdDigits d;
    std::snprintf(d.text, sizeof d.text, "%010lld", static_cast<long long>(id));
    return d;
}

int64_t ItemKind(int64_t id) {
    return id / 100000000;
}

int ItemVariantDigit(int64_t id) {
    return static_cast<int>((id / 1000000) % 10);
}

int ItemNumber(int64_t id) {
    return static_cast<int>(id % 1000);
}

int64_t NormalizePartItemId(int64_t id) {
    if (id < 2000000002LL) {
        const int64_t digit = (id % 100000) / 10000;
        if (digit == 1 || digit == 2)
            return id - digit * 10000;
        return id;
    }
    // Here the ten-millions digit counts: 2110000005 has 1 there and becomes 2100000005.
    const int64_t digit = (id % 100000000) / 10000000;
    if (digit == 1 || digit == 2)
        return id - digit * 10000000;
    return id;
}
