// The closing rows of the item tooltip: the description, the penalty warnings, the shop price,
// marks, the time limit, the set items, crafting materials and the remaining time.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/GameDataTables.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/TooltipQueries.h"
#include "windows/slots/ItemTooltipSteps.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotClock.h"
#include "windows/slots/SlotLinks.h"
#include "world/map/MapNumbers.h"

using namespace itemtip;

// ---- the item's operations ------------------------------------------------------------------

int ItemClass::GetCaretField(char* out, const char* text, int size, int n) {
    // Copies field n, counted from 0, of a '^'-separated text. Returns 0 when there is no such
    // field, 1 when a caret ends it and 2 when the end of the text does. For "a^b", n = 0 copies
    // "a" and returns 1, n = 1 copies "b" and returns 2, and n = 2 returns 0.
    if (!text || !text[0] || n < 0 || size <= 0)
        return 0;
    const char* at = text;
    for (int i = 0; i < n; ++i) {
        const char* caret = std::strchr(at, '^');
        if (!caret)
            return 0;
        at = caret + 1;
    }
    const char* caret = std::strchr(at, '^');
    const size_t len = caret ? static_cast<size_t>(caret - at) : std::strlen(at);
    // A text that ends in a caret has no further field, so "a^" with n = 1 returns 0. An empty
    // field between two carets still returns 1 with nothing copied.
    if (!caret && len == 0)
        return 0;
    // No terminating zero is written, so the caller must pass a buffer already zeroed beyond the
    // copied bytes. A longer field is cut to size bytes.
    std::memcpy(out, at, len < static_cast<size_t>(size) ? len : static_cast<size_t>(size));
    return caret ? 1 : 2;
}

// Adds up 25-point steps for the own character's level lagging behind the own grade, capped at
// 100. The item's required level matters only when it is 110, 120 or 130. Level 95, grade 5 and a
// requirement of 110 give 25 + 25 = 50; with a requirement of 130 it is 75 + 25 = 100.
int ItemClass::GetWeaponLevelPenalty() const {
    const CharacterInfo& own = OwnCharacterInfo();
    const int v = own.level, g = own.grade, r = requiredLevel;
    int c = 0;
    if (v < 130 && g >= 5 && r == 130)
        c = v < 110 ? 75 : v < 120 ? 50 : 25;
    if (v < 120 && g >= 5 && r == 120)
        c += v < 110 ? 50 : 25;
    if (v < 110 && g >= 5 && r == 110)
        c += 25;
    // These brackets accumulate, since a low level can fall under several at once. Level 30 with
    // grade 3 lies below both 60 and 35 and collects 50.
    c += (v < 100 && g >= 5) ? 25 : 0;
    c += (v < 80 && g > 3) ? 25 : 0;
    c += (v < 60 && g > 2) ? 25 : 0;
    c += (v < 35 && g > 1) ? 25 : 0;
    c += (v < 10 && g > 0) ? 25 : 0;
    return c < 100 ? c : 100;
}

int ItemClass::GetLevelPenalty() const {
    return OwnCharacterInfo().level < requiredLevel ? 100 : 0;
}

// Part 3 is judged by fixed pairs of level and required grade, except that requirements 110 and
// 120 need that level itself and grade 5. Other parts pass only for the round requirements 20 to
// 100 once the level reaches them; with any other requirement the result is false at every level.
// Penalty uses this to decide whether a percentage is worth a warning.
bool ItemClass::MeetsGradeLevel() const {
    const int v = OwnCharacterInfo().level, r = requiredLevel, grade = requiredGrade;
    if (partCode == 3 && r != 110 && r != 120)
        return (v >= 100 && grade == 5) || (v >= 80 && grade == 4) || (v >= 60 && grade == 3) ||
               (v >= 35 && grade == 2) || (v >= 10 && grade == 1);
    if (partCode == 3)
        return v >= r && grade == 5;
    for (int level : {100, 90, 80, 70, 60, 50, 40, 30})
        if (r == level && v >= r)
            return true;
    return r == 20 && v >= 20;
}

