// The item tooltip: the working state, the title, the rows before the attack, the layout and
// the hand-over to the renderer. The stat rows and the closing rows follow in their own files.
#include "windows/manager/HudLinks.h"
#include "windows/slots/ItemTooltip.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>

#include "framework/GameDataTables.h"
#include "framework/MsgTable.h"
#include "framework/OptionsRecord.h"
#include "net/CharParser.h"
#include "ui/InterWindow.h"
#include "ui/UiServices.h"
#include "ui/WindowManager.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/SharedOperations.h"
#include "windows/manager/TooltipQueries.h"
#include "windows/slots/ItemTooltipSteps.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/PetStageNames.h"
#include "windows/slots/SlotLinks.h"

const uint32_t kItemTooltipPalette[26] = {
    0xFFFFFFFF, 0xFFFF0505, 0xFF000000, 0xB4000000, 0x96FFFFFF, 0xFFFFFFFF, 0xFF7878FF,
    0xFFFCDC99, 0xFF7878FF, 0xFF4D8BD1, 0xFFBFBFBF, 0xFFC800C8, 0xFFF8F400, 0xFF808080,
    0xFF35DE35, 0xFFACE9FE, 0xFF92D056, 0xFFFF8F00, 0xFFFFFF00, 0xFF71F4F7, 0xFF336599,
    0xFF336599, 0xFF99FF55, 0xFFFF6400, 0xFF4BC84B, 0xFFB9645A};

// ---- the row column -------------------------------------------------------------------------

TooltipBuild::TooltipBuild() {
    // Rows have to start empty: callers count rows with Advance that they never write, such as the
    // one under the title in SpecialRows, and these show as blank lines.
    std::memset(rows_, 0, sizeof rows_);
    std::memset(scratch_, 0, sizeof scratch_);
    for (uint32_t& c : colours_)
        c = tipcolour::kWhite;
}

// Counts one more row and returns its text buffer. On a full column the caller gets the cleared
// scratch buffer instead, so it can write without a check and the text is dropped. lastDropped_
// remembers this for TakeBack.
char* TooltipBuild::Add(uint32_t colour) {
    lastDropped_ = last_ >= kItemTooltipLastRow;
    if (lastDropped_) {
        overfull_ = true;
        std::memset(scratch_, 0, sizeof scratch_);
        return scratch_;
    }
    ++last_;
    colours_[last_] = colour;
    return rows_[last_];
}

// Undoes the last Add. After a dropped Add there is nothing to undo, and removing a row then would
// take one that belongs to an earlier step; row 0, the title, is never removed. Text and colour go
// back to their starting state because Ahead and Advance can reach the row again.
void TooltipBuild::TakeBack() {
    if (lastDropped_ || last_ <= 0)
        return;
    std::memset(rows_[last_], 0, kToolTipRowText);
    colours_[last_] = tipcolour::kWhite;
    --last_;
}

// Hands out the k-th row after the last one without counting it. The row joins the tooltip only
// when Advance moves past it; an Add before that would hand out the same buffers again, starting
// with k = 1. A row beyond the column marks it overfull and goes to scratch, while k below 1 goes
// to scratch without the mark.
char* TooltipBuild::Ahead(int k, uint32_t colour) {
    const int i = last_ + k;
    if (k < 1 || i > kItemTooltipLastRow) {
        overfull_ = overfull_ || i > kItemTooltipLastRow;
        std::memset(scratch_, 0, sizeof scratch_);
        return scratch_;
    }
    colours_[i] = colour;
    return rows_[i];
}

// Counts k rows, whether or not they were written through Ahead. It stops at the last row of the
// column, so last_ stays a valid index for the callers that write to Row(Last()) right afterwards.
void TooltipBuild::Advance(int k) {
    if (k <= 0)
        return;
    if (last_ + k > kItemTooltipLastRow) {
        overfull_ = true;
        last_ = kItemTooltipLastRow;
    } else {
        last_ += k;
    }
}

// Reaches any row of the column, counted or not, and leaves its colour alone. An index outside
// gives the scratch buffer, which the next such call clears.
char* TooltipBuild::Row(int i) {
    if (i < 0 || i > kItemTooltipLastRow) {
        std::memset(scratch_, 0, sizeof scratch_);
        return scratch_;
    }
    return rows_[i];
}

const char* TooltipBuild::Row(int i) const {
    return i >= 0 && i <= kItemTooltipLastRow ? rows_[i] : "";
}

void TooltipBuild::SetColour(int i, uint32_t colour) {
    if (i >= 0 && i <= kItemTooltipLastRow)
        colours_[i] = colour;
}

uint32_t TooltipBuild::Colour(int i) const {
    return i >= 0 && i <= kItemTooltipLastRow ? colours_[i] : tipcolour::kWhite;
}

// Writes entries 0 to last_, so out needs Last() + 1 of them. The final byte is forced to zero
// because the row buffers are handed out as plain pointers and a writer may have filled one
// completely.
void TooltipBuild::CopyTo(ToolTipRow* out) const {
    for (int i = 0; i <= last_; ++i) {
        std::memcpy(out[i].text, rows_[i], kToolTipRowText);
        out[i].text[kToolTipRowText - 1] = '\0';
        out[i].color = colours_[i];
    }
}

// ---- shared helpers -------------------------------------------------------------------------

