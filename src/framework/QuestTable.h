#pragma once
// The quest table of TRq.cfg: a text stream of decimal numbers and length-prefixed texts,
// stored with every payload byte substituted (see DataContract.h), parsed into QuestRecords.
#include <cstdint>
#include <string>
#include <vector>

struct QuestStepEntry {
    int64_t id = 0;
    int64_t value = 0;
    uint32_t code = 0;
    int32_t slot = 0;  // 0 to 511
    int32_t extra = 0;
};

struct QuestStep {
    int64_t id = 0;
    int64_t value = 0;
    uint32_t code = 0;
    int32_t slotA = 0;  // 0 to 511
    int32_t slotB = 0;  // 0 to 511
    std::vector<QuestStepEntry> entries;
    std::string textsA[5];
    std::string textsB[5];
    std::string textC;
};

struct QuestReward {
    int64_t id = 0;
    int64_t value = 0;
};

struct QuestRecord {
    uint32_t id = 0;
    std::string name;
    // The low bytes of the eight small numbers; the sixth and seventh of the stream trade
    // places (values[5] is the stream's seventh number, values[6] its sixth).
    uint8_t values[8] = {};
    std::vector<QuestReward> rewards;
    std::vector<QuestStep> steps;
    std::string text2, text3, text4;
    std::string text5;  // carriage returns read as blanks
};

constexpr int kQuestSlotMax = 511;
constexpr size_t kQuestTextBufferSize = 4096;  // a text keeps at most 4,095 bytes

// The process-wide quest list and its reset. Every call of QuestList() counts as a change
// (its caller may write through the reference), which QuestListChanges() counts, so that what
// is derived from the records can tell when to derive it again; QuestRecords() only reads.
std::vector<QuestRecord>& QuestList();
const std::vector<QuestRecord>& QuestRecords();
uint64_t QuestListChanges();
void ResetQuestList();

// The 256-entry table that turns a stored byte into its plain byte; built by
// BuildQuestDecodeTable before loading.
const uint8_t* QuestDecodeTable();
void BuildQuestDecodeTable();

// Loads the quests of the file; true when all of its quests were parsed. On failure the quests
// completed before stay in the list.
bool LoadQuestTable(const char* fileName);