// Sets out[i] to 1 for each set piece that a worn item accounts for and to 0 for the rest,
// including unused piece slots. Without a set record or a source of worn items everything stays 0.
void ItemClass::GetWornSetMembers(uint8_t (&out)[20]) const {
    for (uint8_t& v : out)
        v = 0;
    if (!setRecord)
        return;
    const SlotHudLinkSet& links = SlotHudLinks();
    const std::vector<ItemClass*> worn = links.wornItems ? links.wornItems() : std::vector<ItemClass*>();
    const CharacterInfo& own = OwnCharacterInfo();
    // This test uses the requirement of the item under the mouse, not that of each worn piece.
    // When it fails, no piece at all counts as worn.
    const bool ownFits = own.level >= requiredLevel || own.grade < 5;
    for (int i = 0; i < kSetPieceCount; ++i) {
        const uint64_t id = setRecord->pieces[i].itemId;
        if (id == 0)
            continue;
        // A set may list the same item id more than once, so each worn copy may fill one entry
        // only. With an id listed twice and one copy worn, the first entry sees 1 > 0 and is
        // marked, and the second sees 1 > 1 and stays 0.
        int marked = 0;
        for (int j = 0; j < i; ++j)
            if (out[j] && setRecord->pieces[j].itemId == id)
                ++marked;
        int counted = 0;
        for (size_t k = 0; k < worn.size() && k < 15; ++k) {
            const ItemClass* o = worn[k];
            if (!o || o->itemId != id)
                continue;
            // A repairable item with no durability left does not count towards the set.
            if ((!o->IsRepairable() || o->GetDurability() > 0) && ownFits)
                ++counted;
        }
        out[i] = counted > marked ? 1 : 0;
    }
}

// ---- the rows -------------------------------------------------------------------------------

