#pragma once
// How a 64-bit item id reads: as a ten-digit decimal number (leading zeros), whose digits name
// the item's kind, variant, part kind and number. Every caller that takes an id apart for the
// model's look uses these, so the select screen and the characters agree.
#include <cstdint>

// The id written as "%010lld"; ten digits for every id below 10^10.
struct ItemIdDigits {
    char text[24] = {};
    // The digit at position pos counted from the left, starting at 1; 0 outside the text.
    int At(int pos) const;
};
ItemIdDigits ItemIdText(int64_t id);

// id / 100,000,000: the weapon kind (1..13 for the class letters 'K'...).
int64_t ItemKind(int64_t id);
// (id / 1,000,000) mod 10: 2 selects the "S_" weapon model, 1 the "G_" one.
int ItemVariantDigit(int64_t id);
// id mod 1,000.
int ItemNumber(int64_t id);

// The id under which the part tables keep an armour or costume item: ids below 2,000,000,002
// lose 10,000 or 20,000 when their fifth digit from the right is 1 or 2; larger ids lose
// 10,000,000 or 20,000,000 when their eighth digit from the right is 1 or 2.
int64_t NormalizePartItemId(int64_t id);
