#include "windows/npcservice/UpgradeBands.h"


namespace {

using W = NpcServiceWindow;

// The icon windows read the answer through its expiry (bytes 102 to 105); the manufacture
// union's answers end with the amount (bytes 90 to 97).
constexpr int kIconAnswer = 106;
constexpr int kUnionAnswer = 98;

constexpr uint16_t kEnchantCash[] = {140, 141, 142, 143, 148, 149, 0};
constexpr uint16_t kUnionMaterials[] = {82, 83, 85, 0};
constexpr uint16_t kNone[] = {0};

constexpr UpgradeBand kBands[] = {
    {W::kEnchant, 20, 21, 22, 23, 29, kEnchantCash, kIconAnswer},
    {W::kAging, 10, 11, 12, 13, 19, kNone, kIconAnswer},
    {W::kCombination, 30, 0, 32, 0, 39, kNone, kIconAnswer},
    {W::kPetEnchant, 100, 101, 102, 103, 109, kNone, kIconAnswer},
    {W::kPetItemUse, 110, 0, 112, 113, 119, kNone, kIconAnswer},
    {W::kAccessoryUpgrade, 200, 201, 202, 203, 205, kNone, kIconAnswer},
    {W::kAccessoryDisassemble, 207, 206, 0, 0, 208, kNone, kIconAnswer},
    {W::kManufactureUnion, 80, 81, 0, 0, 89, kUnionMaterials, kUnionAnswer},
    // The costume windows share the cancel (210) and the costume (211) and stone (212)
    // placements: each acts on them only while it is the one shown.
    {W::kCostumeUpgrade, 217, 211, 212, 213, 210, kNone, kIconAnswer},
    {W::kCostumeDisassemble, 218, 211, 0, 0, 210, kNone, kIconAnswer},
    {W::kCostumeTransference, 219, 215, 212, 214, 210, kNone, kIconAnswer},
};

// The accessory upgrade's book (204) is its one sub-command beyond the columns.
bool Holds(const UpgradeBand& b, uint16_t sub) {
    if (sub == 0)
        return false;
    if (sub == b.go || sub == b.placeItem || sub == b.placeMaterial || sub == b.placeSecond ||
        sub == b.cancel)
        return true;
    if (b.window == W::kAccessoryUpgrade && sub == 204)
        return true;
    for (const uint16_t* o = b.others; *o; ++o)
        if (*o == sub)
            return true;
    return false;
}

}  // namespace

const UpgradeBand* UpgradeBandOf(NpcServiceWindow window) {
    for (const UpgradeBand& b : kBands)
        if (b.window == window)
            return &b;
    return nullptr;
}

bool InUpgradeBand(NpcServiceWindow window, uint16_t sub) {
    const UpgradeBand* b = UpgradeBandOf(window);
    return b && Holds(*b, sub);
}

bool UpgradeBandOwner(uint16_t sub, NpcServiceWindow* window) {
    for (const UpgradeBand& b : kBands)
        if (Holds(b, sub)) {
            *window = b.window;
            return true;
        }
    return false;
}

bool UpgradeAnswerFor(NpcServiceWindow window, const uint8_t* p, int length) {
    const UpgradeBand* b = UpgradeBandOf(window);
    if (!b || !p || length < b->minLength)
        return false;
    const uint16_t opcode = static_cast<uint16_t>(p[2] | p[3] << 8);
    const uint16_t sub = static_cast<uint16_t>(p[6] | p[7] << 8);
    return opcode == 81 && Holds(*b, sub);
}
