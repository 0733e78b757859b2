#pragma once
// The NPC speech table "SpeechInfo.cfg": who speaks (speakers with up to ten lines each), what
// is said (the lines with their balloon style and tint) and when (schedules by key). Three
// counts, then the three record blocks; each block is stored through the game tables' word
// transform. The reader keeps at most kSpeechTableMax records of a block and skips the rest of
// it, so the tables never overrun.
#include <cstdint>
#include <string>
#include <vector>

constexpr const char* kSpeechInfoFile = "SpeechInfo.cfg";
constexpr int kSpeechTableMax = 999;  // records per block (entries 1..999 of the tables)
constexpr int kSpeakerRecordSize = 48;
constexpr int kSpeechRecordSize = 148;
constexpr int kScheduleRecordSize = 16;
constexpr int kSpeakerLines = 10;
constexpr int kSpeechTextSize = 128;

struct SpeakerRecord {
    int32_t speakerId = 0;
    int32_t displayValue = 0;
    int32_t speechIds[kSpeakerLines] = {};
};

struct SpeechRecord {
    int32_t speechId = 0;
    int32_t textColourKind = 0;
    int32_t frameKind = 0;  // 2 thinking, 3 shouting, else normal
    int32_t tintKind = 0;
    int32_t usesName = 0;   // 1: the text holds one "%s" for the player's name
    char text[kSpeechTextSize] = {};
};

struct ScheduleRecord {
    int32_t key = 0;
    int32_t unused = 0;
    int32_t speakerId = 0;
    int32_t intervalSeconds = 0;
};

struct SpeechTables {
    std::vector<SpeakerRecord> speakers;
    std::vector<SpeechRecord> speeches;
    std::vector<ScheduleRecord> schedules;
};

struct SpeechInfoReadResult {
    bool opened = false;
    // A count of 0 or less in the header (that table stays empty, the others still load).
    bool countMissing = false;
    // Records past kSpeechTableMax that were skipped, per block.
    int skipped[3] = {};
};

// Reads the file's bytes; a short file keeps what was complete.
SpeechInfoReadResult ReadSpeechInfo(const uint8_t* data, size_t size, SpeechTables& out);
// The file's bytes for the tables (every block written in full).
std::vector<uint8_t> WriteSpeechInfo(const SpeechTables& tables);
