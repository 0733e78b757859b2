#pragma once
// What the item windows read of the world the same way: the own character's id, the current
// map and the local date and time as the mails carry them.
namespace item_values {

// The own character's id; -1 while the world gives none.
int Own();
// The current map's number; 0 while the world gives none.
int Map();
// Year (two digits), month, day, hour and minute of the local time now.
void LocalDate(int (&date)[5]);

}  // namespace item_values
