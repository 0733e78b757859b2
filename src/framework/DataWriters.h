#pragma once
// The writers of every data format the client reads, used by the data tool and by the tests.
// Each produces the file's bytes from the same in-memory forms the readers fill, with the keys,
// permutations and tables of DataContract.h.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/CoolTime.h"
#include "framework/DataContract.h"
#include "framework/ExpansionOption.h"
#include "framework/GameDataTables.h"
#include "framework/GuildTypeLabels.h"
#include "framework/QuestTable.h"

namespace datawriters {

using Bytes = std::vector<uint8_t>;

// Text tables (trmsg.cfg, Intermsg.cfg): row n is text n; texts are code page 1258 bytes and
// keep at most 511 of them.
struct TextRow {
    int32_t id = 0;
    std::string text;
};
Bytes TextTableFile(const std::vector<TextRow>& rows, uint32_t cellsPerRow = 2);

// TRi.cfg from the TRi tables of t (a version below 120,000 has no item block).
Bytes ItemTableFile(const GameDataTables& t, uint32_t version = datacontract::kItemTableVersion,
                    uint32_t firstWord = 0);
Bytes DropTableFile(const GameDataTables& t);
// TRgt.cfg: the guild-type label records as they are, one after the other.
Bytes GuildTypeLabelFile(const std::vector<GuildTypeLabelRecord>& labels);
Bytes SettingsFile(uint32_t word0, uint32_t word1);
Bytes SetItemFile(const std::vector<RawSetItemRecord>& sets,
                  const std::vector<SetItemOptionRecord>& options);

// TRq.cfg. False (with the reason) when a quest holds a byte the file cannot store or the
// count does not fit the header.
bool QuestFile(const std::vector<QuestRecord>& quests, Bytes& out, std::string* error = nullptr);

// Cooltime.cfg: column titles and rows of ten texts; rowCountField -1 writes rows + 1.
struct CoolTimeFileContent {
    uint32_t code = datacontract::kArchiveFileCode;
    std::vector<std::string> titles;
    std::vector<std::array<std::string, kCoolTimeColumns>> rows;
    int64_t rowCountField = -1;
};
std::array<std::string, kCoolTimeColumns> CoolTimeRow(const CoolTimeRecord& r);
Bytes CoolTimeFile(const CoolTimeFileContent& content);

// ASCategory.cfg (the consignment market's categories): a header row of column titles, then
// rows of id, name and level, scrambled as the archive reader expects.
struct MarketCategoryRow {
    std::string id, name, level;
};
Bytes MarketCategoryFile(const std::vector<MarketCategoryRow>& rows,
                         uint32_t version = datacontract::kArchiveFileCode);

// ExpansionOption.Cfg; entries are written in key order and their lists in position order.
Bytes ExpansionOptionFile(const ExpansionOptionTables& t,
                          uint32_t code = datacontract::kArchiveFileCode);

// A small BIFF8 workbook in a compound file (TqLog.xls): number and text cells.
struct WorkbookCell {
    enum Kind { kEmpty, kNumber, kText } kind = kEmpty;
    double number = 0;
    std::string text;  // UTF-8
    static WorkbookCell Number(double v) { return {kNumber, v, {}}; }
    static WorkbookCell Text(std::string s) { return {kText, 0, std::move(s)}; }
};
struct WorkbookSheet {
    std::string name;  // UTF-8, not empty
    std::vector<std::vector<WorkbookCell>> rows;
};
Bytes Workbook(const std::vector<WorkbookSheet>& sheets);
// A compound file holding the given bytes as its "Workbook" stream (for hand-made records).
Bytes CompoundFileWithWorkbook(Bytes stream);

// Writes the bytes to a game path (folders are made as needed).
bool WriteFile(std::string_view path, const Bytes& bytes);

}  // namespace datawriters

// ---- Guide links, game tips and interface scripts ----
namespace datawriters {

// GuideLinkList.cfg: the archive form of Cooltime.cfg with rows of four texts (id, key, kind,
// target); rowCountField -1 writes rows + 1.
struct GuideLinkRow {
    std::string id, key, kind, target;
};
Bytes GuideLinkListFile(const std::vector<GuideLinkRow>& rows, int64_t rowCountField = -1,
                        uint32_t code = datacontract::kArchiveFileCode);

// Client\TRti.cti: one 92-byte record per tip, its length as decimal digits and its text, every
// byte shifted. A length text may be given to write a field other than the text's length.
struct TipRecord {
    TipRecord(std::string t, std::string length = {})
        : text(std::move(t)), lengthField(std::move(length)) {}
    std::string text;
    std::string lengthField;  // empty: the text's length
};
Bytes TipsFile(const std::vector<TipRecord>& tips);

// An interface script: the nodes' 896-byte records in pre-order, each word through the bit
// permutation. A node's child count is written as given (childCount -1: its children's number).
struct ScriptNodeContent {
    std::string texts[3];
    int32_t values[3] = {0, 2, 0};
    int32_t childCount = -1;
    std::vector<ScriptNodeContent> children;
};
Bytes InterScriptFile(const std::vector<ScriptNodeContent>& nodes);

}  // namespace datawriters