namespace {

uint32_t RedIf(bool red) {
    return red ? tipcolour::kRed : tipcolour::kWhite;
}

// For kind 48 the requiredRankGrade field holds an amount of money instead of a rank, which is why
// it is formatted with thousands separators and compared with own.money. Both forms compare with
// the own character; the look-around form adds the title row in front.
void Kind48(State& s) {
    ItemClass& it = s.it;
    if (it.kind != 48)
        return;
    TooltipBuild& r = s.rows;
    const Character& own = s.own;
    char money[40];
    const int64_t amount = static_cast<int32_t>(it.requiredRankGrade);
    Thousands(amount, money, sizeof money);
    if (s.lookAround) {
        Put(r.Ahead(1, RedIf(own.grade < it.requiredGrade)), "%s : %s", MainText(356),
            it.RequiredTitle());
        Put(r.Ahead(2, RedIf(own.level < it.requiredLevel)), "%s : %d", MainText(355),
            it.requiredLevel);
        Put(r.Ahead(3, RedIf(amount > own.money)), "%s: %s%s", MainText(2005), money,
            MainText(1049));
        r.Advance(3);
        return;
    }
    Put(r.Ahead(1, RedIf(own.level < it.requiredLevel)), "%s : %d", MainText(355),
        it.requiredLevel);
    r.Advance(2);
    Put(r.Row(r.Last()), "%s: %s%s", MainText(2005), money, MainText(1049));
    r.SetColour(r.Last(), RedIf(amount > own.money));
}

// The pieces of a '^'-separated text as rows; the first `blue` pieces blue.
void CaretRows(State& s, const char* text, int blue, uint32_t endedColour) {
    const char* at = text;
    // After the blue pieces, a piece ended by a caret takes endedColour and the final one without
    // a caret is white. "a^b^c" with blue = 1 and gold as endedColour gives a blue, b gold and c
    // white. A trailing caret adds no empty row, while two carets in a row give a blank one.
    for (int piece = 0;; ++piece) {
        const char* caret = std::strchr(at, '^');
        const size_t len = caret ? static_cast<size_t>(caret - at) : std::strlen(at);
        if (!caret && len == 0)
            return;
        const uint32_t colour = piece < blue ? tipcolour::kBlue : caret ? endedColour
                                                                        : tipcolour::kWhite;
        char* row = s.rows.Add(colour);
        // The copy stops one byte short of the row size and adds no terminator, so it depends on
        // the row from Add being zeroed.
        std::memcpy(row, at, len < kToolTipRowText - 1 ? len : kToolTipRowText - 1);
        if (!caret)
            return;
        at = caret + 1;
    }
}

// Rejects texts that would only give an empty-looking row: the empty string, a single space and
// the text numbered 1029.
bool Describable(const char* d) {
    return d[0] && std::strcmp(d, " ") != 0 && std::strcmp(d, MainText(1029)) != 0;
}

// A martial-art record's name (at 4) and its format text (at 77).
constexpr size_t kArtNameOff = 4, kArtFormatOff = 77, kArtFormatLen = 333 - 77;

// Works on a local copy of the description because one item extends it before it is split into
// rows. For the items handled below, options[0].amount is not a bonus but a key or a set of
// decimal digits that selects what is listed.
void Description(State& s) {
    ItemClass& it = s.it;
    char d[kToolTipRowText];
    std::snprintf(d, sizeof d, "%s", it.Description());
    if (s.lookAround) {
        if (Describable(d))
            CaretRows(s, d, static_cast<int>(it.recValue124 / 1000), tipcolour::kWhite);
        return;
    }
    TooltipBuild& r = s.rows;
    const int32_t a = it.options[0].amount;
    if (it.itemId == 800000046) {
        // The key leads to an entry whose type must be 1 here, and that entry's id leads to the
        // list of values. A failed lookup leaves m null and the description unchanged.
        const ExpansionOptionEntry3* k = FindExpansionOptionByKey(a);
        const ExpansionOptionEntry2* m = k && ExpansionListType(*k) == 1
                                             ? FindExpansionOptionById(ExpansionId(*k))
                                             : nullptr;
        if (m)
            for (int p = 0; p < ExpansionPositionCount(*m); ++p) {
                const int32_t q = ExpansionPositionValue(*m, p);
                const ExpansionOptionEntry1* f = FindExpansionOptionByPosition(p);
                if (q == 0 || !f)
                    continue;
                // The text grows in place, so the length is measured anew for each value and
                // snprintf gets only the space left, cutting off what does not fit. This has to
                // happen before CaretRows splits d.
                const size_t len = std::strlen(d);
                // The flag decides whether the unit stands before or after the number. The number
                // is printed without its sign, and the sign goes to KindUnit instead.
                if (KindOrderFlag(*f))
                    std::snprintf(d + len, sizeof d - len, "%s %s %d", KindName(*f),
                                  KindUnit(*f, q < 0), std::abs(q));
                else
                    std::snprintf(d + len, sizeof d - len, "%s %d%s", KindName(*f), std::abs(q),
                                  KindUnit(*f, q < 0));
            }
    }
    if (it.itemId == 1700101) {
        // The blank and the names are rows of their own after the rows so far.
        Put(r.Add(), " ");
        // Each decimal digit of a switches one name on when it is not 0: ones for 1000000521, tens
        // for 1000000522, hundreds for 1000000523, and thousands for text 3967 below. With a =
        // 1010 the name of 1000000522 and text 3967 appear. The names follow the order of the item
        // table, not of the digits.
        for (const ItemRecord& rec : GameData().items) {
            const uint64_t id = rec.Id();
            if ((id == 1000000521 && a % 10 >= 1) || (id == 1000000522 && a % 100 >= 10) ||
                (id == 1000000523 && a % 1000 >= 100)) {
                const std::string name(rec.Name());
                Put(r.Add(tipcolour::kYellow), "%s", name.c_str());
            }
        }
        if (a % 10000 >= 1000)
            Put(r.Add(tipcolour::kYellow), "%s", MainText(3967));
        Put(r.Add(), " ");
    }
    if (Describable(d))
        CaretRows(s, d, static_cast<int>(it.recValue124 / 1000),
                  it.itemId == 1600002 ? tipcolour::kGold : tipcolour::kWhite);
    const bool skills = it.itemId == 800000047;
    const bool arts = it.itemId == 800000048 || it.itemId == 800000049;
    if (!skills && !arts)
        return;
    const ExpansionOptionEntry3* k = FindExpansionOptionByKey(a);
    // These items need an entry of type 2, where each pair holds a record id and the number that
    // goes into that record's format text.
    const ExpansionOptionEntry2* m =
        k && ExpansionListType(*k) == 2 ? FindExpansionOptionById(ExpansionId(*k)) : nullptr;
    if (!m)
        return;
    for (const auto& [pos, pair] : m->pairs) {
        std::string name, format;
        if (skills) {
            const SkillRecord* rec = pair.first ? FindSkillRecord(pair.first) : nullptr;
            if (!rec)
                continue;
            name = std::string(rec->Name());
            format = std::string(rec->Description());
        } else {
            const MugongRecord* rec = pair.first ? FindMugongRecord(pair.first) : nullptr;
            if (!rec)
                continue;
            name = std::string(rec->Text(kArtNameOff, 64));
            format = std::string(rec->Text(kArtFormatOff, kArtFormatLen));
        }
        Put(r.Ahead(1), "%s", name.c_str());
        // Moves two rows on though only one was written, leaving a gap between the name and its
        // text.
        r.Advance(2);
        char text[kToolTipRowText];
        PutFormat(text, format.c_str(), {TraceArg(static_cast<int32_t>(pair.second))});
        if (Describable(text))
            CaretRows(s, text, 0, tipcolour::kWhite);
    }
}

// Applies only to an item that is currently equipped. The percentage is stored in the item even
// when no warning row follows.
void Penalty(State& s) {
    ItemClass& it = s.it;
    if (!IsEquippedBySerial(it.serial) || !it.IsWornPart())
        return;
    it.penaltyPercent = it.partCode == 3 ? it.GetWeaponLevelPenalty() : it.GetLevelPenalty();
    const Character& c = s.lookAround ? s.inspected : s.own;
    bool rank = false;
    const int64_t threshold = RankGradeThreshold(it.requiredRankGrade);
    if (threshold > 0 && c.known) {
        // With the flag at 1 the rank points are compared directly with the threshold. Otherwise
        // the grades are compared, and a character whose grade is 0 gets no rank warning.
        if (PremiumServiceFlag == 1) {
            rank = threshold > c.rankPoints;
        } else {
            const int grade = RankGrade(c.rankPoints);
            rank = grade > 0 && grade < it.requiredRankGrade;
        }
    }
    const int part = it.partCode;
    // Parts 6 to 8 override the level result: 0 when recValue412 is 0, and 100 when the grade and
    // level test fails. If that test passes, the value from GetLevelPenalty stands.
    if (part >= 6 && part <= 8) {
        if (it.recValue412 == 0)
            it.penaltyPercent = 0;
        else if (!it.MeetsGradeLevel())
            it.penaltyPercent = 100;
    }
    // A percentage alone does not bring up the row. A part 3 item of grade 3 and requirement 60,
    // worn at level 75 and own grade 4, gets 25 percent, but MeetsGradeLevel holds, so nothing is
    // shown unless the rank is too low.
    if ((it.penaltyPercent > 0 && !it.MeetsGradeLevel()) || rank) {
        if (rank)
            it.penaltyPercent = 100;
        char* row = s.rows.Add(tipcolour::kRed);
        if (part == 3)
            PutFormat(row, MainText(2432), {TraceArg(it.penaltyPercent)});
        else if (part >= 6 && part <= 8)
            Put(row, "%s", MainText(2701));
        else
            PutFormat(row, MainText(2511), {TraceArg(it.penaltyPercent)});
    }
}

// Joins two neighbouring 32-bit values, low half first. Widening before the shift is required, as
// a 32-bit value cannot be shifted by 32.
int64_t Price64(const ItemClass& it, int first) {
    return static_cast<int64_t>(uint64_t{it.recValues100[first]} |
                                uint64_t{it.recValues100[first + 1]} << 32);
}

// The result is cut to a whole number, so 12 becomes 14 rather than 14.4.
int64_t Times12(int64_t v) {
    return static_cast<int64_t>(static_cast<double>(v) * 1.2);
}

void Price(State& s) {
    ItemClass& it = s.it;
    const SlotHudLinkSet& links = SlotHudLinks();
    if (!links.npcShopOpen || !links.npcShopOpen())
        return;
    TooltipBuild& r = s.rows;
    const int64_t priceA = Price64(it, 0), priceB = Price64(it, 2);
    if (it.itemId != kPlaceholderItemId && priceA != 0) {
        // The row is added before it is known whether a price will be written, so the items marked
        // as empty below leave a blank row here.
        char* row = r.Add();
        bool listed = false;
        char text[40];
        if (it.count == -1 || (it.count > 0 && it.ListId() == 7)) {
            Thousands(priceA, text, sizeof text);
            Put(row, "%s: %s%s", MainText(345), text, MainText(186));
        } else {
            const uint64_t id = it.itemId;
            const bool empty = id == 1008000086 || id == 1008000087 || id == 1008000135 ||
                               id == 1000000618 ||
                               (it.timeKind == 5 && id != 1008000675 && id != 1008000676);
            if (!empty) {
                int64_t p;
                // Rounds down to a multiple of 10,000,000: 123,456,789 is shown as 120,000,000.
                // This test and the one for kind 6 come first, so neither case ever gets the
                // factor 1.2.
                if (id >= 700000002 && id <= 700000050)
                    p = priceB / 10000000 * 10000000;
                else if (it.kind == 6)
                    p = priceB;
                else if (ShopSecondPriceFlag != 0)
                    p = Times12(priceB);
                else if (ShopPriceMode == 0 || ShopPriceMode == 1 || ShopPriceMode == 5)
                    p = priceB;
                else
                    p = Times12(priceB);
                Thousands(p, text, sizeof text);
                Put(row, "%s: %s%s", MainText(345), text, MainText(186));
                listed = true;
            }
        }
        if (it.count == -1 && (priceA > s.own.money || priceB > s.own.money))
            r.SetColour(r.Last(), tipcolour::kRed);
        if (PremiumServiceFlag != 0 && listed && it.kind != 1 && it.kind != 6) {
            // n falls while i rises, so the loop ends after about half of the rows left. With
            // Last() at 8, n starts at 40 and at most 20 rows are added.
            int n = 48 - r.Last();
            int i = 0;
            if (n > 0) {
                do {
                    n -= 1;
                    // The row is added before the field is read, so a result of 0 leaves an empty
                    // gold row behind.
                    const int got =
                        ItemClass::GetCaretField(r.Add(tipcolour::kGold), MainText(2434),
                                                 kToolTipRowText - 1, i);
                    if (got == 0 || got == 2)
                        break;
                    i += 1;
                } while (i < n);
            }
        }
    }
    if (it.recValue412 > 0 && it.count == -1)
        Put(r.Add(RedIf(s.own.rankPoints < static_cast<int64_t>(it.recValue412))), "%s%d",
            MainText(2141), static_cast<int>(it.recValue412));
}

void Marks(State& s) {
    ItemClass& it = s.it;
    TooltipBuild& r = s.rows;
    const int list = it.ListId();
    if ((list == 108 || list == 109 || list == 110) &&
        (it.itemId == 800000046 || it.itemId == 800000047 || it.itemId == 800000048))
        Put(r.Add(), "%s", MainText(3241));
    // The use marks take precedence: an item with one of them does not show the variantA rows. The
    // variantB rows below are independent of both.
    if (it.inUseMark || it.pouchMark) {
        Put(r.Add(tipcolour::kRed), "%s", MainText(list == 110 ? 2488 : 346));
    } else if (it.variantA) {
        Put(r.Ahead(1, tipcolour::kRed), "%s", MainText(731));
        Put(r.Ahead(2, tipcolour::kRed), "%s", MainText(732));
        r.Advance(2);
    }
    if (it.variantB) {
        Put(r.Ahead(1, tipcolour::kCream), "%s", MainText(1948));
        r.Advance(2);
        const uint64_t id = it.itemId;
        const bool other = id == 1008000916 || id == 1008000917 || id == 1008020916 ||
                           id == 1008020917;
        Put(r.Row(r.Last()), "%s", MainText(other ? 4426 : 1947));
        r.SetColour(r.Last(), tipcolour::kCream);
    }
}

void TimeLimit(State& s) {
    ItemClass& it = s.it;
    TooltipBuild& r = s.rows;
    const int16_t* d = it.expiryDate;
    // The expired cases are tested first, so the plain date row below is reached only by an item
    // of timeKind 1 that has not expired, and only if its first three date fields are all set.
    if (it.timeKind == 2 && it.expired) {
        it.expiredShade = 1;
        Put(r.Add(), "%s", MainText(2148));
    } else if (it.timeKind == 1 && it.expired) {
        Put(r.Ahead(1, tipcolour::kRed), "%s", MainText(2146));
        PutFormat(r.Ahead(2, tipcolour::kRed), MainText(2147),
                  {TraceArg(d[0]), TraceArg(d[1]), TraceArg(d[2]), TraceArg(d[3]), TraceArg(d[4])});
        r.Advance(2);
        if (it.itemId != 1600001)
            Put(r.Add(), "%s", MainText(2148));
    } else if (it.timeKind == 1 && d[0] != 0 && d[1] != 0 && d[2] != 0) {
        PutFormat(r.Add(), MainText(2143),
                  {TraceArg(d[0]), TraceArg(d[1]), TraceArg(d[2]), TraceArg(d[3]), TraceArg(d[4])});
    }
}

// The set-option table's record of a key (the first record when none has it).
std::string SetOptionName(uint32_t key) {
    // A linear search by key; with an empty table the result is an empty name.
    const std::vector<SetItemOptionRecord>& options = GameData().setItemOptions;
    for (const SetItemOptionRecord& o : options)
        if (o.U32(0) == key)
            return std::string(o.Text(4, 64));
    return options.empty() ? std::string() : std::string(options.front().Text(4, 64));
}

void SetRows(State& s) {
    ItemClass& it = s.it;
    const SetItemRecord* set = it.setRecord;
    if (!set)
        return;
    TooltipBuild& r = s.rows;
    if (s.spacers)
        r.Advance(1);
    uint8_t worn[kSetPieceCount];
    it.GetWornSetMembers(worn);
    int members = 0, wornCount = 0;
    for (int i = 0; i < kSetPieceCount; ++i)
        if (set->pieces[i].itemId != 0) {
            ++members;
            wornCount += worn[i];
        }
    // The extra zeroed byte guarantees a terminator even when the name fills its whole field in
    // the record.
    char name[sizeof set->name + 1] = {};
    std::memcpy(name, set->name, sizeof set->name);
    Put(r.Add(tipcolour::kGold), "%s[%d/%d]", name, wornCount, members);
    for (int i = 0; i < kSetPieceCount; ++i) {
        const uint64_t id = set->pieces[i].itemId;
        if (id == 0)
            continue;
        const ItemRecord* rec = FindItemRecord(id);
        const std::string piece = rec ? std::string(rec->Name()) : std::string();
        Put(r.Add(worn[i] ? tipcolour::kWhite : tipcolour::kGrey), "%s", piece.c_str());
    }
    if (s.spacers)
        r.Advance(1);
    // Walks the bonus steps, ending at the first unused piece slot. Step s is green once at least
    // s + 1 pieces are worn: with 3 worn, the steps headed 1, 2 and 3 are green and the rest grey.
    for (int step = 0; step < kSetPieceCount && set->pieces[step].itemId != 0; ++step) {
        const uint32_t c = step < wornCount ? tipcolour::kGreen : tipcolour::kGrey;
        for (int j = 0; j < 15; ++j) {
            // The options lie in one flat array, 15 to a step, so step 2 starts at index 30. A
            // code of 0 ends the step, and a step whose first code is 0 gets no heading either.
            const int at = 15 * step + j;
            if (at >= kSetOptionCount)
                break;
            const SetItemRecord::Option& o = set->options[at];
            if (o.code == 0)
                break;
            if (j == 0)
                Put(r.Add(c), "[%d %s]", step + 1, MainText(2425));
            std::string bonus;
            if (o.a == 0) {
                bonus = SetOptionName(o.code);
            } else {
                // Here skillIndex is a position in the skill table, not an id. A position out of
                // range leaves the name empty but still shows the value.
                const TableVector<SkillRecord>& skills = GameData().skills;
                if (o.skillIndex < skills.size())
                    bonus = std::string(skills[o.skillIndex].Name());
            }
            Put(r.Add(c), "%s + %d %s", bonus.c_str(), static_cast<int32_t>(o.value),
                MainText(327));
        }
    }
}

// Counts decimal digits without the sign; 0 counts as one digit. Crafting uses it to size the
// number columns.
int Digits(int64_t v) {
    int n = 1;
    for (v = v < 0 ? -v : v; v >= 10; v /= 10)
        ++n;
    return n;
}

void Crafting(State& s) {
    ItemClass& it = s.it;
    if (!g_pIFManager ||
        !g_pIFManager->Query(InterfaceWindowSlot::kInterManufacture, InterfaceQuery::kShown))
        return;
    TooltipBuild& r = s.rows;
    if (it.ListId() == 90) {
        // The query passes the address of this local object, so the window has to fill it before
        // the call returns and must not keep the pointer.
        ManufactureMaterialsQuery q;
        q.itemId = it.itemId;
        g_pIFManager->Query(InterfaceWindowSlot::kInterManufacture,
                            InterfaceQuery::kManufactureMaterials, reinterpret_cast<intptr_t>(&q));
        // The first pass finds the widest name and numbers, because each line of the second pass
        // is padded to them. Numbers take at least three digits, so 7 of 12 reads 007/012.
        int w = 0, ownedWidth = 3, neededWidth = 3;
        for (const ManufactureMaterial& m : q.materials) {
            w = static_cast<int>(m.name.size()) > w ? static_cast<int>(m.name.size()) : w;
            ownedWidth = Digits(m.owned) > ownedWidth ? Digits(m.owned) : ownedWidth;
            neededWidth = Digits(m.needed) > neededWidth ? Digits(m.needed) : neededWidth;
        }
        bool all = true;
        for (size_t i = 0; i < q.materials.size(); ++i) {
            const ManufactureMaterial& m = q.materials[i];
            if (i == 0)
                Put(r.Add(), "    ");
            const int len = static_cast<int>(m.name.size());
            std::string line;
            if (len / 2 < w / 2)
                line.append(static_cast<size_t>(w / 2 - len / 2), ' ');
            line += m.name;
            // Pads so that the counts start at the same column in every line. With w = 10, a name
            // of 5 gets 3 spaces before and 5 after, and a name of 10 gets 0 and 3; both end at
            // 13. Lengths are in bytes.
            const int after = w / 2 - len % 2 - len / 2 + 3;
            if (after > 0)
                line.append(static_cast<size_t>(after), ' ');
            char counts[64];
            std::snprintf(counts, sizeof counts, "%0*d/%0*d", ownedWidth, m.owned, neededWidth,
                          m.needed);
            line += counts;
            const bool short_ = m.owned < m.needed;
            all = all && !short_;
            Put(r.Add(short_ ? tipcolour::kGrey : tipcolour::kWhite), "%s", line.c_str());
        }
        // One missing material greys the summary rows too. An empty material list leaves them
        // white.
        const uint32_t c = all ? tipcolour::kWhite : tipcolour::kGrey;
        PutFormat(r.Add(c), MainText(3919), {TraceArg(it.recipeValueD)});
        if (it.recipeValueA != 0)
            PutFormat(r.Add(c), MainText(3914),
                      {TraceArg(it.recipeValueA), TraceArg(it.recipeValueB)});
    } else if (it.ListId() == 91) {
        PutFormat(r.Add(), MainText(3919), {TraceArg(it.recipeValueD)});
        if (it.recipeValueA != 0)
            PutFormat(r.Add(), MainText(3914),
                      {TraceArg(it.recipeValueA), TraceArg(it.recipeValueB)});
        if (it.recipeValueC != 0)
            PutFormat(r.Add(tipcolour::kMagenta), MainText(3915), {TraceArg(it.recipeValueC)});
    }
}

void CoupleRing(State& s) {
    if (s.it.itemId != 1000000415 || !g_pIFManager)
        return;
    CoupleInfoQuery couple;
    // The answer is read only after the query has succeeded, and the row needs both a set state
    // and a partner name.
    if (g_pIFManager->Query(InterfaceWindowSlot::kInterCouple, InterfaceQuery::kCoupleInfo,
                            reinterpret_cast<intptr_t>(&couple)) &&
        couple.state && !couple.partner.empty())
        Put(s.rows.Add(tipcolour::kYellow), "%s", couple.partner.c_str());
}

void RemainingTime(State& s) {
    ItemClass& it = s.it;
    if (!it.hasExpireAt || !g_pIFManager)
        return;
    bool listed = false;
    for (int l : {0, 1, 8, 9, 13, 59, 60, 123, 138})
        listed = listed || it.ListId() == l;
    if (!listed)
        return;
    // Estimates the present server time from the last one received plus the seconds passed since.
    // With a server time of 1000 stored at tick second 240 and the tick now at 250, the result is
    // 1010. The stored tick must therefore be in seconds.
    const uint32_t tickSecond = static_cast<uint32_t>(SlotTickMs()) / 1000u;
    const int32_t now = static_cast<int32_t>(g_pIFManager->m_dwServerTime + tickSecond -
                                             g_pIFManager->m_dwServerTimeTick);
    // The unsigned difference read as signed turns negative once the expiry has passed. The expiry
    // is then cleared in the item and no row is added; exactly 0 still counts as remaining.
    const int32_t rem = static_cast<int32_t>(static_cast<uint32_t>(it.expireAt) -
                                             static_cast<uint32_t>(now));
    if (rem < 0) {
        it.SetExpireTime(0);
        return;
    }
    // Hours and whole minutes are shown, so 3725 seconds gives 1 and 2. Below a minute a fixed
    // text replaces the numbers.
    if (rem > 59)
        Put(s.rows.Add(tipcolour::kLightGreen), "%s : %d%s%d%s", MainText(3900), rem / 3600,
            MainText(680), (rem % 3600) / 60, MainText(682));
    else
        Put(s.rows.Add(tipcolour::kLightGreen), "%s : %s", MainText(3900), MainText(3173));
}

}  // namespace

namespace itemtip {

// Each step appends after the current last row, so the order of the calls is the order on screen.
// The look-around form leaves out the price, marks, time limit, crafting, couple and remaining
// time rows.
void ClosingRows(State& s) {
    Kind48(s);
    if (s.sum18 != 0)
        Put(s.rows.Add(tipcolour::kYellow), "%s %" PRId64 "%% %s", MainText(3899), s.sum18,
            MainText(327));
    Description(s);
    Penalty(s);
    if (!s.lookAround) {
        if (IsMapSet5201() && s.it.kind == 2)
            Put(s.rows.Add(tipcolour::kRed), "%s", MainText(2363));
        Price(s);
        Marks(s);
        TimeLimit(s);
    }
    SetRows(s);
    if (!s.lookAround) {
        Crafting(s);
        CoupleRing(s);
        RemainingTime(s);
    }
}

}  // namespace itemtip
