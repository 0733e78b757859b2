/*
 * Turns a character's motion selectors into table positions, and motion numbers into animation
 * file names. An index function packs the selectors into one number, and the matching entry
 * function checks the range before reading the table, so callers can pass an unchecked index and
 * get 0 for a bad one. File names depend on the look's kind and class letters.
 */
#include "character/MotionNames.h"

#include <cstdio>

#include "app/MotionTables.h"
#include "model/BinContainer.h"

namespace {

// The idle row lies past the 37 rows of each weapon flag in the index table.
constexpr int kIdleTableStart = 856;
constexpr int kMonsterKind = 3;
constexpr int kCommonMotion = 107;

constexpr uint32_t kSequences[4][3] = {
    {601, 602, 603}, {604, 605, 606}, {607, 608, 608}, {609, 610, 610}};

// The letter functions answer '?' for a value without a letter, and no file name is built from
// that.
bool Lettered(const ModelPartDesc& look) {
    return BodyKindLetter(look.bodyKind) != '?' && ClassLetter(look.classIndex) != '?';
}

}  // namespace

int MotionTableIndex(const MotionState& s) {
    // Weapon 1, movement 2, attack 1, subA 0, subB 1 gives 317. Movement 36 with every flag set
    // gives 591, the last valid index.
    return (((s.weapon * (kMaxMovement) + s.movement) * 2 + s.attack) * 2 + s.subA) * 2 + s.subB;
}

int AttackMotionIndex(int weapon, int kind, int step) {
    // Weapon 1, kind 2, step 3 gives 63. The top of the table is 1, 3, 9, which gives 79.
    return weapon * 40 + kind * 10 + step;
}

uint16_t MotionTableEntry(int index) {
    if (index < 0 || index >= kMotionCacheSize)
        return 0;
    return MotionIndexTable()[index];
}

uint16_t AttackMotionEntry(int index) {
    if (index < 0 || index >= kAttackMotionCacheSize)
        return 0;
    return MotionGroupTable()[index];
}

uint16_t IdleMotionEntry(int weapon, int i) {
    // Both parts are checked by themselves, because weapon 0 with i = 6 would otherwise read
    // weapon 1's first entry.
    if (weapon < 0 || weapon > 1 || i < 0 || i >= kIdleMotionCount)
        return 0;
    return MotionIndexTable()[kIdleTableStart + weapon * kIdleMotionCount + i];
}

uint32_t MotionSequenceEntry(int row, int column) {
    if (row < 0 || row >= 4 || column < 0 || column >= 3)
        return 0;
    return kSequences[row][column];
}

std::string MakeMotionFileName(const ModelPartDesc& look, int motion) {
    if (!Lettered(look))
        return {};
    char buf[64];
    const char kind = BodyKindLetter(look.bodyKind), cls = ClassLetter(look.classIndex);
    // Tested before the common motion, so a monster's motion 107 keeps its own file. Below 100 a
    // zero is appended: motion 7 ends in "070".
    if (look.bodyKind == kMonsterKind) {
        std::snprintf(buf, sizeof buf, motion < 100 ? "M%c%c%05d%02d0.ani" : "M%c%c%05d%03d.ani",
                      kind, cls, look.number, motion);
    } else if (look.bodyKind >= 4) {
        std::snprintf(buf, sizeof buf, "%cT%c%04d.ani", kind, cls, look.number);
    } else if (motion == kCommonMotion) {
        std::snprintf(buf, sizeof buf, "MC%c%04d.ani", cls, motion);
    } else {
        std::snprintf(buf, sizeof buf, "M%c%c%04d.ani", kind, cls, motion);
    }
    return buf;
}

std::string MakePrefixedMotionFileName(const ModelPartDesc& look, int motion, int prefix) {
    if (!Lettered(look))
        return {};
    char buf[64];
    const char kind = BodyKindLetter(look.bodyKind), cls = ClassLetter(look.classIndex);
    if (prefix == 0)
        std::snprintf(buf, sizeof buf, "M%c%c%04d.ani", kind, cls, motion);
    else
        std::snprintf(buf, sizeof buf, "%cM%c%c%04d.ani", static_cast<char>(prefix + 64), kind,
                      cls, motion);
    return buf;
}
