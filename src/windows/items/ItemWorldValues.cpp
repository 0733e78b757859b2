/*
 * Forwards two world queries and splits the local clock into five plain numbers.
 */
#include "windows/items/ItemWorldValues.h"

#include <ctime>

#include "windows/manager/ManagerCalls.h"

namespace item_values {

int Own() {
    return OwnCharacterId();
}

int Map() {
    return CurrentWorldMap();
}

void LocalDate(int (&date)[5]) {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // tm_year counts from 1900: 125 for 2025 gives 25.
    date[0] = t.tm_year % 100;
    date[1] = t.tm_mon + 1;
    date[2] = t.tm_mday;
    date[3] = t.tm_hour;
    date[4] = t.tm_min;
}

}  // namespace item_values
