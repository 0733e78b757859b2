// The data table readers over a file of arbitrary bytes. The first input byte chooses the file
// (quest, cool-time, expansion option, message table, options file, item marks, the chat's warp
// list and admin help list, hair styles, market categories, the wedding cue file), the rest is written as
// that file in the working folder and its reader runs; the tables are emptied again after each
// input. The item, drop, settings and set-item files are read together by LoadGameDataTables
// and have a target of their own (game_tables_fuzz.cpp). The trace workbook goes through the
// compound-file and BIFF8 reader of its own.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "framework/CoolTime.h"
#include "framework/DataContract.h"
#include "framework/DataHooks.h"
#include "framework/DataWriters.h"
#include "framework/ExpansionOption.h"
#include "framework/LogMgr.h"
#include "framework/MemArchive.h"
#include "framework/MsgTable.h"
#include "framework/OptionsRecord.h"
#include "framework/QuestTable.h"
#include "platform/base/DebugOutput.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"
#include "windows/chat/SlashCommands.h"
#include "windows/social/couple/MarriageWindows.h"
#include "windows/items/HairStyles.h"
#include "windows/items/InterInventory.h"
#include "windows/trade/market/AutosellCategories.h"

namespace {

using Bytes = std::vector<uint8_t>;
volatile uint64_t gMarkSink;

enum Kind : uint8_t {
    kQuest,
    kCoolTime,
    kExpansion,
    kMessages,
    kOptions,
    kTrace,
    kMarks,
    kWarpList,
    kAdminList,
    kHairStyles,
    kMarketCategories,
    kWeddingCues,
    kKinds
};

constexpr const char* kHairStyleFuzzFile = "HairIndex.HIF";
constexpr const char* kWeddingCueFuzzFile = "WeddingCue.txt";

const char* FileOf(Kind k) {
    switch (k) {
        case kQuest:
            return datacontract::kQuestFile;
        case kCoolTime:
            return datacontract::kCoolTimeFile;
        case kExpansion:
            return datacontract::kExpansionOptionFile;
        case kMessages:
            return datacontract::kMainTextFile;
        case kTrace:
            return datacontract::kTraceWorkbookFile;
        case kMarks:
            return kMarkFileName;
        case kWarpList:
            return "warp.xml";
        case kAdminList:
            return "admin.txt";
        case kHairStyles:
            return kHairStyleFuzzFile;
        case kMarketCategories:
            return kMarketCategoryFile;
        case kWeddingCues:
            return kWeddingCueFuzzFile;
        default:
            return kOptionsFileName;
    }
}

void Reset() {
    ResetQuestList();
    ResetCoolTimeTable();
    ResetExpansionOptions();
    ResetTextTables();
    ResetOptions();
    ResetQuitRequests();
    SetCeremonyCues({});
    LogMgr::DestroyForTests();
    platform::base::ClearRecordedMessageBoxes();
    // The debug lines the readers wrote go with their input: kept, they would fill the ring
    // one input at a time, and every input that keeps memory costs the fuzzer a leak scan.
    platform::base::ClearDebugOutput();
    // The folder listings stay: every input's file exists throughout, and a miss rereads.
}

Bytes Tagged(Kind k, Bytes file, size_t keep = 1 << 16) {
    if (file.size() > keep)
        file.resize(keep);  // the item table is megabytes: its head is what varies
    file.insert(file.begin(), static_cast<uint8_t>(k));
    return file;
}

std::vector<Bytes> Seeds() {
    namespace dw = datawriters;
    std::vector<Bytes> seeds;
    QuestRecord quest;
    quest.id = 12;
    quest.name = "quest";
    quest.rewards.push_back({3, 4});
    quest.steps.push_back({});
    quest.text2 = "two";
    Bytes questFile;
    if (dw::QuestFile({quest}, questFile))
        seeds.push_back(Tagged(kQuest, questFile));
    dw::CoolTimeFileContent cool;
    cool.titles = {"id", "name", "b", "1", "2", "3", "4", "5", "6", "7"};
    CoolTimeRecord r;
    r.id = 77;
    r.values[0] = 1500;
    cool.rows.push_back(dw::CoolTimeRow(r));
    seeds.push_back(Tagged(kCoolTime, dw::CoolTimeFile(cool)));
    ExpansionOptionTables ex;
    ex.table1[1].texts[0] = "one";
    ex.table2[2].pairs[0] = {1, 2};
    ex.table2[2].singles[1] = 3;
    ex.table3[3].text = "three";
    seeds.push_back(Tagged(kExpansion, dw::ExpansionOptionFile(ex)));
    seeds.push_back(Tagged(kMessages, dw::TextTableFile({{1, "first"}, {2, "second"}})));
    seeds.push_back(Tagged(kMarketCategories,
                           dw::MarketCategoryFile({{"0", "Kind", "0"}, {"1", "Arms", "1"},
                                                   {"11", "Blade", "2"}, {"111", "Long", "3"},
                                                   {"601", "Plain", "6"}, {"701", "1~20", "7"}})));
    ResetOptions();
    if (SaveOptions("fuzz-options.cfg")) {
        std::vector<uint8_t> bytes;
        if (std::FILE* f = std::fopen("fuzz-options.cfg", "rb")) {
            int c;
            while ((c = std::fgetc(f)) != EOF)
                bytes.push_back(static_cast<uint8_t>(c));
            std::fclose(f);
        }
        std::remove("fuzz-options.cfg");
        seeds.push_back(Tagged(kOptions, bytes));
    }
    dw::WorkbookSheet sheet;
    sheet.name = "Net";
    sheet.rows.push_back({dw::WorkbookCell::Number(7), dw::WorkbookCell::Text("seven %d")});
    sheet.rows.push_back({dw::WorkbookCell::Number(8), dw::WorkbookCell::Number(80)});
    seeds.push_back(Tagged(kTrace, dw::Workbook({sheet, sheet})));
    // The item marks: the tag, four bytes, the count plus one, one title, one entry.
    MemArchive marks(MemArchive::kModeWrite, 64);
    marks.WriteInt(kMarkFileTag).WriteInt(0).WriteInt(2).WriteInt(1).WriteStringZ("ItemID");
    for (const char* field : {"1001", "7", "1", "sword", "-", "mark_sword"})
        marks.WriteStringZ(field);
    marks.Descramble(marks.position());
    seeds.push_back(Tagged(kMarks, Bytes(marks.buffer(), marks.buffer() + marks.position())));
    const std::string warp =
        "<WarpList><Warp><Name>Square</Name><Map>101</Map><X>8</X><Z>8</Z></Warp></WarpList>";
    seeds.push_back(Tagged(kWarpList, Bytes(warp.begin(), warp.end())));
    const std::string admin = "539 553 895 9191 9192 -1";
    seeds.push_back(Tagged(kAdminList, Bytes(admin.begin(), admin.end())));
    // The hair styles: one style in each table, its words stored in the file's bit order.
    Bytes hair = {1, 0, 0, 0, 1, 0, 0, 0};
    for (int table = 0; table < 2; ++table)
        for (int w = 0; w < datacontract::kHairStyleRecordSize / 4; ++w) {
            const uint32_t plain = w == 1 ? 0x006E6F6Cu : w == 17 ? 11u + 10u * table : 0u;
            const uint32_t stored = datacontract::HairIndexWord(plain, datacontract::kWordModeStore);
            for (int i = 0; i < 4; ++i)
                hair.push_back(static_cast<uint8_t>(stored >> (8 * i)));
        }
    seeds.push_back(Tagged(kHairStyles, hair));
    const std::string cues =
        "# cue points\n3 1 2 3 4 5 6 7 8 9 10 11 12\n47 -1.5 2 3 4 5 6 7 8 9 10 11 12\r\n";
    seeds.push_back(Tagged(kWeddingCues, Bytes(cues.begin(), cues.end())));
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::QuietWorkingFolder();  // the options writer needs a folder of its own
    // Seeds go where the environment says, which is an absolute path in CI.
    fuzzsupport::WriteSeedsFromEnvironment([] {
        std::vector<Bytes> seeds = Seeds();
        Reset();
        return seeds;
    });
    // Every file an input can be exists from the start (empty between inputs), so the folder
    // listings the path resolution keeps stay right and are not read again for every input.
    for (int k = 0; k < kKinds; ++k)
        fuzzsupport::WriteWholeFile(FileOf(static_cast<Kind>(k)), nullptr, 0);
    platform::fs::InvalidateCache();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const Kind kind = static_cast<Kind>(data[0] % kKinds);
    const char* file = FileOf(kind);
    fuzzsupport::WriteWholeFile(file, data + 1, size - 1);
    switch (kind) {
        case kQuest:
            BuildQuestDecodeTable();
            LoadQuestTable(file);
            break;
        case kCoolTime:
            LoadCoolTimeTable();
            break;
        case kExpansion:
            LoadExpansionOptions();
            break;
        case kMessages:
            for (uint32_t n : {0u, 1u, 2u, 3u, 100u, MsgTable::kEntryCount - 1}) {
                MainTextTable().GetText(n);
                MainTextTable().GetId(n);
            }
            break;
        case kTrace:
            LogMgr::Get().GetTraceText(LogMgr::MakeKey(0, 7));
            break;
        case kMarks: {
            std::vector<uint8_t> bytes;
            if (platform::fs::ReadWholeFile(file, bytes))
                for (const InventoryMark& m : ReadMarkTable(bytes.data(), bytes.size()))
                    gMarkSink = gMarkSink + m.itemId + static_cast<uint8_t>(m.path[0]);
            break;
        }
        case kWarpList:
        case kAdminList: {
            std::vector<uint8_t> bytes;
            if (platform::fs::ReadWholeFile(file, bytes)) {
                const std::string text(bytes.begin(), bytes.end());
                std::vector<WarpListEntry> warps;
                if (kind == kWarpList)
                    ParseWarpList(text, warps);
                else
                    gMarkSink = gMarkSink + AdminHelpLines(text).size();
                for (const WarpListEntry& w : warps)
                    gMarkSink = gMarkSink + w.map + static_cast<uint8_t>(w.name[0]);
            }
            break;
        }
        case kHairStyles: {
            std::vector<uint8_t> bytes;
            HairStyleTables tables;
            if (platform::fs::ReadWholeFile(file, bytes))
                ParseHairStyleFile(bytes.data(), bytes.size(), tables);
            for (const auto* t : {&tables.first, &tables.second})
                for (const HairStyleRecord& r : *t)
                    gMarkSink = gMarkSink + static_cast<uint32_t>(r.hairCode) +
                                static_cast<uint8_t>(r.name[0]);
            break;
        }
        case kMarketCategories: {
            std::vector<uint8_t> bytes;
            CategoryTrees trees;
            if (platform::fs::ReadWholeFile(file, bytes) && !bytes.empty()) {
                MemArchive ar(MemArchive::kModeRead, bytes.data(), static_cast<int>(bytes.size()));
                ar.Descramble(ar.size());
                ParseCategoryFile(bytes.data(), bytes.size(), &trees);
            }
            for (const CategoryNode* n = &trees.tree; n->Count(); n = n->Child(0))
                gMarkSink = gMarkSink + static_cast<uint32_t>(n->Child(0)->id) +
                            static_cast<uint8_t>(n->Child(0)->name[0]);
            break;
        }
        case kWeddingCues: {
            std::vector<uint8_t> bytes;
            int skipped = 0;
            if (platform::fs::ReadWholeFile(file, bytes))
                SetCeremonyCues(ParseCeremonyCueFile(bytes.data(), bytes.size(), &skipped));
            for (int cue = 0; cue < 50; ++cue)
                gMarkSink = gMarkSink + static_cast<uint32_t>(CameraCueRow(cue).ms) +
                            static_cast<uint32_t>(CameraCueRow(cue).eyeEnd[1] > 0);
            gMarkSink = gMarkSink + static_cast<uint32_t>(skipped);
            break;
        }
        default:
            LoadOptions([](int, int) {}, file);
            break;
    }
    fuzzsupport::WriteWholeFile(file, nullptr, 0);
    Reset();
    return 0;
}
