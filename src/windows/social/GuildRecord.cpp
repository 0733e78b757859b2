/*
 * Keeps the guild rules as plain functions over caller-owned arrays, next to the few process-wide
 * values of the own guild. ReadGuildInfo turns a payload into a zero-padded member array, and the
 * sorts then reorder such an array in place by gathering groups into a scratch copy. The popup
 * functions belong together: GuildPopupFor decides which grades a menu offers, FillGuildPopupTexts
 * names them, and GuildGradeForItem maps the clicked item back to a grade, so a change to one must
 * be matched in the others.
 */
#include "windows/social/GuildRecord.h"

#include <algorithm>
#include <cstdio>

#include "framework/MsgTable.h"

int16_t OwnGuildGrade = 0;
int32_t OwnGuildId = 0;
char OwnGuildName[20] = {};
uint16_t GuildUniformColours[5] = {};

const int GuildGradeTitles[3][kGuildGrades] = {
    {1069, 1070, 1072, 1073, 1081, 1082},
    {1069, 1070, 1072, 1073, 1081, 1082},
    {1069, 1071, 514, 515, 1081, 1082},
};

// The uniform colours are not part of this reset and keep their values.
void ClearOwnGuildValues() {
    OwnGuildGrade = 0;
    OwnGuildId = 0;
    std::memset(OwnGuildName, 0, sizeof OwnGuildName);
}

int GuildGradeTitle(int side, int grade) {
    // Checked before indexing, because grade 0 would read column -1.
    if (side < 0 || side > 2 || grade < 1 || grade > kGuildGrades)
        return 0;
    return GuildGradeTitles[side][grade - 1];
}

namespace {

// Appends the rows that match, in list order; the rest of the list ends up zero.
template <class Match>
void Take(const GuildMemberEntry* from, GuildMemberEntry* to, int* n, Match match) {
    // *n carries on from call to call, so successive calls lay groups one behind the other. The
    // two arrays must differ, as a later pass reads the source again.
    for (int i = 0; i < kGuildMembers; ++i)
        if (*n < kGuildMembers && match(from[i]))
            to[(*n)++] = from[i];
}

void Finish(GuildMemberEntry* members, const GuildMemberEntry* sorted, int n) {
    // Clearing first makes the rows behind n read as level 0 and grade 0, which every sort here
    // drops.
    std::memset(members, 0, sizeof(GuildMemberEntry) * kGuildMembers);
    std::memcpy(members, sorted, sizeof(GuildMemberEntry) * static_cast<size_t>(n));
}

}  // namespace

int SortGuildMembers(GuildMemberEntry* members) {
    GuildMemberEntry byGrade[kGuildMembers] = {};
    int n = 0;
    // The first pass groups by falling grade; the passes below then only split grade 1 by
    // presence.
    for (int g = kGuildGrades; g >= 1; --g)
        Take(members, byGrade, &n, [g](const GuildMemberEntry& e) {
            return e.level != 0 && e.grade == g;
        });
    GuildMemberEntry out[kGuildMembers] = {};
    int m = 0;
    // Rejects the zero rows behind the n filled ones, which would otherwise pass the test for a
    // grade other than 1.
    const auto used = [](const GuildMemberEntry& e) { return e.grade >= 1; };
    Take(byGrade, out, &m, [&](const GuildMemberEntry& e) { return used(e) && e.grade != 1; });
    Take(byGrade, out, &m, [](const GuildMemberEntry& e) { return e.grade == 1 && e.presence; });
    Take(byGrade, out, &m, [](const GuildMemberEntry& e) { return e.grade == 1 && !e.presence; });
    Finish(members, out, m);
    return m;
}

void SortGuildByPresence(GuildMemberEntry* members, int toggle) {
    GuildMemberEntry out[kGuildMembers] = {};
    int n = 0;
    Take(members, out, &n, [toggle](const GuildMemberEntry& e) {
        return e.level != 0 && e.presence == toggle;
    });
    Take(members, out, &n, [toggle](const GuildMemberEntry& e) {
        return e.level != 0 && e.presence != toggle;
    });
    Finish(members, out, n);
}

void SortGuildByLevel(GuildMemberEntry* members, int toggle) {
    int top = 0;
    for (int i = 0; i < kGuildMembers; ++i)
        top = std::max<int>(top, members[i].level);
    GuildMemberEntry out[kGuildMembers] = {};
    int n = 0;
    // One pass for each level up to the highest: with a top of 5, k = 0..4 asks for 5, 4, 3, 2, 1
    // when toggle is set and for 1 to 5 when not.
    for (int k = 0; k < top; ++k) {
        const int level = toggle ? top - k : k + 1;
        Take(members, out, &n, [level](const GuildMemberEntry& e) { return e.level == level; });
    }
    Finish(members, out, n);
}

