// The tables LoadGameDataTables reads together: the item, drop, settings, set-item and guild-type
// label files.
// The first input byte chooses the file, the rest is written as it (the others are absent) and
// the whole start-up load runs. Each load clears the fixed tables whole past a short file (some
// 25 MB, whose pages the clearing gives back rather than writes); the transform itself is left
// out of the coverage instrumentation (fuzz/coverage_ignore.txt).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "FuzzSupport.h"
#include "framework/CoolTime.h"
#include "framework/DataContract.h"
#include "framework/DataHooks.h"
#include "framework/DataWriters.h"
#include "framework/GameDataTables.h"
#include "framework/GuildTypeLabels.h"
#include "framework/QuestTable.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char* const kFiles[] = {datacontract::kItemFile, datacontract::kDropFile,
                              datacontract::kSettingsFile, datacontract::kSetItemFile,
                              kGuildTypeLabelFile};
constexpr size_t kFileCount = sizeof kFiles / sizeof kFiles[0];

// The tables stay allocated between inputs: each load writes every one of them whole (the
// file's bytes or zero), so nothing of one input reaches the next, and the runs are not spent
// freeing and faulting in 25 MB again.
void Reset() {
    ResetQuestList();
    ResetCoolTimeTable();
    ResetQuitRequests();
    platform::base::ClearRecordedMessageBoxes();
    platform::fs::InvalidateCache();
}

Bytes Tagged(uint8_t file, Bytes bytes, size_t keep = 1 << 16) {
    if (bytes.size() > keep)
        bytes.resize(keep);  // the item table is megabytes: its head is what varies
    bytes.insert(bytes.begin(), file);
    return bytes;
}

std::vector<Bytes> Seeds() {
    namespace dw = datawriters;
    std::vector<Bytes> seeds;
    GameDataTables tables;
    tables.drops[1].bytes[0] = 7;
    seeds.push_back(Tagged(0, dw::ItemTableFile(tables)));
    seeds.push_back(Tagged(0, dw::ItemTableFile(tables, 100000)));  // without its item block
    seeds.push_back(Tagged(1, dw::DropTableFile(tables)));
    seeds.push_back(Tagged(2, dw::SettingsFile(3, 9)));
    RawSetItemRecord set;
    set.id = 5;
    set.pieces[0] = 1001;
    seeds.push_back(Tagged(3, dw::SetItemFile({set}, {SetItemOptionRecord{}})));
    std::vector<GuildTypeLabelRecord> labels(10, GuildTypeLabelRecord{});
    labels[9].SetU16(0, 5140);
    seeds.push_back(Tagged(4, dw::GuildTypeLabelFile(labels)));
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    fuzzsupport::QuietWorkingFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const char* file = kFiles[data[0] % kFileCount];
    fuzzsupport::WriteWholeFile(file, data + 1, size - 1);
    platform::fs::InvalidateCache();
    LoadGameDataTables();
    for (int side = 0; side < 9; ++side)
        for (int index = 0; index < 8; ++index)
            (void)GuildTypeLabelText(side, index);
    std::remove(file);
    Reset();
    return 0;
}
