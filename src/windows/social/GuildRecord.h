#pragma once
// The own guild as the server sends it: the 52-byte record, the member rows behind it, the
// grade titles by side, the process-wide own grade, id and name, and the pure rules the guild
// window applies to them (the member order, the header sorts, the row popups' items and the
// bounds of every guild answer).
#include <cstdint>
#include <cstring>

constexpr int kGuildMembers = 70;
constexpr int kGuildRecordSize = 52;
constexpr int kGuildMemberSize = 22;
constexpr int kGuildNoticeSize = 100;
constexpr int kGuildNameField = 16;
constexpr int kGuildGrades = 6;

#pragma pack(push, 1)
struct GuildMemberEntry {
    char name[kGuildNameField];
    int16_t level;
    int16_t grade;     // 1 ordinary member .. 6 master
    int16_t presence;  // 0 offline
};
struct GuildRecord {
    int32_t guildId;
    char name[kGuildNameField];
    int16_t level;
    uint8_t reserved1[2];
    int32_t value;
    int32_t memberCount;
    int16_t markVersion;
    uint8_t reserved2[2];
    int32_t honour;
    int32_t warResults[3];
};
// The block other windows read through InterMunpa::GetGuildInfo: the record, then the rows.
struct GuildInfoBlock {
    GuildRecord record;
    GuildMemberEntry members[kGuildMembers];
};
#pragma pack(pop)
static_assert(sizeof(GuildMemberEntry) == kGuildMemberSize);
static_assert(sizeof(GuildRecord) == kGuildRecordSize);
static_assert(sizeof(GuildInfoBlock) == kGuildRecordSize + kGuildMembers * kGuildMemberSize);

extern int16_t OwnGuildGrade;
extern int32_t OwnGuildId;
extern char OwnGuildName[20];
// The five guild uniform colours the shortcut file keeps.
extern uint16_t GuildUniformColours[5];
void ClearOwnGuildValues();

// The text number of a grade's title for a side (0..2); 0 outside the table.
int GuildGradeTitle(int side, int grade);
// GuildGradeTitles[side][grade - 1].
extern const int GuildGradeTitles[3][kGuildGrades];

// The member order: officers by falling grade, then online ordinary members, then offline
// ones; rows of level 0 or of a grade outside 1..6 drop out. Returns the rows kept.
int SortGuildMembers(GuildMemberEntry* members);
// The header sorts: presence equal to toggle first / by level (falling when toggle is set);
// level-0 rows drop out. Both keep the list order within a group.
void SortGuildByPresence(GuildMemberEntry* members, int toggle);
void SortGuildByLevel(GuildMemberEntry* members, int toggle);
// Leading rows of grade above 1 (the officers' list length).
int GuildOfficerCount(const GuildMemberEntry* members);

// The items of a row popup for the own grade and the guild level: each item is the grade whose
// title it shows, or 0 for the honour transfer (text 2633); count 0 when the popups stay empty.
constexpr int kGuildHonourItemText = 2633;
struct GuildPopupItems {
    int count = 0;
    int grades[7] = {};
};
GuildPopupItems GuildPopupFor(int ownGrade, int guildLevel);
// The side's grade titles, grade 6 first (entry 6 - grade; "" for a grade without a title).
constexpr int kGuildTitleSize = 128;
void FillGuildGradeTitles(int side, char (&titles)[kGuildGrades][kGuildTitleSize]);
// A row popup's item texts: each item's grade title, the honour transfer's text for grade 0.
void FillGuildPopupTexts(const GuildPopupItems& items,
                         const char (&titles)[kGuildGrades][kGuildTitleSize],
                         char (&texts)[7][kGuildTitleSize]);
// The grade item k of a popup asks for; 0 when no grade change follows.
int GuildGradeForItem(int ownGrade, int guildLevel, int item);

// Guild answers: the payload length each needs before it is read (-1: not a guild answer).
int GuildAnswerMinimum(uint16_t opcode);
// Answer 233: copies the record, at most 70 rows and the notice; false (nothing changed) when the
// payload does not hold the record, the rows the count names and the notice behind them.
bool ReadGuildInfo(const uint8_t* payload, int size, GuildInfoBlock* out, char* notice);

namespace GuildOpcode {
constexpr uint16_t kMember = 231;       // request
constexpr uint16_t kMemberAnswer = 232; // answer; request 232 asks for the information
constexpr uint16_t kInfo = 233;
constexpr uint16_t kMark = 237;
constexpr uint16_t kGrade = 238;
constexpr uint16_t kGradeResult = 239;
constexpr uint16_t kResult = 4144;
constexpr uint16_t kNotice = 4145;
constexpr uint16_t kNoticeResult = 4146;
constexpr uint16_t kHonour = 5946;
constexpr uint16_t kHonourResult = 5947;
constexpr uint16_t kQuiz = 5432;
constexpr uint16_t kAmount = 6412;
constexpr uint16_t kPartyWarp = 5648;
constexpr uint16_t kPartyWarpResult = 5650;
constexpr uint16_t kGuildWarp = 5680;
constexpr uint16_t kGuildWarpResult = 5681;
}  // namespace GuildOpcode
