// The title table reader over arbitrary bytes: the input is the whole Byulho.cfg, parsed in
// memory and then read from the working folder by the table itself, and every record found is
// looked up again and listed by its item codes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "framework/ByulhoDataMgt.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"

namespace {

std::vector<std::vector<uint8_t>> Seeds() {
    const std::vector<TitleRecord> records = {
        MakeTitleRecord(static_cast<int32_t>(kTitleCodeType0), 1, 4, 255, 128, 1, 0, 2.0f),
        MakeTitleRecord(static_cast<int32_t>(kTitleCodeType1), 2, 0, 10, 20, 2, 3, 0.0f),
        MakeTitleRecord(static_cast<int32_t>(kTitleCodeType0), 1, 8, 1, 2, 3, 4, -1.0f),
    };
    std::vector<uint8_t> whole = BuildTitleTable(records);
    std::vector<uint8_t> cut(whole.begin(), whole.end() - 40);
    std::vector<uint8_t> huge = BuildTitleTable({records[0]});
    huge[0] = huge[1] = huge[2] = huge[3] = 0xFF;
    return {whole, cut, huge, {}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    fuzzsupport::QuietWorkingFolder();
    std::error_code ec;
    std::filesystem::create_directories("datas/Scriptor", ec);
    // The file exists from the start, so the folder listings the path resolution keeps stay
    // right and are not read again for every input.
    fuzzsupport::WriteWholeFile("datas/Scriptor/Byulho.cfg", nullptr, 0);
    platform::fs::InvalidateCache();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TitleMap parsed;
    bool shortFile = false;
    ParseTitleTable(data, size, parsed, &shortFile);
    fuzzsupport::WriteWholeFile("datas/Scriptor/Byulho.cfg", data, size);
    ByulhoDataMgt table(".");
    std::vector<const TitleRecord*> listed;
    for (const auto& [key, record] : parsed) {
        volatile const TitleRecord* found = table.Find(key.first, key.second);
        (void)found;
    }
    for (int64_t item : {1008000189LL, 1008000200LL, 1008000191LL, 1008000202LL, 0LL})
        table.ListTitles(item, listed);
    platform::base::ClearRecordedMessageBoxes();
    return 0;
}