namespace itemtip {

// Cuts the text at the row size and always terminates it. The target must hold kToolTipRowText
// bytes, as the rows, the scratch buffer and Title's local buffer do, and must not be one of the
// arguments as well.
void Put(char* row, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(row, kToolTipRowText, format, args);
    va_end(args);
}

void PutFormat(char* row, const char* format, std::initializer_list<TraceArg> args) {
    // A null format gives the same result as an empty one.
    FormatTraceText(format ? format : "", args.begin(), args.size(), row, kToolTipRowText);
}

void Thousands(int64_t value, char* out, size_t size) {
    FormatThousands(value, out, size);
}

// The rank rules live with the status window, which is asked through the manager; without a
// manager the grade is 0.
int RankGrade(int64_t points) {
    if (!g_pIFManager)
        return 0;
    return static_cast<int>(g_pIFManager->Query(InterfaceWindowSlot::kInterStatus,
                                                InterfaceQuery::kRankGrade,
                                                static_cast<intptr_t>(points)));
}

// The status window answers first. Its 0 counts as no answer and leads on to the linked function;
// if that is not set either, the threshold is 0.
int64_t RankGradeThreshold(int grade) {
    if (g_pIFManager) {
        const intptr_t v = g_pIFManager->Query(InterfaceWindowSlot::kInterStatus,
                                               InterfaceQuery::kRankGradeThreshold, grade);
        if (v != 0)
            return v;
    }
    const SlotHudLinkSet& links = SlotHudLinks();
    return links.rankGradeThreshold ? links.rankGradeThreshold(grade) : 0;
}

int16_t GradeValue(const ItemClass& it) {
    return it.extraInfo.useValue;
}

bool ExpansionBit(const ItemClass& it) {
    return (it.extraInfo.windowValue2 & 1) != 0;
}

// Table 3 (keys): values[0] the list type, values[1] the option id. Table 2 (options): the text
// is the name, the single values are the values by kind position, the pairs (skill id, value).
// Table 1 (kinds): texts name, positive unit, negative unit; values order flag, grade flag,
// positive colour, negative colour.
int ExpansionListType(const ExpansionOptionEntry3& k) {
    return static_cast<int>(k.values[0]);
}
uint32_t ExpansionId(const ExpansionOptionEntry3& k) {
    return k.values[1];
}
int ExpansionPositionCount(const ExpansionOptionEntry2& m) {
    return static_cast<int>(m.singles.size());
}
int32_t ExpansionPositionValue(const ExpansionOptionEntry2& m, int p) {
    // A position the option does not list counts as 0. The table stores unsigned values, and the
    // cast turns the upper half back into negative ones.
    auto found = m.singles.find(p);
    return found == m.singles.end() ? 0 : static_cast<int32_t>(found->second);
}
const char* KindName(const ExpansionOptionEntry1& f) {
    return f.texts[0].c_str();
}
const char* KindUnit(const ExpansionOptionEntry1& f, bool negative) {
    return f.texts[negative ? 2 : 1].c_str();
}
bool KindOrderFlag(const ExpansionOptionEntry1& f) {
    return f.values[0] != 0;
}
bool KindGradeFlag(const ExpansionOptionEntry1& f) {
    return f.values[1] != 0;
}
uint32_t KindColour(const ExpansionOptionEntry1& f, bool negative) {
    return f.values[negative ? 3 : 2];
}

// Looks up the first expansion id in the key table, then the option that key names. A key whose
// option is missing is dropped again, so the result holds both or neither and callers need to test
// option alone.
Expansion ExpansionOf(const ItemClass& it) {
    Expansion x;
    x.key = FindExpansionOptionByKey(it.extraInfo.expansionIds[0]);
    if (x.key)
        x.option = FindExpansionOptionById(ExpansionId(*x.key));
    if (!x.option)
        x.key = nullptr;
    return x;
}

// Returns a static buffer that the next call overwrites, so two names cannot go into one format
// call, and a name needed longer has to be copied. Id 0 and an id without a record give an empty
// text. The copy is needed because a string_view does not promise a terminator.
const char* SkillName(uint32_t id) {
    static char name[SkillRecord::kNameSize + 1];
    const SkillRecord* r = id ? FindSkillRecord(id) : nullptr;
    const std::string_view v = r ? r->Name() : std::string_view();
    const size_t n = v.size() < SkillRecord::kNameSize ? v.size() : SkillRecord::kNameSize;
    if (n > 0)
        std::memcpy(name, v.data(), n);
    name[n] = '\0';
    return name;
}

}  // namespace itemtip

using namespace itemtip;

// ---- free operations ------------------------------------------------------------------------

int GaugeTierText(int32_t v) {
    // The upper bounds are inclusive: 200 gives 3141, 201 gives 3142, and everything above 2400
    // gives 3146. Negative values fall into the first tier.
    return v <= 200 ? 3141 : v <= 500 ? 3142 : v <= 1000 ? 3143 : v <= 1900 ? 3144
                                                                              : v <= 2400 ? 3145
                                                                                          : 3146;
}

int ItemClass::GetNthMaskNumber(int n) const {
    if (n <= 0)
        return -1;
    // With bits 1, 2 and 4 set, n = 2 stops at bit 2 and returns 3. LotteryRows calls this with n
    // = 1, 2, 3 and so on to list the numbers in rising order.
    int seen = 0;
    for (int bit = 0; bit < 40; ++bit)
        if ((shopPrice >> bit) & 1)
            if (++seen == n)
                return bit + 1;
    return 0;
}

