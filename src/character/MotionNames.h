#pragma once
// Which animation a character plays: the motion selectors it keeps, the tables start-up fills
// (the index table, its idle row and the attack table), and the ".ani" file names made from a
// motion number and the character's body kind and class.
#include <cstdint>
#include <string>

#include "model/ModelParts.h"

// The selectors of the current motion, all 16-bit as the action code writes them.
struct MotionState {
    uint16_t weapon = 0;      // 0 or 1
    uint16_t movement = 0;    // 0..37
    uint16_t attack = 0;      // 0 or 1
    uint16_t subA = 0;        // 0 or 1
    uint16_t subB = 0;        // 0 or 1
    uint16_t attackKind = 0;  // 0..3
    uint16_t attackStep = 0;  // 0..9; for attack kind 3 the motion number itself
    uint16_t prefix = 0;      // motion-file prefix of attack kind 3
};

constexpr int kMotionCacheSize = 592;        // one cached animation per index of the motion table
constexpr int kAttackMotionCacheSize = 80;   // one per entry of the attack table
constexpr int kIdleMotionCount = 6;          // idle motions per weapon flag
constexpr int kMaxMovement = 37;

// The motion-table index of the selectors: (((weapon * 37 + movement) * 2 + attack) * 2 + subA)
// * 2 + subB. Callers check it against kMotionCacheSize (weapon 1 with movement 37 lies past it).
int MotionTableIndex(const MotionState& s);
int AttackMotionIndex(int weapon, int kind, int step);
// The table entries; 0 for an index outside the table.
uint16_t MotionTableEntry(int index);
uint16_t AttackMotionEntry(int index);
uint16_t IdleMotionEntry(int weapon, int i);  // the idle row: six per weapon flag
// Rows of three motions that a riding or carried sequence plays.
uint32_t MotionSequenceEntry(int row, int column);

// The file name of a motion for a look (kind, class, number); empty when the kind or class
// has no letter (a class byte outside 0..12 builds no name).
//   kind 3 (monsters): "M<N><class>%05d%02d0.ani" below motion 100, "M<N><class>%05d%03d.ani";
//   kind 4 and above: "<kind>T<class>%04d.ani" with the look's number (the motion is not used);
//   motion 107 of a person: "MC<class>0107.ani"; all others "M<kind><class>%04d.ani".
std::string MakeMotionFileName(const ModelPartDesc& look, int motion);
// prefix 0: "M<kind><class>%04d.ani"; else the letter of prefix + 64 in front ("AM..." for 1).
std::string MakePrefixedMotionFileName(const ModelPartDesc& look, int motion, int prefix);
