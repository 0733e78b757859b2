#pragma once
// The character's quest progress and everything derived from it: the state of a quest, the
// mark an NPC wears, the in-progress, available and NPC quest lists, and the server's lists of
// current and finished quests. The quest records themselves are the quest table's (QuestList());
// the progress lives beside them, one entry per position, and is the only thing written.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/QuestTable.h"

enum class QuestState : int32_t {
    kInProgress = 0,   // started, a requirement of the step not met
    kCompletable = 1,  // last step reached with every requirement met
    kAcceptable = 2,   // not started, every condition met
    kNotReady = 3,     // not started, level or job grade too low
    kUnavailable = 5,  // unknown, or side, job or kind value does not fit
    kFinished = 6,
    kStepReady = 7,  // requirements met, further steps follow
};

constexpr uint8_t kQuestMarkInProgress = 1, kQuestMarkCompletable = 2, kQuestMarkAcceptable = 4;
constexpr int kQuestHiddenCategory = 5;
constexpr int kQuestListCap = 1024;  // entries of one block of the current-quest list

// A quest of a list: its position in the quest table and a state whose meaning is the list's.
struct QuestListEntry {
    int32_t position = 0;
    int32_t state = 0;
};

// The small numbers of a quest record by name.
namespace quest_fields {
inline int MinLevel(const QuestRecord& q) { return q.values[0]; }
inline int Side(const QuestRecord& q) { return q.values[1]; }
inline int Job(const QuestRecord& q) { return q.values[2]; }
inline int MinJobGrade(const QuestRecord& q) { return q.values[3]; }
inline int KindValue(const QuestRecord& q) { return q.values[4]; }
inline int Category(const QuestRecord& q) { return q.values[7]; }
// The record's four answer texts.
inline const std::string& AcceptText(const QuestRecord& q) { return q.text2; }
inline const std::string& DeclineText(const QuestRecord& q) { return q.text3; }
inline const std::string& RepeatAcceptText(const QuestRecord& q) { return q.text4; }
inline const std::string& RepeatDeclineText(const QuestRecord& q) { return q.text5; }
}  // namespace quest_fields

// The run-time progress of the quest at a position: the step reached (0 not started, N or more
// finished) and whether the player declined it once.
struct QuestProgress {
    uint32_t step = 0;
    bool declinedBefore = false;
};
// The progress of the quest at the position (the table grows the progress list with it); null
// outside the table.
QuestProgress* ProgressAt(int position);
uint32_t StepAt(int position);
// The position of the quest with the id, -1 when the table has none.
int FindQuestPosition(int32_t id);

// Own-character values the quest rules compare, filled by the quest window's install.
struct QuestOwnerLinkSet {
    // The own character record's class mark (answers 100, 160 and 5669).
    std::function<int8_t()> kindValue;
    // The world entry's hidden-quest flag of the local player.
    std::function<bool()> hiddenQuests;
};
QuestOwnerLinkSet& QuestOwnerLinks();

// A requirement: count not 0 needs that many of the item on the quest-item page; count 0 needs
// the item absent from the bag.
bool HasQuestItem(uint64_t itemId, int64_t count);
QuestState GetQuestState(int32_t questId);
uint8_t GetNpcQuestMark(int32_t npcNumber);
void ResetQuestSteps();
// Every quest's progress gone, the declines too (a new quest table).
void ClearQuestProgress();

// The lists of the board's two pages (filter = the page's combo selection) and of an NPC's box,
// stably sorted as the pages show them.
void BuildInProgressList(std::vector<QuestListEntry>& out, int filter);
void BuildAvailableList(std::vector<QuestListEntry>& out, int filter);
void BuildNpcQuestList(std::vector<QuestListEntry>& out, int32_t npcNumber);

// Answer 133: the steps of the quests in progress; out gets them unsorted, with 1 for a quest
// that can be handed in. Counts are bounded by the bytes received.
void ReadCurrentQuestList(const uint8_t* packet, int length, std::vector<QuestListEntry>& out);
// Answer 139: the finished quests.
void ReadCompletedQuestList(const uint8_t* packet, int length);

// A quest text as shown: each ';' becomes the own character's name. The records keep the
// marker, so another character of the same run sees its own name.
std::string ShownQuestText(const std::string& text);

// Sets the quest mark of every NPC of the world with the number (0: every NPC).
void RefreshNpcQuestMarks(int32_t npcNumber);

// A level-up mail the 119 answer makes: from the quest's first NPC, with the slot's text.
struct QuestLevelMail {
    int32_t questId = 0;
    int32_t npcNumber = 0;
    std::string sender;  // the NPC's name, 20 characters at most
    std::string text;    // the NPC's mail text of the quest, 200 characters at most
};
// The mails for reaching the level: quests whose minimum level is exactly it and whose first
// NPC's quest slot lets the own job take it.
std::vector<QuestLevelMail> LevelUpMails(int level);

// The NPC table's quest slots: 32 job conditions, then 32 quest ids, then 32 mail texts.
constexpr int kNpcQuestSlots = 32;
constexpr size_t kNpcQuestJobAt = 1140, kNpcQuestIdAt = 1268, kNpcQuestTextAt = 1396,
                 kNpcQuestTextSize = 200, kNpcQuestNameSize = 20;