namespace {

// The item-buff ids of the HUD's buff list (list 12).
std::vector<uint64_t> BuffIds() {
    // A list that is missing or of another type gives no ids, and so no bonuses. At most 50 slots
    // are read, and empty ones are skipped.
    std::vector<uint64_t> ids;
    auto* grid = dynamic_cast<ListCtrl*>(BuffList);
    if (!grid)
        return ids;
    for (int i = 0; i < grid->slotCount && i < 50; ++i)
        if (const auto* o = dynamic_cast<const SlotObject*>(grid->At(i)))
            ids.push_back(o->itemId);
    return ids;
}

template <size_t N>
bool In(const uint64_t (&ids)[N], uint64_t id) {
    for (uint64_t v : ids)
        if (v == id)
            return true;
    return false;
}

constexpr uint64_t kWeaponBuffIds[] = {1000000011, 1008000018, 1008000104, 1008000176};
constexpr uint64_t kArmourBuffIds[] = {1000000012, 1008000019, 1008000105, 1008000177};

// Sorts the weapon buffs into kinds 1 to 7; 0 means the id is none of them.
int WeaponBuffKindOf(uint64_t id) {
    static constexpr uint64_t k1[] = {1008000240, 1008000241, 1008000242, 1008000244, 1008000331};
    static constexpr uint64_t k2[] = {1008000250, 1008000251, 1008000332};
    static constexpr uint64_t k3[] = {1008000304, 1008000305, 1008000333, 1008000334};
    static constexpr uint64_t k5[] = {1008000306, 1008000307};
    if (In(k1, id))
        return 1;
    if (In(k2, id))
        return 2;
    if (In(k3, id))
        return 3;
    if (id == 1008000247)
        return 4;
    if (In(k5, id))
        return 5;
    if (id == 1008000309)
        return 6;
    if (id == 1008000325 || id == 1008000326 || (id >= 1008000887 && id <= 1008000898))
        return 7;
    return 0;
}

// The two bonuses are added to an item's enhancement level. buffKind is kept apart: it names which
// weapon buff runs and adds nothing to the level.
struct Bonuses {
    int weapon = 0, armour = 0, buffKind = 0;
};

// Works out what the running buffs and the worn options add to this item. Buff bonuses are
// assigned, not summed, so two weapon buffs still give 2, and among several buff kinds the last
// one in the list wins. For an item in list 0 the worn-option sums come on top: a weapon buff with
// OptionBonusSum16 at 3 gives 5.
Bonuses ScanBuffs(const ItemClass& it) {
    Bonuses b;
    for (uint64_t id : BuffIds()) {
        if (In(kWeaponBuffIds, id))
            b.weapon = 2;
        if (In(kArmourBuffIds, id))
            b.armour = 1;
        if (const int k = WeaponBuffKindOf(id))
            b.buffKind = k;
    }
    if (it.ListId() == 0) {
        b.weapon += OptionBonusSum16;
        b.armour += OptionBonusSum17;
    }
    // Keeps the weapon bonus for part 3 and the armour bonus for parts 1, 2 and 4, both in list 0
    // alone. At most one of them is therefore nonzero, which Title relies on when it tests the
    // armour bonus without the part. buffKind passes unfiltered, so BuildItemTooltip checks list
    // and part for it.
    if (!(it.partCode == 3 && it.ListId() == 0))
        b.weapon = 0;
    if (!((it.partCode == 1 || it.partCode == 2 || it.partCode == 4) && it.ListId() == 0))
        b.armour = 0;
    return b;
}

Character OwnCharacter() {
    const CharacterInfo& info = OwnCharacterInfo();
    Character c;
    c.known = true;
    c.level = info.level;
    c.grade = info.grade;
    c.job = info.job;
    c.side = info.side;
    c.look = static_cast<int8_t>(info.appearanceByte);
    c.money = info.money;
    c.rankPoints = info.rankPoints;
    c.valueA = info.propensity;
    return c;
}

// The fields of the other-player record the look-around tooltip compares with.
constexpr size_t kRecSide = 38, kRecJob = 39, kRecGrade = 40, kRecLevel = 41, kRecLook = 47,
                 kRecRankPoints = 172;

Character InspectedPlayer() {
    Character c;
    if (!g_pIFManager)
        return c;
    // The answer counts from 1, hence the subtraction below; 0 or less means nobody is being
    // looked at. Each early return gives a Character on which known was not set.
    const intptr_t shown = g_pIFManager->Query(InterfaceWindowSlot::kInterMAIN,
                                               InterfaceQuery::kLookAroundPlayer);
    // The index comes from the look-around window; one outside the table names no player.
    if (shown <= 0 || shown > kPlayerRecordCount)
        return c;
    const size_t index = static_cast<size_t>(shown - 1);
    const PlayerRecordEntry& e = TheCharParser().PlayerRecordTable()[index];
    const uint8_t* r = e.record;
    c.known = true;
    c.side = static_cast<int8_t>(r[kRecSide]);
    c.job = static_cast<int8_t>(r[kRecJob]);
    c.grade = static_cast<int8_t>(r[kRecGrade]);
    // Read unsigned, unlike the bytes around it, so a level above 127 does not turn negative.
    c.level = r[kRecLevel];
    c.look = static_cast<int8_t>(r[kRecLook]);
    uint32_t points = 0;
    // The record is raw bytes, so the rank points are put together from four of them, lowest
    // first.
    for (int i = 0; i < 4; ++i)
        points |= uint32_t{r[kRecRankPoints + static_cast<size_t>(i)]} << (8 * i);
    c.rankPoints = static_cast<int32_t>(points);
    return c;
}

bool IsLowRangeId(uint64_t id) {
    // Ids of 9 or 15 digits that begin with 9. Title shows their count in more cases than that of
    // other stacked items.
    return (id >= 900000000 && id <= 999999999) ||
           (id >= 900000000000000ull && id <= 999999999999999ull);
}

// Row 0 red for the ids that suit only some jobs.
bool JobUnsuited(uint64_t id, int job) {
    switch (id) {
        case 1000000357:
            return job == 1 || job == 4;
        case 1000000358:
            return job == 2;
        case 1000000359:
            return job == 3;
        case 1000000360:
            return job == 5;
        case 1000000361:
            return job == 4;
        case 1000000362:
            return job == 3;
        case 1000000363:
            return job == 2 || job == 11;
        // Turned round against the cases above: here the named job is the one that suits, and all
        // others get the red title.
        case 1000000364:
            return job != 5;
        default:
            return false;
    }
}

void Title(State& s) {
    // Builds the text in a local buffer and writes row 0 near the end, because later steps put
    // words before and after it. The colour is assigned again and again on the way and the last
    // assignment wins, so the order of the tests is their priority.
    ItemClass& it = s.it;
    char title[kToolTipRowText] = {};
    char count[40];
    Thousands(it.count, count, sizeof count);
    uint32_t colour = tipcolour::kWhite;
    const ItemOption& e = s.e;
    const int own = s.own.job;
    if (it.partCode == 0) {
        if (it.serial == 0) {
            if (IsLowRangeId(it.itemId)) {
                // In this id range a count of 0 is shown as (0). A negative count is hidden in the
                // own tooltip and shown in the look-around one.
                if (it.count == 1 || (!s.lookAround && it.count < 0))
                    Put(title, "%s", it.name);
                else
                    Put(title, "%s(%s)", it.name, count);
            } else if (it.count > 1) {
                Put(title, "%s(%s)", it.name, count);
            } else if (!s.lookAround && it.recShort96 == 1000) {
                // Where recShort96 is 1000, the value of option200Value takes the place of the
                // count in the brackets.
                Put(title, "%s(%d)", it.name, it.option200Value);
            } else {
                Put(title, "%s", it.name);
            }
        } else {
            // An item with a serial shows any count but 1, so 0 appears here as well.
            if (it.count != 1)
                Put(title, "%s(%s)", it.name, count);
            else if (!s.lookAround && it.recShort96 == 1000)
                Put(title, "%s(%d)", it.name, it.option200Value);
            else
                Put(title, "%s", it.name);
            if (JobUnsuited(it.itemId, own))
                colour = tipcolour::kRed;
            // The two tooltips pick the job-bound items differently, the own one by kind 47 and
            // the look-around one by id ranges. Both compare with the job of the player's own
            // character, and a requiredJob of 0 fits everyone.
            if (!s.lookAround) {
                if (it.kind == 47 && it.requiredJob != 0 && own != it.requiredJob)
                    colour = tipcolour::kRed;
            } else if (((it.itemId >= 1000000313 && it.itemId <= 1000000317) ||
                        (it.itemId >= 1000000336 && it.itemId <= 1000000347)) &&
                       it.requiredJob != 0 && own != it.requiredJob) {
                colour = tipcolour::kRed;
            }
        }
    } else {
        const bool armourPart = it.partCode == 1 || it.partCode == 2 || it.partCode == 4;
        // The first option slot holds the enhancement, with its amount as the level in brackets. A
        // bonus follows separately: level 7 with a weapon bonus of 2 reads [7]+[2].
        if (e.kind != 0 && e.amount != 0) {
            if (it.ListId() == 0 && s.weaponBonus != 0 && it.partCode == 3)
                Put(title, "%s%s[%d]+[%d]", it.name, s.prefix, e.amount, s.weaponBonus);
            else if (it.ListId() == 0 && s.armourBonus != 0)
                Put(title, "%s%s[%d]+[%d]", it.name, s.prefix, e.amount, s.armourBonus);
            else if (it.partCode >= 6 && it.partCode <= 9)
                Put(title, "%s", it.name);
            else
                Put(title, "%s%s[%d]", it.name, s.prefix, e.amount);
            colour = tipcolour::kBlue;
        } else if (s.weaponBonus != 0 && it.partCode == 3) {
            Put(title, "%s%s+[%d]", it.name, s.prefix, s.weaponBonus);
            colour = tipcolour::kBlue;
        } else if (s.armourBonus != 0 && armourPart) {
            Put(title, "%s%s+[%d]", it.name, s.prefix, s.armourBonus);
            colour = tipcolour::kBlue;
        } else if (s.lookAround && it.kind != 3) {
            Put(title, "%s", it.name);
        } else if (it.count > 1) {
            Put(title, "%s(%s)", it.name, count);
        } else {
            Put(title, "%s", it.name);
        }
        // From here the number of extra options decides and mostly replaces the colours chosen
        // above. The chain sets a colour for each n below 5: white for a negative n or for 0
        // without an enhancement, blue up to 2, cream for 3 and 4. From 5 on the earlier colour
        // stays.
        const int n = it.extraOptionCount;
        if (e.sub == 0 && e.amount != 0)
            colour = tipcolour::kBlue;
        if (n == 0 && (e.amount == 0 || e.kind == 0))
            colour = tipcolour::kWhite;
        else if (n < 0)
            colour = tipcolour::kWhite;
        else if (n < 3)
            colour = tipcolour::kBlue;
        else if (n >= 3 && n < 5)
            colour = tipcolour::kCream;
        // A time limit turns the title blue whatever the option count. A buff bonus does so just
        // for items without extra options, and membership in a set overrules both with green.
        if (it.timeKind == 1 || it.timeKind == 2 ||
            (n == 0 && (s.weaponBonus != 0 || s.armourBonus != 0)))
            colour = tipcolour::kBlue;
        if (it.setRecord)
            colour = tipcolour::kGreen;
    }
    // The manufacture count while the manufacture frame shows.
    if ((it.ListId() == 90 || it.ListId() == 91) && g_pIFManager &&
        g_pIFManager->Query(InterfaceWindowSlot::kInterManufacture, InterfaceQuery::kShown)) {
        // The window is asked per item id how many were made, and the answer goes behind whatever
        // the title already holds. The remaining size is passed on, so a long name cuts the number
        // off and does not overrun the buffer.
        const intptr_t made =
            g_pIFManager->Query(InterfaceWindowSlot::kInterManufacture,
                                InterfaceQuery::kManufactureCount, static_cast<intptr_t>(it.itemId));
        const size_t len = std::strlen(title);
        std::snprintf(title + len, sizeof title - len, "(%d)", static_cast<int>(made));
    }
    if (ExpansionBit(it)) {
        const Expansion x = ExpansionOf(it);
        if (x.option) {
            // A second buffer is needed because the title is both source and target. Both have the
            // same size, so the plain copy brings the terminator along.
            char joined[kToolTipRowText];
            std::snprintf(joined, sizeof joined, "%s %s", x.option->text.c_str(), title);
            std::memcpy(title, joined, sizeof title);
            // The colour comes from the kind entry at position 1, in its negative variant,
            // whatever kinds the option itself lists. Without that entry the earlier colour stays.
            if (const ExpansionOptionEntry1* f = FindExpansionOptionByPosition(1))
                colour = KindColour(*f, true);
        }
    }
    if (!s.lookAround && it.itemId == 1600002)
        colour = tipcolour::kGold;
    // Comes last among the colours, so an active weapon buff shows over all of them. The flag is
    // not set in the look-around tooltip.
    if (s.weaponBuffActive)
        colour = tipcolour::kLime;
    if (e.amount == 0)
        Put(s.rows.Row(0), "%s%s", title, s.prefix);
    else
        Put(s.rows.Row(0), "%s", title);
    // Row(0) gives the text buffer alone, so the colour has to be set by itself.
    s.rows.SetColour(0, colour);
    // Parts 6 to 9 show their level in a row of its own, which is why the bracketed form above
    // normally skips them. For parts 6 to 8 any nonzero amount counts, for part 9 just 1 and up.
    if (it.partCode >= 6 && it.partCode <= 8 && e.amount != 0) {
        // Row 1, as the first added row.
        Put(s.rows.Add(tipcolour::kOrange), "%s +%d", MainText(3325), e.amount);
    }
    if (it.partCode == 9 && e.amount >= 1)
        Put(s.rows.Add(tipcolour::kBrown), "%s +%d", MainText(4189), e.amount);
}

// The rows of instance items of kinds 46 and 47 and of the couple items.
void SpecialRows(State& s) {
    ItemClass& it = s.it;
    // These rows belong to a single item with a serial that is not worn on a part; stacks and
    // parts get none.
    if (!(it.partCode == 0 && it.serial != 0 && it.count == 1))
        return;
    TooltipBuild& r = s.rows;
    const Character& own = s.own;
    // Asked once for the item's job. Where the answer is false, grade, job and side never turn a
    // row red; level, recValue412 and money are compared regardless.
    const bool rule = OwnJobRule(it.requiredJob);
    if (it.kind == 46 || it.kind == 47) {
        // Starting at 2 leaves row 1 after the title blank. k always points at the next free row,
        // so the own tooltip writes rows 2 to 5, ends with k = 6 and advances by 5.
        int k = 2;
        // The look-around tooltip alone has this row. A grade that is too low makes it red for
        // both kinds, a wrong job just for kind 46.
        if (s.lookAround) {
            const bool red = (rule && own.grade < it.requiredGrade) ||
                             (it.kind == 46 && rule && it.requiredJob != 0 &&
                              it.requiredJob != own.job);
            Put(r.Ahead(k++, red ? tipcolour::kRed : tipcolour::kWhite), "%s:%s", MainText(356),
                it.RequiredTitle());
        }
        // The side number is added to text 531, so a side of 0 shows text 531 itself and never
        // turns red.
        Put(r.Ahead(k++, rule && it.requiredSide != 0 && own.side != it.requiredSide
                             ? tipcolour::kRed
                             : tipcolour::kWhite),
            "%s: %s", MainText(331), MainText(531 + static_cast<uint32_t>(it.requiredSide)));
        Put(r.Ahead(k++, own.level < it.requiredLevel ? tipcolour::kRed : tipcolour::kWhite),
            "%s: %d", MainText(330), it.requiredLevel);
        Put(r.Ahead(k++, static_cast<int64_t>(it.recValue412) > own.valueA ? tipcolour::kRed
                                                                           : tipcolour::kWhite),
            "%s: %d", MainText(354), static_cast<int>(it.recValue412));
        char money[40];
        // For these two kinds requiredRankGrade is shown as a sum of money and compared with what
        // the player owns.
        const int64_t amount = static_cast<int32_t>(it.requiredRankGrade);
        Thousands(amount, money, sizeof money);
        Put(r.Ahead(k++, amount > own.money ? tipcolour::kRed : tipcolour::kWhite), "%s: %s%s",
            MainText(2005), money, MainText(1049));
        r.Advance(k - 1);
        return;
    }
    if (it.itemId == 1000000200 || it.itemId == 1000000213) {
        Put(r.Ahead(2), "%s: %s", MainText(356), MainText(531));
        Put(r.Ahead(3), "%s: %s", MainText(331), MainText(531));
        Put(r.Ahead(4, own.level < it.requiredLevel ? tipcolour::kRed : tipcolour::kWhite),
            "%s: %d", MainText(330), it.requiredLevel);
        Put(r.Ahead(5), "%s: %d", MainText(354), 0);
        Put(r.Ahead(6), "%s: %d%s", MainText(2005), 0, MainText(1049));
        // Counts seven rows although six were touched, which makes row 7 the last one. The couple
        // text is then written there through Last().
        r.Advance(7);
        CoupleInfoQuery couple;
        // The window fills the struct through the pointer passed as a number. Without a manager,
        // an answer or a couple state the row turns red.
        const bool known = g_pIFManager && g_pIFManager->Query(InterfaceWindowSlot::kInterCouple,
                                                               InterfaceQuery::kCoupleInfo,
                                                               reinterpret_cast<intptr_t>(&couple));
        Put(r.Row(r.Last()), "%s", MainText(3181));
        r.SetColour(r.Last(), known && couple.state ? tipcolour::kWhite : tipcolour::kRed);
    }
}

void Durability(State& s) {
    ItemClass& it = s.it;
    // With spacers on, this blank line appears for every item, repairable or not, and separates
    // the title block from what follows.
    if (s.spacers)
        Put(s.rows.Add(), "  ");
    if (it.IsRepairable()) {
        const int max = it.GetRecShort94();
        // An item in list 7 is shown at full durability; its own value is not read.
        const int cur = it.ListId() == 7 ? max : it.GetDurability();
        // Scales the durability to 0 to 255 for the green and blue parts of the colour, so the row
        // fades from white to red: 50 of 100 gives 127 and the colour 0xFFFF7F7F. A maximum of 0
        // gives plain red and avoids a division by zero.
        const int v = max != 0 ? static_cast<int>(static_cast<float>(cur) / static_cast<float>(max) *
                                                  255.0)
                               : 0;
        const uint32_t g = static_cast<uint32_t>(v) & 0xFF;
        Put(s.rows.Add(0xFFFF0000u | g << 8 | g), "%s : %d/%d", MainText(1003), cur, max);
        if (s.spacers)
            Put(s.rows.Add(), "  ");
    }
}

bool IsLotteryList(int list) {
    for (int l : {1, 8, 9, 15, 16, 40, 41, 133, 134, 135})
        if (l == list)
            return true;
    return false;
}

void LotteryRows(State& s) {
    ItemClass& it = s.it;
    if (it.itemId != 1000000306 || !IsLotteryList(it.ListId()) || !g_pIFManager)
        return;
    LotteryNumbersQuery numbers;
    // For this item shopPrice is a bit mask and not a price: bit 0 stands for number 1, bit 39 for
    // number 40. In the same way priceKind holds the round.
    numbers.mask = it.shopPrice & ((uint64_t{1} << 40) - 1);
    if (!g_pIFManager->Query(InterfaceWindowSlot::kInterNpc, InterfaceQuery::kLotteryNumbers,
                             reinterpret_cast<intptr_t>(&numbers)) ||
        numbers.count <= 0)
        return;
    TooltipBuild& r = s.rows;
    char line[kToolTipRowText];
    int len = std::snprintf(line, sizeof line, "%u%s  ", it.priceKind, MainText(4115));
    // snprintf returns the length the text would have had, so len can pass the end of the buffer.
    // It is tested before each write because the remaining size would otherwise wrap to a huge
    // unsigned value.
    for (int i = 1; i <= numbers.count && i <= 40 && len >= 0 && len < kToolTipRowText; ++i) {
        const int n = it.GetNthMaskNumber(i);
        if (n > 0)
            len += std::snprintf(line + len, sizeof line - static_cast<size_t>(len), "(%d)", n);
        if (len < kToolTipRowText)
            len += std::snprintf(line + len, sizeof line - static_cast<size_t>(len), " ");
    }
    Put(r.Ahead(1, tipcolour::kYellow), "%s", line);
    Put(r.Ahead(2), "  ");
    LotteryScheduleQuery round;
    round.round = static_cast<int32_t>(it.priceKind);
    if (!g_pIFManager->Query(InterfaceWindowSlot::kInterNpc, InterfaceQuery::kLotterySchedule,
                             reinterpret_cast<intptr_t>(&round))) {
        // A round without a record has no dates: its date row is left out.
        r.Advance(2);
        return;
    }
    std::tm a{}, b{};
    const time_t start = round.start, end = round.end;
    // Both dates are shown in the time zone of the player's computer. tm counts years from 1900
    // and months from 0, hence the additions in the row below.
    localtime_r(&start, &a);
    localtime_r(&end, &b);
    Put(r.Ahead(3, tipcolour::kYellow), "%s %d.%d.%d %d%s ~ %d.%d.%d %d%s", MainText(4116),
        a.tm_year + 1900, a.tm_mon + 1, a.tm_mday, a.tm_hour, MainText(4104), b.tm_year + 1900,
        b.tm_mon + 1, b.tm_mday, b.tm_hour, MainText(4104));
    Put(r.Ahead(4), "  ");
    r.Advance(4);
}

void PetRows(State& s) {
    ItemClass& it = s.it;
    if (it.partCode != 22 || it.serial == 0 || !g_pIFManager)
        return;
    OwnPetQuery pet;
    bool found = false;
    // Asks for the player's own pets one by one until a serial matches the item. The struct is
    // reset each time so that no values of the previous pet remain. A pet item that belongs to
    // somebody else finds no match and gets no rows.
    for (int i = 0; i < 4 && !found; ++i) {
        pet = OwnPetQuery{};
        pet.index = i;
        found = g_pIFManager->Query(InterfaceWindowSlot::kInterPetStatus, InterfaceQuery::kOwnPet,
                                    reinterpret_cast<intptr_t>(&pet)) != 0 &&
                pet.serial == it.serial;
    }
    if (!found)
        return;
    TooltipBuild& r = s.rows;
    if (pet.titleKind != 0) {
        // Title kind k of species p names text 2288 + p (k = 1) or 2292 + p (k = 2).
        const int index = pet.titleKind + 2 * pet.species - 3;
        // Species 1 with kind 1 gives index 0 and text 2289; species 2 with kind 2 gives index 3
        // and text 2294. An index outside the table leaves the title empty but still draws the
        // row.
        static constexpr uint32_t kTitleTexts[8] = {2289, 2293, 2290, 2294,
                                                    2291, 2295, 2292, 2296};
        const char* title = index >= 0 && index < 8 ? MainText(kTitleTexts[index]) : "";
        Put(r.Add(), "(%s %s)", MainText(2283), title);
    }
    // The name was filled in by another window, so its end is made certain before it is read as
    // text.
    pet.name[sizeof pet.name - 1] = '\0';
    if (pet.name[0])
        Put(r.Add(), "[%s]", pet.name);
    Put(r.Ahead(1), "%s : %d", MainText(330), pet.level);
    Put(r.Ahead(2), "%s : %u", MainText(304), pet.value);
    char percent[32];
    // Avoids the division by zero for a pet that needs no more experience.
    if (pet.experienceNeeded == 0) {
        std::snprintf(percent, sizeof percent, "0.00%%");
    } else {
        float p = static_cast<float>(static_cast<double>(pet.experience) * 100.0 /
                                     static_cast<double>(pet.experienceNeeded));
        // Capped because two decimals would round 99.996 up to 100.00, which would look like a
        // level already gained.
        if (p > 99.99f)
            p = 99.99f;
        std::snprintf(percent, sizeof percent, "%.2f %%", static_cast<double>(p));
    }
    Put(r.Ahead(3), "%s : %s", MainText(1820), percent);
    // Each species has five stage names in a row. Species 2 at stage 3 gives index 5 + 2 = 7, and
    // from level 100 on it gives 9, the last of its five, whatever the stage says.
    const int stage = pet.level >= 100 ? pet.species * 5 - 1
                                        : (pet.species - 1) * 5 + (pet.stage - 1);
    Put(r.Ahead(4), "%s : %s", MainText(356), PetStageName(stage));
    // Counts one row more than was written; the fifth becomes the blank line before the stats.
    r.Advance(5);
    Put(r.Row(r.Last()), "  ");
    for (uint32_t code : pet.stats) {
        if (code == 0)
            continue;
        // The kind sits above the seventh digit and the amount in the lowest five; the two digits
        // between are ignored. 30200015 gives kind 3 with label 304 and amount 15. A kind without
        // a label still draws its amount.
        const uint32_t kind = code / 10000000, amount = code % 100000;
        static constexpr uint32_t kLabels[16] = {0,   302, 303, 304, 305, 306, 307, 308,
                                                 0,   0,   311, 312, 0,   0,   0,   316};
        const char* label = kind < 16 && kLabels[kind] ? MainText(kLabels[kind]) : "";
        if (kind == 15)
            Put(r.Add(tipcolour::kBlue), "%s %u%% %s", label, amount, MainText(327));
        else
            Put(r.Add(tipcolour::kBlue), "%s %u %s", label, amount, MainText(327));
    }
}

void CounterRows(State& s) {
    ItemClass& it = s.it;
    TooltipBuild& r = s.rows;
    // The items in this function keep counters in their option slots, not bonuses. Here slot 0
    // picks the tier text, and slots 2 and 1 are drawn as value and limit. Items in list 7 skip
    // these rows.
    if (it.itemId >= 1000000321 && it.itemId <= 1000000328 && it.ListId() != 7) {
        Put(r.Ahead(1), "%s : [ %s ]", MainText(3137),
            MainText(static_cast<uint32_t>(GaugeTierText(it.options[0].amount))));
        Put(r.Ahead(2), "%d  /  %d", it.options[2].amount, it.options[1].amount);
        r.Advance(2);
    }
    // Gauge items use other slots than the group above: 0 for the value and 1 for the limit. The
    // text and its colour follow ungsinguFlag and are not worked out from the two numbers.
    if (IsGaugeItem(it.itemId)) {
        const bool full = it.ungsinguFlag != 0;
        Put(r.Ahead(1, full ? tipcolour::kWhite : tipcolour::kRed), "( %s )",
            MainText(full ? 3191 : 3190));
        Put(r.Ahead(2), "%d  /  %d", it.options[0].amount, it.options[1].amount);
        r.Advance(2);
    } else if (it.itemId == 1008000238 || it.itemId == 1008000315) {
        Put(r.Ahead(1, tipcolour::kBlue), "( %s )", MainText(3192));
        char amount[40];
        Thousands(it.options[1].amount, amount, sizeof amount);
        Put(r.Ahead(2, tipcolour::kGold), "%s %s", MainText(392), amount);
        r.Advance(2);
    }
    if (it.itemId == 700000001)
        Put(r.Add(), "%s: %d%s", MainText(1821), it.options[1].amount, MainText(186));
}

bool ResolutionSpacers(const ItemClass& it) {
    // Blank lines are left out in one case, parts 1 to 8 at resolution setting 0, which keeps
    // those tooltips shorter.
    return !(Options().nResolution == 0 && it.partCode >= 1 && it.partCode <= 8);
}

}  // namespace

