#pragma once
// The readable sources of the client's data files and the builders that turn them into the
// files, through the writers of framework/DataWriters.h. Texts in the sources are UTF-8; game
// texts are stored as code page 1258 bytes, trace texts as the workbook's UTF-16.
#include <string>
#include <string_view>
#include <vector>

#include "framework/DataWriters.h"
#include "framework/SpeechInfo.h"

namespace datatool {

// "N text" lines (a blank after the number; \n, \t, \r and \\ escapes); "@cells C" sets the
// row stride. Numbers that are not listed get empty texts.
bool ParseTextTable(std::string_view src, std::vector<datawriters::TextRow>& rows, uint32_t& cells,
                    std::string* error);

// "[table index]" sections with "field = value" lines, for TRi.cfg, TRdrop.cfg, TRc.cfg and
// SetItem.cfg. Tables: item, mugong, skill, title, t64, t128, t7860, t16, t104, t96, drop,
// setoption, set, settings. Fields: the named ones (id, name, market; set: id, name, piece N,
// option N; settings: word0, word1) and typed ones at an offset: u8@O, u16@O, u32@O, i32@O,
// u64@O, i64@O, text@O:LEN. "version = V" outside a section sets the TRi.cfg version.
struct RecordSources {
    GameDataTables tables;
    std::vector<RawSetItemRecord> sets;
    std::vector<SetItemOptionRecord> setOptions;
    std::vector<GuildTypeLabelRecord> guildTypes;
    uint32_t version = datacontract::kItemTableVersion;
};
bool ParseRecords(std::string_view src, RecordSources& out, std::string* error);

// "[quest]" and "[step]" sections (a step belongs to the quest before it).
bool ParseQuests(std::string_view src, std::vector<QuestRecord>& quests, std::string* error);

// The first line holds the ten column titles, every other line a row; fields split at '|'.
bool ParseCoolTime(std::string_view src, datawriters::CoolTimeFileContent& content,
                   std::string* error);

// Lines "t1 | a | b | c | d | v1 .. v6", "t2 | id | v1 | text | v2 | v3 | a:b ... | v ...",
// "t3 | text | v1 v2 v3".
bool ParseExpansionOptions(std::string_view src, ExpansionOptionTables& tables, std::string* error);

// SpeechInfo.cfg: "speaker | id | display | ten line ids", "line | id | colour | frame | tint |
// uses-name | text" and "schedule | key | unused | speaker | seconds" lines.
bool ParseSpeech(std::string_view src, SpeechTables& tables, std::string* error);

// "[sheet NAME]" sections with "number | text" lines.
bool ParseTraceTexts(std::string_view src, std::vector<datawriters::WorkbookSheet>& sheets,
                     std::string* error);

// The file kinds the tool builds.
enum class Kind {
    kTextTable,
    kRecords,
    kQuests,
    kCoolTime,
    kExpansionOptions,
    kTraceTexts,
    kScript,
    kSpeech,
    // UTF-8 text lines ('#' lines are comments) stored as code page 949 lines.
    kCp949Lines
};
bool KindFromName(std::string_view name, Kind& kind);

// Builds one kind from a source file. kRecords writes every file its source fills
// (TRi.cfg, TRdrop.cfg, TRc.cfg, SetItem.cfg) into the output folder; the others write the
// output path.
bool Build(Kind kind, const std::string& source, const std::string& output, std::string* error);

// Every file of a client install from a sources folder: the data files into clientDir (the
// client's working folder) and the scripts into clientDir/../datas/Scriptor.
bool BuildAll(const std::string& sourcesDir, const std::string& clientDir, std::string* error);

}  // namespace datatool
