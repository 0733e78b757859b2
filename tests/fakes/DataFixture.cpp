/*
 * Returns the process-wide game data, text tables, log manager, script data, quit requests,
 * message boxes and file cache to an empty start around each test, and gives tests short ways to
 * write files and read back logs and boxes.
 */
#include "DataFixture.h"

#include "framework/CoolTime.h"
#include "framework/DataHooks.h"
#include "framework/ExpansionOption.h"
#include "framework/GameDataTables.h"
#include "framework/GuildTypeLabels.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/QuestTable.h"
#include "framework/ScriptState.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"

namespace fakes {

void ResetDataGlobals() {
    ResetGameData();
    GuildTypeLabels().clear();
    ResetQuestList();
    ResetCoolTimeTable();
    ResetExpansionOptions();
    ResetTextTables();
    LogMgr::DestroyForTests();
    TRLuaData::ResetForTests();
    ResetQuitRequests();
    SetQuitRequestHandler(nullptr);
    platform::base::ClearRecordedMessageBoxes();
    platform::fs::InvalidateCache();
}

// The log capture is a member, so it is already running during this reset and still running during
// the one in the destructor.
DataFixture::DataFixture() {
    ResetDataGlobals();
}
DataFixture::~DataFixture() {
    ResetDataGlobals();
}

void DataFixture::Write(const std::string& path, const datawriters::Bytes& bytes) const {
    datawriters::WriteFile(path, bytes);
}

datawriters::Bytes DataFixture::Cut(const datawriters::Bytes& b, size_t n) {
    // The length is clamped, so asking for 10 bytes of a 4-byte buffer gives all 4.
    return datawriters::Bytes(b.begin(),
                              b.begin() + static_cast<long>(n < b.size() ? n : b.size()));
}

std::vector<std::string> DataFixture::BoxTexts() const {
    std::vector<std::string> out;
    // Text and caption are joined by a bar, as in "text|caption".
    for (const auto& r : platform::base::RecordedMessageBoxes())
        out.push_back(r.text + "|" + r.caption);
    return out;
}

bool DataFixture::LogContains(const std::string& part) const {
    for (const auto& line : log_.Lines())
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

}  // namespace fakes