int ItemClass::GetEffectiveEnhanceLevel(int part) const {
    // ScanBuffs goes by the item's own part and list, not by the part argument, so an item outside
    // list 0 gets its plain level back. A level of 5 with one weapon buff and no worn options
    // gives 7 for part 3.
    const Bonuses b = ScanBuffs(*this);
    if (part == 3)
        return enhanceLevel + b.weapon;
    if (part == 1 || part == 2 || part == 4)
        return enhanceLevel + b.armour;
    return enhanceLevel;
}

void BuildItemTooltip(ItemClass& it, bool lookAround, TooltipBuild& out) {
    // An id the item table does not hold shows only the id text its object carries.
    if (!FindItemRecord(it.itemId)) {
        Put(out.Row(0), "%s", it.Description());
        return;
    }
    // The state refers to the item and the row column, and the steps below share it. Everything
    // they read, such as bonuses, prefix, spacers and characters, has to be filled in before Title
    // runs.
    State s(it, out);
    s.lookAround = lookAround;
    std::snprintf(s.suffixDown, sizeof s.suffixDown, "%s", MainText(326));
    std::snprintf(s.suffixUp, sizeof s.suffixUp, "%s", MainText(327));
    const Bonuses b = ScanBuffs(it);
    s.weaponBonus = b.weapon;
    s.armourBonus = b.armour;
    // In the look-around tooltip the weapon buff is not taken over, so neither the lime title nor
    // a buff kind comes from it.
    if (!lookAround) {
        s.weaponBuffKind = b.buffKind;
        s.weaponBuffActive = it.ListId() == 0 && it.partCode == 3 && b.buffKind != 0;
    }
    // Id 0 marks an unused place. It and an unused slot both stay null, so readers of the entries
    // have to test each one.
    for (int i = 0; i < 5; ++i)
        s.expansionEntries[i] = it.extraInfo.expansionIds[i]
                                    ? FindExpansionOptionById(it.extraInfo.expansionIds[i])
                                    : nullptr;
    s.spacers = lookAround || ResolutionSpacers(it);
    s.prefix = it.extraInfo.prefixKind == 1   ? MainText(2669)
               : it.extraInfo.prefixKind == 2 ? MainText(2670)
                                              : "";
    s.own = OwnCharacter();
    if (lookAround)
        s.inspected = InspectedPlayer();
    // Copies the first option, which carries the enhancement, while s.t is the level with the
    // bonuses included.
    s.e = it.options[0];
    s.t = it.GetEffectiveEnhanceLevel(it.partCode);
    // The calls run in the order of the rows on screen, as each step appends after the last
    // counted row. Title has to come first because it fills row 0 and may add the row right below
    // it.
    Title(s);
    SpecialRows(s);
    // The look-around tooltip puts one blank line in place of the durability block and leaves out
    // the lottery and counter rows.
    if (lookAround) {
        Put(out.Add(), "  ");
        PetRows(s);
    } else {
        Durability(s);
        LotteryRows(s);
        PetRows(s);
        CounterRows(s);
    }
    StatRows(s);
    ClosingRows(s);
}

