// The stat rows of the item tooltip: attack and defence with every bonus folded in, the
// remaining use time, the requirements, the options, the enhancement and its effects, and the
// expansion options.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/GameDataTables.h"
#include "windows/manager/HudLinks.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/slots/ItemTooltipSteps.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotLinks.h"

using namespace itemtip;

// ---- the tables -----------------------------------------------------------------------------

namespace {

// Both tables live here for the whole run. The two Build functions write them once at start-up,
// and every later reader in this file goes through the const references that Get hands out.
EnhanceBonusTables g_bonus;
EnhanceEffectTables g_effects;

// Copies the list into the array with a cast to the element type. Values beyond N are dropped, and
// a list shorter than N leaves the remaining elements as they were.
template <class T, size_t N>
void Fill(T (&out)[N], std::initializer_list<int> v) {
    size_t i = 0;
    for (int x : v)
        if (i < N)
            out[i++] = static_cast<T>(x);
}

// Must stay below g_bonus and g_effects: objects of one source file are constructed in the order
// they are defined, so the tables exist before this constructor fills them.
struct TablesAtStart {
    TablesAtStart() {
        EnhanceBonusTables::Build();
        EnhanceEffectTables::Build();
    }
} g_tablesAtStart;

}  // namespace

void EnhanceBonusTables::Build() {
    // Most rows here are indexed by the item's step t, 0 to 14, and stay at zero for the low
    // steps. The E tables are indexed by level tier first and enhancement amount second.
    EnhanceBonusTables& b = g_bonus;
    Fill(b.W1, {0, 0, 0, 0, 0, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18});
    Fill(b.W2, {0, 0, 0, 0, 0, 0, 2, 10, 24, 48, 102, 106, 110, 114, 118});
    // W3 is the addition per option slot. Up to step 6 it is zero, at step 7 only slots 1 and 2
    // get 1, and from step 8 on slots 1 to 4 each get t - 7. Step 10 thus gives 3 in each of these
    // slots, while slot 0 stays zero throughout.
    for (int t = 0; t < 15; ++t)
        for (int i = 0; i < 5; ++i)
            b.W3[t][i] = static_cast<int8_t>(t <= 6 ? 0 : t == 7 ? (i == 1 || i == 2 ? 1 : 0)
                                                                 : (i == 0 ? 0 : t - 7));
    Fill(b.G, {0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    Fill(b.X, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 3, 3});
    Fill(b.A1, {0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 7, 10, 13, 8, 9});
    Fill(b.A2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 6, 9, 0, 0});
    Fill(b.B1, {0, 0, 3, 9, 18, 30, 45, 63, 84, 108, 135, 138, 141, 0, 0});
    Fill(b.B2, {0, 1, 6, 15, 28, 45, 66, 91, 120, 153, 200, 203, 206, 0, 0});
    Fill(b.Y, {0, 0, 0, 0, 0, 0, 5, 10, 15, 20, 30, 40, 50, 40, 45});
    Fill(b.Z, {0, 0, 0, 0, 0, 0, 5, 10, 15, 20, 30, 40, 50, 40, 45});
    Fill(b.P1, {0, 0, 0, 0, 0, 0, 30, 60, 110, 160, 250, 250, 250, 250, 250});
    Fill(b.P2, {0, 0, 0, 0, 0, 0, 40, 80, 140, 200, 300, 300, 300, 300, 300});
    Fill(b.U1, {0, 0, 0, 0, 0, 0, 5, 5, 5, 5, 10, 10, 10, 10, 10});
    Fill(b.U2, {0, 0, 0, 0, 0, 0, 5, 5, 5, 5, 10, 10, 10, 10, 10});
    Fill(b.U3, {0, 0, 0, 0, 0, 0, 30, 30, 50, 50, 90, 90, 90, 90, 90});
    Fill(b.U4, {0, 0, 0, 0, 0, 0, 40, 40, 60, 60, 100, 100, 100, 100, 100});
    // One row for each of the nine results of LevelTier, one column for each amount from 0 to 10.
    // The two lowest tiers turn negative from amount 4 on, so the stored type has to be signed.
    static const int kE1[9][11] = {{0, 0, 0, 0, -2, -4, -6, -8, -10, -12, -14},
                                   {0, 0, 0, 0, -1, -2, -3, -4, -5, -6, -7},
                                   {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                   {0, 2, 4, 6, 9, 12, 15, 18, 21, 24, 27},
                                   {0, 3, 6, 9, 14, 19, 24, 29, 34, 39, 44},
                                   {0, 4, 8, 12, 19, 26, 33, 40, 47, 54, 61},
                                   {0, 5, 10, 15, 24, 33, 42, 51, 60, 69, 78},
                                   {0, 6, 12, 18, 29, 41, 52, 63, 74, 85, 96},
                                   {0, 7, 14, 21, 34, 47, 60, 73, 86, 99, 112}};
    static const int kE3[9] = {0, 0, 0, 5, 15, 30, 40, 50, 60};
    // E1 and E2 receive the same numbers. E3 is linear: tier 4 at amount 10 gives 15 * 10 = 150.
    // Columns 11 to 14 are set to zero because the source rows end at 10, and the a <= 10 test
    // keeps the read inside them.
    for (int l = 0; l < 9; ++l)
        for (int a = 0; a < 15; ++a) {
            b.E1[l][a] = b.E2[l][a] = static_cast<int16_t>(a <= 10 ? kE1[l][a] : 0);
            b.E3[l][a] = static_cast<int16_t>(a <= 10 ? kE3[l] * a : 0);
        }
}

const EnhanceBonusTables& EnhanceBonusTables::Get() {
    return g_bonus;
}

// Counts how many thresholds the level has reached. Level 79 passes 10, 35 and 60 and gives 3,
// level 80 gives 4. The result runs from 0 to 8, which matches the nine rows of the E tables; a
// new threshold would need a new row there.
int EnhanceBonusTables::LevelTier(int requiredLevel) {
    int l = 0;
    for (int threshold : {10, 35, 60, 80, 100, 115, 120, 130})
        l += requiredLevel >= threshold ? 1 : 0;
    return l;
}

// Row i holds the values for step i + 1, so callers pass a zero-based step. Row 9, for example,
// has n = 10: the weapon values are 10, 5, 5, 10, 30, 30 and the armour values 10, 20, 5, 80, 30,
// 10.
void EnhanceEffectTables::Build() {
    for (int i = 0; i < 25; ++i) {
        const float n = static_cast<float>(i + 1);
        float* w = g_effects.weapon[i];
        w[0] = n, w[1] = 0.5f * n, w[2] = 0.5f * n, w[3] = n, w[4] = 3 * n, w[5] = 3 * n;
        float* a = g_effects.armour[i];
        a[0] = n, a[1] = 2 * n, a[2] = 0.5f * n, a[3] = 8 * n, a[4] = 3 * n, a[5] = n;
    }
}

const EnhanceEffectTables& EnhanceEffectTables::Get() {
    return g_effects;
}

// Looks at every element of options, slot 0 included, and takes a slot with a zero amount as
// empty. FirstSlotOfKind below differs on both points.
bool ItemClass::HasOptionKind(int k) const {
    for (const ItemOption& o : options)
        if (o.amount != 0 && o.kind == k)
            return true;
    return false;
}

void ItemClass::FormatEnhanceEffect(char* row, int size, int k, int n, int partClass) const {
    // n is the zero-based row of the effect tables, which have 25 rows. Outside that range the
    // function returns with the text untouched, so the caller's row stays as it was.
    if (!row || size <= 0 || n < 0 || n >= 25)
        return;
    const size_t cap = static_cast<size_t>(size);
    const EnhanceEffectTables& e = EnhanceEffectTables::Get();
    // The fallback to column 0 only keeps the read inside the array. For such a k the switches
    // below reach their default case and write nothing, so that value is not shown.
    const double w = e.weapon[n][k >= 0 && k < 6 ? k : 0];
    const double a = e.armour[n][k >= 0 && k < 6 ? k : 0];
    if (partClass == 3) {
        switch (k) {
            case 0:
                std::snprintf(row, cap, "%s %.1f%% %s", MainText(303), w, MainText(1831));
                break;
            case 1: std::snprintf(row, cap, "%s %.1f%%", MainText(1832), w); break;
            case 2: std::snprintf(row, cap, "%s %.1f%% %s", MainText(306), w, MainText(327)); break;
            case 3:
                std::snprintf(row, cap, "%s %.1f%% %s", MainText(1833), w, MainText(327));
                break;
            case 4:
                // The columns printed with %d hold whole multiples of n (2, 3 or 8 times), so the
                // cast loses nothing. Columns with halves use %.1f instead.
                std::snprintf(row, cap, "%s %d %s", MainText(311), static_cast<int>(w),
                              MainText(327));
                break;
            case 5:
                std::snprintf(row, cap, "%s %d %s", MainText(302), static_cast<int>(w),
                              MainText(327));
                break;
            default: break;
        }
    } else if (partClass == 1) {
        switch (k) {
            case 0:
                std::snprintf(row, cap, "%s %.1f%% %s", MainText(302), a, MainText(1831));
                break;
            case 1:
                std::snprintf(row, cap, "%s %d %s", MainText(1834), static_cast<int>(a),
                              MainText(327));
                break;
            case 2: std::snprintf(row, cap, "%s %.1f%% %s", MainText(307), a, MainText(327)); break;
            case 3:
                std::snprintf(row, cap, "%s %d %s", MainText(1836), static_cast<int>(a),
                              MainText(327));
                break;
            case 4:
                std::snprintf(row, cap, "%s %d %s", MainText(303), static_cast<int>(a),
                              MainText(327));
                break;
            case 5: std::snprintf(row, cap, "%s %.1f%%", MainText(1835), a); break;
            default: break;
        }
    }
}

// ---- the rows -------------------------------------------------------------------------------

namespace {

const EnhanceBonusTables& T() {
    return EnhanceBonusTables::Get();
}

// Both ends are inclusive. Defence, OptionRows and EnhancementRows leave at once for these ids,
// and Attack leaves its full calculation without adding a row.
bool InRangeR(uint64_t id) {
    return id >= 1008000500 && id <= 1008000899;
}
bool InRangeQ(uint64_t id) {
    return id >= 605000001 && id <= 605000304;
}

// The character the requirement rows compare with: the inspected player in the look-around
// form (none known: no requirement turns red), else the own character.
const Character& Compared(const State& s) {
    return s.lookAround ? s.inspected : s.own;
}
bool Below(const Character& c, int64_t value, int64_t required) {
    // The comparison is strict, so a value equal to the requirement meets it. An unknown character
    // is never below anything, which keeps the row white.
    return c.known && value < required;
}

// A flat addition to the printed attack. Attack adds it only while formatting, after the tests
// that compare the two bounds and decide whether the row is hidden.
int WeaponBuffAddition(int kind) {
    return kind == 5 ? 40 : kind == 6 ? 80 : kind == 7 ? 40 : kind >= 1 && kind <= 4 ? 30 : 0;
}

// The first option slot among 1..4 of the kind, or -1.
int FirstSlotOfKind(const ItemClass& it, int kind) {
    // Only the kind is compared, so a slot with a zero amount is found as well. Starting at 1
    // keeps -1 and every valid result apart under the callers' first > 0 test.
    for (int i = 1; i <= 4; ++i)
        if (it.options[i].kind == kind)
            return i;
    return -1;
}

// Grade extra of the attack (factor 8) and the defence (factor 5).
int GradeExtra(const ItemClass& it, int factor, bool lastDecides) {
    const int v = GradeValue(it);
    if (v == 0)
        return 0;
    // Without the expansion bit the extra is simply the product: grade value 3 gives 24 for attack
    // and 15 for defence. With the bit set, the list type of the item's expansion decides.
    if (!ExpansionBit(it))
        return v * factor;
    const Expansion x = ExpansionOf(it);
    if (!x.option)
        return 0;
    const int type = ExpansionListType(*x.key);
    if (type == 2)
        return v * factor;
    if (type != 1)
        return 0;
    // Only positions with a non-zero value count. A position whose kind carries the grade flag
    // adds its value to the grade before multiplying, others give the plain product. Attack takes
    // the first such position, defence runs on and keeps the last. With v = 3, a flagged 2 and
    // then an unflagged 4, attack gets (3 + 2) * 8 = 40 and defence 3 * 5 = 15. If all positions
    // are zero the extra is 0.
    int g = 0;
    for (int p = 0; p < ExpansionPositionCount(*x.option); ++p) {
        const int32_t q = ExpansionPositionValue(*x.option, p);
        if (q == 0)
            continue;
        const ExpansionOptionEntry1* f = FindExpansionOptionByPosition(p);
        g = f && KindGradeFlag(*f) ? (v + q) * factor : v * factor;
        if (!lastDecides)
            return g;
    }
    return g;
}

void Attack(State& s) {
    ItemClass& it = s.it;
    if (it.attack2 == 0)
        return;
    TooltipBuild& r = s.rows;
    // Bit 7 of optionStyle suppresses the attack row in the own form; the look-around form ignores
    // it. Items with a non-zero attack1 take the full calculation, the others the short row at the
    // end, which uses attack2 and the buff alone.
    const bool bit7 = (it.optionStyle & 0x80) != 0;
    const int buff = s.weaponBuffActive ? WeaponBuffAddition(s.weaponBuffKind) : 0;
    if (it.attack1 != 0 && (s.lookAround || !bit7)) {
        const uint64_t id = it.itemId;
        if (InRangeR(id) || InRangeQ(id) || id == 1100006 || IsGaugeItem(id) ||
            (id >= 1008000941 && id <= 1008000944))
            return;
        const int g = GradeExtra(it, 8, false);
        const int t = s.t;
        // The step bonus applies only to group 1 with groupX 6. The step is the G table value plus
        // groupY + 1: with t = 9 and groupY = 2 it is 4 + 2 + 1 = 7.
        const int st = s.e.groupG == 1 && s.e.groupX == 6
                           ? ItemClass::GetStepBonus(T().G[EnhanceBonusTables::Clamp(t)] +
                                                         s.e.groupY + 1,
                                                     it.partCode)
                           : 0;
        // Each point of the weapon bonus is worth 6 attack. The operands are widened before
        // multiplying so that the product is formed in 64 bits. Everything added to a2 is added to
        // a1 as well, up to the prefix share, so the span between the bounds is kept until then.
        int64_t a2 = int64_t{g} + 6 * int64_t{s.weaponBonus} + it.attack2 + st;
        int64_t a1 = int64_t{g} + 6 * int64_t{s.weaponBonus} + it.attack1 + st;
        const int tc = EnhanceBonusTables::Clamp(t);
        // The required grade picks the table, with a large difference at high steps: at step 10 it
        // is 10 below grade 3 and 102 from grade 3 on. EnhancementRows makes the same choice, so
        // both rows have to change together.
        const int table = it.requiredGrade < 3 ? T().W1[tc] : T().W2[tc];
        a2 += table;
        a1 += table;
        // Each filled option slot of kind 1 brings its own W3 addition. OptionRows prints the same
        // number as "+n" behind the option.
        if (it.partCode == 3)
            for (int i = 1; i <= 4; ++i)
                if (it.options[i].kind == 1 && it.options[i].amount != 0) {
                    a2 += T().W3[tc][i];
                    a1 += T().W3[tc][i];
                }
        if (it.partCode == 3 && (it.extraInfo.prefixKind == 1 || it.extraInfo.prefixKind == 2)) {
            // The prefix adds 5% or 8% of the item record's own value, not of the total built so
            // far. The sum is cut down to a whole number: 210 in the record with prefix 1 and a
            // total of 400 gives 410.5, shown as 410. Without a record the share is 0.
            const ItemRecord* rec = FindItemRecord(it.itemId);
            const double f = it.extraInfo.prefixKind == 1 ? 0.05 : 0.08;
            const int16_t r2 = rec ? static_cast<int16_t>(rec->U16(86)) : 0;
            const int16_t r1 = rec ? static_cast<int16_t>(rec->U16(84)) : 0;
            a2 = static_cast<int64_t>(r2 * f + static_cast<double>(a2));
            a1 = static_cast<int64_t>(r1 * f + static_cast<double>(a1));
        }
        const uint32_t colour = buff ? tipcolour::kBlue : tipcolour::kWhite;
        if (a2 == a1) {
            const int first = FirstSlotOfKind(it, 1);
            // With equal bounds the row is left out for part codes 6 to 9, and also when the total
            // is just the amount of the first kind-1 option. The buff is not part of this
            // comparison.
            const bool hidden = (first > 0 && it.options[first].amount == a2) ||
                                (it.partCode >= 6 && it.partCode <= 9);
            if (!hidden)
                Put(r.Add(colour), "%s: %" PRId64, MainText(328), a2 + buff);
        } else {
            Put(r.Add(colour), "%s: %" PRId64 " ~ %" PRId64, MainText(328), a2 + buff, a1 + buff);
        }
        // The order of the two recolourings matters: the grade colour comes second and so wins
        // over the blue for options and bonuses.
        if (it.HasOptionKind(1) || s.weaponBonus != 0)
            r.SetColour(r.Last(), tipcolour::kBlue);
        if (GradeValue(it) != 0)
            r.SetColour(r.Last(), tipcolour::kPaleBlue);
        s.statsShown = true;
        return;
    }
    if (!bit7 || s.lookAround) {
        Put(r.Add(buff ? tipcolour::kBlue : tipcolour::kWhite), "%s: %d", MainText(328),
            it.attack2 + buff);
        if (it.HasOptionKind(1) || s.weaponBonus != 0)
            r.SetColour(r.Last(), tipcolour::kBlue);
        s.statsShown = true;
    }
}

void Defence(State& s) {
    ItemClass& it = s.it;
    if (it.defence == 0 || InRangeR(it.itemId) || InRangeQ(it.itemId))
        return;
    TooltipBuild& r = s.rows;
    // Only part code 1 gets a grade extra, with the last deciding position, unlike Attack.
    const int d = it.partCode == 1 ? GradeExtra(it, 5, true) : 0;
    const int tc = EnhanceBonusTables::Clamp(s.t);
    // Each point of the armour bonus is worth 3 defence. The step bonus below uses groupY + 1
    // alone, without the G table that Attack adds.
    int64_t D = int64_t{d} + 3 * int64_t{s.armourBonus} + it.defence;
    if (s.e.groupG == 1 && s.e.groupX == 5)
        D += ItemClass::GetStepBonus(s.e.groupY + 1, it.partCode);
    // Level 50 is the last one in the low tables. At step 10 parts 2, 4 and 21 get 7 below the
    // limit and 3 above it, part 1 gets 135 and 200. EnhancementRows uses the same split.
    const bool low = it.requiredLevel < 51;
    if (it.partCode == 2 || it.partCode == 4 || it.partCode == 21)
        D += low ? T().A1[tc] : T().A2[tc];
    else if (it.partCode == 1)
        D += low ? T().B1[tc] : T().B2[tc];
    const int p = it.partCode;
    if ((p == 1 || p == 2 || p == 4 || p == 5 || p == 21) &&
        (it.extraInfo.prefixKind == 1 || it.extraInfo.prefixKind == 2)) {
        // The prefix adds 10% or 15% of the record's value, here with 0.5 for rounding, whereas
        // the attack is cut off. With 126 in the record, prefix 1 and a total of 200, the sum is
        // 200 + 12.6 + 0.5 = 213.1, shown as 213.
        const ItemRecord* rec = FindItemRecord(it.itemId);
        const int16_t r3 = rec ? static_cast<int16_t>(rec->U16(88)) : 0;
        const double f = it.extraInfo.prefixKind == 1 ? 0.1 : 0.15;
        D = static_cast<int64_t>(r3 * f + 0.5 + static_cast<double>(D));
    }
    const int first = FirstSlotOfKind(it, 2);
    const bool hidden = (first > 0 && it.options[first].amount == D) || (p >= 6 && p <= 9);
    if (!hidden)
        Put(r.Add(), "%s: %" PRId64, MainText(329), D);
    if (it.HasOptionKind(2) || s.armourBonus != 0)
        r.SetColour(r.Last(), tipcolour::kBlue);
    if (GradeValue(it) != 0)
        r.SetColour(r.Last(), tipcolour::kPaleBlue);
    s.statsShown = true;
}

// Every filled slot of kind 16 or 17 gets a row of its own; two slots of the same kind are not
// added together. statsShown is left alone.
void BonusSums(State& s) {
    for (int i = 1; i <= 4; ++i) {
        const ItemOption& o = s.it.options[i];
        if (o.amount == 0)
            continue;
        if (o.kind == 16)
            Put(s.rows.Add(tipcolour::kBlue), "%s: %d %s", MainText(2344), o.amount, MainText(327));
        else if (o.kind == 17)
            Put(s.rows.Add(tipcolour::kBlue), "%s: %d %s", MainText(2345), o.amount, MainText(327));
    }
}

// Not a pure display step: it updates the item's hasRemain, shownRemainSeconds and expiredShade,
// so one call influences what the next one shows. Only items of time kind 2 are handled.
void RemainingUseTime(State& s) {
    ItemClass& it = s.it;
    if (it.timeKind != 2)
        return;
    TooltipBuild& r = s.rows;
    if (IsEquippedBySerial(it.serial)) {
        // A pending remainSeconds value is taken over once and the flag cleared. Later calls ask
        // GetRemainSeconds instead, until hasRemain is set to 1 again. An item already marked as
        // expired does not take the new value.
        if (it.hasRemain == 1) {
            if (!it.expiredShade && !it.expired)
                it.shownRemainSeconds = static_cast<int32_t>(it.remainSeconds);
            it.hasRemain = 0;
        } else {
            it.shownRemainSeconds =
                it.expiredShade == 0 ? static_cast<int32_t>(it.GetRemainSeconds()) : 0;
        }
        // Once the shown time has reached zero the mark is set, and nothing in this function
        // clears it. Later calls then keep showing zero and the second red row.
        if (it.shownRemainSeconds == 0)
            it.expiredShade = 1;
        // Minutes are rounded up: 125 seconds show as 3, 120 as 2. Below one minute the seconds
        // themselves are shown with the other text, so 59 stays 59.
        const int m = it.shownRemainSeconds / 60, sec = it.shownRemainSeconds % 60;
        char* row = r.Add(it.warnStage > 0 || it.expired ? tipcolour::kRed : tipcolour::kGold);
        if (m != 0)
            PutFormat(row, MainText(2151), {TraceArg(sec == 0 ? m : m + 1)});
        else
            PutFormat(row, MainText(2152), {TraceArg(sec)});
        if (it.expiredShade)
            Put(r.Add(tipcolour::kRed), "%s", MainText(2157));
    } else if (it.expiredShade) {
        // An item that is not equipped shows its time only when it has expired, as zero seconds
        // plus the notice. Both rows are filled ahead of the current end, then Advance takes them
        // in together.
        PutFormat(r.Ahead(1, tipcolour::kRed), MainText(2152), {TraceArg(0)});
        Put(r.Ahead(2, tipcolour::kRed), "%s", MainText(2157));
        r.Advance(2);
    }
}

uint32_t RedIf(bool red) {
    return red ? tipcolour::kRed : tipcolour::kWhite;
}

// The colour of the rank-grade rows against the rank points.
bool RankShort(const Character& c, int requiredGrade) {
    if (!c.known)
        return false;
    // With the flag at 1 the points are compared with the threshold of the required grade, and a
    // threshold of zero or less asks for nothing. Otherwise the points are turned into a grade
    // first, and a grade of zero or less does not turn the row red.
    if (PremiumServiceFlag == 1) {
        const int64_t t = RankGradeThreshold(requiredGrade);
        return t > 0 && t > c.rankPoints;
    }
    const int grade = RankGrade(c.rankPoints);
    return grade > 0 && grade < requiredGrade;
}

void Requirements(State& s) {
    ItemClass& it = s.it;
    TooltipBuild& r = s.rows;
    const Character& c = Compared(s);
    // Gates most of the red colouring: when OwnJobRule says no for the required job, the level,
    // grade and job tests below cannot turn a row red. The rank and gender rows do not depend on
    // it.
    const bool rule = OwnJobRule(it.requiredJob);
    const int part = it.partCode;
    if (part != 0 && it.requiredLevel > 1) {
        Put(r.Add(RedIf(rule && Below(c, c.level, it.requiredLevel))), "%s: %d", MainText(330),
            it.requiredLevel);
        s.statsShown = true;
    }
    // The two forms decide by different fields whether the row appears, but both print
    // requiredRankGrade. This row does not set statsShown.
    if (s.lookAround ? it.recValue412 > 0 : (it.requiredRankGrade > 1 && part > 0)) {
        char* row = r.Add(RedIf(RankShort(c, it.requiredRankGrade)));
        PutFormat(row, MainText(2142), {TraceArg(it.requiredRankGrade)});
    }
    const bool jobDiffers = rule && it.requiredJob != 0 && c.known && it.requiredJob != c.job;
    // Part 3 shows its title for any non-zero grade, other parts only above grade 5. Part 20 is
    // left to the block below. A differing job turns the title red only in the look-around form.
    if (part != 0 && it.requiredGrade != 0 && (part == 3 || (it.requiredGrade > 5 && part != 20))) {
        bool red = rule && Below(c, c.grade, it.requiredGrade);
        if (s.lookAround)
            red = red || jobDiffers;
        Put(r.Add(RedIf(red)), "%s:%s", MainText(356), it.RequiredTitle());
        s.statsShown = true;
    }
    if (part == 20 && it.requiredGrade != 0) {
        if (s.lookAround) {
            Put(r.Add(RedIf((rule && Below(c, c.grade, it.requiredGrade)) || jobDiffers)), "%s:%s",
                MainText(356), it.RequiredTitle());
            if (it.itemId != 1000000995)
                s.statsShown = true;
        } else {
            // In the own form part 20 adds no title row here; the row added last is turned red
            // instead. For item 1000000995 a differing job does not count, only the grade.
            if ((rule && Below(c, c.grade, it.requiredGrade)) ||
                (it.itemId != 1000000995 && jobDiffers))
                r.SetColour(r.Last(), tipcolour::kRed);
            s.statsShown = true;
        }
    }
    if (!s.lookAround && part >= 23 && part <= 25 && it.requiredJob >= 7 && it.requiredJob <= 10)
        Put(r.Add(), "%s", MainText(1926 + static_cast<uint32_t>(it.requiredJob)));
    // The row exists only when the job differs, so it is always red. The text number is the job
    // plus 4, job 5 giving text 9; jobs 11 and 12 have texts outside that sequence.
    if (jobDiffers && it.ListId() != 90) {
        const int job = it.requiredJob;
        const uint32_t text = job == 11 ? 2602 : job == 12 ? 3957 : static_cast<uint32_t>(job + 4);
        Put(r.Add(tipcolour::kRed), "%s", MainText(text));
        s.statsShown = true;
    }
    if (part != 0 && it.requiredSide != 0) {
        const bool differs = c.known && c.side != it.requiredSide;
        // In the look-around form a differing side is enough for red, in the own form the job rule
        // must hold as well.
        Put(r.Add(RedIf(s.lookAround ? differs : rule && differs)), "%s: %s", MainText(331),
            MainText(531 + static_cast<uint32_t>(it.requiredSide)));
        s.statsShown = true;
    }
    if (it.recShort96 != 0 && it.option200Value != 0 && it.itemId != 1008000350 &&
        it.itemId != 1008000850) {
        Put(r.Add(), "%s: %d", MainText(1003), it.option200Value);
        s.statsShown = true;
    }
    if (it.recByte79 != 0) {
        // Maps odd look values to 1 and even ones to 2: look 3 gives 2 % 2 + 1 = 1, look 4 gives 3
        // % 2 + 1 = 2.
        const int gender = ((c.look - 1) % 2) + 1;
        char* row = r.Add(RedIf(c.known && it.recByte79 != gender));
        if (it.recByte79 == 1)
            Put(row, "%s: %s", MainText(332), MainText(333));
        else if (it.recByte79 == 2)
            Put(row, "%s: %s", MainText(332), MainText(334));
        s.statsShown = true;
    }
    if (part >= 1 && part <= 9)
        Put(r.Add(), "%s: %s", MainText(996), MainText(13 + static_cast<uint32_t>(part)));
    if (part == 9 && s.e.amount >= 1) {
        // Each row is cut to a whole number separately, and three of them vanish when their value
        // is zero. Amount 10 gives 2%, 10%, 4 * 5 + 20 * 1 = 40%, 5 + 0 + 4 = 9 and 50. Amount 1
        // leaves only 1% and 1 + 0 + 4 = 5.
        const int a = s.e.amount;
        if (const int v = static_cast<int>(a * 0.2))
            Put(r.Add(tipcolour::kBrown), "%s + %d%%", MainText(4161), v);
        Put(r.Add(tipcolour::kBrown), "%s + %d%%", MainText(4164), a);
        const int h = static_cast<int>(a * 0.5);
        if (h != 0)
            Put(r.Add(tipcolour::kBrown), "%s + %d%%", MainText(4163), 4 * h + 20 * (a / 10));
        if (const int h2 = static_cast<int>((a + 1) * 0.5))
            Put(r.Add(tipcolour::kBrown), "%s + %d", MainText(4162), h2 + a / 100 + 4);
        if (h != 0)
            Put(r.Add(tipcolour::kBrown), "%s + %d", MainText(4160), 10 * h);
    }
    if (!s.lookAround && it.itemId == 900000017 && it.serial != 0) {
        Put(r.Add(), "%s: %" PRIu64, MainText(342), it.serial);
        s.statsShown = true;
    }
    // Adds a blank row before the options. In the own form a filled slot 1 is enough; the
    // look-around form also needs some earlier row to have set statsShown.
    if (it.options[1].amount != 0 && (!s.lookAround || s.statsShown)) {
        s.statsShown = true;
        s.spacers = true;
        Put(r.Add(), "  ");
    }
}

// The own job's (or the inspected player's) number of a skill of a kind-8 option.
int MapSkill(int skill, int j, bool lookAround) {
    // Skills 46 and 74 are counterparts: job 11 sees 74, job 4 sees 46. Skill 65 resolves to one
    // of the same two numbers for every job.
    if (skill == 46 && j == 11)
        return 74;
    if (skill == 74 && j == 4)
        return 46;
    if (skill == 65)
        return (j == 11 || (lookAround && j == 6)) ? 74 : 46;
    // Only 60 to 69 are placeholders that depend on the job; other numbers pass through unchanged.
    // The order of the tests below matters, since the special jobs must be caught before the
    // general formula.
    if (skill < 60 || skill > 69)
        return skill;
    // Job 11 turns 62 and 63 into 72 and 73, and the others drop by 50, so 60 becomes 10.
    if (j == 11 || (lookAround && j == 6))
        return skill == 62 || skill == 63 ? skill + 10 : skill - 50;
    if (lookAround ? (j == 5 || j == 7 || j == 8) : (j == 5 || j == 12 || j == 13))
        return skill - 50;
    if (j == 4)
        return skill == 63 || skill == 64 ? skill - 20 : skill - 50;
    // The general case moves the skill into the block of ten that belongs to the job: 61 becomes
    // 21 for job 2 and 71 for job 7, while job 6 keeps 61.
    return skill + 10 * (j - 6);
}

// The own learned and ascended skills: the learned list is 15 records {u16 id, u8 learned,
// one spare byte}, the ascended list the first 15 u16 values of the skill block.
bool Learned(int skill) {
    const CharacterInfo& info = OwnCharacterInfo();
    for (int i = 0; i < 15; ++i) {
        // The number is put together from single bytes, low byte first, so the block needs no
        // alignment. A record counts only if its third byte is non-zero.
        const uint8_t* e = info.skillBlock2 + 4 * i;
        if ((e[0] | e[1] << 8) == skill && e[2] != 0)
            return true;
    }
    return false;
}

bool Ascended(int value) {
    const CharacterInfo& info = OwnCharacterInfo();
    for (int i = 0; i < 15; ++i)
        if ((info.skillBlock[2 * i] | info.skillBlock[2 * i + 1] << 8) == value)
            return true;
    return false;
}

bool SkillRowBlue(int skill, const Character& own) {
    if (Learned(skill))
        return true;
    // Below grade 6 the learned list alone decides. From grade 6 on, a base skill also counts when
    // its ascended number is present; 42, 10 and 14 additionally require a particular job.
    if (own.grade < 6)
        return false;
    switch (skill) {
        case 42: return Ascended(380) && own.job == 4;
        case 10: return Ascended(380) && own.job == 5;
        case 20: return Ascended(381);
        case 30: return Ascended(382);
        case 50: return Ascended(383);
        case 45: return Ascended(384);
        case 31: return Ascended(385);
        case 21: return Ascended(386);
        case 14: return Ascended(387) && own.job == 5;
        default: return false;
    }
}

// A kind-8 (skill) option row; colour false keeps the row's colour.
void SkillOptionRow(State& s, char* row, int32_t amount, const char* suffix, bool colour) {
    // The amount packs two numbers: the last two digits are the level, the three before them the
    // skill. 4205 means skill 42 at level 5. When the skill part is zero, as in 5, the whole
    // amount is printed with the general text instead.
    const int skill = (amount % 100000) / 100;
    const int lv = amount % 100;
    if (skill == 0) {
        Put(row, "%s %d %s", MainText(309), std::abs(amount), suffix);
        return;
    }
    // Names follow the inspected player's job, or the own job if no player is known. The colour
    // test further down always uses the own character's skills, in both forms.
    const int job = s.lookAround ? (s.inspected.known ? s.inspected.job : s.own.job) : s.own.job;
    const int mapped = MapSkill(skill, job, s.lookAround);
    Put(row, "%s %d %s", SkillName(static_cast<uint32_t>(mapped)), std::abs(lv), suffix);
    if (colour && !SkillRowBlue(mapped, s.own))
        s.rows.SetColour(s.rows.Last(), tipcolour::kRed);
}

void OptionRows(State& s) {
    ItemClass& it = s.it;
    if (InRangeR(it.itemId) || it.kind == 49)
        return;
    TooltipBuild& r = s.rows;
    // From here on statsShown only tells whether an option row was produced, which EnhancementRows
    // needs for its spacer. The early return above leaves the earlier value in place. sum18 also
    // starts afresh here, and EnhancementRows adds to it later.
    s.statsShown = false;
    s.sum18 = 0;
    const int tc = EnhanceBonusTables::Clamp(s.t);
    for (int i = 1; i <= 4; ++i) {
        const ItemOption& o = it.options[i];
        if (o.kind == 0 || o.amount == 0 || o.kind == 200)
            continue;
        char extra[16] = "";
        if (it.partCode == 3 && T().W3[tc][i] > 0)
            std::snprintf(extra, sizeof extra, "+%d", T().W3[tc][i]);
        // The amount is printed without its sign, so the suffix is what tells a gain from a loss.
        const char* suffix = o.amount >= 0 ? s.suffixUp : s.suffixDown;
        const int a = std::abs(o.amount);
        // Option texts follow the kind in sequence, kind 1 being text 302 and kind 8 text 309.
        // Kinds with texts elsewhere are caught by branches of their own.
        const uint32_t kindText = 301 + static_cast<uint32_t>(o.kind);
        char* row = r.Add(tipcolour::kBlue);
        s.statsShown = true;
        if (o.kind == 100 || o.kind == 101 || o.kind == 201 || o.kind == 202) {
            Put(row, "%s: %d%s", MainText(997), a, extra);
        } else if (!s.lookAround && (o.kind == 110 || o.kind == 111)) {
            Put(row, "%s: %d%s%%", MainText(3372), a, extra);
        } else if (o.kind == 8) {
            SkillOptionRow(s, row, o.amount, suffix, true);
        } else if (o.kind == 7 || o.kind == 9 || o.kind == 12 || o.kind == 13) {
            Put(row, "%s %d%s%% %s", MainText(kindText), a, extra, suffix);
        } else if (it.timeKind == 1 || it.timeKind == 2) {
            // Time-limited items show the options of their first two slots only.
            if (i >= 3) {
                // The row was added before the kind was examined, so it has to be taken back. The
                // return also ends the loop, skipping any later slot. Kinds matched by an earlier
                // branch do not come through this test.
                r.TakeBack();
                return;
            }
            if (o.kind >= 1 && o.kind <= 13) {
                Put(row, "%s %d%s %s", MainText(kindText), a, extra, suffix);
            } else if (o.kind == 15) {
                Put(row, "%s %d%s %s", MainText(1604), a, extra, suffix);
            } else {
                r.TakeBack();
                return;
            }
        } else if (o.kind == 18) {
            // Kind 18 writes no text here; its amount goes into the running sum that
            // EnhancementRows extends.
            s.sum18 += a;
        } else {
            Put(row, "%s %d%s %s", MainText(kindText), a, extra, suffix);
        }
    }
}

void Spacer(State& s) {
    Put(s.rows.Add(), "  ");
}

void EnhancementRows(State& s) {
    ItemClass& it = s.it;
    if (InRangeR(it.itemId) || it.kind == 49)
        return;
    TooltipBuild& r = s.rows;
    const ItemOption& e = s.e;
    const int part = it.partCode;
    const int tc = EnhanceBonusTables::Clamp(s.t);
    const int L = EnhanceBonusTables::LevelTier(it.requiredLevel);
    const int ea = EnhanceBonusTables::Clamp(e.amount);
    const bool low = it.requiredLevel < 51;
    // The four branches exclude one another: an enhancement kind comes first, then a sub option,
    // and the rows for a bare weapon or armour bonus appear only if neither is present.
    if (e.kind != 0 && e.amount != 0) {
        if (!s.statsShown && !(part == 9 && e.amount >= 1))
            Spacer(s);
        // The enhancement row of every part is a row of its own, after the part-9 rows.
        char* row = r.Add(part >= 6 && part <= 8 ? tipcolour::kOrange : tipcolour::kBlue);
        const int a = std::abs(e.amount);
        if (e.kind == 1) {
            // 6 per point, plus the step table for part 3. Amount 10 at step 10 with required
            // grade 3 and no bonus gives 60 + 102 = 162. For parts 6 to 8 the E1 value replaces
            // the result altogether: tier 4 at amount 10 shows 44.
            int value = (a + s.weaponBonus) * 6;
            if (part == 3)
                value += it.requiredGrade < 3 ? T().W1[tc] : T().W2[tc];
            if (part >= 6 && part <= 8)
                value = T().E1[L][ea];
            // From amount 6 on each point counts double: 5 adds 5, 6 adds 7 and 10 adds 15.
            if (part == 3)
                s.sum18 += e.amount >= 6 ? 2 * a - 5 : a;
            if (part == 8)
                s.sum18 += a;
            Put(row, "%s %d", MainText(343), value);
        } else if (e.kind == 2) {
            // The defence counterpart, with 3 per point. Part 1 at step 10, level 60, amount 10
            // and no bonus gives 30 + 200 = 230, the same table values that Defence folds into its
            // total.
            int value = (a + s.armourBonus) * 3;
            if (part == 2 || part == 4 || part == 21)
                value += low ? T().A1[tc] : T().A2[tc];
            else if (part == 1)
                value += low ? T().B1[tc] : T().B2[tc];
            if (part >= 6 && part <= 8)
                value = T().E2[L][ea];
            Put(row, "%s %d", MainText(344), value);
        } else if (e.kind == 3) {
            Put(row, "%s %d %s", MainText(304), part >= 6 && part <= 8 ? T().E3[L][ea] : 0,
                MainText(327));
        }
        s.statsShown = true;
    } else if (e.sub != 0 && e.amount != 0) {
        if (s.statsShown && e.sub != 20)
            Spacer(s);
        // Sub 20 prints nothing at this point; EnhancementEffect writes its row later.
        if (e.sub != 20) {
            char* row = r.Add(tipcolour::kBlue);
            const char* suffix = e.amount >= 0 ? s.suffixUp : s.suffixDown;
            const int a = std::abs(e.amount);
            const uint32_t text = 301 + static_cast<uint32_t>(e.sub);
            // Passing false keeps this row blue even when the own character lacks the skill,
            // unlike the option rows.
            if (e.sub == 8)
                SkillOptionRow(s, row, e.amount, suffix, false);
            else if (e.sub == 7 || e.sub == 9 || e.sub == 12 || e.sub == 13 || e.sub == 15)
                Put(row, "%s %d%% %s", MainText(text), a, suffix);
            else
                Put(row, "%s %d %s", MainText(text), a, suffix);
        }
        s.statsShown = true;
    } else if (s.weaponBonus != 0 && part == 3) {
        // The blank row goes into the first new place, and after Advance(2) the value goes into
        // the second, which is then the last row. The armour branch below works the same way.
        Put(r.Ahead(1), "  ");
        r.Advance(2);
        Put(r.Row(r.Last()), "%s %d", MainText(343),
            (it.requiredGrade < 3 ? T().W1[tc] : T().W2[tc]) + 6 * s.weaponBonus);
        r.SetColour(r.Last(), tipcolour::kBlue);
    } else if (s.armourBonus != 0 && (part == 1 || part == 2 || part == 4)) {
        Put(r.Ahead(1), "  ");
        r.Advance(2);
        // Only part 1 adds its step table here; parts 2 and 4 show the armour bonus alone.
        Put(r.Row(r.Last()), "%s %d", MainText(344),
            3 * s.armourBonus + (part == 1 ? (low ? T().B1[tc] : T().B2[tc]) : 0));
        r.SetColour(r.Last(), tipcolour::kBlue);
    }
}

void PartBonuses(State& s) {
    ItemClass& it = s.it;
    TooltipBuild& r = s.rows;
    const int part = it.partCode;
    const int tc = EnhanceBonusTables::Clamp(s.t);
    if (it.kind == 2) {
        Put(r.Ahead(1, tipcolour::kBlue), "%s + %d %s", MainText(309), 3, MainText(327));
        Put(r.Ahead(2, tipcolour::kBlue), "%s + %d%% %s", MainText(316), 50, MainText(327));
        r.Advance(2);
    }
    // The spacer is only wanted between shown stats and a description that is not empty. Sub 20
    // and enhanced part 9 items are left without it.
    if (s.statsShown && it.Description()[0] && s.e.sub != 20 && !(part == 9 && s.e.amount >= 1))
        Spacer(s);
    if (part == 3) {
        if (T().X[tc] > 0)
            Put(r.Add(tipcolour::kBlue), "%s +%d %s", MainText(309), T().X[tc], MainText(327));
    } else if (part == 1 || part == 2 || part == 4 || part == 21) {
        // Y and Z hold the same numbers, so the level limit changes only the wording: at step 10
        // both sides show 30, with different texts.
        if (it.requiredLevel < 51) {
            if (T().Y[tc] > 0)
                Put(r.Add(tipcolour::kBlue), "%s %d %s", MainText(304), T().Y[tc], MainText(327));
        } else if (T().Z[tc] > 0) {
            Put(r.Add(tipcolour::kBlue), "%s %d %s", MainText(1998), T().Z[tc], MainText(326));
        }
    } else if (part == 5) {
        // The limit is 56 here, not the 51 used for the other parts. At step 8 the row shows 110
        // below it and 140 from it on.
        const int v = it.requiredLevel < 56 ? T().P1[tc] : T().P2[tc];
        if (v != 0)
            Put(r.Add(tipcolour::kBlue), "%s %d %s", MainText(304), v, MainText(327));
    }
}

void FixedExpansionRows(State& s) {
    ItemClass& it = s.it;
    // Here the expansion ids are read as fixed bonus numbers. Items with the expansion bit leave
    // at once and are handled by ExpansionLists, so an item gets rows from only one of the two.
    if (ExpansionBit(it))
        return;
    TooltipBuild& r = s.rows;
    bool any = false;
    // The format is a variable, so the compiler may not check it against the arguments: each one
    // must take a string, an int and a string, in that order.
    auto row = [&](const char* format, uint32_t text, int value, uint32_t suffix) {
        Put(r.Add(tipcolour::kBlue), format, MainText(text), value, MainText(suffix));
        any = true;
    };
    for (uint16_t id : it.extraInfo.expansionIds) {
        switch (id) {
            // For ids 1 to 3 the id is itself the amount shown. Ids 6 and 7 stand for four rows
            // each, and every id in the list adds its own rows.
            case 1: case 2: case 3: row("%s + %d %s", 309, id, 327); break;
            case 4: row("%s + %d%% %s", 316, 10, 327); break;
            case 5: row("%s + %d%% %s", 316, 20, 327); break;
            case 6:
                row("%s + %d %s", 309, 3, 327);
                row("%s + %d%% %s", 316, 20, 327);
                row("%s %d %s", 302, 60, 327);
                row("%s %d %s", 303, 60, 327);
                break;
            case 7:
                row("%s + %d %s", 309, 2, 327);
                row("%s + %d%% %s", 316, 10, 327);
                row("%s %d %s", 302, 15, 327);
                row("%s %d %s", 303, 10, 327);
                break;
            default: break;
        }
    }
    if (any)
        r.Advance(1);
}

void EnhancementEffect(State& s) {
    ItemClass& it = s.it;
    const ItemOption& e = s.e;
    TooltipBuild& r = s.rows;
    const int part = it.partCode;
    if (e.groupG == 1) {
        // Extra steps on top of groupY. Part 3 starts from the step table; for items in list 0
        // every matching entry in the first 50 buff slots adds one more. If BuffList is null or
        // not a ListCtrl, the cast gives null and the count is skipped.
        int b = part == 3 ? T().G[EnhanceBonusTables::Clamp(s.t)] : 0;
        if (it.ListId() == 0)
            if (auto* grid = dynamic_cast<ListCtrl*>(BuffList))
                for (int i = 0; i < grid->slotCount && i < 50; ++i)
                    if (const auto* o = dynamic_cast<const SlotObject*>(grid->At(i))) {
                        if ((o->itemId == 242 && (part == 3 || part == 1)) ||
                            (o->itemId == 601202 && part == 3) ||
                            (o->itemId == 601201 && part == 1))
                            ++b;
                    }
        char extra[16] = "";
        if (b > 0)
            std::snprintf(extra, sizeof extra, "+%d", b);
        if (e.groupX == 1)
            Put(r.Add(tipcolour::kMagenta), " %s  %d%s%s", MainText(1822), e.groupY + 1, extra,
                MainText(1828));
        else if (e.groupX >= 2 && e.groupX <= 6)
            Put(r.Add(tipcolour::kMagenta), " %s %d%s%s", MainText(1821 + e.groupX), e.groupY + 1,
                extra, MainText(1828));
        // Both arguments are zero-based, while the row above prints groupY + 1. With groupY = 4
        // and b = 2 it shows "5+2", and table row 6 holds the values of step 7. Past row 24
        // nothing is written.
        it.FormatEnhanceEffect(r.Add(tipcolour::kMagenta), kToolTipRowText, e.groupX - 1,
                               e.groupY + b, part);
    } else if (e.sub == 20 && e.groupX >= 1 && e.groupX <= 6) {
        Put(r.Add(tipcolour::kMagenta), " %s ", MainText(1821 + e.groupX));
    }
}

void GradeBonusRow(State& s) {
    ItemClass& it = s.it;
    const int v = GradeValue(it);
    if (v == 0)
        return;
    char* row = s.rows.Add(tipcolour::kPaleBlue);
    if (it.partCode != 3 && it.partCode != 1)
        return;
    if (!ExpansionBit(it)) {
        Put(row, "%s: %d%s", MainText(2794), v, MainText(1828));
        return;
    }
    const Expansion x = ExpansionOf(it);
    if (!x.option || ExpansionPositionCount(*x.option) == 0)
        return;
    // The first non-zero position with the grade flag is shown as a separate addend, such as
    // "3+2", and ends the search. If none is found, the grade value stands alone.
    for (int p = 0; p < ExpansionPositionCount(*x.option); ++p) {
        const int32_t q = ExpansionPositionValue(*x.option, p);
        const ExpansionOptionEntry1* f = FindExpansionOptionByPosition(p);
        if (q != 0 && f && KindGradeFlag(*f)) {
            Put(row, "%s:  %d+%d%s", MainText(2794), v, q, MainText(1828));
            return;
        }
    }
    Put(row, "%s: %d%s", MainText(2794), v, MainText(1828));
}

void ExpansionLists(State& s) {
    ItemClass& it = s.it;
    if (!ExpansionBit(it))
        return;
    const Expansion x = ExpansionOf(it);
    if (!x.option)
        return;
    TooltipBuild& r = s.rows;
    const int type = ExpansionListType(*x.key);
    if (type == 1) {
        for (int p = 0; p < ExpansionPositionCount(*x.option); ++p) {
            const int32_t q = ExpansionPositionValue(*x.option, p);
            const ExpansionOptionEntry1* f = FindExpansionOptionByPosition(p);
            if (q == 0 || !f)
                continue;
            // The sign is not printed as such; it selects the unit and the colour, and the number
            // appears as its magnitude. The kind's order flag decides whether the unit stands
            // before or after the number.
            const bool negative = q < 0;
            const int magnitude = std::abs(q);
            char text[kToolTipRowText];
            if (KindOrderFlag(*f))
                std::snprintf(text, sizeof text, "%s %s %d", KindName(*f), KindUnit(*f, negative),
                              magnitude);
            else
                std::snprintf(text, sizeof text, "%s %d%s", KindName(*f), magnitude,
                              KindUnit(*f, negative));
            Put(r.Add(KindColour(*f, negative)), "%s %s", MainText(3206), text);
        }
    } else if (type == 2) {
        // All rows of this list type share one colour, looked up once: that of kind 11 in its
        // negative form, or white if the table has no such kind.
        const auto& kinds = ExpansionOptions().table1;
        const auto kind11 = kinds.find(11);
        const uint32_t colour =
            kind11 == kinds.end() ? tipcolour::kWhite : KindColour(kind11->second, true);
        for (const auto& [pos, pair] : x.option->pairs) {
            char* row = r.Add(colour);
            const int32_t value = static_cast<int32_t>(pair.second);
            if (value != 0)
                Put(row, "%s %s %d%%", MainText(3207), SkillName(pair.first), value);
        }
    }
}

}  // namespace

namespace itemtip {

// Runs the steps in the order their rows appear. They are tied together through the State: rows
// collects the text, statsShown tells later steps whether a spacer is due, and OptionRows resets
// statsShown and sum18 before EnhancementRows uses them. Some steps recolour the last row, so
// moving a call can colour a different row.
void StatRows(State& s) {
    ItemClass& it = s.it;
    if (s.lookAround && it.recByte116 != 0) {
        Put(s.rows.Add(), "%s", MainText(1983 + static_cast<uint32_t>(it.recByte116)));
        s.statsShown = true;
    }
    Attack(s);
    Defence(s);
    BonusSums(s);
    // The remaining time belongs to the own form only; skipping it for an inspected item also
    // keeps its time fields unchanged.
    if (!s.lookAround)
        RemainingUseTime(s);
    Requirements(s);
    OptionRows(s);
    EnhancementRows(s);
    PartBonuses(s);
    FixedExpansionRows(s);
    EnhancementEffect(s);
    GradeBonusRow(s);
    ExpansionLists(s);
}

}  // namespace itemtip
