#pragma once
// The shared working state of one item tooltip build and the row groups that run on it, in
// their order: title and the rows before the attack, the stat and option rows, the closing rows.
#include <cstdarg>
#include <cstdint>
#include <initializer_list>

#include "framework/ExpansionOption.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ItemTooltip.h"

namespace itemtip {

// The character the requirement rows are compared with.
struct Character {
    bool known = false;
    int level = 0, grade = 0, job = 0, side = 0, look = 0;
    int64_t money = 0;
    int64_t rankPoints = 0;
    int64_t valueA = 0;  // the value text 354 names
};

struct State {
    ItemClass& it;
    TooltipBuild& rows;
    bool lookAround = false;
    char suffixUp[kToolTipRowText] = {};
    char suffixDown[kToolTipRowText] = {};
    int weaponBonus = 0, armourBonus = 0, weaponBuffKind = 0;
    bool weaponBuffActive = false;
    bool spacers = true;
    bool statsShown = false;
    const ExpansionOptionEntry2* expansionEntries[5] = {};
    const char* prefix = "";
    int t = 0;  // the effective enhancement level
    int64_t sum18 = 0;
    Character own;
    // The look-around form's inspected player (known false: none, or an index off the table).
    Character inspected;
    ItemOption e;  // option slot 0, the enhancement option

    State(ItemClass& item, TooltipBuild& out) : it(item), rows(out) {}
};

// Text n of the main text table (never null).
// A literal format into a row (512 bytes, bounded).
void Put(char* row, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A format taken from the text table or a record: only the numbers and texts it expects are
// substituted; any other format is shown as written.
void PutFormat(char* row, const char* format, std::initializer_list<TraceArg> args);
// The job rule of the requirement colours: jobs below 6 and jobs 11 and 12.
inline bool OwnJobRule(int job) {
    return job < 6 || job == 11 || job == 12;
}
// The thousands form of a number.
void Thousands(int64_t value, char* out, size_t size);
// The rank grade of points and the points a grade needs (the status window's; 0 without it).
int RankGrade(int64_t points);
int64_t RankGradeThreshold(int grade);
// The first expansion key entry and its option entry (both null unless both exist).
struct Expansion {
    const ExpansionOptionEntry3* key = nullptr;
    const ExpansionOptionEntry2* option = nullptr;
};
Expansion ExpansionOf(const ItemClass& it);
// The fields the tooltips read of the expansion entries.
int ExpansionListType(const ExpansionOptionEntry3& k);
uint32_t ExpansionId(const ExpansionOptionEntry3& k);
// The position values of an option entry: (position, value) in position order.
int ExpansionPositionCount(const ExpansionOptionEntry2& m);
int32_t ExpansionPositionValue(const ExpansionOptionEntry2& m, int p);
// A kind entry's fields.
const char* KindName(const ExpansionOptionEntry1& f);
const char* KindUnit(const ExpansionOptionEntry1& f, bool negative);
bool KindOrderFlag(const ExpansionOptionEntry1& f);
bool KindGradeFlag(const ExpansionOptionEntry1& f);
uint32_t KindColour(const ExpansionOptionEntry1& f, bool negative);
// The name of the skill with the id (empty when the table has none).
const char* SkillName(uint32_t id);
// The int16 at byte 26 of the item's extra record (the grade value).
int16_t GradeValue(const ItemClass& it);
bool ExpansionBit(const ItemClass& it);

// The row groups.
void StatRows(State& s);
void ClosingRows(State& s);

}  // namespace itemtip