// Sizes the box at 7 pixels per byte of the longest row and 15 per row, then keeps it 16 pixels
// inside the screen. With x = 500 and a longest row of 30 bytes the width is 210 and the left edge
// 306, so the box ends 16 pixels right of x. The right and bottom limits are applied last and win
// when a box fits neither side.
TooltipBox PlaceItemTooltip(const TooltipBuild& rows, int x, int y, int screenW, int screenH) {
    size_t longest = 0;
    for (int i = 0; i <= rows.Last(); ++i) {
        const size_t n = strnlen(rows.Row(i), kToolTipRowText);
        if (n > longest)
            longest = n;
    }
    TooltipBox box;
    box.width = 7 * static_cast<int>(longest);
    box.height = 15 * (rows.Last() + 1);
    box.left = x - box.width + 16;
    if (box.left <= 15)
        box.left = 16;
    if (box.left + box.width >= screenW - 16)
        box.left = screenW - box.width - 16;
    box.top = y + 16;
    if (box.top <= 15)
        box.top = 16;
    if (box.top + box.height >= screenH - 16)
        box.top = screenH - box.height - 16;
    return box;
}

namespace {

// Cheap tests come first, since the rows are built just for the item under the cursor. The
// placeholder id never gets a tooltip.
void ShowItemTooltip(ItemClass& it, int rowOffset, bool lookAround) {
    if (it.itemId == kPlaceholderItemId)
        return;
    int left, top, right, bottom;
    it.Rect(&left, &top, &right, &bottom, rowOffset);
    if (!CursorInRect(left, top, it.width, it.height))
        return;
    // An item inside a window has to pass the window manager's test as well as the plain one. An
    // owner that is not an InterWindow, or a missing manager, means no tooltip; an item without an
    // owner skips this step.
    if (it.ownerWindow) {
        const auto* window = dynamic_cast<const InterWindow*>(it.ownerWindow);
        const WindowManager* wm = TheWindowManager();
        if (!window || !wm || !wm->IsCursorInWindowRect(left, top, right, bottom, window))
            return;
    }
    // Kept on the heap because it holds the full text of every possible row.
    auto build = std::make_unique<TooltipBuild>();
    BuildItemTooltip(it, lookAround, *build);
    CToolTipRender* renderer = ToolTipRenderer();
    if (!renderer)
        return;
    const TooltipBox box =
        PlaceItemTooltip(*build, left, top, UiShell().ScreenWidth(), UiShell().ScreenHeight());
    // CopyTo writes rows 0 to Last(), hence the + 1. The nothrow form gives null when memory runs
    // out, and the tooltip is then skipped without an exception.
    std::unique_ptr<ToolTipRow[]> records(new (std::nothrow) ToolTipRow[build->Last() + 1]);
    if (!records)
        return;
    build->CopyTo(records.get());
    // The renderer receives the index of the last row, not the number of rows.
    renderer->SetToolTip(box.left, box.top, box.width, box.height, build->Last(), records.get(),
                         true);
}

}  // namespace

void ItemClass::DrawTooltip(int rowOffset) {
    ShowItemTooltip(*this, rowOffset, false);
}

// Same path with lookAround set: the rows are chosen for another player's item, and that player's
// values are loaded next to the player's own.
void ItemClass::DrawTooltipList130(int rowOffset) {
    ShowItemTooltip(*this, rowOffset, true);
}