// Counts correctly only after SortGuildMembers, since it stops at the first row that is no
// officer.
int GuildOfficerCount(const GuildMemberEntry* members) {
    int n = 0;
    while (n < kGuildMembers && members[n].grade > 1)
        ++n;
    return n;
}

void FillGuildGradeTitles(int side, char (&titles)[kGuildGrades][kGuildTitleSize]) {
    for (int g = 1; g <= kGuildGrades; ++g) {
        const int title = GuildGradeTitle(side, g);
        std::snprintf(titles[6 - g], sizeof titles[0], "%s",
                      title ? MainTextTable().GetText(static_cast<uint32_t>(title)) : "");
    }
}

void FillGuildPopupTexts(const GuildPopupItems& items,
                         const char (&titles)[kGuildGrades][kGuildTitleSize],
                         char (&texts)[7][kGuildTitleSize]) {
    for (int i = 0; i < items.count && i < 7; ++i) {
        const int grade = items.grades[i];
        std::snprintf(texts[i], sizeof texts[0], "%s",
                      grade >= 1 && grade <= kGuildGrades
                          ? titles[6 - grade]
                          : MainTextTable().GetText(kGuildHonourItemText));
    }
}

GuildPopupItems GuildPopupFor(int g, int level) {
    GuildPopupItems items;
    if (level < 3 || g < 3 || g > kGuildGrades)
        return items;
    // Title slot s shows grade 6 - s; a guild below level 4 has no grades 3 and 4 to give:
    // slot 2 shows grade 1 and slot 3 nothing.
    int slotGrade[6] = {6, 5, 4, 3, 2, 1};
    if (level < 4) {
        slotGrade[2] = 1;
        slotGrade[3] = 0;
    }
    // For level 4 and above, grade 5 starts at slot 2 and takes 4 items: 4, 3, 2, 1. Grade 6 gets
    // 5, 4, 3, 2, 1 and then the 0 item. At level 3, grade 6 gets 5 and 1, grade 5 gets only 1,
    // and lower grades get nothing.
    int first = 7 - g, count = 0;
    if (level >= 4 && g == 6) {
        first = 1;
        count = 5;
    } else if (level >= 4) {
        count = g - 1;
    } else {
        count = std::max(0, g - 4);
    }
    for (int i = 0; i < count && first + i < 6; ++i)
        items.grades[items.count++] = slotGrade[first + i];
    if (level >= 4 && g == 6)
        items.grades[items.count++] = 0;
    return items;
}

int GuildGradeForItem(int g, int level, int item) {
    // Own grade 6 and item 0 give 5. At level 3, item 1 gives 4, which the next step lowers to 1
    // to match the popup; at level 4, item 5 gives 0, the honour transfer.
    int grade = g - item - 1;
    if (level < 4 && grade - 3 < 2)
        grade -= 3;
    return grade >= 1 && grade <= kGuildGrades ? grade : 0;
}

int GuildAnswerMinimum(uint16_t opcode) {
    switch (opcode) {
        case GuildOpcode::kMemberAnswer: return 34;
        // Covers the record alone; ReadGuildInfo checks the rows and the notice, whose place
        // depends on the member count.
        case GuildOpcode::kInfo: return kGuildRecordSize;
        case GuildOpcode::kMark: return 778;
        case GuildOpcode::kGradeResult: return 22;  // the result, the grade and a name's first byte
        case GuildOpcode::kResult: return 4;
        case GuildOpcode::kNoticeResult: return 2;
        case GuildOpcode::kAmount: return 8;
        case GuildOpcode::kHonourResult: return 27;
        case GuildOpcode::kQuiz: return 520;
        default: return -1;
    }
}

bool ReadGuildInfo(const uint8_t* payload, int size, GuildInfoBlock* out, char* notice) {
    if (!payload || !out || !notice || size < kGuildRecordSize)
        return false;
    GuildRecord record;
    std::memcpy(&record, payload, sizeof record);
    // Widened to 64 bits so that a huge count cannot overflow the size sum. Two members need 52 +
    // 44 + 100 = 196 bytes.
    const int64_t n = record.memberCount;
    if (n < 0 || kGuildRecordSize + kGuildMemberSize * n + kGuildNoticeSize > size)
        return false;
    out->record = record;
    std::memset(out->members, 0, sizeof out->members);
    const int kept = static_cast<int>(std::min<int64_t>(n, kGuildMembers));
    std::memcpy(out->members, payload + kGuildRecordSize,
                static_cast<size_t>(kept) * kGuildMemberSize);
    for (GuildMemberEntry& e : out->members)
        e.name[kGuildNameField - 1] = '\0';
    out->record.name[kGuildNameField - 1] = '\0';
    // The notice lies behind all n rows sent, not behind the kept ones: with 80 members it starts
    // at 52 + 22 * 80 = 1812.
    std::memcpy(notice, payload + kGuildRecordSize + kGuildMemberSize * n, kGuildNoticeSize);
    notice[kGuildNoticeSize - 1] = '\0';
    return true;
}
